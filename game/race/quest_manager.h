#pragma once

// The mission being played, as far as the race tuning reads it: the design intention and the
// objectives' types. The missions code completes this with the rest of the mission state.

#include <cstdint>
#include <vector>

struct QuestObjective {
  static constexpr int32_t kGetaway = 10;
  int32_t type = 0;
};

struct Quest {
  static constexpr int32_t kBossIntention = 1;
  int32_t designIntention = 0;
  std::vector<QuestObjective> objectives;
};

class QuestManager {
 public:
  // The mission being played, null when none.
  static const Quest* GetCurrentQuest();
  static void SetCurrentQuest(const Quest* quest);

  // The current mission's first objective is a getaway (a boss getaway too).
  static bool FirstObjectiveIsGetaway();
  // The current mission's first objective is a getaway and the mission is not a boss fight.
  static bool IsGetawayQuest();
  // The current mission has ended (completed or failed), as the mission code reports it.
  static bool IsQuestEnded();
  static void SetQuestEnded(bool ended);
};
