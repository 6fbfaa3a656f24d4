#include "game/profile/player_profile.h"

#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <limits>

#include "engine/core/log.h"

namespace kovo::profile {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
PlayerProfile* g_profile = nullptr;

int64_t DayOf(int64_t seconds) { return seconds >= 0 ? seconds / kSecondsPerDay : (seconds + 1) / kSecondsPerDay - 1; }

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
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

constexpr const char* kUpgradeKeys[3] = {"engineUpgradeLvl", "tankerUpgradeLvl", "transmissionUpgradeLvl"};

bool Consume(int32_t* balance, int32_t amount) {
  if (amount < 0 || *balance < amount) return false;
  *balance -= amount;
  return true;
}

}  // namespace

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

void QuestProgress::SetStars(const kovo::String& questId, int32_t stars) {
  stars_[questId.c_str()] = stars;
  if (changed_ != nullptr && *changed_) (*changed_)("stars");
}

// A non-finite score would be written as a number no reader parses, losing the whole document.
void QuestProgress::SetBestScore(const kovo::String& questId, double score) {
  if (std::isfinite(score)) bestScores_[questId.c_str()] = score;
}

int32_t QuestProgress::CountStars() const {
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

int32_t DailyQuestRecord::GetTodayCount(int64_t now) const {
  return hasDate_ && day_ == DayOf(now) ? count_ : 0;
}

int32_t DailyQuestRecord::GetConsecutiveDays(int64_t now) const {
  if (!hasDate_) return 0;
  const int64_t today = DayOf(now);
  return day_ == today || day_ + 1 == today ? consecutive_ : 0;
}

void DailyQuestRecord::CountPlay(int64_t now) {
  const int64_t today = DayOf(now);
  if (hasDate_ && day_ == today) {
    if (count_ < std::numeric_limits<int32_t>::max()) ++count_;
    return;
  }
  consecutive_ = hasDate_ && day_ + 1 == today ? std::min(consecutive_ + 1, std::numeric_limits<int32_t>::max()) : 1;
  hasDate_ = true;
  day_ = today;
  count_ = 1;
}

void FriendTournament::AddEntryFee(uint32_t coins, uint32_t score) {
  pot = coins > std::numeric_limits<uint32_t>::max() - pot ? std::numeric_limits<uint32_t>::max() : pot + coins;
  bestScore = std::max(bestScore, score);
}

void PlayerInventory::Changed(const char* what) const {
  if (changed_ != nullptr && *changed_) (*changed_)(what);
}

void PlayerInventory::AddEnergy(int32_t amount) {
  energy_ = SaturatedAdd(energy_, std::max(amount, 0));
  Changed("energy");
}
void PlayerInventory::AddCoins(int32_t amount) {
  coins_ = SaturatedAdd(coins_, std::max(amount, 0));
  Changed("coins");
}
void PlayerInventory::AddCash(int32_t amount) {
  cash_ = SaturatedAdd(cash_, std::max(amount, 0));
  Changed("cash");
}
bool PlayerInventory::ConsumeEnergy(int32_t amount) {
  if (!Consume(&energy_, amount)) return false;
  Changed("energy");
  return true;
}
bool PlayerInventory::ConsumeCoins(int32_t amount) {
  if (!Consume(&coins_, amount)) return false;
  Changed("coins");
  return true;
}
bool PlayerInventory::ConsumeCash(int32_t amount) {
  if (!Consume(&cash_, amount)) return false;
  Changed("cash");
  return true;
}

void PlayerInventory::AddCar(const std::string& carName) {
  if (carName.empty()) return;
  cars_.try_emplace(carName, OwnedCar{carName, {0, 0, 0}});
}

OwnedCar* PlayerInventory::FindOwnedCar(const std::string& carName) {
  const auto found = cars_.find(carName);
  return found != cars_.end() ? &found->second : nullptr;
}

bool PlayerInventory::GrantStoreItem(const std::string& item, int32_t coinPrice) {
  return !item.empty() && ConsumeCoins(std::max(coinPrice, 0));
}

PlayerProfile::PlayerProfile() {
  g_profile = this;
  saveHook_ = [this](const char* what) { Changed(what, true); };
  progress_.SetChangeHook(&saveHook_);
  inventory_.SetChangeHook(&saveHook_);
}

PlayerProfile::~PlayerProfile() {
  if (g_profile == this) g_profile = nullptr;
}

PlayerProfile* PlayerProfile::Get() { return g_profile; }

int64_t PlayerProfile::GetStat(const std::string& name) const {
  const auto found = stats_.find(name);
  return found != stats_.end() ? found->second : 0;
}

void PlayerProfile::SetStat(const std::string& name, int64_t value) {
  stats_[name] = value;
  Changed("stats", false);
}

void PlayerProfile::AddStat(const std::string& name, int64_t amount) {
  const int64_t current = GetStat(name);
  const int64_t limit = std::numeric_limits<int64_t>::max();
  stats_[name] = amount > 0 && current > limit - amount ? limit
                 : amount < 0 && current < -limit - amount ? -limit
                                                           : current + amount;
  Changed("stats", false);
}

void PlayerProfile::AddXp(uint32_t amount) {
  if (amount == 0) return;
  xp_ = std::min<int64_t>(xp_ + amount, std::numeric_limits<int32_t>::max());
  Changed("xp", true);
}

void PlayerProfile::SetXp(int64_t value) {
  xp_ = std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max());
  Changed("xp", true);
}

const DailyQuestRecord* PlayerProfile::FindDailyRecord(const std::string& name) const {
  const auto found = daily_.find(name);
  return found != daily_.end() ? &found->second : nullptr;
}

FriendTournament& PlayerProfile::GetCurrentTournament(const std::string& entryPointKey, const std::string& dayKey) {
  const std::string key = entryPointKey + "_" + dayKey;
  FriendTournament& tournament = tournaments_[key];
  tournament.key = key;
  return tournament;
}

int64_t PlayerProfile::Now() const { return clock_ != 0 ? clock_ : static_cast<int64_t>(std::time(nullptr)); }

void PlayerProfile::Reset() {
  progress_.Clear();
  inventory_ = PlayerInventory();
  inventory_.SetChangeHook(&saveHook_);
  stats_.clear();
  xp_ = 0;
  daily_.clear();
  tournaments_.clear();
  lastWorldDay_.clear();
}

void QuestProgress::Save(Json::Value& questData) const {
  questData["_completedMissions"] = completions_;
  uint32_t completed = 0;
  for (const Json::Value& count : completions_) {
    if (count.isIntegral() && ReadInt64(count, 0) > 0) ++completed;
  }
  questData["_completedMissionsCount"] = static_cast<Json::Int64>(completed);
  questData["_questsBestScore"] = bestScores_;
  questData["_questsStars"] = stars_;
  questData["_currentQuest"] = lastQuestId_.c_str();
}

void QuestProgress::Load(const Json::Value& questData) {
  Clear();
  if (Member(questData, "_completedMissions").isNull()) return;
  completions_ = NumbersOf(Member(questData, "_completedMissions"), true);
  bestScores_ = NumbersOf(Member(questData, "_questsBestScore"), false);
  stars_ = NumbersOf(Member(questData, "_questsStars"), true);
  lastQuestId_ = kovo::String(ReadText(Member(questData, "_currentQuest"), std::string()).c_str());
}

void PlayerInventory::Save(Json::Value& document) const {
  Json::Value inventory(Json::objectValue);
  inventory["coins"] = coins_;
  inventory["cash"] = cash_;
  inventory["energy"] = energy_;
  document["inventory"] = inventory;
  Json::Value state(Json::objectValue);
  Json::Value cars(Json::objectValue);
  for (const auto& [name, car] : cars_) {
    Json::Value record(Json::objectValue);
    for (int slot = 0; slot < 3; ++slot) record[kUpgradeKeys[slot]] = car.levels[slot];
    cars[name] = record;
  }
  state["cars"] = cars;
  state["_currentCar"] = currentCar_;
  document["_inventoryItemState"] = state;
}

void PlayerInventory::Load(const Json::Value& inventory, const Json::Value& itemState) {
  coins_ = ReadCount(Member(inventory, "coins"), 0);
  cash_ = ReadCount(Member(inventory, "cash"), 0);
  energy_ = ReadCount(Member(inventory, "energy"), kStartEnergy);
  cars_.clear();
  const Json::Value& cars = Member(itemState, "cars");
  if (cars.isObject()) {
    for (auto it = cars.begin(); it != cars.end(); ++it) {
      if (it.name().empty()) continue;
      OwnedCar car{it.name(), {0, 0, 0}};
      for (int slot = 0; slot < 3; ++slot) car.levels[slot] = ReadCount(Member(*it, kUpgradeKeys[slot]), 0);
      cars_[car.carName] = car;
    }
  }
  currentCar_ = ReadText(Member(itemState, "_currentCar"), std::string());
}

std::string PlayerProfile::Summary() const {
  std::string text = "cash " + std::to_string(inventory_.GetCash()) + ", coins " +
                     std::to_string(inventory_.GetCoins()) + ", energy " + std::to_string(inventory_.GetEnergy()) +
                     ", xp " + std::to_string(xp_) + ", " + std::to_string(progress_.GetKeys().size()) + " quests played";
  for (const auto& [name, value] : stats_) text += ", " + name + " " + std::to_string(value);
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
  weekPendingRewards_ = Json::Value();
  socialData_ = Json::Value(Json::objectValue);
}

void PlayerProfile::ApplyDocument(const Json::Value& document) {
  // Changes the document makes are its own: nothing to save for them one by one.
  ++batchDepth_;
  const ProfileChangeHook outside = std::move(changed_);
  changed_ = nullptr;
  Defaults();
  xp_ = 0;
  stats_.clear();
  const int64_t level = ReadInt64(Member(document, "level"), 1);
  level_ = level >= 1 ? static_cast<int32_t>(std::min<int64_t>(level, std::numeric_limits<int32_t>::max())) : 1;
  const Json::Value& inventory = Member(document, "inventory");
  if (inventory.isNull()) {
    inventory_ = PlayerInventory();
    inventory_.SetChangeHook(&saveHook_);
    inventory_.AddEnergy(PlayerInventory::kStartEnergy);
  } else {
    inventory_.Load(inventory, Member(document, "_inventoryItemState"));
  }
  const Json::Value& raceStats = Member(document, "_raceStats");
  if (raceStats.isObject()) {
    for (auto it = raceStats.begin(); it != raceStats.end(); ++it) {
      if (it->isNumeric()) stats_[it.name()] = ReadInt64(*it, 0);
    }
  }
  socialData_ = ReadObject(Member(document, "_socialData"));
  xp_ = ReadCount(Member(document, "xp"), 0);
  plate_ = ReadText(Member(document, "_licensePlate"), plate_);
  progress_.Load(Member(document, "_questData"));
  weekPendingRewards_ = Member(document, "_weekPendingRewards");
  const Json::Value& playtime = Member(document, "total_playtime");
  hasPlaytime_ = playtime.isNumeric();
  totalPlaytime_ = static_cast<uint32_t>(std::clamp<int64_t>(ReadInt64(playtime, 0), 0, UINT32_MAX));
  reviewDisabledVersion_ = ReadText(Member(document, "_reviewDisabledVersion"), std::string());
  restoreCount_ = ReadCount(Member(document, "_restoreCount"), 0);
  changed_ = outside;
  --batchDepth_;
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
    if (alert_) alert_(kIncompatibleAlert);
    return LoadResult::kDeletedOldVersion;
  }
  ApplyDocument(document);
  savingDisabled_ = false;
  uploadPending_ = false;
  dirty_ = false;
  loaded_ = true;
  kovo::log::Print("profile: loaded (%s)\n", Summary().c_str());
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

void PlayerProfile::BuildJson(Json::Value& document) const {
  document = Json::Value(Json::objectValue);
  inventory_.Save(document);
  Json::Value stats(Json::objectValue);
  for (const auto& [name, value] : stats_) stats[name] = static_cast<Json::Int64>(value);
  document["_raceStats"] = stats;
  Json::Value social(Json::objectValue);
  social["friendInvitesStatus"] = ReadObject(Member(socialData_, "friendInvitesStatus"));
  social["successfulFriendInviteCount"] = ReadCount(Member(socialData_, "successfulFriendInviteCount"), 0);
  social["hasConnectedToFacebook"] = ReadFlag(Member(socialData_, "hasConnectedToFacebook"), false);
  // The friends list and the clan are not known without the online layer: as last loaded.
  social["friendCount"] = ReadCount(Member(socialData_, "friendCount"), 0);
  social["clanMembership"] = ReadCount(Member(socialData_, "clanMembership"), 0);
  social["eventIdPendingDeliverAwards"] = NumbersOf(Member(socialData_, "eventIdPendingDeliverAwards"), true);
  document["_socialData"] = social;
  document["xp"] = static_cast<Json::Int64>(xp_);
  document["level"] = level_;
  Json::Value quests(Json::objectValue);
  progress_.Save(quests);
  document["_questData"] = quests;
  document["_licensePlate"] = plate_;
  if (!weekPendingRewards_.isNull()) document["_weekPendingRewards"] = weekPendingRewards_;
  if (hasPlaytime_) document["total_playtime"] = static_cast<Json::Int64>(totalPlaytime_);
  document["_reviewDisabledVersion"] = reviewDisabledVersion_;
  document["_restoreCount"] = restoreCount_;
  document["_profileFormatVersion"] = kFormatVersion;
  document["country"] = "";
}

int32_t PlayerProfile::Save() {
  if (!loaded_ || savingDisabled_ || batchDepth_ > 0) return 1;
  Json::Value document;
  BuildJson(document);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string text = Json::writeString(writer, document);
  const int32_t result = files_->Write(false, StampText(static_cast<int64_t>(std::time(nullptr))), text);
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

int32_t PlayerProfile::Flush() { return dirty_ ? Save() : 1; }

void PlayerProfile::Update(int32_t dtMs) {
  dtMs = std::max(dtMs, 0);
  if (dirty_) {
    retryMs_ -= dtMs;
    if (retryMs_ <= 0) Save();
  }
  if (!loaded_ || savingDisabled_) return;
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
                inventory_.GetCoins(), inventory_.GetOwnedCarCount(), afterPurchase ? "IAP" : "auto-save");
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

void PlayerProfile::ApplyJson(const Json::Value& document) {
  if (!document.isObject()) return;
  static const char* const kApplied[] = {"inventory", "_raceStats", "_socialData", "xp", "level", "_licensePlate",
                                         "_weekPendingRewards", "total_playtime", "_reviewDisabledVersion",
                                         "_questData"};
  Json::Value merged;
  BuildJson(merged);
  for (auto it = document.begin(); it != document.end(); ++it) {
    for (const char* name : kApplied) {
      if (strcasecmp(it.name().c_str(), name) != 0) continue;
      merged[name] = *it;
      if (std::strcmp(name, "inventory") == 0) merged["_inventoryItemState"] = Member(document, "_inventoryItemState");
    }
  }
  ApplyDocument(merged);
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
  files_->ApplyRestored(fileName);
  dirty_ = true;
  return Save();
}

void PlayerProfile::DeleteSaveFiles() {
  files_->Delete();
  savingDisabled_ = true;
}

void PlayerProfile::SetLicencePlateName(const std::string& text) {
  std::string plate = text;
  for (char& c : plate) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  plate_ = plate;
  Changed("plate", false);
}

void PlayerProfile::AddPlaytime(uint32_t seconds) {
  totalPlaytime_ = seconds > UINT32_MAX - totalPlaytime_ ? UINT32_MAX : totalPlaytime_ + seconds;
  hasPlaytime_ = true;
  Changed("playtime", false);
}

}  // namespace kovo::profile
