// The attack AI side by side with what it stands on: a hundred opponents' GetInput in a race scene
// (three look-ahead rays each, 300 per 20 ms fixed step) against the same 300 rays cast alone
// through btCollisionWorld::rayTest with the AI's filter, and against the 20 ms budget.

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/physics_object.h"
#include "game/cars/car_input.h"
#include "game/cars/tests/fake_track.h"

namespace {

using namespace kovo;
using namespace kovo::cars;
using test::ChunkKind;
using test::FakeTrack;

// Sets up one race scene, measures a frame of AI input in it, then replays the rays from that
// scene as the baseline. Cars, walls and player stand still throughout, because nothing steps the
// world or updates the cars, so both sides query the same layout in every iteration. The
// controllers must have run once before their look-ahead segments are read, and those segments
// then serve as the fixed ray list. The time above the baseline is therefore what the controllers
// spend around their ray casts.
constexpr int kOpponents = 100;

void BM_HundredAiInputsVsTheirRays(benchmark::State& state) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  test::RecordingRaceLink link;
  auto player = track.MakeCar(4, 100.0f, 450.0f);
  player->SetPlayer(true);
  track.level.SetFocusedCar(player.get());
  // Walls across the lanes every 60 m, so that some rays hit.
  const std::string wallXml = R"(<def><shape type="box" width="2" length="1" height="2" position="0 0 1"/></def>)";
  physics::ShapeDef wallDef;
  wallDef.LoadFromText(wallXml.data(), wallXml.size());
  physics::PhysicsFactory* factory = track.level.GetPhysicsFactory();
  std::vector<physics::PhysicsRigidBody*> walls;
  for (int i = 0; i < 14; ++i) {
    // Walls cycle through lanes 3, 4 and 5 as they recede: i = 0 stands in lane 3 at y = -40, i =
    // 4 in lane 4 at y = -280, and the last, i = 13, in lane 4 at y = -820.
    physics::PhysicsRigidBody* wall = factory->CreateRigidBody(factory->CreateShape(&wallDef, 20));
    wall->SetCollisionFilter(1, 0xFFFF);
    wall->SetTransform({FakeTrack::LaneX(3 + i % 3), -(40.0f + 60.0f * static_cast<float>(i)), 0.0f}, {});
    track.world()->AddObject(wall);
    walls.push_back(wall);
  }
  std::vector<std::unique_ptr<test::TestCar>> cars;
  std::vector<std::unique_ptr<CarInputController>> controllers;
  AiInputParams params;
  params.numberOfChunks = 100;
  params.gettingCloseSpeed_k = 0.05f;
  for (int i = 0; i < kOpponents; ++i) {
    // Opponents fill lanes 1 to 7 in turn, 8 m apart along the road, from 10 m to 802 m, so they
    // stand both before and beyond the player at 450 m.
    cars.push_back(track.MakeCar(1 + i % 7, 100.0f, 10.0f + static_cast<float>(i) * 8.0f));
    controllers.push_back(std::make_unique<CarInputController>(nullptr, params, 0));
    controllers.back()->AttachRacer(cars.back().get());
    controllers.back()->SetEnabled(true);
  }
  CarInput out;
  // An untimed pass with the same arguments as the timed one; the segments read below come from
  // it.
  for (auto& controller : controllers) controller->GetInput(&track.sequencer, nullptr, 20, &out);
  // The rays the controllers cast, taken from their last step.
  std::vector<std::array<btVector3, 2>> rays;
  for (auto& controller : controllers) {
    for (int32_t lane = 0; lane < 3; ++lane) {
      math::Vec3 start, end;
      controller->GetLookAheadSegment(lane, &start, &end);
      rays.push_back({btVector3(start.x, start.y, start.z), btVector3(end.x, end.y, end.z)});
    }
  }
  btDiscreteDynamicsWorld* bullet = track.world()->GetBulletWorld();
  std::vector<double> ms;
  bench::RunPaired(state, 1, bench::Timed([&] {
                     const uint64_t start = bench::ThreadCpuNs();
                     for (auto& controller : controllers) controller->GetInput(&track.sequencer, nullptr, 20, &out);
                     // Kept apart from the paired timing because the counters need absolute
                     // milliseconds: a median of 2 ms gives a budget_share of 0.1.
                     ms.push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
                     benchmark::DoNotOptimize(out);
                   }),
                   bench::Timed([&] {
                     for (const auto& ray : rays) {
                       btCollisionWorld::ClosestRayResultCallback callback(ray[0], ray[1]);
                       callback.m_collisionFilterGroup = CarInputController::kRayGroup;
                       callback.m_collisionFilterMask = CarInputController::kRayMask;
                       // The callback is made anew for each ray, since it carries the closest
                       // fraction found so far; a ray that hits nothing leaves it at 1.
                       bullet->rayTest(ray[0], ray[1], callback);
                       benchmark::DoNotOptimize(callback.m_closestHitFraction);
                     }
                   }));
  state.counters["rays"] = static_cast<double>(rays.size());
  state.counters["input_ms"] = bench::Median(ms);
  state.counters["budget_share"] = bench::Median(ms) / 20.0;
  for (physics::PhysicsRigidBody* wall : walls) track.world()->RemoveObject(wall);
}
BENCHMARK(BM_HundredAiInputsVsTheirRays)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
