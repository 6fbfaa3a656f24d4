#include "game/missions/profile_race_link.h"

#include <algorithm>

#include "game/profile/player_profile.h"

ProfileRaceLink::ProfileRaceLink(kovo::profile::PlayerProfile& profile) : profile_(profile) {
  RaceProfileLink::Set(this);
}

ProfileRaceLink::~ProfileRaceLink() {
  if (RaceProfileLink::Get() == this) RaceProfileLink::Set(nullptr);
}

bool ProfileRaceLink::GetPlayerEnergy(int32_t* energy, int32_t* maximum) {
  const int32_t balance = profile_.GetInventory().GetEnergy();
  if (energy != nullptr) *energy = balance;
  if (maximum != nullptr) *maximum = balance;
  return true;
}

void ProfileRaceLink::SetPlayerEnergy(int32_t energy) {
  kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  const int32_t target = std::max(energy, 0);
  const int32_t balance = inventory.GetEnergy();
  if (target > balance) inventory.AddEnergy(target - balance);
  if (target < balance) inventory.ConsumeEnergy(balance - target);
}

void ProfileRaceLink::AddPlayerCash(int32_t amount) {
  if (amount > 0) profile_.GetInventory().AddCash(amount);
}
