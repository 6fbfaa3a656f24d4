#pragma once

// The level's hooks for the tests of the level and car libraries, which run without the
// executable: the level's own answers, and none for what the executable's hooks add (the race's
// score keeper and services, the HUD, the garage, the game states).

#include <cstdint>

#include "game/app/standard_game_hooks.h"
#include "game/level/level_game_hooks.h"

namespace level_test {

class TestLevelGameHooks : public LevelGameHooks, public StandardGameHooks {
 public:
  // The level's answers where both have one.
  orlet::EntityFactory* GetEntityFactory() override { return LevelGameHooks::GetEntityFactory(); }
  void CollectLevelGarbage() override { LevelGameHooks::CollectLevelGarbage(); }
  void SeedRandom(int64_t seed) override { LevelGameHooks::SeedRandom(seed); }
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override {
    return LevelGameHooks::CreateLoadingState(library, level, nextState);
  }
};

}  // namespace level_test
