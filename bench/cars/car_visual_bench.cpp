// The drawn car's update against the plain car entity's: twenty race cars with effects on (the
// player's with its effects, nitro effects and body shake) per 20 ms step, against the same
// twenty cars as plain car entities, which isolates the visual layer's cost; and the drawn cars'
// update as a share of the 33 ms frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"

namespace {

using namespace kovo;
using namespace kovo::cars;
using test::ChunkKind;
using test::FakeTrack;

constexpr int kCars = 20;

void BM_TwentyDrawnCarsVsCarEntities(benchmark::State& state) {
  test::CarModelFolder models;
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  test::RecordingRaceLink link;
  std::vector<std::unique_ptr<CarVisualEntity>> drawn;
  std::vector<std::unique_ptr<test::TestCar>> plain;
  for (int i = 0; i < kCars; ++i) {
    const int32_t lane = i % 8;
    const float distance = 10.0f + static_cast<float>(i / 8) * 15.0f;
    auto car = std::make_unique<CarVisualEntity>(nullptr);
    car->SetPosition({FakeTrack::LaneX(lane), -distance, FakeTrack::kRestHeight});
    car->SetPlayer(i == 0);
    car->Setup(*track.custom, false, &track.chassisShape);
    car->ApplySpeeds(100.0f, 10000.0f);
    car->GetTrackPosition().chunk = 0;
    car->GetTargetPosition().chunk = 0;
    car->SetLane(lane);
    car->SetEnabled(true);
    car->SetThrottleInput(1.0f);
    drawn.push_back(std::move(car));
    plain.push_back(track.MakeCar(lane, 100.0f, distance));
    plain.back()->SetThrottleInput(1.0f);
  }
  std::vector<double> ms;
  bench::RunPaired(state, 1, bench::Timed([&] {
                     const uint64_t start = bench::ThreadCpuNs();
                     for (auto& car : drawn) car->Update();
                     ms.push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
                   }),
                   bench::Timed([&] {
                     for (auto& car : plain) car->Update();
                   }));
  state.counters["drawn_ms"] = bench::Median(ms);
  state.counters["frame_share"] = bench::Median(ms) / 33.0;
}
BENCHMARK(BM_TwentyDrawnCarsVsCarEntities)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
