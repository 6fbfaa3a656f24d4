/*
 * Carries out the garage's car operations on CarVisualEntity objects, which the garage handles as
 * RacerEntity pointers; where the cast back yields null, the call ends with false, null, 0 or no
 * effect. A car comes from Create, gets its definition and paint in Setup and ends in Destroy. For
 * a drive, PlayAnimation moves sampling into the model's update, GetAnimationFramesLeft tells how
 * much remains, and EndAnimation hands sampling back to the owner.
 */
#include "game/cars/garage_visual_builder.h"

#include <algorithm>

#include "engine/anim/animation.h"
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
  // A builder constructed later has already taken over the link, and clearing it unconditionally
  // would cut that one off.
  if (CarShowroomLink::Get() == this) CarShowroomLink::Set(nullptr);
}

void CarVisualGarageBuilder::OnCarVisualsChanged(CarVisualEntity* car) {
  Garage* garage = Garage::Get();
  if (garage != nullptr && garage->Holds(car)) garage->SwapGarageMaterials(car, true);
}

// The caller receives a raw owning pointer and gives it back through Destroy. The car has no
// definition or paint until Setup runs.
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
  // Solves dot(normal, p) + d = 0 for the given point. With the normal along +z only the height
  // counts: a point at z = 0.5 gives d = -0.5.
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

// While a drive animation plays the model samples it in its own update; the garage car otherwise
// has its animation applied by its owner when drawn.
constexpr uint32_t kSampleInUpdate = 0;
constexpr uint32_t kApplyByOwner = 2;

bool CarVisualGarageBuilder::PlayAnimation(RacerEntity* car, const char* file, bool driveOut) {
  CarVisualEntity* visual = AsVisual(car);
  scene::Model* model = visual != nullptr ? visual->GetModel() : nullptr;
  if (model == nullptr || file == nullptr) return false;
  if (driveOut) {
    // The entity turns round while the drawn car keeps its heading: the animation drives it away
    // nose first.
    const math::Quaternion heading = visual->GetRotation();
    // The heading was copied first because this call overwrites the rotation that the root node
    // still needs.
    visual->SetRotation(math::Quaternion::Inverse(heading));
    model->GetNode(0)->SetRotation(heading);
  }
  visual->SetAnimation(String(file), orlet::AnimationPlayback{});
  const anim::Animation* animation = model->GetAnimation();
  // Success is read back from the model: no animation, or one of another name, means the requested
  // file is not bound, and the player is then left alone.
  if (animation == nullptr || !(animation->GetName() == String(file))) return false;
  model->applyAtRender = kSampleInUpdate;
  scene::AnimationPlayer* player = model->GetPlayer();
  player->loop = 0;
  player->Rewind();
  player->SetFrame(0);
  // Sampling now happens in the update, so a car with updates off would not advance.
  visual->SetUpdateEnabled(true);
  visual->SetRenderEnabled(true);
  visual->SetGhostMode(false);
  return true;
}

int32_t CarVisualGarageBuilder::GetAnimationFramesLeft(RacerEntity* car) {
  CarVisualEntity* visual = AsVisual(car);
  scene::Model* model = visual != nullptr ? visual->GetModel() : nullptr;
  if (model == nullptr || model->GetAnimation() == nullptr) return 0;
  const scene::AnimationPlayer* player = model->GetPlayer();
  if (player->reachedEnd != 0 || player->playing == 0) return 0;
  // Counts frames, not time: end frame 90 at clamped frame 30 leaves 60.
  return std::max(player->endFrame - player->ClampedFrame(), 0);
}

void CarVisualGarageBuilder::EndAnimation(RacerEntity* car, int16_t blendMs) {
  CarVisualEntity* visual = AsVisual(car);
  scene::Model* model = visual != nullptr ? visual->GetModel() : nullptr;
  if (model == nullptr) return;
  // Reverses the mode PlayAnimation set, so a standing car is again animated by its owner.
  model->applyAtRender = kApplyByOwner;
  model->SetAnimation(nullptr, blendMs);
  // The binding goes too, so that the next drive plays from the start again.
  visual->SetAnimationName(String());
}

void CarVisualGarageBuilder::Destroy(RacerEntity* car) { delete car; }

}  // namespace kovo::cars
