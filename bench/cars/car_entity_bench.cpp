// The car game object side by side with what it stands on: AdvanceOnTrack and GetPointAhead per
// call against SplinePath::Advance on the same lane path; the level collision filter's broad
// answer per pair on the pair mix of a race scene against the plain group-and-mask test Bullet's
// default filter makes; and a hundred cars' updates (with the body's pre-step) and the world step
// per 20 ms fixed step against the body's pre-step and the world step alone, and against the
// 20 ms budget.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/spline_path.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/level_collision_filter.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/chunk_lane.h"
#include "game/level/trigger_base.h"

namespace {

using namespace kovo;
using namespace kovo::cars;
using test::ChunkKind;
using test::FakeTrack;

constexpr int kCallsPerBatch = 200;

void BM_AdvanceOnTrackVsSplineAdvance(benchmark::State& state) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  auto car = track.MakeCar(4, 100.0f, 10.0f);
  car->Update();
  ext::SplinePath* path = track.chunks[0]->GetUsableLane(4)->GetPath();
  int32_t segment = 0;
  float t = 0.1f;
  bench::RunPaired(state, kCallsPerBatch, bench::Timed([&] {
                     if (car->GetTrackPosition().chunk > 0) {
                       car->GetTrackPosition() = TrackPosition{0, -1, 4, 0, 0.1f, 0.0f};
                     }
                     car->AdvanceOnTrack(1.0f);
                   }),
                   bench::Timed([&] {
                     if (path->Advance(segment, t, 1.0f, &segment, &t)) segment = 0, t = 0.1f;
                   }));
}
BENCHMARK(BM_AdvanceOnTrackVsSplineAdvance)->Iterations(30);

void BM_PointAheadVsSplineAdvance(benchmark::State& state) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  auto car = track.MakeCar(4, 100.0f, 250.0f);
  car->Update();
  ext::SplinePath* path = track.chunks[0]->GetUsableLane(4)->GetPath();
  math::Vec3 point;
  int32_t chunk = 0;
  bench::RunPaired(state, kCallsPerBatch, bench::Timed([&] {
                     car->GetPointAhead(&point, 4, 100.0f, &chunk);  // crosses onto the next chunk
                     benchmark::DoNotOptimize(point);
                   }),
                   bench::Timed([&] {
                     int32_t segment = 0;
                     float t = 0.0f;
                     path->FindClosestPoint({FakeTrack::LaneX(4), -250.0f, 0.0f}, &segment, &t);
                     path->Advance(segment, t, 100.0f, &segment, &t);
                     path->GetPosition(&point, segment, t);
                     benchmark::DoNotOptimize(point);
                   }));
}
BENCHMARK(BM_PointAheadVsSplineAdvance)->Iterations(30);

// The pairs of a race scene: chassis against road chunks, wheels' neighbours, traffic, triggers,
// obstacles and sensors, in about the proportions a frame of a race has.
void BM_EvaluateBroadVsGroupAndMask(benchmark::State& state) {
  FakeTrack track({ChunkKind::kStraight});
  auto player = track.MakeCar(4);
  auto rival = track.MakeCar(5);
  LevelCollisionFilter filter;
  filter.SetPlayerCar(player.get());
  TriggerEntity trigger(nullptr);
  trigger.SetClientMask(1);
  physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
  auto make = [&](GameEntity* owner, uint16_t group, uint16_t mask, bool overlapOnly) {
    physics::PhysicsShape* shape = factory->CreateShape(&track.groundShape, 0);
    physics::PhysicsObject* object =
        overlapOnly ? static_cast<physics::PhysicsObject*>(factory->CreateCollisionObject(shape)) : factory->CreateRigidBody(shape);
    object->SetCollisionFilter(group, mask);
    object->SetUserData(owner);
    return object;
  };
  physics::PhysicsObject* road = make(track.chunks[0], 1, 0xFFFF, false);
  physics::PhysicsObject* traffic = make(track.records.Find("traffic"), 2, 0x147, false);
  physics::PhysicsObject* volume = make(&trigger, 4, 10, true);
  physics::PhysicsObject* obstacle = make(nullptr, 1, 0xEA, false);
  player->GetRigidBody()->SetCollisionFilter(2, 0x147);
  rival->GetRigidBody()->SetCollisionFilter(2, 0x147);
  std::vector<std::pair<physics::PhysicsObject*, physics::PhysicsObject*>> pairs = {
      {player->GetRigidBody(), road},  {rival->GetRigidBody(), road},   {traffic, road},
      {player->GetRigidBody(), traffic}, {volume, player->GetRigidBody()}, {volume, rival->GetRigidBody()},
      {obstacle, player->GetRigidBody()}, {player->GetRigidBody(), rival->GetRigidBody()}};
  size_t next = 0;
  bench::RunPaired(state, kCallsPerBatch, bench::Timed([&] {
                     const auto& p = pairs[next++ % pairs.size()];
                     benchmark::DoNotOptimize(filter.EvaluateBroad(p.first, p.second));
                   }),
                   bench::Timed([&] {
                     const auto& p = pairs[next++ % pairs.size()];
                     const bool collide = (p.first->GetCollisionGroup() & p.second->GetCollisionMask()) != 0 &&
                                          (p.first->GetCollisionMask() & p.second->GetCollisionGroup()) != 0;
                     benchmark::DoNotOptimize(collide);
                   }));
}
BENCHMARK(BM_EvaluateBroadVsGroupAndMask)->Iterations(30);

// A hundred cars over the eight lanes: their updates and the world's 20 ms step against the
// bodies' pre-steps and the same step; the update side's milliseconds as a share of 20 ms.
void BM_HundredCarUpdatesVsBodySteps(benchmark::State& state) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
  test::RecordingRaceLink link;
  std::vector<std::unique_ptr<test::TestCar>> cars;
  for (int i = 0; i < 100; ++i) {
    cars.push_back(track.MakeCar(i % 8, 100.0f, 10.0f + static_cast<float>(i / 8) * 15.0f));
    cars.back()->SetThrottleInput(1.0f);
  }
  std::vector<double> ms;
  bench::RunPaired(state, 1, bench::Timed([&] {
                     const uint64_t start = bench::ThreadCpuNs();
                     for (auto& car : cars) car->Update();
                     track.world()->Step(20);
                     for (auto& car : cars) car->UpdateWheels(20);
                     ms.push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
                   }),
                   bench::Timed([&] {
                     for (auto& car : cars) car->GetBody()->PreStep(20);
                     track.world()->Step(20);
                   }));
  state.counters["update_ms"] = bench::Median(ms);
  state.counters["budget_share"] = bench::Median(ms) / 20.0;
}
BENCHMARK(BM_HundredCarUpdatesVsBodySteps)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
