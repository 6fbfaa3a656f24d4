#pragma once

// The mission being played, as far as the race tuning reads it: the design intention and the
// objectives' types. The missions code completes this with the rest of the mission state.

#include <cstdint>
#include <string>
#include <vector>

struct QuestObjective {
  static constexpr int32_t kGetaway = 10;
  int32_t type = 0;
  // The police chase's numbers of the objective (metres, km/h).
  static constexpr int32_t kTime = 6;
  float distance = 0.0f;
  float policeDistanceQTELose = 0.0f;
  float lostPoliceDistance = 0.0f;
  float speedPolice1 = 0.0f;
  float policePushbackBonusQTEWin = 0.0f;
};

struct Quest {
  static constexpr int32_t kBossIntention = 1;
  int32_t designIntention = 0;
  std::vector<QuestObjective> objectives;
  // The mission's id, tier ("tierLv") and the getaway boss fight flag.
  std::string id;
  int32_t tierLv = 0;
  bool getAwayBossFight = false;
  // The running mission's remaining distance (metres) and time (seconds).
  float remainingDistance = 0.0f;
  float remainingTime = 1.0e9f;
};

// The mission code's ear for what the player's car tells: "wrecked", "respawned", "nitro
// started", "nitro stopped" (the mission tracker's objectives count them).
class QuestNoticeListener {
 public:
  virtual ~QuestNoticeListener() = default;
  virtual void OnCarNotice(bool playerCar, const char* notice) = 0;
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
  // The mission tracker listening to the cars' notices (null: none); not owned.
  static void SetNoticeListener(QuestNoticeListener* listener);
  // A car's notice, handed to the listener when there is one.
  static void OnCarNotice(bool playerCar, const char* notice);
  // The race's end of the current mission (the boss wrecked, or escaped): ended, with its result.
  static void CompleteQuest();
  static void FailQuest();
  // The result the last CompleteQuest or FailQuest gave.
  static bool WasQuestWon();
};

// The number shown to the player for a car's speed (km/h): above the game configuration's
// "modifier"."speedThreshold" the speed is scaled by its "modifier"."multiplier" (never shown
// below the real speed), then given in mph when the stored setting "SpeedCounterType" is 1 and
// km/h is not forced. Without a configuration the speed itself.
float ComputeDisplayedSpeed(float kmh, bool forceKmh);
