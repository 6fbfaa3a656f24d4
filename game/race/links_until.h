#pragma once

// The race's calls whose other side is not built yet, each answered neutrally in one class per
// waiting part of the game and link, so that what is left to wire reads here. The game's
// LevelRaceHooks and SessionCarLink derive from them; each goes when its part lands.

#include "game/cars/car_race_link.h"
#include "game/race/race_manager.h"

// The level scripts: no script hears of the race's end, a retired opponent, the score reset or a
// car's collision.
class RaceHooksUntilScripts : public RaceHooks {
 public:
  void OnRaceOver() override {}
  void OnRacerRetired(kovo::cars::CarInputController* controller) override { (void)controller; }
  void ResetScore() override {}
  void OnCarCollision(GameEntity* car, GameEntity* other) override { (void)car, (void)other; }
};

// The car has no call that takes the race-start perk's value yet: the value is dropped.
class RaceHooksUntilCars : public RaceHooksUntilScripts {
 public:
  void SetPerk15Value(kovo::cars::CarEntity* car, float value) override { (void)car, (void)value; }
};

