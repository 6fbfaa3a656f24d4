// The physics wrappers side by side with plain Bullet: stepping a level-sized scene, casting wheel
// rays, and loading a large collision mesh with its BVH and internal-edge map.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/bullet_convert.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_vehicle.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/tests/collision_mesh_writer.h"

namespace {

using namespace kovo::physics;
using kovo::math::Quaternion;
using kovo::math::Vec3;
namespace fixtures = kovo::physics::testing;

constexpr int kBoxes = 100;
constexpr int kTriggers = 50;
constexpr int kVehicles = 8;
constexpr uint32_t kGridCells = 100;  // 20,000 triangles

// The mesh lives on the heap, so its address stays put when the pointer is moved and the shapes
// built over it can keep a raw pointer.
std::unique_ptr<CollisionMesh> MakeMesh(uint32_t cells) {
  const std::vector<uint8_t> bytes = fixtures::WriteCollisionMesh(fixtures::Grid(cells, 1.0f));
  auto mesh = std::make_unique<CollisionMesh>();
  mesh->LoadFromBytes(bytes.data(), bytes.size());
  return mesh;
}

// Lays things out in rows of ten, 4 units apart, from (-20, -20): place 37 is column 7 of row 3,
// so x = 7 * 4 - 20 = 8 and y = 3 * 4 - 20 = -8. Place 99 ends the grid at (16, 16).
Vec3 Place(int i, float height) { return Vec3(static_cast<float>(i % 10) * 4.0f - 20.0f, static_cast<float>(i / 10) * 4.0f - 20.0f, height); }

// The scene through the wrappers: the factory's world with a listener that accepts every pair.
struct WrapperScene : PhysicsContactListener {
  bool ShouldPairCollide(PhysicsObject*, PhysicsObject*) override { return true; }
  bool ShouldCollide(PhysicsObject*, PhysicsObject*) override { return true; }
  // Reads the contact and leaves it as it came, so the listener adds the cost of its call without
  // changing how the scene moves.
  void OnContactAdded(PhysicsContactInfo& info) override { friction += info.friction; }

  WrapperScene() : mesh(MakeMesh(kGridCells)) {
    const std::string box = R"(<def><shape type="box" width="1" length="1" height="1"/></def>)";
    const std::string car = R"(<def><shape type="box" width="2" length="4" height="1"/></def>)";
    boxDef.LoadFromText(box.data(), box.size());
    carDef.LoadFromText(car.data(), car.size());
    PhysicsWorld* world = factory.GetWorld();
    PhysicsRigidBody* ground = factory.CreateRigidBody(factory.CreateMeshShape(mesh.get(), {1, 1, 1}));
    ground->SetCollisionFilter(1, 0xFFFF);
    world->AddObject(ground);
    PhysicsShape* boxShape = factory.CreateShape(&boxDef, 0);
    for (int i = 0; i < kBoxes; ++i) {
      PhysicsRigidBody* body = factory.CreateRigidBody(boxShape);
      body->SetMotionType(PhysicsRigidBody::kDynamic);
      body->SetMass(1.0f);
      // Centres at 0.5, 1.5 and 2.5 in turn put the undersides of the one-unit boxes at 0, 1 and
      // 2. PlainScene repeats these numbers; change both together, or the ratio compares two
      // different scenes.
      body->SetTransform(Place(i, 0.5f + static_cast<float>(i % 3)), Quaternion(0, 0, 0, 1));
      world->AddObject(body);
    }
    for (int i = 0; i < kTriggers; ++i) {
      PhysicsCollisionObject* trigger = factory.CreateCollisionObject(boxShape);
      // Triggers take the first 50 places of the boxes: box 0 starts exactly inside trigger 0, box
      // 1 rests on top of trigger 1, and box 2 starts one unit above trigger 2.
      trigger->SetTransform(Place(i, 0.5f), Quaternion(0, 0, 0, 1));
      world->AddObject(trigger);
    }
    PhysicsShape* carShape = factory.CreateShape(&carDef, 0);
    for (int i = 0; i < kVehicles; ++i) {
      auto vehicle = std::make_unique<PhysicsVehicle>();
      PhysicsRigidBody* chassis = factory.CreateRigidBody(carShape);
      chassis->SetMotionType(PhysicsRigidBody::kDynamic);
      chassis->SetMass(100.0f);
      // Group 2 with mask 1 meets the ground, which is in group 1, but not another chassis, since
      // 2 & 1 is 0.
      chassis->SetCollisionFilter(2, 1);
      // The cars stand in a row from x = -20 to 15 at y = 30, clear of the boxes, whose last row
      // is at y = 16.
      chassis->SetTransform(Vec3(static_cast<float>(i) * 5.0f - 20.0f, 30.0f, 1.0f), Quaternion(0, 0, 0, 1));
      vehicle->chassis = chassis;
      vehicle->SetRayCollisionFilter(2, 1);
      vehicle->SetCurve({});
      for (const Vec3& corner : {Vec3(1, 1.5f, 0), Vec3(-1, 1.5f, 0), Vec3(1, -1.5f, 0), Vec3(-1, -1.5f, 0)}) {
        PhysicsWheel* wheel = vehicle->AddWheel(corner, {0, 0, -1}, {-1, 0, 0}, 0.1f, 0.3f);
        // In metres; the plain scene gives the same travel as 50 cm in its tuning.
        wheel->travel = 0.5f;
        wheel->stiffness = 1000.0f;
        wheel->frictionSlip = 1.0f;
      }
      world->AddObject(chassis);
      world->AddAction(vehicle.get());
      // Moving the pointer leaves the vehicle where it is, so the address the world was given
      // above stays good while the vector grows.
      vehicles.push_back(std::move(vehicle));
    }
    world->SetContactListener(this);
  }
  // The vehicles are destroyed before the factory that owns the world, so the world has to let go
  // of the actions, and of this listener, while they still exist.
  ~WrapperScene() {
    factory.GetWorld()->SetContactListener(nullptr);
    for (auto& vehicle : vehicles) factory.GetWorld()->RemoveAction(vehicle.get());
  }

  // Declared before the factory, and so destroyed after it: the ground's shape was made from a raw
  // pointer to this mesh.
  std::unique_ptr<CollisionMesh> mesh;
  ShapeDef boxDef, carDef;
  PhysicsFactory factory;
  std::vector<std::unique_ptr<PhysicsVehicle>> vehicles;
  float friction = 0.0f;
};

// Bullet's own edge smoothing of mesh contacts, which the wrapper's contact callback runs as well.
bool SmoothMeshEdges(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int, int,
                     const btCollisionObjectWrapper* object1, int part1, int index1) {
  // Bullet wants the triangle's side first, so the objects are passed swapped, with the second
  // one's part and index. If the second object is no mesh triangle, the call returns and leaves
  // the contact alone.
  btAdjustInternalEdgeContacts(point, object1, object0, part1, index1, 0);
  return true;
}

// The same scene built on Bullet directly, with the wrapper's settings or Bullet's defaults. The
// wrapper's settings are those of its world and objects: pools and solver iterations, bodies that
// sleep only when nearly still, triggers that stay static, contacts smoothed over the mesh's inner
// edges, and wheels tuned as the vehicles' wheels are.
struct PlainScene {
  explicit PlainScene(bool wrapperSettings) : mesh(MakeMesh(kGridCells)) {
    btDefaultCollisionConstructionInfo info;
    if (wrapperSettings) {
      info.m_defaultMaxPersistentManifoldPoolSize = 512;
      info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
      info.m_customCollisionAlgorithmMaxElementSize = 0;
    }
    configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
    // Lets convex pairs, among them a box against one mesh triangle, gather several contact points
    // in one step by repeating the query slightly rotated.
    if (wrapperSettings) configuration->setConvexConvexMultipointIterations(3, 3);
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    // Without this callback the ghost objects would not be told which objects overlap them, and
    // the triggers would cost less than real ones.
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), &solver, configuration.get());
    world->setGravity(btVector3(0, 0, -10));
    if (wrapperSettings) {
      // Bounding boxes are then refreshed only for active objects, which skips sleeping boxes on
      // each step.
      world->setForceUpdateAllAabbs(false);
      // Bullet's default is 10 iterations, so solving contacts costs well under half as much here.
      world->getSolverInfo().m_numIterations = 4;
      world->getDispatchInfo().m_allowedCcdPenetration = 0.0f;
    }
    // Both strides are 12 bytes: three 32-bit indices per triangle and three floats per vertex.
    // Bullet reads these arrays in place, so the mesh must outlive the shape; the casts only
    // satisfy its non-const parameters.
    meshInterface = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(mesh->GetTriangleCount()), reinterpret_cast<int*>(const_cast<uint32_t*>(mesh->GetIndices().data())),
        12, static_cast<int>(mesh->GetVertexCount()), const_cast<float*>(mesh->GetVertices().data()), 12);
    meshShape = std::make_unique<btBvhTriangleMeshShape>(meshInterface.get(), true, true);
    // Needs the finished shape, and stores a pointer to the map in it. SmoothMeshEdges depends on
    // this map to tell inner edges from real ones.
    btGenerateInternalEdgeInfo(meshShape.get(), &infoMap);
    if (wrapperSettings) {
      // These fields have to be set before the first Add and before the vehicles are made, because
      // both read them while building.
      sleepingThreshold = 0.01f;
      contactCallback = &SmoothMeshEdges;
      tuning.m_suspensionStiffness = 1000.0f;
      tuning.m_maxSuspensionTravelCm = 50.0f;
      tuning.m_frictionSlip = 1.0f;
      // Bullet's wheel ray is only rest length and radius long (the wrappers' reaches further):
      // a longer rest carries the chassis at the wrappers' ride height, off the ground.
      wheelRestLength = 0.7f;
    }
    Add(0.0f, meshShape.get(), btVector3(0, 0, 0), 1, -1);
    for (int i = 0; i < kBoxes; ++i) Add(1.0f, &box, ToBullet(Place(i, 0.5f + static_cast<float>(i % 3))), -1, -1);
    for (int i = 0; i < kTriggers; ++i) {
      auto ghost = std::make_unique<btGhostObject>();
      ghost->setCollisionShape(&box);
      // A new ghost object starts with the static flag. The wrapper's settings keep it; with the
      // defaults the flags start from 0, so the trigger counts as a movable object that merely
      // gives no contact response.
      ghost->setCollisionFlags((wrapperSettings ? ghost->getCollisionFlags() : 0) | btCollisionObject::CF_NO_CONTACT_RESPONSE);
      ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBullet(Place(i, 0.5f))));
      world->addCollisionObject(ghost.get());
      ghosts.push_back(std::move(ghost));
    }
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(world.get());
    for (int i = 0; i < kVehicles; ++i) {
      btRigidBody* chassis = Add(100.0f, &carBox, btVector3(static_cast<float>(i) * 5.0f - 20.0f, 30.0f, 1.0f), 2, 1);
      // A chassis that fell asleep would drop out of the simulation and make the step look cheaper
      // than a driven car's.
      chassis->setActivationState(DISABLE_DEACTIVATION);
      auto vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
      // Right, up and forward axes: x, z and y, matching gravity along -z.
      vehicle->setCoordinateSystem(0, 2, 1);
      for (const btVector3& corner : {btVector3(1, 1.5f, 0), btVector3(-1, 1.5f, 0), btVector3(1, -1.5f, 0),
                                      btVector3(-1, -1.5f, 0)})
        vehicle->addWheel(corner, btVector3(0, 0, -1), btVector3(-1, 0, 0), wheelRestLength, 0.3f, tuning, false);
      world->addAction(vehicle.get());
      vehicles.push_back(std::move(vehicle));
    }
  }
  // The bodies and ghosts are declared after the world and so destroyed before it. The world's
  // destructor still visits the objects it holds, so they must be taken out first.
  ~PlainScene() {
    for (auto& vehicle : vehicles) world->removeAction(vehicle.get());
    for (auto& ghost : ghosts) world->removeCollisionObject(ghost.get());
    for (auto& body : bodies) world->removeRigidBody(body.get());
  }
  btRigidBody* Add(float mass, btCollisionShape* shape, const btVector3& origin, int group, int mask) {
    btVector3 inertia(0, 0, 0);
    // Mass 0 makes a static body with no inertia. The ground must skip this call, since Bullet's
    // triangle mesh shape does not support moving bodies and asserts.
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), origin)));
    bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
    btRigidBody* body = bodies.back().get();
    if (sleepingThreshold > 0.0f) body->setSleepingThresholds(sleepingThreshold, sleepingThreshold);
    // Bullet calls the contact callback when either body of a pair has this flag, so marking the
    // moving bodies is enough to cover their contacts with the ground.
    if (contactCallback != nullptr && mass > 0.0f)
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    world->addRigidBody(body, group, mask);
    return bodies.back().get();
  }

  // Steps the world with its own contact callback in place of the one the wrappers installed.
  void Step() {
    // The callback is one global for every Bullet world in the process. It is put back after the
    // step, or the wrapper scene's next step would run with this scene's callback.
    ContactAddedCallback wrappers = gContactAddedCallback;
    gContactAddedCallback = contactCallback;
    // A 0.033 s frame is exactly two substeps of 0.0165 s, so the limit of 2 drops no time and
    // each call does the same number of substeps.
    world->stepSimulation(0.033f, 2, 0.0165f);
    gContactAddedCallback = wrappers;
  }

  float sleepingThreshold = 0.0f;  // 0: Bullet's own
  float wheelRestLength = 0.1f;
  ContactAddedCallback contactCallback = nullptr;
  // Members are destroyed from the bottom up, so each one must stay below whatever it points to:
  // the mesh under its index and vertex arrays, the shapes under the bodies, the world under the
  // raycaster.
  std::unique_ptr<CollisionMesh> mesh;
  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  btGhostPairCallback ghostPairs;
  btSequentialImpulseConstraintSolver solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  std::unique_ptr<btBvhTriangleMeshShape> meshShape;
  btTriangleInfoMap infoMap;
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  btBoxShape carBox{btVector3(1, 2, 0.5f)};
  std::vector<std::unique_ptr<btMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btGhostObject>> ghosts;
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
};

constexpr int kStepsPerBatch = 10;
// The same frame as the 0.033 s in PlainScene::Step.
constexpr uint32_t kFrameMs = 33;

void BM_StepVsPlainBulletSameSettings(benchmark::State& state) {
  // Both scenes are built before timing starts and keep their state between steps, so later steps
  // measure boxes that have already fallen and settled.
  WrapperScene ours;
  PlainScene base(true);
  kovo::bench::RunPaired(state, kStepsPerBatch,
                         kovo::bench::Timed([&] { ours.factory.GetWorld()->Step(kFrameMs); }),
                         kovo::bench::Timed([&] { base.Step(); }));
}
BENCHMARK(BM_StepVsPlainBulletSameSettings)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StepVsPlainBulletDefaults(benchmark::State& state) {
  WrapperScene ours;
  // Only the plain side changes, so this ratio also holds what the settings themselves save or
  // cost, such as 4 solver iterations instead of 10.
  PlainScene base(false);
  kovo::bench::RunPaired(state, kStepsPerBatch,
                         kovo::bench::Timed([&] { ours.factory.GetWorld()->Step(kFrameMs); }),
                         kovo::bench::Timed([&] { base.Step(); }));
}
BENCHMARK(BM_StepVsPlainBulletDefaults)->Iterations(30)->Unit(benchmark::kMillisecond);

// Wheel rays straight down onto the mesh, through RayTest against btCollisionWorld::rayTest.
void WheelRays(benchmark::State& state, bool extents) {
  WrapperScene scene;
  PhysicsWorld* world = scene.factory.GetWorld();
  // Both sides query this one world, so they search the same tree and the same mesh.
  btDiscreteDynamicsWorld* bullet = world->GetBulletWorld();
  // Extents go to the wrapper's side alone; the baseline remains a thin ray in both benchmarks.
  const Vec3 extent = extents ? Vec3(0.5f, 0.5f, 0.5f) : Vec3(0, 0, 0);
  int ray = 0;
  auto next = [&ray] {
    // Walks a 20 by 20 pattern, 2 units apart: ray 25 is column 5 of row 1, at x = -9.7 and y =
    // -17.7. Both sides advance the same counter, so they share the places but not ray for ray.
    ray = (ray + 1) % 400;
    return Vec3(static_cast<float>(ray % 20) * 2.0f - 20.0f + 0.3f, static_cast<float>(ray / 20) * 2.0f - 20.0f + 0.3f, 2.0f);
  };
  kovo::bench::RunPaired(
      state, 1000,
      kovo::bench::Timed([&] {
        PhysicsRayHit hit;
        const Vec3 from = next();
        benchmark::DoNotOptimize(world->RayTest(from, from - Vec3(0, 0, 4), 2, 1, hit, -extent, extent));
      }),
      kovo::bench::Timed([&] {
        const Vec3 from = next();
        // Made anew for each ray, because a hit shortens the callback's closest fraction and a
        // reused one would reject farther hits.
        btCollisionWorld::ClosestRayResultCallback callback(ToBullet(from), ToBullet(from - Vec3(0, 0, 4)));
        callback.m_collisionFilterGroup = 2;
        callback.m_collisionFilterMask = 1;
        bullet->rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
        benchmark::DoNotOptimize(callback.hasHit());
      }));
  // The 1000 has to equal the batch size given to RunPaired above.
  state.counters["rays_per_s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_WheelRays(benchmark::State& state) { WheelRays(state, false); }
void BM_WheelRaysWithExtents(benchmark::State& state) { WheelRays(state, true); }
BENCHMARK(BM_WheelRays)->Iterations(50);
BENCHMARK(BM_WheelRaysWithExtents)->Iterations(50);

// A 100,000-triangle mesh loaded and built into its shape, against reading the file's bytes.
void BM_LoadMeshVsReadBytes(benchmark::State& state) {
  char path[] = "/tmp/physics_bench_XXXXXX";
  // mkstemp writes the chosen name into this array and creates the file; only the name is needed
  // afterwards.
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  // 224 * 224 cells of two triangles each give 100,352 triangles.
  const std::vector<uint8_t> bytes = fixtures::WriteCollisionMesh(fixtures::Grid(224, 1.0f));
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the first read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto read = [&path] {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
  };
  kovo::bench::RunPaired(state, 1,
                         kovo::bench::Timed([&] {
                           // Both sides read the file through the same function, so what the ratio
                           // shows above 1 is parsing the mesh and building its shape.
                           const std::vector<uint8_t> data = read();
                           CollisionMesh mesh;
                           mesh.LoadFromBytes(data.data(), data.size());
                           PhysicsShape shape(&mesh, {1, 1, 1});
                           benchmark::DoNotOptimize(shape.GetBulletShape());
                         }),
                         kovo::bench::Timed([&] { benchmark::DoNotOptimize(read().size()); }));
  std::remove(path);
}
BENCHMARK(BM_LoadMeshVsReadBytes)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
