#pragma once

// What the car definitions ask of the game around them: the game configuration's car entries and
// statistics, and the cars of the running race for live tuning. The online layer and the race
// install the real implementation; without one the definitions see no configuration and no race.

#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"

namespace kovo::cars {

class CarDefEntity;

// A racer's car as the live tuning of its definition reaches it.
class CarTuningTarget {
 public:
  virtual const CarDefEntity* GetCarDefinition() const = 0;
  virtual void SetLaneChangeSpans(float laneChangeMeters, float driftingLaneChangeMeters,
                                  float driftingSwipeMeters) = 0;
  virtual void SetCruiseSpeed(float metresPerSecond) = 0;

 protected:
  ~CarTuningTarget() = default;
};

class CarServices {
 public:
  virtual ~CarServices() = default;
  // The game configuration's "cars" entry of a car: false when it has none (null, or an empty
  // object or array); otherwise its "tier" text (empty when it has none).
  virtual bool GetConfiguredTier(const String& carName, std::string& tier) const = 0;
  // ComputeCarStat of the menus' car bindings: 2 is the nitro tank.
  virtual float ComputeCarStat(const String& carName, int32_t statistic, int32_t extraLevels,
                               int32_t category) const = 0;
  virtual uint32_t GetRacerCount() const = 0;
  // The car of racer i; null for a racer without a car or past the end.
  virtual CarTuningTarget* GetRacerCar(uint32_t index) const = 0;
};

// The installed services, or null.
CarServices* GetCarServices();
// Installs services (not owned); null removes them.
void SetCarServices(CarServices* services);

}  // namespace kovo::cars
