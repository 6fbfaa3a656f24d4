#include "game/race/quest_manager.h"

#include <cmath>

#include "game/app/game.h"
#include "game/app/local_store.h"
#include "game/race/online_game_config.h"

namespace {

constexpr const char* kSpeedCounterSetting = "SpeedCounterType";
constexpr int32_t kMilesPerHourCounter = 1;
constexpr double kMilesPerKilometre = 0.621371192;

// A number of the configuration's "modifier" block; 0 when absent or not a number.
float SpeedModifier(const char* key) {
  const Json::Value& root = OnlineGameConfig::GetRoot();
  if (!root.isObject()) return 0.0f;
  const Json::Value& modifier = root["modifier"];
  if (!modifier.isObject() || !modifier[key].isObject()) return 0.0f;
  const Json::Value& value = modifier[key]["value"];
  return value.isNumeric() ? static_cast<float>(value.asDouble()) : 0.0f;
}

int32_t SpeedCounterType() {
  Game* game = Game::Get();
  LocalStore* store = game != nullptr ? game->GetLocalStore() : nullptr;
  return store != nullptr ? store->GetSettings().Get(kSpeedCounterSetting).GetInt(0) : 0;
}

const Quest* g_current = nullptr;

bool StartsWithGetaway(const Quest* quest) {
  return quest != nullptr && !quest->objectives.empty() && quest->objectives.front().type == QuestObjective::kGetaway;
}

}  // namespace

const Quest* QuestManager::GetCurrentQuest() { return g_current; }
void QuestManager::SetCurrentQuest(const Quest* quest) { g_current = quest; }

bool QuestManager::IsGetawayQuest() {
  const Quest* quest = g_current;
  return StartsWithGetaway(quest) && quest->designIntention != Quest::kBossIntention;
}

bool QuestManager::FirstObjectiveIsGetaway() { return StartsWithGetaway(g_current); }

namespace {
bool g_questEnded = false;
}  // namespace

bool QuestManager::IsQuestEnded() { return g_questEnded; }
void QuestManager::SetQuestEnded(bool ended) { g_questEnded = ended; }

namespace {
QuestNoticeListener* g_noticeListener = nullptr;
}  // namespace

void QuestManager::SetNoticeListener(QuestNoticeListener* listener) { g_noticeListener = listener; }

void QuestManager::OnCarNotice(bool playerCar, const char* notice) {
  if (g_noticeListener != nullptr && notice != nullptr) g_noticeListener->OnCarNotice(playerCar, notice);
}

namespace {
bool g_questWon = false;
}  // namespace

void QuestManager::CompleteQuest() {
  g_questWon = true;
  g_questEnded = true;
}

void QuestManager::FailQuest() {
  g_questWon = false;
  g_questEnded = true;
}

bool QuestManager::WasQuestWon() { return g_questWon; }

float ComputeDisplayedSpeed(float kmh, bool forceKmh) {
  const float threshold = SpeedModifier("speedThreshold");
  const float multiplier = SpeedModifier("multiplier");
  float shown = threshold + multiplier * (kmh - threshold);
  // A configuration of huge numbers shows the real speed rather than no number.
  if (shown < kmh || !std::isfinite(shown)) shown = kmh;
  if (SpeedCounterType() == kMilesPerHourCounter && !forceKmh) {
    return static_cast<float>(static_cast<double>(shown) * kMilesPerKilometre);
  }
  return shown;
}
