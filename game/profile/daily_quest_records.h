#pragma once

// The plays of the daily entry points: per record id (the map area's and the entry point's names,
// compared ignoring ASCII letter case) the day of the last play, the plays that day and the chain
// of consecutive days. Days are UTC days of the server time, named by day keys "%d_%d_%d" (day,
// month, year, no leading zeros). Only the records played today are saved.
//
// Every question takes one resolved time from its caller, so that "today" and "yesterday" of one
// answer are always a day apart (a game left running over midnight keeps its chain).

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kovo::profile {

// Told after each change a save keeps, with what changed. The saved profile saves there.
using ProfileChangeHook = std::function<void(const char* what)>;

// The day key of a time in UTC seconds: 5_3_2014 for the 5th of March 2014.
std::string MakeDailyDayKey(int64_t seconds);
// Seconds until the next UTC midnight: 86400 at 00:00:00, 1 at 23:59:59.
int32_t GetSecondsToDailyUnlock(int64_t seconds);

class DailyQuestRecord {
 public:
  DailyQuestRecord() = default;
  explicit DailyQuestRecord(std::string id) : id_(std::move(id)) {}

  // The plays of today, 0 when the last play was on another day.
  int32_t GetTodayCount(int64_t now) const;
  // The chain when the last play was today or yesterday, else 0.
  int32_t GetConsecutiveDays(int64_t now) const;
  // One play now: another today, or the first of a day (the chain grows after a play yesterday,
  // else starts again at 0); saves.
  void RegisterPlay(int64_t now);
  bool HasDate() const { return !lastPlayDay_.empty(); }
  const std::string& GetLastPlayDay() const { return lastPlayDay_; }
  // records[id] := {"lastPlayDay", "dailyPlayChain", "todayPlayCount"}.
  void Save(Json::Value& records) const;

 private:
  friend class DailyQuestRecords;
  std::string id_;
  std::string lastPlayDay_;
  int32_t consecutiveDays_ = 0;
  int32_t playsToday_ = 0;
  const ProfileChangeHook* changed_ = nullptr;
};

class DailyQuestRecords {
 public:
  // The record of an id, made empty when missing.
  DailyQuestRecord& GetOrCreate(const std::string& id);
  const DailyQuestRecord* Find(const std::string& id) const;
  // questData["_dailyQuestsRecords"] := the records played on the day of now.
  void Save(Json::Value& questData, int64_t now) const;
  // The records of a saved "_dailyQuestsRecords"; members of a wrong type read as empty text and
  // 0, counts saturate to 0 ... INT32_MAX.
  void Load(const Json::Value& saved);
  void Clear() { records_.clear(); }
  void SetChangeHook(const ProfileChangeHook* hook);

 private:
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::map<std::string, DailyQuestRecord, NoCaseLess> records_;
  const ProfileChangeHook* changed_ = nullptr;
};

}  // namespace kovo::profile
