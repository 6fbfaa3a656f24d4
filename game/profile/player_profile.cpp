#include "game/profile/player_profile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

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

void QuestProgress::SetBestScore(const kovo::String& questId, double score) { bestScores_[questId.c_str()] = score; }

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
  progress_.SetChangeHook(&changed_);
  inventory_.SetChangeHook(&changed_);
}

PlayerProfile::~PlayerProfile() {
  if (g_profile == this) g_profile = nullptr;
}

PlayerProfile* PlayerProfile::Get() { return g_profile; }

int64_t PlayerProfile::GetStat(const std::string& name) const {
  const auto found = stats_.find(name);
  return found != stats_.end() ? found->second : 0;
}

void PlayerProfile::AddXp(uint32_t amount) {
  xp_ = std::min<int64_t>(xp_ + amount, std::numeric_limits<int64_t>::max() / 2);
  if (changed_) changed_("xp");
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
  inventory_.SetChangeHook(&changed_);
  stats_.clear();
  xp_ = 0;
  daily_.clear();
  tournaments_.clear();
  lastWorldDay_.clear();
}

}  // namespace kovo::profile
