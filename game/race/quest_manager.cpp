/*
 * Keeps the state of the mission being played in file-level variables: the current quest, the
 * ended flag, the result and the notice listener. The getaway tests read the quest record afresh
 * on each call, while the ended flag and the result are set separately from it.
 */
#include "game/race/quest_manager.h"

namespace {

const Quest* g_current = nullptr;

bool StartsWithGetaway(const Quest* quest) {
  return quest != nullptr && !quest->objectives.empty() && quest->objectives.front().type == QuestObjective::kGetaway;
}

}  // namespace

const Quest* QuestManager::GetCurrentQuest() { return g_current; }
// Only the pointer changes: the quest is not copied, so it must outlive its stay here, and the
// ended flag and the result keep their previous values.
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

// False after a failure and also before any result, so it means a loss only together with
// IsQuestEnded.
bool QuestManager::WasQuestWon() { return g_questWon; }
