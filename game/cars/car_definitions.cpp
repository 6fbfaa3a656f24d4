/*
 * Converts chassis and physics records into the values used to build and drive a car, and derives
 * the suspension spring from them. Init fills the fields from the record's own parameters; for a
 * chassis, Start then combines the mass and travel read there with the gravity of the shared car
 * tuning, so Init has to run first. A chassis read that breaks off leaves zeros behind, and
 * IsUsable is the check that detects those that matter for building a car. Physics values need no
 * second step.
 */
#include "game/cars/car_definitions.h"

#include <algorithm>
#include <cmath>

#include "game/cars/car_tuning.h"
#include "libs/orlet/param.h"

namespace kovo::cars {

namespace {
constexpr float kMetresPerMillimetre = 0.001f;
constexpr float kRadiusPerDiameterMillimetre = 0.0005f;
constexpr float kRollInfluenceScale = 0.01f * 0.8f;

// Rejects zero, negative values, infinity and NaN.
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }
}  // namespace

bool ReadUIntPair(const orlet::DataEntity& record, const String& name, UpgradePair<uint32_t>& pair) {
  // Element 0 decides the result. Without it the function returns false and leaves max alone; only
  // a missing element 1 is replaced by min.
  if (!record.GetParamUInt(name, pair.min, 0)) return false;
  if (!record.GetParamUInt(name, pair.max, 1)) pair.max = pair.min;
  return true;
}

bool ReadFloatPair(const orlet::DataEntity& record, const String& name, UpgradePair<float>& pair) {
  if (!record.GetParamFloat(name, pair.min, 0)) return false;
  if (!record.GetParamFloat(name, pair.max, 1)) pair.max = pair.min;
  return true;
}

bool ReadVec3Pair(const orlet::DataEntity& record, const String& name, UpgradePair<math::Vec3>& pair) {
  if (!record.GetParamVec3(name, pair.min, 0)) return false;
  if (!record.GetParamVec3(name, pair.max, 1)) pair.max = pair.min;
  return true;
}

void CarChassisDef::Init() {
  CarRecordBase::Init();
  ReadParams(*this);
}

void CarChassisDef::Start() {
  CarRecordBase::Start();
  // The absolute value makes the sign convention of gravity irrelevant; a negative one would give
  // a negative stiffness.
  DeriveSuspension(std::fabs(GetCarTuning().gravity));
}

void CarChassisDef::ReadParams(const orlet::DataEntity& record) {
  // Back to defaults first, so that a chain ending early leaves zeros and not values from an
  // earlier read.
  dimensions = ChassisDimensions();
  suspension = SuspensionParams();
  collisionShapeName = String();
  uint32_t value = 0;
  // Each length is stored as soon as it is read; the first one missing ends the chain.
  auto length = [&](const char* name, float& field, float scale) {
    if (!record.GetParamUInt(name, value)) return false;
    field = static_cast<float>(value) * scale;
    return true;
  };
  auto chain = [&]() {
    if (!length("FrontAxisWidth", dimensions.frontAxleWidth, kMetresPerMillimetre)) return;
    if (!length("BackAxisWidth", dimensions.backAxleWidth, kMetresPerMillimetre)) return;
    if (!length("WheelBase", dimensions.wheelBase, kMetresPerMillimetre)) return;
    if (!length("FrontWheelDiameter", dimensions.frontWheelRadius, kRadiusPerDiameterMillimetre)) return;
    if (!length("BackWheelDiameter", dimensions.backWheelRadius, kRadiusPerDiameterMillimetre)) return;
    if (!length("FrontWheelWidth", dimensions.frontWheelWidth, kMetresPerMillimetre)) return;
    if (!length("BackWheelWidth", dimensions.backWheelWidth, kMetresPerMillimetre)) return;
    // Read apart from the other lengths because the helper reads unsigned values, while this one
    // may be negative: -30 gives -0.03 m.
    int32_t heightOffset = 0;
    if (!record.GetParamInt("SuspHeightOffset", heightOffset)) return;
    suspension.heightOffset = static_cast<float>(heightOffset) * kMetresPerMillimetre;
    if (!length("SuspMaxTravel", suspension.maxTravel, kMetresPerMillimetre)) return;
    if (!length("SuspVisualMaxTravelUp", suspension.visualMaxTravelUp, kMetresPerMillimetre)) return;
    if (!length("SuspVisualMaxTravelDown", suspension.visualMaxTravelDown, kMetresPerMillimetre)) return;
    if (!length("Mass", dimensions.mass, 1.0f)) return;
    // These five are held back until the last read succeeds. If CarLength is missing, height,
    // width and centre of mass stay 0 too, although their own parameters were found.
    float front = 0.0f, up = 0.0f, height = 0.0f, width = 0.0f, carLength = 0.0f;
    if (!length("CenterOfMassOffsetFront", front, kMetresPerMillimetre)) return;
    if (!length("CenterOfMassOffsetUp", up, kMetresPerMillimetre)) return;
    // Its absence does not end the chain, but a chain that ended earlier never gets here and
    // leaves the name empty.
    record.GetParamString("CollisionShapeName", collisionShapeName);  // optional
    if (!length("CarHeight", height, kMetresPerMillimetre)) return;
    if (!length("CarWidth", width, kMetresPerMillimetre)) return;
    if (!length("CarLength", carLength, kMetresPerMillimetre)) return;
    dimensions.carHeight = height;
    dimensions.carWidth = width;
    dimensions.carLength = carLength;
    dimensions.centreOfMass = math::Vec3(0.0f, -front, up);
  };
  chain();
}

void CarChassisDef::DeriveSuspension(float gravity) {
  // Worked example: mass 1200 and gravity 10 put 3000 on each wheel. With a travel of 0.2 the
  // stiffness is 3000 / 0.1 = 30000, and the damping is 2 * sqrt(300 * 30000) = 6000.
  const float quarterWeight = dimensions.mass * 0.25f * gravity;
  // Without a travel the spring cannot be derived; such a chassis is not usable.
  suspension.stiffness = suspension.maxTravel > 0.0f ? quarterWeight / (suspension.maxTravel * 0.5f) : 0.0f;
  // The lower bound of 0 keeps a negative product out of the square root, which would otherwise
  // give NaN.
  suspension.dampingCompression = 2.0f * std::sqrt(std::max(0.0f, dimensions.mass * 0.25f * suspension.stiffness));
  suspension.dampingRelaxation = suspension.dampingCompression;
}

bool CarChassisDef::IsUsable() const {
  // A zero travel is caught by its own test, not by the stiffness, which is then 0 and finite.
  // Stiffness is also 0 before Start, so a true result does not show that the spring has been
  // derived. Body size and centre of mass are not checked.
  return Positive(dimensions.mass) && Positive(dimensions.frontWheelRadius) && Positive(dimensions.backWheelRadius) &&
         Positive(suspension.maxTravel) && Positive(dimensions.wheelBase) && Positive(dimensions.frontAxleWidth) &&
         Positive(dimensions.backAxleWidth) && std::isfinite(suspension.heightOffset) &&
         std::isfinite(suspension.stiffness);
}

void CarPhysicsDef::Init() {
  CarRecordBase::Init();
  ReadParams(*this);
}

void CarPhysicsDef::ReadParams(const orlet::DataEntity& record) {
  // The pair readers' results are ignored here, so unlike in the chassis chain a missing parameter
  // does not stop the ones after it.
  ReadFloatPair(record, "MaxSpeedKmH", maxSpeedKmh);
  record.GetParamFloat("MinSpeedPerc", minSpeedPerc);
  record.GetParamUInt("EngineIdleRPM", engineIdleRpm);
  record.GetParamUInt("EngineMaxRPM", engineMaxRpm);
  record.GetParamUInt("EngineShiftUpRPM", engineShiftUpRpm);
  ReadUIntPair(record, "EngineMaxTorque", engineMaxTorque);
  record.GetParamFloat("DampCompressMultiplier", dampCompressMultiplier);
  record.GetParamFloat("DampRelaxMultiplier", dampRelaxMultiplier);
  record.GetParamUInt("Drivetrain", drivetrain);
  ReadUIntPair(record, "TorqueForDrift", torqueForDrift);
  ReadVec3Pair(record, "NitroTorqueDeltas", nitroTorqueDelta);
  ReadVec3Pair(record, "NitroConsumptionSpeed", nitroConsumptionSpeed);
  ReadVec3Pair(record, "NitroMaxSpeedDeltas", nitroMaxSpeedDelta);
  ReadCurveParam(record, "SteeringAngleCurve", steeringAngleCurve);
  ReadCurveParam(record, "SteeringAngleCurveMax", steeringAngleCurveMax);
  ReadCurveParam(record, "FrictionMultiplierCurve", frictionMultiplierCurve);
  ReadCurveParam(record, "SuspensionCurve", suspensionCurve);
  ReadUIntPair(record, "GearShiftTime", gearShiftTime);
  record.GetParamUInt("GearBoxTemplate", gearBoxTemplate);
  // Larger template numbers are capped, so 14 is stored as 10.
  gearBoxTemplate = std::min(gearBoxTemplate, kMaxGearBoxTemplate);
  float rollPercent = 0.0f;
  // 50 percent gives 0.4 and 100 percent gives 0.8. A record without the parameter gets 0, not the
  // field's initial 0.8.
  rollInfluence = record.GetParamFloat("RollInfluencePercent", rollPercent) ? rollPercent * kRollInfluenceScale : 0.0f;
  record.GetParamFloat("nearMissRadius", nearMissRadius);
  record.GetParamFloat("nearMissHeight", nearMissHeight);
  record.GetParamFloat("nearMissOffset", nearMissOffset);
  record.GetParamFloat("nearMissTimeDelay", nearMissTimeDelay);
  fixedFactor = 1.0f;
}

}  // namespace kovo::cars
