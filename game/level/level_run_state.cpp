/*
 * Loads a level on the first update, then steps and draws it. UpdateState makes the single attempt
 * through Build and drops the level on failure, after which updates and draws do nothing. The
 * shared flag carries the failure to whoever created the state.
 */
#include "game/level/level_run_state.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/level/game_level.h"
#include "libs/orlet/database.h"

LevelRunState::LevelRunState(std::string libraries, std::string level, orlet::EntityFactory* factory,
                             std::shared_ptr<bool> failed)
    : libraries_(std::move(libraries)), levelName_(std::move(level)), factory_(factory), failedFlag_(std::move(failed)) {}

// The level goes first because it keeps plain pointers to entities, which must not outlast the
// database's contents.
LevelRunState::~LevelRunState() {
  level_.reset();
  if (orlet::Database* database = orlet::Database::GetInstance()) database->Clear();
}

// A false return can leave level_ set and half loaded; UpdateState resets it.
bool LevelRunState::Build() {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) {
    kovo::log::Print("LevelRunState: no entity database for %s", levelName_.c_str());
    return false;
  }
  Game* game = Game::Get();
  level_ = std::make_unique<GameLevel>(game != nullptr ? &game->GetPerformanceSettings() : nullptr);
  level_->SetLevelName(kovo::String(levelName_.c_str()));
  level_->UseTextInput();
  if (!database->LoadLibrariesFile(kovo::String(libraries_.c_str()), factory_)) {
    kovo::log::Print("LevelRunState: libraries %s do not load", libraries_.c_str());
    return false;
  }
  if (!database->LoadLevelFile(kovo::String(levelName_.c_str()), factory_)) {
    kovo::log::Print("LevelRunState: level %s does not load", levelName_.c_str());
    return false;
  }
  level_->OnLevelLoaded();
  uint32_t cursor = 0;
  // Every init step finishes before the first start step, and the cursor carries progress between
  // calls.
  while (!database->InitStep(cursor, 0)) {
  }
  cursor = 0;
  while (!database->StartStep(cursor, 0)) {
  }
  if (!level_->FinishLoading()) return false;
  level_->StartRace();
  return true;
}

void LevelRunState::UpdateState() {
  if (!tried_) {
    tried_ = true;
    failed_ = !Build();
    if (failed_) {
      kovo::log::Print("LevelRunState: level %s given up", levelName_.c_str());
      level_.reset();
      if (failedFlag_ != nullptr) *failedFlag_ = true;
    }
  }
  if (level_ == nullptr) return;
  const kovo::Application* application = kovo::GetApplication();
  // Divided by 1000 and kept at 1 or more: 16667 gives 16, 500 gives 1.
  const uint32_t stepMs = application != nullptr ? std::max<uint32_t>(application->GetStepTime().value / 1000, 1) : 20;
  level_->Update(stepMs);
}

void LevelRunState::Draw() {
  if (level_ != nullptr) level_->Render();
}
