// "QF.Cars"."CarInfo": one car of the game configuration with its prices, ownership, statistics
// and upgrades, and the purchases and upgrades the garage screens make through it.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/bindings/car_classes.h"
#include "game/bindings/class_functions.h"
#include "game/bindings/record_objects.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/app/camel_case_id.h"
#include "game/online/achievements.h"
#include "game/online/bindings/offline_items_classes.h"
#include "game/profile/player_profile.h"
#include "game/online/online_game_config.h"
#include "game/race/quest_link.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/ui/car_numbers.h"
#include "game/ui/native_packages.h"
#include "game/app/tier_names.h"
#include "libs/flinta/player.h"
#include "libs/oi/offline_store.h"

namespace kovo::bindings {

namespace {

// Seconds left of the owned car's delivery and of an upgrade of one part, -1 when none runs.
int32_t Seconds(int64_t seconds) { return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds); }
int32_t DeliveryTimeLeft(kovo::profile::OwnedCar& car) { return Seconds(car.purchaseTimer.GetRemainingTime()); }
int32_t UpgradeTimeLeft(kovo::profile::OwnedCar& car, int32_t type) {
  return type >= 0 && type < 3 ? Seconds(car.upgradeTimers[type].GetRemainingTime()) : -1;
}

constexpr int32_t kNoError = 0;
constexpr int32_t kAlreadyOwned = 1;
constexpr int32_t kNotEnoughCoins = 2;
constexpr int32_t kNotEnoughCash = 3;
// The achievement a paid skip of an upgrade's wait unlocks.
constexpr int32_t kAchievementUpgradeSkipped = 30;
flinta::ASObject* NewCarInfo(flinta::Player* player) { return new CarInfoObject(player); }

CarInfoObject* ThisCar(const flinta::FunctionCall& call) {
  return call.thisObject != nullptr && call.thisObject->is(kClassCarInfoObject) ? static_cast<CarInfoObject*>(call.thisObject)
                                                                                 : nullptr;
}

// (int)(float) of a configuration number, saturated to int32.
int32_t IntOfFloat(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

bool IsEmptyEntry(const Json::Value& entry) { return entry.isNull() || ((entry.isObject() || entry.isArray()) && entry.empty()); }

const oi::StoreOfflineItem* StoreItem(const String& carName, const char* suffix) {
  return oi::OfflineStore::Get().FindItem(carName.ToStdString() + suffix);
}

kovo::profile::OwnedCar* OwnedCarOf(const CarInfoObject& car) {
  kovo::profile::PlayerProfile* profile = Profile();
  return profile != nullptr ? profile->GetInventory().FindOwnedCar(car.carName.ToStdString()) : nullptr;
}

kovo::cars::CarDefEntity* DefinitionOf(const CarInfoObject& car) {
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  return garage != nullptr ? garage->FindCarDefByCarName(car.carName, false) : nullptr;
}

std::string Underscored(const String& text) {
  std::string result = text.ToStdString();
  for (char& c : result) {
    if (c == ' ') c = '_';
  }
  return result;
}

int32_t IntArg(const flinta::FunctionCall& call, int index, int32_t fallback) {
  return index < call.argCount ? call.arg(index).toInt() : fallback;
}

// A stat argument (0 speed, 1 acceleration, 2 nitro tank) read with its default.
int32_t StatArg(const flinta::FunctionCall& call) { return IntArg(call, 0, 0); }

float ShownStat(int32_t stat, float value) { return stat == kovo::ui::kCarStatSpeed ? ComputeDisplayedSpeed(value, false) : value; }

#define CAR_MEMBER(name, body)                     \
  void name(const flinta::FunctionCall& call) {    \
    CarInfoObject* car = ThisCar(call);            \
    if (car == nullptr) return;                    \
    body;                                          \
  }

CAR_MEMBER(GetName, call.result->setString(car->carName.c_str()))
CAR_MEMBER(GetNameId, call.result->setString(car->textNameID.c_str()))
CAR_MEMBER(GetBrandName, call.result->setString(car->brand.c_str()))
CAR_MEMBER(GetBrandNameId, call.result->setString(car->textBrandID.c_str()))
CAR_MEMBER(GetTier, call.result->setNumber(car->tier))
CAR_MEMBER(GetFreemiumLevel, call.result->setNumber(car->freemiumLevel))
CAR_MEMBER(BuyPaymentMethod, call.result->setNumber(car->paymentMethod))
CAR_MEMBER(GetSoftPrice, call.result->setNumber(car->softPrice))
CAR_MEMBER(GetHardPrice, call.result->setNumber(car->hardPrice))
CAR_MEMBER(GetMaxUpgrades, call.result->setNumber(car->upgradeCount))
CAR_MEMBER(IsOwned, call.result->setBool(OwnedCarOf(*car) != nullptr))
CAR_MEMBER(IsDownloaded, call.result->setBool(DefinitionOf(*car) != nullptr))
CAR_MEMBER(GetThumbnailPath, call.result->setString(("thumb_" + Underscored(car->carName) + ".png").c_str()))
CAR_MEMBER(GetCarMinPower, call.result->setNumber(car->topSpeedKmh))

void GetCarDefName(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  kovo::cars::CarDefEntity* definition = DefinitionOf(*car);
  call.result->setString(definition != nullptr ? definition->GetName().c_str() : "");
}

void IsBig(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  kovo::cars::CarDefEntity* definition = DefinitionOf(*car);
  call.result->setBool(definition != nullptr && definition->bigCar);
}

void GetLogoPath(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  // The car's own logo when the data has one, else its brand's.
  std::string own = "logo_" + Underscored(car->carName) + ".tga";
  std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool hasOwn = !car->carName.IsEmpty() && kovo::stream::StreamMgr::GetInstance().Exists(String(own.c_str()));
  call.result->setString(("logo_" + Underscored(hasOwn ? car->carName : car->brand) + ".png").c_str());
}

void GetPerkText(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  call.result->setString(PerkText(car->carName).c_str());
}

void IsSelectedForPlaying(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  kovo::profile::PlayerProfile* profile = Profile();
  if (car == nullptr) return;
  call.result->setBool(profile != nullptr && !car->carName.IsEmpty() &&
                       String(profile->GetInventory().GetCurrentCarName().c_str()) == car->carName);
}

void SelectForPlaying(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  kovo::cars::CarDefEntity* definition = car != nullptr ? DefinitionOf(*car) : nullptr;
  if (definition == nullptr) return;
  kovo::cars::Garage::Get()->SetSelectedCarName(definition->GetName());
  if (kovo::profile::PlayerProfile* profile = Profile()) {
    profile->GetInventory().SetCurrentCar(definition->GetName().ToStdString());
    profile->RequestSave();
  }
}

void SelectCar(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  if (car == nullptr || garage == nullptr) return;
  kovo::cars::CarDefEntity* definition = DefinitionOf(*car);
  garage->SelectCarToShow(definition != nullptr ? definition->GetName() : car->carName);
}

void Buy(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  kovo::profile::PlayerProfile* profile = Profile();
  if (car == nullptr) return;
  call.result->setNumber(car->Buy(IntArg(call, 0, 0), profile));
}

void GetCurrentStat(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  const int32_t stat = StatArg(call);
  call.result->setNumber(std::trunc(ShownStat(stat, kovo::ui::ComputeCarStat(car->carName, stat, 0, kovo::ui::kUpgradeNone))));
}

void GetCarBaseStat(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  switch (StatArg(call)) {
    case 0: call.result->setNumber(std::trunc(ComputeDisplayedSpeed(static_cast<float>(car->topSpeedKmh), false))); break;
    case 1: call.result->setNumber(car->accelerationMs); break;
    case 2: call.result->setNumber(car->nitroTank); break;
    default: break;
  }
}

std::map<int32_t, int32_t> MaxLevels(const CarInfoObject& car) {
  return {{kovo::ui::kUpgradeEngine, car.upgradeCount},
          {kovo::ui::kUpgradeTanker, car.upgradeCount},
          {kovo::ui::kUpgradeTransmission, car.upgradeCount}};
}

void GetCarMaxStat(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  const int32_t stat = StatArg(call);
  call.result->setNumber(ShownStat(stat, kovo::ui::ComputeCarStatForLevels(car->carName, stat, MaxLevels(*car))));
}

void GetCarStatForNextLevel(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr || call.argCount < 2) return;
  const int32_t stat = StatArg(call);
  call.result->setNumber(std::trunc(ShownStat(stat, kovo::ui::ComputeCarStat(car->carName, stat, 1, IntArg(call, 1, 0)))));
}

void GlobalStat(const flinta::FunctionCall& call, const char* const keys[3]) {
  const int32_t stat = StatArg(call);
  if (stat < 0 || stat > 2) return;
  const float value = NumberOf(Member(Member(OnlineGameConfig::GetRoot(), "globals"), keys[stat]));
  call.result->setNumber(IntOfFloat(ShownStat(stat, value)));
}
void GetMinStat(const flinta::FunctionCall& call) {
  static const char* const kKeys[3] = {"minSpeed", "minAcceleration", "minNitroTank"};
  GlobalStat(call, kKeys);
}
void GetMaxStat(const flinta::FunctionCall& call) {
  static const char* const kKeys[3] = {"maxSpeed", "maxAcceleration", "maxNitroTank"};
  GlobalStat(call, kKeys);
}

CAR_MEMBER(GetCarMaxPower, call.result->setNumber(kovo::ui::ComputeCarPowerForLevels(car->carName, MaxLevels(*car))))
CAR_MEMBER(GetCurrentPower, call.result->setNumber(kovo::ui::ComputeCarPower(car->carName, 0, kovo::ui::kUpgradeNone)))
CAR_MEMBER(GetMetaScore,
           call.result->setNumber(std::trunc(kovo::ui::ComputeCarMetascore(car->carName, 0, kovo::ui::kUpgradeNone))))

void GetMetaScoreForNextLevel(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr || call.argCount < 1) return;
  call.result->setNumber(std::trunc(kovo::ui::ComputeCarMetascore(car->carName, 1, IntArg(call, 0, 0))));
}

// The upgrade type of an argument; -1 when missing or outside 0..2.
int32_t UpgradeTypeArg(const flinta::FunctionCall& call, int index, bool defaulted) {
  if (index >= call.argCount) return defaulted ? 0 : -1;
  const int32_t type = call.arg(index).toInt();
  return type >= 0 && type <= 2 ? type : -1;
}

void GetNumberOfUpgrades(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  const int32_t type = UpgradeTypeArg(call, 0, false);
  call.result->setNumber(type >= 0 ? kovo::ui::GetCarUpgradeLevel(car->carName, type) : 0);
}

float UpgradePrice(const CarInfoObject& car, int32_t type, const char* currency) {
  float price = 0.0f;
  const oi::StoreOfflineItem* item = nullptr;
  if (type < 0 || !kovo::ui::FindCarUpgradeItem(&price, car.carName, type, currency, &item) || item == nullptr) return 0.0f;
  return price;
}

void GetUpgradeSoftPrice(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  call.result->setNumber(IntOfFloat(UpgradePrice(*car, UpgradeTypeArg(call, 0, false), "coins")));
}
void GetUpgradeHardPrice(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  call.result->setNumber(IntOfFloat(UpgradePrice(*car, UpgradeTypeArg(call, 0, false), "cash")));
}

void UpgradePaymentMethod(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  const int32_t type = UpgradeTypeArg(call, 0, true);
  float price = 0.0f;
  const oi::StoreOfflineItem* soft = nullptr;
  const oi::StoreOfflineItem* hard = nullptr;
  if (type >= 0) {
    kovo::ui::FindCarUpgradeItem(&price, car->carName, type, "coins", &soft);
    kovo::ui::FindCarUpgradeItem(&price, car->carName, type, "cash", &hard);
  }
  call.result->setNumber(soft != nullptr && hard != nullptr ? 2 : soft != nullptr ? 0 : 1);
}

void GetTimeLeftForCar(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  kovo::profile::OwnedCar* owned = OwnedCarOf(*car);
  call.result->setNumber(owned != nullptr ? DeliveryTimeLeft(*owned) : -1);
}
void GetTimeLeftForUpgrade(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  kovo::profile::OwnedCar* owned = OwnedCarOf(*car);
  const int32_t type = UpgradeTypeArg(call, 0, true);
  call.result->setNumber(owned != nullptr && type >= 0 ? UpgradeTimeLeft(*owned, type) : -1);
}

// The cash price of skipping a wait of that many seconds, 0 without the quest manager.
int32_t SkipCost(int32_t seconds) {
  QuestManager* quests = Quests();
  return quests != nullptr ? quests->FindSkipOffer(seconds) : 0;
}
void GetSkipCostForCar(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  kovo::profile::OwnedCar* owned = OwnedCarOf(*car);
  call.result->setNumber(owned != nullptr ? SkipCost(DeliveryTimeLeft(*owned)) : 0);
}
void GetSkipCostForUpgrade(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  kovo::profile::OwnedCar* owned = OwnedCarOf(*car);
  const int32_t type = UpgradeTypeArg(call, 0, true);
  call.result->setNumber(owned != nullptr && type >= 0 ? SkipCost(UpgradeTimeLeft(*owned, type)) : 0);
}
// A store item as a script object: a "StoreOfflineItem" over it, one over nothing when the item is
// missing; no result while the store has no item list.
void ReturnStoreItem(const flinta::FunctionCall& call, const oi::StoreOfflineItem* item) {
  const std::vector<oi::StoreOfflineItem>* items = oi::OfflineStore::Get().GetItems();
  if (items == nullptr) return;
  const bool listed = item != nullptr && item >= items->data() && item < items->data() + items->size();
  kovo::online_bindings::ReturnStoreOfflineItem(call, listed ? static_cast<size_t>(item - items->data()) : SIZE_MAX);
}

void GetSoftOfflineItem(const flinta::FunctionCall& call) {
  if (CarInfoObject* car = ThisCar(call)) ReturnStoreItem(call, StoreItem(car->carName, "_fm"));
}
void GetHardOfflineItem(const flinta::FunctionCall& call) {
  if (CarInfoObject* car = ThisCar(call)) ReturnStoreItem(call, StoreItem(car->carName, "_pm"));
}

// The next level's item of a part in a currency; no result without the part's argument.
void ReturnUpgradeItem(const flinta::FunctionCall& call, const char* currency) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr || call.argCount < 1) return;
  const int32_t type = UpgradeTypeArg(call, 0, false);
  float price = 0.0f;
  const oi::StoreOfflineItem* item = nullptr;
  if (type >= 0) kovo::ui::FindCarUpgradeItem(&price, car->carName, type, currency, &item);
  ReturnStoreItem(call, item);
}
void GetUpgradeSoftOfflineItem(const flinta::FunctionCall& call) { ReturnUpgradeItem(call, "coins"); }
void GetUpgradeHardOfflineItem(const flinta::FunctionCall& call) { ReturnUpgradeItem(call, "cash"); }

// The store's skip item for a wait of that many seconds.
const oi::StoreOfflineItem* SkipItem(int32_t seconds) {
  const oi::StoreOfflineItem* item = nullptr;
  if (QuestManager* quests = Quests()) quests->FindSkipOffer(seconds, &item);
  return item;
}
void GetSkipOfflineItemForCar(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  kovo::profile::OwnedCar* owned = car != nullptr ? OwnedCarOf(*car) : nullptr;
  if (owned != nullptr) ReturnStoreItem(call, SkipItem(DeliveryTimeLeft(*owned)));
}
void GetSkipOfflineItemForUpgrade(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  kovo::profile::OwnedCar* owned = car != nullptr ? OwnedCarOf(*car) : nullptr;
  const int32_t type = UpgradeTypeArg(call, 0, true);
  if (owned != nullptr) ReturnStoreItem(call, type >= 0 ? SkipItem(UpgradeTimeLeft(*owned, type)) : nullptr);
}

void SkipCarWaitingTime(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  call.result->setNumber(car->SkipWait(-1, Profile()));
}
void SkipUpgradeWaitingTime(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  const int32_t type = UpgradeTypeArg(call, 0, true);
  if (type < 0) return call.result->setNumber(kNoError);
  call.result->setNumber(car->SkipWait(type, Profile()));
}

void Upgrade(const flinta::FunctionCall& call) {
  CarInfoObject* car = ThisCar(call);
  if (car == nullptr) return;
  const int32_t type = call.argCount > 0 ? UpgradeTypeArg(call, 0, false) : -1;
  call.result->setNumber(car->Upgrade(type, IntArg(call, 1, 0), Profile()));
}

}  // namespace

std::string PerkText(const String& carName) {
  // The car's perk as the online game configuration reads it from the car's perk sentence.
  std::string textId;
  float value = 0.0f;
  OnlineGameConfig::GetInstance().GetCarPerkText(carName.ToStdString(), textId, value);
  char number[64];
  std::snprintf(number, sizeof(number), std::isfinite(value) && value == std::trunc(value) ? "%.0f" : "%.2f", value);
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  if (texts == nullptr) return number;
  std::string formatted;
  texts->FormatNumber(formatted, number, 2, 0);
  std::string text = texts->GetText(String(textId.c_str()), 1);
  kovo::TextMgr::ReplaceFirst(text, "<value>", formatted.c_str());
  return text;
}

// A paid skip as the tracking reports it: the store item's first billing method's first price and
// replaced price, the seconds skipped, the car, the upgrade kind (-1: the delivery) and level.
void CarInfoObject::TrackSkip(const oi::StoreOfflineItem& item, int32_t seconds, int32_t kind, int32_t level) const {
  kovo::tracking::StoreItemInfo info;
  info.name = item.GetName();
  info.category = item.GetCategoryCount() > 0 ? item.GetCategory(0) : std::string();
  info.quantity = static_cast<float>(item.GetQuantity());
  info.replacedQuantity = static_cast<float>(item.GetReplacedQuantity());
  if (!item.GetBillingMethods().empty()) {
    const oi::StoreBillingMethod& billing = item.GetBillingMethods().front();
    if (!billing.prices.empty()) {
      info.currency = billing.prices.front().first;
      info.price = billing.prices.front().second;
    }
    if (!billing.replacedPrices.empty()) info.replacedPrice = billing.replacedPrices.front().second;
  }
  kovo::tracking::GameTrackingManager::GetInstance().TrackSkipSpent(info, seconds, carName.ToStdString(), kind, level);
}

int32_t CarInfoObject::SkipWait(int32_t type, kovo::profile::PlayerProfile* profile) {
  kovo::profile::OwnedCar* owned =
      profile != nullptr ? profile->GetInventory().FindOwnedCar(carName.ToStdString()) : nullptr;
  if (owned == nullptr) return kNoError;
  const int32_t seconds =
      type < 0 ? DeliveryTimeLeft(*owned) : UpgradeTimeLeft(*owned, type);
  const oi::StoreOfflineItem* item = nullptr;
  QuestManager* quests = Quests();
  const int32_t price = quests != nullptr ? quests->FindSkipOffer(seconds, &item) : 0;
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  if (inventory.GetCash() < price) return kNotEnoughCash;
  // The wait ends only once the skip is paid for.
  const bool paid = item != nullptr ? PayItem(*item, 1, &inventory, false) : inventory.ConsumeCash(price);
  if (!paid) return kNotEnoughCash;
  if (item != nullptr) TrackSkip(*item, seconds, type, type < 0 ? 0 : owned->GetUpgradeLevel(type) + 1);
  if (type < 0) {
    inventory.FinishDelivery(carName.ToStdString());
  } else {
    inventory.CompleteUpgrade(carName.ToStdString(), type);
    if (kovo::online::GameAchievements* achievements = kovo::online::GameAchievements::Find()) {
      achievements->Unlock(kAchievementUpgradeSkipped, true);
    }
  }
  return kNoError;
}

void CarInfoObject::FillFromConfig(const Json::Value& entry) {
  const auto text = [&entry](const char* key) {
    const Json::Value& value = Member(entry, key);
    return value.isString() ? value.asString() : std::string();
  };
  carName = String(kovo::ToCamelCaseId(text("carName")).c_str());
  brand = String(text("brand").c_str());
  textNameID = String(text("textNameID").c_str());
  textBrandID = String(text("textBrandID").c_str());
  tier = kovo::GetTierIndexFromName(text("tier"));
  if (oi::OfflineStore::Get().GetItems() != nullptr) {
    const oi::StoreOfflineItem* soft = StoreItem(carName, "_fm");
    const oi::StoreOfflineItem* hard = StoreItem(carName, "_pm");
    paymentMethod = soft == nullptr ? 1 : hard != nullptr ? 2 : 0;
    hardPrice = hard != nullptr ? IntOfFloat(hard->GetPrice("cash")) : 0;
    softPrice = soft != nullptr ? IntOfFloat(soft->GetPrice("coins")) : 0;
  }
  if (IsEmptyEntry(entry)) return;
  topSpeedKmh = IntOfFloat(NumberOf(Member(entry, "topSpeedKmh")));
  accelerationMs = IntOfFloat(NumberOf(Member(entry, "accelerationMilliseconds")));
  nitroTank = IntOfFloat(NumberOf(Member(entry, "nitroTankGameUnit")));
  const Json::Value& upgrades = Member(entry, "upgrades");
  upgradeCount = upgrades.isArray() || upgrades.isObject() ? static_cast<int32_t>(upgrades.size()) : 0;
  const Json::Value& freemium = Member(entry, "freemiumLv");
  freemiumLevel = freemium.isString() ? IntOfFloat(static_cast<float>(std::atoi(freemium.asCString())))
                                      : IntOfFloat(NumberOf(freemium));
  decals = SaturatedUnsigned(NumberOf(Member(entry, "decals")));
  index = SaturatedUnsigned(NumberOf(Member(entry, "index")));
}

int32_t CarInfoObject::Buy(int32_t method, kovo::profile::PlayerProfile* profile) {
  if (profile == nullptr) return kAlreadyOwned;
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  const std::string name = carName.ToStdString();
  // An owned car may be bought again only while it is being delivered.
  kovo::profile::OwnedCar* owned = inventory.FindOwnedCar(name);
  if (owned != nullptr && DeliveryTimeLeft(*owned) < 1) return kAlreadyOwned;
  if (method != 0 && method != 1) return kAlreadyOwned;
  const char* suffix = method == 0 ? "_fm" : "_pm";
  const int32_t failure = method == 0 ? kNotEnoughCoins : kNotEnoughCash;
  const oi::StoreOfflineItem* item = StoreItem(carName, suffix);
  if (item == nullptr || !PayItem(*item, method, &inventory, true)) return failure;
  // A car bought while it is being delivered arrives now (adding it again would change nothing and
  // the price would be lost); a new car paid with coins waits its delivery time.
  if (owned != nullptr) {
    inventory.FinishDelivery(name);
  } else {
    inventory.AddCar(name, method == 1);
  }
  if (kovo::cars::Garage* garage = kovo::cars::Garage::Get()) garage->SetState(8);
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnCarBought();
  return kNoError;
}

int32_t CarInfoObject::Upgrade(int32_t type, int32_t method, kovo::profile::PlayerProfile* profile) {
  kovo::profile::OwnedCar* owned =
      profile != nullptr ? profile->GetInventory().FindOwnedCar(carName.ToStdString()) : nullptr;
  if (owned == nullptr || type < 0 || (method != 0 && method != 1)) return kNoError;
  const char* currency = method == 0 ? "coins" : "cash";
  const int32_t failure = method == 0 ? kNotEnoughCoins : kNotEnoughCash;
  float price = 0.0f;
  const oi::StoreOfflineItem* item = nullptr;
  if (!kovo::ui::FindCarUpgradeItem(&price, carName, type, currency, &item) || item == nullptr) return failure;
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  const float balance = static_cast<float>(method == 0 ? inventory.GetCoins() : inventory.GetCash());
  if (price > balance) return failure;
  // The upgrade starts only once it is paid for.
  if (!PayItem(*item, method, &inventory, true)) return failure;
  // Coins wait the level's waiting time; cash completes the upgrade at once.
  inventory.StartUpgrade(carName.ToStdString(), type, method == 1);
  if (TutorialManager* tutorials = TutorialManager::Get()) tutorials->OnUpgradeBought();
  return kNoError;
}

bool CarInfoObject::PayItem(const oi::StoreOfflineItem& item, int32_t method, kovo::profile::PlayerInventory* inventory,
                            bool reported) {
  const char* currency = method == 0 ? "coins" : "cash";
  const float price = item.GetPrice(currency);
  const int32_t amount = IntOfFloat(price);
  if (amount < 0) return false;
  if (!(method == 0 ? inventory->ConsumeCoins(amount) : inventory->ConsumeCash(amount))) return false;
  // A car or an upgrade bought is a store purchase for the campaigns and the tracking.
  if (kovo::profile::InventoryEvents* events = reported ? inventory->GetEvents() : nullptr) {
    kovo::profile::StoreItem bought;
    bought.name = item.GetName();
    bought.category = item.GetCategoryCount() > 0 ? item.GetCategory(0) : std::string();
    bought.currency = currency;
    bought.price = amount;
    bought.quantity = item.GetQuantity();
    events->OnStoreItemBought(bought);
  }
  return true;
}

flinta::smart_ptr<flinta::ASObject> MakeCarInfoObject(flinta::Player* player, const Json::Value& entry) {
  if (player == nullptr) return nullptr;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String(kCarsPackage), flinta::String("CarInfo"), true);
  if (cls == nullptr) return nullptr;
  flinta::smart_ptr<flinta::ASObject> object = cls->createInstance(player);
  if (object == nullptr || !object->is(kClassCarInfoObject)) return nullptr;
  static_cast<CarInfoObject*>(object.get())->FillFromConfig(entry);
  cls->initializeInstance(object.get());
  return object;
}

flinta::smart_ptr<flinta::ASClass> CreateCarInfoClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "CarInfo", NewCarInfo);
  static constexpr struct {
    const char* name;
    double value;
  } kConstants[] = {
      {"PAYMENT_METHOD_FREEMIUM", 0}, {"PAYMENT_METHOD_PREMIUM", 1}, {"PAYMENT_METHOD_FREEMIUM_AND_PREMIUM", 2},
      {"RETURN_NO_ERROR", 0},         {"ERROR_CAR_ALREADY_OWNED", 1}, {"ERROR_NOT_ENOUGH_COINS", 2},
      {"ERROR_NOT_ENOUGH_CASH", 3},   {"UPGRADE_ENGINE", 0},          {"UPGRADE_TANKER", 1},
      {"UPGRADE_TRANSMISSION", 2},    {"CAR_STAT_SPEED", 0},          {"CAR_STAT_ACCELERATION", 1},
      {"CAR_STAT_NITRO_TANK", 2},
  };
  for (const auto& constant : kConstants) AddConstant(cls.get(), constant.name, flinta::ASValue(constant.value));
  static constexpr struct {
    const char* name;
    flinta::NativeCallback callback;
  } kMembers[] = {
      {"GetName", GetName},
      {"GetNameID", GetNameId},
      {"GetBrandName", GetBrandName},
      {"GetBrandNameID", GetBrandNameId},
      {"GetPerkText", GetPerkText},
      {"GetCarDefName", GetCarDefName},
      {"IsBig", IsBig},
      {"IsDownloaded", IsDownloaded},
      {"GetLogoPath", GetLogoPath},
      {"GetThumbnailPath", GetThumbnailPath},
      {"GetTier", GetTier},
      {"GetFreemiumLevel", GetFreemiumLevel},
      {"IsOwned", IsOwned},
      {"BuyPaymentMethod", BuyPaymentMethod},
      {"GetSoftPrice", GetSoftPrice},
      {"GetHardPrice", GetHardPrice},
      {"GetSoftOfflineItem", GetSoftOfflineItem},
      {"GetHardOfflineItem", GetHardOfflineItem},
      {"Buy", Buy},
      {"IsSelectedForPlaying", IsSelectedForPlaying},
      {"SelectForPlaying", SelectForPlaying},
      {"SelectCar", SelectCar},
      {"GetTimeLeftForCar", GetTimeLeftForCar},
      {"GetSkipCostForCar", GetSkipCostForCar},
      {"GetSkipOfflineItemForCar", GetSkipOfflineItemForCar},
      {"SkipCarWaitingTime", SkipCarWaitingTime},
      {"GetCurrentStat", GetCurrentStat},
      {"GetCarBaseStat", GetCarBaseStat},
      {"GetCarMaxStat", GetCarMaxStat},
      {"GetCarStatForNextLevel", GetCarStatForNextLevel},
      {"GetMinStat", GetMinStat},
      {"GetMaxStat", GetMaxStat},
      {"GetCurrentPower", GetCurrentPower},
      {"GetCarMaxPower", GetCarMaxPower},
      {"GetCarMinPower", GetCarMinPower},
      {"GetMetaScore", GetMetaScore},
      {"GetMetaScoreForNextLevel", GetMetaScoreForNextLevel},
      {"GetMaxUpgrades", GetMaxUpgrades},
      {"GetNumberOfUpgrades", GetNumberOfUpgrades},
      {"GetUpgradeSoftPrice", GetUpgradeSoftPrice},
      {"GetUpgradeHardPrice", GetUpgradeHardPrice},
      {"GetUpgradeSoftOfflineItem", GetUpgradeSoftOfflineItem},
      {"GetUpgradeHardOfflineItem", GetUpgradeHardOfflineItem},
      {"UpgradePaymentMethod", UpgradePaymentMethod},
      {"Upgrade", Upgrade},
      {"GetTimeLeftForUpgrade", GetTimeLeftForUpgrade},
      {"GetSkipCostForUpgrade", GetSkipCostForUpgrade},
      {"GetSkipOfflineItemForUpgrade", GetSkipOfflineItemForUpgrade},
      {"SkipUpgradeWaitingTime", SkipUpgradeWaitingTime},
  };
  for (const auto& member : kMembers) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}

}  // namespace kovo::bindings
