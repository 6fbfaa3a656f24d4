/*
 * Builds a small race that a test drives step by step: the fixture wires a real race manager to
 * the fake track's level, to recording hooks and to a simple sequencer link, then gives it three
 * chunks. A test picks the answers the race gets by setting plain fields on the hooks, queues
 * gestures, advances time in 20 ms steps and reads back the recorded calls and counters. The
 * manager is given plain pointers to the fixture's members, so the fixture must stay where it was
 * built for as long as the race is used.
 */
#pragma once

// The race on the cars' fake track: real cars in the level's Bullet world, the real race manager
// and controllers, and recording hooks standing in for the score keeper, mission, HUD, police
// chase, sounds and the car operations the car has not got yet.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/cars/car_input.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"
#include "game/race/tests/quiet_gameplay_state.h"
#include "game/race/race_manager.h"
#include "game/race/racer_spawner.h"
#include "game/race/tests/neutral_race_hooks.h"

namespace race_test {

using kovo::cars::CarEntity;
using kovo::cars::CarInputController;
using kovo::cars::test::TestCar;
using kovo::math::Vec3;

// Events are logged as text in one list, so a test can check their order as well as their
// presence. The score and mission updates are only counted, which keeps that list short, and
// queries answer from the public fields.
class RecordingRaceHooks : public NeutralRaceHooks {
 public:
  void UpdateScoreKeeper(uint32_t) override { ++scoreUpdates; }
  void OnHighFlyer(CarEntity*) override { calls.push_back("high flyer"); }
  uint32_t ConsumeBoosts() override {
    // Reading empties the store: with boosts at 3 the first call returns 3 and the next returns 0,
    // so a boost is handed over once.
    const uint32_t taken = boosts;
    boosts = 0;
    return taken;
  }
  void UpdateMission(uint32_t) override { ++missionUpdates; }
  int32_t GetMissionState() override { return missionState; }
  bool IsMissionEnded() override { return missionEnded; }
  bool WouldCompleteScoreObjective(uint32_t value) override {
    calls.push_back("objective? " + std::to_string(value));
    return objectiveCompletes;
  }
  void ShowStuntGrade(int32_t grade) override { calls.push_back("grade " + std::to_string(grade)); }
  bool IsPlayerBusted() override { return busted; }
  void OnPlayerRespawnCamera() override { calls.push_back("camera back"); }
  void ResetCarCamera() override { calls.push_back("reset car camera"); }
  void PlaySoundKey(const char* key) override { calls.push_back(std::string("sound ") + key); }
  bool GetCarPerk(CarEntity*, int32_t perk, float* value) override {
    // A perk without an entry returns false and leaves the value untouched, so the caller must
    // check the result before using it.
    const auto found = perks.find(perk);
    if (found == perks.end()) return false;
    *value = found->second;
    return true;
  }
  float GetSpeed(CarEntity* car) override {
    // A car without an entry falls back to the neutral hooks, so a test can fix one car's speed
    // and leave the others alone. Health works the same way.
    const auto found = speeds.find(car);
    return found != speeds.end() ? found->second : NeutralRaceHooks::GetSpeed(car);
  }
  int32_t GetHealth(CarEntity* car) override {
    const auto found = health.find(car);
    return found != health.end() ? found->second : NeutralRaceHooks::GetHealth(car);
  }
  // One value serves all cars, since the car argument is ignored; arming a stunt for one car shows
  // up for every other.
  int32_t GetArmedStunt(CarEntity*) override { return armed; }
  void SetArmedStunt(CarEntity*, int32_t kind) override {
    armed = kind;
    calls.push_back("armed " + std::to_string(kind));
  }
  int32_t GetLaneSide(CarEntity*) override { return laneSide; }
  bool HasTapTutorial(CarEntity*) override { return tapTutorial; }
  void ShowTapTutorial(CarEntity*) override { calls.push_back("tap tutorial"); }
  void StartStunt(CarEntity* car, int32_t type) override {
    // The neutral version still runs, so recording the stunt adds to its behaviour and does not
    // replace it.
    NeutralRaceHooks::StartStunt(car, type);
    calls.push_back("stunt " + std::to_string(type));
  }
  int32_t GradeStuntTiming(CarEntity*, const Vec3& before, const Vec3&) override {
    // Only the first of the two vectors is kept, one entry per grading call; the grade returned is
    // whatever the test has set.
    windows.push_back(before);
    return grade;
  }
  void OnObjectiveStunt(CarEntity*) override { calls.push_back("objective stunt"); }
  void ApplyBoost(CarEntity*, uint32_t boost) override { calls.push_back("boost " + std::to_string(boost)); }
  void SetPerk15Value(CarEntity*, float value) override {
    char text[48];
    // The %g format drops trailing zeros, so 0.5 is logged as "perk15 0.5" and 2.0 as "perk15 2".
    // Expected strings must be written that way.
    std::snprintf(text, sizeof(text), "perk15 %g", value);
    calls.push_back(text);
  }
  CarEntity* CreateAICar(const kovo::String& definitionName, const kovo::String&, const kovo::String& objectName) override {
    // With no factory set, creation fails with null. Otherwise the factory sees the definition
    // name, and the car is then renamed to the object name. The raw pointer is passed on and
    // nothing here deletes it.
    if (makeCar == nullptr) return nullptr;
    CarEntity* car = makeCar(definitionName);
    if (car != nullptr) car->SetName(objectName);
    return car;
  }
  CarInputController* CreateAIController(CarEntity*, int32_t) override {
    return new CarInputController(nullptr, kovo::cars::AiInputParams{}, 0);
  }
  void SetRaceState(CarInputController* controller, int32_t state) override {
    // The state is logged even for a null controller, and forwarded only when there is one.
    calls.push_back("race state " + std::to_string(state));
    if (controller != nullptr) controller->SetRaceState(state);
  }

  std::vector<std::string> calls;
  std::vector<Vec3> windows;
  std::map<int32_t, float> perks;
  std::map<const CarEntity*, float> speeds;
  std::map<const CarEntity*, int32_t> health;
  std::function<CarEntity*(const kovo::String&)> makeCar;
  uint32_t boosts = 0;
  int32_t missionState = kMissionStarted;
  bool missionEnded = false;
  bool objectiveCompletes = false;
  bool busted = false;
  int32_t armed = 0;
  int32_t laneSide = 3;
  bool tapTutorial = false;
  int32_t grade = 0;
  int scoreUpdates = 0;
  int missionUpdates = 0;
};

// Respawn points by chunk, as the sequencer will keep them.
class FakeRaceTrack : public RaceSequencerLink {
 public:
  std::vector<Vec3> GetRespawnPoints(TrackChunkSequencer&, int32_t chunk) override {
    const auto found = points.find(chunk);
    return found != points.end() ? found->second : std::vector<Vec3>{};
  }
  void OnPlayerRespawned(TrackChunkSequencer&) override { ++playerRespawns; }
  void Update(TrackChunkSequencer&, uint32_t) override { ++updates; }
  void SetTrackMode(TrackChunkSequencer&, int32_t mode, int32_t count, bool, int32_t, int32_t to) override {
    // Each entry reads mode, count, to; the flag and the number between them are dropped.
    modes.push_back({mode, count, to});
  }
  std::map<int32_t, std::vector<Vec3>> points;
  std::vector<std::vector<int32_t>> modes;
  int playerRespawns = 0;
  int updates = 0;
};

// A race on three straight chunks with the player controller's input and 20 ms steps.
class RaceFixture {
 public:
  static constexpr uint32_t kStepMs = 20;

  // spawnSpots[i]: where chunk i's spawn spots stand, about its start; missingLanes[i]: the lane
  // slots chunk i lacks.
  explicit RaceFixture(const std::vector<std::vector<Vec3>>& spawnSpots = {},
                       const std::vector<std::vector<int>>& missingLanes = {})
      : carLink(MakeCarLink()),
        track({kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight,
               kovo::cars::test::ChunkKind::kStraight},
              missingLanes, {}, spawnSpots) {
    gameplay.SetSubState(GameplayState::kSubStateRacing);
    tuning.airTimeBeforeRespawnMs = 2000;
    tuning.corruptedStateTimeBeforeRespawnMs = 1000;
    tuning.stoppedTimeBeforeRespawnMs = 1000;
    tuning.invulnerabilityDurationMs = 3000;
    tuning.collectibleTokenTimeS = 1;
    tuning.highFlyerMinAirTimeMs = 500;
    // Each offset gets its own x, from 0 to 4, so a recorded vector shows which one it came from:
    // x = 2 is the third.
    for (int i = 0; i < 5; ++i) tuning.offsetBefore[i] = Vec3{static_cast<float>(i), 0.0f, 0.0f};
    tuning.incomeJump = 10.0f;
    track.services.stats[0] = 100.0f;
    // The application's step is in microseconds, so 20 ms becomes 20000 and matches the step given
    // to the manager.
    track.application.SetStepUs(kStepMs * 1000);
    manager = std::make_unique<RaceManager>();
    manager->SetHooks(&hooks);
    manager->SetTrack(&raceTrack);
    manager->SetLevel(&track.level);
    manager->SetTuning(tuning);
    for (TrackChunk* chunk : track.chunks) manager->GetChunkSequencer().AppendChunk(chunk);
    // Any definition name yields a lane 4 test car, released to the caller. The lambda captures
    // this fixture, so it must not be called after the fixture is gone.
    hooks.makeCar = [this](const kovo::String&) -> CarEntity* { return track.MakeCar(4).release(); };
  }

  // A car at rest on lane 4 of chunk 0, settled on the road (its wheels touch).
  std::unique_ptr<TestCar> MakeSettledCar(int32_t lane = 4, float distance = 10.0f) {
    std::unique_ptr<TestCar> car = track.MakeCar(lane, 100.0f, distance);
    car->SetThrottleLocked(true);
    car->SetAge(100000);  // old enough to change lanes
    // Twenty-five steps are 500 ms of physics. The world is stepped directly and not through the
    // manager, so settling uses up no race time. The wheels update after each step, from the
    // position it produced.
    for (int i = 0; i < 25; ++i) {
      track.world()->Step(kStepMs);
      car->UpdateWheels(kStepMs);
    }
    return car;
  }
  std::unique_ptr<kovo::cars::PlayerInputController> MakePlayerController() {
    return std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                                kovo::cars::PlayerInputBlock{});
  }
  std::unique_ptr<CarInputController> MakeAiController() {
    return std::make_unique<CarInputController>(nullptr, kovo::cars::AiInputParams{}, 0);
  }
  // A drive input with the given gestures for the racer's next step.
  void Gesture(Racer* racer, int32_t swipeX, int32_t tap, int32_t swipeY) {
    RacerInput input;
    input.mode = RacerInput::kDrive;
    input.throttle = 1.0f;
    input.swipeX = swipeX;
    input.tap = tap;
    input.swipeY = swipeY;
    manager->SetScriptedInput(racer, input);
  }
  void Steps(int count) {
    // Fifty steps make 1000 ms, the stopped time before a respawn set above, and a hundred make
    // the 2000 ms of air time.
    for (int i = 0; i < count; ++i) manager->Update(kStepMs);
  }

  // The car's tuning numbers: the minimum speed is 30 % of the top speed.
  static std::unique_ptr<kovo::cars::test::RecordingRaceLink> MakeCarLink() {
    auto link = std::make_unique<kovo::cars::test::RecordingRaceLink>();
    link->params["CarStatMinSpeedPercent"] = 0.3f;
    return link;
  }

  // Members are built in this order and destroyed in reverse. The link therefore exists before the
  // track and outlives it, and the manager, declared last, goes before the hooks, race track and
  // level it points to.
  std::unique_ptr<kovo::cars::test::RecordingRaceLink> carLink;
  kovo::cars::test::FakeTrack track;
  QuietGameplayState gameplay;
  RecordingRaceHooks hooks;
  FakeRaceTrack raceTrack;
  RaceTuning tuning;
  std::unique_ptr<RaceManager> manager;
};

// The spawner's cars are the fake track's test cars.
class TrackCarHooks : public RacerSpawner::Hooks {
 public:
  // Only a reference is kept, so the fixture must outlive these hooks.
  explicit TrackCarHooks(RaceFixture& fixture) : f(fixture) {}
  kovo::cars::CarDefEntity* FindCarDefByEntityName(const kovo::String&) override { return f.track.carDef; }
  CarEntity* CreateCar(const kovo::cars::CarDefEntity*, const kovo::String& name, const kovo::String&) override {
    // The definition is ignored and every car starts on lane 4. Ownership leaves the smart pointer
    // here and ends in DestroyCar, which deletes the car.
    TestCar* car = f.track.MakeCar(4).release();
    car->SetName(name);
    return car;
  }
  void DestroyCar(CarEntity* car) override { delete car; }
  RaceFixture& f;
};

}  // namespace race_test
