// The player's inventory: balances, energy, boosts, items, decals and owned cars with their
// deliveries and upgrades, and its part of the profile document.

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <strings.h>

#include "engine/core/game_random.h"
#include "engine/core/log.h"
#include "game/profile/player_profile.h"
#include "game/profile/profile_values.h"

namespace kovo::profile {

namespace {

// a + b within 0 ... INT32_MAX (a is a balance, never negative).
int32_t SaturatedAdd(int32_t a, int32_t b) {
  // Added in 64 bits because overflow of a signed 32-bit sum is undefined. 2147483647 plus 5 stays
  // at 2147483647, and a negative sum becomes 0.
  const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

// The index is the upgrade slot, the same as in a car's levels and upgradeTimers, so both tables
// must keep one order. The texts are keys of the saved document; a renamed one no longer finds its
// saved value.
constexpr const char* kUpgradeKeys[3] = {"engineUpgradeLvl", "tankerUpgradeLvl", "transmissionUpgradeLvl"};
constexpr const char* kUpgradeTimerKeys[3] = {"engineWaitingTimer", "tankerWaitingTimer", "transmissionWaitingTimer"};

// A negative amount is refused because subtracting it would raise the balance. Zero succeeds and
// changes nothing, and a refusal leaves the balance as it was.
bool Consume(int32_t* balance, int32_t amount) {
  if (amount < 0 || *balance < amount) return false;
  *balance -= amount;
  return true;
}

// ASCII letters compared without case, whatever the C library's locale.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
// Indexed by the Boost value, so the order must follow the enumeration. Save and Load use these
// names as keys, and FindBoost matches them with exact case.
constexpr const char* kBoostNames[kBoostCount] = {"magnets",   "coinMultipliers", "replacementCars", "lightspeedBoosts",
                                                  "halfNitro", "pimpMyCar",       "fullNitro",       "invincibility",
                                                  "doubleBills", "comboExtender"};
// Members of "inventory" that are not item counts.
constexpr const char* kInventoryFields[] = {
    "coins", "consumedCoins", "cash", "consumedCash", "goldenCarPartsT1", "goldenCarPartsT2", "goldenCarPartsT3",
    "goldenCarPartsT4", "goldenCarPartsT5", "magnets", "coinMultipliers", "replacementCars", "lightspeedBoosts",
    "halfNitro", "fullNitro", "pimpMyCar", "invincibility", "doubleBills", "comboExtender", "energy",
    "energyRegenerationTimer", "decals", "licensePlates", "cars"};
}  // namespace

const char* BoostName(Boost boost) { return kBoostNames[static_cast<size_t>(boost)]; }

// The output is written only when the name is found; otherwise the caller's variable keeps what it
// held.
bool FindBoost(const std::string& name, Boost* boost) {
  for (int32_t i = 0; i < kBoostCount; ++i) {
    if (name == kBoostNames[i]) {
      *boost = static_cast<Boost>(i);
      return true;
    }
  }
  return false;
}

// Both a null pointer and an empty function mean that nobody listens. Methods that make several
// changes set the pointer to null for a while, so that one report covers them all.
void PlayerInventory::Changed(const char* what) const {
  if (changed_ != nullptr && *changed_) (*changed_)(what);
}

// The hook receives this inventory's address as its owner, so it has to be set on the record that
// lives in the map, not on a copy made before the insertion. AddCar and Load both do this for a
// new record.
void PlayerInventory::HookCarTimers(OwnedCar& car) {
  const ServerTimer::ChangeHook carTimer = [](void* owner) { static_cast<PlayerInventory*>(owner)->Changed("carTimer"); };
  car.purchaseTimer.SetChangeHook(carTimer, this);
  for (ServerTimer& timer : car.upgradeTimers) timer.SetChangeHook(carTimer, this);
}

// A negative amount counts as 0. Energy already above the maximum is left there instead of being
// cut: with a maximum of 10 and 12 held, adding 3 gives a target of 10 and the call ends.
void PlayerInventory::AddEnergy(int32_t amount) {
  const int32_t target = std::min(SaturatedAdd(energy_, std::max(amount, 0)), maxEnergy_);
  if (target <= energy_) return;
  energy_ = target;
  ReevaluateEnergyTimer();
  Changed("energy");
}

// Starts from a default inventory and carries over the settings and links copied below. A member
// without a line here returns to its default, so a new one that must outlive a reset needs its
// own.
void PlayerInventory::ResetValues() {
  PlayerInventory fresh;
  fresh.maxEnergy_ = maxEnergy_;
  fresh.recoverySeconds_ = recoverySeconds_;
  fresh.goldenCaps_ = goldenCaps_;
  fresh.config_ = config_;
  fresh.inAGang_ = inAGang_;
  fresh.notify_ = notify_;
  fresh.updateHook_ = updateHook_;
  fresh.leagueChanged_ = leagueChanged_;
  fresh.idForm_ = idForm_;
  fresh.goldenCapSource_ = goldenCapSource_;
  fresh.perkSource_ = perkSource_;
  fresh.achievements_ = achievements_;
  fresh.events_ = events_;
  // Taken before the assignment, which overwrites the pointer with the null or default of the new
  // object, and set again afterwards.
  const ProfileChangeHook* hook = changed_;
  *this = fresh;
  SetChangeHook(hook);
}

// The kept values are moved out first, because ResetValues replaces the whole object, and put back
// after it.
void PlayerInventory::ResetKeepingBalances() {
  const int32_t coins = coins_;
  const int32_t cash = cash_;
  const int64_t consumedCoins = consumedCoins_;
  const int64_t consumedCash = consumedCash_;
  std::vector<std::string> plates = std::move(licensePlates_);
  std::vector<int32_t> pending = std::move(pendingLevelUps_);
  const ProfileChangeHook* outside = changed_;
  // Without the hook the steps in between are not reported, so a listener that saves does not
  // store an inventory whose balances are still missing.
  changed_ = nullptr;
  ResetValues();
  coins_ = coins;
  cash_ = cash;
  consumedCoins_ = consumedCoins;
  consumedCash_ = consumedCash;
  licensePlates_ = std::move(plates);
  pendingLevelUps_ = std::move(pending);
  // Without a configured maximum the energy of a new inventory stands.
  if (maxEnergy_ != INT32_MAX) energy_ = maxEnergy_;
  energyTimer_.Stop();
  changed_ = outside;
  Changed("reset");
}

// Without a configuration or its energy block the former values stand. The two settings are also
// judged one by one, with -1 for a missing or unreadable number, while a configured 0 is accepted.
void PlayerInventory::ReadEnergyConfig() {
  const Json::Value* root = config_ != nullptr && *config_ ? (*config_)() : nullptr;
  if (root == nullptr) return;
  const bool inAGang = inAGang_ != nullptr && *inAGang_ && (*inAGang_)();
  const Json::Value& block = Member(Member(*root, "energy"), inAGang ? "inAGang" : "notInAGang");
  if (!block.isObject()) return;
  const int64_t amount = ReadInt64(Member(block, "energyAmount"), -1);
  const int64_t period = ReadInt64(Member(block, "recoverySecondsPerUnit"), -1);
  if (amount >= 0) maxEnergy_ = static_cast<int32_t>(std::min<int64_t>(amount, std::numeric_limits<int32_t>::max()));
  if (period >= 0) recoverySeconds_ = period;
}

// A running timer is left alone, so spending more does not begin the period again: with 200 of 300
// seconds left, a second spending still leaves 200. A recovery time of 0 starts no timer.
void PlayerInventory::ReevaluateEnergyTimer() {
  if (energy_ >= maxEnergy_) {
    energyTimer_.Stop();
  } else if (!energyTimer_.IsRunning() && recoverySeconds_ > 0) {
    energyTimer_.Start(recoverySeconds_);
  }
}

// The time left for the unit under way plus a full period for each unit after it. With a maximum
// of 10, 7 held, 40 seconds left and 300 seconds a unit, that is 40 + 2 * 300 = 640. Gives -1 when
// nothing regenerates.
int64_t PlayerInventory::GetTimeToFullEnergy() {
  if (!energyTimer_.IsRunning()) return -1;
  const int64_t left = energyTimer_.GetRemainingTime();
  const int64_t units = std::max<int64_t>(static_cast<int64_t>(maxEnergy_) - energy_ - 1, 0);
  return std::max<int64_t>(left, 0) + units * std::max<int64_t>(recoverySeconds_, 0);
}

void PlayerInventory::Update(int32_t dtMs) {
  const int32_t d = std::max(dtMs, 0);
  // The budget lets this block run about once a second. At 10 ms left and a frame of 16, it rises
  // to 1010 and ends at 994. A frame of 2500 ms sets it to 3500 and leaves 1000, so a long pause
  // is not followed by a burst of passes.
  if (updateBudgetMs_ < d) {
    updateBudgetMs_ = (d <= 1000 ? updateBudgetMs_ : d) + 1000;
    ReadEnergyConfig();
    // The recovery time may have changed with the configuration or with joining a gang, so a timer
    // already running is given the present one.
    if (energyTimer_.IsRunning() && recoverySeconds_ > 0) energyTimer_.SetDuration(recoverySeconds_);
    // One pass grants at most one unit, and the timer goes on only while the energy is still below
    // the maximum.
    if (energyTimer_.IsExpired() && energy_ < maxEnergy_) {
      energy_ = SaturatedAdd(energy_, 1);
      if (energy_ < maxEnergy_) {
        energyTimer_.StartNextPeriod();
      } else {
        energyTimer_.Stop();
      }
      Changed("energy");
    }
    // The names are copied because finishing an upgrade calls the notification and change hooks,
    // whose code could alter the map during the loop. Each car is then looked up again, and one
    // that has gone is passed over.
    std::vector<std::string> names;
    for (const auto& [name, car] : cars_) names.push_back(name);
    for (const std::string& name : names) {
      for (int32_t slot = 0; slot < 3; ++slot) UpdateUpgrade(name, slot);
    }
  }
  updateBudgetMs_ -= d;
  // Called on every update with the time as it was given, outside the once-a-second block.
  if (updateHook_) updateHook_(dtMs);
}
void PlayerInventory::AddCoins(int32_t amount) {
  if (amount <= 0) return;
  coins_ = SaturatedAdd(coins_, amount);
  Changed("coins");
}
void PlayerInventory::AddCash(int32_t amount) {
  if (amount <= 0) return;
  cash_ = SaturatedAdd(cash_, amount);
  Changed("cash");
}
// Sets the balance outright: a negative amount becomes 0, the total spent stays as it is, and the
// change is reported even when the value is the same.
void PlayerInventory::SetCoins(int32_t amount) {
  coins_ = std::max(amount, 0);
  Changed("coins");
}
void PlayerInventory::SetCash(int32_t amount) {
  cash_ = std::max(amount, 0);
  Changed("cash");
}
bool PlayerInventory::ConsumeEnergy(int32_t amount) {
  // Every call draws once, perk or not, so the shared sequence the other users of the generator
  // see does not depend on the car in use.
  const uint32_t r = ((kovo::GameRandom::Step() & 0x7FFFFFFFu) >> 2) % 99 + 1;
  const float perk = perkSource_ != nullptr ? perkSource_(kFreeRunPerk, 0.0f) : 0.0f;
  // The draw lies between 1 and 99, so a perk of 25 makes 25 of the 99 values free and a perk of 0
  // none. A free run comes before the balance is looked at and so succeeds with no energy too. A
  // negative amount is left for Consume to refuse.
  if (amount >= 0 && static_cast<float>(r) <= perk) return true;
  if (!Consume(&energy_, amount)) return false;
  ReevaluateEnergyTimer();
  Changed("energy");
  // Spending 0 with nothing held is not an emptying, hence the test of the amount.
  if (energy_ == 0 && amount > 0 && events_ != nullptr) events_->OnResourceEmpty("energy");
  return true;
}
// The one path for both currencies. When the balance is too small it returns before anything is
// counted, reported or unlocked.
bool PlayerInventory::Pay(int32_t* balance, int64_t* consumed, int32_t amount, const char* what, int32_t achievement,
                          int64_t threshold) {
  if (!Consume(balance, amount)) return false;
  if (*balance == 0 && amount > 0 && events_ != nullptr) events_->OnResourceEmpty(what);
  *consumed = std::min<int64_t>(*consumed + amount, std::numeric_limits<int32_t>::max());
  Changed(what);
  // The threshold itself is not enough: 2000000 coins spent do not unlock, 2000001 do. Beyond it
  // every further payment calls Unlock again, so the receiver has to accept repeats.
  if (achievements_ != nullptr && achievements_->Exists() && *consumed > threshold) achievements_->Unlock(achievement);
  return true;
}
bool PlayerInventory::ConsumeCoins(int32_t amount) {
  return Pay(&coins_, &consumedCoins_, amount, "coins", kAchievementCoinsSpent, 2000000);
}
bool PlayerInventory::ConsumeCash(int32_t amount) {
  return Pay(&cash_, &consumedCash_, amount, "cash", kAchievementCashSpent, 1000);
}

void PlayerInventory::UnlockAchievement(int32_t index) {
  if (achievements_ != nullptr) achievements_->Unlock(index);
}

void PlayerInventory::AddBoost(Boost boost, int32_t amount) {
  if (amount <= 0) return;
  int32_t& count = boosts_[static_cast<size_t>(boost)];
  count = SaturatedAdd(count, amount);
  Changed(BoostName(boost));
}

// The count is lowered before either report, so a listener that reads or saves the inventory finds
// the new number.
bool PlayerInventory::ConsumeBoost(Boost boost) {
  int32_t& count = boosts_[static_cast<size_t>(boost)];
  if (count <= 0) return false;
  --count;
  Changed(BoostName(boost));
  if (count == 0 && events_ != nullptr) events_->OnResourceEmpty(BoostName(boost));
  return true;
}

// Tiers run from 1 to 5 and are stored from index 0; a tier outside that range has no parts.
int32_t PlayerInventory::GetGoldenCarParts(int32_t tier) const {
  return tier >= 1 && tier <= 5 ? goldenParts_[static_cast<size_t>(tier - 1)] : 0;
}

void PlayerInventory::SetGoldenCarPartCap(int32_t tier, int32_t cap) {
  if (tier >= 1 && tier <= 5) goldenCaps_[static_cast<size_t>(tier - 1)] = std::max(cap, 0);
}

bool PlayerInventory::AddGoldenCarPart(int32_t tier) {
  if (tier < 1 || tier > 5) return false;
  int32_t& count = goldenParts_[static_cast<size_t>(tier - 1)];
  // An installed source takes precedence over the stored caps and is asked each time, so a changed
  // cap applies to the next part. A negative cap counts as 0 and lets no part in.
  const int32_t cap = goldenCapSource_ != nullptr ? std::max(goldenCapSource_(tier), 0)
                                                  : goldenCaps_[static_cast<size_t>(tier - 1)];
  // False tells the caller that the part was not credited.
  if (count >= cap) return false;
  ++count;
  Changed("goldenCarParts");
  return true;
}

int32_t PlayerInventory::GetItemCount(const std::string& name) const {
  return ReadCount(Member(itemCounts_, name.c_str()), 0);
}

// The rank is kept among the item counts. It is changed before the listeners are called, so they
// find the new value.
void PlayerInventory::AddLeagueRank(int32_t delta) {
  AddItemCount("leagueRank", delta);
  if (delta != 0 && events_ != nullptr) events_->OnLeagueRankChanged(delta);
  if (delta != 0 && leagueChanged_) leagueChanged_();
}

// Counts stay between 0 and the int32 maximum: taking 5 from 2 leaves 0. An empty name or an
// amount of 0 ends without a report.
void PlayerInventory::AddItemCount(const std::string& name, int32_t amount) {
  if (name.empty() || amount == 0) return;
  const int64_t sum = static_cast<int64_t>(GetItemCount(name)) + amount;
  itemCounts_[name] = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
  Changed("items");
}

bool PlayerInventory::ConsumeGangChangeToken() {
  if (GetGangChangeTokens() <= 0) return false;
  AddItemCount("gangChangeToken", -1);
  if (GetGangChangeTokens() == 0 && events_ != nullptr) events_->OnResourceEmpty("gangChangeToken");
  return true;
}

// A listed decal is remembered as one bit, numbered by its place in the configured list. Saves
// hold only these bits, so reordering the list would make them stand for other decals.
bool PlayerInventory::UnlockDecal(const std::string& name) {
  const Json::Value* root = config_ != nullptr && *config_ ? (*config_)() : nullptr;
  const Json::Value& decals = root != nullptr ? Member(Member(*root, "customization"), "decals") : Json::Value::nullSingleton();
  Json::ArrayIndex index = decals.isArray() ? decals.size() : 0;
  for (Json::ArrayIndex i = 0; decals.isArray() && i < decals.size(); ++i) {
    const std::string entry = decals[i].isString() ? decals[i].asString() : std::string();
    // Either the listed text matches without regard to case, or its form under idForm_ equals the
    // name exactly.
    if (strcasecmp(entry.c_str(), name.c_str()) == 0 || (idForm_ != nullptr && idForm_(entry) == name)) {
      index = i;
      break;
    }
  }
  // The index is tested first because shifting a 32-bit value by 32 or more is undefined. Index 3
  // gives bit value 8. A decal already held returns false before the current car is touched.
  const uint32_t bit = index < 32 ? 1u << index : 0u;
  if (bit == 0 || (decals_ & bit) != 0) return false;
  if (OwnedCar* car = FindOwnedCar(currentCar_)) car->currentDecal = name;
  decals_ |= bit;
  Changed("decals");
  return true;
}

// Two names that differ only in ASCII case are neither less than the other, so a map in this order
// holds them as one key. Bytes are compared as unsigned, which gives the same order whether char
// is signed or not, and a prefix comes before the longer name.
bool CarNameLess::operator()(const std::string& a, const std::string& b) const {
  const size_t length = std::min(a.size(), b.size());
  for (size_t i = 0; i < length; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

int32_t OwnedCar::GetTotalUpgradeLevel() const {
  // Widened before adding, since three levels read from a save could together pass the int32
  // maximum.
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(levels[0]) + levels[1] + levels[2], INT32_MAX));
}

int32_t PlayerInventory::GetCarUpgradeCount() const {
  int64_t sum = 0;
  for (const auto& [name, car] : cars_) sum += car.GetTotalUpgradeLevel();
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// A car never used can't win, so the result is empty until some car has a use counted. On a tie
// the first in map order stays.
std::string PlayerInventory::GetFavoriteCar() const {
  std::string favorite;
  int32_t most = 0;
  for (const auto& [name, car] : cars_) {
    if (car.useCounter > most) {
      most = car.useCounter;
      favorite = name;
    }
  }
  return favorite;
}

std::string PlayerInventory::GetCarVisualName(const std::string& carName, const std::string& fallback) const {
  const OwnedCar* car = FindOwnedCar(carName);
  return car != nullptr && !car->currentVisual.empty() ? car->currentVisual : fallback;
}

// Setting the visual the car already has is not a change, which spares the listeners a report.
void PlayerInventory::SetCarVisual(const std::string& carName, const std::string& visual) {
  OwnedCar* car = FindOwnedCar(carName);
  if (car == nullptr || car->currentVisual == visual) return;
  car->currentVisual = visual;
  Changed("visual");
}

bool PlayerInventory::BuyItem(const StoreItem& item) {
  const bool coins = strcasecmp(item.currency.c_str(), "coins") == 0;
  const bool cash = strcasecmp(item.currency.c_str(), "cash") == 0;
  if ((!coins && !cash) || item.price < 0 || item.name.empty()) return false;
  // Checked before anything is altered, which is why the results of the payment calls below need
  // no test.
  if ((coins ? coins_ : cash_) < item.price) return false;
  // The payment and the grant are one change: a save between them would charge for nothing
  // when the game is killed there.
  const ProfileChangeHook* outside = changed_;
  changed_ = nullptr;
  if (coins) {
    ConsumeCoins(item.price);
  } else {
    ConsumeCash(item.price);
  }
  // The purchase is reported once paid, before the grant: the tracking pools energy refills by
  // the energy the player had when buying.
  if (events_ != nullptr) events_->OnStoreItemBought(item);
  const int32_t quantity = std::max(item.quantity, 0);
  AddItemCount(item.name, quantity);
  Boost boost;
  // What else is granted goes by the category, compared exactly, while the currency above is read
  // without regard to case.
  if (item.category == "coinPack") {
    AddCoins(quantity);
  } else if (item.category == "energyRecovery") {
    // AddEnergy stops at the maximum, so a refill bought at 8 of 10 adds 2 whatever its quantity.
    AddEnergy(quantity);
  } else if (item.category == "item" && FindBoost(item.name, &boost) &&
             (boost == Boost::kFullNitro || boost == Boost::kInvincibility || boost == Boost::kDoubleBills ||
              boost == Boost::kComboExtender)) {
    AddBoost(boost, quantity);
  } else if (item.category == "color") {
    // A paint that is none of the shown car's visuals changes no visual (it is paid all the same).
    std::string carName = currentCar_;
    std::string visual = item.name;
    // The choice may replace both names through the pointers, or refuse the paint. Without one
    // installed, the current car takes the item's name as its visual.
    if (!paintChoice_ || paintChoice_(item.name, &carName, &visual)) {
      if (OwnedCar* car = FindOwnedCar(carName)) car->currentVisual = visual;
    }
    UnlockAchievement(kAchievementPaint);
  } else if (item.category == "decal") {
    UnlockDecal(item.name);
  }
  changed_ = outside;
  Changed("purchase");
  return true;
}

void PlayerInventory::ExecutePendingLevelUpRewards(const Json::Value& levels) {
  if (pendingLevelUps_.empty()) return;
  const std::vector<int32_t> pending = std::move(pendingLevelUps_);
  // A moved-from vector is only promised to be valid, so it is emptied explicitly. The levels are
  // taken out before paying, and a second call finds none to pay again.
  pendingLevelUps_.clear();
  const ProfileChangeHook* outside = changed_;
  changed_ = nullptr;
  for (int32_t level : pending) {
    // Levels count from 1 and the table from 0, so level 3 reads entry 2. A level outside the
    // table pays nothing and is not kept for later.
    if (!levels.isArray() || level < 1 || static_cast<Json::ArrayIndex>(level) > levels.size()) continue;
    const Json::Value& entry = levels[static_cast<Json::ArrayIndex>(level - 1)];
    AddCash(ReadCount(Member(entry, "cash"), 0));
    AddCoins(ReadCount(Member(entry, "coins"), 0));
  }
  changed_ = outside;
  Changed("levelRewards");
}

// A car that is already owned is left as it is, its levels and timers included. A new one is owned
// at once, even while its delivery is still running.
void PlayerInventory::AddCar(const std::string& carName, bool deliverNow) {
  if (carName.empty() || cars_.count(carName) != 0) return;
  OwnedCar& car = cars_[carName];
  car.carName = carName;
  // Hooked before the delivery starts, so that the timer's own changes reach the listeners from
  // the first one on.
  HookCarTimers(car);
  const int64_t delivery = GetDeliveryTime(carName);
  if (!deliverNow && delivery > 0) car.purchaseTimer.Start(delivery);
  Changed("cars");
  if (achievements_ == nullptr || !achievements_->Exists()) return;
  ProfileAchievements& achievements = *achievements_;
  // Every tier owned, a garage of thirty, and the first car of four makers.
  std::set<std::string> tiers;
  // Only cars whose configuration names a tier count, and the set drops repeats: four cars of two
  // tiers give 2.
  for (const auto& [name, owned] : cars_) {
    const Json::Value& tier = Member(CarConfig(name), "tier");
    if (tier.isString() && !tier.asString().empty()) tiers.insert(tier.asString());
  }
  if (tiers.size() == 5) achievements.Unlock(kAchievementAllTiers);
  if (cars_.size() > 29) achievements.Unlock(kAchievementThirtyCars);
  const Json::Value& brand = Member(CarConfig(carName), "brand");
  if (!brand.isString()) return;
  static const struct {
    const char* brand;
    int32_t achievement;
  } kBrands[] = {{"lamborghini", 31}, {"ferrari", 32}, {"fiat", 33}, {"ford", 34}};
  for (const auto& entry : kBrands) {
    if (EqualsIgnoringCase(brand.asString(), entry.brand)) achievements.Unlock(entry.achievement);
  }
}

// The result refers into the configuration itself, so it must not be kept beyond the
// configuration's life. Without one it is null, and the readers use their defaults.
const Json::Value& PlayerInventory::CarConfig(const std::string& carName) const {
  static const Json::Value kNull;
  const Json::Value* root = config_ != nullptr && *config_ ? (*config_)() : nullptr;
  return root != nullptr ? Member(Member(*root, "cars"), carName.c_str()) : kNull;
}

int64_t PlayerInventory::GetDeliveryTime(const std::string& carName) const {
  const int64_t minutes = ReadInt64(Member(CarConfig(carName), "timeOfDelivery"), 0);
  // Configured in minutes, returned in seconds: 30 becomes 1800. The clamp comes before the
  // product, which therefore fits in 64 bits.
  return std::clamp<int64_t>(minutes, 0, INT32_MAX) * 60;
}

// The level is the one to be reached, counted from 1, so level 1 reads the first entry. -1 means
// there is no such level, whereas 0 means an upgrade without waiting; StartUpgrade tells the two
// apart.
int64_t PlayerInventory::GetUpgradeWaitingTime(const std::string& carName, int32_t level) const {
  const Json::Value& upgrades = Member(CarConfig(carName), "upgrades");
  if (!upgrades.isArray() || level < 1 || static_cast<Json::ArrayIndex>(level) > upgrades.size()) return -1;
  return std::max<int64_t>(ReadInt64(Member(upgrades[static_cast<Json::ArrayIndex>(level - 1)], "waitingTime"), 0), 0);
}

int64_t PlayerInventory::GetDeliveryTimeLeft(const std::string& carName) {
  OwnedCar* car = FindOwnedCar(carName);
  return car != nullptr ? car->purchaseTimer.GetRemainingTime() : -1;
}

namespace {

// The smaller of two times left, -1 standing for none.
int64_t Sooner(int64_t soonest, int64_t left) { return left > 0 && (soonest < 0 || left < soonest) ? left : soonest; }

}  // namespace

// Times of 0 or below are passed over, so 0, 90 and 40 give 40. With nothing on its way the result
// stays -1.
int64_t PlayerInventory::GetSoonestDeliveryTimeLeft() {
  int64_t soonest = -1;
  for (auto& [name, car] : cars_) soonest = Sooner(soonest, car.purchaseTimer.GetRemainingTime());
  return soonest;
}

int64_t PlayerInventory::GetSoonestUpgradeTimeLeft() {
  int64_t soonest = -1;
  for (auto& [name, car] : cars_) {
    for (ServerTimer& timer : car.upgradeTimers) soonest = Sooner(soonest, timer.GetRemainingTime());
  }
  return soonest;
}

// The car has been in the inventory since AddCar, so ending the timer is all that a delivery
// needs.
void PlayerInventory::FinishDelivery(const std::string& carName) {
  OwnedCar* car = FindOwnedCar(carName);
  if (car == nullptr) return;
  car->purchaseTimer.Stop();
  Changed("delivery");
}

void PlayerInventory::StartUpgrade(const std::string& carName, int32_t slot, bool instant) {
  OwnedCar* car = FindOwnedCar(carName);
  // Only the slot asked for has to be idle; the other slots of the car may be upgrading at the
  // same time.
  if (car == nullptr || slot < 0 || slot > 2 || car->upgradeTimers[slot].GetRemainingTime() > 0) return;
  // Past the configured levels there is no upgrade to start.
  const int64_t wait = GetUpgradeWaitingTime(carName, car->levels[slot] + 1);
  if (wait < 0) return;
  if (wait == 0 || instant) {
    CompleteUpgrade(carName, slot);
    return;
  }
  car->upgradeTimers[slot].Start(wait);
  Changed("upgrade");
}

// Raises the level whatever the timer shows, so the callers must have decided that the upgrade is
// due.
void PlayerInventory::CompleteUpgrade(const std::string& carName, int32_t slot) {
  OwnedCar* car = FindOwnedCar(carName);
  if (car == nullptr || slot < 0 || slot > 2) return;
  // An expired timer left in place would be found by the next pass of Update, which would raise
  // the level again.
  car->upgradeTimers[slot].Stop();
  car->levels[slot] = SaturatedAdd(car->levels[slot], 1);
  Changed("upgrade");
  // Every slot at the last configured level.
  const Json::Value& upgrades = Member(CarConfig(carName), "upgrades");
  const int64_t last = upgrades.isArray() ? static_cast<int64_t>(upgrades.size()) : 0;
  // A car without configured upgrades has 0 as its last level. The slot raised above is at least 1
  // by then, so such a car does not match.
  if (car->levels[0] == last && car->levels[1] == last && car->levels[2] == last) {
    UnlockAchievement(kAchievementFullyUpgraded);
  }
}

// Called from Update for each slot. The notification goes out before the level is raised, and the
// time returned is read after a finished timer was stopped.
int64_t PlayerInventory::UpdateUpgrade(const std::string& carName, int32_t slot) {
  OwnedCar* car = FindOwnedCar(carName);
  if (car == nullptr || slot < 0 || slot > 2) return -1;
  if (car->upgradeTimers[slot].IsExpired()) {
    kovo::log::Print("inventory: push notification upgrade_car\n");
    if (notify_) notify_("upgrade_car");
    CompleteUpgrade(carName, slot);
  }
  return car->upgradeTimers[slot].GetRemainingTime();
}

// The pointer leads into the map. Load and the resets replace the records, so it must not be kept
// across them.
OwnedCar* PlayerInventory::FindOwnedCar(const std::string& carName) {
  const auto found = cars_.find(carName);
  return found != cars_.end() ? &found->second : nullptr;
}

const OwnedCar* PlayerInventory::FindOwnedCar(const std::string& carName) const {
  const auto found = cars_.find(carName);
  return found != cars_.end() ? &found->second : nullptr;
}

// The document gets two members: counts and balances in "inventory", and timers, cars, decals and
// totals spent in "_inventoryItemState". Load takes the same two.
void PlayerInventory::Save(Json::Value& document) {
  Json::Value inventory(Json::objectValue);
  inventory["coins"] = coins_;
  inventory["cash"] = cash_;
  // Every count that Load reads is written back: gifts grant magnets, half nitro, pimp my car and
  // golden parts too, and a restart must not take them away.
  for (int32_t i = 0; i < kBoostCount; ++i) inventory[kBoostNames[i]] = boosts_[static_cast<size_t>(i)];
  for (int32_t tier = 1; tier <= 5; ++tier) {
    inventory["goldenCarPartsT" + std::to_string(tier)] = goldenParts_[static_cast<size_t>(tier - 1)];
  }
  inventory["energy"] = energy_;
  Json::Value state(Json::objectValue);
  state["energyRegenerationTimer"] = energyTimer_.ToJson();
  // The cast names JsonCpp's own 64-bit type, because int64_t can be a different type of equal
  // width, for which the choice of constructor is ambiguous.
  state["consumedCoins"] = static_cast<Json::Int64>(consumedCoins_);
  state["consumedCash"] = static_cast<Json::Int64>(consumedCash_);
  state["decals"] = static_cast<Json::Int64>(decals_);
  Json::Value cars(Json::objectValue);
  for (auto& [name, car] : cars_) {
    Json::Value record(Json::objectValue);
    record["currentCarVisual"] = car.currentVisual;
    record["purchaseTimer"] = car.purchaseTimer.ToJson();
    for (int slot = 0; slot < 3; ++slot) record[kUpgradeKeys[slot]] = car.levels[slot];
    for (int slot = 0; slot < 3; ++slot) record[kUpgradeTimerKeys[slot]] = car.upgradeTimers[slot].ToJson();
    record["currentDecal"] = car.currentDecal;
    record["useCounter"] = car.useCounter;
    cars[name] = record;
  }
  state["cars"] = cars;
  Json::Value plates(Json::arrayValue);
  for (const std::string& plate : licensePlates_) plates.append(plate);
  state["licensePlates"] = plates;
  for (auto it = itemCounts_.begin(); it != itemCounts_.end(); ++it) inventory[it.name()] = *it;
  state["_currentCar"] = currentCar_;
  const OwnedCar* current = FindOwnedCar(currentCar_);
  // Empty when the current car is not in the inventory.
  state["_currentCarVisual"] = current != nullptr ? current->currentVisual : std::string();
  state["_currentCarName"] = currentCar_;
  document["inventory"] = inventory;
  document["_inventoryItemState"] = state;
}

void PlayerInventory::Load(const Json::Value& inventory, const Json::Value& itemState) {
  cars_.clear();
  itemCounts_ = Json::Value(Json::objectValue);
  if (inventory.isObject()) {
    for (auto it = inventory.begin(); it != inventory.end(); ++it) {
      // Whole-number members that are not one of the fixed fields, compared without regard to
      // case, become item counts. A new fixed field must be added to that list or it would be read
      // as an item too.
      bool field = false;
      for (const char* name : kInventoryFields) field = field || strcasecmp(it.name().c_str(), name) == 0;
      if (!field && it->isIntegral()) itemCounts_[it.name()] = ReadCount(*it, 0);
    }
  }
  coins_ = ReadCount(Member(inventory, "coins"), 0);
  cash_ = ReadCount(Member(inventory, "cash"), 0);
  // The item state is asked first and the inventory only when the member is null there, so a
  // stored 0 is not replaced.
  const Json::Value& coinsSpent = Member(itemState, "consumedCoins");
  consumedCoins_ = ReadCount(coinsSpent.isNull() ? Member(inventory, "consumedCoins") : coinsSpent, 0);
  const Json::Value& cashSpent = Member(itemState, "consumedCash");
  consumedCash_ = ReadCount(cashSpent.isNull() ? Member(inventory, "consumedCash") : cashSpent, 0);
  for (int32_t tier = 1; tier <= 5; ++tier) {
    const std::string key = "goldenCarPartsT" + std::to_string(tier);
    goldenParts_[static_cast<size_t>(tier - 1)] = ReadCount(Member(inventory, key.c_str()), 0);
  }
  for (int32_t i = 0; i < kBoostCount; ++i) boosts_[static_cast<size_t>(i)] = ReadCount(Member(inventory, kBoostNames[i]), 0);
  const Json::Value& cars = Member(itemState, "cars");
  if (cars.isObject()) {
    for (auto it = cars.begin(); it != cars.end(); ++it) {
      if (it.name().empty()) continue;
      OwnedCar car;
      car.carName = it.name();
      for (int slot = 0; slot < 3; ++slot) car.levels[slot] = ReadCount(Member(*it, kUpgradeKeys[slot]), 0);
      car.currentVisual = ReadText(Member(*it, "currentCarVisual"), std::string());
      car.purchaseTimer = ServerTimer(Member(*it, "purchaseTimer"));
      for (int slot = 0; slot < 3; ++slot) car.upgradeTimers[slot] = ServerTimer(Member(*it, kUpgradeTimerKeys[slot]));
      car.currentDecal = ReadText(Member(*it, "currentDecal"), std::string());
      car.useCounter = ReadCount(Member(*it, "useCounter"), 0);
      // Spellings of one car that differ only in case (an older save) become one record: the
      // first spelling with the higher of each level and the races of both.
      const auto [owned, added] = cars_.emplace(car.carName, car);
      // When the key exists, emplace keeps the stored record and drops the new one. The timers are
      // hooked on the stored record because the local one ends with this pass.
      if (added) {
        HookCarTimers(owned->second);
        continue;
      }
      // Levels 2, 0, 1 and 1, 3, 1 become 2, 3, 1, and 4 and 6 uses become 10. The timers, visual
      // and decal of the later spelling are not taken over.
      for (int slot = 0; slot < 3; ++slot) owned->second.levels[slot] = std::max(owned->second.levels[slot], car.levels[slot]);
      owned->second.useCounter = SaturatedAdd(owned->second.useCounter, car.useCounter);
    }
  }
  energyTimer_ = ServerTimer(Member(itemState, "energyRegenerationTimer"));
  // Limited before it is narrowed to 32 bits: a negative number gives no decals instead of
  // wrapping into set bits.
  decals_ = static_cast<uint32_t>(std::clamp<int64_t>(ReadInt64(Member(itemState, "decals"), 0), 0, UINT32_MAX));
  licensePlates_.clear();
  const Json::Value& plates = Member(itemState, "licensePlates");
  if (plates.isArray()) {
    for (const Json::Value& plate : plates) {
      if (plate.isString()) licensePlates_.push_back(plate.asString());
    }
  }
  // INT32_MAX marks a maximum that was not configured. A save without energy then begins with
  // kStartEnergy, otherwise with the full amount.
  energy_ = ReadCount(Member(inventory, "energy"), maxEnergy_ != INT32_MAX ? maxEnergy_ : kStartEnergy);
  const Json::Value& current = Member(itemState, "_currentCar");
  if (current.isString()) {
    currentCar_ = current.asString();
    const Json::Value& visual = Member(itemState, "_currentCarVisual");
    if (visual.isString()) {
      // This value overrides the one in the car's own record, so the cars have to be loaded before
      // this step.
      if (OwnedCar* car = FindOwnedCar(currentCar_)) car->currentVisual = visual.asString();
    }
  }
  // Comes last because it compares the loaded energy with the loaded timer: it stops a timer that
  // full energy no longer needs and starts one where energy is short and none is running.
  ReevaluateEnergyTimer();
}

}  // namespace kovo::profile
