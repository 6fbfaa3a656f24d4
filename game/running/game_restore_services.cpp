/*
 * Connects the profile's restores and alerts to the game's dialogs, texts, tracking and online
 * manager. AskRestore stores the caller's callback and shows a dialog whose two buttons lead back
 * to Answer, which runs the callback at most once. OnRestored reports the progression change and
 * then calls the installed hook. ShowProfileAlert stands apart from the class and picks between a
 * restart button and a plain OK.
 */
#include "game/running/game_restore_services.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/ext/text_mgr.h"
#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/online/game_online_manager.h"
#include "game/online/host_hooks.h"
#include "game/online/online_texts.h"
#include "game/online/promotion_bridge_link.h"
#include "game/running/online_copy_loads.h"
#include "game/tracking/game_tracking_manager.h"
#include "promo/alerts.h"
#include "promo/bridge.h"

namespace kovo::profile {

// A button of the restore's question: its press answers the open question.
struct GameRestoreServices::Button final : AlertFunctor {
  Button(GameRestoreServices& owner, bool accepts) : owner(owner), accepts(accepts) {}
  void Invoke() override { owner.Answer(accepts); }
  GameRestoreServices& owner;
  bool accepts;
};

// Both buttons live as long as the services and refer back to them, so one pair serves every
// question.
GameRestoreServices::GameRestoreServices()
    : ok_(std::make_unique<Button>(*this, true)), ignore_(std::make_unique<Button>(*this, false)) {}

// Defined here because the unique_ptr members need the complete Button type to delete it; the
// header only declares it.
GameRestoreServices::~GameRestoreServices() = default;

std::string GameRestoreServices::GetText(const std::string& id) {
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  return texts != nullptr ? texts->GetText(id.c_str()) : id;
}

std::string GameRestoreServices::GetEscapedText(const std::string& id) {
  return online::GetEscapedText(kovo::String(id.c_str())).ToStdString();
}

void GameRestoreServices::AskRestore(const std::string& text, std::function<void(bool accepted)> answer) {
  // The open question's callback gets its refusal before the new one is stored; otherwise it would
  // be overwritten and never answered.
  if (answer_) Answer(false);
  answer_ = std::move(answer);
  const int32_t language = online::PromotionBridgeLink().GetDeviceLanguageIndex();
  ShowNativeDialog(text, online::GetOkLabel(language), online::GetIgnoreLabel(language), ok_.get(), ignore_.get());
}

void GameRestoreServices::Answer(bool accepted) {
  // The callback is taken out before it runs, so it may call AskRestore itself without its new
  // question being cleared afterwards. A second press finds nothing stored and does nothing. The
  // explicit null is needed because a moved-from std::function has an unspecified state.
  std::function<void(bool)> answer = std::move(answer_);
  answer_ = nullptr;
  if (answer) answer(accepted);
}

void GameRestoreServices::ShowAlert(const std::string& text) {
  const int32_t language = online::PromotionBridgeLink().GetDeviceLanguageIndex();
  ShowNativeAlert(text, online::GetOkLabel(language), nullptr);
}

void GameRestoreServices::OnRestored() {
  // Tracking comes before the hook, so the change is reported before the game's own part runs.
  TrackProgressionChange();
  if (restored_) restored_();
}

void GameRestoreServices::TrackRestore(bool accepted, const std::string& messageId) {
  kovo::log::Print("profile: the restore of message %s is %s\n", messageId.c_str(), accepted ? "accepted" : "refused");
  tracking::GameTrackingManager::GetInstance().TrackSaveRestore(accepted, "");
}

namespace {

// The button of the incompatible profile's alert.
constexpr char kRestartButton[] = "Restart";

// The incompatible profile's button: the restart into the garage through the online manager.
struct RestartButton final : promo::AlertFunctor {
  void Invoke() override {
    // The manager is looked up at the press, not when the alert is shown, as it may be absent by
    // then; in that case the press only logs.
    online::GameOnlineManager* manager = online::GameOnlineManager::Find();
    online::GarageRestart* restart = manager != nullptr ? manager->GetGarageRestart() : nullptr;
    if (restart == nullptr) {
      kovo::log::Print("profile: no online manager; the restart into the garage is not made\n");
      return;
    }
    kovo::log::Print("profile: the player restarts into the garage\n");
    restart->RestartToGarage();
  }
};

}  // namespace

void ShowProfileAlert(const std::string& text) {
  // The native alert: its button's action runs whatever the menus show.
  if (text == PlayerProfile::kIncompatibleAlert) {
    promo::ShowNativeAlertOneButton(text.c_str(), kRestartButton, new RestartButton);
    return;
  }
  promo::ShowNativeAlertOneButton(
      text.c_str(), online::GetOkLabel(online::PromotionBridgeLink().GetDeviceLanguageIndex()), nullptr);
}

}  // namespace kovo::profile
