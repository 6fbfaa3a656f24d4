/*
 * Connects the promotion layer with the running game in both directions. PromoGlue passes the
 * application's launch, frame, pause and rotation events down to the bridge, while PromoGameLink
 * takes what comes back: page commands, cash rewards, a language choice and requests for account
 * ids. Prepare installs the one shared link, the settings, the host and the launch reporter that
 * the bridge works with. A command is either a purchase link, which ends at the installed purchase
 * starter, or text for the active top game state.
 */
#include "game/app/promo_glue.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "engine/core/application.h"
#include "game/app/game_state.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/ostrum.h"
#include "promo/language.h"
#include "engine/core/engine.h"
#include "libs/XPN_TRACKING/send_info.h"
#include "promo/alerts.h"
#include "promo/bridge.h"
#include "promo/bridge_ads.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"
#include "host/host_log.h"

namespace {

// The report goes out encrypted with the promotion link key: none is sent without it.
bool SendLaunchReport(int languageIndex, const char* version, const char* productCode, int resume) {
  if (promo::GetPromoSettings().linkKey.empty()) {
    kovo::host::LogDebug("promotion: no promo_link_key setting; the launch report is not sent");
    return false;
  }
  // A negative language index is reported as language 0.
  xpn::sendInfoInterface::XPNSendGameInfo(languageIndex < 0 ? 0 : languageIndex, version, productCode, resume,
                                          86042);
  return true;
}

// Shared by every PromoGameLink, and null until SetPurchaseStarter is called; HandleGameCommand
// tests it before each purchase.
PromoGameLink::PurchaseStarter purchaseStarter = nullptr;

}  // namespace

void PromoGameLink::SetPurchaseStarter(PurchaseStarter starter) { purchaseStarter = starter; }

void PromoGameLink::HandleGameCommand(const char* command) {
  constexpr int32_t kWelcomeScreenClosedVisit = 156809;
  constexpr char kPurchasePrefix[] = "goto:iap:";
  const std::string text = command != nullptr ? command : "";
  kovo::tracking::GameTrackingManager& tracking = kovo::tracking::GameTrackingManager::GetInstance();
  // The visit counts only for the exact text "quitWS", case included, and while the screen is both
  // shown and reported. The test stands before the disarm below, which runs for every command
  // whatever its text.
  if (promo::IsWelcomeScreenShown() && tracking.IsWelcomeScreenReported() && text == "quitWS") {
    tracking.OnVisitScreen(kWelcomeScreenClosedVisit);
  }
  tracking.DisarmWelcomeScreen();
  // sizeof counts the terminating zero, so 9 characters are compared. "goto:IAP:Gold_5" folds to
  // "goto:iap:" and matches, and the starter gets "Gold_5" with its case kept, because only the
  // copied prefix is lowered. A shorter text gives a shorter prefix and cannot match.
  std::string folded = text.substr(0, sizeof(kPurchasePrefix) - 1);
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which bytes of non-ASCII text can be.
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (folded == kPurchasePrefix) {
    if (purchaseStarter != nullptr) {
      // The starter's result is not used: a purchase link is never passed on to the game state,
      // even when nothing started.
      purchaseStarter(text.substr(folded.size()));
      return;
    }
    kovo::host::LogFormat("promotion: the purchase of \"%s\" waits for the store", text.c_str() + folded.size());
    return;
  }
  // Any other command arrives here, "quitWS" and the empty text of a null command included. It is
  // dropped when there is no top state or that state is not active.
  GameState* top = GameStateStack::Get().Top();
  if (top != nullptr && top->IsActive() == 1) top->OnCommand(text.c_str());
}

bool GrantFreeCashReward(int32_t amount, const std::string& provider) {
  using kovo::tracking::GameTrackingManager;
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  // An amount of 0 passes this test and is still tracked; FreeCashRewardCredit filters it out
  // before calling.
  if (profile == nullptr || amount < 0) {
    kovo::host::LogDebug("promotion: a free cash reward of %d is not granted", static_cast<int>(amount));
    return false;
  }
  profile->GetInventory().AddCash(amount);
  GameTrackingManager::GetInstance().TrackGetFreeCash(amount, GameTrackingManager::GetAdNetworkCode(provider));
  return true;
}

void PromoGameLink::FreeCashRewardCredit(int amount, const char* provider) {
  // The promotion layer credits only rewards above 0.
  if (amount <= 0) return;
  // A null provider becomes an empty name, since a std::string must not be built from a null
  // pointer.
  GrantFreeCashReward(amount, provider != nullptr ? provider : "");
}

void PromoGameLink::SetGameLanguage(int languageIndex) {
  // Guards the table lookup below: valid indices run from 0 to kLanguageCount - 1, and any other
  // leaves the stored language as it was.
  if (languageIndex < 0 || languageIndex >= promo::kLanguageCount) return;
  const char* code = promo::GetLanguageRow(languageIndex).deviceCode;
  promo::SetSecureValue("language", code);
  ostrum::Ostrum::GetInstance()->GetBriselApi().SetLanguage(code);
}

promo::BrowserAccounts PromoGameLink::GetBrowserAccounts() {
  constexpr int32_t kAnonymousAccount = 19;
  constexpr int32_t kFacebook = 4;
  constexpr int32_t kGameCenter = 5;
  promo::BrowserAccounts accounts;
  if (ostrum::Ostrum* client = ostrum::Ostrum::GetInstance()) {
    std::string name;
    // A result of 0 means the name was filled in; otherwise the anonymous account keeps its
    // default.
    if (client->GetCredentialDetails(kAnonymousAccount, 0, name) == 0) accounts.anonymous = name;
  }
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  // Gives an empty id when there is no user manager, no user for the network, or a user who is not
  // logged in, so callers need no separate login check.
  const auto signedInId = [users](int32_t network) {
    const socialframework::UserSNS* user = users != nullptr ? users->FindPlayerSNS(network) : nullptr;
    return user != nullptr && user->GetLoginStatus() == socialframework::User::LOGGED_IN ? user->GetCredential()
                                                                                          : std::string();
  };
  accounts.facebookId = signedInId(kFacebook);
  accounts.gameCenterId = signedInId(kGameCenter);
  return accounts;
}

PromoGameLink& PromoGlue::GameLink() {
  // Built on the first call and kept until the program exits, so the pointer handed to
  // SetGameOnlineLink stays valid.
  static PromoGameLink link;
  return link;
}

void PromoGlue::Prepare(kovo::host::Host* host) {
  // Installed before the application check, so the link is in place even when Prepare returns
  // early and leaves the settings, host and reporter untouched.
  promo::SetGameOnlineLink(&GameLink());
  kovo::Application* application = kovo::GetApplication();
  if (application == nullptr) return;
  // SendLaunchReport reads its link key from these settings at the time it is called.
  promo::SetPromoSettings(promo::ReadPromoSettings(
      [application](const char* name) { return std::string(application->GetSetting(name).c_str()); }));
  promo::SetBridgeHost(host);
  promo::SetLaunchReporter(&SendLaunchReport);
}

void PromoGlue::OnLaunch() { promo::PromoOnLaunch(); }

void PromoGlue::Update() {
  promo::UpdatePromoFrame();
  xpn::sendInfoInterface::Update();
}

// The online layer's resume runs the bridge's resume; the game tells the in-house page.
void PromoGlue::OnResume() { promo::PromoOnBecameActive(); }

void PromoGlue::OnPause() {
  promo::PromoOnWillResignActive();
  promo::PromoOnPause();
}

void PromoGlue::OnBackground() { promo::PromoOnEnteredBackground(); }
void PromoGlue::OnForeground() { promo::PromoOnWillEnterForeground(); }

void PromoGlue::DidRotate(int deviceOrientation) {
  // The status bar's interface orientations carry the numbers of the device's (landscape left of
  // the interface is landscape right of the device, 4, and the other way round).
  if (deviceOrientation >= 1 && deviceOrientation <= 4) promo::SetStatusBarOrientation(deviceOrientation);
  promo::DidRotate();
}

void PromoGlue::OnAlertAnswered(int alertId, int buttonIndex) {
  promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(alertId, buttonIndex);
}

void PromoGlue::EnterAppStore(const std::string& code, const std::string& category, const std::string& source) {
  promo::EnterAppStore(promo::PendingPushPromotion{code, category, source});
}
