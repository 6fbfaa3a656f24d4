#include "game/race/race_car_views.h"

#include <algorithm>
#include <cmath>

#include "engine/ext/physics_object.h"
#include "engine/stream/type_id.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_services.h"
#include "game/cars/car_visual_entity.h"

namespace {

// The menus' statistics: 1 is the acceleration; category 3 counts every owned upgrade.
constexpr int32_t kAccelerationStatistic = 1;
constexpr int32_t kAllUpgrades = 3;
// A wreck thrown aside: the time over which its sideways speed covers the distance (s), its lift
// (m/s) and its roll (rad/s).
constexpr float kShoveSeconds = 0.6f;
constexpr float kShoveLift = 4.0f;
constexpr float kShoveRoll = 6.0f;

}  // namespace

float RaceCarView::GetLength() const {
  kovo::math::Vec3 size;
  car_->GetCarDimensions(&size);
  return std::max(size.x, size.y);
}

kovo::math::Vec3 RaceCarView::GetUpAxis() const {
  return kovo::math::Quaternion::Rotate(car_->GetRotation(), kovo::math::Vec3::Up);
}

kovo::math::Vec3 RaceCarView::GetLaneDirection() {
  return kovo::math::Quaternion::Rotate(car_->GetRotation(), kovo::math::Vec3::Forward);
}

bool RaceCarView::HasPerk(int32_t perk) const {
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  return link != nullptr && link->GetCarPerkValue(car_->GetCarDef(), perk) > 0.0f;
}

float RaceCarView::GetAccelerationStat() const {
  const kovo::cars::CarServices* services = kovo::cars::GetCarServices();
  const kovo::cars::CarDefEntity* def = car_->GetCarDef();
  if (services == nullptr || def == nullptr) return 0.0f;
  return services->ComputeCarStat(def->GetName(), kAccelerationStatistic, 0, kAllUpgrades);
}

void RaceCarView::ShoveAside(float metres) {
  kovo::physics::PhysicsRigidBody* body = car_->GetRigidBody();
  if (body == nullptr || !std::isfinite(metres) || metres == 0.0f) return;
  const kovo::math::Quaternion rotation = car_->GetRotation();
  // The driver's left is the car's right axis negated.
  const kovo::math::Vec3 left = kovo::math::Quaternion::Rotate(rotation, kovo::math::Vec3::Right) * -1.0f;
  const kovo::math::Vec3 forward = kovo::math::Quaternion::Rotate(rotation, kovo::math::Vec3::Forward);
  const float side = metres > 0.0f ? 1.0f : -1.0f;
  // The wreck covers the distance in about kShoveSeconds while the tyres' grip brakes it, lifted
  // a little and rolling away from the player's car.
  const kovo::math::Vec3 velocity = body->GetLinearVelocity() + left * (metres / kShoveSeconds) +
                                    kovo::math::Vec3::Up * kShoveLift;
  body->SetLinearVelocity(velocity);
  body->SetAngularVelocity(body->GetAngularVelocity() + forward * (side * kShoveRoll));
}

void RaceCarView::PlayBumpEffect() {
  if (auto* visual = kovo::TypeCast<kovo::cars::CarVisualEntity>(car_)) visual->PlayBumpEffect();
}
