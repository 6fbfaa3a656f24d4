/*
 * Declares the single object that takes ad requests from the game and learns their outcome through
 * three delegate interfaces: web views, the ad networks and the in-house interstitial. Server
 * traffic is kept per Slot, which indexes the connection ids and the received texts side by side.
 * Banners, free cash, interstitials and cinema have a ProviderList each, so progress in one kind
 * does not disturb another. The bridge holds back its banner, rotation and button-check calls
 * until initParteners has run, while setGAME_CODE and setIsPAU may come earlier.
 */
#pragma once

// The ad controller: banners, interstitials and pre-roll video, free-cash offers and cinema, the
// paying-user check, the free-cash button check, capping and action reports and the video ad
// page. Each kind asks the promotion server for an ordered provider list and works through it.
// One instance for the process; main thread only; its timers and connections run from the
// promotion frame (UpdatePromoFrame).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "promo/promo_connection.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "promo/vexmoor_interstitial.h"
#include "host/ad_networks.h"
#include "host/plain_view.h"
#include "host/web_view.h"

namespace promo {

// The remaining provider keys of one answer; absent when no list is being worked through.
struct ProviderList {
  // Kept apart from keys.empty(), because a list whose keys are used up still counts as present
  // until Clear runs. After Set with keys A and B, next is 0; with next at 2 nothing remains, yet
  // present is still true.
  bool present = false;
  std::vector<std::string> keys;
  size_t next = 0;
  // Takes the vector by value and moves it in, so a caller can hand over its own without a copy.
  // Even an empty vector makes the list present, and next returns to 0 so that a fresh answer
  // starts at its first key.
  void Set(std::vector<std::string> list) {
    present = true;
    keys = std::move(list);
    next = 0;
  }
  // The index is reset with the keys; a leftover next of 2 would point past the end of the emptied
  // vector.
  void Clear() {
    present = false;
    keys.clear();
    next = 0;
  }
};

// The texts at "|" (an empty text gives one empty key).
std::vector<std::string> SplitProviderKeys(const std::string& text);

// A PAU answer's verdict for one kind: only the number 1 or true withholds.
bool PauValueWithholds(const std::string& answer, const char* key, bool* parsed);

// A request outlives the call that starts it: its answer arrives in OnAnswer and the networks'
// results in the overrides, so progress is kept in members. The constructor is private; the object
// is reached through sharedAdViewController.
class AdViewController : public kovo::host::WebViewDelegate,
                         public kovo::host::AdNetworkListener,
                         public VexmoorInterstitialDelegate {
 public:
  // The values are array indexes from 0 (kBanner) to 7 (kButton), so kSlotCount is 8 and sizes
  // m_connections and m_received. A new slot has to go before kSlotCount, or it would index past
  // both arrays.
  enum Slot { kBanner, kFreeCash, kInterstitials, kCinema, kCapping, kPing, kPau, kButton, kSlotCount };
  // Milliseconds here but seconds in the next constant: 20000 is 20 s, longer than the 13 s of the
  // request timeout.
  static constexpr int64_t kVideoWatchdogMs = 20000;
  static constexpr int kRequestTimeoutSeconds = 13;
  // 256 shifted left by 10 is 256 * 1024 = 262144 bytes.
  static constexpr uint32_t kMaxCloseImageBytes = 256u << 10;

  static AdViewController& sharedAdViewController();

  // Set-up, identifiers and requests.
  void initParteners(int languageIndex, const std::string& gameVersion, const std::string& gameCode);
  // SetPAU in the bridge calls this just before setIsPAU, so a product code is in place even when
  // initParteners has not run yet.
  void setGAME_CODE(const std::string& code) { m_gameCode = code; }
  const std::string& GAME_CODE() const { return m_gameCode; }
  void setDefaultValues();
  void initTapjoy();
  void initAdColony();
  void initFlurry() {}

  // Banners.
  bool showBanner(int languageIndex, const std::string& gameCode, int x, int y, int align, int orientation);
  void hideBanner();
  // The bridge passes the result of GetBannerOrientation, so 1 to 4 with 3 for anything else. This
  // is the status-bar numbering, not the remapped one the pop-ups get.
  void setBannerOrientation(int orientation);
  bool bannerIsVisible() const { return m_bannerIsVisible; }
  int adType() const { return m_adType; }
  void loadVexmoorBanner();
  // The banner container added to the key window (identity transform) or removed from it.
  void AttachView(bool attached);

  // Interstitials and pre-roll.
  bool showInterstitialOnView(int languageIndex, const std::string& gameCode, const char* tags);
  // Reuses the stored language and game code, so both should be set before; their initial values
  // are index 0 and an empty code.
  bool showInterstitialWithTags(const char* tags) { return showInterstitialOnView(m_gameLang, m_gameCode, tags); }
  // Holds one plain function pointer without a context argument; a second registration replaces
  // the first.
  void setInterstitialChangeStateCallback(void (*callback)(int)) { m_interstitialsChangeStateCallback = callback; }
  int getInterstitialsState() const;
  void setInterstitialState(int state);
  // Returns the stored number as it is. getInterstitialsState is a separate function, so do not
  // swap one for the other without comparing them.
  int interstitialState() const { return m_currentInterstitialState; }
  void updateYUMEOrientation(int orientation);

  // Paying user, free-cash button, capping and actions.
  void setIsPAU(bool paying);
  void checkPAU();
  void checkFreeCashButtonState();
  void setFreeCashButtonChangeStateCallback(void (*callback)(bool)) { m_freeCashButtonChangeStateCallback = callback; }
  bool freeCashButtonEnabled() const { return m_freeCashButtonEnabled; }
  void cappVideoForProvider(const std::string& provider);
  void trackActionCompleteForID(const std::string& actionId, const std::string& action);
  void completeTapjoyActionForID(const std::string& actionId);

  // Video ad page.
  void showVideoAdFromURL(const std::string& link);
  void dismissVideoAdAction();
  void removeVideoAd();
  void targetMethod();

  // Free cash and cinema.
  bool showFreeCash(int languageIndex, const std::string& gameCode, int orientation);
  bool showCinemaOnView(int languageIndex, const std::string& gameCode);
  bool isInShowFreeCash() const { return m_isInShowFreeCash; }
  bool isCallToFreeCashActive() const { return m_isCallToFreeCashActive; }
  bool isInCinema() const { return m_isInCinema; }
  bool isCallToCinemaActive() const { return m_isCallToCinemaActive; }
  bool flurryCallActive() const { return m_flurryCallActive; }
  void checkForFlurryReward();

  // Timers and the packages' reports, once a frame.
  void Update();

  // The screen size in whole points, portrait (from the host at creation).
  void SetDeviceScreenSize(float width, float height);
  int currentOrientation() const { return m_currentOrientation; }
  bool isInVideoAd() const { return m_isInVideoAd; }
  // Connection id 0 stands for no connection, so an id stored in a slot must not be 0 or the slot
  // would read as free.
  bool IsSlotBusy(Slot slot) const { return m_connections[slot] != 0; }
  bool IsPauCheckDone() const { return m_isCheckingPAUConnectionDone; }
  const kovo::host::PlainView& view() const { return m_view; }
  const kovo::host::PlainView& preRollView() const { return m_yuMeView; }
  // The pre-roll view is a member object and can be read at any time; ask here first whether it
  // currently counts as present.
  bool hasPreRollView() const { return m_hasYuMeView; }
  const kovo::host::PlainView& videoPage() const { return m_videoPage; }
  const kovo::host::PlainView& videoCloseButton() const { return m_videoCloseButton; }
  const kovo::host::PlainView& fakeButton() const { return m_fakeButton; }
  const kovo::host::PlainView& activityIndicator() const { return m_activityIndicator; }
  // Lends the pointer without giving up ownership. It is null while there is no web view, and it
  // dangles once the owner is reset, so callers should not keep it.
  kovo::host::WebView* vexmoorAdView() const { return m_vexmoorAdView.get(); }
  kovo::host::WebView* videoView() const { return m_videoView.get(); }
  // Forgets every state, for a fresh start of the host (tests).
  void ResetForTests();

  // Web views (the in-house banner and the video ad page).
  bool ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                       kovo::host::WebNavigationType type) override;
  // The delegate methods receive the view by reference, and both web views share them; comparing
  // its address with m_vexmoorAdView and m_videoView tells which one reported.
  void DidFinishLoad(kovo::host::WebView& view) override;
  void DidFailLoad(kovo::host::WebView& view, const std::string& domain, int code,
                   const std::string& description) override;

  // The packages' reports.
  void SystemBannerLoaded() override;
  void SystemBannerFailed() override;
  // Unlike the void reports around it, this one is a question from the network, and the return
  // value is the answer.
  bool SystemBannerActionShouldBegin() override;
  void SystemBannerActionFinished() override;
  void DisplayAdReceived(float width, float height) override;
  void DisplayAdFailed(const std::string& message) override;
  void FullScreenAdLoaded() override;
  void FullScreenAdError() override;
  void OfferWallClosed() override;
  void OfferWallRequestFailed() override;
  void InterstitialFailedToLoad(const std::string& location) override;
  void InterstitialCached(const std::string& location) override;
  bool InterstitialShouldDisplay(const std::string& location) override;
  void InterstitialDismissed(const std::string& location) override;
  void PreRollAdReady(bool assetsCached) override;
  void PreRollAdCompleted() override;
  void PreRollAdExpired() override;
  void RewardedVideoReward(bool success, const std::string& currency, int amount, const std::string& zone) override;
  void RewardedVideoStarted(const std::string& zone) override;
  void RewardedVideoFinished(bool shown, const std::string& zone) override;
  void AnalyticsAdReceived(const std::string& space) override;
  bool AnalyticsShouldDisplay(const std::string& space, bool interstitial) override;
  void AnalyticsAdDismissed(const std::string& space) override;

  // The in-house interstitial's reports.
  void VexmoorInterstitialDidFinishLoading(int type) override;
  // The in-house interstitial, offers, video and cinema have separate show methods but share these
  // reports, so type is what can tell them apart.
  void VexmoorInterstitialDidFailToLoad(int type) override;
  void VexmoorInterstitialEnded(int type, bool shouldCheckReward) override;

 private:
  AdViewController();
  void loadView();

  // Requests.
  bool SendRequest(Slot slot, const char* path, const std::string& query, const char* logFormat,
                   const char* suffix = "");
  // The id comes with the slot so that an answer can be matched against the connection currently
  // stored for that slot.
  void OnAnswer(Slot slot, int id, const PromoResponse& response);
  void OnFailure(Slot slot);
  void OnFinish(Slot slot, const std::string& text);
  std::string LanguageCode() const;
  std::string PartnerTextBanner() const;
  std::string PartnerTextFreeCash() const;
  void ShowNoFreeCurrencyAlert();
  void ShowAlert(const char* message);
  bool PauGate(const char* kind);

  // Banners.
  void showBannerUsingAdTypeEnumerator();
  void showBannerUsingAdType(int type);
  void bannerDidLoadAD();
  void bannerDidFailToLoadAD();
  void RemoveSystemBannerView();

  // Interstitials.
  void showInterstitialTypeEnumerator();
  void showVexmoorInterstitial();
  void showChartBoostInterstitial();
  void showYUMEAd();
  void showTapjoyInterstitial();
  void RemovePreRollViews();
  void PrepareAd();

  // Free cash and cinema.
  void showFreeCashTypeEnumerator();
  void showVexmoorOffers();
  void showVexmoorVideo();
  void showTapjoyOffers();
  void showAdColonyVideo();
  void showCinemaTypeEnumerator();
  void showVexmoorCinema();
  void ShowVexmoorType(int type);

  // Video page.
  void LayoutVideoPage(int orientation);
  void FetchCloseImage(const char* path, bool highlight);

  AdPartnerIds m_partners;
  std::string m_gameCode;
  int m_gameLang = 0;
  bool m_isDeviceIPad = false;
  // Both sizes are portrait values whatever m_currentOrientation says, so a landscape layout has
  // to swap width and height.
  float m_screenWidth = 0;
  float m_screenHeight = 0;

  kovo::host::PlainView m_view;
  std::unique_ptr<kovo::host::WebView> m_vexmoorAdView;
  // PlainView members exist for the whole life of the controller, so a flag beside each optional
  // one records whether it is in use.
  bool m_hasAppleAdView = false;
  kovo::host::PlainView m_appleAdView;
  bool m_hasAdTapJoy = false;
  kovo::host::PlainView m_adTapJoy;
  int m_adType = 0;
  bool m_bannerIsVisible = false;
  int m_x = 0;
  int m_y = 0;
  int m_currentAlign = 0;
  int m_currentOrientation = 0;

  bool m_hasYumeSdk = false;
  bool m_hasYuMeView = false;
  kovo::host::PlainView m_yuMeView;
  kovo::host::PlainView m_yuMeViewFake;

  std::unique_ptr<kovo::host::WebView> m_videoView;
  kovo::host::PlainView m_videoPage;
  kovo::host::PlainView m_videoCloseButton;
  kovo::host::PlainView m_fakeButton;
  kovo::host::PlainView m_activityIndicator;
  PageTimer m_videoTimer;
  bool m_isInVideoAd = false;
  bool m_connectionWasOk = false;
  // Ids of the two image transfers, 0 when none. They lie outside m_connections, so IsSlotBusy
  // does not report them.
  int m_imageConnections[2] = {0, 0};

  int m_currentInterstitialState = 0;
  void (*m_interstitialsChangeStateCallback)(int) = nullptr;
  bool m_isInShowFreeCash = false;
  bool m_isCallToFreeCashActive = false;
  // Starts true, so the button reads as enabled before any server check has answered.
  bool m_freeCashButtonEnabled = true;
  void (*m_freeCashButtonChangeStateCallback)(bool) = nullptr;
  bool m_isInCinema = false;
  bool m_isCallToCinemaActive = false;
  bool m_flurryCallActive = false;
  bool m_isPAU = false;
  // Two flags, so that "not asked yet" (both false, the initial state) differs from "finished".
  bool m_isCheckingPAUConnectionActive = false;
  bool m_isCheckingPAUConnectionDone = false;
  // The verdict is kept per kind, so a paying player can lose banners and still be offered
  // interstitials, or the reverse.
  bool m_excludePAUBanners = false;
  bool m_excludePAUInterstitials = false;

  ProviderList m_adTypeEnumer;
  ProviderList m_freeCashTypeEnumer;
  ProviderList m_interstitialTypeEnumer;
  ProviderList m_cinemaTypeEnumer;

  // The empty braces set every id to 0, so all slots start out free.
  int m_connections[kSlotCount] = {};
  std::string m_received[kSlotCount];

  PageTimer m_tapjoyTimer;
  PageTimer m_flurryTimer;
  PageTimer m_adColonyTimer;
  PageTimer m_flurryRewardTimer;
  bool m_observersRegistered = false;
};

}  // namespace promo
