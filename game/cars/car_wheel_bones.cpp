/*
 * Drives a car model's wheel nodes from the wheels' physics state and switches its brake calipers
 * on or off. Init looks the nodes up by name and must run before Update has anything to move;
 * nodes that were not found stay null and are skipped. SetLoose marks wheels when the wrecked
 * state changes, and Update then adds the lean to the marked ones. StatesOf turns a car's wheel
 * records into the input that Update takes.
 */
#include "game/cars/car_wheel_bones.h"

#include "engine/scene/model.h"
#include "game/cars/car_entity.h"

namespace kovo::cars {
namespace {

constexpr const char* kSteerBones[CarWheelBones::kWheelCount] = {"bone_wheel_FL_steer", "bone_wheel_FR_steer",
                                                                  "bone_wheel_BL_steer", "bone_wheel_BR_steer"};
constexpr const char* kSpinBones[CarWheelBones::kWheelCount] = {"bone_wheel_FL_rotation", "bone_wheel_FR_rotation",
                                                                 "bone_wheel_BL_rotation", "bone_wheel_BR_rotation"};
constexpr const char* kCaliperBones[] = {"bone_caliper_FR", "bone_caliper_BR", "bone_caliper_BL", "bone_caliper_FL"};

scene::MeshSlot* SlotAt(scene::Model* model, const scene::Node* node) {
  for (size_t i = 0; i < model->GetMeshSlotCount(); ++i) {
    if (model->GetMeshSlot(i)->GetNode() == node) return model->GetMeshSlot(i);
  }
  return nullptr;
}

// Sets the flag of every mesh drawn at node or below it; false when none was found.
bool SetMeshesVisible(scene::Model* model, scene::Node* node, bool visible) {
  bool found = false;
  if (scene::MeshSlot* slot = SlotAt(model, node)) {
    slot->visible = visible ? 1 : 0;
    found = true;
  }
  for (size_t i = 0; i < node->GetChildCount(); ++i) {
    // The recursive call stands before "|| found" so that it runs for each child; the other way
    // round, the first hit would stop the rest from being set.
    if (scene::Node* child = node->GetChild(i)) found = SetMeshesVisible(model, child, visible) || found;
  }
  return found;
}

}  // namespace

bool CarWheelBones::Init() {
  if (model_ == nullptr) return false;
  bool allSteer = true;
  for (int32_t i = 0; i < kWheelCount; ++i) {
    Wheel& wheel = wheels_[static_cast<size_t>(i)];
    wheel.steer = model_->FindNode(String(kSteerBones[i]));
    wheel.spin = model_->FindNode(String(kSpinBones[i]));
    allSteer = allSteer && wheel.steer != nullptr;
  }
  // Cleared so that a second Init does not add the bones twice. Missing bones are stored as null,
  // and the order differs from the wheels', so a wheel index does not fit this list.
  calipers_.clear();
  for (const char* name : kCaliperBones) calipers_.push_back(model_->FindNode(String(name)));
  SetCalipersVisible(calipersVisible_);
  return allSteer;
}

void CarWheelBones::SetCalipersVisible(bool visible) {
  for (scene::Node* caliper : calipers_) {
    if (caliper == nullptr) continue;
    if (!SetMeshesVisible(model_, caliper, visible)) {
      // A caliper bone with no mesh at or below it is hidden by scaling it to almost nothing;
      // showing it sets the scale to 1.
      const float s = visible ? 1.0f : 0.0001f;
      caliper->SetScale({s, s, s});
    }
  }
  calipersVisible_ = visible;
}

void CarWheelBones::SetLoose(bool wrecked, const std::function<uint32_t()>& draw) {
  if (wrecked == looseState_) return;
  for (Wheel& wheel : wheels_) {
    if (!wrecked) {
      wheel.loose = false;
      continue;
    }
    uint32_t bits = 0x7FFFFFFFu;
    while (bits == 0x7FFFFFFFu) bits = draw() & 0x7FFFFFFFu;
    wheel.loose = bits % 3 == 0;
  }
  looseState_ = wrecked;
}

void CarWheelBones::Update(const std::array<WheelState, kWheelCount>& states) {
  for (size_t i = 0; i < wheels_.size(); ++i) {
    const Wheel& wheel = wheels_[i];
    if (wheel.steer == nullptr) continue;
    const WheelState& state = states[i];
    math::Quaternion spin = state.spin;
    // The lean is applied before the spin, so it turns with the wheel and shows as a wobble.
    if (wheel.loose) spin = math::Quaternion::Multiply(spin, kLooseTilt);
    if (wheel.spin != nullptr) {
      wheel.spin->SetRotation(spin);
      wheel.steer->SetPositionRotation(state.position, state.steer);
    } else {
      // Without a spin bone, the steer bone takes both rotations, the spin first and then the
      // steering.
      wheel.steer->SetPositionRotation(state.position, math::Quaternion::Multiply(state.steer, spin));
    }
  }
}

std::array<CarWheelBones::WheelState, CarWheelBones::kWheelCount> CarWheelBones::StatesOf(
    const std::array<CarWheelRecord, kWheelCount>& records) {
  std::array<WheelState, kWheelCount> states;
  for (size_t i = 0; i < states.size(); ++i) states[i] = {records[i].position, records[i].spin, records[i].steer};
  return states;
}

}  // namespace kovo::cars
