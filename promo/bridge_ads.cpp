/*
 * Turns the game's plain promotion calls into calls on the shared ad controller, welcome screen,
 * in-game browser, interstitial and link redirector. Two flags order the work: PromoOnLaunch
 * passes its flag once and starts the reachability polling, and InitAds sets g_adsReady, without
 * which the banner calls return at once. Links are built from device values and the language and
 * handed to the redirector, with the store and review queries encrypted first. UpdateReachability
 * has to be called again and again for the polling to go on.
 */
#include "promo/bridge_ads.h"

#include "promo/ad_view_controller.h"
#include "promo/bridge.h"
#include "promo/free_cash.h"
#include "promo/freemium_xpn.h"
#include "promo/game_online_link.h"
#include "promo/in_game_browser.h"
#include "promo/language.h"
#include "promo/link_encoding.h"
#include "promo/links.h"
#include "promo/popup_front.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "promo/redirector.h"
#include "promo/vexmoor_interstitial.h"
#include "promo/welcome_screen.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {

// Set as the last step of InitAds and cleared only by ResetAdsForTests.
bool g_adsReady = false;
bool g_launched = false;
void (*g_networkHook)(bool) = nullptr;

// The reachability of the Internet connection, started at launch: the host is asked once a second
// and a change of its answer is reported.
struct Reachability {
  static constexpr int64_t kPeriodMs = 1000;
  bool started = false;
  bool reachable = false;
  int64_t nextCheckMs = 0;
};
Reachability g_reachability;

// A missing host counts as no network, so callers need no null check of their own.
bool HostIsReachable() {
  kovo::host::Host* host = GetBridgeHost();
  return host != nullptr && host->IsNetworkReachable();
}
// Set through SetLaunchReporter and null until then; SendLaunchReport checks it before each use.
bool (*g_launchReport)(int, const char*, const char*, int) = nullptr;

// Whether a report was sent.
bool SendLaunchReport(int language, int resume) {
  if (g_launchReport == nullptr) {
    kovo::host::LogLine("promotion: no launch reporter");
    return false;
  }
  // False can thus also come from the reporter itself, not only from its absence.
  return g_launchReport(language, kGameVersion, GetProductCode(), resume);
}

// The words in capitals are placeholders that HIT_OnFacebookShare replaces; the lower-case
// parameter names stay as they are.
constexpr char kFacebookHitTemplate[] =
    "/redir/?from=SOURCEGAMECODE&op=IPHO&pp=1&t=facebook&game=DESTINATIONGAMECODE&ver=GAMEVERSION&lg=LANGCODE"
    "&country=COUNTRYOFDEVICE&d=DEVICETYPE&f=FIRMWARE&udid=PHONEMACADDRESS&idfa=PHONEIDFA&idfv=IDFV";

void FollowEncrypted(const char* name, const std::string& query) {
  std::string envelope;
  // When no envelope can be made, nothing is opened at all; the query is not sent in plain form
  // instead.
  if (!MakeEncryptedEnvelope(GetPromoSettings().linkKey, query, &envelope)) {
    kovo::host::LogFormat("%s: no link key, no link", name);
    return;
  }
  const std::string link = GetPromoSettings().serverBase + "/redir/?" + envelope;
  kovo::host::LogFormat("%s: link = %s", name, link.c_str());
  OpenURLRedirector::sharedOpenURLRedirector().openURLRedirector(link);
}

}  // namespace

// With no destination set, the other overload takes its UPDATE branch.
void EnterAppStore() { EnterAppStore(PendingPushPromotion()); }

void EnterAppStore(const PendingPushPromotion& pending) {
  kovo::host::LogLine("EnterAppStore: Begin");
  const PromoDevice device = ReadPromoDevice();
  const int language = GetDeviceLanguageIndex();
  std::string query;
  // The destination alone decides between a pushed promotion and a plain update. A destination
  // with empty category and source still gives a full query, with "PUSH" and "NOCTGSOURCE" filled
  // in.
  if (!pending.destination.empty()) {
    const std::string source = pending.source.empty() ? std::string("NOCTGSOURCE") : pending.source;
    query = BuildStoreQuery(device, language, pending.destination, pending.category.empty() ? "PUSH" : pending.category,
                            source);
  } else {
    query = BuildStoreQuery(device, language, std::string(), "UPDATE", std::string());
  }
  FollowEncrypted("EnterAppStore", query);
}

void GameReview() {
  kovo::host::LogLine("GameReview: Begin");
  FollowEncrypted("GameReview", BuildReviewQuery(ReadPromoDevice(), GetDeviceLanguageIndex(), std::string()));
}

// Shared by both legal pages; privacy picks the log name and the path. The link uses the secure
// server base and needs no envelope, so it works without a link key.
static void OpenLegal(bool privacy) {
  const char* name = privacy ? "OpenPrivacyPolicy" : "OpenTermsOfUse";
  kovo::host::LogFormat("%s: Begin", name);
  const std::string link =
      GetPromoSettings().secureServerBase + BuildLegalPath(ReadPromoDevice(), GetDeviceLanguageIndex(), privacy);
  kovo::host::LogFormat("%s: link = %s", name, link.c_str());
  OpenURLRedirector::sharedOpenURLRedirector().openURLRedirector(link);
}

void OpenTermsOfUse() { OpenLegal(false); }
void OpenPrivacyPolicy() { OpenLegal(true); }

void HIT_OnFacebookShare() {
  kovo::host::LogLine("Facebook hit on login");
  const PromoDevice device = ReadPromoDevice();
  // The destination is filled in first with this device's own product code; ReplaceHitsUrlValues
  // then works on the resulting text.
  std::string text = FillTemplate(kFacebookHitTemplate, {{"DESTINATIONGAMECODE", device.productCode}});
  const std::string link =
      GetPromoSettings().serverBase + ReplaceHitsUrlValues(text, device, GetDeviceLanguageIndex());
  kovo::host::LogFormat("HIT_OnFacebookShare: link = %s", link.c_str());
  OpenURLRedirector::sharedOpenURLRedirector().openURLForHit(link);
}

void LogConnectStatus(const char* type, const char* status) {
  const PromoDevice device = ReadPromoDevice();
  std::string link = GetPromoSettings().socialServerBase +
                     FillTemplate("/ope/social_player.php?action=logConnectStatus&mac_addr=IDFV&game_version=GAMEVERSION"
                                  "&nki=",
                                  {{"IDFV", device.idfv}, {"GAMEVERSION", kGameVersion}});
  // Type and status are the caller's free text, so they are percent-encoded: a raw "&" in them
  // would start a new parameter. Null gives an empty value.
  link += std::string(kGameNumericId) + "&type=" + PercentEncodeOutside(type != nullptr ? type : "") +
          "&connectionstatus=" + PercentEncodeOutside(status != nullptr ? status : "");
  OpenURLRedirector::sharedOpenURLRedirector().openURLForHit(link);
}

// A null address gives false without asking the system.
bool OpenUrl(const char* url) { return url != nullptr && kovo::host::OpenSystemUrl(url); }

void ShowFreemiumXPN() {
  FreemiumXPN::sharedFreemiumXPN().showOnView(GetDeviceLanguageIndex(), kGameVersion);
}

void ShowSplashScreen() {
  // Done first, so that the browser already has the version, language and accounts when the
  // welcome screen comes up.
  SetupInGameBrowser();
  kovo::host::LogLine(">>>>>>SHOWSPLASHSCREEN");
  WelcomeScreen::sharedWelcomeScreen().showOnView(GetDeviceLanguageIndex(), kGameVersion);
  kovo::host::LogLine(">>>>>>END SHOWSPLASHSCREEN");
}

// Wider than IsWelcomeScreenOnScreen: it is also true while the screen's own isInWelcomeScreen
// flag is set or while the pop-up front shows something. The front may not exist, hence the null
// check.
bool IsWelcomeScreenShown() {
  WelcomeScreen& screen = WelcomeScreen::sharedWelcomeScreen();
  if (screen.isInWelcomeScreen() || screen.isOnScreen()) return true;
  PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance();
  return front != nullptr && front->IsShowingPopUp();
}

bool IsWelcomeScreenOnScreen() { return WelcomeScreen::sharedWelcomeScreen().isOnScreen(); }
void SetWelcomeScreenLanguage(int languageIndex) { WelcomeScreen::sharedWelcomeScreen().setLangIndex(languageIndex); }

void SetupInGameBrowser() {
  InGameBrowser& browser = InGameBrowser::sharedInGameBrowser();
  browser.gameVersion = kGameVersion;
  browser.languageIndex = GetDeviceLanguageIndex();
  // A name the game does not know leaves the one given before.
  const BrowserAccounts accounts = GetGameOnlineLink().GetBrowserAccounts();
  // Each name is copied only when it is known: if the link now gives a Facebook id but an empty
  // anonymous name, the id is replaced and the old anonymous name stays.
  if (!accounts.anonymous.empty()) browser.accounts.anonymous = accounts.anonymous;
  if (!accounts.facebookId.empty()) browser.accounts.facebookId = accounts.facebookId;
  if (!accounts.gameCenterId.empty()) browser.accounts.gameCenterId = accounts.gameCenterId;
}

// Common path of the customer care, forum and news pages. The show argument is a plain function
// pointer, so the lambdas passed in must not capture anything.
static void ShowBrowserPage(const char* begin, const char* end, void (*show)(InGameBrowser&)) {
  InGameBrowser& browser = InGameBrowser::sharedInGameBrowser();
  // With the browser already open, neither its settings nor its page are touched.
  if (browser.isInIGBrowser()) return;
  SetupInGameBrowser();
  kovo::host::LogLine(begin);
  show(browser);
  kovo::host::LogLine(end);
}

void ShowCustomerCareScreen() {
  ShowBrowserPage(">>>>>>SHOW CUSTOMER CARE SCREEN", ">>>>>>END SHOW CUSTOMER CARE SCREEN",
                  [](InGameBrowser& browser) { browser.showCustomerCare(); });
}

void ShowBannedCustomerCareScreen() {
  ShowBrowserPage(">>>>>>SHOW CUSTOMER CARE SCREEN", ">>>>>>END SHOW CUSTOMER CARE SCREEN",
                  [](InGameBrowser& browser) { browser.showCustomerCareWithBANType(0); });
}

void ShowForum() {
  ShowBrowserPage(">>>>>>SHOW FORUM", ">>>>>>END SHOW FORUM", [](InGameBrowser& browser) { browser.showForum(); });
}

void ShowNews() {
  ShowBrowserPage(">>>>>>SHOW NEWS", ">>>>>>END SHOW NEWS", [](InGameBrowser& browser) { browser.showNews(); });
}

int GetUnreadNewsNumber() { return InGameBrowser::sharedInGameBrowser().GetUnreadNewsNumber(); }

void RefreshUnreadNews() {
  // Refreshes the browser's language and accounts before the request; PromoOnResume skips this and
  // uses the values already held.
  SetupInGameBrowser();
  InGameBrowser::sharedInGameBrowser().refreshUnreadNewsNumber();
}

bool IsInInGameBrowser() { return InGameBrowser::sharedInGameBrowser().isInIGBrowser(); }

void InitAds() {
  // Repeated calls do nothing, so the partners are set up once, with the language read on the
  // first call.
  if (g_adsReady) return;
  const int language = GetDeviceLanguageIndex();
  AdViewController::sharedAdViewController().initParteners(language, kGameVersion, GetProductCode());
  WelcomeScreen& screen = WelcomeScreen::sharedWelcomeScreen();
  screen.setView(kGameVersion);
  screen.setLangIndex(language);
  g_adsReady = true;
  kovo::host::LogDebug("promotion: the ads are set up");
}

bool AreAdsReady() { return g_adsReady; }

// The two numberings differ: with status-bar orientation 4 the banner and pre-roll get 4, while
// the pop-up front gets 2.
void DidRotate() {
  // The pages over the game follow every status-bar change; the ad views only once ads are set up.
  FreemiumXPN::sharedFreemiumXPN().orientationChanged();
  VexmoorInterstitial::sharedVexmoorInterstitial().orientationChanged();
  WelcomeScreen::sharedWelcomeScreen().orientationChanged();
  if (!g_adsReady) return;
  AdViewController& controller = AdViewController::sharedAdViewController();
  controller.setBannerOrientation(GetBannerOrientation());
  controller.updateYUMEOrientation(GetBannerOrientation());
  if (PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance()) front->SetOrientation(GetPopupOrientation());
}

void ShowAds(int x, int y, int align) {
  if (!g_adsReady) return;
  AdViewController& controller = AdViewController::sharedAdViewController();
  // The old banner is hidden first, then the container goes into the window, and only then is a
  // new banner requested for the given place and orientation.
  controller.hideBanner();
  controller.AttachView(true);
  controller.showBanner(GetDeviceLanguageIndex(), GetProductCode(), x, y, align, GetBannerOrientation());
}

void HideAds() {
  if (!g_adsReady) return;
  // The container leaves the window before the banner is hidden, the reverse of the way ShowAds
  // builds it up.
  AdViewController::sharedAdViewController().AttachView(false);
  AdViewController::sharedAdViewController().hideBanner();
}

void ShowFreeCash() {}
bool IsFreeCashActive() { return false; }
bool IsCallToFreeCashActive() { return false; }

// The flag is tested first, so before InitAds this answers false without reaching for the
// controller.
bool IsInShowFreeCash() { return g_adsReady && AdViewController::sharedAdViewController().isInShowFreeCash(); }

// Does not wait for InitAds, so the game code is set here too, before the flag is passed on. The
// welcome screen keeps its own copy of the setting and has to be told separately.
void SetPAU(bool paying) {
  AdViewController& controller = AdViewController::sharedAdViewController();
  controller.setGAME_CODE(GetProductCode());
  controller.setIsPAU(paying);
  WelcomeScreen::sharedWelcomeScreen().setIsPAU(paying);
}

void PromoOnLaunch() {
  // Once per process: the online start-up and, while the game does not run that layer, the
  // game's launch both reach it.
  if (g_launched) return;
  // Set before the work starts, so a second entry, even one made from inside the launch reporter
  // or the network hook, returns at once.
  g_launched = true;
  const int language = GetDeviceLanguageIndex();
  kovo::host::LogDebug("%s", SendLaunchReport(language, 0) ? "promotion: the launch report is sent"
                                                    : "promotion: no launch report is sent");
  InGameBrowser& browser = InGameBrowser::sharedInGameBrowser();
  browser.gameVersion = kGameVersion;
  browser.languageIndex = language;
  // Reachability: reported once now, then on every change.
  g_reachability.started = true;
  // The first answer is stored before it is reported, so UpdateReachability compares with it and
  // does not report the same state twice.
  g_reachability.reachable = HostIsReachable();
  g_reachability.nextCheckMs = PromoNowMs() + Reachability::kPeriodMs;
  OnReachabilityChange(g_reachability.reachable);
  WelcomeScreen& screen = WelcomeScreen::sharedWelcomeScreen();
  screen.setView(kGameVersion);
  screen.setLangIndex(language);
  // The pop-up manager starts with the game (its launch start), not here.
  kovo::host::LogDebug("promotion: the promotion layer is started");
}

void OnReachabilityChange(bool reachable) {
  if (g_networkHook != nullptr) g_networkHook(reachable);
}

void UpdateReachability() {
  if (!g_reachability.started || PromoNowMs() < g_reachability.nextCheckMs) return;
  // Counted from now, not from the missed deadline: a check due at 5000 that runs at 7300 sets the
  // next one to 8300, so a long pause gives one check and no burst.
  g_reachability.nextCheckMs = PromoNowMs() + Reachability::kPeriodMs;
  const bool reachable = HostIsReachable();
  // Only a change goes to the hook; an unchanged answer ends here.
  if (reachable == g_reachability.reachable) return;
  g_reachability.reachable = reachable;
  OnReachabilityChange(reachable);
}

// Only stores the hook. One set after PromoOnLaunch hears nothing until the next change, so set it
// earlier to get the first report. Null switches reports off.
void SetNetworkAvailableHook(void (*hook)(bool available)) { g_networkHook = hook; }

// Only the button check depends on InitAds; the reward check, the resume report (last argument 1,
// against 0 at launch) and the news count run regardless.
void PromoOnResume() {
  const int language = GetDeviceLanguageIndex();
  if (g_adsReady) AdViewController::sharedAdViewController().checkFreeCashButtonState();
  FreeCashRewardChecker::sharedFreeCashRewardChecker().check();
  SendLaunchReport(language, 1);
  InGameBrowser::sharedInGameBrowser().refreshUnreadNewsNumber();
}

void PromoOnPause() {}

// Becoming inactive and entering the background are separate steps on iOS: a system alert over the
// game causes the first without the second. The interstitial therefore gets four distinct calls.
void PromoOnBecameActive() { VexmoorInterstitial::sharedVexmoorInterstitial().appEnterForegroundActive(); }
void PromoOnWillResignActive() { VexmoorInterstitial::sharedVexmoorInterstitial().appEnterBackgroundActive(); }
void PromoOnEnteredBackground() { VexmoorInterstitial::sharedVexmoorInterstitial().appEnterBackground(); }
void PromoOnWillEnterForeground() {
  // The page is reloaded before the interstitial is told about the return to the foreground.
  FreemiumXPN::sharedFreemiumXPN().reloadXPNWebview();
  VexmoorInterstitial::sharedVexmoorInterstitial().appEnterForeground();
}

void OnPopupAction(const char* command) {
  // A null command is passed on as an empty text, so the game link receives a valid string.
  GetGameOnlineLink().HandleGameCommand(command != nullptr ? command : "");
}

void SetLaunchReporter(bool (*report)(int languageIndex, const char* version, const char* productCode, int resume)) {
  g_launchReport = report;
}

// Lets InitAds and PromoOnLaunch run again and stops the polling until the next launch. The
// network hook and the launch reporter stay installed.
void ResetAdsForTests() {
  g_adsReady = false;
  g_launched = false;
  g_reachability = Reachability();
}

}  // namespace promo
