#include "game/level/game_level.h"

namespace {
GameLevel* g_currentLevel = nullptr;
}  // namespace

GameLevel::~GameLevel() {
  if (g_currentLevel == this) g_currentLevel = nullptr;
}

GameLevel* GameLevel::GetCurrent() { return g_currentLevel; }
void GameLevel::SetCurrent(GameLevel* level) { g_currentLevel = level; }
