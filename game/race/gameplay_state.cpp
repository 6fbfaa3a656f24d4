/*
 * Keeps the first GameplayState constructed as the current one until that same object is
 * destroyed.
 */
#include "game/race/gameplay_state.h"

namespace {
GameplayState* g_current = nullptr;
}  // namespace

GameplayState::GameplayState() {
  if (g_current == nullptr) g_current = this;
}

GameplayState::~GameplayState() {
  if (g_current == this) g_current = nullptr;
}

GameplayState* GameplayState::GetCurrent() { return g_current; }
