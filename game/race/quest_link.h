#pragma once

// The mission being played as the race and the game states read it: the quest records the
// missions code builds from the game configuration, and the link through which the race reaches
// the missions' quest manager (which lies above the race and installs itself as the link while it
// lives). Without an installed link there is no mission.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"

struct EntryPoint;

// One objective of a quest.
struct QuestObjective {
  // Objective kinds, the "objective1" names of the configuration.
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kDistance = 1;
  static constexpr int32_t kBossBeat = 2;
  static constexpr int32_t kSpeed = 3;
  static constexpr int32_t kHighScore = 4;
  static constexpr int32_t kStunt = 5;
  static constexpr int32_t kTime = 6;
  static constexpr int32_t kJumps = 7;
  static constexpr int32_t kDestruction = 8;
  static constexpr int32_t kAbility = 9;
  static constexpr int32_t kGetaway = 10;
  static constexpr int32_t kNitro = 11;

  int32_t type = kNone;
  float amount = 0.0f;
  float time = 0.0f;      // seconds
  float distance = 0.0f;  // metres
  // The police chase's numbers of the objective (metres, km/h).
  float speedPolice1 = 0.0f;
  float lostPoliceDistance = 0.0f;
  float policeDistanceQTELose = 0.0f;
  float policePushbackBonusQTEWin = 0.0f;
  kovo::String text;
};

// A line of a quest's conversation: the speaker's text id and the line's text id.
struct QuestNpc {
  kovo::String name;
  kovo::String text;
};

// One mission of the game configuration.
struct Quest {
  // Design intentions.
  static constexpr int32_t kGeneralIntention = 0;
  static constexpr int32_t kBossIntention = 1;
  static constexpr int32_t kTutorialIntention = 5;
  static constexpr int32_t kTestIntention = 8;
  // States.
  static constexpr int32_t kStateNew = 0;
  static constexpr int32_t kStateStarted = 1;
  static constexpr int32_t kStateFailed = 2;
  static constexpr int32_t kStateCompleted = 3;

  bool hasConversation = false;
  kovo::String description;
  int32_t designIntention = kGeneralIntention;
  float energyCost = 0.0f;
  float freemiumCost = 0.0f;  // coins
  std::vector<QuestNpc> npcs;
  std::vector<QuestObjective> objectives;
  float premiumCost = 0.0f;  // cash
  kovo::String questId;
  kovo::String questName;
  kovo::String questTitleText;
  kovo::String questUnlocked;       // the next quest of the chain
  kovo::String entryPointUnlocked;  // an entry point of the same area that completing this opens
  uint32_t tierLv = 0;
  int32_t type = 0;  // "none" 0, "Stats" 1, "Skill" 2, other 3
  float metersForBoss = 0.0f;
  bool metersForBossFlag = false;
  bool finishPlaced = false;
  kovo::String timeOfTheDay;
  int32_t startingChunk = 0;
  int32_t endingChunk = 0;
  kovo::String bossCar;
  kovo::String carUnlock;
  kovo::String carTry;
  bool hasCarTry = false;
  kovo::String brandRes;
  kovo::String carRes;
  bool hasCarRes = false;
  int32_t engine = 0;
  int32_t electricSystem = 0;
  int32_t tanker = 0;
  int32_t transmission = 0;
  int32_t turbo = 0;
  int32_t wheels = 0;
  bool feePaid = false;
  int32_t state = kStateNew;
  EntryPoint* entryPoint = nullptr;
  int32_t difficulty = 0;
  // The kind of pickup a counting collectible counts in this quest (the least asked of it).
  int32_t countedPickupKind = 0;
};

// The mission code's ear for what the player's car tells: "wrecked", "respawned", "nitro
// started", "nitro stopped".
class QuestNoticeListener {
 public:
  virtual ~QuestNoticeListener() = default;
  virtual void OnCarNotice(bool playerCar, const char* notice) = 0;
};

// The quest manager as the race and the game states call it.
class QuestLink {
 public:
  virtual ~QuestLink() = default;

  // The installed manager, null when none.
  static QuestLink* Get();
  static void Set(QuestLink* link);

  virtual Quest* GetCurrentQuest() = 0;
  virtual void ClearCurrentQuest() = 0;
  // The run has ended (won or lost), and its result.
  virtual bool IsQuestEnded() = 0;
  virtual bool WasQuestWon() = 0;
  // One fixed step of the race.
  virtual void Update(uint32_t elapsedMs) = 0;
  // The end of a quest (the boss wrecked or escaped, the chase's outcome, the outro's end).
  virtual void CompleteQuest(const kovo::String& questId) = 0;
  virtual void FailQuest(const kovo::String& questId) = 0;
  // The score queries of the race and the police.
  virtual bool IsStuntTargetReached(uint32_t extra) = 0;
  virtual bool HasGetawayObjective() = 0;
  virtual bool HasJumpsObjective() = 0;
  virtual bool HasDestructionObjective() = 0;
  virtual bool IsHighScoreQuest() = 0;
  virtual bool IsGetAwayBossFight() = 0;
  virtual float GetRemainingDistance() = 0;
  virtual float GetRemainingTime() = 0;
  // Seconds added to the run's limit (the graded start's bonus).
  virtual void AddTimeLimit(float seconds) = 0;

  // --- Reads for callers that need no more than the record; "no mission" without a link ---
  static Quest* CurrentQuest();
  // The current mission's first objective is a getaway (a boss getaway too).
  static bool FirstObjectiveIsGetaway();
  // The first objective is a getaway and the mission is not a boss fight.
  static bool IsGetawayQuest();
  static bool QuestEnded();
  // The race's end of the current mission: completed or failed through the link.
  static void CompleteCurrentQuest();
  static void FailCurrentQuest();

  // The listener of the cars' notices (null: none); not owned.
  static void SetNoticeListener(QuestNoticeListener* listener);
  static void OnCarNotice(bool playerCar, const char* notice);
};

// The number shown to the player for a car's speed (km/h): above the game configuration's
// "modifier"."speedThreshold" the speed is scaled by its "modifier"."multiplier" (never shown
// below the real speed), then given in mph when the stored setting "SpeedCounterType" is 1 and
// km/h is not forced. Without a configuration the speed itself.
float ComputeDisplayedSpeed(float kmh, bool forceKmh);
