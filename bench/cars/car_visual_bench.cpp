// The drawn car's update against the plain car entity's: twenty race cars with effects on (the
// player's with its effects, nitro effects and body shake) per 20 ms step, against the same
// twenty cars as plain car entities, which isolates the visual layer's cost; and the drawn cars'
// update as a share of the 33 ms frame. The same with the render side: each drawn car submits its
// renderables to a scene manager, which culls and draws its main, shadow-map and reflection tags
// into a driver that takes the jobs and draws nothing. Then the player's car effects on a road
// whose surface changes under all four wheels every frame (each wheel's systems retired and new
// ones made) against the particle manager's own update of the same systems.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/recording_fakes.h"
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

// Twenty drawn race cars (the first the player's) and the same twenty as plain car entities.
struct TwentyCars {
  void Make(FakeTrack& track) {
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
  }
  std::vector<std::unique_ptr<CarVisualEntity>> drawn;
  std::vector<std::unique_ptr<test::TestCar>> plain;
};

// A technique of one pass per tag, so that a model carrying it goes into each of those tags.
video::RenderTechniquePtr TaggedTechnique(const std::vector<int32_t>& tags) {
  auto technique = std::make_shared<video::RenderTechnique>();
  for (int32_t tag : tags) {
    auto pass = std::make_unique<video::RenderPass>(technique.get());
    pass->tag = tag;
    // As a compiled program reading the positions: the meshes then build their geometry.
    video::AttributeInput positions;
    positions.bound = true;
    positions.semantic = video::kSemanticPositions;
    pass->materialInputs.attributes.Add(String("position"), positions);
    technique->tagMask |= pass->GetTagBit();
    technique->passes.push_back(std::move(pass));
  }
  return technique;
}

void BM_TwentyDrawnCarsUpdateAndRenderVsCarEntities(benchmark::State& state) {
  // The driver first: the cars' models make their geometry on it.
  video::testing::RecordingDriver driver;
  test::CarModelFolder models;
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  test::RecordingRaceLink link;
  // A portrait screen for the camera's viewport, and the level's own scene manager with its camera
  // (at the start of the road, looking down it) and culling.
  scene::SetScreenSource([] { return scene::ScreenInfo{640, 1136, 0, true}; });
  track.level.OnLevelLoaded();
  scene::SceneMgr* sceneMgr = track.level.GetSceneMgr();
  if (sceneMgr == nullptr || sceneMgr->GetCamera() == nullptr) {
    state.SkipWithError("no scene manager");
    return;
  }
  // Behind the cars, over the middle of the road, looking down it (the camera's own forward).
  sceneMgr->GetCamera()->SetPosition({(FakeTrack::LaneX(0) + FakeTrack::LaneX(7)) * 0.5f, 40.0f, 6.0f});
  sceneMgr->GetCamera()->Update();
  const int32_t shadowTag = driver.GetTagId(String("shadowmap"));
  const int32_t reflectionTag = static_cast<int32_t>(track.level.GetRoadReflectionTag());
  const video::RenderTechniquePtr technique = TaggedTechnique({0, shadowTag, reflectionTag});
  TwentyCars cars;
  cars.Make(track);
  for (auto& car : cars.drawn) {
    scene::Model* model = car->GetModel();
    if (model == nullptr) {
      state.SkipWithError("no model");
      return;
    }
    for (size_t i = 0; i < model->GetMaterialCount(); ++i) model->GetMaterialForWrite(i).SetTechnique(technique);
  }
  std::vector<double> ms;
  size_t submitted = 0, jobs = 0;
  bench::RunPaired(state, 1, bench::Timed([&] {
                     const uint64_t start = bench::ThreadCpuNs();
                     for (auto& car : cars.drawn) car->Update();
                     for (auto& car : cars.drawn) car->Render();
                     submitted = sceneMgr->GetCount(0);
                     for (int32_t tag : {shadowTag, reflectionTag, 0}) sceneMgr->Render(tag);
                     driver.FlushJobs();
                     sceneMgr->ClearAll();
                     jobs = driver.jobs.size();
                     driver.jobs.clear();
                     ms.push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
                   }),
                   bench::Timed([&] {
                     for (auto& car : cars.plain) car->Update();
                   }));
  state.counters["drawn_ms"] = bench::Median(ms);
  state.counters["frame_share"] = bench::Median(ms) / 33.0;
  state.counters["submitted"] = static_cast<double>(submitted);
  state.counters["jobs"] = static_cast<double>(jobs);
}
BENCHMARK(BM_TwentyDrawnCarsUpdateAndRenderVsCarEntities)->Iterations(60);

void BM_TwentyDrawnCarsVsCarEntities(benchmark::State& state) {
  test::CarModelFolder models;
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  test::RecordingRaceLink link;
  TwentyCars cars;
  cars.Make(track);
  std::vector<std::unique_ptr<CarVisualEntity>>& drawn = cars.drawn;
  std::vector<std::unique_ptr<test::TestCar>>& plain = cars.plain;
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
