// Whole flights of each air stunt, the tunnel and the skate jump at 20 ms steps, per step,
// beside the lane advance alone that every flight frame makes; and mixed score-keeper reports
// (aerial stunts, takedowns, near misses, pickups) with their HUD calls recorded, per report,
// beside one plain statistic addition.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/cars/stunt_interface.h"
#include "game/profile/race_stats.h"
#include "game/race/score_keeper.h"
#include "game/race/stunt_base.h"
#include "game/race/tests/fake_stunt_car.h"
#include "game/race/tests/recording_score_services.h"

namespace {

void SetUpCar(FakeStuntCar& car) {
  car.def = {{"JumpDistance", 30.0f},       {"JumpHeigth", 4.0f},       {"BarrelRollDistance", 60.0f},
             {"BarrelRollHeigth", 8.0f},    {"FlipDistance", 40.0f},    {"FlipHeigth", 10.0f},
             {"ThreeSixtyDistance", 50.0f}, {"ThreeSixtyHeigth", 3.0f}, {"TwisterDistance", 70.0f},
             {"TwisterHeigth", 9.0f},       {"SkartJumpDistance", 80.0f}, {"SkartJumpHeigth", 20.0f}};
  car.laneSlot = 3;
}

// One flight of a stunt type to its end; the steps it took.
int64_t FlyOnce(int32_t type) {
  FakeStuntCar car;
  SetUpCar(car);
  car.PlaceAt(100.0f, 50.0f);
  car.slot.GetRecord().target = car.position;
  car.slot.GetRecord().rating = kovo::cars::kRatingPerfect;
  car.slot.GetRecord().twisterPerc = 0.9f;
  car.SetMotionState(type);
  int64_t steps = 0;
  while (car.slot.Get() != nullptr && steps < 10000) {
    car.Frame(20);
    ++steps;
  }
  return steps;
}

void BM_StuntFlight(benchmark::State& state) {
  InstallStunts();
  const int32_t type = static_cast<int32_t>(state.range(0));
  int64_t steps = 0;
  for (auto _ : state) steps += FlyOnce(type);
  state.SetItemsProcessed(steps);
  state.SetLabel(kovo::cars::GetStuntTypeName(type));
  kovo::cars::StuntFactory::SetMaker(nullptr);
}
BENCHMARK(BM_StuntFlight)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(7)->Arg(9)->Arg(12);

// The baseline: the lane advance of one flight frame.
void BM_LaneAdvanceAlone(benchmark::State& state) {
  FakeStuntCar car;
  SetUpCar(car);
  car.PlaceAt(100.0f, 50.0f);
  kovo::math::Vec3 point;
  int64_t steps = 0;
  for (auto _ : state) {
    car.GetChunkPoint(1.0f, &point);
    benchmark::DoNotOptimize(point);
    ++steps;
  }
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_LaneAdvanceAlone);

void BM_ScoreReports(benchmark::State& state) {
  RecordingScoreServices services;
  ScoreKeeper keeper(&services);
  ScoreKeeper::Tuning tuning;
  tuning.comboTimeMs = 3000;
  tuning.rewards = DistinctRewards();
  keeper.SetTuning(tuning);
  FakeScorePlayer player;
  keeper.Reset(&player);
  int64_t reports = 0;
  for (auto _ : state) {
    keeper.OnNormalJump(1);
    keeper.OnTakedown();
    keeper.OnNearMiss(2);
    keeper.OnPickupCollected(13);
    keeper.AnnounceCombo(1);
    reports += 5;
    // The recorders would grow without end.
    state.PauseTiming();
    services.combos.clear();
    services.messages.clear();
    services.voices.clear();
    services.sounds.clear();
    services.trackerStatistics.clear();
    player.nitroAdded.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(reports);
}
BENCHMARK(BM_ScoreReports);

void BM_RaceStatsAddAlone(benchmark::State& state) {
  RaceStats stats;
  int64_t adds = 0;
  for (auto _ : state) {
    stats.AddFloat(42, 1.0);
    benchmark::ClobberMemory();
    ++adds;
  }
  state.SetItemsProcessed(adds);
}
BENCHMARK(BM_RaceStatsAddAlone);

}  // namespace

BENCHMARK_MAIN();
