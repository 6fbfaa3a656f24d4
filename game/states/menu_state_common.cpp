/*
 * Holds the steps the menu-side states share: setting input and pause on entry, opening a movie,
 * pushing the next state and calling a movie's root.
 */
#include "game/states/menu_state_common.h"

#include "engine/core/log.h"
#include "engine/ext/data_paths.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/vistelle.h"

namespace kovo::states {

// A negative scheme or paused value leaves that setting as it is; the input reset and the end of
// keep-stepping do not depend on them.
void PrepareStateInput(int scheme, int paused) {
  Game* game = Game::Get();
  if (game == nullptr) return;
  if (InputMap* input = game->GetInputMap()) {
    input->Reset();
    if (scheme >= 0) input->SetScheme(scheme);
  }
  game->SetKeepStepping(false);
  if (paused >= 0) game->SetGamePaused(paused);
}

std::unique_ptr<FlashMenu> OpenMenuMovie(const char* name) {
  auto menu = std::make_unique<FlashMenu>();
  const kovo::DataPaths* paths = kovo::DataPaths::Get();
  const std::string path = paths != nullptr ? paths->GetMenuPath(name) : std::string(name);
  menu->Load(path.c_str());
  return menu;
}

bool PushOverTop(GameStatePtr state, const char* what, bool* failureLogged) {
  if (state == nullptr) {
    // The flag belongs to the caller, so each state logs its failure once; a null flag logs
    // nothing.
    if (failureLogged != nullptr && !*failureLogged) {
      kovo::log::Print("%s: the next state could not be made", what);
      *failureLogged = true;
    }
    return false;
  }
  GameStateStack& stack = GameStateStack::Get();
  // The old top exits before the push, so what its Exit undoes, such as the pause, cannot override
  // the new state's Enter.
  if (GameState* top = stack.Top()) top->Exit();
  stack.Push(state);
  if (state->IsLoaded()) state->Enter();
  return true;
}

void CallMenuRoot(FlashMenu* menu, const char* function, const char* text) {
  if (menu == nullptr || menu->GetController() == nullptr) return;
  // Null calls the function with no argument, while "" passes one empty string.
  if (text == nullptr) {
    menu->GetController()->getRoot().invokeMethod(function, nullptr, 0);
    return;
  }
  const flinta::ASValue argument(text);
  menu->GetController()->getRoot().invokeMethod(function, &argument, 1);
}

}  // namespace kovo::states
