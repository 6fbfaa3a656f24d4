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
    ground_->SetTransform({0, 0, -1}, Quaternion(0, 0, 0, 1));
    world()->AddObject(ground_);
    chassis_ = factory_.CreateRigidBody(factory_.CreateShape(&chassisDef_, 0));
    chassis_->SetCollisionFilter(2, 0);
    vehicle_.chassis = chassis_;
    vehicle_.SetRayCollisionFilter(2, 1);
    ground_->SetCollisionFilter(1, 0xFFFF);
  }
  PhysicsWorld* world() { return factory_.GetWorld(); }
  ShapeDef groundDef_, chassisDef_;
  PhysicsFactory factory_;
  PhysicsRigidBody* ground_ = nullptr;
  PhysicsRigidBody* chassis_ = nullptr;
  PhysicsVehicle vehicle_;
};

TEST_F(VehicleTest, WheelRayCases) {
  vehicle_.SetCurve({});
  PhysicsWheel* wheel = vehicle_.AddWheel({0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, 0.1f, 0.3f);
  wheel->travel = 0.2f;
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
  chassis_->SetTransform({0, 0, 0.05f}, Quaternion(0, 0, 0, 1));
  world()->AddObject(chassis_);
  world()->AddAction(&vehicle_);
  for (int i = 0; i < 5; ++i) world()->Step(20);
  EXPECT_EQ(wheel->compressionRatio, 0.0f);
  EXPECT_EQ(wheel->rpm, 0.0f);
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
  chassis_->SetLinearVelocity({0, 10, 0});
  world()->AddObject(chassis_);
  vehicle_.Update(world(), 0.01f);
  EXPECT_NEAR(vehicle_.GetSpeedKmh(), 36.0f, 1e-3f);
  chassis_->SetLinearVelocity({0, -10, 0});
  vehicle_.Update(world(), 0.01f);
  EXPECT_NEAR(vehicle_.GetSpeedKmh(), 36.0f, 1e-3f) << "backwards is still positive";
}

}  // namespace
