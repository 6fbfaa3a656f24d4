#pragma once

// The car definition record: the car's names, its gameplay, stunt and camera values, its tier
// from the game configuration, and its links to the visual, chassis and physics records. At
// Start it joins one of the garage's two car lists (shown or hidden).

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/cars/car_definitions.h"
#include "game/cars/garage.h"

namespace kovo::cars {

class CarVisualDef;

class CarDefEntity : public CarRecordBase {
 public:
  KOVO_TYPE(CarDefEntity, CarRecordBase)
  explicit CarDefEntity(const orlet::RecordClass* recordClass) : CarRecordBase(recordClass) {}
  // Leaves the garage's lists.
  ~CarDefEntity() override;

  void Init() override;
  void Start() override;
  // Live tuning: re-reads one parameter and hands lane-change spans and cruise speed to the
  // racers of the race whose car uses this definition.
  void OnParamChanged(const String& name) override;

  void ReadParams(const orlet::DataEntity& record);
  void ResolveLinks(const orlet::DataEntity& record);

  const std::vector<CarVisualDef*>& GetVisualDefs() const { return visualDefs; }
  CarChassisDef* GetChassisDef() const { return chassisDef; }
  CarPhysicsDef* GetPhysicsDef() const { return physicsDef; }
  // The first visual definition of that entity name; null when none.
  CarVisualDef* FindVisualDef(const String& name) const;
  float GetAdditionalCameraDistance() const { return additionalCameraDistance; }
  float GetAdditionalCameraHeight() const { return additionalCameraHeight; }
  float GetMaxCondition() const { return 100.0f; }
  // The nitro tank of the game configuration as a fraction; 0 without services.
  float GetNitroTankFraction() const;

  float jumpDistance = 75.0f, jumpHeight = 5.0f;
  float twisterDistance = 75.0f, twisterHeight = 5.0f;
  float threeSixtyDistance = 75.0f, threeSixtyHeight = 5.0f;
  float barrelRollDistance = 100.0f, barrelRollHeight = 7.0f;
  float flipDistance = 48.0f, flipHeight = 10.0f;
  float wrongJumpDistance = 35.0f, wrongJumpHeight = 10.0f;
  float skartJumpDistance = 150.0f, skartJumpHeight = 50.0f;
  math::Vec3 skartJumpRotationOffset{0.0f, 0.1f, 0.2f};
  std::vector<CarVisualDef*> visualDefs;
  CarPhysicsDef* physicsDef = nullptr;
  CarChassisDef* chassisDef = nullptr;
  String engineSound;
  String engineSoundGarage;
  String carName;
  String region;
  String country;
  String manufacturer;
  String manufacturerLogo;
  std::vector<String> classes;
  bool electric = false;
  uint32_t year = 0;
  bool availableInGame = false;
  uint32_t life = 100;
  float speed = 50.0f;  // km/h
  float laneChangeMeters = 10.0f;
  float driftingLaneChangeMeters = 10.0f;
  float percentageDriftingSwipeMeters = 1.0f;
  float fuelConsumption = 1.0f;
  bool bigCar = false;
  float additionalCameraDistance = 0.0f;
  float additionalCameraHeight = 0.0f;
  int32_t tier = 0;
};

}  // namespace kovo::cars
