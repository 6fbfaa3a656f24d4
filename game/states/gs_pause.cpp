#include "game/states/gs_pause.h"

#include "game/app/game.h"
#include "game/level/game_level.h"
#include "game/race/main_hud.h"
#include "game/states/menu_services.h"
#include "game/states/menu_state_common.h"

namespace kovo::states {
namespace {

constexpr const char* kRadioGroup = "m_radio";
constexpr const char* kVoiceGroup = "voice";
constexpr const char* kMusicGroup = "music";
constexpr const char* kEffectsGroup = "sfx";
constexpr int kNextStateMainMenu = 1;

}  // namespace

void GS_Pause::Enter() {
  PrepareStateInput(0, 1);
  MenuServices& services = MenuServices::Get();
  radioWasPlaying_ = services.IsGroupPlaying(kRadioGroup);
  if (radioWasPlaying_) services.FadeOutGroup(kRadioGroup, kRadioFadeMs);
  voiceWasPlaying_ = services.IsGroupPlaying(kVoiceGroup);
  if (voiceWasPlaying_) services.FadeOutGroup(kVoiceGroup, kVoiceFadeMs);
}

void GS_Pause::Exit() {
  Game* game = Game::Get();
  // In the background the game stays paused; the application's resume handles the rest.
  if (game != nullptr && game->IsNoRender()) return;
  if (game != nullptr) game->SetGamePaused(0);
  MenuServices& services = MenuServices::Get();
  if (radioWasPlaying_) services.FadeInGroup(kRadioGroup, kRadioFadeMs);
  if (voiceWasPlaying_) services.FadeInGroup(kVoiceGroup, kVoiceFadeMs);
}

void GS_Pause::UpdateState() {
  if (GameLevel* level = GameLevel::GetCurrent()) level->Update(StepTimeMs());
  if (!quitRequested_) return;
  // Acted on once: a loading state that cannot be made is not tried again every update.
  quitRequested_ = false;
  GameStatePtr loading =
      Game::GetHooks().CreateLoadingState("garagelib.bliborlet", "qf_garage.borlet", kNextStateMainMenu);
  MenuServices& services = MenuServices::Get();
  // The race is left: its music and effects end here, as silent as the pause made them. Leaving
  // this state unpauses the game, which resumes those groups; a sound only paused would play again
  // (on the mixer's thread, before any pause after the push reached it, and on under the loading
  // screen until its own fade), while a stopped one is not resumed.
  if (loading != nullptr) {
    services.StopGroup(kMusicGroup, 0);
    services.StopGroup(kEffectsGroup, 0);
  }
  if (!PushOverTop(loading, GetName(), &loadingFailureLogged_)) return;
  services.PauseGroup(services.GetEngineGroup(), 0);
  services.PauseGroup(kRadioGroup, 0);
  services.PauseGroup(kVoiceGroup, 0);
}

void GS_Pause::Draw() {
  if (GameLevel* level = GameLevel::GetCurrent()) level->Render();
  if (MainHud* hud = MainHud::Get()) hud->Render();
}

bool GS_Pause::OnInput(const InputActionEvent& event) {
  MainHud* hud = MainHud::Get();
  return hud != nullptr && hud->HandleInput(event);
}

void GS_Pause::OnCommand(const char* command) { PendingMenuSection() = command != nullptr ? command : ""; }

}  // namespace kovo::states
