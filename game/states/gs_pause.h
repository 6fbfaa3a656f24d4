#pragma once

// The pause over a running race: the race is frozen while the level and the HUD (which holds the
// pause menu) keep being drawn; the menus can ask it to leave the race for the garage.

#include "game/app/game_state.h"
#include "game/ui/ui_links.h"

namespace kovo::states {

class GS_Pause : public GameState, public MenuReturnFlags {
 public:
  static constexpr uint32_t kRadioFadeMs = 500;
  static constexpr uint32_t kVoiceFadeMs = 250;

  void Enter() override;
  void Exit() override;
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override;
  const char* GetName() const override { return kStatePause; }
  bool OnInput(const InputActionEvent& event) override;

  // The menus' "PushMainMenuState": the next update leaves the race for the garage.
  void SetReturnToMenu() override { quitRequested_ = true; }
  void SetResultsLeft() override {}
  void SetTutorialRaceLeft() override {}
  bool IsQuitRequested() const { return quitRequested_; }

 private:
  bool quitRequested_ = false;
  bool radioWasPlaying_ = false;
  bool voiceWasPlaying_ = false;
  bool loadingFailureLogged_ = false;
};

}  // namespace kovo::states
