// The delta-gravity curve flown in a physics world: a body leaving a ramp at the key's speed,
// under the world's gravity plus the car's extra pull, lands at the key's distance.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>

#include "game/race/global_params.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;

// Launches a unit sphere from the origin at speed along the ramp's angle in the x-z plane, with
// gravity (0, 0, gravityZ), no damping and a 1 ms step, and answers the x where it comes back
// down to z = 0 (interpolated within the last step).
float LandingDistance(float speed, float angle, float gravityZ) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, 0, gravityZ));

  btSphereShape shape(0.5f);
  btVector3 inertia(0, 0, 0);
  shape.calculateLocalInertia(1.0f, inertia);
  btDefaultMotionState motion;
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, &motion, &shape, inertia);
  info.m_linearDamping = 0.0f;
  info.m_angularDamping = 0.0f;
  btRigidBody body(info);
  body.setActivationState(DISABLE_DEACTIVATION);
  body.setLinearVelocity(btVector3(speed * std::cos(angle), 0, speed * std::sin(angle)));
  world.addRigidBody(&body);

  btVector3 previous = body.getCenterOfMassPosition();
  float landing = -1.0f;
  for (int step = 0; step < 120000; ++step) {
    world.stepSimulation(0.001f, 0);
    const btVector3 now = body.getCenterOfMassPosition();
    if (step > 0 && now.z() <= 0.0f && previous.z() > 0.0f) {
      const float t = previous.z() / (previous.z() - now.z());
      landing = previous.x() + (now.x() - previous.x()) * t;
      break;
    }
    previous = now;
  }
  world.removeRigidBody(&body);
  return landing;
}

TEST(DeltaGravityFlight, EachKeyLandsTheJumpAtItsDistance) {
  const float g = -10.0f;
  const float theta = 45.0f * kDeg;
  const kovo::math::Curve curve = GlobalParams::BuildDeltaGravityCurve({45, 30, 60, 72, 144}, g);
  ASSERT_EQ(curve.GetKeyCount(), 16u);
  for (size_t i : {1u, 3u, 5u, 9u, 15u}) {
    const kovo::math::Curve::Key key = curve.GetKey(i);
    const float speed = key.x / 3.6f;
    const float distance = key.x >= 144.0f ? 60.0f : 30.0f + 30.0f * (speed - 20.0f) / 20.0f;
    // The car's extra pull is -Up x y on top of the world's gravity.
    const float landed = LandingDistance(speed, theta, g - key.y);
    // The step's error grows with the speed: a few centimetres per metre per second.
    EXPECT_NEAR(landed, distance, 0.002f * distance + 0.002f * speed) << "key " << i << " at " << key.x << " km/h";
  }
}

}  // namespace
