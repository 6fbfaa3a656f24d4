// The car body checked against Bullet itself: its own raycast vehicle for the wheel geometry, the
// chassis Bullet reports at rest and under drive, and Bullet's matrix-to-rotation conversion.

#include <gtest/gtest.h>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <cmath>
#include <memory>

#include "engine/ext/bullet_convert.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/tests/car_body_fixture.h"

namespace kovo::cars {
namespace {

using math::Quaternion;
using math::Vec3;
using physics::FromBullet;
using physics::ToBullet;

// Bullet's chassis speed along the ground (the vertical part carries the last suspension impulse).
float GroundSpeed(const CarPhysicsBody& car) {
  const btVector3& v = car.GetBody()->GetBulletBody()->getLinearVelocity();
  return std::hypot(v.x(), v.y());
}

class CarBodyBulletTest : public test::CarBodyWorld {
 protected:
  void SetUp() override {}
};

// Bullet's vehicle with the same connection points, direction, axle and radius; its rest length
// is the body's full reach (rest length + travel + radius), as Bullet's ray is rest length + radius.
TEST_F(CarBodyBulletTest, WheelContactsMatchBulletsRaycastVehicle) {
  for (float tiltDegrees : {0.0f, 10.0f}) {
    SCOPED_TRACE(tiltDegrees);
    factory_.DestroyWorld();
    MakeGround(tiltDegrees * 3.14159265f / 180.0f, 0);
    // Both cars stand on the tilted plane; the reference is 10 m further along the tilt axis.
    const Quaternion rotation = groundTilt_;
    const Vec3 up = Quaternion::Rotate(rotation, Vec3::Up);
    const Vec3 position = up * 0.25f;
    auto car = MakeCar(test::StandardParams(), position, rotation);
    car->PreStep(0);
    car->Update(world(), 0.0f);

    btSphereShape sphere(0.1f);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &sphere);
    btRigidBody chassis(info);
    const Vec3 offset(0, 10, 0);
    chassis.setWorldTransform(btTransform(physics::ToBulletBasis(rotation),
                                          ToBullet(car->GetBody()->GetCenterOfMassPosition() + offset)));
    btDefaultVehicleRaycaster raycaster(world()->GetBulletWorld());
    btRaycastVehicle::btVehicleTuning bulletTuning;
    btRaycastVehicle vehicle(bulletTuning, &chassis, &raycaster);
    for (uint32_t i = 0; i < 4; ++i) {
      const physics::PhysicsWheel& w = *car->GetWheel(i);
      vehicle.addWheel(ToBullet(w.connectionPoint), ToBullet(w.directionChassis), ToBullet(w.axleChassis),
                       w.restLength + w.travel + w.radius, w.radius, bulletTuning, i < 2);
    }
    for (int i = 0; i < 4; ++i) {
      vehicle.updateWheelTransform(i, false);
      vehicle.rayCast(vehicle.getWheelInfo(i));
      const btWheelInfo& reference = vehicle.getWheelInfo(i);
      const physics::PhysicsWheel& w = *car->GetWheel(static_cast<uint32_t>(i));
      ASSERT_TRUE(reference.m_raycastInfo.m_isInContact) << i;
      ASSERT_TRUE(w.rayHit) << i;
      const Vec3 point = FromBullet(reference.m_raycastInfo.m_contactPointWS) - offset;
      const Vec3 normal = FromBullet(reference.m_raycastInfo.m_contactNormalWS);
      EXPECT_NEAR(w.contactPoint.x, point.x, 1e-4f) << i;
      EXPECT_NEAR(w.contactPoint.y, point.y, 1e-4f) << i;
      EXPECT_NEAR(w.contactPoint.z, point.z, 1e-4f) << i;
      EXPECT_NEAR(math::Dot(w.contactNormal, normal), 1.0f, 1e-5f) << i;
      EXPECT_TRUE(math::NearlyEqual(w.hardPoint + offset, FromBullet(reference.m_raycastInfo.m_hardPointWS)) ||
                  (w.hardPoint + offset - FromBullet(reference.m_raycastInfo.m_hardPointWS)).Length() < 1e-4f)
          << i;
    }
  }
}

TEST_F(CarBodyBulletTest, RestsWhereEachSpringCarriesAQuarter) {
  MakeGround(0.0f, 0);
  auto car = MakeCar(test::StandardParams(), {0, 0, 0.4f});
  Run(*car, 200);
  for (uint32_t i = 0; i < 4; ++i) {
    const physics::PhysicsWheel& w = *car->GetWheel(i);
    ASSERT_TRUE(w.inContact) << i;
    EXPECT_NEAR(w.compressionRatio, 0.5f, 0.005f) << "half the travel, wheel " << i;
    EXPECT_NEAR(w.suspensionForce, 1200.0f * 9.81f / 4.0f, 10.0f) << i;
  }
  const btTransform& bullet = car->GetBody()->GetBulletBody()->getWorldTransform();
  // Bullet holds the centre of mass: 0.5 m above the model origin.
  EXPECT_NEAR(bullet.getOrigin().z() - 0.5f, test::kRestHeight, 0.001f);
  EXPECT_NEAR(bullet.getOrigin().x(), 0.0f, 0.001f);
}

TEST_F(CarBodyBulletTest, DriveGainMatchesTheEngineForces) {
  MakeGround(0.0f, 0);
  auto car = MakeCar(test::StandardParams(), {0, 0, test::kRestHeight});
  car->GetGearbox().Setup({0.3f, 0.6f, 1.0f}, 240.0f, 800.0f, 7000.0f, 6500.0f, 0.33f, 0);
  Run(*car, 100);
  // Torque small enough that no wheel reaches its friction limit.
  car->SetEngineLimits(800.0f, 7000.0f, 5.0f);
  car->SetThrottle(1.0f);
  for (int frame = 0; frame < 40; ++frame) {
    const float before = GroundSpeed(*car);
    car->PreStep(20);
    float forces = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) forces += car->GetWheel(i)->engineForce;
    world()->Step(20);
    const float gain = GroundSpeed(*car) - before;
    ASSERT_GT(forces, 0.0f);
    EXPECT_NEAR(gain, forces * 0.02f / 1200.0f, forces * 0.02f / 1200.0f * 0.03f) << "frame " << frame;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(car->GetWheel(i)->skid, 1.0f);
  }
}

TEST_F(CarBodyBulletTest, FrictionLimitsTheGain) {
  MakeGround(0.0f, 0);
  auto car = MakeCar(test::StandardParams(), {0, 0, test::kRestHeight});
  car->GetGearbox().Setup({0.3f, 0.6f, 1.0f}, 240.0f, 800.0f, 7000.0f, 6500.0f, 0.33f, 0);
  Run(*car, 100);
  car->SetEngineLimits(800.0f, 7000.0f, 400.0f);
  car->SetThrottle(1.0f);
  // A little sideways slip: Bullet's vehicle, like ours, scales the forward impulse by the skid
  // only where the wheel also has a side impulse.
  car->GetBody()->SetLinearVelocity({0.3f, 0, 0});
  car->PreStep(20);
  const float before = car->GetBody()->GetBulletBody()->getLinearVelocity().y();
  float forces = 0.0f;
  for (uint32_t i = 0; i < 4; ++i) forces += car->GetWheel(i)->engineForce;
  world()->Step(20);
  const float gain = before - car->GetBody()->GetBulletBody()->getLinearVelocity().y();
  EXPECT_LT(gain, forces * 0.02f / 1200.0f * 0.5f) << "the wheels spin: far less than the engine forces";
  EXPECT_LT(car->GetWheel(2)->skid, 1.0f);
}

TEST_F(CarBodyBulletTest, ReversingStaysBelowAFifthOfTheTopSpeed) {
  MakeGround(0.0f, 0);
  auto car = MakeCar(test::StandardParams(), {0, 0, test::kRestHeight});
  car->GetGearbox().Setup({0.3f, 0.6f, 1.0f}, 240.0f, 800.0f, 7000.0f, 6500.0f, 0.33f, 0);
  car->SetSpeedLimits(240.0f, 0.0f);
  Run(*car, 100);
  for (int32_t i = 0; i < 4; ++i) car->SetWheelFrictionSlip(i, 10.0f);
  car->SetEngineLimits(800.0f, 7000.0f, 100.0f);
  car->SetThrottle(-1.0f);
  const float cap = 240.0f * 0.2f / 3.6f;
  float fastest = 0.0f, largestGain = 0.0f, previous = 0.0f;
  for (int frame = 0; frame < 500; ++frame) {
    car->PreStep(20);
    world()->Step(20);
    const float speed = GroundSpeed(*car);
    largestGain = std::max(largestGain, speed - previous);
    previous = speed;
    fastest = std::max(fastest, speed);
  }
  EXPECT_GT(fastest, cap * 0.95f) << "it does reach the cap";
  EXPECT_LE(fastest, cap + largestGain + 1e-3f);
  EXPECT_GT(car->GetBody()->GetLinearVelocity().y, 0.0f) << "backwards (forward is -y)";
}

TEST(CarPoseBulletTest, PoseRotationMatchesBullet) {
  const Vec3 cases[][4] = {
      {{-0.8f, 1.3f, 0}, {0.8f, 1.3f, 0}, {-0.8f, -1.3f, 0}, {0.8f, -1.3f, 0}},
      {{-0.8f, 1.3f, 0.2f}, {0.8f, 1.3f, 0.1f}, {-0.8f, -1.3f, 0.5f}, {0.8f, -1.3f, 0.3f}},
      {{1.0f, 0.2f, 0}, {0.9f, -1.5f, 0.4f}, {-2.0f, 0.1f, 0.3f}, {-2.2f, -1.4f, 0.6f}},
  };
  for (const auto& p : cases) {
    Quaternion q;
    Vec3 centre;
    ASSERT_TRUE(CarPhysicsBody::ComputePoseFromFourPoints(p[0], p[1], p[2], p[3], q, centre));
    // The same rows built independently.
    const Vec3 s = ((p[1] - p[0]).Normalized() + (p[3] - p[2]).Normalized()).Normalized();
    const Vec3 f = ((p[0] + p[1]) / 2.0f - (p[2] + p[3]) / 2.0f).Normalized();
    const Vec3 u = math::Cross(s, f).Normalized();
    // Bullet's basis of the same rows applies them as columns: it is the inverse turn, so the
    // engine quaternion is the conjugate of what the wrappers' conversion makes of Bullet's.
    const btMatrix3x3 basis(s.x, s.y, s.z, f.x, f.y, f.z, u.x, u.y, u.z);
    btQuaternion reference;
    basis.getRotation(reference);
    const Quaternion expected = Quaternion::Conjugate(FromBullet(reference));
    const Quaternion normalised = Quaternion::Normalized(expected);
    EXPECT_NEAR(q.x, normalised.x, 1e-6f);
    EXPECT_NEAR(q.y, normalised.y, 1e-6f);
    EXPECT_NEAR(q.z, normalised.z, 1e-6f);
    EXPECT_NEAR(q.w, normalised.w, 1e-6f);
  }
}

}  // namespace
}  // namespace kovo::cars
