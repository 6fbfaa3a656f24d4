#pragma once

// The Game's hooks with what the level entities add: the game's entity factory. The executable
// installs one with Game::SetHooks before the Game starts.

#include "game/app/game_hooks.h"
#include "game/level/entity_factory.h"

class LevelGameHooks : public StandardGameHooks {
 public:
  orlet::EntityFactory* GetEntityFactory() override { return &factory_; }
  LevelEntityFactory& GetLevelFactory() { return factory_; }

 private:
  LevelEntityFactory factory_;
};
