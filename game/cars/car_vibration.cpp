// The drawn car's body vibration: the shake the ground under its wheels and the bumps give it.

#include <algorithm>
#include <cmath>

#include "engine/scene/model.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/random_shake.h"
#include "game/level/physics_material.h"

namespace kovo::cars {

float CarVisualEntity::ComputeVibration(const std::array<CarWheelRecord, kWheelCount>& wheels, float speed,
                                        float maxSpeed, const PhysicsMaterialRegistry* materials) {
  const float w = 1.0f / static_cast<float>(wheels.size());
  const float ratio = maxSpeed > 0.0f && std::isfinite(speed / maxSpeed) ? std::clamp(speed / maxSpeed, 0.0f, 1.0f) : 0.0f;
  float amount = 0.0f;
  if (materials == nullptr) return 0.0f;
  for (const CarWheelRecord& wheel : wheels) {
    if (!wheel.contact) continue;
    const PhysicsMaterialDef* material = materials->Find(wheel.groundMaterial);
    if (material == nullptr) continue;
    const float start = material->GetVibrationStartSpeed();
    const float strength = material->GetVibrationStrength();
    // A start speed of 1 (or above) leaves no range to vibrate in.
    if (start > ratio || start >= 1.0f) continue;
    amount += w * (ratio - start) * strength / (1.0f - start);
  }
  return amount;
}

void CarVisualEntity::UpdateBodyVibration(int32_t dtMs) {
  if (garageMode_) return;
  vibration_ = ComputeVibration(GetWheelRecords(), GetSpeed(), GetMaxSpeed(), PhysicsMaterialRegistry::GetInstance());
  if (bumpMsLeft_ > 0) {
    vibration_ = std::max(vibration_, static_cast<float>(bumpMsLeft_) / static_cast<float>(kBumpMs));
    bumpMsLeft_ = std::max(bumpMsLeft_ - dtMs, 0);
  }
  if (bodyShake_ == nullptr) return;
  bodyShake_->SetIntensity(vibration_);
  bodyShake_->Update(dtMs);
  // The shake turns the body first, then the car's rotation places it.
  if (model_ != nullptr) {
    model_->GetNode(0)->SetPosition(GetPosition() + bodyShake_->GetOffset());
    model_->GetNode(0)->SetRotation(math::Quaternion::Multiply(GetRotation(), bodyShake_->GetRotation()));
  }
}

void CarVisualEntity::PlayBumpEffect() {
  if (options_.carEffects) bumpMsLeft_ = kBumpMs;
}

}  // namespace kovo::cars
