/*
 * Forwards debug settings and garbage collection to whichever level is current, doing nothing
 * without one, and builds one run state from the names SetLevelRun stored.
 */
#include "game/level/level_game_hooks.h"

#include "game/app/game.h"
#include "game/level/game_level.h"
#include "game/level/level_run_state.h"
#include "game/level/track_chunk_sequencer.h"

void LevelDebugSettingsHooks::ApplyLevelSettings(bool occlusionCulling, bool drawCollisions) {
  GameLevel* level = GameLevel::GetCurrent();
  if (level == nullptr) return;
  Game* game = Game::Get();
  kovo::video::Painter* painter = painter_;
  // Without a painter of its own and without a game, the level is handed null.
  if (painter == nullptr && game != nullptr) painter = game->GetVertexColourPainter();
  level->ApplyDebugSettings(occlusionCulling, drawCollisions, painter);
}

LevelGameHooks::~LevelGameHooks() {
  // Hooks made later may have put their own sounds in the link, so it is cleared only while it
  // still points here.
  if (EntitySoundLink::Get() == &sounds_) EntitySoundLink::Set(nullptr);
}

std::unique_ptr<GameDebugSettingsHooks> LevelGameHooks::CreateDebugSettingsHooks() {
  return std::make_unique<LevelDebugSettingsHooks>();
}

void LevelGameHooks::CollectLevelGarbage() {
  if (GameLevel* level = GameLevel::GetCurrent()) level->CollectScriptGarbage();
}

void LevelGameHooks::SetLevelRun(std::string libraries, std::string level) {
  runLibraries_ = std::move(libraries);
  runLevel_ = std::move(level);
}

GameStatePtr LevelGameHooks::CreateLoadingState(const char* library, const char* level, int nextState) {
  (void)library, (void)level, (void)nextState;
  // Only the run's state is the level library's to make; the loading states are the executable's.
  if (runLevel_.empty() || runMade_) return nullptr;
  // Latches for the life of these hooks: a later SetLevelRun changes the names but gets no second
  // run state.
  runMade_ = true;
  return std::make_shared<LevelRunState>(runLibraries_, runLevel_, &factory_, runFailed_);
}

bool LevelGameHooks::HasLevelRunFailed() const { return *runFailed_; }

void LevelGameHooks::SeedRandom(int64_t seed) { TrackChunkSequencer::SeedRandom(seed); }
