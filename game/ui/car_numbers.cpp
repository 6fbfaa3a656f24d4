#include "game/ui/car_numbers.h"

#include <json/value.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/app/camel_case_id.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/app/tier_names.h"
#include "libs/oi/offline_store.h"

namespace kovo::ui {

namespace {

struct StatKeys {
  const char* base;
  const char* upgrade;
};
constexpr StatKeys kStatKeys[] = {
    {"topSpeedKmh", "topSpeed"}, {"accelerationMilliseconds", "acceleration"}, {"nitroTankGameUnit", "nitroTank"}};

struct UpgradeNames {
  const char* part;         // the part's key inside an upgrade level
  const char* itemSuffix;   // the part's piece of a store item name
  const char* textId;       // the part's name in the menus
};
constexpr UpgradeNames kUpgradeNames[] = {{"engine", "_engine", "STR_PART_ENGINE"},
                                          {"tanker", "_tanker", "STR_PART_TANKER"},
                                          {"transmission", "_transmission", "STR_PART_GEAR"},
                                          {"", "", ""}};
constexpr int32_t kUpgradeKinds = 3;
// An owned car with this many upgrade levels in all has nothing left worth suggesting.
constexpr int64_t kFullyUpgradedLevels = 15;

// One look-up of the member, null when absent or not an object.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  const Json::Value* found = object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
  return found != nullptr ? *found : kNull;
}

// A number, or a boolean; anything else reads as 0.
double NumberOf(const Json::Value& value) { return value.isNumeric() || value.isBool() ? value.asDouble() : 0.0; }

// A double as a float; beyond the float range it saturates rather than being undefined.
float FloatOf(double value) {
  if (value != value) return static_cast<float>(value);
  return static_cast<float>(std::clamp(value, -3.4028234663852886e38, 3.4028234663852886e38));
}

float FloatMember(const Json::Value& object, const char* key) { return FloatOf(NumberOf(Member(object, key))); }

// Truncated toward zero into an int and back; NaN gives 0, the int range saturates.
float Truncate(float value) {
  if (value != value) return 0.0f;
  return static_cast<float>(static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f)));
}

int32_t IntOf(float value) {
  if (value != value) return 0;
  return static_cast<int32_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

const Json::Value& CarEntry(const String& carId) {
  return Member(Member(OnlineGameConfig::GetRoot(), "cars"), carId.c_str());
}

profile::OwnedCar* FindOwned(const String& carId) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().FindOwnedCar(carId.ToStdString()) : nullptr;
}

// The increments of the first levels of one upgrade kind, added from the highest level down.
// Levels past the end of the "upgrades" list add nothing, so they are not walked.
void AddUpgradeLevels(const Json::Value& car, int32_t kind, const char* statKey, int64_t levels, float* sum) {
  const Json::Value& upgrades = Member(car, "upgrades");
  if (!upgrades.isArray() || statKey[0] == '\0') return;
  const int64_t count = std::min<int64_t>(levels, upgrades.size());
  for (int64_t j = count - 1; j >= 0; --j) {
    const Json::Value& part = Member(upgrades[static_cast<Json::ArrayIndex>(j)], kUpgradeNames[kind].part);
    *sum += FloatMember(part, statKey);
  }
}

// Base and upgrade key of a stat; a stat outside the table has neither.
StatKeys KeysOf(int32_t stat) { return stat >= 0 && stat < 3 ? kStatKeys[stat] : StatKeys{"", ""}; }

float BaseOf(const Json::Value& car, const StatKeys& keys) {
  return keys.base[0] != '\0' ? FloatMember(car, keys.base) : 0.0f;
}

// Walks a power table (a list, or an object in key order) while keep(entry) holds; the power of
// the last entry kept, 0 when none.
template <typename Keep>
float WalkPowerTable(const Json::Value& table, Keep keep) {
  float power = 0.0f;
  if (!table.isArray() && !table.isObject()) return power;
  for (const Json::Value& entry : table) {
    if (!keep(entry)) break;
    power = FloatMember(entry, "power");
  }
  return power;
}

int32_t ClampedType(int32_t upgradeType) { return upgradeType >= 0 && upgradeType < 4 ? upgradeType : kUpgradeNone; }

// The price of a store item in a currency; 0, and not available, for an item missing or locked.
int32_t ItemPrice(const oi::StoreOfflineItem* item, const char* currency, bool* available) {
  if (item == nullptr || item->GetCategory(1) == "locked") return 0;
  *available = true;
  return IntOf(item->GetPrice(currency));
}

}  // namespace

float ComputeCarStat(const String& carId, int32_t stat, int32_t extraLevels, int32_t upgradeType) {
  const Json::Value& car = CarEntry(carId);
  const StatKeys keys = KeysOf(stat);
  const float base = BaseOf(car, keys);
  const profile::OwnedCar* owned = FindOwned(carId);
  if (owned == nullptr) return Truncate(base);
  const int32_t type = ClampedType(upgradeType);
  float sum = 0.0f;
  for (int32_t kind = 0; kind < kUpgradeKinds; ++kind) {
    int64_t levels = GetCarUpgradeLevel(carId, kind);
    if (kind == type && extraLevels > 0) levels += extraLevels;
    AddUpgradeLevels(car, kind, keys.upgrade, levels, &sum);
  }
  return Truncate(base + sum);
}

float ComputeCarStatForLevels(const String& carId, int32_t stat, const std::map<int32_t, int32_t>& levels) {
  const Json::Value& car = CarEntry(carId);
  const StatKeys keys = KeysOf(stat);
  float sum = 0.0f;
  for (int32_t kind = 0; kind < kUpgradeKinds; ++kind) {
    const auto found = levels.find(kind);
    AddUpgradeLevels(car, kind, keys.upgrade, found != levels.end() ? found->second : 0, &sum);
  }
  return Truncate(BaseOf(car, keys) + sum);
}

namespace {
// The power of three statistics: the speed plus the nitro table's and the acceleration table's power.
float PowerOf(float speed, float nitro, float acceleration) {
  const Json::Value& globals = Member(OnlineGameConfig::GetRoot(), "globals");
  // The nitro table rises and the acceleration table falls (fewer milliseconds are better): each
  // walk stops at the first entry beyond the car's value.
  const float nitroPower = WalkPowerTable(Member(globals, "PowerForNitroStat"), [&](const Json::Value& entry) {
    return !(FloatMember(entry, "nitro") > nitro / 100.0f);
  });
  const float accelerationPower = WalkPowerTable(Member(globals, "PowerForAccelStat"), [&](const Json::Value& entry) {
    return !(FloatMember(entry, "accel") < acceleration);
  });
  return (speed + nitroPower) + accelerationPower;
}
}  // namespace

float ComputeCarPower(const String& carId, int32_t extraLevels, int32_t upgradeType) {
  return PowerOf(ComputeCarStat(carId, kCarStatSpeed, extraLevels, upgradeType),
                 ComputeCarStat(carId, kCarStatNitroTank, extraLevels, upgradeType),
                 ComputeCarStat(carId, kCarStatAcceleration, extraLevels, upgradeType));
}

float ComputeCarPowerForLevels(const String& carId, const std::map<int32_t, int32_t>& levels) {
  return PowerOf(ComputeCarStatForLevels(carId, kCarStatSpeed, levels),
                 ComputeCarStatForLevels(carId, kCarStatNitroTank, levels),
                 ComputeCarStatForLevels(carId, kCarStatAcceleration, levels));
}

namespace {
float Metascore(const String& carId, float power) {
  const Json::Value& modifier = Member(OnlineGameConfig::GetRoot(), "modifier");
  const float offset = FloatMember(Member(modifier, "metascoreOffset"), "value");
  const float multiplier = FloatMember(Member(modifier, "metascoreMultiplier"), "value");
  return FloatMember(CarEntry(carId), "initialMetascore") + multiplier * (power - offset);
}
}  // namespace

float ComputeCarMetascore(const String& carId, int32_t extraLevels, int32_t upgradeType) {
  return Metascore(carId, ComputeCarPower(carId, extraLevels, upgradeType));
}

float ComputeCarBaseMetascore(const String& carId) {
  return Metascore(carId, FloatMember(CarEntry(carId), "topSpeedKmh"));
}

int32_t GetCarUpgradeLevel(const String& carId, int32_t upgradeType) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  if (profile == nullptr) return 0;
  profile::PlayerInventory& inventory = profile->GetInventory();
  const std::string id = carId.ToStdString();
  const profile::OwnedCar* owned = inventory.FindOwnedCar(id);
  if (owned == nullptr) return 0;
  // An upgrade whose wait has run out counts as soon as its level is asked for, not only at the
  // inventory's next update.
  if (upgradeType >= 0 && upgradeType < kUpgradeKinds) inventory.UpdateUpgrade(id, upgradeType);
  return owned->GetUpgradeLevel(upgradeType);
}

bool FindCarUpgradeItem(float* price, const String& carId, int32_t upgradeType, const char* currency,
                        const oi::StoreOfflineItem** item) {
  const int64_t level = static_cast<int64_t>(GetCarUpgradeLevel(carId, upgradeType)) + 1;
  const bool coins = currency != nullptr && std::strcmp(currency, "coins") == 0;
  const std::string name = carId.ToStdString() + "_up" + std::to_string(level) +
                           kUpgradeNames[ClampedType(upgradeType)].itemSuffix + (coins ? "_fm" : "_pm");
  const oi::StoreOfflineItem* found = oi::OfflineStore::Get().FindItem(name);
  if (found == nullptr) return false;
  if (price != nullptr) *price = found->GetPrice(currency != nullptr ? currency : "");
  if (item != nullptr) *item = found;
  return true;
}

String FindBestCarUserCanBuy(int32_t lastOpenAreaTier) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  const int32_t coins = profile != nullptr ? profile->GetInventory().GetCoins() : 0;
  const int32_t cash = profile != nullptr ? profile->GetInventory().GetCash() : 0;
  const Json::Value& cars = Member(OnlineGameConfig::GetRoot(), "cars");
  if (!cars.isObject()) return String();
  auto idOf = [](const Json::Value& car) {
    const Json::Value& name = Member(car, "carName");
    return String(kovo::ToCamelCaseId(name.isString() ? name.asString() : std::string()).c_str());
  };
  float best = 0.0f;
  bool anyOwned = false;
  for (const Json::Value& car : cars) {
    const String id = idOf(car);
    if (FindOwned(id) == nullptr) continue;
    const float score = ComputeCarBaseMetascore(id);
    best = anyOwned ? std::max(best, score) : score;
    anyOwned = true;
  }
  String chosen;
  int32_t bestCoins = 0, bestCash = 0;
  const oi::OfflineStore& store = oi::OfflineStore::Get();
  for (const Json::Value& car : cars) {
    const String id = idOf(car);
    const Json::Value& tier = Member(car, "tier");
    if (FindOwned(id) != nullptr || GetTierIndexFromName(tier.isString() ? tier.asString() : std::string()) !=
                                        lastOpenAreaTier ||
        !(ComputeCarBaseMetascore(id) > best) || store.GetItems() == nullptr) {
      continue;
    }
    bool available = false;
    const int32_t coinPrice = ItemPrice(store.FindItem(id.ToStdString() + "_fm"), "coins", &available);
    const int32_t cashPrice = ItemPrice(store.FindItem(id.ToStdString() + "_pm"), "cash", &available);
    if (available && coinPrice >= bestCoins && cashPrice >= bestCash && coinPrice <= coins && cashPrice <= cash) {
      chosen = id;
      bestCoins = coinPrice;
      bestCash = cashPrice;
    }
  }
  return chosen;
}

int32_t FindBestUpgradeUserCanBuy(const String& garageSelectedCar) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  if (profile == nullptr) return kUpgradeNone;
  const float coins = static_cast<float>(profile->GetInventory().GetCoins());
  const float cash = static_cast<float>(profile->GetInventory().GetCash());
  const String car(profile->GetInventory().GetCurrentCarName().c_str());
  int32_t result = kUpgradeNone;
  float bestCoins = 0.0f, bestCash = 0.0f;
  for (int32_t type = 0; type < kUpgradeKinds; ++type) {
    float coinPrice = 0.0f, cashPrice = 0.0f;
    // An upgrade with no item to buy (none in the store, or the last level owned) is no suggestion.
    const bool forCoins = FindCarUpgradeItem(&coinPrice, car, type, "coins", nullptr);
    const bool forCash = FindCarUpgradeItem(&cashPrice, car, type, "cash", nullptr);
    if (!forCoins && !forCash) continue;
    if (coinPrice >= bestCoins && cashPrice >= bestCash && coinPrice <= coins && cashPrice <= cash) {
      result = type;
      bestCoins = coinPrice;
      bestCash = cashPrice;
    }
  }
  if (!garageSelectedCar.IsEmpty()) {
    if (const profile::OwnedCar* owned = FindOwned(garageSelectedCar)) {
      int64_t levels = 0;
      for (int32_t kind = 0; kind < kUpgradeKinds; ++kind) levels += owned->GetUpgradeLevel(kind);
      if (levels >= kFullyUpgradedLevels) result = kUpgradeNone;
    }
  }
  return result;
}

String GetBestUpgradePartTextId(const String& garageSelectedCar) {
  return String(kUpgradeNames[FindBestUpgradeUserCanBuy(garageSelectedCar)].textId);
}

}  // namespace kovo::ui
