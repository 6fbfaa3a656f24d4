/*
 * Answers the race's questions about one car by reading its entity, the race link and the car
 * services. The methods use car_ without testing it, so a view needs a live car, whereas a missing
 * link, service or definition gives false or 0.
 */
#include "game/race/race_car_views.h"

#include <algorithm>

#include "engine/stream/type_id.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_services.h"
#include "game/cars/car_visual_entity.h"

namespace {

// The menus' statistics: 1 is the acceleration; category 3 counts every owned upgrade.
constexpr int32_t kAccelerationStatistic = 1;
constexpr int32_t kAllUpgrades = 3;
}  // namespace

float RaceCarView::GetLength() const {
  kovo::math::Vec3 size;
  car_->GetCarDimensions(&size);
  // The longer horizontal side counts, whichever axis it lies on: a size of 1.9 by 4.6 gives 4.6,
  // and z is ignored.
  return std::max(size.x, size.y);
}

kovo::math::Vec3 RaceCarView::GetUpAxis() const {
  return kovo::math::Quaternion::Rotate(car_->GetRotation(), kovo::math::Vec3::Up);
}

kovo::math::Vec3 RaceCarView::GetLaneDirection() {
  // Taken from the car's own rotation, so it turns with the car and not with the road.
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

void RaceCarView::PlayBumpEffect() {
  // The cast gives null for a car that is not a visual entity, and the effect is then skipped.
  if (auto* visual = kovo::TypeCast<kovo::cars::CarVisualEntity>(car_)) visual->PlayBumpEffect();
}
