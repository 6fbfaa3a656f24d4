/*
 * Blends a car's stock and fully upgraded values into the numbers used on the road. CustomCarDef
 * picks the paint and, when the records are present, builds the shared CarPhysicsSpecs, whose
 * constructor clamps the factors and resolves the pairs and curves once. Engine, nitro, steering
 * and friction values are copies from then on, while the suspension curve, dimensions and shape
 * name are still read through the record pointers, so those records must outlive the object.
 */
#include "game/cars/car_physics_specs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/cars/car_def_entity.h"
#include "game/cars/car_tuning.h"
#include "game/cars/car_visual_def.h"

namespace kovo::cars {

namespace {
// NaN needs its own test: std::clamp would hand it back, and converting it to an unsigned integer
// later is undefined.
float ClampFactor(float t) { return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f); }

float Component(const math::Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The vector holds one value per nitro level: x for level 0, y for 1, z for 2. Expects t already
// clamped.
float ResolveVec3(const UpgradePair<math::Vec3>& pair, int level, float t) {
  return (1.0f - t) * Component(pair.min, level) + t * Component(pair.max, level);
}
}  // namespace

uint32_t CarPhysicsSpecs::ResolvePair(const UpgradePair<uint32_t>& pair, float t) {
  const double f = ClampFactor(t);
  // Weighting both ends avoids unsigned wrap when max is below min. The cast drops the fraction:
  // 100 and 201 at 0.5 give 150.5, stored as 150.
  return static_cast<uint32_t>(static_cast<double>(pair.max) * f + static_cast<double>(pair.min) * (1.0 - f));
}

// Merges the two key lists in one pass, so both must be in ascending x. t is used as given; the
// constructor passes a clamped factor.
math::Curve CarPhysicsSpecs::BlendCurves(const math::Curve& a, const math::Curve& b, float t) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  math::Curve out;
  size_t i = 0, j = 0;
  const size_t na = a.GetKeyCount(), nb = b.GetKeyCount();
  while (i < na || j < nb) {
    // A used-up curve reports FLT_MAX, so the other one's remaining keys win the comparison; real
    // keys must lie below that value.
    const float xa = i < na ? a.GetKey(i).x : FLT_MAX;
    const float xb = j < nb ? b.GetKey(j).x : FLT_MAX;
    if (xa < xb) {
      const float ya = a.GetKey(i).y;
      // With a's y at 10, b evaluating to 30 here and t 0.25, the new key gets 15.
      out.AddKey(xa, ya + t * (b.Evaluate(xa) - ya));
      ++i;
    } else if (xa == xb) {
      const float ya = a.GetKey(i).y;
      out.AddKey(xa, ya + t * (b.GetKey(j).y - ya));
      // Both indices advance, so a shared x yields one key, not two.
      ++i;
      ++j;
    } else {
      const float ax = a.Evaluate(xb);
      out.AddKey(xb, ax + t * (b.GetKey(j).y - ax));
      ++j;
    }
  }
  return out;
}

CarPhysicsSpecs::CarPhysicsSpecs(const CarChassisDef* chassis, const CarPhysicsDef* physics,
                                 const UpgradeFactors& factors)
    : chassis_(chassis), physics_(physics) {
  const CarTuning& tuning = GetCarTuning();
  // The tuning values are set before the null check, so they are present even without a physics
  // record.
  nitro_.nitroTotalPoints = tuning.nitroTotalPoints;
  nitro_.lightSpeedChunks = tuning.lightSpeedChunks;
  for (int level = 0; level < 3; ++level) nitro_.levels[level].delay = tuning.nitroDelays[level];
  if (physics == nullptr) return;
  const float topSpeed = ClampFactor(factors.topSpeed);
  const float engine = ClampFactor(factors.engine);
  const float handling = ClampFactor(factors.handling);
  const float nitro = ClampFactor(factors.nitro);
  engine_.gearShiftTime = ResolvePair(physics->gearShiftTime, engine);
  engine_.engineMaxTorque = ResolvePair(physics->engineMaxTorque, engine);
  engine_.torqueForDrift = ResolvePair(physics->torqueForDrift, handling);
  engine_.maxSpeedKmh = physics->maxSpeedKmh.min + topSpeed * (physics->maxSpeedKmh.max - physics->maxSpeedKmh.min);
  engine_.drivetrain = physics->drivetrain;
  engine_.gearBoxTemplate = physics->gearBoxTemplate;
  engine_.engineIdleRpm = physics->engineIdleRpm;
  engine_.engineMaxRpm = physics->engineMaxRpm;
  engine_.engineShiftUpRpm = physics->engineShiftUpRpm;
  engine_.minSpeedPerc = physics->minSpeedPerc;
  steeringCurve_ = BlendCurves(physics->steeringAngleCurve, physics->steeringAngleCurveMax, handling);
  frictionCurve_ = physics->frictionMultiplierCurve;
  for (int level = 0; level < 3; ++level) {
    NitroLevel& entry = nitro_.levels[level];
    entry.torqueDelta = ResolveVec3(physics->nitroTorqueDelta, level, nitro);
    entry.maxSpeedDelta = ResolveVec3(physics->nitroMaxSpeedDelta, level, nitro);
    entry.consumptionSpeed = ResolveVec3(physics->nitroConsumptionSpeed, level, nitro);
  }
}

// The null tests come first because the last one dereferences the chassis.
bool CarPhysicsSpecs::CanBuildCar() const { return chassis_ != nullptr && physics_ != nullptr && chassis_->IsUsable(); }

float CarPhysicsSpecs::EvaluateFriction(float x) const {
  return frictionCurve_.IsEmpty() ? 1.0f : frictionCurve_.Evaluate(x);
}

const math::Curve& CarPhysicsSpecs::GetSuspensionCurve() const {
  // Static, because the function returns a reference that must stay valid after the call.
  static const math::Curve empty;
  return physics_ != nullptr ? physics_->suspensionCurve : empty;
}

const ChassisDimensions& CarPhysicsSpecs::GetChassisDimensions() const {
  static const ChassisDimensions none;
  return chassis_ != nullptr ? chassis_->dimensions : none;
}

const SuspensionParams& CarPhysicsSpecs::GetSuspensionParams() const {
  static const SuspensionParams none;
  return chassis_ != nullptr ? chassis_->suspension : none;
}

const String& CarPhysicsSpecs::GetCollisionShapeName() const {
  static const String none;
  return chassis_ != nullptr ? chassis_->collisionShapeName : none;
}

CustomCarDef::CustomCarDef(const CarDefEntity* carDef, const String& paintName, const UpgradeFactors& factors)
    : carDef_(carDef), factors_(factors) {
  if (carDef == nullptr) return;
  visualDef_ = carDef->FindVisualDef(paintName);
  // An unknown paint name falls back to the first entry, which may itself be null, hence the test
  // below.
  if (visualDef_ == nullptr && !carDef->GetVisualDefs().empty()) visualDef_ = carDef->GetVisualDefs().front();
  if (visualDef_ == nullptr || carDef->GetChassisDef() == nullptr || carDef->GetPhysicsDef() == nullptr) return;
  // Takes the raw factors, as the constructor clamps them. Whether the chassis itself is usable is
  // tested only by CanBuildCar.
  specs_ = std::make_shared<const CarPhysicsSpecs>(carDef->GetChassisDef(), carDef->GetPhysicsDef(), factors);
}

const String& CustomCarDef::GetEngineSound() const {
  static const String none;
  return carDef_ != nullptr ? carDef_->engineSound : none;
}

}  // namespace kovo::cars
