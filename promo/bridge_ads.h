#pragma once

// The promotion bridge, second half: store, review, terms and privacy links, the pages, the ads
// and free-currency functions and the life-cycle hooks that start the promotion classes. Main
// thread only; every function returns at once.
#include <string>

namespace promo {

// A promotion of a remote notification held by the application delegate: the destination
// product code, the category ("PUSH" or "PUSH_R") and the source ("NOCTGSOURCE" when none).
struct PendingPushPromotion {
  std::string destination;
  std::string category;
  std::string source;
};

// Store, legal and social links.
void EnterAppStore();
// With the shell's pending promotion; an empty destination opens the game's own store page.
void EnterAppStore(const PendingPushPromotion& pending);
void GameReview();
void OpenTermsOfUse();
void OpenPrivacyPolicy();
void HIT_OnFacebookShare();
void LogConnectStatus(const char* type, const char* status);
bool OpenUrl(const char* url);

// Pages.
void ShowFreemiumXPN();
void ShowSplashScreen();
bool IsWelcomeScreenShown();
bool IsWelcomeScreenOnScreen();
void SetWelcomeScreenLanguage(int languageIndex);
void SetupInGameBrowser();
void ShowCustomerCareScreen();
void ShowBannedCustomerCareScreen();
void ShowForum();
void ShowNews();
int GetUnreadNewsNumber();
void RefreshUnreadNews();
bool IsInInGameBrowser();

// Ads and free currency.
void InitAds();
bool AreAdsReady();
// The device turned: banner, pre-roll and pop-up layout follow the status-bar orientation.
void DidRotate();
void ShowAds(int x, int y, int align);
void HideAds();
void ShowFreeCash();
bool IsFreeCashActive();
bool IsCallToFreeCashActive();
bool IsInShowFreeCash();
void SetPAU(bool paying);

// Life cycle. PromoOnLaunch runs once per process; later calls do nothing.
void PromoOnLaunch();
void PromoOnResume();
void PromoOnPause();
// The game became active or resigns: the in-house interstitial's page hears of it.
void PromoOnBecameActive();
void PromoOnWillResignActive();
// The game entered the background or is about to come back to the foreground: the in-house
// interstitial's page hears of it, and the cross-promotion page reloads on the way back.
void PromoOnEnteredBackground();
void PromoOnWillEnterForeground();
void OnPopupAction(const char* command);

// The network-available flag the reachability check writes for the game online layer.
void SetNetworkAvailableHook(void (*hook)(bool available));
// What the reachability reports now: anything but not-reachable counts as available.
void OnReachabilityChange(bool reachable);
// Once a frame: after the launch the host's reachability is asked once a second, and a change is
// reported.
void UpdateReachability();

// The launch report's sender (the tracking link library, which lies above this one).
// It answers whether a report was sent (none is without the promotion link key).
void SetLaunchReporter(bool (*report)(int languageIndex, const char* version, const char* productCode, int resume));

// Forgets the ads-ready and launched flags (tests of a fresh process).
void ResetAdsForTests();

}  // namespace promo
