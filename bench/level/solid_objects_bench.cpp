// The costs of the solid world objects against the 20 ms fixed step: switching 200 obstacles of
// one definition on and off (each switch creates or destroys a Bullet body and shape through the
// pool) beside moving the same number of kept bodies in and out of the world, and the pool's
// look-up of a requester whose body is the last of 500 listed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/level/tests/solid_fixture.h"
#include "game/level/unbreakable.h"

namespace {

constexpr double kStepUs = 20000.0;

using solid_test::Int;
using solid_test::PathTo;
using solid_test::Record;
using solid_test::Text;

// A world with one definition and count obstacles, all held and visible.
struct Obstacles {
  explicit Obstacles(int count) {
    Record def{"UnbreakableDef", "Rock", {Text("Model", "box.pig"), Int("CollisionShape", 0),
                                          Int("CollisionMaterial", 21), Int("RigidBodyPoolSize", count)}};
    std::vector<Record> records = {def};
    for (int i = 0; i < count; ++i) records.push_back(Record("Unbreakable", "o" + std::to_string(i), {PathTo("Def", "Rock")}));
    world.Load(records);
    for (int i = 0; i < count; ++i) {
      Unbreakable* entity = world.Find<Unbreakable>(("o" + std::to_string(i)).c_str());
      entity->ApplyActivationClass(kActivationOut, false);
      entity->SetHeld();
      entity->SetVisible(true);
      entities.push_back(entity);
    }
  }
  solid_test::SolidWorld world;
  std::vector<Unbreakable*> entities;
};

void BM_PoolEnableDisable200(benchmark::State& state) {
  Obstacles obstacles(200);
  for (auto _ : state) {
    for (Unbreakable* entity : obstacles.entities) entity->SetEnabled(true);
    for (Unbreakable* entity : obstacles.entities) entity->SetEnabled(false);
  }
  // Seconds per switch, inverted from the switch rate.
  state.counters["s_per_switch"] = benchmark::Counter(400.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoolEnableDisable200)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of bodies kept, only moved in and out of the world.
void BM_KeptBodiesInOut200(benchmark::State& state) {
  Obstacles obstacles(0);
  kovo::physics::PhysicsFactory& factory = obstacles.world.level.physics;
  kovo::physics::ShapeDef def;
  kovo::physics::ShapeDef::Box box;
  box.width = box.length = box.height = 1.0f;
  def.AddShape(box);
  std::vector<kovo::physics::PhysicsRigidBody*> bodies;
  std::vector<kovo::physics::PhysicsShape*> shapes;
  for (int i = 0; i < 200; ++i) {
    shapes.push_back(factory.CreateShape(&def, 21));
    bodies.push_back(factory.CreateRigidBody(shapes.back()));
    bodies.back()->SetMotionType(kovo::physics::PhysicsRigidBody::kKinematic);
  }
  kovo::physics::PhysicsWorld* world = obstacles.world.World();
  for (auto _ : state) {
    for (auto* body : bodies) world->AddObject(body);
    for (auto* body : bodies) world->RemoveObject(body);
  }
  for (auto* body : bodies) factory.DestroyRigidBody(body);
  for (auto* shape : shapes) factory.DestroyShape(shape);
}
BENCHMARK(BM_KeptBodiesInOut200)->Unit(benchmark::kMicrosecond);

// Step 1 of the pool over 500 listed bodies, the requester's own being the last.
void BM_PoolGetBodyLastOf500(benchmark::State& state) {
  Obstacles obstacles(500);
  for (Unbreakable* entity : obstacles.entities) entity->SetEnabled(true);
  Unbreakable* last = obstacles.entities.back();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Unbreakable::RigidBodyPool::GetInstance().GetBody(last->GetDefinition(), last));
  }
  state.counters["calls_per_20ms_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kStepUs * 1e-6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolGetBodyLastOf500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
