/*
 * Checks the car body piece by piece: what Build accepts and how it places the wheels, how drive,
 * brake, drag and speed limits are computed, how grip, roll and wreck effects develop, and that
 * extreme states never produce non-finite values. Most tests make a car on the fixture's flat
 * ground, let it run a few frames where wheel contact matters, then set inputs and read the
 * result. MakeCar gives the engine no torque, so a car stays put until a test asks for drive. The
 * drag, ray filter and pose tests need no physics world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "engine/core/game_random.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/tests/car_body_fixture.h"

namespace kovo::cars {
namespace {

using math::Quaternion;
using math::Vec3;
using test::CarBodyWorld;
using test::StandardParams;

// Exact or near comparisons say little about NaN and infinity, so the tests ask for finite
// components directly.
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

using CarBodyTest = CarBodyWorld;

// Each row spoils one field of otherwise good parameters, so a refusal can be put down to that
// field. The cars are built here directly because the fixture's MakeCar expects Build to succeed.
TEST_F(CarBodyTest, BuildRefusesUnusableParameters) {
  struct Case {
    void (*change)(CarPhysicsParams&);
    const char* why;
  };
  const Case cases[] = {
      {[](CarPhysicsParams& p) { p.mass = 0.0f; }, "mass 0 would be a static body"},
      {[](CarPhysicsParams& p) { p.frontWheelRadius = 0.0f; }, "front radius 0 divides the drive force"},
      {[](CarPhysicsParams& p) { p.rearWheelRadius = -0.3f; }, "negative rear radius"},
      {[](CarPhysicsParams& p) { p.maxTravel = 0.0f; }, "no travel"},
      {[](CarPhysicsParams& p) { p.wheelBase = 0.0f; }, "no wheelbase"},
      {[](CarPhysicsParams& p) { p.frontAxleWidth = 0.0f; }, "no front axle"},
      {[](CarPhysicsParams& p) { p.stiffness = std::numeric_limits<float>::infinity(); }, "infinite spring"},
      {[](CarPhysicsParams& p) { p.centreOfMassZ = std::numeric_limits<float>::quiet_NaN(); }, "NaN centre of mass"},
  };
  const int32_t before = factory_.GetLevelWorld()->GetDynamicCount();
  for (const Case& c : cases) {
    // A fresh copy per row, so that the changes do not add up.
    CarPhysicsParams params = StandardParams();
    c.change(params);
    CarPhysicsBody car(tuning);
    EXPECT_FALSE(car.Build(factory_, &chassisDef_, params, {0, 0, 1}, {})) << c.why;
    EXPECT_FALSE(car.IsBuilt()) << c.why;
    EXPECT_EQ(car.GetWheelCount(), 0u) << c.why;
  }
  CarPhysicsBody noShape(tuning);
  EXPECT_FALSE(noShape.Build(factory_, nullptr, StandardParams(), {0, 0, 1}, {})) << "no shape definition";
  physics::ShapeDef empty;
  CarPhysicsBody emptyShape(tuning);
  EXPECT_FALSE(emptyShape.Build(factory_, &empty, StandardParams(), {0, 0, 1}, {})) << "a failed load is empty";
  // A quaternion of length 0 describes no rotation and cannot be normalised.
  CarPhysicsBody zeroRotation(tuning);
  EXPECT_FALSE(zeroRotation.Build(factory_, &chassisDef_, StandardParams(), {0, 0, 1}, {0, 0, 0, 0}));
  // The step comes before the count so that a body whose adding waited for the next step would be
  // noticed too.
  world()->Step(20);
  EXPECT_EQ(factory_.GetLevelWorld()->GetDynamicCount(), before) << "nothing added to the world";
}

TEST_F(CarBodyTest, BuildLaysOutTheWheels) {
  CarPhysicsParams params = StandardParams();
  params.centreOfMassY = -0.2f;  // 200 mm to the front
  params.frontWheelRadius = 0.3f;
  params.rearWheelRadius = 0.35f;
  params.frontAxleWidth = 1.5f;
  auto car = MakeCar(params, {0, 0, 1});
  ASSERT_EQ(car->GetWheelCount(), 4u);
  EXPECT_EQ(car->GetCentreOfMassOffset(), Vec3(0, 0.2f, 0.5f)) << "Forward x word 2 + Up x word 3";
  EXPECT_EQ(car->GetBody()->GetCenterOfMassOffset(), car->GetCentreOfMassOffset());
  // lf = 1.3 + 0.2, lr = -1.3 + 0.2, hf = 0.6 - 0.5, hr = 0.7 - 0.5; Forward is -y, Right -x.
  const Vec3 expected[4] = {{0.75f, -1.5f, 0.1f}, {-0.75f, -1.5f, 0.1f}, {0.8f, 1.1f, 0.2f}, {-0.8f, 1.1f, 0.2f}};
  // Connection points are measured from the centre of mass. For the front wheels x is half of 1.5,
  // y is -1.3 - 0.2 = -1.5, and the height is rest length 0.1 + travel 0.2 + radius 0.3 = 0.6,
  // less the 0.5 of the centre of mass. Wheels 0 and 1 are the front pair, 2 and 3 the rear pair,
  // and the even index is on the +x side.
  for (uint32_t i = 0; i < 4; ++i) {
    const physics::PhysicsWheel& w = *car->GetWheel(i);
    EXPECT_NEAR(w.connectionPoint.x, expected[i].x, 1e-5f) << i;
    EXPECT_NEAR(w.connectionPoint.y, expected[i].y, 1e-5f) << i;
    EXPECT_NEAR(w.connectionPoint.z, expected[i].z, 1e-5f) << i;
    EXPECT_EQ(w.directionChassis, Vec3(0, 0, -1));
    EXPECT_EQ(w.axleChassis, Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(w.radius, i < 2 ? 0.3f : 0.35f);
    EXPECT_FLOAT_EQ(w.restLength, 0.1f);
    EXPECT_FLOAT_EQ(w.travel, 0.2f);
    EXPECT_FLOAT_EQ(w.stiffness, 29430.0f);
    EXPECT_FLOAT_EQ(w.frictionSlip, 0.1f);
    EXPECT_FLOAT_EQ(w.sideRollInfluence, 0.1f);
    EXPECT_FLOAT_EQ(w.forwardRollInfluence, 1.0f);
    EXPECT_FLOAT_EQ(w.maxSuspensionForce, 250000.0f);
  }
  EXPECT_EQ(car->GetBody()->GetCollisionGroup(), 2);
  EXPECT_EQ(car->GetBody()->GetCollisionMask(), 0x147);
  // Bullet stops simulating a body that has gone to sleep, so a parked car must be kept awake to
  // answer its controls.
  EXPECT_FALSE(car->GetBody()->IsDeactivationAllowed());
}

// Both cars are built from the fixture's one chassis definition. If Build wrote the centre of mass
// shift into it, the second car would be shifted twice.
TEST_F(CarBodyTest, TwoCarsOfOneCachedShapeGetTheSameOffset) {
  const Vec3 shapeBefore = chassisDef_.GetShape(0)->position;
  auto first = MakeCar(StandardParams(), {0, 0, 1});
  auto second = MakeCar(StandardParams(), {10, 0, 1});
  EXPECT_EQ(chassisDef_.GetShape(0)->position, shapeBefore) << "the shared definition is not shifted";
  // Both bodies' boxes sit at the same height about their model origins.
  for (const CarPhysicsBody* car : {first.get(), second.get()}) {
    // The chassis box is 0.6 high around z 0.8, so it spans 0.5 to 1.1 above the model origin,
    // which Build puts at 1. No step has run, so neither car has begun to fall.
    btVector3 low, high;
    car->GetBody()->GetBulletBody()->getAabb(low, high);
    EXPECT_NEAR(low.z(), 1.0f + 0.5f, 0.05f);
    EXPECT_NEAR(high.z(), 1.0f + 1.1f, 0.05f);
  }
}

// With the ratio 10 passed to ComputeDriveForce and a torque of 300, full throttle gives 10 x 1 x
// 300 = 3000, and a fifth of that while shifting is 600. In the last row the assist gives 0.5 x
// 2000 = 1000, and neither the engine's 3000 nor the boost of 500 is added to it.
TEST_F(CarBodyTest, DriveForce) {
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  car->SetEngineLimits(800.0f, 7000.0f, 300.0f);
  // The frames settle the wheels on the ground; the boost rows depend on the front wheels being
  // down.
  Run(*car, 5);
  ASSERT_TRUE(car->AllWheelsInContact());
  struct Case {
    float throttle, brake, boost, assistFactor, assistForce;
    bool shifting;
    float expected;
    const char* why;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, 3000.0f, "ratio x throttle x torque"},
      {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, 600.0f, "a fifth while shifting"},
      {-1.0f, 0.0f, 0.0f, 0.0f, 0.0f, true, -3000.0f, "no cut while reversing"},
      {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, false, 0.0f, "braking: no drive"},
      {1.0f, 0.5f, 500.0f, 0.0f, 0.0f, false, 500.0f, "boost still added with both front wheels down"},
      {1.0f, 0.0f, 500.0f, 0.0f, 0.0f, false, 3500.0f, "boost added"},
      {1.0f, 0.0f, 500.0f, 0.5f, 2000.0f, false, 1000.0f, "the assist replaces the engine"},
  };
  for (const Case& c : cases) {
    // Every input is set in each pass, so no row inherits a value from the one before.
    car->SetThrottle(c.throttle);
    car->SetBrake(c.brake);
    car->SetBoostForce(c.boost);
    car->SetAssistFactor(c.assistFactor);
    car->SetAssistForce(c.assistForce);
    EXPECT_FLOAT_EQ(car->ComputeDriveForce(10.0f, c.shifting), c.expected) << c.why;
  }
}

// The wheel's engine force is the drive force over its radius, halved between the two wheels of an
// axle. With all wheels driven, the axle shares are 0.5 / (0.3 + 0.5) = 0.625 and 0.3 / 0.8 =
// 0.375, so the radius cancels out and every wheel gets 500. The brake of 400 is split evenly, 100
// a wheel, whichever wheels are driven.
TEST_F(CarBodyTest, DriveAndBrakeDistribution) {
  CarPhysicsParams params = StandardParams();
  params.frontWheelRadius = 0.3f;
  params.rearWheelRadius = 0.5f;
  auto car = MakeCar(params, {0, 0, 1});
  struct Case {
    int32_t wheels;
    float front, rear;
    const char* why;
  };
  // F = 800: rear 0.5 F / 0.5 = 800; front 0.5 F / 0.3; all: shares 0.625 rear, 0.375 front.
  const Case cases[] = {
      {1, 0.0f, 800.0f, "rear drive"},
      {2, 0.5f * 800.0f / 0.3f, 0.0f, "front drive"},
      {3, 0.375f * 0.5f * 800.0f / 0.3f, 0.625f * 0.5f * 800.0f / 0.5f, "all-wheel drive by radii"},
      {0, 0.0f, 0.0f, "no drive wheels"},
  };
  // The rows share one car, so the zeros also prove that a wheel no longer driven loses the force
  // of the previous row.
  for (const Case& c : cases) {
    car->SetDriveWheels(c.wheels);
    car->DistributeDriveAndBrake(800.0f, 400.0f);
    for (uint32_t i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(car->GetWheel(i)->engineForce, i < 2 ? c.front : c.rear) << c.why << " wheel " << i;
      EXPECT_FLOAT_EQ(car->GetWheel(i)->brake, 100.0f) << c.why;
    }
  }
  // With equal radii both axle shares are 0.5, so each wheel carries 0.5 x 0.5 x 800 = 200 before
  // the division by the radius.
  CarPhysicsParams equal = StandardParams();
  auto even = MakeCar(equal, {10, 0, 1});
  even->SetDriveWheels(3);
  even->DistributeDriveAndBrake(800.0f, 0.0f);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(even->GetWheel(i)->engineForce, 200.0f / 0.33f) << "a quarter each, over the radius";
  }
}

// Drag points against the velocity. At 30 m/s (108 km/h) a tenth would be 3, but the cap stops it
// at a tenth of 100 km/h: 27.78 / 10 = 2.778. A NaN in the result would fail these comparisons, so
// the last row also shows that it does not spread.
TEST(CarBodyDragTest, Drag) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec3 v, expected;
    const char* why;
  };
  const Case cases[] = {
      {{0.4f, 0, 0}, {0, 0, 0}, "below 0.5 m/s"},
      {{10, 0, 0}, {-1, 0, 0}, "a tenth of the speed"},
      {{0, 30, 0}, {0, -2.777778f, 0}, "capped above 100 km/h"},
      {{3, 4, nan}, {-0.3f, -0.4f, 0}, "a NaN height counts as 0"},
  };
  for (const Case& c : cases) {
    const Vec3 drag = CarPhysicsBody::ComputeDrag(c.v);
    EXPECT_NEAR(drag.x, c.expected.x, 1e-5f) << c.why;
    EXPECT_NEAR(drag.y, c.expected.y, 1e-5f) << c.why;
    EXPECT_NEAR(drag.z, c.expected.z, 1e-5f) << c.why;
  }
}

// The limits are 180 km/h = 50 m/s and 36 km/h = 10 m/s. Reaching the maximum engages a hold, and
// from then on the speed is kept from dropping below the minimum, even under braking. In reverse
// the cap comes from the car parameters' 240 km/h instead: 240 x 0.2 / 3.6 = 13.3 m/s.
TEST_F(CarBodyTest, LimitSpeed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  Run(*car, 5);
  ASSERT_TRUE(car->AllWheelsInContact());
  struct Case {
    float maxKmh, minKmh, throttle, brake;
    bool holdBefore;
    Vec3 v;
    float expectedSpeed;  // m/s; negative: velocity unchanged
    bool holdAfter;
    const char* why;
  };
  const Case cases[] = {
      {180.0f, 36.0f, 1.0f, 0.0f, false, {0, -60, 0}, 50.0f, true, "capped at the maximum, hold engaged"},
      {180.0f, 36.0f, 1.0f, 1.0f, true, {0, -5, 0}, 10.0f, true, "held: braking cannot go below the minimum"},
      {180.0f, 36.0f, 1.0f, 1.0f, false, {0, -5, 0}, -1.0f, false, "no hold: braking slows freely"},
      {180.0f, 36.0f, -1.0f, 0.0f, false, {0, 20, 0}, 240.0f * 0.2f / 3.6f, true, "reversing: a fifth of MaxSpeedKmH"},
      {0.0f, 0.0f, 1.0f, 0.0f, false, {0, -5, 0}, 0.0f, true, "no limits set yet: held at rest"},
      {180.0f, 36.0f, 1.0f, 0.0f, true, {0, 0, 0}, 0.0f, true, "stopped dead with the hold: stays finite at rest"},
      {180.0f, 36.0f, 1.0f, 0.0f, true, {nan, 0, 0}, -1.0f, true, "NaN velocity left alone"},
  };
  for (const Case& c : cases) {
    car->SetSpeedLimits(c.maxKmh, c.minKmh);
    car->SetThrottle(c.throttle);
    car->SetBrake(c.brake);
    // The hold outlives a call, so it is cleared for each row. Rows that need it get it the way a
    // drive would, by being capped from 100 m/s.
    car->ClearSpeedHold();
    if (c.holdBefore) {
      car->GetBody()->SetLinearVelocity({0, -100, 0});
      car->LimitSpeed();
    }
    car->GetBody()->SetLinearVelocity(c.v);
    car->LimitSpeed();
    const Vec3 after = car->GetBody()->GetLinearVelocity();
    // A negative expected speed asks for an exactly unchanged velocity. The NaN row skips that
    // comparison, as NaN never equals itself, and checks just the hold.
    if (c.expectedSpeed >= 0.0f) {
      EXPECT_NEAR(after.Length(), c.expectedSpeed, 1e-3f) << c.why;
      EXPECT_TRUE(Finite(after)) << c.why;
    } else if (Finite(c.v)) {
      EXPECT_EQ(after, c.v) << c.why;
    }
    EXPECT_EQ(car->IsSpeedHoldEngaged(), c.holdAfter) << c.why;
  }
  // The last row leaves the hold engaged, so Reset has something to clear here.
  car->Reset();
  EXPECT_FALSE(car->IsSpeedHoldEngaged());
}

// FilterHit rejects a hit by clearing its object, and may replace the normal of a hit it keeps.
// Surface flags are combined with the material id, so the ramp row shows that id 19 still counts
// as road with a flag set.
TEST(CarRayFilterTest, Hits) {
  struct Case {
    int32_t material;
    bool kept;
    Vec3 normal;
    const char* why;
  };
  const Vec3 n(0.6f, 0, 0.8f);
  const Case cases[] = {
      {0, true, n, "road"},
      {19 | kSurfaceRamp, true, n, "ramp road"},
      {20, false, n, "wall"},
      {30, false, n, "last wall id"},
      {40, false, n, "any id above the chassis ids"},
      {kChassisMaterial, true, n, "a car chassis is ground"},
      {kPlayerChassisMaterial, true, n, "the player's chassis too"},
      {3 | kSurfaceNoWheels, true, {0, 0, 1}, "no-wheels surface: the unit reversed ray"},
  };
  // The ray runs straight down from z 5 to z 1, so reversed and made unit length it is (0, 0, 1),
  // unlike the slanted normal n.
  const Vec3 ray[2] = {{1, 2, 5}, {1, 2, 1}};
  CarRayFilter filter;
  // The hit needs a non-null object to start with; this address serves as one and is just compared
  // with null here.
  int dummy = 0;
  for (const Case& c : cases) {
    physics::PhysicsRayHit hit;
    hit.object = reinterpret_cast<physics::PhysicsObject*>(&dummy);
    hit.material = c.material;
    hit.normal = n;
    filter.FilterHit(ray, hit);
    EXPECT_EQ(hit.object != nullptr, c.kept) << c.why;
    if (c.kept) {
      EXPECT_TRUE(math::NearlyEqual(hit.normal, c.normal)) << c.why;
    }
  }
}

// The suspension length is written straight into the wheel, so no physics step is needed. A length
// of 0.53 gives 0.1 and passes; 0.43 gives 0 and is raised to 0.02; 0.7 gives 0.27 and is cut to
// 0.16.
TEST_F(CarBodyTest, VisualWheelPositionClamps) {
  auto car = MakeCar(StandardParams(), {0, 0, 1});
  physics::PhysicsWheel& wheel = *car->GetWheel(0);
  // o = length - 0.43, clamped to [0.1 - 0.08, 0.1 + 0.06].
  struct Case {
    float length, offset;
    const char* why;
  };
  const Case cases[] = {{0.53f, 0.1f, "inside"}, {0.43f, 0.02f, "clamped up"}, {0.7f, 0.16f, "clamped down"}};
  for (const Case& c : cases) {
    wheel.suspensionLength = c.length;
    const Vec3 p = car->GetVisualWheelPosition(0);
    // The connection point is relative to the centre of mass, so its offset is added back to get a
    // position in the model's space.
    const Vec3 expected = car->GetCentreOfMassOffset() + wheel.connectionPoint + Vec3(0, 0, -(0.43f + c.offset));
    EXPECT_NEAR(p.z, expected.z, 1e-5f) << c.why;
    EXPECT_NEAR(p.x, expected.x, 1e-5f) << c.why;
  }
  // An index past the four wheels gives the zero vector.
  EXPECT_EQ(car->GetVisualWheelPosition(7), Vec3::Zero);
}

// Mode 1 starts a recovery from a tenth of the grip that rises evenly to full over 2000 ms. The
// factor is applied when the slip is set, so the test sets it again after each run. At 1000 ms it
// is 0.1 + 0.9 x 0.5 = 0.55, so 2.0 becomes 1.1.
TEST_F(CarBodyTest, GripRecoversOver2000Ms) {
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  car->SetGripRecovery(1);
  car->SetWheelFrictionSlip(0, 2.0f);
  EXPECT_FLOAT_EQ(car->GetWheel(0)->frictionSlip, 0.2f) << "a tenth at once";
  Run(*car, 50);  // 1000 ms
  car->SetWheelFrictionSlip(0, 2.0f);
  // One 20 ms frame changes the slip by 2.0 x 0.9 x 0.01 = 0.018, so the tolerance allows for
  // being one frame off.
  EXPECT_NEAR(car->GetWheel(0)->frictionSlip, 2.0f * (0.1f + 0.9f * 0.5f), 0.02f) << "halfway";
  Run(*car, 50);
  car->SetWheelFrictionSlip(0, 2.0f);
  EXPECT_FLOAT_EQ(car->GetWheel(0)->frictionSlip, 2.0f) << "full grip after 2000 ms";
  // Mode 0 straight after mode 1 ends a recovery that has hardly begun.
  car->SetGripRecovery(1);
  car->SetGripRecovery(0);
  car->SetWheelFrictionSlip(1, 2.0f);
  EXPECT_FLOAT_EQ(car->GetWheel(1)->frictionSlip, 2.0f) << "any other mode: full grip";
}

TEST_F(CarBodyTest, RollBlendRestarts) {
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  car->SetRollTarget(0.3f);
  EXPECT_TRUE(car->GetRollBlend().active);
  EXPECT_FLOAT_EQ(car->GetRollBlend().current, 0.0f);
  EXPECT_EQ(car->GetRollBlend().duration, 300);
  car->GetBody()->SetLinearVelocity({0, -20, 0});
  // Five frames are 100 ms, a third of the blend, so it is still under way when the target
  // changes.
  Run(*car, 5);
  EXPECT_GT(car->GetRollBlend().current, 0.0f);
  car->SetRollTarget(0.5f);
  EXPECT_GT(car->GetRollBlend().current, 0.0f) << "a new non-zero target does not restart";
  // Passing through 0 is what makes the next target start a new blend; going from 0.3 to 0.5 kept
  // the progress.
  car->SetRollTarget(0.0f);
  const Quaternion before = car->GetBody()->GetRotation();
  car->GetBody()->SetAngularVelocity({0, 0, 0});
  car->SetRollTarget(0.2f);
  EXPECT_FLOAT_EQ(car->GetRollBlend().current, 0.0f) << "after 0 the blend restarts from 0";
  EXPECT_TRUE(car->GetRollBlend().active);
  (void)before;
  car->StartCollisionHelper();
  car->SetRollTarget(0.4f);
  EXPECT_FLOAT_EQ(car->GetRollBlend().current, 0.0f) << "the collision helper clears the target";
}

// Changing the mode, on or off, kicks the car upwards at a random front wheel. The impulse is 1200
// x 2.5 = 3000 plus 0 to 999, so a car at rest gains between 2.5 and about 3.33 m/s.
TEST_F(CarBodyTest, WreckedModeBumpsASeededFrontWheel) {
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  Run(*car, 50);
  ASSERT_TRUE(car->AllWheelsInContact());
  for (bool on : {true, false}) {
    // The same seed is used twice: first the test draws the wheel and the extra impulse, then the
    // car makes the same draws. The order counts, so another draw added before these two in
    // SetWreckedMode would break the match.
    GameRandom::Seed(1234);
    const uint32_t pick = GameRandom::Step() & 1;
    const uint32_t draw = GameRandom::Step();
    const float impulse = 1200.0f * 2.5f + static_cast<float>((draw & 0x7FFFFFFF) % 1000);
    GameRandom::Seed(1234);
    car->GetBody()->SetLinearVelocity({0, 0, 0});
    car->GetBody()->SetAngularVelocity({0, 0, 0});
    car->SetWreckedMode(on);
    EXPECT_EQ(car->GetWreckedMode(), on);
    // The gain is the same for either wheel, so the pick appears just in the message.
    EXPECT_NEAR(car->GetBody()->GetLinearVelocity().z, impulse / 1200.0f, 1e-3f) << "wheel " << pick << " on " << on;
    EXPECT_FLOAT_EQ(car->GetBody()->GetLinearDamping(), on ? 0.7f : 0.0f);
    EXPECT_FLOAT_EQ(car->GetBody()->GetAngularDamping(), on ? 0.6f : 0.0f);
  }
  car->GetBody()->SetLinearVelocity({0, 0, 0});
  car->SetWreckedMode(false);
  EXPECT_EQ(car->GetBody()->GetLinearVelocity().z, 0.0f) << "no change: nothing happens";
  // A wheel off the ground is not bumped.
  car->Teleport({0, 0, 5}, {});
  // One frame in the air lets the wheels lose the contact they had before the teleport. The
  // velocity gained by falling is zeroed below so that any speed left would be the bump's.
  Run(*car, 1);
  GameRandom::Seed(99);
  car->GetBody()->SetLinearVelocity({0, 0, 0});
  car->SetWreckedMode(true);
  EXPECT_EQ(car->GetBody()->GetLinearVelocity().z, 0.0f);
}

// The influences set by the caller hold while a wheel touches the ground, and a single airborne
// frame brings them to 0.
TEST_F(CarBodyTest, WheelOffTheGroundHasNoRollInfluence) {
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  car->SetSideRollInfluence(0.5f);
  car->SetForwardRollInfluence(0.8f);
  Run(*car, 10);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_GT(car->GetWheel(i)->forwardRollInfluence, 0.0f);
  car->Teleport({0, 0, 10}, {});
  Run(*car, 1);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(car->GetWheel(i)->sideRollInfluence, 0.0f);
    EXPECT_EQ(car->GetWheel(i)->forwardRollInfluence, 0.0f);
  }
}

TEST_F(CarBodyTest, TeleportMarksWheelsMoved) {
  auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
  Run(*car, 5);
  // GetPosition gives the model origin, so the teleport target is read back unchanged although
  // Bullet holds the centre of mass.
  car->Teleport({3, 4, test::kRestHeight}, Quaternion::FromAxisAngle({0, 0, 1}, 0.5f));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(car->GetWheel(i)->ownerFlag);
  EXPECT_TRUE(math::NearlyEqual(car->GetBody()->GetPosition(), Vec3(3, 4, test::kRestHeight)));
  EXPECT_FLOAT_EQ(car->ComputeEngineRpm(), 800.0f) << "moved wheels give no rpm: the idle value";
}

// PreStep casts the probe, and the world is not stepped, so the car stays at its height. The
// centre of mass is 0.5 above the origin, which makes 3 into 3.5. From 100 the ground is out of
// reach, and the probe reports its full length of 30, an upward normal and the ray's end at 70.5.
TEST_F(CarBodyTest, GroundProbe) {
  auto car = MakeCar(StandardParams(), {0, 0, 3});
  car->PreStep(20);
  const GroundProbe& probe = car->GetGroundProbe();
  EXPECT_EQ(probe.object, ground_);
  EXPECT_NEAR(probe.distance, 3.5f, 1e-3f) << "from the centre of mass";
  car->Teleport({0, 0, 100}, {});
  car->PreStep(20);
  EXPECT_EQ(car->GetGroundProbe().object, nullptr);
  EXPECT_EQ(car->GetGroundProbe().normal, Vec3::Up);
  EXPECT_FLOAT_EQ(car->GetGroundProbe().distance, 30.0f);
  EXPECT_NEAR(car->GetGroundProbe().point.z, 100.5f - 30.0f, 1e-3f);
}

// Each degenerate case ends with a finite transform and finite velocities.
TEST_F(CarBodyTest, DegenerateCasesStayFinite) {
  struct Case {
    void (*setup)(CarPhysicsBody&, CarTuning&);
    const char* why;
  };
  const Case cases[] = {
      {[](CarPhysicsBody& c, CarTuning&) { c.SetRollTarget(0.5f); }, "roll while standing still"},
      {[](CarPhysicsBody& c, CarTuning&) {
         c.SetRollTarget(0.5f);
         // The velocity is parallel to the up axis, so no direction perpendicular to both is
         // defined.
         c.Teleport({0, 0, 5}, {});
         c.GetBody()->SetLinearVelocity({0, 0, 8});
       },
       "roll while moving along the body's up axis"},
      {[](CarPhysicsBody& c, CarTuning& t) {
         t.minFallingSpeedToAssistLandingKmh = 1.0f;
         t.landingHelperStrengthPercent = 1.0f;
         t.landingHelperDurationMs = 500;
         // At 15 m/s the 3 m drop takes about 0.2 s, so the car touches down within the 20 frames
         // that follow, with no horizontal heading to align to.
         c.Teleport({0, 0, 3}, {});
         c.GetBody()->SetLinearVelocity({0, 0, -15});
       },
       "landing alignment of a vertical fall"},
      {[](CarPhysicsBody& c, CarTuning&) {
         c.SetSpeedLimits(100.0f, 50.0f);
         c.GetBody()->SetLinearVelocity({0, -200, 0});
         // The row relies on this pre-step, at a speed far above 100 km/h, to engage the hold
         // before the car is stopped.
         c.PreStep(20);
         c.GetBody()->SetLinearVelocity({0, 0, 0});
       },
       "speed hold with a car stopped dead"},
      {[](CarPhysicsBody& c, CarTuning&) { c.GetBody()->SetLinearVelocity({std::nanf(""), 0, 0}); },
       "a NaN velocity"},
      {[](CarPhysicsBody& c, CarTuning&) { c.GetBody()->SetAngularVelocity({0, std::numeric_limits<float>::infinity(), 0}); },
       "an infinite spin"},
      {[](CarPhysicsBody& c, CarTuning&) {
         c.SetThrottle(1.0f);
         c.SetEngineLimits(800.0f, 7000.0f, 300.0f);
         c.GetGearbox().Setup({0.5f, 1.0f}, 0.0f, 800.0f, 7000.0f, 6500.0f, 0.0f, 100);
       },
       "a gearbox without speed or radius"},
  };
  for (const Case& c : cases) {
    CarTuning& t = tuning;
    // The tuning is reset in place, since the cars refer to the fixture's object, and the settings
    // of one row must not reach the next.
    t = CarTuning();
    auto car = MakeCar(StandardParams(), {0, 0, test::kRestHeight});
    car->SetEngineLimits(800.0f, 7000.0f, 0.0f);
    Run(*car, 10);
    c.setup(*car, t);
    Run(*car, 20);
    const physics::PhysicsRigidBody& body = *car->GetBody();
    EXPECT_TRUE(Finite(body.GetPosition())) << c.why;
    EXPECT_TRUE(Finite(body.GetRotation())) << c.why;
    // A zero or unnormalised quaternion is finite as well, so the length is checked separately.
    EXPECT_NEAR(body.GetRotation().Length(), 1.0f, 1e-4f) << c.why;
    EXPECT_TRUE(Finite(body.GetLinearVelocity())) << c.why;
    EXPECT_TRUE(Finite(body.GetAngularVelocity())) << c.why;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(car->GetWheel(i)->engineForce)) << c.why;
  }
}

// The pose needs a sideways direction from the points of each axle and a forward direction between
// the axles. Four equal points give neither; two axles in one place give a sideways direction but
// no forward one.
TEST(CarPoseTest, CoincidentPointsGiveNoPose) {
  // Unusual starting values, so that any write to the outputs of a failed call would show.
  Quaternion q(1, 2, 3, 4);
  Vec3 centre(7, 7, 7);
  const Vec3 p(1, 1, 1);
  EXPECT_FALSE(CarPhysicsBody::ComputePoseFromFourPoints(p, p, p, p, q, centre));
  EXPECT_FALSE(CarPhysicsBody::ComputePoseFromFourPoints({0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, q, centre))
      << "both axles in one place";
  EXPECT_EQ(q, Quaternion(1, 2, 3, 4)) << "outputs untouched";
  // The standard layout: rear right, rear left, front right, front left give the identity.
  ASSERT_TRUE(CarPhysicsBody::ComputePoseFromFourPoints({-0.8f, 1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, -1.3f, 0},
                                                        {0.8f, -1.3f, 0}, q, centre));
  EXPECT_TRUE(math::NearlyEqual(centre, Vec3(0, 0, 0)));
  // An identity turn leaves forward at -y and up at +z.
  const Vec3 forward = Quaternion::Rotate(q, Vec3::Forward);
  EXPECT_NEAR(forward.y, -1.0f, 1e-5f);
  EXPECT_NEAR(Quaternion::Rotate(q, Vec3::Up).z, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace kovo::cars
