// The cameras' per-frame costs: the chase camera's controller with its eleven collision rays in
// a world of 500 static boxes beside the same controller with the test off (the rays' share); the
// whole chase frame (the chase set-up's step over the car's state, then its controller with the
// rays) beside the controller with the test off;
// the rail camera on a 1,000-point rail and the path camera on a 200-point path beside a plain
// follow camera; and the crash camera's pick with every shot blocked against the 20 ms step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/spline_path.h"
#include "engine/scene/camera.h"
#include "game/level/camera_director.h"
#include "game/level/car_camera.h"
#include "game/level/crash_cameras.h"
#include "game/level/game_entity.h"
#include "game/level/path_rail_cameras.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;

// The 20 ms step in nanoseconds, the unit of the ours_ns counter it divides: a reading of 200,000
// ns gives a step_share of 0.01.
constexpr double kStepNs = 20e6;

// A target driving along +X at 30 units per second, weaving a little.
class DrivingTarget : public kovo::CameraTarget {
 public:
  // Position is computed from the accumulated time, not added up: 20 ms moves x by 0.6, while y
  // swings between -3 and 3.
  void Step(uint32_t ms) {
    time_ += static_cast<float>(ms) * 0.001f;
    position_ = Vec3(30.0f * time_, 3.0f * std::sin(time_), 0.5f);
    // Only the time is reset, so the position just past 900 is still reported for this step and
    // the next 20 ms step lands at x = 0.6. The wrap keeps the target inside the box field, whose
    // boxes end at x = 998.
    if (position_.x > 900.0f) time_ = 0.0f;
  }
  Vec3 GetTargetPosition() const override { return position_; }
  Quaternion GetTargetRotation() const override { return kovo::RotationZ(kovo::math::kHalfPi); }
  Quaternion GetTargetHeading() const override { return GetTargetRotation(); }
  float GetTargetSize() const override { return 1.0f; }
  // Constant forward speed; the sideways motion of the weave is left out, and the rotation doesn't
  // follow it either.
  Vec3 GetTargetVelocity() const override { return {30.0f, 0.0f, 0.0f}; }

 private:
  float time_ = 0.0f;
  Vec3 position_;
};

// 500 static boxes beside and above a straight road along +X.
struct BoxField {
  BoxField() {
    def = std::make_unique<kovo::physics::ShapeDef>();
    const std::string xml = R"(<def><shape type="box" width="2" length="2" height="4"/></def>)";
    def->LoadFromText(xml.data(), xml.size());
    for (int i = 0; i < 500; ++i) {
      // Every body gets its own shape built from the one definition, so the XML is parsed once.
      kovo::physics::PhysicsRigidBody* body = factory.CreateRigidBody(factory.CreateShape(def.get(), 0));
      body->SetMotionType(kovo::physics::PhysicsRigidBody::kStatic);
      const float side = (i % 2 == 0) ? 6.0f : -6.0f;
      // Even boxes stand at y 6 to 8 and odd ones at -6 to -4, one every 2 units. Box 5, for
      // example, is at x = 10, y = -6 + 2 = -4.
      body->SetTransform(Vec3(static_cast<float>(i) * 2.0f, side + static_cast<float>(i % 3), 1.0f), Quaternion());
      factory.GetWorld()->AddObject(body);
    }
  }
  // Declared before the factory, and so destroyed after it: the definition outlives the factory
  // that was given its pointer.
  std::unique_ptr<kovo::physics::ShapeDef> def;
  kovo::physics::PhysicsFactory factory;
};

// A chase controller 8 m behind and 2 m above its target, probing the box field.
void SetUpChase(CarCameraCtrl& ctrl, BoxField& field) {
  ctrl.SetOffsets(8.0f, 2.0f, 0.0f, 0.0f, 0.0f);
  ctrl.SetWorld(field.factory.GetWorld());
  ctrl.SetProbeFrame({0.5f, 1.0f, 0.6f});
  ctrl.SetStabilisationTarget(300);
}

void BM_ChaseControllerRays(benchmark::State& state) {
  BoxField field;
  // One target per side. With a shared one, each side's steps would also move the target the other
  // side is following.
  DrivingTarget withTarget, withoutTarget;
  CarCameraCtrl tested(&withTarget), plain(&withoutTarget);
  for (CarCameraCtrl* ctrl : {&tested, &plain}) SetUpChase(*ctrl, field);
  // Both controllers got the same offsets, world and probe frame, so this switch is the only
  // difference in their set-up.
  tested.SetTestCollisions(true);
  kovo::bench::RunPaired(
      state, 200,
      kovo::bench::Timed([&] {
        withTarget.Step(20);
        tested.Update(20);
        benchmark::DoNotOptimize(tested.GetRotation());
      }),
      kovo::bench::Timed([&] {
        withoutTarget.Step(20);
        plain.Update(20);
        benchmark::DoNotOptimize(plain.GetRotation());
      }));
  // Must follow RunPaired, which fills in ours_ns.
  state.counters["step_share"] = state.counters["ours_ns"] / kStepNs;
}
BENCHMARK(BM_ChaseControllerRays)->Iterations(30);

// A car the chase set-up follows: the driving target, at speed, sometimes drafting or nitroing.
class DrivingCar : public GameEntity, public ChaseCameraCar {
 public:
  DrivingCar() : GameEntity(nullptr) {
    state.maxSpeed = state.currentTopSpeed = state.physicsTopSpeed = 200.0f;
    // 108 is 30 * 3.6: the velocity below in km/h with a metre as the unit, a little over half of
    // the 200 top speed.
    state.signedSpeed = 108.0f;
    state.linearVelocity = Vec3(30.0f, 0.0f, 0.0f);
  }
  void Step(uint32_t ms) {
    target.Step(ms);
    elapsed += ms;
    // Integer division makes square waves: nitro is on from 2 to 4 s of every 4, drafting from 3
    // to 6 s of every 6. The pair runs through all four combinations and repeats every 12 s.
    state.nitroLevel = (elapsed / 2000) % 2 == 0 ? 0 : 1;
    state.drafting = (elapsed / 3000) % 2 == 1;
  }
  ChaseCarState GetChaseState() const override { return state; }
  kovo::CameraTarget* GetCameraTarget() override { return &target; }
  ChaseCarState state;
  DrivingTarget target;
  uint32_t elapsed = 0;
};

void BM_ChaseFrameWithItsSetUp(benchmark::State& state) {
  BoxField field;
  camera_test::TestClocks clocks;
  level_test::TestLevel level;
  level_test::RecordFixture records;
  camera_test::AddClass(records, "CameraCarDef", camera_test::ChaseKeys());
  level_test::FolderWriter top("Top");
  top.AddEntity("CameraCarDef", camera_test::Entity("chase", camera_test::ChaseKeys()));
  records.Load(top);
  CameraCarDef* def = records.FindAs<CameraCarDef>("chase");
  // Checked before the controller is dereferenced below. SkipWithError only marks the run as
  // failed, so the return is needed as well.
  if (def == nullptr || def->GetController() == nullptr) {
    state.SkipWithError("the chase set-up did not load");
    return;
  }
  CameraDirector director(level.GetCameraManager(), &records.database);
  DrivingCar car;
  def->SetDirector(&director);
  def->SetTarget(&car);
  def->SetActive(true);
  CarCameraCtrl& tested = *def->GetController();
  // SetUpChase is not called on this controller, as it would replace the offsets and stabilisation
  // that the set-up works with; only the world, probe frame and collision test are added.
  tested.SetWorld(field.factory.GetWorld());
  tested.SetProbeFrame({0.5f, 1.0f, 0.6f});
  tested.SetTestCollisions(true);
  DrivingTarget withoutTarget;
  CarCameraCtrl plain(&withoutTarget);
  SetUpChase(plain, field);
  kovo::bench::RunPaired(
      state, 200,
      kovo::bench::Timed([&] {
        // The clocks and the car move first, then the set-up reads the car's state, and the
        // controller updates last, on this step's values. All four calls count towards ours_ns.
        clocks.Advance(20);
        car.Step(20);
        def->Step(20);
        tested.Update(20);
        benchmark::DoNotOptimize(tested.GetRotation());
      }),
      kovo::bench::Timed([&] {
        withoutTarget.Step(20);
        plain.Update(20);
        benchmark::DoNotOptimize(plain.GetRotation());
      }));
  state.counters["step_share"] = state.counters["ours_ns"] / kStepNs;
}
BENCHMARK(BM_ChaseFrameWithItsSetUp)->Iterations(30);

void BM_RailCameraUpdate(benchmark::State& state) {
  std::vector<Vec3> rail;
  // Points one unit apart from x = 0 to 999 cover the target's whole run; y stays within 6 to 10,
  // to one side of its weave.
  for (int i = 0; i < 1000; ++i) rail.push_back(Vec3(static_cast<float>(i), 8.0f + 2.0f * std::sin(i * 0.05f), 3.0f));
  DrivingTarget railTarget, followTarget;
  RailCamera camera(Vec3(), 1.0f, &railTarget, Vec3(), 3, 10.0f, 4.0f, rail);
  kovo::FollowCamera follow(8.0f, 2.0f, 1.0f, &followTarget, Vec3());
  kovo::bench::RunPaired(
      state, 500,
      kovo::bench::Timed([&] {
        railTarget.Step(20);
        camera.Update(20);
        benchmark::DoNotOptimize(camera.GetPosition());
      }),
      kovo::bench::Timed([&] {
        followTarget.Step(20);
        follow.Update(20);
        benchmark::DoNotOptimize(follow.GetPosition());
      }));
}
BENCHMARK(BM_RailCameraUpdate)->Iterations(30);

void BM_PathCameraUpdate(benchmark::State& state) {
  std::vector<Vec3> points;
  // 200 points 5 units apart reach x = 995, again past the target's turning point at 900.
  for (int i = 0; i < 200; ++i) points.push_back(Vec3(static_cast<float>(i) * 5.0f, 10.0f * std::sin(i * 0.1f), 3.0f));
  kovo::ext::SplinePath path(points, {}, {}, 4.0f, 1, 0, 0.0f, 0.0f, 0);
  DrivingTarget pathTarget, followTarget;
  PathCamera camera(80.0f, 1.0f, &pathTarget, Vec3());
  camera.SetPath(&path);
  kovo::FollowCamera follow(8.0f, 2.0f, 1.0f, &followTarget, Vec3());
  kovo::bench::RunPaired(
      state, 500,
      kovo::bench::Timed([&] {
        pathTarget.Step(20);
        camera.Update(20);
        benchmark::DoNotOptimize(camera.GetPosition());
      }),
      kovo::bench::Timed([&] {
        followTarget.Step(20);
        follow.Update(20);
        benchmark::DoNotOptimize(follow.GetPosition());
      }));
}
BENCHMARK(BM_PathCameraUpdate)->Iterations(30);

void BM_PickShotAllBlocked(benchmark::State& state) {
  BoxField field;  // no ground: every shot's ground ray misses
  kovo::scene::Camera sceneCamera;
  kovo::CameraManager manager(&sceneCamera);
  kovo::DirectCamera gameplay(Vec3(), Quaternion(), 1.0f);
  manager.PushController(&gameplay, 0);
  CameraDirector director(&manager, nullptr);
  uint32_t seed = 1;
  // A generator with a fixed start gives the same sequence of picks on each run; the unsigned
  // arithmetic wraps modulo 2^32. The lambda holds seed by reference, so seed is declared before
  // the crash set.
  CrashCameraSet crash(&director, &manager, [&seed] { return seed = seed * 1664525u + 1013904223u; });
  crash.SetWorld(field.factory.GetWorld());
  GameEntity car(nullptr);
  car.SetPosition(Vec3(100.0f, 0.0f, 0.5f));
  // The car is placed and focused before timing starts, so the loop measures PickShot alone.
  crash.OnFocusedCarChanged(&car);
  for (auto _ : state) benchmark::DoNotOptimize(crash.PickShot());
  // There is no paired baseline here, so the share comes from the library's own timing: the
  // inverted rate is time per iteration divided by 0.02 s. A pick of 100 µs reads 0.005.
  state.counters["step_share"] =
      benchmark::Counter(kStepNs * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickShotAllBlocked);

}  // namespace

BENCHMARK_MAIN();
