#pragma once

// The running game's hooks with what the level entities add: the game's entity factory, and the
// entities' sounds over the sound manager while the hooks live. The executable hands one to the
// shell services, whose CreateGame installs it with Game::SetHooks.

#include "game/app/running_game_hooks.h"
#include "game/level/entity_factory.h"
#include "game/level/sound_mgr_link.h"

class LevelGameHooks : public RunningGameHooks {
 public:
  LevelGameHooks() { EntitySoundLink::Set(&sounds_); }
  ~LevelGameHooks() override {
    if (EntitySoundLink::Get() == &sounds_) EntitySoundLink::Set(nullptr);
  }
  orlet::EntityFactory* GetEntityFactory() override { return &factory_; }
  LevelEntityFactory& GetLevelFactory() { return factory_; }

 private:
  LevelEntityFactory factory_;
  SoundMgrLink sounds_;
};
