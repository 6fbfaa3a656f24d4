#pragma once

// The garage's display cars as drawn cars: builds, sets up (garage mode) and drives
// CarVisualEntity objects for the showroom.

#include "game/cars/car_visual_entity.h"
#include "game/cars/garage.h"

namespace kovo::cars {

// While it lives it is also the drawn cars' showroom link: a display car of the live garage whose
// visuals changed gets its garage materials again.
class CarVisualGarageBuilder : public GarageCarBuilder, public CarShowroomLink {
 public:
  CarVisualGarageBuilder();
  ~CarVisualGarageBuilder() override;
  CarVisualGarageBuilder(const CarVisualGarageBuilder&) = delete;
  CarVisualGarageBuilder& operator=(const CarVisualGarageBuilder&) = delete;

  void OnCarVisualsChanged(CarVisualEntity* car) override;

  RacerEntity* Create(const orlet::RecordClass* visualClass, const String& name) override;
  bool Setup(RacerEntity* car, CarDefEntity* def, const String& paint, const math::Vec3& planePoint) override;
  CarDefEntity* GetCarDef(RacerEntity* car) override;
  scene::Model* GetModel(RacerEntity* car) override;
  void SetLightsEnabled(RacerEntity* car, bool enabled) override;
  void SetDrivingActive(RacerEntity* car, bool active) override;
  void RefreshMaterials(RacerEntity* car) override;
  bool PlayAnimation(RacerEntity* car, const char* file, bool driveOut) override;
  int32_t GetAnimationFramesLeft(RacerEntity* car) override;
  void EndAnimation(RacerEntity* car, int16_t blendMs) override;
  void Destroy(RacerEntity* car) override;
};

}  // namespace kovo::cars
