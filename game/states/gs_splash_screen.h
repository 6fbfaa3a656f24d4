#pragma once

// The splash movie "MainSplash.swf" with the welcome screen shown once; it hands over to the main
// menu when its continue flag is set. Nothing in the game sets that flag yet, and no loading state
// is asked for this state (next state 0) on the game's paths.

#include <memory>

#include "game/app/game_state.h"

class FlashMenu;

namespace kovo::states {

class GS_SplashScreen : public GameState {
 public:
  static constexpr int kLastLoadStep = 4;

  GS_SplashScreen();
  ~GS_SplashScreen() override;
  // The splash screen alive, null when none.
  static GS_SplashScreen* Get();

  void Enter() override;
  void Exit() override {}
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override;
  void LoadStep() override;
  bool IsLoaded() const override { return loaded_; }
  const char* GetName() const override { return kStateSplashScreen; }
  bool OnInput(const InputActionEvent& event) override;

  void SetContinueRequested(bool requested) { continueRequested_ = requested; }
  int GetLoadStep() const { return loadStep_; }
  FlashMenu* GetMenu() const { return splash_.get(); }

 private:
  bool continueRequested_ = false;
  std::unique_ptr<FlashMenu> splash_;
  bool loaded_ = false;
  int loadStep_ = 0;
  bool showWelcomeScreen_ = true;
  bool mainMenuFailureLogged_ = false;
};

}  // namespace kovo::states
