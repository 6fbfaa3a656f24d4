#include "game/cars/garage_visual_builder.h"

#include "engine/scene/model.h"
#include "engine/stream/type_id.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_visual_entity.h"

namespace kovo::cars {

namespace {
CarVisualEntity* AsVisual(RacerEntity* car) { return TypeCast<CarVisualEntity>(car); }
}  // namespace

CarVisualGarageBuilder::CarVisualGarageBuilder() { CarShowroomLink::Set(this); }

CarVisualGarageBuilder::~CarVisualGarageBuilder() {
  if (CarShowroomLink::Get() == this) CarShowroomLink::Set(nullptr);
}

void CarVisualGarageBuilder::OnCarVisualsChanged(CarVisualEntity* car) {
  Garage* garage = Garage::Get();
  if (garage != nullptr && garage->Holds(car)) garage->SwapGarageMaterials(car, true);
}

RacerEntity* CarVisualGarageBuilder::Create(const orlet::RecordClass* visualClass, const String& name) {
  auto* car = new CarVisualEntity(visualClass);
  car->SetName(name);
  // The garage's two flags: the showroom look and the racer lights.
  car->SetShowroomFlag(true);
  car->SetRacerLightsFlag(true);
  car->SetReflectionUsesMainModel(false);
  return car;
}

bool CarVisualGarageBuilder::Setup(RacerEntity* car, CarDefEntity* def, const String& paint,
                                   const math::Vec3& planePoint) {
  CarVisualEntity* visual = AsVisual(car);
  if (visual == nullptr || def == nullptr) return false;
  CarPlane plane;
  plane.normal = math::Vec3{0.0f, 0.0f, 1.0f};
  plane.d = -math::Dot(plane.normal, planePoint);
  visual->SetReflectionPlane(true, plane);
  const CustomCarDef custom(def, paint, UpgradeFactors{});
  visual->Setup(custom, true);
  visual->SetCarDef(def);
  return visual->GetModel() != nullptr;
}

CarDefEntity* CarVisualGarageBuilder::GetCarDef(RacerEntity* car) {
  CarVisualEntity* visual = AsVisual(car);
  return visual != nullptr ? const_cast<CarDefEntity*>(visual->GetCarDef()) : nullptr;
}

scene::Model* CarVisualGarageBuilder::GetModel(RacerEntity* car) {
  CarVisualEntity* visual = AsVisual(car);
  return visual != nullptr ? visual->GetModel() : nullptr;
}

void CarVisualGarageBuilder::SetLightsEnabled(RacerEntity* car, bool enabled) {
  if (CarVisualEntity* visual = AsVisual(car)) visual->SetLightsEnabled(enabled);
}

void CarVisualGarageBuilder::SetDrivingActive(RacerEntity* car, bool active) {
  if (CarVisualEntity* visual = AsVisual(car)) visual->SetDrivingActive(active);
}

void CarVisualGarageBuilder::RefreshMaterials(RacerEntity* car) {
  if (CarVisualEntity* visual = AsVisual(car)) visual->BindReflectionMaps();
}

// The drive animations belong to the drawn car's animation set-up, which is not there yet: the
// garage shows its cars without them.
bool CarVisualGarageBuilder::PlayAnimation(RacerEntity* car, const char* file, bool driveOut) {
  (void)car, (void)file, (void)driveOut;
  return false;
}

int32_t CarVisualGarageBuilder::GetAnimationFramesLeft(RacerEntity* car) {
  (void)car;
  return 0;
}

void CarVisualGarageBuilder::EndAnimation(RacerEntity* car, int16_t blendMs) { (void)car, (void)blendMs; }

void CarVisualGarageBuilder::Destroy(RacerEntity* car) { delete car; }

}  // namespace kovo::cars
