#pragma once

#include "game/cars/car_entity.h"

namespace kovo::running {

// The probe of --probe-drive KMH: the player's car gets the top speed KMH before play when its car
// statistics give it less (a car without a configuration entry stands).
class DriveProbe {
 public:
  // The statistic that brings the car from standing to its top speed within a tenth of a second.
  static constexpr float kQuickAcceleration = 100.0f;

  explicit DriveProbe(float topSpeedKmh) : topSpeedKmh_(topSpeedKmh) {}

  void Update(kovo::cars::CarEntity* car);

 private:
  float topSpeedKmh_;
  bool logged_ = false;
};

}  // namespace kovo::running
