#pragma once

// A real physics world with a static ground plane (z = 0, optionally tilted about the y axis:
// Bullet's ray tests against a plane are exact, against a box only to a few millimetres) and the
// car of the body tests built on a box chassis shape.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_tuning.h"

namespace kovo::cars::test {

// 1200 kg, 2.6 m wheelbase, 1.6 m axles, 0.33 m wheels, 200 mm travel, 100 mm rest length, the
// centre of mass 0.5 m up midway between the axles; the stiffness carries a quarter of the weight
// at half the travel, with critical damping.
inline CarPhysicsParams StandardParams() {
  CarPhysicsParams p;
  p.driveWheels = 1;
  p.mass = 1200.0f;
  p.centreOfMassY = 0.0f;
  p.centreOfMassZ = 0.5f;
  p.frontWheelRadius = 0.33f;
  p.rearWheelRadius = 0.33f;
  p.frictionSlip = 0.1f;
  p.frontAxleWidth = 1.6f;
  p.backAxleWidth = 1.6f;
  p.wheelBase = 2.6f;
  p.stiffness = 29430.0f;
  p.relaxationDamping = 5942.73f;
  p.compressionDamping = 5942.73f;
  p.maxTravel = 0.2f;
  p.restLength = 0.1f;
  p.visualTravelDown = 0.06f;
  p.visualTravelUp = 0.08f;
  p.maxSpeedKmh = 240.0f;
  p.minSpeedKmh = 96.0f;
  return p;
}

// The model origin's height above the ground at rest (half the travel compressed).
constexpr float kRestHeight = 0.86f - 0.66f;

class CarBodyWorld : public ::testing::Test {
 public:
  void SetUp() override { MakeGround(0.0f, 0); }

  void MakeGround(float tiltRadians, int32_t material) {
    const std::string groundXml = R"(<def><shape type="plane" plane_normal="0 0 1" plane_const="0"/></def>)";
    const std::string chassisXml =
        R"(<def><shape type="box" width="1.8" length="4" height="0.6" position="0 0 0.8"/></def>)";
    groundDef_ = std::make_unique<physics::ShapeDef>();
    ASSERT_TRUE(groundDef_->LoadFromText(groundXml.data(), groundXml.size()));
    ASSERT_TRUE(chassisDef_.LoadFromText(chassisXml.data(), chassisXml.size()));
    world()->SetGravity({0, 0, -9.81f});
    ground_ = factory_.CreateRigidBody(factory_.CreateShape(groundDef_.get(), material));
    ground_->SetCollisionFilter(1, 0xFFFF);
    const math::Quaternion tilt = math::Quaternion::FromAxisAngle({0, 1, 0}, tiltRadians);
    ground_->SetTransform({0, 0, 0}, tilt);
    world()->AddObject(ground_);
    groundTilt_ = tilt;
  }

  physics::PhysicsWorld* world() { return factory_.GetWorld(); }

  std::unique_ptr<CarPhysicsBody> MakeCar(const CarPhysicsParams& params, const math::Vec3& position,
                                          const math::Quaternion& rotation = {}) {
    auto car = std::make_unique<CarPhysicsBody>(tuning);
    EXPECT_TRUE(car->Build(factory_, &chassisDef_, params, position, rotation));
    car->SetEngineLimits(800.0f, 7000.0f, 0.0f);
    car->SetSpeedLimits(1000.0f, 0.0f);
    return car;
  }

  // Frames of 20 ms: the car's pre-step, then the world's step.
  void Run(CarPhysicsBody& car, int frames) {
    for (int i = 0; i < frames; ++i) {
      car.PreStep(20);
      world()->Step(20);
    }
  }

  CarTuning tuning;
  physics::PhysicsFactory factory_;
  std::unique_ptr<physics::ShapeDef> groundDef_;
  physics::ShapeDef chassisDef_;
  physics::PhysicsRigidBody* ground_ = nullptr;
  math::Quaternion groundTilt_;
};

}  // namespace kovo::cars::test
