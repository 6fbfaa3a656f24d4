#pragma once

// The profile as the race and the cars reach it (RaceProfileLink): the energy and cash of the
// player's inventory. The achievements, the online features and the boost items answer as the
// race's link does without them (their layers are not built yet). Installed while it lives.

#include "game/race/game_scoring.h"

namespace kovo::profile {
class PlayerProfile;
}

class ProfileRaceLink : public RaceProfileLink {
 public:
  // The player's energy has no maximum of its own in this profile: the balance is its maximum.
  explicit ProfileRaceLink(kovo::profile::PlayerProfile& profile);
  ~ProfileRaceLink() override;
  ProfileRaceLink(const ProfileRaceLink&) = delete;
  ProfileRaceLink& operator=(const ProfileRaceLink&) = delete;

  bool GetPlayerEnergy(int32_t* energy, int32_t* maximum) override;
  void SetPlayerEnergy(int32_t energy) override;
  void AddPlayerCash(int32_t amount) override;

 private:
  kovo::profile::PlayerProfile& profile_;
};
