#pragma once

// The level records that describe a car: its definition (names, gameplay, stunt and camera
// values and the links to the other records), its chassis (dimensions, wheels, suspension, mass)
// and its physics (engine, gears, steering, grip, nitro and near-miss tuning, most as a pair of
// stock and fully upgraded values). Init reads a record's own parameters; Start resolves links.
// Lengths are stored in whole millimetres in the records and kept in metres here.

#include <cstdint>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/level/game_entity.h"

namespace kovo::cars {

class CarVisualDef;

// The base the car records derive from.
using CarRecordBase = ::GameEntity;

struct ChassisDimensions {
  float frontAxleWidth = 0.0f;
  float backAxleWidth = 0.0f;
  float wheelBase = 0.0f;
  float frontWheelRadius = 0.0f;
  float backWheelRadius = 0.0f;
  float frontWheelWidth = 0.0f;
  float backWheelWidth = 0.0f;
  float mass = 0.0f;
  // The engine's forward axis is -Y and its up axis +Z: (0, -front offset, up offset).
  math::Vec3 centreOfMass;
  float carWidth = 0.0f;
  float carLength = 0.0f;
  float carHeight = 0.0f;
};

struct SuspensionParams {
  float heightOffset = 0.0f;  // the suspension rest length; the only signed chassis length
  float maxTravel = 0.0f;
  float visualMaxTravelUp = 0.0f;
  float visualMaxTravelDown = 0.0f;
  float stiffness = 0.0f;
  float dampingCompression = 0.0f;
  float dampingRelaxation = 0.0f;
};

class CarChassisDef : public CarRecordBase {
 public:
  KOVO_TYPE(CarChassisDef, CarRecordBase)
  explicit CarChassisDef(const orlet::RecordClass* recordClass) : CarRecordBase(recordClass) {}

  void Init() override;
  // Derives the spring so that a quarter of the weight compresses one wheel by half its travel,
  // with critical damping.
  void Start() override;
  bool SaveSnapshot(stream::IWriteStream&) override { return false; }
  bool LoadSnapshot(stream::IStream&) override { return true; }

  // The parameter chain; the first missing parameter ends it (that and every later field stay 0).
  void ReadParams(const orlet::DataEntity& record);
  void DeriveSuspension(float gravity);
  // Whether a car can be built on this chassis: positive, finite mass, wheel radii, travel,
  // wheelbase and axle widths.
  bool IsUsable() const;

  ChassisDimensions dimensions;
  SuspensionParams suspension;
  String collisionShapeName;
};

// A stock and a fully upgraded value.
template <class T>
struct UpgradePair {
  T min{};
  T max{};
};

class CarPhysicsDef : public CarRecordBase {
 public:
  KOVO_TYPE(CarPhysicsDef, CarRecordBase)
  static constexpr uint32_t kMaxGearBoxTemplate = 10;

  explicit CarPhysicsDef(const orlet::RecordClass* recordClass) : CarRecordBase(recordClass) {}

  void Init() override;
  bool SaveSnapshot(stream::IWriteStream&) override { return false; }
  bool LoadSnapshot(stream::IStream&) override { return true; }
  void ReadParams(const orlet::DataEntity& record);

  // Components x, y, z are nitro levels 1, 2, 3.
  UpgradePair<math::Vec3> nitroTorqueDelta;
  UpgradePair<math::Vec3> nitroMaxSpeedDelta;
  UpgradePair<math::Vec3> nitroConsumptionSpeed;
  math::Curve steeringAngleCurve;
  math::Curve steeringAngleCurveMax;
  math::Curve frictionMultiplierCurve;
  UpgradePair<uint32_t> torqueForDrift;
  math::Curve suspensionCurve;
  float dampCompressMultiplier = 0.0f;
  float dampRelaxMultiplier = 0.0f;
  uint32_t drivetrain = 0;  // 0 rear, 1 front, 2 all
  UpgradePair<uint32_t> gearShiftTime;
  uint32_t gearBoxTemplate = 0;
  uint32_t engineIdleRpm = 0;
  uint32_t engineMaxRpm = 0;
  uint32_t engineShiftUpRpm = 0;
  UpgradePair<uint32_t> engineMaxTorque;
  UpgradePair<float> maxSpeedKmh;
  float minSpeedPerc = 0.0f;  // percent of the maximum speed
  float rollInfluence = 0.8f;
  float fixedFactor = 1.0f;
  float nearMissRadius = 0.0f;
  float nearMissHeight = 0.0f;
  float nearMissOffset = 0.0f;
  float nearMissTimeDelay = 0.0f;
};

// One element of a pair parameter; a pair given with one element takes it for both values.
bool ReadUIntPair(const orlet::DataEntity& record, const String& name, UpgradePair<uint32_t>& pair);
bool ReadFloatPair(const orlet::DataEntity& record, const String& name, UpgradePair<float>& pair);
bool ReadVec3Pair(const orlet::DataEntity& record, const String& name, UpgradePair<math::Vec3>& pair);

}  // namespace kovo::cars
