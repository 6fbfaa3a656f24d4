#pragma once

// The running game's hooks with what the level entities add: the game's entity factory, the
// entities' sounds over the sound manager while the hooks live, the debug items' reach into the
// current level, the level's part of the memory-warning purge, and the short race path of a
// level named on the command line. The executable hands one to the shell services, whose
// CreateGame installs it with Game::SetHooks.

#include <memory>
#include <string>

#include "game/app/game_debug_hooks.h"
#include "game/app/running_game_hooks.h"
#include "game/level/entity_factory.h"
#include "game/level/sound_mgr_link.h"

class LevelRunState;

namespace kovo::video {
class Painter;
}  // namespace kovo::video

// ApplyLevelSettings on the current level: its occlusion culling, and the physics world's line
// view over the Game's 3D painter and the scene camera while collisions are drawn. Without a
// level there is no view (the level owns it and deletes it with itself).
class LevelDebugSettingsHooks : public GameDebugSettingsHooks {
 public:
  // The painter of the line view; null: the Game's 3D painter.
  explicit LevelDebugSettingsHooks(kovo::video::Painter* painter = nullptr) : painter_(painter) {}
  void ApplyLevelSettings(bool occlusionCulling, bool drawCollisions) override;

 private:
  kovo::video::Painter* painter_;
};

class LevelGameHooks : public virtual RunningGameHooks {
 public:
  LevelGameHooks() { EntitySoundLink::Set(&sounds_); }
  ~LevelGameHooks() override;
  orlet::EntityFactory* GetEntityFactory() override { return &factory_; }
  LevelEntityFactory& GetLevelFactory() { return factory_; }
  std::unique_ptr<GameDebugSettingsHooks> CreateDebugSettingsHooks() override;
  void CollectLevelGarbage() override;
  // Seeds the track's generators.
  void SeedRandom(int64_t seed) override;

  // The first loading state runs this level (with these libraries) instead of the garage; null
  // for every other loading state.
  void SetLevelRun(std::string libraries, std::string level);
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override;
  // The run's level could not be loaded.
  bool HasLevelRunFailed() const;

 private:
  LevelEntityFactory factory_;
  SoundMgrLink sounds_;
  std::string runLibraries_;
  std::string runLevel_;
  bool runMade_ = false;
  // Shared with the run's state, which may be gone when it is read.
  std::shared_ptr<bool> runFailed_ = std::make_shared<bool>(false);
};
