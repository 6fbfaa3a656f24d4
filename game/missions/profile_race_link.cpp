/*
 * Registers itself as the race's link to the profile and turns the race's calls into changes of
 * the inventory, the run statistics and the achievements. The profile is held by reference and
 * must outlive the link. The score keeper and the managers are looked up per call; while they are
 * missing, reads fall back to zero and writes are dropped.
 */
#include "game/missions/profile_race_link.h"

#include <algorithm>
#include <climits>

#include "engine/core/log.h"
#include "game/missions/quest_manager.h"
#include "game/online/achievements.h"
#include "game/online/clan_manager.h"
#include "game/online/game_online_manager.h"
#include "game/profile/player_profile.h"
#include "game/race/score_keeper.h"

ProfileRaceLink::ProfileRaceLink(kovo::profile::PlayerProfile& profile, kovo::online::GameAchievements* achievements)
    : profile_(profile), achievements_(achievements) {
  RaceProfileLink::Set(this);
}

ProfileRaceLink::~ProfileRaceLink() {
  // A link created later may have taken the registration over, and that one must stay.
  if (RaceProfileLink::Get() == this) RaceProfileLink::Set(nullptr);
}

bool ProfileRaceLink::GetPlayerEnergy(int32_t* energy, int32_t* maximum) {
  const kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  const int32_t balance = inventory.GetEnergy();
  if (energy != nullptr) *energy = balance;
  if (maximum != nullptr) *maximum = inventory.GetMaxEnergy() != INT32_MAX ? inventory.GetMaxEnergy() : balance;
  return true;
}

void ProfileRaceLink::SetPlayerEnergy(int32_t energy) {
  kovo::profile::PlayerInventory& inventory = profile_.GetInventory();
  // The inventory is changed by differences: a balance of 10 and a request for 7 consume 3.
  // Negative requests count as 0, and an equal value changes nothing.
  const int32_t target = std::max(energy, 0);
  const int32_t balance = inventory.GetEnergy();
  if (target > balance) inventory.AddEnergy(target - balance);
  if (target < balance) inventory.ConsumeEnergy(balance - target);
}

void ProfileRaceLink::AddPlayerCash(int32_t amount) {
  if (amount > 0) profile_.GetInventory().AddCash(amount);
}

bool ProfileRaceLink::GetLicensePlate(std::string* text) {
  if (text != nullptr) *text = profile_.GetLicensePlateName();
  return true;
}

void ProfileRaceLink::RecordPickup(int32_t kind) {
  if (kind >= 1 && kind <= 5) profile_.GetInventory().AddGoldenCarPart(kind);
}

int32_t ProfileRaceLink::GetItemCount(int32_t item) {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  // The table holds 64-bit values; the clamp keeps 5,000,000,000 from wrapping and turns a
  // negative value into 0.
  return keeper != nullptr ? static_cast<int32_t>(std::clamp<int64_t>(keeper->GetRunStats().GetInt(item), 0, INT32_MAX)) : 0;
}

void ProfileRaceLink::SetRaceItemStatistic(int32_t item, int32_t count) {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->GetRunStats().SetInt(item, count);
}

int32_t ProfileRaceLink::OnRaceFinished(const RaceStats& stats) {
  const QuestManager* quests = QuestManager::GetInstance();
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  // A missing quest manager counts as no coins and a missing score keeper as no combo, so the run
  // is merged in either case.
  const double coins = quests != nullptr ? static_cast<double>(quests->GetRunCoins()) : 0.0;
  const int64_t combo = keeper != nullptr ? keeper->GetBestCombo() : 0;
  profile_.OnRaceFinished(stats, coins, combo);
  // The run counts for the player's clan event while its statistics are still the run's.
  kovo::online::GameOnlineManager* online = kovo::online::GameOnlineManager::Find();
  if (kovo::online::ClanManager* clans = online != nullptr ? online->GetClanManager() : nullptr) clans->PublishWeeklyScore();
  return 1;
}

void ProfileRaceLink::OfferTopSpeed(float kmh) { profile_.OfferTopSpeed(kmh); }

int32_t ProfileRaceLink::GetOwnedCarUpgradeLevel(const std::string& carName, int32_t slot) {
  const kovo::profile::OwnedCar* car = profile_.GetInventory().FindOwnedCar(carName);
  // -1 tells a car that is not owned from one at level 0.
  return car != nullptr ? car->GetUpgradeLevel(slot) : -1;
}

std::string ProfileRaceLink::GetSelectedCarName() { return profile_.GetInventory().GetCurrentCarName(); }

int32_t ProfileRaceLink::UseBoostItem(const char* name) {
  kovo::profile::Boost boost;
  // An unknown name returns before the inventory is touched; 1 means that a boost was really used
  // up.
  if (name == nullptr || !kovo::profile::FindBoost(name, &boost)) return 0;
  return profile_.GetInventory().ConsumeBoost(boost) ? 1 : 0;
}

void ProfileRaceLink::OnStatisticChanged(int32_t statistic) {
  if (achievements_ == nullptr) return;
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  // The callback supplies the value for a check: the run's own table when currentRunOnly is set,
  // otherwise the profile's statistics. Both are 64-bit, hence the clamp to int32_t.
  achievements_->CheckRaceStat(statistic, [this, keeper](int32_t stat, bool currentRunOnly) {
    const int64_t value = currentRunOnly ? (keeper != nullptr ? keeper->GetRunStats().GetInt(stat) : 0)
                                         : profile_.GetRaceStats().GetInt(stat);
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  });
}

void ProfileRaceLink::UnlockBySpeed(float kmh) {
  if (achievements_ == nullptr) return;
  kovo::log::Print("achievements: the shown speed passed a mark (%.0f km/h)\n", static_cast<double>(kmh));
  achievements_->UnlockBySpeed(kmh);
}
