#pragma once

// Small steps the menu-side states share.

#include <memory>

#include "game/app/game_state.h"

class FlashMenu;

namespace kovo::states {

// The input map reset (and, with scheme >= 0, its control scheme set); the Game's keep-stepping
// flag cleared; the game paused (1) or unpaused (0), or left alone (-1).
void PrepareStateInput(int scheme, int paused);
// A menu for a movie of the menus' folder, loaded (a menu without its movie when it cannot open).
std::unique_ptr<FlashMenu> OpenMenuMovie(const char* name);
// Exit on the top state (it stays on the stack), push the new one and Enter it when it is
// loaded; false (logged once per caller's flag) for a null state.
bool PushOverTop(GameStatePtr state, const char* what, bool* failureLogged);
// Calls a root function of a menu's movie with one text argument (none for null).
void CallMenuRoot(FlashMenu* menu, const char* function, const char* text);

}  // namespace kovo::states
