/*
 * Runs a Flash menu in which the player confirms a language, then starts loading the garage.
 * LoadStep opens the movie, updates it twice, hooks up the button and calls Enter itself before it
 * marks the state as loaded. The button's release only raises a flag, and the next UpdateState
 * turns that flag into a push of the loading state over this one.
 */
#include "game/states/gs_language_selection.h"

#include "engine/core/log.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/states/menu_state_common.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/player_string.h"

namespace kovo::states {
namespace {

constexpr const char* kOkButton = "btn_ok";
constexpr int kNextStateMainMenu = 1;

}  // namespace

GS_LanguageSelection::GS_LanguageSelection() = default;
GS_LanguageSelection::~GS_LanguageSelection() = default;

void GS_LanguageSelection::LoadStep() {
  switch (loadStep_) {
    case 0:
      loadStep_ = 1;
      return;
    case 1:
      menu_ = OpenMenuMovie("MainLanguages.swf");
      loadStep_ = 2;
      return;
    case 2:
    case 3:
      menu_->Update(1);
      ++loadStep_;
      return;
    case kLastLoadStep:
      break;
    default:
      return;
  }
  // Step 4 is never left, so this check keeps a further call from adding a second listener and
  // entering twice.
  if (loaded_) return;
  flinta::Vistelle* controller = menu_->GetController();
  flinta::Character* button = controller != nullptr ? controller->findCharacter(kOkButton, nullptr) : nullptr;
  if (button != nullptr) {
    FlashElementHandle(button).AddEventListener(
        flinta::String("release"), new FlashMemberCallback<GS_LanguageSelection>(this, &GS_LanguageSelection::OnOkReleased));
  } else {
    // The state still waits for the button, which never comes: said once.
    kovo::log::Print("language selection: %s has no %s; the language cannot be confirmed",
                     menu_->GetMovieName().c_str(), kOkButton);
  }
  Enter();
  loaded_ = true;
}

void GS_LanguageSelection::OnOkReleased(const flinta::FunctionCall& call) {
  (void)call;
  chosen_ = true;
}

bool GS_LanguageSelection::TakeFirstEnter() {
  const bool first = firstEnter_;
  firstEnter_ = false;
  return first;
}

void GS_LanguageSelection::Enter() {
  PrepareStateInput(0, 0);
  FlashUIBridge::Get().HideLoadingScreen();
  TakeFirstEnter();
}

void GS_LanguageSelection::UpdateState() {
  // The flag is cleared before the push, so one release starts one loading state and a later
  // release can start another.
  if (!chosen_) return;
  chosen_ = false;
  kovo::log::Print("language selection: %s released; the garage loads", kOkButton);
  PushOverTop(Game::GetHooks().CreateLoadingState("garagelib.bliborlet", "qf_garage.borlet", kNextStateMainMenu),
              GetName(), &loadingFailureLogged_);
}

void GS_LanguageSelection::Draw() {
  if (menu_ != nullptr) menu_->Render();
}

// Until step 1 of LoadStep has opened the movie, input is reported as not handled.
bool GS_LanguageSelection::OnInput(const InputActionEvent& event) { return menu_ != nullptr && menu_->Input(event) != 0; }

void GS_LanguageSelection::OnCommand(const char* command) { PendingMenuSection() = command != nullptr ? command : ""; }

}  // namespace kovo::states
