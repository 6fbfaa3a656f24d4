#include "game/race/race_car_views.h"

#include <algorithm>

#include "game/cars/car_race_link.h"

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
