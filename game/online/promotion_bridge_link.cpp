/*
 * Forwards the online layer's promotion calls to free functions of the promotion bridge and keeps
 * no state of its own. Apart from EnterAppStore, which first looks up the current game's shell
 * state, the methods pass their arguments on without adding a check. Callers reach one shared
 * object through GetPromotionBridgeLink.
 */
#include "game/online/promotion_bridge_link.h"

#include "game/app/game.h"
#include "promo/bridge.h"
#include "promo/bridge_ads.h"
#include "promo/free_cash.h"
#include "promo/language.h"

namespace kovo::online {

int32_t PromotionBridgeLink::GetDeviceLanguageIndex() { return promo::GetDeviceLanguageIndex(); }
std::string PromotionBridgeLink::GetPushToken() { return promo::GetPushNotificationToken(); }
void PromotionBridgeLink::StartPromotionLayer() { promo::PromoOnLaunch(); }
void PromotionBridgeLink::ResumePromotionLayer() { promo::PromoOnResume(); }
void PromotionBridgeLink::StartAdPartners() { promo::InitAds(); }
void PromotionBridgeLink::SetPayingUser(bool paying) { promo::SetPAU(paying); }
void PromotionBridgeLink::RefreshBrowserNews() { promo::RefreshUnreadNews(); }
void PromotionBridgeLink::CheckFreeCashReward(const char* source) { promo::CheckFreeCashReward(source); }
void PromotionBridgeLink::SetWelcomeScreenLanguage(int32_t languageIndex) {
  promo::SetWelcomeScreenLanguage(languageIndex);
}

void PromotionBridgeLink::OpenReviewPage() { promo::GameReview(); }

void PromotionBridgeLink::EnterAppStore() {
  // The launch state the shell handed the current game.
  const Game* game = Game::Get();
  // Either the game or its shell state can be absent; both cases end in the plain EnterAppStore
  // call, which carries no promotion.
  const ShellState* shell = game != nullptr ? game->GetShell().state : nullptr;
  if (shell == nullptr) {
    promo::EnterAppStore();
    return;
  }
  const ShellState& state = *shell;
  // The three pending fields go over as they stand: nothing here tests whether they are filled or
  // resets them afterwards.
  promo::EnterAppStore(
      promo::PendingPushPromotion{state.pendingPromotionCode, state.pendingPushSource, state.pendingCampaignSource});
}

void PromotionBridgeLink::ReportConnectionStatus(const char* type, const char* status) {
  promo::LogConnectStatus(type, status);
}

void PromotionBridgeLink::ShowNativeAlertNoButton(const std::string& text) {
  promo::ShowNativeAlertNoButton(text.c_str());
}

PromotionBridgeLink& GetPromotionBridgeLink() {
  // Made on the first call; later calls get the same object.
  static PromotionBridgeLink link;
  return link;
}

}  // namespace kovo::online
