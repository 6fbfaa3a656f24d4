#pragma once

// The garage's display cars as drawn cars: builds, sets up (garage mode) and drives
// CarVisualEntity objects for the showroom.

#include "game/cars/garage.h"

namespace kovo::cars {

class CarVisualGarageBuilder : public GarageCarBuilder {
 public:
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
