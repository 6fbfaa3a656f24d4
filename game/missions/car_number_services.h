#pragma once

// The car numbers as the car definitions and the cars reach them (kovo::cars::CarServices): the
// game configuration's car entries and the statistics of the one definition of car numbers, for a
// car named by its id or its display name ("Red Fox GT-2" is the car "redFoxGT2"). Installed while
// it lives.

#include <cstdint>
#include <string>

#include "game/cars/car_services.h"

// The live tuning of the race's cars: no car of the race takes a tuning target's changes yet (the
// race's cars do not implement CarTuningTarget), so no racer is handed out.
class CarServicesUntilTuningTargets : public kovo::cars::CarServices {
 public:
  uint32_t GetRacerCount() const override { return 0; }
  kovo::cars::CarTuningTarget* GetRacerCar(uint32_t index) const override {
    (void)index;
    return nullptr;
  }
};

class CarNumberServices : public CarServicesUntilTuningTargets {
 public:
  CarNumberServices();
  ~CarNumberServices() override;
  CarNumberServices(const CarNumberServices&) = delete;
  CarNumberServices& operator=(const CarNumberServices&) = delete;

  bool GetConfiguredTier(const kovo::String& carName, std::string& tier) const override;
  float ComputeCarStat(const kovo::String& carName, int32_t statistic, int32_t extraLevels,
                       int32_t category) const override;
};
