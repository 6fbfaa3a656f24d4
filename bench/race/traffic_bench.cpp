// Traffic side by side with what it stands on: AdvanceAlongLane per call against
// SplinePath::Advance on the same lane path; thirty traffic cars' updates (lane following and
// activation tests, five with bodies in the world) with the world's 20 ms step against the step
// alone, and against the 20 ms budget; a directed blast over thirty listed cars through the
// spawned-entity list and the next update against the same update without a blast.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/spline_path.h"
#include "game/race/entity_ref_list.h"
#include "game/race/tests/traffic_fixture.h"

namespace {

using namespace kovo;
using race_test::ChunkKind;
using race_test::FakeTrack;

constexpr int kCallsPerBatch = 200;

// The track, the shape and the links the cars need, without GoogleTest's runner.
struct TrafficScene {
  race_test::ShapeFolder folder;
  physics::ShapeDefMgr shapes;
  race_test::TrafficDefRecord record{race_test::BaseTrafficDef()};
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight}};
  race_test::TrafficLinks links;
  scene::Camera camera;
  std::unique_ptr<race_test::TestCar> player;

  TrafficScene() {
    camera.SetPosition({0.0f, -20.0f, 3.0f});
    track.level.camera = &camera;
    player = track.MakeCar(4, 250.0f, 10.0f);
    links.player = player.get();
    links.live.push_back(player.get());
  }
  ~TrafficScene() { track.level.camera = nullptr; }

  TrafficCar* Make(int32_t lane, float distance) {
    auto* car = new TrafficCar(track.records.Find("traffic")->GetRecordClass());
    car->SetDef(record.def);
    car->SetLanePosition({0, lane, 0, 0.0f});
    car->SetEnabled(true);
    car->AdvanceAlongLane(distance);
    car->PlaceOnLane();
    car->Activate();
    return car;
  }
};

void BM_AdvanceAlongLaneVsSplineAdvance(benchmark::State& state) {
  TrafficScene scene;
  std::unique_ptr<TrafficCar> car(scene.Make(5, 10.0f));
  ext::SplinePath* path = scene.track.chunks[0]->GetUsableLane(5)->GetPath();
  int32_t segment = 0;
  float t = 0.1f;
  bench::RunPaired(state, kCallsPerBatch, bench::Timed([&] {
                     if (car->GetChunkIndex() > 0) car->SetLanePosition({0, 5, 0, 0.1f});
                     car->AdvanceAlongLane(1.0f);
                   }),
                   bench::Timed([&] {
                     if (path->Advance(segment, t, 1.0f, &segment, &t)) segment = 0, t = 0.1f;
                   }));
}
BENCHMARK(BM_AdvanceAlongLaneVsSplineAdvance)->Iterations(30);

// Thirty cars over lanes 1 … 7 ahead of the player; the five nearest get their bodies.
void BM_ThirtyTrafficCarsVsWorldStep(benchmark::State& state) {
  TrafficScene scene;
  std::vector<std::unique_ptr<TrafficCar>> cars;
  for (int i = 0; i < 30; ++i) {
    cars.emplace_back(scene.Make(1 + i % 7, 30.0f + static_cast<float>(i) * 8.0f));
    if (i < 5) {
      physics::PhysicsContactInfo contact;
      contact.objectA = scene.player->GetRigidBody();
      contact.objectB = cars.back()->GetSensor();
      if (contact.objectB != nullptr) cars.back()->OnPlayerContact(contact);
    }
  }
  std::vector<double> ms;
  bench::RunPaired(state, 1, bench::Timed([&] {
                     const uint64_t start = bench::ThreadCpuNs();
                     for (auto& car : cars) car->Update();
                     scene.track.world()->Step(20);
                     ms.push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
                   }),
                   bench::Timed([&] { scene.track.world()->Step(20); }));
  state.counters["update_ms"] = bench::Median(ms);
  state.counters["budget_share"] = bench::Median(ms) / 20.0;
}
BENCHMARK(BM_ThirtyTrafficCarsVsWorldStep)->Iterations(40);

// Fresh lists each batch (not timed): a blast over all thirty and their update, against the
// update of thirty untouched cars.
void BM_DirectedBlastOverThirtyVsPlainUpdate(benchmark::State& state) {
  TrafficScene scene;
  std::unique_ptr<EntityRefList> blasted, plain;
  auto fill = [&](std::unique_ptr<EntityRefList>& list) {
    list = std::make_unique<EntityRefList>();
    for (int i = 0; i < 30; ++i) list->Add(scene.Make(1 + i % 7, 20.0f + static_cast<float>(i) * 2.0f), EntityRefList::kListOnly);
  };
  auto update = [](EntityRefList& list) {
    for (GameEntity* entity : list.GetEntries()) entity->Update();
  };
  bench::RunPaired(state, 1,
                   [&](int) {
                     fill(blasted);
                     const uint64_t start = bench::ThreadCpuNs();
                     blasted->ApplyBlast(scene.player->GetPosition(), true);
                     update(*blasted);
                     return bench::ThreadCpuNs() - start;
                   },
                   [&](int) {
                     fill(plain);
                     const uint64_t start = bench::ThreadCpuNs();
                     update(*plain);
                     return bench::ThreadCpuNs() - start;
                   });
  blasted.reset();
  plain.reset();
}
BENCHMARK(BM_DirectedBlastOverThirtyVsPlainUpdate)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
