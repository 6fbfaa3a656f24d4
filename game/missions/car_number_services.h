#pragma once

// The car numbers as the car definitions and the cars reach them (kovo::cars::CarServices): the
// game configuration's car entries and the statistics of the one definition of car numbers, for a
// car named by its id or its display name ("Red Fox GT-2" is the car "redFoxGT2"), and the cars of
// the current race, which take a car definition's live tuning. Installed while it lives.

#include <cstdint>
#include <optional>
#include <string>

#include "game/cars/car_services.h"

namespace kovo::cars {
class CarEntity;
}  // namespace kovo::cars

class CarNumberServices : public kovo::cars::CarServices {
 public:
  CarNumberServices();
  ~CarNumberServices() override;
  CarNumberServices(const CarNumberServices&) = delete;
  CarNumberServices& operator=(const CarNumberServices&) = delete;

  bool GetConfiguredTier(const kovo::String& carName, std::string& tier) const override;
  float ComputeCarStat(const kovo::String& carName, int32_t statistic, int32_t extraLevels,
                       int32_t category) const override;
  // The racers of the current race session (none outside a race). A racer's car is valid until
  // the next GetRacerCar call.
  uint32_t GetRacerCount() const override;
  kovo::cars::CarTuningTarget* GetRacerCar(uint32_t index) const override;

 private:
  // A racer's car as the tuning reaches it.
  class RacerTuning final : public kovo::cars::CarTuningTarget {
   public:
    explicit RacerTuning(kovo::cars::CarEntity* car) : car_(car) {}
    const kovo::cars::CarDefEntity* GetCarDefinition() const override;
    void SetLaneChangeSpans(float laneChangeMeters, float driftingLaneChangeMeters, float driftingSwipeMeters) override;
    void SetCruiseSpeed(float metresPerSecond) override;

   private:
    kovo::cars::CarEntity* car_;
  };
  mutable std::optional<RacerTuning> racer_;
};
