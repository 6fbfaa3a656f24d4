#pragma once

// A car's physics as put on the road: every stock/upgraded pair of its physics record resolved by
// four upgrade factors, the steering curves blended, the chassis reachable. Built once and shared
// read-only by the car, its body and its visuals; it does not keep the records alive.

#include <cstdint>
#include <memory>

#include "engine/core/curve.h"
#include "game/cars/car_definitions.h"

namespace kovo::cars {

class CarDefEntity;
class CarVisualDef;

// Each in [0, 1]: 0 the stock value, 1 the fully upgraded one.
struct UpgradeFactors {
  float topSpeed = 0.0f;
  float engine = 0.0f;
  float handling = 0.0f;
  float nitro = 0.0f;
};

struct NitroLevel {
  uint32_t delay = 0;  // ms
  float torqueDelta = 0.0f;
  float maxSpeedDelta = 0.0f;
  float consumptionSpeed = 0.0f;
};

struct NitroParams {
  float nitroTotalPoints = 0.0f;
  uint32_t lightSpeedChunks = 0;
  NitroLevel levels[3];
};

struct EngineParams {
  uint32_t drivetrain = 0;
  uint32_t gearShiftTime = 0;
  uint32_t gearBoxTemplate = 0;
  uint32_t engineIdleRpm = 0;
  uint32_t engineMaxRpm = 0;
  uint32_t engineShiftUpRpm = 0;
  uint32_t engineMaxTorque = 0;
  uint32_t torqueForDrift = 0;
  float maxSpeedKmh = 0.0f;
  float minSpeedPerc = 0.0f;
};

class CarPhysicsSpecs {
 public:
  // Factors outside [0, 1] (or NaN) are clamped first. Either record may be null: the pairs then
  // stay 0 and the car cannot be built.
  CarPhysicsSpecs(const CarChassisDef* chassis, const CarPhysicsDef* physics, const UpgradeFactors& factors);

  // A curve with keys at every x of a and of b, each y blended from a's toward b's by t. An empty
  // curve takes no part: blending with one gives a copy of the other.
  static math::Curve BlendCurves(const math::Curve& a, const math::Curve& b, float t);
  // unsigned(max t + min (1 - t)) in double precision, t clamped to [0, 1].
  static uint32_t ResolvePair(const UpgradePair<uint32_t>& pair, float t);

  // Whether the records allow a car to be built (both present, a usable chassis).
  bool CanBuildCar() const;

  const NitroParams& GetNitroParams() const { return nitro_; }
  const EngineParams& GetEngineParams() const { return engine_; }
  const math::Curve& GetSteeringCurve() const { return steeringCurve_; }
  // The friction multiplier at x; 1 (no change of grip) for an empty curve.
  float EvaluateFriction(float x) const;
  const math::Curve& GetSuspensionCurve() const;
  float GetDampCompressMultiplier() const { return physics_ != nullptr ? physics_->dampCompressMultiplier : 0.0f; }
  float GetDampRelaxMultiplier() const { return physics_ != nullptr ? physics_->dampRelaxMultiplier : 0.0f; }
  float GetRollInfluence() const { return physics_ != nullptr ? physics_->rollInfluence : 0.0f; }
  float GetFixedFactor() const { return physics_ != nullptr ? physics_->fixedFactor : 1.0f; }
  float GetNearMissRadius() const { return physics_ != nullptr ? physics_->nearMissRadius : 0.0f; }
  float GetNearMissHeight() const { return physics_ != nullptr ? physics_->nearMissHeight : 0.0f; }
  float GetNearMissOffset() const { return physics_ != nullptr ? physics_->nearMissOffset : 0.0f; }
  float GetNearMissTimeDelay() const { return physics_ != nullptr ? physics_->nearMissTimeDelay : 0.0f; }
  const ChassisDimensions& GetChassisDimensions() const;
  const SuspensionParams& GetSuspensionParams() const;
  const String& GetCollisionShapeName() const;
  const CarChassisDef* GetChassisDef() const { return chassis_; }
  const CarPhysicsDef* GetPhysicsDef() const { return physics_; }

 private:
  NitroParams nitro_;
  EngineParams engine_;
  math::Curve steeringCurve_;
  math::Curve frictionCurve_;
  const CarChassisDef* chassis_ = nullptr;
  const CarPhysicsDef* physics_ = nullptr;
};

// The car as put on the road: its definition, the chosen paint and the resolved physics.
class CustomCarDef {
 public:
  // The paint of that name, else the first visual definition. A definition without a chassis, a
  // physics or a visual definition gives a car with no specification, which callers must not
  // build (IsUsable).
  CustomCarDef(const CarDefEntity* carDef, const String& paintName, const UpgradeFactors& factors);

  bool IsUsable() const { return specs_ != nullptr; }
  const CarDefEntity* GetCarDef() const { return carDef_; }
  const CarVisualDef* GetVisualDef() const { return visualDef_; }
  // Null for an unusable car.
  const std::shared_ptr<const CarPhysicsSpecs>& GetSpecs() const { return specs_; }
  const UpgradeFactors& GetUpgradeFactors() const { return factors_; }
  // The definition's engine sound; empty without a definition.
  const String& GetEngineSound() const;

 private:
  const CarDefEntity* carDef_ = nullptr;
  const CarVisualDef* visualDef_ = nullptr;
  std::shared_ptr<const CarPhysicsSpecs> specs_;
  UpgradeFactors factors_;
};

}  // namespace kovo::cars
