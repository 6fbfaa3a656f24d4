/*
 * Checks PhysicsVehicle on a flat ground box: where its wheel rays land, how springs and friction
 * respond, and what speed it reports. The fixture builds ground, chassis and vehicle but leaves
 * the chassis out of the world, so a test sets its pose and motion, adds it, and then either calls
 * Update directly or registers the vehicle as an action and steps the world. Update with 0 seconds
 * is used where just the ray results matter. Results are read back from the wheels, the vehicle
 * and the chassis body.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_vehicle.h"
#include "engine/ext/shape_def.h"

namespace {

using namespace kovo::physics;
using kovo::math::Quaternion;
using kovo::math::Vec3;

// A static ground box whose top is at z = 0 and a chassis box above it.
class VehicleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string groundXml = R"(<def><shape type="box" width="100" length="100" height="2"/></def>)";
    const std::string chassisXml = R"(<def><shape type="box" width="2" length="4" height="1"/></def>)";
    ASSERT_TRUE(groundDef_.LoadFromText(groundXml.data(), groundXml.size()));
    ASSERT_TRUE(chassisDef_.LoadFromText(chassisXml.data(), chassisXml.size()));
    ground_ = factory_.CreateRigidBody(factory_.CreateShape(&groundDef_, 0));
    // The box is 2 high and centred on its origin, so z = -1 puts its top at 0. The tests attach
    // wheels at local z = 0, so the chassis z is also the wheel's distance to the ground.
    ground_->SetTransform({0, 0, -1}, Quaternion(0, 0, 0, 1));
    world()->AddObject(ground_);
    chassis_ = factory_.CreateRigidBody(factory_.CreateShape(&chassisDef_, 0));
    // Mask 0 stops the chassis from colliding with the ground, so only the wheels can hold it up.
    // Its group 2 is also outside the ray mask 1 set below: a ray that starts inside the chassis
    // box passes on to the ground, whose group is 1.
    chassis_->SetCollisionFilter(2, 0);
    vehicle_.chassis = chassis_;
    vehicle_.SetRayCollisionFilter(2, 1);
    ground_->SetCollisionFilter(1, 0xFFFF);
  }
  PhysicsWorld* world() { return factory_.GetWorld(); }
  ShapeDef groundDef_, chassisDef_;
  // Members are destroyed in reverse order: the vehicle, then the factory, then the definitions
  // its shapes were made from. A test that registers vehicle_ as an action therefore removes it
  // before it ends.
  PhysicsFactory factory_;
  PhysicsRigidBody* ground_ = nullptr;
  PhysicsRigidBody* chassis_ = nullptr;
  PhysicsVehicle vehicle_;
};

TEST_F(VehicleTest, WheelRayCases) {
  vehicle_.SetCurve({});
  PhysicsWheel* wheel = vehicle_.AddWheel({0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, 0.1f, 0.3f);
  wheel->travel = 0.2f;
  // The longest suspension is rest + radius + travel = 0.1 + 0.3 + 0.2 = 0.6, the shortest 0.4.
  // The length is the distance less the radius, held in that range: 0.8 - 0.3 = 0.5, ratio (0.6 -
  // 0.5) / 0.2 = 0.5. At 0.6 the raw 0.3 is raised to 0.4, full compression. At 1.0 the raw 0.7 is
  // too long: contact is lost and the gap is the 0.1 left over.
  struct Case {
    float distance;
    bool inContact;
    float length, ratio, gap;
  } cases[] = {{0.6f, true, 0.4f, 1.0f, 0.0f},
               {0.8f, true, 0.5f, 0.5f, 0.0f},
               {0.9f, true, 0.6f, 0.0f, 0.0f},
               {1.0f, false, 0.6f, 0.0f, 0.1f}};
  world()->AddObject(chassis_);
  for (const Case& c : cases) {
    chassis_->SetTransform({0, 0, c.distance}, Quaternion(0, 0, 0, 1));
    vehicle_.Update(world(), 0.0f);
    EXPECT_EQ(wheel->inContact, c.inContact) << c.distance;
    EXPECT_NEAR(wheel->suspensionLength, c.length, 1e-4f) << c.distance;
    EXPECT_NEAR(wheel->compressionRatio, c.ratio, 1e-3f) << c.distance;
    EXPECT_NEAR(wheel->gap, c.gap, 1e-4f) << c.distance;
  }
}

TEST_F(VehicleTest, DegenerateTuningStaysFinite) {
  PhysicsWheel* wheel = vehicle_.AddWheel({0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, 0.1f, 0.0f);
  wheel->travel = 0.0f;
  chassis_->SetMotionType(PhysicsRigidBody::kDynamic);
  chassis_->SetMass(100.0f);
  // The longest suspension is 0.1 + 0 + 0 = 0.1, so at height 0.05 the wheel is in contact, which
  // the ratio and rpm checks below depend on.
  chassis_->SetTransform({0, 0, 0.05f}, Quaternion(0, 0, 0, 1));
  world()->AddObject(chassis_);
  // Forward speed gives the rpm a non-zero value to divide by the zero radius.
  chassis_->SetLinearVelocity({0, 5, 0});
  vehicle_.Update(world(), 0.01f);
  ASSERT_TRUE(wheel->inContact);
  EXPECT_EQ(wheel->compressionRatio, 0.0f) << "no travel: no compression, not 0 / 0";
  EXPECT_EQ(wheel->rpm, 0.0f) << "radius 0";
  EXPECT_TRUE(std::isfinite(chassis_->GetLinearVelocity().y));
  EXPECT_TRUE(std::isfinite(chassis_->GetAngularVelocity().x));
  world()->AddAction(&vehicle_);
  // Five full steps carry the vehicle's impulses through Bullet's solver and integration, where a
  // NaN would end up in the position.
  for (int i = 0; i < 5; ++i) world()->Step(20);
  EXPECT_TRUE(std::isfinite(chassis_->GetPosition().z));
  world()->RemoveAction(&vehicle_);
  PhysicsVehicle empty;
  empty.Update(world(), 0.01f);  // no chassis: nothing happens
}

TEST_F(VehicleTest, SpeedIsBulletsVelocityInKmh) {
  vehicle_.SetCurve({});
  chassis_->SetTransform({0, 0, 5}, Quaternion(0, 0, 0, 1));
  chassis_->SetMotionType(PhysicsRigidBody::kDynamic);
  chassis_->SetMass(10.0f);
  // No wheel is added, so there is no suspension or friction to disturb the velocity: 10 m/s * 3.6
  // = 36 km/h.
  chassis_->SetLinearVelocity({0, 10, 0});
  world()->AddObject(chassis_);
  vehicle_.Update(world(), 0.01f);
  EXPECT_NEAR(vehicle_.GetSpeedKmh(), 36.0f, 1e-3f);
  chassis_->SetLinearVelocity({0, -10, 0});
  vehicle_.Update(world(), 0.01f);
  EXPECT_NEAR(vehicle_.GetSpeedKmh(), 36.0f, 1e-3f) << "backwards is still positive";
}

}  // namespace

namespace {

// Four wheels at the corners of the chassis box, tuned alike.
class FourWheels : public VehicleTest {
 protected:
  void AddWheels(float restLength, float radius, float travel, float stiffness, float damping, float slip) {
    for (const Vec3& corner : {Vec3(1, 1.5f, 0), Vec3(-1, 1.5f, 0), Vec3(1, -1.5f, 0), Vec3(-1, -1.5f, 0)}) {
      PhysicsWheel* wheel = vehicle_.AddWheel(corner, {0, 0, -1}, {-1, 0, 0}, restLength, radius);
      wheel->travel = travel;
      wheel->stiffness = stiffness;
      wheel->compressionDamping = wheel->relaxationDamping = damping;
      wheel->frictionSlip = slip;
    }
  }
};

TEST_F(FourWheels, SettlesAtWeightOverFourStiffness) {
  const float mass = 10.0f, stiffness = 100.0f;
  vehicle_.SetCurve({});
  AddWheels(0.1f, 0.3f, 0.5f, stiffness, 30.0f, 1.0f);
  chassis_->SetMotionType(PhysicsRigidBody::kDynamic);
  chassis_->SetMass(mass);
  // Bullet puts a body that barely moves to sleep, which could freeze the chassis short of its
  // resting height.
  chassis_->SetDeactivationAllowed(false);
  // At 0.7 the raw length is 0.7 - 0.3 = 0.4, the shortest there is, so the springs start fully
  // compressed and push the chassis up.
  chassis_->SetTransform({0, 0, 0.7f}, Quaternion(0, 0, 0, 1));
  world()->AddObject(chassis_);
  world()->AddAction(&vehicle_);
  for (int i = 0; i < 300; ++i) world()->Step(20);
  // At rest four springs carry the weight: 10 * 10 = 100 over 4 * 100 = 400 gives 0.25 of
  // compression each, so the length settles at 0.9 - 0.25 = 0.65.
  const float expected = mass * 10.0f / (4.0f * stiffness);
  for (uint32_t i = 0; i < vehicle_.GetWheelCount(); ++i) {
    const PhysicsWheel* wheel = vehicle_.GetWheel(i);
    EXPECT_TRUE(wheel->inContact);
    EXPECT_NEAR((0.1f + 0.3f + 0.5f) - wheel->suspensionLength, expected, 5e-3f) << "wheel " << i;
  }
  EXPECT_EQ(vehicle_.GetWheelsInContact(), 4u);
  world()->RemoveAction(&vehicle_);
}

TEST_F(FourWheels, FrictionCases) {
  struct Case {
    const char* why;
    Vec3 velocity;
    float slip, brake;
    float skid;
    bool sideKept;  // side impulse stays at its grip value m * v_side * 0.2
    bool forwardZero;
  } cases[] = {
      {"standing still rolls freely", {0, 0, 0}, 1.0f, 0.0f, 1.0f, false, true},
      {"slip 0 in a slide", {1, 0, 0}, 0.0f, 0.0f, 0.0f, false, true},
      {"braking in a slide keeps the side impulse", {1, -2, 0}, 0.0f, 5.0f, 0.0f, true, true},
  };
  const float mass = 10.0f;
  for (const Case& c : cases) {
    // A new vehicle each round keeps skid and impulses from carrying over. The chassis is shared,
    // so its pose and both velocities are set again below.
    PhysicsVehicle vehicle;
    vehicle.chassis = chassis_;
    vehicle.SetRayCollisionFilter(2, 1);
    vehicle.SetCurve({});
    for (const Vec3& corner : {Vec3(1, 1.5f, 0), Vec3(-1, 1.5f, 0)}) {
      PhysicsWheel* wheel = vehicle.AddWheel(corner, {0, 0, -1}, {-1, 0, 0}, 0.1f, 0.3f);
      wheel->travel = 0.2f;
      wheel->frictionSlip = c.slip;
      wheel->brake = c.brake;
      wheel->stiffness = 100.0f;
    }
    chassis_->SetMotionType(PhysicsRigidBody::kDynamic);
    chassis_->SetMass(mass);
    chassis_->SetTransform({0, 0, 0.8f}, Quaternion(0, 0, 0, 1));
    chassis_->SetLinearVelocity(c.velocity);
    chassis_->SetAngularVelocity({0, 0, 0});
    if (chassis_->GetWorld() == nullptr) world()->AddObject(chassis_);
    // No impulse may change the velocity between the two wheels' friction: read them right after.
    vehicle.Update(world(), 0.01f);
    for (uint32_t i = 0; i < vehicle.GetWheelCount(); ++i) {
      const PhysicsWheel* wheel = vehicle.GetWheel(i);
      ASSERT_TRUE(wheel->inContact) << c.why;
      EXPECT_NEAR(wheel->skid, c.skid, 1e-4f) << c.why;
      if (c.forwardZero) {
        EXPECT_NEAR(vehicle.GetForwardImpulse(i), 0.0f, 1e-4f) << c.why;
      }
      // In the braking case this is 10 * 1 * 0.2 = 2. With slip 0 and no brake the side impulse is
      // cut to 0 instead.
      const float grip = mass * c.velocity.x * 0.2f;  // axle along -X: v . axle = -vx, times -0.2
      EXPECT_NEAR(vehicle.GetSideImpulse(i), c.sideKept ? grip : 0.0f, 1e-3f) << c.why;
    }
  }
}

}  // namespace

namespace {

// Drops every hit, or records the ray it was shown.
struct DroppingListener : PhysicsWheelRayListener {
  void OnWheelRayHit(const Vec3 ray[2], PhysicsRayHit& hit) override {
    start = ray[0];
    end = ray[1];
    // The hit is edited in place; without an object the wheel treats the ray as a miss.
    if (drop) hit.object = nullptr;
  }
  bool drop = true;
  Vec3 start, end;
};

TEST_F(VehicleTest, RayListenerSeesTheRayAndMayDropTheHit) {
  PhysicsWheel* wheel = vehicle_.AddWheel({0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, 0.1f, 0.3f);
  wheel->travel = 0.2f;
  DroppingListener listener;
  vehicle_.SetRayListener(&listener);
  // WheelRayCases finds contact at this height, so a missing contact below can only come from the
  // listener.
  chassis_->SetTransform({0, 0, 0.8f}, Quaternion(0, 0, 0, 1));
  world()->AddObject(chassis_);
  vehicle_.Update(world(), 0.0f);
  EXPECT_FALSE(wheel->inContact);
  EXPECT_FALSE(wheel->rayHit);
  EXPECT_NEAR(wheel->suspensionLength, 0.6f, 1e-5f);
  EXPECT_EQ(wheel->contactNormal, Vec3(0, 0, 1)) << "the reversed suspension direction";
  // The ray is 3.9 long, well past 0.9, the greatest height that still gives contact, so a wheel
  // in the air can still measure its gap.
  EXPECT_NEAR((listener.end - listener.start).Length(), 0.1f + 0.2f + 0.6f + 3.0f, 1e-4f);
  listener.drop = false;
  vehicle_.Update(world(), 0.0f);
  EXPECT_TRUE(wheel->inContact);
  EXPECT_EQ(wheel->groundObject, ground_);
  EXPECT_EQ(vehicle_.GetWheelsInContact(), 1u);
}

}  // namespace
