// The drawn car's update against the plain car entity's: twenty race cars with effects on (the
// player's with its effects, nitro effects and body shake) per 20 ms step, against the same
// twenty cars as plain car entities, which isolates the visual layer's cost; and the drawn cars'
// update as a share of the 33 ms frame. Then the player's car effects on a road whose surface
// changes under all four wheels every frame (each wheel's systems retired and new ones made)
// against the particle manager's own update of the same systems.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/tests/effect_writer.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/cars/tests/fake_track.h"
#include "game/cars/tests/surface_material_writer.h"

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

void BM_PlayerEffectsOnAChangingSurfaceVsParticleMgr(benchmark::State& state) {
  test::CarModelFolder models;
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  test::RecordingRaceLink link;
  const std::vector<uint8_t> effect = ps::test::WriteEffect({ps::test::EmitterRecord()});
  for (const char* surface : {"dirt", "sand"}) {
    for (const char* prefix : test::SurfaceMaterials::kPrefixes) {
      for (int band = 0; band < 3; ++band) {
        for (int variant = 0; variant < 2; ++variant) {
          // The stream manager looks names up in small letters.
          std::string file = test::SurfaceMaterials::EffectName(surface, prefix, band, variant);
          std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
          models.Add(file, effect);
        }
      }
    }
  }
  test::SurfaceMaterials surfaces;
  if (!surfaces.Load({{"dirt", 4, 20.0f, 50.0f}, {"sand", 5, 20.0f, 50.0f}})) {
    state.SkipWithError("surfaces");
    return;
  }
  auto car = std::make_unique<CarVisualEntity>(nullptr);
  car->SetPlayer(true);
  car->SetPosition({FakeTrack::LaneX(4), -10.0f, FakeTrack::kRestHeight});
  car->Setup(*track.custom, false, &track.chassisShape);
  car->ApplySpeeds(100.0f, 10000.0f);
  CarEffects* effects = car->GetEffects();
  ps::ParticleMgr* particles = track.level.GetParticleMgr();
  if (effects == nullptr || particles == nullptr) {
    state.SkipWithError("no effects");
    return;
  }
  car->GetRigidBody()->SetLinearVelocity({0.0f, -20.0f, 0.0f});
  auto& wheels = const_cast<std::array<CarWheelRecord, 4>&>(car->GetWheelRecords());
  int32_t material = 4;
  bench::RunPaired(state, 1, bench::Timed([&] {
                     material = material == 4 ? 5 : 4;
                     for (CarWheelRecord& wheel : wheels) {
                       wheel.contact = true;
                       wheel.groundMaterial = material;
                     }
                     effects->Update(20);
                   }),
                   bench::Timed([&] { particles->Update(20); }));
  state.counters["live_systems"] = static_cast<double>(particles->GetLiveCount());
}
BENCHMARK(BM_PlayerEffectsOnAChangingSurfaceVsParticleMgr)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
