/*
 * Event calls do nothing and queries report that nothing is there, so a test derives from the
 * class, overrides the calls it looks at and gets no effect from the rest.
 */
#pragma once

// A profile link with no inventory, energy, cash, plate or achievements, for tests that record a
// few of its calls.

#include "game/race/game_scoring.h"

class NeutralProfileLink : public RaceProfileLink {
 public:
  void OnStatisticChanged(int32_t statistic) override { (void)statistic; }
  void UnlockBySpeed(float kmh) override { (void)kmh; }
  void RecordPickup(int32_t kind) override { (void)kind; }
  int32_t GetItemCount(int32_t item) override {
    (void)item;
    return 0;
  }
  void SetRaceItemStatistic(int32_t item, int32_t count) override { (void)item, (void)count; }
  bool GetPlayerEnergy(int32_t* energy, int32_t* maximum) override {
    (void)energy, (void)maximum;
    // False with both outputs left unwritten, so a caller must test the result before it reads
    // either number.
    return false;
  }
  void SetPlayerEnergy(int32_t energy) override { (void)energy; }
  void AddPlayerCash(int32_t amount) override { (void)amount; }
  bool GetLicensePlate(std::string* text) override {
    (void)text;
    return false;
  }
  int32_t OnRaceFinished(const RaceStats& stats) override {
    (void)stats;
    return 0;
  }
  void OfferTopSpeed(float kmh) override { (void)kmh; }
  int32_t UseBoostItem(const char* name) override {
    (void)name;
    return 0;
  }
  int32_t GetOwnedCarUpgradeLevel(const std::string& carName, int32_t slot) override {
    (void)carName, (void)slot;
    // Below 0, unlike the counts above, so it can't be taken for a level of 0.
    return -1;
  }
  std::string GetSelectedCarName() override { return {}; }
};
