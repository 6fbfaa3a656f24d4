/*
 * Chooses between the running Game's settings and one static record on every call, not once at
 * startup.
 */
#include "game/level/level_settings.h"

#include "game/app/game.h"

PerformanceSettings& GetFallbackLevelSettings() {
  static PerformanceSettings settings;
  return settings;
}

const PerformanceSettings& GetLevelSettings() {
  const Game* game = Game::Get();
  return game != nullptr ? game->GetPerformanceSettings() : GetFallbackLevelSettings();
}
