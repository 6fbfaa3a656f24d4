#pragma once

// The mission map: its areas, the entry points placed in them, and the track slots of a mission's
// level design, with the name tables of their enumerations.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "social_framework/leaderboard.h"
#include "game/race/quest_link.h"

struct MapArea;

// The leaderboard an entry point posts to.
enum LeaderboardType : int32_t { kLeaderboardFriends = 0, kLeaderboardWorld = 1, kLeaderboardNone = 2 };

struct EntryPoint {
  kovo::String name;
  bool locked = false;
  bool unlockedAtStart = false;
  bool unlockedInLastRace = false;
  bool neverPlayed = true;
  int32_t starsRequired = 0;
  int32_t starsForIntro = 0;
  int32_t starsForReminder = 0;
  Quest* initialQuest = nullptr;
  Quest* currentQuest = nullptr;
  kovo::String extraA;
  kovo::String extraB;
  int32_t leaderboardType = kLeaderboardNone;
  kovo::String extraC;
  float day[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t lockAfterPlay = -1;
  int32_t unlockTime = -1;
  // The world tournament's board of the week (descending), owned; World type only.
  std::unique_ptr<socialframework::Leaderboard> worldLeaderboard;
  MapArea* area = nullptr;

  // The key of its friend tournament: name, "_", the area's areaName.
  std::string GetLeaderboardKey() const;
  // The key with a suffix: name, "_", areaName, "_", suffix (the world leaderboard's with the day).
  std::string GetKeyWithSuffix(const std::string& suffix) const;
  // The name of its daily quest record: the area's areaName, "_", name.
  std::string GetDailyRecordName() const;
};

struct MapArea {
  kovo::String areaId;
  kovo::String areaName;
  kovo::String questTitleText;
  kovo::String description;
  kovo::String areaTriggered;
  int32_t tierRelated = 0;
  int32_t notorietyNeeded = 0;
  int32_t completions = 0;
  bool blocked = false;
  bool firstArea = false;
  bool newlyUnlocked = false;
  bool neverPlayed = true;
  std::vector<std::unique_ptr<EntryPoint>> entryPoints;
};

// One track slot of a mission: its type, the chunk number range and the background.
struct LevelDesignEntry {
  int32_t type = 0;
  float intS = 0.0f;
  float intE = 0.0f;
  int32_t bkg = 0;
};

namespace missions {

// A configuration number as a float; beyond the float range it saturates (NaN stays NaN).
float ToFloat(double value);

// "OBJECTIVE_NONE" ... "Nitro" (exact names); other names give 0.
int32_t ObjectiveTypeFromName(const char* name);
// "General" ... "Test" (exact names); other names give 0.
int32_t DesignIntentionFromName(const char* name);
// The level-design key's display name of an intention ("no intention" above 8).
const char* DesignIntentionDisplayName(int32_t intention);
// "Normal" ... "NA" ignoring case; other names give 0.
int32_t LevelDesignTypeFromName(const char* name);
// The 23 background names ignoring case; other names give 0.
int32_t BackgroundFromName(const char* name);
// The name of a background index; "BGTYPE NOT FOUND" outside 0 ... 22.
const char* BackgroundName(int32_t index);

}  // namespace missions
