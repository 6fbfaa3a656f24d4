/*
 * Throws, drives and parks a car on the fixture's ground plane and checks when the landing help,
 * the collision helper and the magnet surface pull take effect. The car body reads the fixture's
 * tuning while it runs, so a test can change a helper's strength or duration between calls. A test
 * that needs a fresh or different ground destroys the world and builds it again, after the
 * previous car is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/cars/car_physics_body.h"
#include "game/cars/tests/car_body_fixture.h"

namespace kovo::cars {
namespace {

using math::Quaternion;
using math::Vec3;

using CarAssistTest = test::CarBodyWorld;

// What one throw showed; the two flags latch over its frames, since a helper may be active in just
// a few of them.
struct Landing {
  bool jumpAssistSeen = false;
  bool landingHelperSeen = false;
  float largestFall = 0.0f;  // m/s, after the assist cut in
  float tilt = 0.0f;         // the body's up axis against the world's, at the end
};

// A car thrown nose-up forward and down onto the plane, with or without the landing help.
Landing Throw(test::CarBodyWorld& scene, float strength) {
  scene.tuning.minHeightToConsiderAsJump = 100.0f;
  // 7.2 km/h is 2 m/s, so the 6 m/s fall given below is well over the threshold.
  scene.tuning.minFallingSpeedToAssistLandingKmh = 7.2f;
  scene.tuning.landingHelperStrengthPercent = strength;
  scene.tuning.landingHelperDurationMs = 600;
  auto car = scene.MakeCar(test::StandardParams(), {0, 0, test::kRestHeight});
  car->Teleport({0, 0, 2.5f}, Quaternion::FromAxisAngle({1, 0, 0}, 0.3f));
  car->GetBody()->SetLinearVelocity({0, -15, -6});
  Landing result;
  // 60 frames of 20 ms are 1.2 s: the drop from 2.5 m takes about 0.3 s, which leaves time for the
  // 600 ms helper to finish before the tilt is read.
  for (int frame = 0; frame < 60; ++frame) {
    car->PreStep(20);
    scene.world()->Step(20);
    result.jumpAssistSeen |= car->IsJumpAssistActive();
    result.landingHelperSeen |= car->GetLandingHelper().current > 0.0f;
  }
  const Vec3 up = Quaternion::Rotate(car->GetBody()->GetRotation(), Vec3::Up);
  // Rounding can put up.z slightly above 1, where acos would give NaN.
  result.tilt = std::acos(std::fmin(1.0f, up.z));
  return result;
}

TEST_F(CarAssistTest, LandingHelpAlignsTheCarWithTheRoad) {
  const Landing helped = Throw(*this, 1.0f);
  EXPECT_TRUE(helped.jumpAssistSeen) << "airborne long enough at speed";
  EXPECT_TRUE(helped.landingHelperSeen) << "touching down starts the landing helper";
  // Throw has already destroyed its car, so the world can go; the second throw starts from an
  // untouched plane.
  factory_.DestroyWorld();
  MakeGround(0.0f, 0);
  const Landing plain = Throw(*this, 0.0f);
  EXPECT_FALSE(plain.landingHelperSeen);
  EXPECT_LT(helped.tilt, 0.05f);
}

TEST_F(CarAssistTest, CollisionHelperNeedsSpeed) {
  tuning.minSpeedToAssistCollisionKmh = 50.0f;
  tuning.collisionHelperStrengthPercent = 0.5f;
  tuning.collisionHelperDurationMs = 400;
  auto car = MakeCar(test::StandardParams(), {0, 0, test::kRestHeight});
  Run(*car, 2);
  car->StartCollisionHelper();
  EXPECT_FALSE(car->GetCollisionHelper().active) << "too slow";
  // 20 m/s is 72 km/h, above the 50 km/h minimum.
  car->GetBody()->SetLinearVelocity({0, -20, 0});
  Run(*car, 1);
  car->StartCollisionHelper();
  EXPECT_TRUE(car->GetCollisionHelper().active);
  EXPECT_FLOAT_EQ(car->GetCollisionHelper().current, 0.15f);
  // The duration changes after the car was built and still counts, as the helper takes it from the
  // tuning when it starts. Reset comes first so that the helper started above cannot be mistaken
  // for a new one.
  tuning.collisionHelperDurationMs = 0;
  car->Reset();
  car->StartCollisionHelper();
  EXPECT_FALSE(car->GetCollisionHelper().active) << "a duration of 0 leaves it inactive at 0";
  EXPECT_FLOAT_EQ(car->GetCollisionHelper().current, 0.0f);
}

TEST_F(CarAssistTest, MagnetSurfaceWithoutMaximumSpeedGivesNoAdhesion) {
  factory_.DestroyWorld();
  MakeGround(0.0f, kSurfaceMagnet | 2);
  CarPhysicsParams params = test::StandardParams();
  // With a top speed of 0 the car's share of it is undefined, hence the check for a finite pull
  // before the one for plain gravity.
  params.maxSpeedKmh = 0.0f;
  auto car = MakeCar(params, {0, 0, test::kRestHeight});
  car->GetBody()->SetLinearVelocity({0, -20, 0});
  Run(*car, 5);
  EXPECT_TRUE(std::isfinite(car->GetAdhesiveGravity().z));
  EXPECT_NEAR(car->GetAdhesiveGravity().z, -9.81f, 1e-4f) << "the world's gravity";
  // The car's body lives in the factory's world, so the car goes before the world does.
  car.reset();

  factory_.DestroyWorld();
  MakeGround(0.0f, kSurfaceMagnet | 2);
  auto fast = MakeCar(test::StandardParams(), {0, 0, test::kRestHeight});
  fast->SetSpeedLimits(1000.0f, 0.0f);
  // 240 km/h in m/s, the maximum speed of the standard parameters.
  fast->GetBody()->SetLinearVelocity({0, -240.0f / 3.6f, 0});
  fast->PreStep(20);
  world()->Step(20);
  ASSERT_GT(fast->GetWheelsInContact(), 0u);
  // At top speed the pull is along the body's down axis, at full strength.
  EXPECT_NEAR(fast->GetAdhesiveGravity().Length(), 9.81f, 0.5f);
}

}  // namespace
}  // namespace kovo::cars
