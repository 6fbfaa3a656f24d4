// PlayerInventory of "QF.Profile": the menus' window on the player's balances, boosts, energy,
// cars and plates, the store items that restore energy or give the next plate, and the pending
// world-tournament rewards. Every change goes through the inventory's own operation, which saves.

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/offline_items_classes.h"
#include "game/online/bindings/profile_classes.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/tournament_weeks.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "libs/oi/offline_store.h"

namespace kovo::online_bindings {
namespace {

using profile::Boost;
using profile::PlayerInventory;
using profile::PlayerProfile;

// The category the store's licence plates carry first.
constexpr const char* kLicensePlateCategory = "licensePlate";
// The restore-energy item is the energy settings' name followed by this.
constexpr const char* kRecoverySuffix = "recovery";

// The boosts GetBoosts counts, by the name the menus use (compared ignoring case).
struct NamedBoost {
  const char* name;
  Boost boost;
};
// A boost outside this table has to be read through a getter of its own: GetBoosts("magnets") sets
// no result, while GetMagnets does.
constexpr NamedBoost kNamedBoosts[] = {{"fullNitro", Boost::kFullNitro},
                                       {"invincibility", Boost::kInvincibility},
                                       {"doubleBills", Boost::kDoubleBills},
                                       {"comboExtender", Boost::kComboExtender}};

// Holds no native pointer. The callbacks find the inventory through PlayerProfile::Get(), so
// different PlayerInventory objects in script show the same balances.
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// Runs act at once on the current profile's inventory, or not at all when there is no profile. A
// getter then leaves its result unset, so script sees no number rather than 0. Because act has
// finished before this returns, the lambdas may capture the call by reference.
template <typename Act>
void WithInventory(const flinta::FunctionCall&, Act act) {
  if (PlayerProfile* profile = PlayerProfile::Get()) act(profile->GetInventory());
}
// Script numbers are doubles, so counts up to 9007199254740992 (2^53) arrive exactly and larger
// ones may be rounded.
void SetCount(const flinta::FunctionCall& call, int64_t count) { call.result->setNumber(static_cast<double>(count)); }

void Coins(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetCoins()); });
}
void Cash(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetCash()); });
}
// The boost is fixed at compile time, which gives each script getter its own function with the
// plain callback signature.
template <Boost boost>
void BoostCount(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetBoost(boost)); });
}
// Undefined for a name outside the four.
void NamedBoostCount(const flinta::FunctionCall& call) {
  const flinta::String name = ArgString(call, 0);
  // The loop does not stop at a match; the names in the table are distinct, so at most one entry
  // sets the result. "FULLNITRO" finds the same entry as "fullNitro".
  WithInventory(call, [&](PlayerInventory& i) {
    for (const NamedBoost& named : kNamedBoosts) {
      if (strcasecmp(name.c_str(), named.name) == 0) SetCount(call, i.GetBoost(named.boost));
    }
  });
}
void GangChangeTokens(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetGangChangeTokens()); });
}
// Without an argument nothing happens.
template <void (PlayerInventory::*add)(int32_t)>
void AddWhenGiven(const flinta::FunctionCall& call) {
  // Tested before the inventory is reached, so that an empty call does not run an operation that
  // saves.
  if (call.argCount < 1) return;
  WithInventory(call, [&](PlayerInventory& i) { (i.*add)(ArgInt(call, 0)); });
}
// AddBoost takes the boost as well as the count, so it does not fit the member pointer type of
// AddWhenGiven.
template <Boost boost>
void AddBoost(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { i.AddBoost(boost, ArgInt(call, 0)); });
}
// The answer is what the inventory's own method returns. Without a profile the result stays unset,
// which script code testing it as a condition takes for false.
template <bool (PlayerInventory::*consume)(int32_t)>
void Consume(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { call.result->setBool((i.*consume)(ArgInt(call, 0))); });
}
// Passes no count on, so a number given by script has no effect here, unlike in ConsumeCoins and
// ConsumeCash.
template <Boost boost>
void ConsumeBoost(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { call.result->setBool(i.ConsumeBoost(boost)); });
}
void ConsumeGangChangeToken(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { call.result->setBool(i.ConsumeGangChangeToken()); });
}
void Energy(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetEnergy()); });
}
// Comes from the configuration and not from the profile, so it answers even when there is no
// profile and GetEnergy gives nothing.
void MaxEnergy(const flinta::FunctionCall& call) {
  SetCount(call, ::OnlineGameConfig::GetInstance().GetEnergyAmount());
}
void EnergyRegenerationTimeLeft(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetTimeLeftForEnergyRegeneration()); });
}

// The index of the store item of that exact name in the store's current list; SIZE_MAX when none.
size_t FindStoreItem(const std::string& name) {
  // The list may be null. A returned index counts only for the list as it is now, so it should be
  // used at once and not kept across a change of the store's items. Of several items with the same
  // name the first is found.
  const std::vector<oi::StoreOfflineItem>* items = oi::OfflineStore::Get().GetItems();
  if (items == nullptr) return SIZE_MAX;
  for (size_t index = 0; index < items->size(); ++index) {
    if ((*items)[index].GetName() == name) return index;
  }
  return SIZE_MAX;
}
void RestoreEnergyItem(const flinta::FunctionCall& call) {
  std::string settingsName;
  // The call also fills settingsName, which is joined with the suffix: a name "small_" would look
  // up "small_recovery". With null settings there is no name to build on, so the search is skipped
  // and SIZE_MAX stands for no item.
  const Json::Value& settings = ::OnlineGameConfig::GetInstance().GetEnergySettings(&settingsName);
  ReturnStoreOfflineItem(call, settings.isNull() ? SIZE_MAX : FindStoreItem(settingsName + kRecoverySuffix));
}
void CarCount(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetCarCount()); });
}
void CarUpgradeCount(const flinta::FunctionCall& call) {
  WithInventory(call, [&](PlayerInventory& i) { SetCount(call, i.GetCarUpgradeCount()); });
}
// Asks the profile itself, not its inventory, so WithInventory is not used here.
void ExecuteLevelUpRewards(const flinta::FunctionCall&) {
  if (PlayerProfile* profile = PlayerProfile::Get()) profile->ExecutePendingLevelUpRewards();
}
// Undefined until the rewards are known.
void PendingWorldRewards(const flinta::FunctionCall& call) {
  profile::WorldTournamentRewards* rewards = profile::WorldTournamentRewards::Get();
  flinta::Player* player = CallPlayer(call);
  // The state is read only after the null test on its left. In any other state script gets no
  // array at all, while a pending state with no entries gives an empty one.
  if (rewards == nullptr || player == nullptr || rewards->GetState() != profile::WorldTournamentRewards::kRewardsPending) {
    return;
  }
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (const profile::WorldTournamentRewards::PendingReward& reward : rewards->GetPendingRewards()) {
    flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
    // An amount that is not a number counts as 0; the type is tested first because asDouble fails
    // on text or containers that hold no number.
    const double amount = reward.prize.amount.isNumeric() ? reward.prize.amount.asDouble() : 0.0;
    // The amount is narrowed to float on its way, so 0.1 reaches script as about 0.1000000015,
    // while whole numbers up to 16777216 stay exact.
    object->setMember(flinta::StringI(flinta::String("prize")), flinta::ASValue(static_cast<double>(static_cast<float>(amount))));
    object->setMember(flinta::StringI(flinta::String("currency")), flinta::ASValue(reward.prize.currency.c_str()));
    object->setMember(flinta::StringI(flinta::String("tier")), flinta::ASValue(static_cast<double>(reward.tier)));
    list->push(flinta::ASValue(object.get()));
  }
  call.result->setObject(list.get());
}
void ExecuteWorldRewards(const flinta::FunctionCall&) {
  if (profile::WorldTournamentRewards* rewards = profile::WorldTournamentRewards::Get()) {
    rewards->ExecutePendingWorldTournanmentRewards();
  }
}
// False, and nothing paid, unless the argument stands for an item of the store's current list.
void BuyItem(const flinta::FunctionCall& call) {
  const oi::StoreOfflineItem* item = StoreOfflineItemOfArgument(call, 0);
  PlayerProfile* profile = PlayerProfile::Get();
  // No profile leaves the result unset, whereas an unknown item with a profile gives false.
  if (profile == nullptr) return;
  if (item == nullptr) {
    call.result->setBool(false);
    return;
  }
  // The purchase is filled from the store's list, not from members of the script object, so values
  // that script has changed on its copy do not count.
  profile::StoreItem bought;
  bought.name = item->GetName();
  bought.category = item->GetCategory(0);
  bought.currency = item->GetFirstCurrency();
  // The feed's price is outside data: one that is no finite number is refused by the purchase.
  const float price = item->GetFirstPrice();
  // The fraction is cut off: 99.9 becomes 99. The upper bound is the largest float below 2^31;
  // writing 2147483647.0f instead would round up to 2147483648, which no longer fits an int32_t.
  // The test for a finite number has to come before clamp, because NaN cannot be ordered against
  // the bounds.
  bought.price = std::isfinite(price) ? static_cast<int32_t>(std::clamp(price, 0.0f, 2147483520.0f)) : -1;
  bought.quantity = item->GetQuantity();
  call.result->setBool(profile->GetInventory().BuyItem(bought));
}
// A profile without plates gives an empty array; no player or no profile leaves the result unset.
void LicensePlates(const flinta::FunctionCall& call) {
  flinta::Player* player = CallPlayer(call);
  if (player == nullptr) return;
  WithInventory(call, [&](PlayerInventory& i) {
    flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
    for (const std::string& plate : i.GetLicensePlates()) list->push(flinta::ASValue(plate.c_str()));
    call.result->setObject(list.get());
  });
}
// Of the store's plates: the one whose quantity equals the plates owned; before one is met, the
// greatest quantity while the plates owned exceed the candidate's (the first plate otherwise).
void NextLicensePlateItem(const flinta::FunctionCall& call) {
  PlayerProfile* profile = PlayerProfile::Get();
  const std::vector<oi::StoreOfflineItem>* items = oi::OfflineStore::Get().GetItems();
  size_t candidate = SIZE_MAX;
  if (profile != nullptr && items != nullptr) {
    // Made signed, so that the comparisons with item quantities below are not done in unsigned
    // arithmetic.
    const int64_t owned = static_cast<int64_t>(profile->GetInventory().GetLicensePlates().size());
    for (size_t index = 0; index < items->size(); ++index) {
      const oi::StoreOfflineItem& item = (*items)[index];
      // The count is tested first, because an item without categories has no category 0 to
      // compare. The comparison itself is case sensitive.
      if (item.GetCategoryCount() == 0 || item.GetCategory(0) != kLicensePlateCategory) continue;
      // With quantities 1, 3, 2 and two plates owned, the candidate goes from 1 to 3 to the exact
      // match 2. With five owned and 1, 2, 3 it ends at 3. After an exact match the branch below
      // can no longer apply, as owned is not greater than the candidate's quantity; only a later
      // equal quantity replaces it. The SIZE_MAX test also guards the indexing by candidate in
      // that branch.
      if (candidate == SIZE_MAX || item.GetQuantity() == owned) {
        candidate = index;
      } else if (owned > (*items)[candidate].GetQuantity() && item.GetQuantity() > (*items)[candidate].GetQuantity()) {
        candidate = index;
      }
    }
  }
  // Still SIZE_MAX when there is no profile, no list or no plate in it; as in RestoreEnergyItem,
  // that value means no item.
  ReturnStoreOfflineItem(call, candidate);
}

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreatePlayerInventoryClass(flinta::Player* player) {
  // The strings are the names the menus call, so their spelling must stay exactly as it is.
  // Entries made from a template differ only in the boost or member function given to it; a new
  // balance of the same shape needs just a new line here.
  return BuildNativeClass(player, "PlayerInventory", nullptr, NewPlainObject, {},
                          {{"GetCoins", Coins},
                           {"GetCash", Cash},
                           {"GetMagnets", BoostCount<Boost::kMagnets>},
                           {"GetCoinMultipliers", BoostCount<Boost::kCoinMultipliers>},
                           {"GetReplacementCars", BoostCount<Boost::kReplacementCars>},
                           {"GetBoosts", NamedBoostCount},
                           {"GetGangChangeTokens", GangChangeTokens},
                           {"AddCoins", AddWhenGiven<&PlayerInventory::AddCoins>},
                           {"AddCash", AddWhenGiven<&PlayerInventory::AddCash>},
                           {"AddMagnets", AddBoost<Boost::kMagnets>},
                           {"AddCoinMultipliers", AddBoost<Boost::kCoinMultipliers>},
                           {"AddReplacementCars", AddBoost<Boost::kReplacementCars>},
                           {"AddEnergy", AddWhenGiven<&PlayerInventory::AddEnergy>},
                           {"ConsumeCoins", Consume<&PlayerInventory::ConsumeCoins>},
                           {"ConsumeCash", Consume<&PlayerInventory::ConsumeCash>},
                           {"ConsumeMagnet", ConsumeBoost<Boost::kMagnets>},
                           {"ConsumeCoinMultiplier", ConsumeBoost<Boost::kCoinMultipliers>},
                           {"ConsumeReplacementCar", ConsumeBoost<Boost::kReplacementCars>},
                           {"ConsumeGangChangeToken", ConsumeGangChangeToken},
                           {"GetEnergy", Energy},
                           {"GetMaxEnergy", MaxEnergy},
                           {"GetTimeLeftForEnergyRegeneration", EnergyRegenerationTimeLeft},
                           {"GetRestoreEnergyItem", RestoreEnergyItem},
                           {"GetCarCount", CarCount},
                           {"GetCarUpgradeCount", CarUpgradeCount},
                           {"ExecutePendingLevelUpRewards", ExecuteLevelUpRewards},
                           {"GetPendingWorldTournanmentRewards", PendingWorldRewards},
                           {"ExecutePendingWorldTournanmentRewards", ExecuteWorldRewards},
                           {"BuyItem", BuyItem},
                           {"GetLicensePlates", LicensePlates},
                           {"GetNextLicensePlateOfflineItem", NextLicensePlateItem}});
}

}  // namespace kovo::online_bindings
