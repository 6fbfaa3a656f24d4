// One frame's race HUD calls (the combo timer with the map positions, a combo and a message) and
// their typed arguments, beside as many empty root calls on the same recording movie; and the
// police chase's step with a shown police car dropped onto a Bullet road, with the boss duel and
// the mini-game stepping beside it, against the 20 ms step.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/game_random.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/race/balance_mini_game.h"
#include "game/race/boss_qte.h"
#include "game/race/main_hud.h"
#include "game/race/physics_chase_world.h"
#include "game/race/police_chase.h"
#include "game/race/tests/chase_fakes.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

constexpr double kStepUs = 20000.0;

// Gives the HUD the same answers on every pass: a mission whose first objective is a getaway, and
// a combo timer at half. What is not overridden here comes from NeutralHudServices.
struct ComboServices : hud_test::NeutralHudServices {
  HudMission mission;
  ComboServices() {
    mission.hasObjectives = true;
    mission.firstObjectiveType = MainHud::kObjectiveGetaway;
  }
  // Looks at the tenth character, so an id needs at least nine characters; with exactly nine it
  // reads the terminator and answers false.
  bool HasText(const char* id) override { return id[9] == 'A'; }  // the aerial keys only
  std::string GetText(const char* id) override { return id; }
  const HudMission* GetCurrentMission() override { return &mission; }
  float GetComboTimeFraction() override { return 0.5f; }
};

void BM_HudFrameCalls(benchmark::State& state) {
  flinta_test::RecordingMovieOpener opener;
  ComboServices services;
  MainHud hud("MainHUD.swf", services);
  PoliceChase chase;
  // Taken only after the hud is built, since last refers to the movie opened for it.
  flinta_test::RecordingMovie& movie = *opener.last;
  for (auto _ : state) {
    hud.UpdateTimeCombo(20);
    hud.DisplayCombo(3, 1, 2, 1500, 2.0f, false, 0);
    hud.DisplayMessage("stunt", 1, "jump", "+100", "", 3, 1);
    // The movie keeps a record of the calls made on it. Without this the list would grow with the
    // iteration count, and that growth would enter the measured time.
    movie.calls.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HudFrameCalls);

void BM_EmptyRootCalls(benchmark::State& state) {
  flinta_test::RecordingMovie movie;
  const flinta::CharacterHandle root = movie.getRoot();
  for (auto _ : state) {
    // The four calls carry no arguments, so the gap to BM_HudFrameCalls is the HUD's own work and
    // its typed arguments. One item is again a whole frame, not a single call.
    root.invokeMethod("UpdateTimeCombo", nullptr, 0);
    root.invokeMethod("UpdateCarsMapPositions", nullptr, 0);
    root.invokeMethod("DisplayCombo", nullptr, 0);
    root.invokeMethod("DisplayMessage", nullptr, 0);
    movie.calls.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyRootCalls);

void BM_ChaseDuelAndMiniGameStep(benchmark::State& state) {
  kovo::physics::PhysicsFactory factory;
  const std::string xml = R"(<def><shape type="box" width="400" length="4000" height="2"/></def>)";
  kovo::physics::ShapeDef def;
  def.LoadFromText(xml.data(), xml.size());
  kovo::physics::PhysicsRigidBody* road = factory.CreateRigidBody(factory.CreateShape(&def, 1));
  road->SetMotionType(kovo::physics::PhysicsRigidBody::kStatic);
  // Lowers the road by half the box height of 2, which puts the top of a box centred on its origin
  // at z = 0.
  road->SetTransform({0.0f, 0.0f, -1.0f}, kovo::math::Quaternion());
  factory.GetWorld()->AddObject(road);

  chase_test::ScriptedCar car;
  // 108 km/h is 30 m/s (108 / 3.6), the same figure as the second argument of SetDistanceAndSpeed
  // below.
  car.speedKmh = 108.0f;
  chase_test::FixedMission missions;
  missions.mission = chase_test::Getaway();
  chase_test::RecordingDecoration police("DECO_policeCar_fordMondeo");
  // Declared before the chase, as are the car, the missions and the decoration, so the objects
  // whose addresses are handed over are destroyed after it.
  PhysicsChaseWorld world(factory.GetWorld(), nullptr);
  world.SetPlayerCar(&car);
  world.AddDecoration(police.name, &police);
  PoliceChase chase;
  chase.SetWorld(&world);
  chase.SetMissionSource(&missions);
  chase.LoadTuning(chase_test::RoundTuning());
  chase.Reset(false);
  chase.Start(false);
  chase.SetDistanceAndSpeed(15.0f, 30.0f);

  struct StillHost : MiniGameHost {
    void StartSlowMotion(float, uint32_t, int32_t) override {}
    bool IsGamePaused() override { return false; }
    void EnableDeviceMotion(bool) override {}
    // Returns true with the same tilt on each call, a fifth of the maxTilting set below (0.1 of
    // 0.5), so the input does not vary between steps.
    bool GetPlayerTilt(float* tilt) override {
      *tilt = 0.1f;
      return true;
    }
  } host;
  // Seeded before Start, so the values drawn from this generator repeat from run to run.
  kovo::GameRandom::Seed(7);
  MiniGameTuning tuning;
  tuning.slomoRatio = 0.5f;
  tuning.maxTilting = 0.5f;
  tuning.minPeriod = 500;
  tuning.maxPeriod = 1500;
  tuning.minAttraction = 0.2f;
  tuning.maxAttraction = 0.6f;
  tuning.redZone = 0.9f;
  tuning.startPerfectSpot = 0.2f;
  MiniGameController miniGame(&host, nullptr);
  miniGame.SetTuning(tuning);
  miniGame.Start();
  BossQte qte;
  qte.Start(nullptr, nullptr);

  for (auto _ : state) {
    chase.Update(20);
    qte.Update(20, nullptr, nullptr);
    miniGame.Update(20);
    // Keep the police close and shown: the placement and its ray run every step.
    chase.SetDistanceAndSpeed(15.0f, 30.0f);
    benchmark::DoNotOptimize(police.position);
  }
  // The share of the 20 ms step one step takes.
  state.counters["of_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * (kStepUs / 1.0e6),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChaseDuelAndMiniGameStep);

void BM_BulletStepOfTheSameWorld(benchmark::State& state) {
  kovo::physics::PhysicsFactory factory;
  const std::string xml = R"(<def><shape type="box" width="400" length="4000" height="2"/></def>)";
  kovo::physics::ShapeDef def;
  def.LoadFromText(xml.data(), xml.size());
  kovo::physics::PhysicsRigidBody* road = factory.CreateRigidBody(factory.CreateShape(&def, 1));
  road->SetMotionType(kovo::physics::PhysicsRigidBody::kStatic);
  factory.GetWorld()->AddObject(road);
  // The road is the one body added and is static, so it does not fall and each pass steps an
  // unchanged world.
  for (auto _ : state) factory.GetWorld()->Step(20);
}
BENCHMARK(BM_BulletStepOfTheSameWorld);

}  // namespace

BENCHMARK_MAIN();
