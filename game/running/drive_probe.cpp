/*
 * Raises a car's top speed to the probe's value when it is lower, and logs only the first raise.
 */
#include "game/running/drive_probe.h"

#include "host/host_log.h"

namespace kovo::running {

void DriveProbe::Update(kovo::cars::CarEntity* car) {
  if (car == nullptr || car->GetMaxSpeed() >= topSpeedKmh_) return;
  car->ApplySpeeds(topSpeedKmh_, kQuickAcceleration);
  if (!logged_) kovo::host::LogFormat("probe: the player's car drives at up to %.0f km/h", topSpeedKmh_);
  logged_ = true;
}

}  // namespace kovo::running
