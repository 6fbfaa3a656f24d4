#pragma once

// The game's one definition of car numbers: a car's statistics with or without upgrades, its
// power and metascore, the level and store item of its next upgrade, and the best car and the
// best upgrade the player can buy. They read the game configuration's car entries
// (OnlineGameConfig::GetRoot), the player's inventory (PlayerProfile::Get) and the offline store's
// item list on every call; a missing entry reads as 0 and nothing fails.

#include <cstdint>
#include <map>

#include "engine/core/interned_string.h"

namespace oi {
class StoreOfflineItem;
}

namespace kovo::ui {

// The statistics of a car.
enum CarStat : int32_t { kCarStatSpeed = 0, kCarStatAcceleration = 1, kCarStatNitroTank = 2 };
// The upgrade kinds; kUpgradeNone with 0 extra levels asks for the car as it stands.
enum UpgradeType : int32_t { kUpgradeEngine = 0, kUpgradeTanker = 1, kUpgradeTransmission = 2, kUpgradeNone = 3 };

// The statistic of a car (its configuration id): the base truncated toward zero for a car the
// player does not own; for an owned one, base plus every owned upgrade level's increment, with
// extraLevels more levels of upgradeType, truncated. A stat outside 0..2 has base 0 and no
// increments; a type outside 0..3 counts as none.
float ComputeCarStat(const String& carId, int32_t stat, int32_t extraLevels, int32_t upgradeType);
// The same with the levels given by upgrade type (a type missing counts as level 0), owned or not.
float ComputeCarStatForLevels(const String& carId, int32_t stat, const std::map<int32_t, int32_t>& levels);
// Speed plus the nitro table's power plus the acceleration table's power.
float ComputeCarPower(const String& carId, int32_t extraLevels, int32_t upgradeType);
// The same with the statistics at the levels given by upgrade type, owned or not.
float ComputeCarPowerForLevels(const String& carId, const std::map<int32_t, int32_t>& levels);
float ComputeCarMetascore(const String& carId, int32_t extraLevels, int32_t upgradeType);
// The metascore of the configured top speed, owned or not.
float ComputeCarBaseMetascore(const String& carId);
// The owned car's level of an upgrade; 0 for a car not owned or a type outside 0..2.
int32_t GetCarUpgradeLevel(const String& carId, int32_t upgradeType);
// The store item of the car's next upgrade of that type, paid in currency ("coins": the "_fm"
// item, else "_pm"): false when the store has no such item (price and item untouched); else the
// item's price in that currency and, when item is not null, the item.
bool FindCarUpgradeItem(float* price, const String& carId, int32_t upgradeType, const char* currency,
                        const oi::StoreOfflineItem** item);
// The car of the given tier the player can afford and does not own, stronger than every owned
// car, with the highest prices (a later car wins a tie); empty when none. The tier is the last
// open map area's (the missions know it).
String FindBestCarUserCanBuy(int32_t lastOpenAreaTier);
// The upgrade type of the player's car whose next item the player can afford at the highest
// prices; kUpgradeNone when none, or when the garage's selected car (its configuration id; empty:
// none selected) is owned with 15 or more upgrade levels in all.
int32_t FindBestUpgradeUserCanBuy(const String& garageSelectedCar);
// The part text id of that upgrade ("STR_PART_ENGINE", ...); empty for none.
String GetBestUpgradePartTextId(const String& garageSelectedCar);

}  // namespace kovo::ui
