/*
 * Passes the race's mission queries and end-of-run calls to one installed link, and turns a real
 * speed into the number shown on the counter. The getaway tests and the complete and fail calls
 * start from CurrentQuest, so a missing link and a missing mission end the same way. The link and
 * the notice listener are plain pointers that this code never deletes, so whoever installs one
 * must clear or replace it before the object dies.
 */
#include "game/race/quest_link.h"

#include <cmath>

#include "game/app/game.h"
#include "game/app/local_store.h"
#include "game/online/online_game_config.h"

namespace {

constexpr const char* kSpeedCounterSetting = "SpeedCounterType";
constexpr int32_t kMilesPerHourCounter = 1;
constexpr double kMilesPerKilometre = 0.621371192;

// A number of the configuration's "modifier" block; 0 when absent or not a number.
float SpeedModifier(const char* key) {
  // Each level is tested before it is indexed, because JsonCpp accepts a string key only on an
  // object or a null value.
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

QuestLink* g_link = nullptr;
QuestNoticeListener* g_noticeListener = nullptr;

}  // namespace

QuestLink* QuestLink::Get() { return g_link; }
void QuestLink::Set(QuestLink* link) { g_link = link; }

Quest* QuestLink::CurrentQuest() { return g_link != nullptr ? g_link->GetCurrentQuest() : nullptr; }

bool QuestLink::FirstObjectiveIsGetaway() {
  const Quest* quest = CurrentQuest();
  return quest != nullptr && !quest->objectives.empty() && quest->objectives.front().type == QuestObjective::kGetaway;
}

bool QuestLink::IsGetawayQuest() {
  const Quest* quest = CurrentQuest();
  // FirstObjectiveIsGetaway is false for a null quest, so it has to stay to the left of the
  // dereference.
  return FirstObjectiveIsGetaway() && quest->designIntention != Quest::kBossIntention;
}

bool QuestLink::QuestEnded() { return g_link != nullptr && g_link->IsQuestEnded(); }

void QuestLink::CompleteCurrentQuest() {
  // A non-null quest also proves that g_link is set, since CurrentQuest returns null without a
  // link.
  if (const Quest* quest = CurrentQuest()) g_link->CompleteQuest(quest->questId);
}

void QuestLink::FailCurrentQuest() {
  if (const Quest* quest = CurrentQuest()) g_link->FailQuest(quest->questId);
}

void QuestLink::SetNoticeListener(QuestNoticeListener* listener) { g_noticeListener = listener; }

void QuestLink::OnCarNotice(bool playerCar, const char* notice) {
  if (g_noticeListener != nullptr && notice != nullptr) g_noticeListener->OnCarNotice(playerCar, notice);
}

float ComputeDisplayedSpeed(float kmh, bool forceKmh) {
  const float threshold = SpeedModifier("speedThreshold");
  const float multiplier = SpeedModifier("multiplier");
  // With threshold 100 and multiplier 1.5, 200 km/h gives 250, while 80 km/h gives 70 and is
  // lifted back to 80 below. With both settings missing this is 0, so a positive speed is shown
  // unchanged.
  float shown = threshold + multiplier * (kmh - threshold);
  // A configuration of huge numbers shows the real speed rather than no number.
  if (shown < kmh || !std::isfinite(shown)) shown = kmh;
  if (SpeedCounterType() == kMilesPerHourCounter && !forceKmh) {
    // Converted last, because the threshold and the comparison above work in km/h: 250 becomes
    // about 155.3.
    return static_cast<float>(static_cast<double>(shown) * kMilesPerKilometre);
  }
  return shown;
}
