/*
 * Turns what a level asks of its surroundings into plain strings in a CallLog, so a test can
 * compare order and arguments in a single vector. The race link registers itself with GameLevel
 * and hands out the gameplay view a test gives it. The focus listener and the entity can run a
 * std::function from inside their hooks, which lets a test change the level in the middle of its
 * own loops. The recorders hold the log by reference, so it must be declared before them and
 * outlive them.
 */
#pragma once

// Recording stand-ins for the tests of the real level: the race side (race manager, spawner,
// score keeper, police chase, HUD, pair filter, car collisions), the camera rig and focus
// listeners. Each appends what it was asked to one shared log.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_world.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"

namespace level_test {

using CallLog = std::vector<std::string>;

// Lets a log line be built for a missing entity: null gives "none" and is not dereferenced.
inline std::string NameOf(const GameEntity* entity) {
  return entity != nullptr ? entity->GetName().ToStdString() : std::string("none");
}

// Writes nothing to a log. A test sets the public fields, and SetSubState stores into the same
// field, so the value the level chose can be read back from it.
class FakeGameplay : public LevelGameplayView {
 public:
  int32_t GetSubState() const override { return subState; }
  void SetSubState(int32_t value) override { subState = value; }
  bool HasParticleEffects() const override { return particleEffects; }
  int32_t subState = 2;
  bool particleEffects = false;
};

// Installed while it lives.
class RecordingRaceLink : public LevelRaceLink {
 public:
  explicit RecordingRaceLink(CallLog& log) : log_(log) { GameLevel::SetRaceLink(this); }
  ~RecordingRaceLink() override {
    // A link destroyed after another one was installed leaves that other registration in place.
    if (GameLevel::GetRaceLink() == this) GameLevel::SetRaceLink(nullptr);
  }
  void EnableSpawner() override { log_.push_back("spawner enable"); }
  void SpawnRace() override { log_.push_back("spawn race"); }
  void ClearSpawner() override { log_.push_back("spawner clear"); }
  void PurgeEntityRefs() override { log_.push_back("refs purge"); }
  void ResetScore() override { log_.push_back("score reset"); }
  void ResetRaceManager() override { log_.push_back("race reset"); }
  void UpdateRaceManager(uint32_t ms) override { log_.push_back("race " + std::to_string(ms)); }
  void UpdatePoliceChase(uint32_t ms) override { log_.push_back("police " + std::to_string(ms)); }
  void UpdateTakedown(uint32_t ms) override { log_.push_back("takedown " + std::to_string(ms)); }
  void UpdateHudCombo(uint32_t ms) override { log_.push_back("hud " + std::to_string(ms)); }
  // The call is logged whatever the answer, so refused input also leaves an "input" line.
  bool HandleInput(const InputActionEvent&) override {
    log_.push_back("input");
    return takesInput;
  }
  // Records just whether each side has a car: a first focus reads "takedown move none -> car".
  void MoveTakedownListener(RacerEntity* oldCar, RacerEntity* newCar) override {
    log_.push_back(std::string("takedown move ") + (oldCar != nullptr ? "car" : "none") + " -> " +
                   (newCar != nullptr ? "car" : "none"));
  }
  void SetCarEngineActive(RacerEntity*, bool active) override {
    log_.push_back(std::string("engine car ") + (active ? "on" : "off"));
  }
  void InstallPairFilter(kovo::physics::PhysicsWorld*) override { log_.push_back("filter install"); }
  void SetPairFilterCar(RacerEntity* car) override {
    log_.push_back(std::string("filter car ") + (car != nullptr ? "car" : "none"));
  }
  // On failure *value is left untouched, so the caller keeps whatever it held before.
  bool GetPlayerCarValue(uint32_t* value) override {
    if (!carFound) return false;
    *value = carValue;
    return true;
  }
  LevelGameplayView* GetGameplay() override { return gameplay; }
  bool IsCar(GameEntity* entity) override {
    for (GameEntity* car : cars) {
      if (car == entity) return true;
    }
    return false;
  }
  // The hit is logged before the action runs, so lines the action causes follow it.
  void OnCarCollision(GameEntity* car, GameEntity* other, const kovo::physics::PhysicsContactManifold&) override {
    log_.push_back("car " + NameOf(car) + " hit " + NameOf(other));
    if (onCollision) onCollision(car, other);
  }

  std::vector<GameEntity*> cars;
  bool carFound = true;
  uint32_t carValue = 0;
  LevelGameplayView* gameplay = nullptr;
  bool takesInput = true;  // what HandleInput answers
  std::function<void(GameEntity*, GameEntity*)> onCollision;

 private:
  CallLog& log_;
};

// A focus listener that logs (name, old, new) and can run an action inside its call.
class RecordingFocusListener : public FocusListener {
 public:
  RecordingFocusListener(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnFocusChanged(RacerEntity* oldCar, RacerEntity* newCar) override {
    log_.push_back(name_ + " " + (oldCar != nullptr ? "car" : "none") + " -> " + (newCar != nullptr ? "car" : "none"));
    if (action) {
      // Moved out and cleared before the call, so the action runs once: a focus change made inside
      // it comes back here without running it again, and an action installed meanwhile is not
      // wiped afterwards.
      auto run = std::move(action);
      action = nullptr;
      run();
    }
  }
  std::function<void()> action;

 private:
  CallLog& log_;
  std::string name_;
};

// An entity that logs its update hooks and can run an action in its update.
class LoggingEntity : public GameEntity {
 public:
  LoggingEntity(CallLog& log, const char* name, int32_t priority = 0) : GameEntity(nullptr), log_(log) {
    SetName(kovo::String(name));
    SetUpdatePriority(priority);
  }
  void PrePhysicsUpdate() override { log_.push_back("pre " + GetName().ToStdString()); }
  void Update() override {
    log_.push_back("update " + GetName().ToStdString());
    // Stays set, unlike the focus listener's action, so it runs on each update.
    if (onUpdate) onUpdate();
  }
  void Render() override { log_.push_back("render " + GetName().ToStdString()); }
  std::function<void()> onUpdate;

 private:
  CallLog& log_;
};

}  // namespace level_test
