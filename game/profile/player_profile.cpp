#include "game/profile/player_profile.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <limits>
#include <set>

#include "engine/core/game_random.h"
#include "engine/core/log.h"

namespace kovo::profile {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
PlayerProfile* g_profile = nullptr;


// a + b within 0 ... INT32_MAX (a is a balance, never negative).
int32_t SaturatedAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

// Members read by the task layer's rule: a missing member or one of the wrong type reads as the
// default, never ending the process as JsonCpp's as*() would.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value* found = object.find(key, key + std::strlen(key));
  return found != nullptr ? *found : kNull;
}
int64_t ReadInt64(const Json::Value& value, int64_t fallback) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return std::numeric_limits<int64_t>::max();
  if (value.isDouble() && std::isfinite(value.asDouble())) {
    return static_cast<int64_t>(std::clamp(value.asDouble(), -9.0e18, 9.0e18));
  }
  return fallback;
}
// An integer within 0 ... INT32_MAX.
int32_t ReadCount(const Json::Value& value, int32_t fallback) {
  return static_cast<int32_t>(std::clamp<int64_t>(ReadInt64(value, fallback), 0, std::numeric_limits<int32_t>::max()));
}
std::string ReadText(const Json::Value& value, const std::string& fallback) {
  return value.isString() ? value.asString() : fallback;
}
bool ReadFlag(const Json::Value& value, bool fallback) {
  if (value.isBool()) return value.asBool();
  if (value.isIntegral()) return ReadInt64(value, 0) != 0;
  return fallback;
}
Json::Value ReadObject(const Json::Value& value) { return value.isObject() ? value : Json::Value(Json::objectValue); }

// The object's members that hold finite numbers (reals) or integers (counts), others dropped.
Json::Value NumbersOf(const Json::Value& value, bool integers) {
  Json::Value kept(Json::objectValue);
  if (!value.isObject()) return kept;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (integers ? it->isIntegral() : (it->isNumeric() && std::isfinite(it->asDouble()))) kept[it.name()] = *it;
  }
  return kept;
}

// "yyyy-mm-dd hh:mm:ss" in UTC.
std::string StampText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return std::string();
  // Room for every int the fields can hold, so no stamp is ever cut.
  char text[80];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

constexpr const char* kUpgradeKeys[3] = {"engineUpgradeLvl", "tankerUpgradeLvl", "transmissionUpgradeLvl"};
constexpr const char* kUpgradeTimerKeys[3] = {"engineWaitingTimer", "tankerWaitingTimer", "transmissionWaitingTimer"};

bool Consume(int32_t* balance, int32_t amount) {
  if (amount < 0 || *balance < amount) return false;
  *balance -= amount;
  return true;
}

}  // namespace

uint32_t HashTextNoCase(const std::string& text, uint32_t seed) {
  constexpr uint32_t kM = 0x5BD1E995u;
  const size_t length = text.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  uint32_t h = seed ^ static_cast<uint32_t>(length);
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t k = static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                 static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
    k |= 0x20202020u;
    k *= kM;
    k ^= k >> 24;
    k *= kM;
    h = (h * kM) ^ k;
  }
  const size_t left = length - i;
  if (left == 3) h ^= static_cast<uint32_t>(bytes[i + 2] | 0x20) << 16;
  if (left >= 2) h ^= static_cast<uint32_t>(bytes[i + 1] | 0x20) << 8;
  if (left >= 1) {
    h ^= static_cast<uint32_t>(bytes[i] | 0x20);
    h *= kM;
  }
  h ^= h >> 13;
  h *= kM;
  h ^= h >> 15;
  return h;
}

namespace {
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
constexpr const char* kBoostNames[kBoostCount] = {"magnets",   "coinMultipliers", "replacementCars", "lightspeedBoosts",
                                                  "halfNitro", "pimpMyCar",       "fullNitro",       "invincibility",
                                                  "doubleBills", "comboExtender"};
// The boosts "inventory" keeps across saves; the others last until the next load.
constexpr Boost kSavedBoosts[] = {Boost::kFullNitro, Boost::kInvincibility, Boost::kDoubleBills, Boost::kComboExtender};
// Members of "inventory" that are not item counts.
constexpr const char* kInventoryFields[] = {
    "coins", "consumedCoins", "cash", "consumedCash", "goldenCarPartsT1", "goldenCarPartsT2", "goldenCarPartsT3",
    "goldenCarPartsT4", "goldenCarPartsT5", "magnets", "coinMultipliers", "replacementCars", "lightspeedBoosts",
    "halfNitro", "fullNitro", "pimpMyCar", "invincibility", "doubleBills", "comboExtender", "energy",
    "energyRegenerationTimer", "decals", "licensePlates", "cars"};
}  // namespace

const char* BoostName(Boost boost) { return kBoostNames[static_cast<size_t>(boost)]; }

bool FindBoost(const std::string& name, Boost* boost) {
  for (int32_t i = 0; i < kBoostCount; ++i) {
    if (name == kBoostNames[i]) {
      *boost = static_cast<Boost>(i);
      return true;
    }
  }
  return false;
}

std::string MakeDayKey(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return "00_00_0000";
  char text[32];
  std::snprintf(text, sizeof(text), "%02d_%02d_%04d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
  return text;
}

bool QuestProgress::IsCompleted(const kovo::String& questId) const {
  return completions_.isMember(questId.c_str());
}

int32_t QuestProgress::GetCompletionCount(const kovo::String& questId) const {
  const Json::Value& value = completions_[questId.c_str()];
  return value.isInt() ? value.asInt() : 0;
}

void QuestProgress::IncrementCounter(const kovo::String& questId) {
  const int32_t count = GetCompletionCount(questId);
  completions_[questId.c_str()] = count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
}

void QuestProgress::SetCompletionCount(const kovo::String& questId, int32_t count) {
  completions_[questId.c_str()] = count;
}

void QuestProgress::SetCurrentQuest(const kovo::String& questId) {
  if (lastQuestId_ == questId) return;
  lastQuestId_ = questId;
  if (changed_ != nullptr && *changed_) (*changed_)("currentQuest");
}

void QuestProgress::SetStars(const kovo::String& questId, int32_t stars) {
  stars_[questId.c_str()] = stars;
  if (changed_ != nullptr && *changed_) (*changed_)("stars");
}

// A non-finite score would be written as a number no reader parses, losing the whole document.
void QuestProgress::SetBestScore(const kovo::String& questId, double score) {
  if (std::isfinite(score)) bestScores_[questId.c_str()] = score;
}

float QuestProgress::GetQuestBestScore(const kovo::String& questId) const {
  const Json::Value& value = bestScores_[questId.c_str()];
  return value.isNumeric() ? static_cast<float>(value.asDouble()) : 0.0f;
}

int32_t QuestProgress::GetTotalStars() const {
  int64_t sum = 0;
  for (const Json::Value& value : stars_) {
    if (value.isInt()) sum += value.asInt();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

std::vector<std::string> QuestProgress::GetKeys() const { return completions_.getMemberNames(); }

void QuestProgress::Clear() {
  completions_ = Json::Value(Json::objectValue);
  bestScores_ = Json::Value(Json::objectValue);
  stars_ = Json::Value(Json::objectValue);
  lastQuestId_ = kovo::String();
}

void PlayerInventory::Changed(const char* what) const {
  if (changed_ != nullptr && *changed_) (*changed_)(what);
}

void PlayerInventory::AddEnergy(int32_t amount) {
  const int32_t target = std::min(SaturatedAdd(energy_, std::max(amount, 0)), maxEnergy_);
  if (target <= energy_) return;
  energy_ = target;
  ReevaluateEnergyTimer();
  Changed("energy");
}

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
  const ProfileChangeHook* hook = changed_;
  *this = fresh;
  SetChangeHook(hook);
}

void PlayerInventory::ResetKeepingBalances() {
  const int32_t coins = coins_;
  const int32_t cash = cash_;
  const int64_t consumedCoins = consumedCoins_;
  const int64_t consumedCash = consumedCash_;
  std::vector<std::string> plates = std::move(licensePlates_);
  std::vector<int32_t> pending = std::move(pendingLevelUps_);
  const ProfileChangeHook* outside = changed_;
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

void PlayerInventory::ReevaluateEnergyTimer() {
  if (energy_ >= maxEnergy_) {
    energyTimer_.Stop();
  } else if (!energyTimer_.IsRunning() && recoverySeconds_ > 0) {
    energyTimer_.Start(recoverySeconds_);
  }
}

int64_t PlayerInventory::GetTimeToFullEnergy() {
  if (!energyTimer_.IsRunning()) return -1;
  const int64_t left = energyTimer_.GetRemainingTime();
  const int64_t units = std::max<int64_t>(static_cast<int64_t>(maxEnergy_) - energy_ - 1, 0);
  return std::max<int64_t>(left, 0) + units * std::max<int64_t>(recoverySeconds_, 0);
}

void PlayerInventory::Update(int32_t dtMs) {
  const int32_t d = std::max(dtMs, 0);
  if (updateBudgetMs_ < d) {
    updateBudgetMs_ = (d <= 1000 ? updateBudgetMs_ : d) + 1000;
    ReadEnergyConfig();
    if (energyTimer_.IsRunning() && recoverySeconds_ > 0) energyTimer_.SetDuration(recoverySeconds_);
    if (energyTimer_.IsExpired() && energy_ < maxEnergy_) {
      energy_ = SaturatedAdd(energy_, 1);
      if (energy_ < maxEnergy_) {
        energyTimer_.StartNextPeriod();
      } else {
        energyTimer_.Stop();
      }
      Changed("energy");
    }
    std::vector<std::string> names;
    for (const auto& [name, car] : cars_) names.push_back(name);
    for (const std::string& name : names) {
      for (int32_t slot = 0; slot < 3; ++slot) UpdateUpgrade(name, slot);
    }
  }
  updateBudgetMs_ -= d;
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
void PlayerInventory::SetCoins(int32_t amount) {
  coins_ = std::max(amount, 0);
  Changed("coins");
}
void PlayerInventory::SetCash(int32_t amount) {
  cash_ = std::max(amount, 0);
  Changed("cash");
}
bool PlayerInventory::ConsumeEnergy(int32_t amount) {
  // Without a perk no run can be free: the shared generator is drawn only when one could be.
  const float perk = perkSource_ != nullptr ? perkSource_(kFreeRunPerk, 0.0f) : 0.0f;
  if (perk >= 1.0f && amount >= 0) {
    const uint32_t r = ((kovo::GameRandom::Step() & 0x7FFFFFFFu) >> 2) % 99 + 1;
    if (static_cast<float>(r) <= perk) return true;
  }
  if (!Consume(&energy_, amount)) return false;
  ReevaluateEnergyTimer();
  Changed("energy");
  if (energy_ == 0 && amount > 0 && events_ != nullptr) events_->OnResourceEmpty("energy");
  return true;
}
bool PlayerInventory::Pay(int32_t* balance, int64_t* consumed, int32_t amount, const char* what, int32_t achievement,
                          int64_t threshold) {
  if (!Consume(balance, amount)) return false;
  if (*balance == 0 && amount > 0 && events_ != nullptr) events_->OnResourceEmpty(what);
  *consumed = std::min<int64_t>(*consumed + amount, std::numeric_limits<int32_t>::max());
  Changed(what);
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

bool PlayerInventory::ConsumeBoost(Boost boost) {
  int32_t& count = boosts_[static_cast<size_t>(boost)];
  if (count <= 0) return false;
  --count;
  Changed(BoostName(boost));
  if (count == 0 && events_ != nullptr) events_->OnResourceEmpty(BoostName(boost));
  return true;
}

int32_t PlayerInventory::GetGoldenCarParts(int32_t tier) const {
  return tier >= 1 && tier <= 5 ? goldenParts_[static_cast<size_t>(tier - 1)] : 0;
}

void PlayerInventory::SetGoldenCarPartCap(int32_t tier, int32_t cap) {
  if (tier >= 1 && tier <= 5) goldenCaps_[static_cast<size_t>(tier - 1)] = std::max(cap, 0);
}

bool PlayerInventory::AddGoldenCarPart(int32_t tier) {
  if (tier < 1 || tier > 5) return false;
  int32_t& count = goldenParts_[static_cast<size_t>(tier - 1)];
  const int32_t cap = goldenCapSource_ != nullptr ? std::max(goldenCapSource_(tier), 0)
                                                  : goldenCaps_[static_cast<size_t>(tier - 1)];
  if (count >= cap) return false;
  ++count;
  Changed("goldenCarParts");
  return true;
}

int32_t PlayerInventory::GetItemCount(const std::string& name) const {
  return ReadCount(Member(itemCounts_, name.c_str()), 0);
}

void PlayerInventory::AddLeagueRank(int32_t delta) {
  AddItemCount("leagueRank", delta);
  if (delta != 0 && events_ != nullptr) events_->OnLeagueRankChanged(delta);
  if (delta != 0 && leagueChanged_) leagueChanged_();
}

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

bool PlayerInventory::UnlockDecal(const std::string& name) {
  const Json::Value* root = config_ != nullptr && *config_ ? (*config_)() : nullptr;
  const Json::Value& decals = root != nullptr ? Member(Member(*root, "customization"), "decals") : Json::Value::nullSingleton();
  Json::ArrayIndex index = decals.isArray() ? decals.size() : 0;
  for (Json::ArrayIndex i = 0; decals.isArray() && i < decals.size(); ++i) {
    const std::string entry = decals[i].isString() ? decals[i].asString() : std::string();
    if (strcasecmp(entry.c_str(), name.c_str()) == 0 || (idForm_ != nullptr && idForm_(entry) == name)) {
      index = i;
      break;
    }
  }
  const uint32_t bit = index < 32 ? 1u << index : 0u;
  if (bit == 0 || (decals_ & bit) != 0) return false;
  if (OwnedCar* car = FindOwnedCar(currentCar_)) car->currentDecal = name;
  decals_ |= bit;
  Changed("decals");
  return true;
}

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
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(levels[0]) + levels[1] + levels[2], INT32_MAX));
}

int32_t PlayerInventory::GetCarUpgradeCount() const {
  int64_t sum = 0;
  for (const auto& [name, car] : cars_) sum += car.GetTotalUpgradeLevel();
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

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
  const int32_t quantity = std::max(item.quantity, 0);
  AddItemCount(item.name, quantity);
  Boost boost;
  if (item.category == "coinPack") {
    AddCoins(quantity);
  } else if (item.category == "energyRecovery") {
    AddEnergy(quantity);
  } else if (item.category == "item" && FindBoost(item.name, &boost) &&
             (boost == Boost::kFullNitro || boost == Boost::kInvincibility || boost == Boost::kDoubleBills ||
              boost == Boost::kComboExtender)) {
    AddBoost(boost, quantity);
  } else if (item.category == "color") {
    if (OwnedCar* car = FindOwnedCar(currentCar_)) car->currentVisual = item.name;
    UnlockAchievement(kAchievementPaint);
  } else if (item.category == "decal") {
    UnlockDecal(item.name);
  }
  changed_ = outside;
  Changed("purchase");
  if (events_ != nullptr) events_->OnStoreItemBought(item);
  return true;
}

void PlayerInventory::ExecutePendingLevelUpRewards(const Json::Value& levels) {
  if (pendingLevelUps_.empty()) return;
  const std::vector<int32_t> pending = std::move(pendingLevelUps_);
  pendingLevelUps_.clear();
  const ProfileChangeHook* outside = changed_;
  changed_ = nullptr;
  for (int32_t level : pending) {
    if (!levels.isArray() || level < 1 || static_cast<Json::ArrayIndex>(level) > levels.size()) continue;
    const Json::Value& entry = levels[static_cast<Json::ArrayIndex>(level - 1)];
    AddCash(ReadCount(Member(entry, "cash"), 0));
    AddCoins(ReadCount(Member(entry, "coins"), 0));
  }
  changed_ = outside;
  Changed("levelRewards");
}

void PlayerInventory::AddCar(const std::string& carName, bool deliverNow) {
  if (carName.empty() || cars_.count(carName) != 0) return;
  OwnedCar& car = cars_[carName];
  car.carName = carName;
  const int64_t delivery = GetDeliveryTime(carName);
  if (!deliverNow && delivery > 0) car.purchaseTimer.Start(delivery);
  Changed("cars");
  if (achievements_ == nullptr || !achievements_->Exists()) return;
  ProfileAchievements& achievements = *achievements_;
  // Every tier owned, a garage of thirty, and the first car of four makers.
  std::set<std::string> tiers;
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

const Json::Value& PlayerInventory::CarConfig(const std::string& carName) const {
  static const Json::Value kNull;
  const Json::Value* root = config_ != nullptr && *config_ ? (*config_)() : nullptr;
  return root != nullptr ? Member(Member(*root, "cars"), carName.c_str()) : kNull;
}

int64_t PlayerInventory::GetDeliveryTime(const std::string& carName) const {
  const int64_t minutes = ReadInt64(Member(CarConfig(carName), "timeOfDelivery"), 0);
  return std::clamp<int64_t>(minutes, 0, INT32_MAX) * 60;
}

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

void PlayerInventory::FinishDelivery(const std::string& carName) {
  OwnedCar* car = FindOwnedCar(carName);
  if (car == nullptr) return;
  car->purchaseTimer.Stop();
  Changed("delivery");
}

void PlayerInventory::StartUpgrade(const std::string& carName, int32_t slot, bool instant) {
  OwnedCar* car = FindOwnedCar(carName);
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

void PlayerInventory::CompleteUpgrade(const std::string& carName, int32_t slot) {
  OwnedCar* car = FindOwnedCar(carName);
  if (car == nullptr || slot < 0 || slot > 2) return;
  car->upgradeTimers[slot].Stop();
  car->levels[slot] = SaturatedAdd(car->levels[slot], 1);
  Changed("upgrade");
  // Every slot at the last configured level.
  const Json::Value& upgrades = Member(CarConfig(carName), "upgrades");
  const int64_t last = upgrades.isArray() ? static_cast<int64_t>(upgrades.size()) : 0;
  if (car->levels[0] == last && car->levels[1] == last && car->levels[2] == last) {
    UnlockAchievement(kAchievementFullyUpgraded);
  }
}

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

OwnedCar* PlayerInventory::FindOwnedCar(const std::string& carName) {
  const auto found = cars_.find(carName);
  return found != cars_.end() ? &found->second : nullptr;
}

const OwnedCar* PlayerInventory::FindOwnedCar(const std::string& carName) const {
  const auto found = cars_.find(carName);
  return found != cars_.end() ? &found->second : nullptr;
}

PlayerProfile::PlayerProfile() {
  g_profile = this;
  saveHook_ = [this](const char* what) { Changed(what, true); };
  progress_.SetChangeHook(&saveHook_);
  inventory_.SetChangeHook(&saveHook_);
  inventory_.SetConfigSource(&config_);
  gangHook_ = [this] { return links_->IsInAGang(); };
  inventory_.SetGangSource(&gangHook_);
  daily_.SetChangeHook(&saveHook_);
  ownLinks_ = std::make_unique<OfflineLiveOpsLinks>();
  links_ = ownLinks_.get();
  definitions_ = std::make_unique<EventDefinition>(*this, *links_);
  dailyEvents_ = std::make_unique<DailyEventMgr>(*definitions_);
  dailyChallenges_ = std::make_unique<DailyChallengesMgr>(*definitions_);
  ownTournamentLinks_ = std::make_unique<OfflineTournamentLinks>();
  tournamentLinks_ = ownTournamentLinks_.get();
  friendTournaments_ = std::make_unique<FriendTournamentManager>(*this, *tournamentLinks_);
  worldRewards_ = std::make_unique<WorldTournamentRewards>(*this, *tournamentLinks_);
  weekly_ = std::make_unique<WeeklyChallengesMgr>(*definitions_, *tournamentLinks_);
  league_ = std::make_unique<LeagueMgr>(*definitions_, *tournamentLinks_);
  // The inventory's per-frame update carries the live operations', in this order.
  inventory_.SetUpdateHook([this](int32_t dtMs) {
    // The social data's update: the failed award claims are started again once a minute.
    if (awardRetryMs_ < dtMs) {
      awardRetryMs_ = kAwardRetryMs;
      for (const std::string& eventId : GetPendingAwardIds()) {
        if (GetPendingAward(eventId) < 0) links_->StartEventRewardTask(eventId);
      }
    } else {
      awardRetryMs_ -= dtMs;
    }
    tournamentLinks_->RunCompletions();
    friendTournaments_->Update();
    worldRewards_->Update(dtMs);
    weekly_->Update(dtMs);
    league_->Update(dtMs);
    dailyEvents_->Update(dtMs);
  });
  inventory_.SetLeagueChangeHook([this] { league_->Reset(); });
  kovo::log::Print("profile: the daily challenges stay idle (nothing readies them)\n");
}

void PlayerProfile::SetTournamentLinks(TournamentLinks* links) {
  tournamentLinks_ = links != nullptr ? links : ownTournamentLinks_.get();
  friendTournaments_->SetLinks(*tournamentLinks_);
  worldRewards_->SetLinks(*tournamentLinks_);
  weekly_->SetLinks(*tournamentLinks_);
  league_->SetLinks(*tournamentLinks_);
}

void PlayerProfile::SetLiveOpsLinks(LiveOpsLinks* links) {
  links_ = links != nullptr ? links : ownLinks_.get();
  definitions_->SetLinks(*links_);
}

PlayerProfile::~PlayerProfile() {
  *alive_ = false;
  if (g_profile == this) g_profile = nullptr;
}

PlayerProfile* PlayerProfile::Get() { return g_profile; }

int64_t PlayerProfile::GetStat(const std::string& name) const { return stats_.GetInt(RaceStats::FindIndex(name.c_str())); }

void PlayerProfile::SetStat(const std::string& name, int64_t value) {
  if (!stats_.SetInt(RaceStats::FindIndex(name.c_str()), value, true)) return;
  Changed("stats", false);
}

void PlayerProfile::AddStat(const std::string& name, int64_t amount) {
  if (!stats_.Add(RaceStats::FindIndex(name.c_str()), amount, true)) return;
  Changed("stats", false);
}

const Json::Value& PlayerProfile::ConfigMember(const char* key) const {
  static const Json::Value kNull;
  const Json::Value* root = config_ ? config_() : nullptr;
  return root != nullptr ? Member(*root, key) : kNull;
}

void PlayerProfile::AddXp(int64_t amount) {
  if (amount <= 0) return;
  const int64_t room = std::numeric_limits<int32_t>::max() - xp_;
  xp_ = amount > room ? std::numeric_limits<int32_t>::max() : xp_ + amount;
  // "levels"[n]."xp" is the experience that reaches level n + 1; the table's length bounds the
  // level.
  const Json::Value& levels = ConfigMember("levels");
  while (levels.isArray() && level_ >= 0 && static_cast<Json::ArrayIndex>(level_) < levels.size()) {
    const int64_t needed = ReadInt64(Member(levels[static_cast<Json::ArrayIndex>(level_)], "xp"), INT64_MAX);
    if (xp_ < needed) break;
    ++level_;
    inventory_.AddPendingLevelUpReward(level_);
    kovo::log::Print("profile: level %d reached\n", level_);
    if (levelUp_) levelUp_(level_);
  }
  Changed("xp", true);
  links_->PostXpToGameCenter(static_cast<int32_t>(xp_));
}

void PlayerProfile::ExecutePendingLevelUpRewards() {
  ProfileBatch batch(*this);
  inventory_.ExecutePendingLevelUpRewards(ConfigMember("levels"));
}

void PlayerProfile::OnRaceFinished(const RaceStats& run, double coinResult, int64_t bestCombo) {
  ProfileBatch batch(*this);
  stats_.Accumulate(run);
  if (inventory_.GetEnergy() == 0) stats_.Add(RaceStats::kTimesEmptyEnergy, 1, true);
  const double distance = run.Get(RaceStats::kMetersCovered);
  if (distance > stats_.Get(RaceStats::kBestDistance)) stats_.SetFloat(RaceStats::kBestDistance, distance, true);
  if (std::isfinite(coinResult)) {
    if (stats_.Get(RaceStats::kBestScore) < coinResult) stats_.SetFloat(RaceStats::kBestScore, coinResult, true);
    stats_.AddFloat(RaceStats::kTotalScore, coinResult, true);
    const kovo::String& quest = progress_.GetCurrentQuest();
    if (!quest.IsEmpty() && coinResult > progress_.GetQuestBestScore(quest)) progress_.SetBestScore(quest, coinResult);
  }
  if (stats_.GetInt(RaceStats::kBestCombo) < bestCombo) stats_.SetInt(RaceStats::kBestCombo, bestCombo, true);
  const uint32_t seconds = raceTimeMs_ / 1000;
  totalPlaytime_ = seconds > UINT32_MAX - totalPlaytime_ ? UINT32_MAX : totalPlaytime_ + seconds;
  hasPlaytime_ = true;
  if (OwnedCar* car = inventory_.FindOwnedCar(inventory_.GetCurrentCarName())) car->IncrementUseCounter();
  if (topSpeedCandidate_ > stats_.GetFloat(RaceStats::kTopSpeed)) {
    stats_.SetFloat(RaceStats::kTopSpeed, topSpeedCandidate_, true);
    topSpeedCandidate_ = 0.0f;
  }
  if (links_->AreSocialFeaturesActive()) {
    weekly_->OnRaceEnd();
    dailyEvents_->OnRaceEnd();
    league_->OnRaceEnd();
  }
  dirty_ = true;
}

void PlayerProfile::OfferTopSpeed(float speed) {
  if (std::isfinite(speed) && speed > stats_.GetFloat(RaceStats::kTopSpeed) && speed > topSpeedCandidate_) {
    topSpeedCandidate_ = speed;
  }
}

void PlayerProfile::GrantFreeEnergy() {
  ProfileBatch batch(*this);
  if (stats_.GetInt(RaceStats::kTimesReceivedFreeEnergy) == 0) {
    inventory_.AddEnergy(std::max(inventory_.GetMaxEnergy() - inventory_.GetEnergy(), 0));
  }
  stats_.Add(RaceStats::kTimesReceivedFreeEnergy, 1, true);
  dirty_ = true;
}

std::string PlayerProfile::GetAnonymousPlayerName(const std::string& anonymousText, const std::string* firstCredential) {
  const uint32_t hash = firstCredential != nullptr ? HashTextNoCase(*firstCredential, kNameHashSeed) : 1;
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%5u", hash);
  std::string five(digits, 5);
  for (char& c : five) {
    if (c == ' ') c = '0';
  }
  return anonymousText + five;
}

void PlayerProfile::DisableReview() {
  reviewDisabledVersion_ = kGameVersion;
  Changed("review", false);
}

void PlayerProfile::SetWeekPendingRewards(const std::string& text) {
  if (hasWeekPendingRewards_ && strcasecmp(text.c_str(), weekPendingRewards_.c_str()) == 0) return;
  weekPendingRewards_ = text;
  hasWeekPendingRewards_ = true;
  Changed("weekPendingRewards", false);
}

void PlayerProfile::SetXp(int64_t value) {
  xp_ = std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max());
  Changed("xp", true);
}

int64_t PlayerProfile::Now() const { return clock_ != 0 ? clock_ : ProgressClockNow(); }

void PlayerProfile::Reset() {
  progress_.Clear();
  inventory_.ResetValues();
  stats_.Clear();
  xp_ = 0;
  daily_.Clear();
  dailyEvents_->Load(Json::Value());
  friendTournaments_->Load(Json::Value());
  weekly_->Load(Json::Value());
  league_->Load(Json::Value());
  weekPendingRewards_.clear();
  hasWeekPendingRewards_ = false;
}

int64_t ProgressClockNow() {
  ServerClock& clock = ServerClock::Get();
  return clock.IsServerTimeKnown() ? clock.GetServerTimeNow() : static_cast<int64_t>(std::time(nullptr));
}

bool QuestProgress::PassesMask(const std::string& questId, uint32_t mask) const {
  if (mask == kAllQuests) return true;
  std::string type;
  if (catalogue_ == nullptr || !catalogue_->FindQuestType(questId, &type)) return false;
  static const char* const kTypes[] = {"World Tournament", "Friends Tournament", "Ladder Run", "Playground Jump",
                                       "Playground Destruction"};
  for (uint32_t bit = 0; bit < 5; ++bit) {
    if ((mask & (1u << bit)) != 0 && strcasecmp(type.c_str(), kTypes[bit]) == 0) return true;
  }
  return false;
}

int64_t QuestProgress::CountCompleted(uint32_t mask, bool countMode, const Json::Value* other) const {
  const Json::Value& counts = other != nullptr ? *other : completions_;
  if (!counts.isObject()) return 0;
  int64_t total = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (!PassesMask(it.name(), mask)) continue;
    const int64_t count = std::max<int64_t>(ReadInt64(*it, 0), 0);
    total = std::min<int64_t>(total + (countMode ? (count > 0 ? 1 : 0) : count), INT64_MAX / 2);
  }
  return total;
}

float QuestProgress::GetBestScore(uint32_t mask, float lifetimeBest, const Json::Value* completed,
                                  const Json::Value* scores) const {
  if (mask == kAllQuests) return lifetimeBest;
  const Json::Value& ids = completed != nullptr ? *completed : completions_;
  if (!ids.isObject() || ids.empty()) return 0.0f;
  const Json::Value& values = scores != nullptr ? *scores : bestScores_;
  float best = 0.0f;
  if (!values.isObject()) return best;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it->isNumeric() && PassesMask(it.name(), mask)) best = std::max(best, static_cast<float>(it->asDouble()));
  }
  return best;
}

float QuestProgress::GetTotalScore(uint32_t mask, const Json::Value* ids, const Json::Value* scores) const {
  const Json::Value& quests = ids != nullptr ? *ids : completions_;
  const Json::Value& values = scores != nullptr ? *scores : bestScores_;
  float total = 0.0f;
  if (!quests.isObject()) return total;
  for (auto it = quests.begin(); it != quests.end(); ++it) {
    const Json::Value& score = Member(values, it.name().c_str());
    if (score.isNumeric() && std::isfinite(score.asDouble()) && PassesMask(it.name(), mask)) {
      total += static_cast<float>(score.asDouble());
    }
  }
  return total;
}

int32_t QuestProgress::GetTotalStarsOf(const Json::Value* stars, const std::string* questId) const {
  const Json::Value& values = stars != nullptr ? *stars : stars_;
  if (questId != nullptr) return ReadCount(Member(values, questId->c_str()), 0);
  if (!values.isObject()) return 0;
  int64_t sum = 0;
  for (auto it = values.begin(); it != values.end(); ++it) {
    std::string type;
    if (catalogue_ == nullptr || !catalogue_->FindQuestType(it.name(), &type) || !catalogue_->HasQuestReward(it.name())) {
      continue;
    }
    const char* const kSkipped[] = {"Tutorial", "Test", "Daily Run", "Boss Fight"};
    bool skipped = false;
    for (const char* name : kSkipped) skipped = skipped || strcasecmp(type.c_str(), name) == 0;
    if (!skipped) sum += ReadCount(*it, 0);
  }
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

std::string QuestProgress::GetCurrentGetAwayQuest() const {
  std::string quest;
  if (catalogue_ == nullptr || !catalogue_->GetGetawayChainStart(&quest)) return "FINISHED";
  std::vector<std::string> passed;
  while (!quest.empty()) {
    const bool seen = std::find(passed.begin(), passed.end(), quest) != passed.end();
    if (!IsCompleted(kovo::String(quest.c_str())) || seen) return quest;
    passed.push_back(quest);
    std::string type;
    if (!catalogue_->FindQuestType(quest, &type)) break;
    quest = catalogue_->GetNextQuest(quest);
  }
  return "FINISHED";
}

void QuestProgress::SetLastProgressDateNow() { lastProgressDate_ = FormatServerDate(ProgressClockNow()); }

int64_t QuestProgress::GetDaysSinceLastProgress(int64_t now) const {
  const int64_t last = ParseServerDate(lastProgressDate_);
  if (last == 0 || now <= last) return 0;
  return (now - last) / kSecondsPerDay;
}

void QuestProgress::Save(Json::Value& questData) const {
  questData["_completedMissions"] = completions_;
  questData["_completedMissionsCount"] = static_cast<Json::Int64>(CountCompleted(kAllQuests, true));
  questData["_questsBestScore"] = bestScores_;
  questData["_questsStars"] = stars_;
  questData["_currentQuest"] = lastQuestId_.c_str();
  questData["lastProgressDate"] = lastProgressDate_;
  questData["daysSinceLastProgress"] = static_cast<Json::Int64>(GetDaysSinceLastProgress(ProgressClockNow()));
  questData["currentTier"] = catalogue_ != nullptr ? std::max(catalogue_->GetCurrentTier(), 0) : 0;
  questData["currentGetAwayQuest"] = GetCurrentGetAwayQuest();
}

void QuestProgress::Load(const Json::Value& questData) {
  Clear();
  if (!Member(questData, "_completedMissions").isNull()) {
    completions_ = NumbersOf(Member(questData, "_completedMissions"), true);
    bestScores_ = NumbersOf(Member(questData, "_questsBestScore"), false);
    stars_ = NumbersOf(Member(questData, "_questsStars"), true);
    lastQuestId_ = kovo::String(ReadText(Member(questData, "_currentQuest"), std::string()).c_str());
    lastProgressDate_ = ReadText(Member(questData, "lastProgressDate"), std::string());
  }
  if (lastProgressDate_.empty()) SetLastProgressDateNow();
}

void PlayerInventory::Save(Json::Value& document) {
  Json::Value inventory(Json::objectValue);
  inventory["coins"] = coins_;
  inventory["cash"] = cash_;
  for (Boost boost : kSavedBoosts) inventory[BoostName(boost)] = GetBoost(boost);
  inventory["energy"] = energy_;
  Json::Value state(Json::objectValue);
  state["energyRegenerationTimer"] = energyTimer_.ToJson();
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
      bool field = false;
      for (const char* name : kInventoryFields) field = field || strcasecmp(it.name().c_str(), name) == 0;
      if (!field && it->isIntegral()) itemCounts_[it.name()] = ReadCount(*it, 0);
    }
  }
  coins_ = ReadCount(Member(inventory, "coins"), 0);
  cash_ = ReadCount(Member(inventory, "cash"), 0);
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
      if (added) continue;
      for (int slot = 0; slot < 3; ++slot) owned->second.levels[slot] = std::max(owned->second.levels[slot], car.levels[slot]);
      owned->second.useCounter = SaturatedAdd(owned->second.useCounter, car.useCounter);
    }
  }
  energyTimer_ = ServerTimer(Member(itemState, "energyRegenerationTimer"));
  decals_ = static_cast<uint32_t>(std::clamp<int64_t>(ReadInt64(Member(itemState, "decals"), 0), 0, UINT32_MAX));
  licensePlates_.clear();
  const Json::Value& plates = Member(itemState, "licensePlates");
  if (plates.isArray()) {
    for (const Json::Value& plate : plates) {
      if (plate.isString()) licensePlates_.push_back(plate.asString());
    }
  }
  energy_ = ReadCount(Member(inventory, "energy"), maxEnergy_ != INT32_MAX ? maxEnergy_ : kStartEnergy);
  const Json::Value& current = Member(itemState, "_currentCar");
  if (current.isString()) {
    currentCar_ = current.asString();
    const Json::Value& visual = Member(itemState, "_currentCarVisual");
    if (visual.isString()) {
      if (OwnedCar* car = FindOwnedCar(currentCar_)) car->currentVisual = visual.asString();
    }
  }
  ReevaluateEnergyTimer();
}

std::string PlayerProfile::Summary() const {
  std::string text = "cash " + std::to_string(inventory_.GetCash()) + ", coins " +
                     std::to_string(inventory_.GetCoins()) + ", energy " + std::to_string(inventory_.GetEnergy()) +
                     ", xp " + std::to_string(xp_) + ", " + std::to_string(progress_.GetKeys().size()) + " quests played";
  for (int32_t i = 0; i < RaceStats::kCount; ++i) {
    // What is not above 0 reads as missing after a load.
    if (!(stats_.Get(i) > 0.0)) continue;
    char value[48];
    std::snprintf(value, sizeof(value), "%.9g", stats_.Get(i));
    text += ", " + std::string(RaceStats::GetName(i)) + " " + value;
  }
  return text;
}

void PlayerProfile::Changed(const char* what, bool tellHook) {
  dirty_ = true;
  Save();
  if (tellHook && changed_) changed_(what);
}

void PlayerProfile::Defaults() {
  level_ = 1;
  plate_ = kDefaultPlate;
  totalPlaytime_ = 0;
  hasPlaytime_ = false;
  restoreCount_ = 0;
  reviewDisabledVersion_.clear();
  weekPendingRewards_.clear();
  hasWeekPendingRewards_ = false;
  raceTimeMs_ = 0;
  topSpeedCandidate_ = 0.0f;
  socialData_ = Json::Value(Json::objectValue);
  ledger_.Clear();
}

bool PlayerProfile::ApplyDocument(const Json::Value& document, const LiveEventLoads& loads) {
  // Changes the document makes are its own: nothing to save for them one by one.
  ++batchDepth_;
  const ProfileChangeHook outside = std::move(changed_);
  changed_ = nullptr;
  Defaults();
  xp_ = 0;
  stats_.Clear();
  const int64_t level = ReadInt64(Member(document, "level"), 1);
  level_ = level >= 1 ? static_cast<int32_t>(std::min<int64_t>(level, std::numeric_limits<int32_t>::max())) : 1;
  inventory_.ReadEnergyConfig();
  const Json::Value& inventory = Member(document, "inventory");
  const bool fresh = inventory.isNull();
  if (fresh) {
    // A new player: the start values of the configuration's initial profile ("game"."init"), else
    // of its "globals".
    inventory_.ResetValues();
    const Json::Value& start = Member(Member(ConfigMember("game"), "init"), "inventory");
    const Json::Value& globals = ConfigMember("globals");
    const bool initial = start.isObject();
    inventory_.AddCoins(ReadCount(initial ? Member(start, "coins") : Member(globals, "defaultCoins"), 0));
    inventory_.AddCash(ReadCount(initial ? Member(start, "cash") : Member(globals, "defaultCash"), 0));
    inventory_.AddEnergy(inventory_.GetMaxEnergy() != INT32_MAX ? inventory_.GetMaxEnergy() : PlayerInventory::kStartEnergy);
  } else {
    inventory_.Load(inventory, Member(document, "_inventoryItemState"));
  }
  stats_.Load(Member(document, "_raceStats"));
  socialData_ = ReadObject(Member(document, "_socialData"));
  ledger_.FromJson(Member(document, "_grantLedger"));
  xp_ = ReadCount(Member(document, "xp"), 0);
  plate_ = ReadText(Member(document, "_licensePlate"), plate_);
  progress_.Load(Member(document, "_questData"));
  daily_.Load(Member(Member(document, "_questData"), "_dailyQuestsRecords"));
  if (loads.dailyEvents) dailyEvents_->Load(Member(document, "_dailyEvents"));
  if (loads.friendsTournaments) friendTournaments_->Load(Member(document, "_friendsTournaments"));
  if (loads.weeklyChallenges) weekly_->Load(Member(document, "_weeklyChallenges"));
  if (loads.league) league_->Load(Member(document, "_league"));
  const Json::Value& pending = Member(document, "_weekPendingRewards");
  hasWeekPendingRewards_ = pending.isString();
  weekPendingRewards_ = ReadText(pending, std::string());
  const Json::Value& playtime = Member(document, "total_playtime");
  hasPlaytime_ = playtime.isNumeric();
  totalPlaytime_ = static_cast<uint32_t>(std::clamp<int64_t>(ReadInt64(playtime, 0), 0, UINT32_MAX));
  reviewDisabledVersion_ = ReadText(Member(document, "_reviewDisabledVersion"), std::string());
  restoreCount_ = ReadCount(Member(document, "_restoreCount"), 0);
  changed_ = outside;
  --batchDepth_;
  return fresh;
}

PlayerProfile::LoadResult PlayerProfile::Load(const Json::Value* onlineCopy) {
  Json::Value document = onlineCopy != nullptr && onlineCopy->isObject() ? *onlineCopy : Json::Value();
  LoadSaveFile(document);
  const Json::Value& version = Member(document, "_profileFormatVersion");
  if (document.isMember("inventory") && ReadInt64(version, 0) != kFormatVersion) {
    if (ReadInt64(version, 0) > kFormatVersion) {
      // A later build wrote it: keep every copy for that build, and write nothing over them.
      kovo::log::Print("PlayerProfile: the saved profile has format %lld; saving is off\n",
                   static_cast<long long>(ReadInt64(version, 0)));
      savingDisabled_ = true;
      if (alert_) alert_(kNewerVersionAlert);
      return LoadResult::kNewerVersion;
    }
    DeleteSaveFiles();
    // The stored copy goes too, so that it cannot come back at the next load; the player is told
    // (and offered the restart) once it is gone.
    kovo::log::Print("profile: the saved profile has format %lld; it is deleted here and at the storage service\n",
                     static_cast<long long>(ReadInt64(version, 0)));
    onlineCopy_->DeleteStoredProfile([this, alive = alive_](int32_t result) {
      if (!*alive) return;
      if (result != 0) kovo::log::Print("profile: the stored profile could not be deleted (%d)\n", result);
      if (alert_) alert_(kIncompatibleAlert);
    });
    return LoadResult::kDeletedOldVersion;
  }
  const bool fresh = ApplyDocument(document, LiveEventLoads());
  savingDisabled_ = false;
  uploadPending_ = false;
  dirty_ = false;
  loaded_ = true;
  kovo::log::Print("profile: loaded (%s)\n", Summary().c_str());
  if (InventoryEvents* events = inventory_.GetEvents()) {
    if (fresh) events->OnDefaultResources();
    events->OnProfileLoaded();
  }
  // Friends read the online copy: its members' visibility is set as they need it.
  if (onlineCopy != nullptr && onlineCopy->isObject()) EnsureOnlineVisibility();
  return LoadResult::kLoaded;
}

bool PlayerProfile::LoadSaveFile(Json::Value& document) {
  Json::Value file;
  if (files_->Read(&file) != 0) return false;
  const int64_t filePlay = ReadInt64(Member(file, "total_playtime"), 0);
  const int64_t fileRestores = ReadInt64(Member(file, "_restoreCount"), 0);
  if (filePlay < ReadInt64(Member(document, "total_playtime"), 0) ||
      fileRestores < ReadInt64(Member(document, "_restoreCount"), 0)) {
    return false;
  }
  document = std::move(file);
  return true;
}

void PlayerProfile::BuildJson(Json::Value& document) {
  document = Json::Value(Json::objectValue);
  inventory_.Save(document);
  stats_.Save(document);
  Json::Value social(Json::objectValue);
  social["friendInvitesStatus"] = ReadObject(Member(socialData_, "friendInvitesStatus"));
  social["successfulFriendInviteCount"] = ReadCount(Member(socialData_, "successfulFriendInviteCount"), 0);
  social["hasConnectedToFacebook"] = ReadFlag(Member(socialData_, "hasConnectedToFacebook"), false);
  // The friends list and the clan as the online layer knows them now; as last loaded only until
  // the list has loaded and the clan manager has answered.
  const int32_t friends = links_->GetFriendCount();
  const int32_t clan = links_->GetClanMembership();
  social["friendCount"] = friends >= 0 ? friends : ReadCount(Member(socialData_, "friendCount"), 0);
  social["clanMembership"] = clan >= 0 ? (clan > 0 ? 1 : 0) : ReadCount(Member(socialData_, "clanMembership"), 0);
  social["eventIdPendingDeliverAwards"] = NumbersOf(Member(socialData_, "eventIdPendingDeliverAwards"), true);
  document["_socialData"] = social;
  document["_grantLedger"] = ledger_.ToJson();
  document["xp"] = static_cast<Json::Int64>(xp_);
  document["level"] = level_;
  Json::Value quests(Json::objectValue);
  progress_.Save(quests);
  daily_.Save(quests, Now());
  document["_questData"] = quests;
  document["_licensePlate"] = plate_;
  if (hasWeekPendingRewards_) document["_weekPendingRewards"] = weekPendingRewards_;
  if (hasPlaytime_) document["total_playtime"] = static_cast<Json::Int64>(totalPlaytime_);
  document["_reviewDisabledVersion"] = reviewDisabledVersion_;
  document["_restoreCount"] = restoreCount_;
  dailyEvents_->Save(document);
  friendTournaments_->Save(document);
  weekly_->Save(document);
  league_->Save(document);
  document["_profileFormatVersion"] = kFormatVersion;
  document["country"] = links_->GetCountryCode();
}

int32_t PlayerProfile::Save() {
  if (!loaded_ || savingDisabled_ || batchDepth_ > 0) return 1;
  Json::Value document;
  BuildJson(document);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string text = Json::writeString(writer, document);
  // The stamp is the server's time once the clock knows it (flag 1), else the device's.
  ServerClock& clock = ServerClock::Get();
  const bool serverStamp = clock.IsServerTimeKnown();
  const int64_t stamp = serverStamp ? clock.GetServerTimeNow() : static_cast<int64_t>(std::time(nullptr));
  const int32_t result = files_->Write(serverStamp, StampText(stamp), text);
  retryMs_ = kSaveRetryMs;
  if (result != 0) {
    kovo::log::Print("PlayerProfile: the profile could not be saved (%d); it is tried again\n", result);
    return result;
  }
  dirty_ = false;
  uploadPending_ = true;
  kovo::log::Print("profile: save.enc written (%s)\n", Summary().c_str());
  return 0;
}

int32_t PlayerProfile::EndBatch() {
  if (batchDepth_ > 0) --batchDepth_;
  return batchDepth_ == 0 && dirty_ ? Save() : 1;
}

bool PlayerProfile::RecordGrant(GrantLedger::Kind kind, const std::string& id) {
  if (!ledger_.Add(kind, id)) return false;
  Changed("grantLedger", false);
  return true;
}

namespace {
constexpr const char* kPendingAwards = "eventIdPendingDeliverAwards";
}  // namespace

int32_t PlayerProfile::GetPendingAward(const std::string& eventId) const {
  const Json::Value& entry = Member(Member(socialData_, kPendingAwards), eventId.c_str());
  return entry.isInt() ? entry.asInt() : 0;
}

std::vector<std::string> PlayerProfile::GetPendingAwardIds() const {
  const Json::Value& awards = Member(socialData_, kPendingAwards);
  return awards.isObject() ? awards.getMemberNames() : std::vector<std::string>();
}

void PlayerProfile::AddPendingAward(const std::string& eventId) {
  if (eventId.empty()) return;
  const int64_t count = std::abs(static_cast<int64_t>(GetPendingAward(eventId))) + 1;
  // A damaged member (not an object) starts anew.
  if (!socialData_[kPendingAwards].isObject()) socialData_[kPendingAwards] = Json::Value(Json::objectValue);
  socialData_[kPendingAwards][eventId] = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
  Changed("pendingAwards", false);
}

void PlayerProfile::FailPendingAward(const std::string& eventId) {
  const int32_t count = GetPendingAward(eventId);
  if (count == 0) return;
  socialData_[kPendingAwards][eventId] = count > 0 ? -count : count;
  Changed("pendingAwards", false);
}

namespace {
constexpr const char* kFriendInvites = "friendInvitesStatus";
constexpr const char* kJoinedInvites = "successfulFriendInviteCount";
}  // namespace

void PlayerProfile::UpdateFriendInvites(const std::vector<std::string>& friendCredentials) {
  if (!Member(socialData_, kFriendInvites).isObject()) return;
  Json::Value& invites = socialData_[kFriendInvites];
  const std::set<std::string> friends(friendCredentials.begin(), friendCredentials.end());
  int64_t joined = GetSuccessfulFriendInviteCount();
  bool changed = false;
  for (const std::string& credential : invites.getMemberNames()) {
    Json::Value& status = invites[credential];
    if ((status.isBool() && status.asBool()) || friends.count(credential) == 0) continue;
    status = true;
    joined = std::min<int64_t>(joined + 1, INT32_MAX);
    changed = true;
  }
  if (!changed) return;
  socialData_[kJoinedInvites] = static_cast<int32_t>(joined);
  Changed("friendInvites", false);
}

int32_t PlayerProfile::GetSuccessfulFriendInviteCount() const {
  return ReadCount(Member(socialData_, kJoinedInvites), 0);
}

void PlayerProfile::RemovePendingAward(const std::string& eventId) {
  if (!socialData_[kPendingAwards].isObject() || !socialData_[kPendingAwards].isMember(eventId)) return;
  socialData_[kPendingAwards].removeMember(eventId);
  Changed("pendingAwards", false);
}

Json::Value PlayerProfile::GetFriendInvites() const { return ReadObject(Member(socialData_, kFriendInvites)); }

void PlayerProfile::AddInvitedFriend(const std::string& id) {
  if (id.empty()) return;
  const std::string credential = "facebook:" + id;
  // A damaged member (not an object) starts anew.
  if (!socialData_[kFriendInvites].isObject()) socialData_[kFriendInvites] = Json::Value(Json::objectValue);
  if (socialData_[kFriendInvites].isMember(credential)) return;
  socialData_[kFriendInvites][credential] = false;
  Changed("friendInvites", false);
}

bool PlayerProfile::SetHasConnectedToFacebook() {
  const Json::Value& mark = socialData_.isObject() ? socialData_["hasConnectedToFacebook"] : Json::Value::nullSingleton();
  if (mark.isBool() && mark.asBool()) return false;
  if (!socialData_.isObject()) socialData_ = Json::Value(Json::objectValue);
  socialData_["hasConnectedToFacebook"] = true;
  Changed("hasConnectedToFacebook", false);
  return true;
}

int32_t PlayerProfile::Flush() { return dirty_ ? Save() : 1; }

void PlayerProfile::Update(int32_t dtMs) {
  dtMs = std::max(dtMs, 0);
  if (dirty_) {
    retryMs_ -= dtMs;
    if (retryMs_ <= 0) Save();
  }
  if (!loaded_ || savingDisabled_) return;
  uploadMs_ -= std::min(dtMs, kUploadIntervalMs);
  if (uploadMs_ <= 0) {
    uploadMs_ = kUploadIntervalMs;
    if (uploadPending_) UploadProfile();
  }
  if (cloudCheckMs_ >= dtMs && cloudCheckMs_ > 0) {
    cloudCheckMs_ -= dtMs;
    return;
  }
  cloudCheckMs_ = kCloudSlotCheckMs;
  const int64_t now = deviceClock_ != 0 ? deviceClock_ : static_cast<int64_t>(std::time(nullptr));
  const int64_t age = now - files_->CloudSlotTime();
  if (age < 0 || age > kCloudSlotMaxAgeSeconds) SaveToCloud(false);
}

std::string PlayerProfile::CloudDescription(bool afterPurchase) const {
  char text[256];
  std::snprintf(text, sizeof(text), "FileSize: %lld bytes Level %d XP %lld Cash %d Coins %d Cars %d type %s",
                static_cast<long long>(files_->SaveSize()), level_, static_cast<long long>(xp_), inventory_.GetCash(),
                inventory_.GetCoins(), inventory_.GetCarCount(), afterPurchase ? "IAP" : "auto-save");
  return text;
}

int32_t PlayerProfile::SaveToCloud(bool afterPurchase) {
  if (!loaded_ || savingDisabled_) return 1;
  Json::Value document;
  BuildJson(document);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const int32_t result = files_->WriteCloudSlot(Json::writeString(writer, document), CloudDescription(afterPurchase));
  kovo::log::Print("profile: the cloud slot written (%d)\n", result);
  return result;
}

void PlayerProfile::UploadProfile() {
  Json::Value document;
  BuildJson(document);
  uploadPending_ = false;
  onlineCopy_->SendStorageRequest("", "batch_set", document);
}

void PlayerProfile::AddToOnlineRestoreCount() { onlineCopy_->SendStorageRequest("_restoreCount", "add", Json::Value(1)); }

void PlayerProfile::ApplyJson(const Json::Value& document) {
  if (!document.isObject()) return;
  static const char* const kApplied[] = {"inventory",          "_raceStats",          "_socialData",
                                         "xp",                 "level",               "_licensePlate",
                                         "_weekPendingRewards", "total_playtime",     "_reviewDisabledVersion",
                                         "_questData",         "_friendsTournaments", "_weeklyChallenges",
                                         "_dailyEvents",       "_league"};
  Json::Value merged;
  BuildJson(merged);
  // The live events load from the restored document's members only; the others keep theirs.
  LiveEventLoads loads{false, false, false, false};
  for (auto it = document.begin(); it != document.end(); ++it) {
    const std::string name = it.name();
    loads.friendsTournaments = loads.friendsTournaments || strcasecmp(name.c_str(), "_friendsTournaments") == 0;
    loads.weeklyChallenges = loads.weeklyChallenges || strcasecmp(name.c_str(), "_weeklyChallenges") == 0;
    loads.dailyEvents = loads.dailyEvents || strcasecmp(name.c_str(), "_dailyEvents") == 0;
    loads.league = loads.league || strcasecmp(name.c_str(), "_league") == 0;
  }
  for (auto it = document.begin(); it != document.end(); ++it) {
    for (const char* name : kApplied) {
      if (strcasecmp(it.name().c_str(), name) != 0) continue;
      merged[name] = *it;
      if (std::strcmp(name, "inventory") == 0) merged["_inventoryItemState"] = Member(document, "_inventoryItemState");
    }
  }
  // The members the profile writes, before the restore changes the document's.
  const std::vector<std::string> written = merged.getMemberNames();
  ApplyDocument(merged, loads);
  // The restored document's members of those the profile writes reach the standard profile; the
  // server's own ("credential", "created", "_clan", "total_transactions") and unknown ones do not.
  for (auto it = document.begin(); it != document.end(); ++it) {
    const bool known = std::any_of(written.begin(), written.end(), [&it](const std::string& name) {
      return strcasecmp(name.c_str(), it.name().c_str()) == 0;
    });
    if (!known) continue;
    Json::Value object(Json::objectValue);
    object[it.name()] = *it;
    onlineCopy_->SaveToStandardProfile(object);
  }
}

namespace {

// The visibility the stored profile's members need at the storage service: friends read them.
struct RequiredVisibility {
  const char* member;
  bool everyMember;  // {"*": "public"} instead of "public"
};
constexpr RequiredVisibility kRequiredVisibility[] = {
    {"credential", false},     {"_licensePlate", false},   {"level", false},       {"xp", false},
    {"total_playtime", false}, {"_raceStats", true},       {"_socialData", true},  {"_questData", true},
    {"inventory", true},       {"_inventoryItemState", true}, {"_league", true},   {"_friendsTournaments", true},
    {"_clan", false},
};

// Replaces the first occurrence of the marker.
void ReplaceFirst(std::string* text, const char* marker, const std::string& value) {
  const size_t at = text->find(marker);
  if (at != std::string::npos) text->replace(at, std::strlen(marker), value);
}

}  // namespace

bool PlayerProfile::ApplyRequiredVisibility(Json::Value* visibility) {
  if (!visibility->isObject()) *visibility = Json::Value(Json::objectValue);
  bool changed = false;
  for (const RequiredVisibility& entry : kRequiredVisibility) {
    Json::Value required("public");
    if (entry.everyMember) {
      required = Json::Value(Json::objectValue);
      required["*"] = "public";
    }
    if ((*visibility)[entry.member] == required) continue;
    (*visibility)[entry.member] = required;
    changed = true;
  }
  return changed;
}

void PlayerProfile::EnsureOnlineVisibility() {
  ProfileOnlineCopy* copy = onlineCopy_;
  onlineCopy_->RequestVisibility([alive = alive_, copy](bool ok, const Json::Value& visibility) {
    if (!*alive || !ok) return;
    Json::Value wanted = visibility;
    if (ApplyRequiredVisibility(&wanted)) copy->SendVisibility(wanted);
  });
}

std::string PlayerProfile::RestoreQuestion(const Json::Value& restored, std::string text) const {
  const Json::Value& inventory = Member(restored, "inventory");
  const auto number = [](int64_t value) {
    char printed[24];
    std::snprintf(printed, sizeof(printed), "%d", static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
    return std::string(printed);
  };
  ReplaceFirst(&text, "<value1>", number(ReadInt64(Member(inventory, "coins"), 0)));
  ReplaceFirst(&text, "<value2>", number(ReadInt64(Member(inventory, "cash"), 0)));
  ReplaceFirst(&text, "<value3>",
               number(std::clamp<int64_t>(ReadInt64(Member(inventory, "leagueRank"), 0), INT32_MIN, INT32_MAX) + 1));
  // The car's name: the localised "textNameID" of the restored current car in the configuration.
  std::string carName;
  const Json::Value& current = Member(Member(restored, "_inventoryItemState"), "_currentCarName");
  if (current.isString()) {
    const Json::Value& textId = Member(Member(ConfigMember("cars"), current.asCString()), "textNameID");
    if (textId.isString() && restoreServices_ != nullptr) carName = restoreServices_->GetText(textId.asString());
  }
  ReplaceFirst(&text, "<value4>", carName);
  return text;
}

void PlayerProfile::CheckCloudRestore(const std::string& messageId, const Json::Value& message) {
  restoreMessageId_ = messageId;
  restoreMessage_ = message;
  onlineCopy_->DownloadRestore(message, [this, alive = alive_](int32_t result, const std::string& fileName) {
    if (!*alive) return;
    if (result != 0) {
      kovo::log::Print("profile: the optional restore's download failed (%d)\n", result);
      return;
    }
    OfferRestore(fileName);
  });
}

void PlayerProfile::OfferRestore(const std::string& fileName) {
  Json::Value restored;
  if (files_->ReadRestored(fileName, &restored) != 0) return;
  if (restoreServices_ == nullptr) {
    kovo::log::Print("profile: nothing can ask the player about the restore of %s\n", fileName.c_str());
    return;
  }
  const std::string text = RestoreQuestion(restored, restoreServices_->GetText("STR_OPTIONAL_CC_SAVE_RESTORE"));
  restoreServices_->AskRestore(text, [this, alive = alive_, fileName](bool accepted) {
    if (!*alive) return;
    if (accepted) {
      RunRestore(fileName, false);
    } else if (restoreServices_ != nullptr) {
      restoreServices_->TrackRestore(false, restoreMessageId_);
    }
  });
}

void PlayerProfile::RestoreFromCloud(const std::string& messageId, const Json::Value& message) {
  restoreMessageId_ = messageId;
  restoreMessage_ = Json::Value();
  onlineCopy_->DownloadRestore(message, [this, alive = alive_](int32_t result, const std::string& fileName) {
    if (!*alive) return;
    if (result != 0) {
      kovo::log::Print("profile: the mandatory restore's download failed (%d)\n", result);
      return;
    }
    RunRestore(fileName, true);
  });
}

void PlayerProfile::RunRestore(const std::string& fileName, bool mandatory) {
  // Applied when counted, even where the save after it failed (it is tried again).
  const int32_t before = restoreCount_;
  RestoreFromFile(fileName);
  if (restoreCount_ == before) return;
  if (restoreServices_ == nullptr) return;
  restoreServices_->TrackRestore(true, restoreMessageId_);
  restoreServices_->OnRestored();
  if (mandatory) restoreServices_->ShowAlert(restoreServices_->GetText("STR_MANDATORY_SAVE"));
}

int32_t PlayerProfile::RestoreFromFile(const std::string& fileName) {
  Json::Value restored;
  const int32_t read = files_->ReadRestored(fileName, &restored);
  if (read != 0) {
    kovo::log::Print("profile: the restored save %s cannot be read (%d)\n", fileName.c_str(), read);
    return read;
  }
  if (!Member(restored, "inventory").isObject() || ReadInt64(Member(restored, "_profileFormatVersion"), 0) != kFormatVersion) {
    kovo::log::Print("profile: the restored save %s is not a profile of format %d; nothing changed\n", fileName.c_str(),
                     kFormatVersion);
    return -1;
  }
  ApplyJson(restored);
  restoreCount_ = restoreCount_ < std::numeric_limits<int32_t>::max() ? restoreCount_ + 1 : restoreCount_;
  AddToOnlineRestoreCount();
  files_->ApplyRestored(fileName);
  dirty_ = true;
  return Save();
}

void PlayerProfile::ResetProfile(int32_t accountType) {
  Json::Value replacement(Json::objectValue);
  replacement["_restoreCount"] = restoreCount_ < std::numeric_limits<int32_t>::max() ? restoreCount_ + 1 : restoreCount_;
  kovo::log::Print("profile: reset by the servers; the stored profile of account %d restarts at restore %d\n",
                   accountType, replacement["_restoreCount"].asInt());
  onlineCopy_->ReplaceStoredProfile(accountType, replacement);
  DeleteSaveFiles();
}

void PlayerProfile::DeleteSaveFiles() {
  files_->Delete();
  savingDisabled_ = true;
}

void PlayerProfile::ResetAndGiveStarterCar() {
  {
    ProfileBatch batch(*this);
    inventory_.ResetKeepingBalances();
    std::string entity;
    std::string carName;
    if (starterCar_ && starterCar_(&entity, &carName)) {
      inventory_.SetCurrentCar(entity);
      inventory_.AddCar(carName, false);
    }
    Changed("starter car", false);
  }
  kovo::log::Print("profile: the inventory is reset with the starter car %s\n", inventory_.GetCurrentCarName().c_str());
  if (starterCarGiven_) starterCarGiven_();
}

void PlayerProfile::SetLicencePlateName(const std::string& text) {
  std::string plate = text;
  for (char& c : plate) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  plate_ = plate;
  Changed("plate", false);
  inventory_.UnlockAchievement(PlayerInventory::kAchievementPlate);
  if (plateChanged_) plateChanged_();
}

void PlayerProfile::AddPlaytime(uint32_t seconds) {
  totalPlaytime_ = seconds > UINT32_MAX - totalPlaytime_ ? UINT32_MAX : totalPlaytime_ + seconds;
  hasPlaytime_ = true;
  Changed("playtime", false);
}

}  // namespace kovo::profile
