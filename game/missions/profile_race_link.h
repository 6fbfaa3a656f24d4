#pragma once

// The profile as the race and the cars reach it (RaceProfileLink): the energy and cash of the
// player's inventory, its boost items and plate, the top speed record and the merge of a finished
// run into the lifetime statistics, and the game's achievements the race's statistics and speed
// unlock. Installed while it lives.

#include "game/race/game_scoring.h"

namespace kovo::online {
class GameAchievements;
}
namespace kovo::profile {
class PlayerProfile;
}

class ProfileRaceLink : public RaceProfileLink {
 public:
  // Neither is owned; without achievements (null) nothing unlocks.
  ProfileRaceLink(kovo::profile::PlayerProfile& profile, kovo::online::GameAchievements* achievements);
  ~ProfileRaceLink() override;
  ProfileRaceLink(const ProfileRaceLink&) = delete;
  ProfileRaceLink& operator=(const ProfileRaceLink&) = delete;

  // The energy's maximum is the inventory's (the balance itself while no configuration sets one).
  bool GetPlayerEnergy(int32_t* energy, int32_t* maximum) override;
  void SetPlayerEnergy(int32_t energy) override;
  void AddPlayerCash(int32_t amount) override;
  bool GetLicensePlate(std::string* text) override;
  // A golden car part of tier 1 to 5 reaches the inventory.
  void RecordPickup(int32_t kind) override;
  // The run's statistic of a pickup item (the score keeper's table).
  int32_t GetItemCount(int32_t item) override;
  void SetRaceItemStatistic(int32_t item, int32_t count) override;
  // The run's coin result comes from the quest manager, its best combo from the score keeper; 1
  // (merged).
  int32_t OnRaceFinished(const RaceStats& stats) override;
  void OfferTopSpeed(float kmh) override;
  int32_t UseBoostItem(const char* name) override;
  int32_t GetOwnedCarUpgradeLevel(const std::string& carName, int32_t slot) override;
  // The inventory's current car.
  std::string GetSelectedCarName() override;
  // The achievements of a race statistic, on its lifetime value plus the run's (the score
  // keeper's table).
  void OnStatisticChanged(int32_t statistic) override;
  void UnlockBySpeed(float kmh) override;

 private:
  kovo::profile::PlayerProfile& profile_;
  kovo::online::GameAchievements* achievements_;
};
