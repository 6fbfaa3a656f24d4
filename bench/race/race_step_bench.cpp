// One race step of the race manager side by side with what it stands on: RaceManager::Update with
// the player, a boss and two police racers on the tests' fake track (the player's input, gestures,
// the airborne, upside-down and stall checks of the driven racer, token ages) and the takedown
// listener's step, against the same world's Bullet step, and against the 20 ms budget.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "game/race/takedown_slow_motion.h"
#include "game/race/tests/race_fixture.h"

namespace {

using namespace race_test;

void BM_RaceStepVsBulletStep(benchmark::State& state) {
  RaceFixture f;
  auto player = f.MakeSettledCar(4, 30.0f);
  auto playerController = f.MakePlayerController();
  f.manager->AddRacer(player.get(), playerController.get());
  auto boss = f.MakeSettledCar(3, 60.0f);
  auto bossController = f.MakeAiController();
  f.manager->AddRacer(boss.get(), bossController.get());
  for (int i = 0; i < 2; ++i) {
    f.manager->SpawnAIRacer(kovo::String("car"), kovo::String("paint"), kovo::String(i == 0 ? "police0" : "police1"),
                            nullptr, Vec3{kovo::cars::test::FakeTrack::LaneX(5 + i), -80.0f - 20.0f * i, 0.0f},
                            Vec3{0, -1, 0}, 1);
  }
  for (int i = 0; i < 20; ++i) f.manager->SetTokenAge(kovo::String(("token" + std::to_string(i)).c_str()), 0);
  f.manager->Reset();
  f.hooks.speeds[player.get()] = 80.0f;
  TakedownSlowMotion takedown;
  takedown.SetLevel(&f.track.level);
  std::vector<double> ms;
  kovo::bench::RunPaired(state, 10, kovo::bench::Timed([&] {
                           const uint64_t start = kovo::bench::ThreadCpuNs();
                           f.manager->Update(RaceFixture::kStepMs);
                           takedown.Step(RaceFixture::kStepMs);
                           ms.push_back(static_cast<double>(kovo::bench::ThreadCpuNs() - start) / 1e6);
                         }),
                         kovo::bench::Timed([&] { f.track.world()->Step(RaceFixture::kStepMs); }));
  state.counters["race_step_ms"] = kovo::bench::Median(ms);
  state.counters["budget_share"] = kovo::bench::Median(ms) / 20.0;
}
BENCHMARK(BM_RaceStepVsBulletStep)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
