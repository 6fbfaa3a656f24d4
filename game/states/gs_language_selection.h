#pragma once

// The first state on a device whose language the game does not offer, until the player chose one:
// "MainLanguages.swf" stores the choice through the menu natives, and a release of its "btn_ok"
// starts the garage's loading state (the language selection stays below it).

#include <memory>

#include "game/app/game_state.h"

class FlashMenu;

namespace flinta {
class FunctionCall;
}  // namespace flinta

namespace kovo::states {

class GS_LanguageSelection : public GameState {
 public:
  static constexpr int kLastLoadStep = 4;

  GS_LanguageSelection();
  ~GS_LanguageSelection() override;

  void Enter() override;
  void Exit() override {}
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override;
  void LoadStep() override;
  bool IsLoaded() const override { return loaded_; }
  const char* GetName() const override { return kStateLanguageSelection; }
  bool OnInput(const InputActionEvent& event) override;

  // The "release" handler of "btn_ok".
  void OnOkReleased(const flinta::FunctionCall& call);
  bool IsChosen() const { return chosen_; }
  // True before the first Enter (Enter's answer, which clears it).
  bool TakeFirstEnter();
  FlashMenu* GetMenu() const { return menu_.get(); }

 private:
  bool chosen_ = false;
  std::unique_ptr<FlashMenu> menu_;
  bool loaded_ = false;
  int loadStep_ = 0;
  bool firstEnter_ = true;
  bool loadingFailureLogged_ = false;
};

}  // namespace kovo::states
