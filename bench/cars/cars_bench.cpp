// The car physics body side by side with what it stands on: one car's pre-step and world substep
// against a btRaycastVehicle of the same layout alone in the same kind of world; a hundred cars on
// a 20,000-triangle road mesh against the 20 ms frame; and building the road-ready car
// descriptions of a hundred cars against reading their records.

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/bullet_convert.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/tests/collision_mesh_writer.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_tuning.h"
#include "game/cars/tests/car_body_fixture.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"

namespace {

using namespace kovo;
using namespace kovo::cars;
using math::Quaternion;
using math::Vec3;

constexpr uint32_t kGridCells = 100;  // 20,000 triangles, 100 m square

std::unique_ptr<physics::CollisionMesh> MakeMesh() {
  const std::vector<uint8_t> bytes = physics::testing::WriteCollisionMesh(physics::testing::Grid(kGridCells, 1.0f));
  auto mesh = std::make_unique<physics::CollisionMesh>();
  mesh->LoadFromBytes(bytes.data(), bytes.size());
  return mesh;
}

// A world with the road mesh as static ground and cars built on one chassis definition.
struct Road {
  Road() : mesh(MakeMesh()) {
    const std::string chassis = R"(<def><shape type="box" width="1.8" length="4" height="0.6" position="0 0 0.8"/></def>)";
    chassisDef.LoadFromText(chassis.data(), chassis.size());
    world()->SetGravity({0, 0, -9.81f});
    world()->SetSubsteps(1);
    physics::PhysicsRigidBody* ground = factory.CreateRigidBody(factory.CreateMeshShape(mesh.get(), {1, 1, 1}));
    ground->SetCollisionFilter(1, 0xFFFF);
    world()->AddObject(ground);
  }
  physics::PhysicsWorld* world() { return factory.GetWorld(); }
  CarPhysicsBody* AddCar(const Vec3& position) {
    cars.push_back(std::make_unique<CarPhysicsBody>(tuning));
    CarPhysicsBody* car = cars.back().get();
    car->Build(factory, &chassisDef, test::StandardParams(), position, {});
    car->GetGearbox().Setup({0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 1.0f}, 240.0f, 800.0f, 7000.0f, 6500.0f, 0.33f, 200);
    car->SetEngineLimits(800.0f, 7000.0f, 300.0f);
    car->SetSpeedLimits(240.0f, 96.0f);
    car->SetThrottle(0.5f);
    return car;
  }

  CarTuning tuning;
  physics::PhysicsFactory factory;
  std::unique_ptr<physics::CollisionMesh> mesh;
  physics::ShapeDef chassisDef;
  std::vector<std::unique_ptr<CarPhysicsBody>> cars;
};

// Bullet's raycast vehicle with the body's wheel layout, as the only action of a road world.
struct PlainVehicle {
  PlainVehicle() : box(btVector3(0.9f, 2.0f, 0.3f)) {
    btVector3 inertia;
    box.calculateLocalInertia(1200.0f, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(1200.0f, nullptr, &box, inertia);
    chassis = std::make_unique<btRigidBody>(info);
    chassis->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0.7f)));
    chassis->setActivationState(DISABLE_DEACTIVATION);
    btDiscreteDynamicsWorld* bullet = road.world()->GetBulletWorld();
    bullet->addRigidBody(chassis.get(), 2, 0);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(bullet);
    vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis.get(), raycaster.get());
    const btVector3 points[4] = {{0.8f, -1.3f, 0.16f}, {-0.8f, -1.3f, 0.16f}, {0.8f, 1.3f, 0.16f}, {-0.8f, 1.3f, 0.16f}};
    for (int i = 0; i < 4; ++i) {
      btWheelInfo& wheel = vehicle->addWheel(points[i], {0, 0, -1}, {1, 0, 0}, 0.3f, 0.33f, tuning, i < 2);
      wheel.m_suspensionStiffness = 29430.0f / 1200.0f;
      wheel.m_maxSuspensionForce = 250000.0f;
      wheel.m_frictionSlip = 0.1f;
    }
    vehicle->applyEngineForce(500.0f, 2);
    vehicle->applyEngineForce(500.0f, 3);
    bullet->addAction(vehicle.get());
  }
  ~PlainVehicle() {
    road.world()->GetBulletWorld()->removeAction(vehicle.get());
    road.world()->GetBulletWorld()->removeRigidBody(chassis.get());
  }
  Road road;
  btBoxShape box;
  std::unique_ptr<btRigidBody> chassis;
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
};

constexpr int kStepsPerBatch = 20;

void BM_OneCarStepVsRaycastVehicle(benchmark::State& state) {
  Road ours;
  CarPhysicsBody* car = ours.AddCar({0, 0, test::kRestHeight});
  PlainVehicle base;
  bench::RunPaired(state, kStepsPerBatch, bench::Timed([&] {
                     car->PreStep(10);
                     ours.world()->Step(10);
                   }),
                   bench::Timed([&] { base.road.world()->Step(10); }));
}
BENCHMARK(BM_OneCarStepVsRaycastVehicle)->Iterations(30);

// A hundred cars driving on the road mesh: milliseconds of one 20 ms fixed step (two substeps)
// and that figure as a share of the 20 ms budget.
void BM_HundredCarsOnRoadMesh(benchmark::State& state) {
  Road road;
  road.world()->SetSubsteps(2);
  for (int i = 0; i < 100; ++i) {
    road.AddCar({static_cast<float>(i % 10) * 8.0f - 36.0f, static_cast<float>(i / 10) * 8.0f - 36.0f, test::kRestHeight});
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const uint64_t start = bench::ThreadCpuNs();
    for (auto& car : road.cars) car->PreStep(20);
    road.world()->Step(20);
    ms.push_back(static_cast<double>(bench::ThreadCpuNs() - start) / 1e6);
  }
  const double median = bench::Median(ms);
  state.counters["step_ms"] = median;
  state.counters["budget_share"] = median / 20.0;
}
BENCHMARK(BM_HundredCarsOnRoadMesh)->Iterations(100)->Unit(benchmark::kMillisecond);

// Building a hundred CustomCarDefs (specification and steering-curve blend) against reading the
// same records' parameters again.
void BM_BuildCustomCarsVsReadRecords(benchmark::State& state) {
  std::vector<test::Record> records = {test::ChassisRecord(), test::PhysicsRecord(),
                                       {"CarVisualDef", "paint", {test::Text("Model", "car.mdl")}}};
  records.push_back({"CarDef",
                     "car",
                     {test::Paths("CarVisualDefs", {"paint"}), test::PathTo("CarChassisDef", "chassis"),
                      test::PathTo("CarPhysicsDef", "physics")}});
  test::CarRecordSet set(records);
  const CarDefEntity* carDef = set.Get<CarDefEntity>("car");
  CarChassisDef* chassis = set.Get<CarChassisDef>("chassis");
  CarPhysicsDef* physics = set.Get<CarPhysicsDef>("physics");
  const UpgradeFactors factors{0.25f, 0.5f, 0.5f, 0.75f};
  bench::RunPaired(state, 100, bench::Timed([&] {
                     auto custom = std::make_shared<const CustomCarDef>(carDef, "paint", factors);
                     benchmark::DoNotOptimize(custom);
                   }),
                   bench::Timed([&] {
                     physics->ReadParams(*physics);
                     chassis->ReadParams(*chassis);
                     benchmark::DoNotOptimize(physics);
                   }));
}
BENCHMARK(BM_BuildCustomCarsVsReadRecords)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
