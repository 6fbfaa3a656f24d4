// The player's quest progress: completions, stars, best scores, the current quest, and its part
// of the profile document.

#include <algorithm>
#include <cmath>
#include <limits>
#include <strings.h>

#include "game/profile/player_profile.h"
#include "game/profile/profile_values.h"

namespace kovo::profile {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

// Having an entry is enough, whatever its count: a quest stored with 0 is completed here, while
// CountCompleted adds nothing for it.
bool QuestProgress::IsCompleted(const kovo::String& questId) const {
  return completions_.isMember(questId.c_str());
}

int32_t QuestProgress::GetCompletionCount(const kovo::String& questId) const {
  // The const operator[] yields a null value for an unknown id and adds no entry, so asking does
  // not make the quest completed.
  const Json::Value& value = completions_[questId.c_str()];
  return value.isInt() ? value.asInt() : 0;
}

void QuestProgress::IncrementCounter(const kovo::String& questId) {
  const int32_t count = GetCompletionCount(questId);
  // Stays at INT32_MAX once there, since one more would overflow.
  completions_[questId.c_str()] = count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
  // Both a null pointer and an empty callback mean that nobody listens.
  if (changed_ != nullptr && *changed_) (*changed_)("completions");
}

// Unlike IncrementCounter, reports no change through changed_.
void QuestProgress::SetCompletionCount(const kovo::String& questId, int32_t count) {
  completions_[questId.c_str()] = count;
}

void QuestProgress::SetCurrentQuest(const kovo::String& questId) {
  // Setting the same quest again is not a change and is not reported.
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
  // Summed in 64 bits and clamped at the end, so many large entries cannot wrap. Negative entries
  // lower the sum, but the result does not go below 0.
  int64_t sum = 0;
  for (const Json::Value& value : stars_) {
    if (value.isInt()) sum += value.asInt();
  }
  return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

std::vector<std::string> QuestProgress::GetKeys() const { return completions_.getMemberNames(); }

// Leaves lastProgressDate_ alone, which Load relies on filling only when it is empty.
void QuestProgress::Clear() {
  completions_ = Json::Value(Json::objectValue);
  bestScores_ = Json::Value(Json::objectValue);
  stars_ = Json::Value(Json::objectValue);
  lastQuestId_ = kovo::String();
}

// Bit n of the mask selects kTypes[n], so the order of that table is part of the mask's meaning:
// mask 6 has bits 1 and 2 and passes "Friends Tournament" and "Ladder Run". kAllQuests passes any
// id without asking the catalogue; with another mask, a quest the catalogue does not know fails.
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

// With countMode each quest counts once, otherwise its completions are added up: counts of 3, 0
// and 2 give 2 with it and 5 without. Negative or unreadable counts are taken as 0.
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
  // The unfiltered best is the caller's own figure, returned without a look at the stored scores.
  if (mask == kAllQuests) return lifetimeBest;
  const Json::Value& ids = completed != nullptr ? *completed : completions_;
  // The completed quests serve only as a gate: with none there is no best score. The loop below
  // does not check that a score's quest is among them.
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
  // Goes over the completed quests and looks up their scores, so a score without a completion is
  // left out, unlike in GetBestScore. One infinite score would swallow the whole sum, hence the
  // finite check.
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
  // For a single quest the stars are returned as stored, without the catalogue or the type filter
  // used for the sum.
  if (questId != nullptr) return ReadCount(Member(values, questId->c_str()), 0);
  if (!values.isObject()) return 0;
  int64_t sum = 0;
  for (auto it = values.begin(); it != values.end(); ++it) {
    std::string type;
    // Only quests with a known type and a reward count, so without a catalogue the sum is 0. Given
    // 3 stars on a "Tutorial" and 2 on a rewarded "Ladder Run", the result is 2, where
    // GetTotalStars gives 5.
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

// Follows the chain from its start to the first quest not completed: with the first two done, it
// returns the third. "FINISHED" stands for a chain done to its end and also for having no chain at
// all.
std::string QuestProgress::GetCurrentGetAwayQuest() const {
  std::string quest;
  if (catalogue_ == nullptr || !catalogue_->GetGetawayChainStart(&quest)) return "FINISHED";
  std::vector<std::string> passed;
  while (!quest.empty()) {
    // A chain that leads back to an earlier quest would loop forever once all its quests are
    // completed; the repeated quest is returned instead.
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
  // A zero date or a clock at or behind the last progress gives 0 days. Otherwise only full days
  // count: 172799 seconds are 1 day, 172800 are 2.
  if (last == 0 || now <= last) return 0;
  return (now - last) / kSecondsPerDay;
}

// The count, the days, the tier and the getaway quest are worked out anew for each save. Load does
// not read them back, so changing them in the document has no effect on the progress.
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
  // This member decides for the whole part: without it, scores, stars and the current quest stay
  // empty even if the document has them.
  if (!Member(questData, "_completedMissions").isNull()) {
    completions_ = NumbersOf(Member(questData, "_completedMissions"), true);
    bestScores_ = NumbersOf(Member(questData, "_questsBestScore"), false);
    stars_ = NumbersOf(Member(questData, "_questsStars"), true);
    lastQuestId_ = kovo::String(ReadText(Member(questData, "_currentQuest"), std::string()).c_str());
    lastProgressDate_ = ReadText(Member(questData, "lastProgressDate"), std::string());
  }
  // Gives the day count a starting point when neither the document nor this object has a date.
  if (lastProgressDate_.empty()) SetLastProgressDateNow();
}

}  // namespace kovo::profile
