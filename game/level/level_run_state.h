#pragma once

// The short race path the game runs when a level is named on the command line, until the loading
// and gameplay states exist: it loads the libraries and the level through the game's database
// with the level's entity factory, builds the level (OnLevelLoaded, the database's init and start
// steps, FinishLoading, StartRace), then steps and draws it every frame through its default
// camera. A level that cannot be loaded is given up: the state draws nothing and reports failure.

#include <memory>
#include <string>

#include "game/app/game_state.h"

class GameLevel;

namespace orlet {
class EntityFactory;
}  // namespace orlet

class LevelRunState : public GameState {
 public:
  static constexpr const char kName[] = "GS_LevelRun";

  // failed (optional) is set when the load fails.
  LevelRunState(std::string libraries, std::string level, orlet::EntityFactory* factory,
                std::shared_ptr<bool> failed = nullptr);
  ~LevelRunState() override;

  void Enter() override {}
  void Exit() override {}
  // The first step loads and builds the level; later ones step it.
  void UpdateState() override;
  void Draw() override;
  const char* GetName() const override { return kName; }

  GameLevel* GetLevel() const { return level_.get(); }
  // The load failed (logged once with the file's name).
  bool HasFailed() const { return failed_; }

 private:
  bool Build();

  std::string libraries_;
  std::string levelName_;
  orlet::EntityFactory* factory_;
  std::unique_ptr<GameLevel> level_;
  bool tried_ = false;
  bool failed_ = false;
  std::shared_ptr<bool> failedFlag_;
};
