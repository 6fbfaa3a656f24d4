/*
 * Counts daily plays and chains of consecutive days by comparing day-key texts. A record stores
 * its last day and two counts; reads compare that day with the key of the caller's time, so an old
 * count reads 0 without any reset at midnight. The container makes records on demand and gives
 * them one borrowed change hook, which RegisterPlay calls. Load rebuilds the records through
 * GetOrCreate.
 */
#include "game/profile/daily_quest_records.h"

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace kovo::profile {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool SameDay(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Missing, non-numeric and fractional values read 0. Integers are clamped, so -3 reads 0 and
// 3000000000 reads INT32_MAX; only numbers past INT64_MAX are left for the unsigned branch.
int32_t ReadCount(const Json::Value& record, const char* key) {
  const Json::Value* value = record.isObject() ? record.find(key, key + std::strlen(key)) : nullptr;
  if (value == nullptr) return 0;
  if (value->isInt64()) return static_cast<int32_t>(std::clamp<int64_t>(value->asInt64(), 0, INT32_MAX));
  if (value->isUInt64()) return INT32_MAX;
  return 0;
}

}  // namespace

std::string MakeDailyDayKey(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  tm parts{};
  // gmtime_r fails when the year does not fit its int field.
  if (gmtime_r(&time, &parts) == nullptr) return "0_0_0";
  char text[48];
  std::snprintf(text, sizeof(text), "%d_%d_%d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
  return text;
}

int32_t GetSecondsToDailyUnlock(int64_t seconds) {
  // The second modulo keeps times before 1970 in range: -1 is 86399 seconds into its day, which
  // leaves 1 second.
  const int64_t intoDay = ((seconds % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  return static_cast<int32_t>(kSecondsPerDay - intoDay);
}

int32_t DailyQuestRecord::GetTodayCount(int64_t now) const {
  return SameDay(lastPlayDay_, MakeDailyDayKey(now)) ? playsToday_ : 0;
}

int32_t DailyQuestRecord::GetConsecutiveDays(int64_t now) const {
  if (SameDay(lastPlayDay_, MakeDailyDayKey(now)) || SameDay(lastPlayDay_, MakeDailyDayKey(now - kSecondsPerDay))) {
    return consecutiveDays_;
  }
  return 0;
}

void DailyQuestRecord::RegisterPlay(int64_t now) {
  const std::string today = MakeDailyDayKey(now);
  if (SameDay(lastPlayDay_, today)) {
    playsToday_ = playsToday_ < INT32_MAX ? playsToday_ + 1 : playsToday_;
  } else {
    // Compared before lastPlayDay_ is overwritten below. First plays on 5_3_2014, 6_3_2014 and
    // 7_3_2014 leave the chain at 0, 1 and 2; a next play on 9_3_2014 puts it back to 0.
    const bool yesterday = SameDay(lastPlayDay_, MakeDailyDayKey(now - kSecondsPerDay));
    consecutiveDays_ = yesterday ? (consecutiveDays_ < INT32_MAX ? consecutiveDays_ + 1 : consecutiveDays_) : 0;
    lastPlayDay_ = today;
    playsToday_ = 1;
  }
  // Called last, so that a save made by the hook sees the finished record.
  if (changed_ != nullptr && *changed_) (*changed_)("dailyQuests");
}

void DailyQuestRecord::Save(Json::Value& records) const {
  Json::Value record(Json::objectValue);
  record["lastPlayDay"] = lastPlayDay_;
  record["dailyPlayChain"] = consecutiveDays_;
  record["todayPlayCount"] = playsToday_;
  records[id_] = record;
}

bool DailyQuestRecords::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

DailyQuestRecord& DailyQuestRecords::GetOrCreate(const std::string& id) {
  auto found = records_.find(id);
  if (found == records_.end()) {
    found = records_.emplace(id, DailyQuestRecord(id)).first;
    found->second.changed_ = changed_;
  }
  return found->second;
}

const DailyQuestRecord* DailyQuestRecords::Find(const std::string& id) const {
  const auto found = records_.find(id);
  return found != records_.end() ? &found->second : nullptr;
}

void DailyQuestRecords::Save(Json::Value& questData, int64_t now) const {
  Json::Value records(Json::objectValue);
  for (const auto& [id, record] : records_) {
    if (record.GetTodayCount(now) > 0) record.Save(records);
  }
  questData["_dailyQuestsRecords"] = records;
}

void DailyQuestRecords::Load(const Json::Value& saved) {
  records_.clear();
  if (!saved.isObject()) return;
  for (auto it = saved.begin(); it != saved.end(); ++it) {
    // Names that differ only in letter case meet in one record, where the later values stay.
    DailyQuestRecord& record = GetOrCreate(it.name());
    static constexpr char kLastPlayDay[] = "lastPlayDay";
    const Json::Value* day =
        it->isObject() ? it->find(kLastPlayDay, kLastPlayDay + sizeof(kLastPlayDay) - 1) : nullptr;
    record.lastPlayDay_ = day != nullptr && day->isString() ? day->asString() : std::string();
    record.consecutiveDays_ = ReadCount(*it, "dailyPlayChain");
    record.playsToday_ = ReadCount(*it, "todayPlayCount");
  }
}

void DailyQuestRecords::SetChangeHook(const ProfileChangeHook* hook) {
  // Only the pointer is kept, here and in the records, so the hook must outlive its use by them.
  changed_ = hook;
  for (auto& [id, record] : records_) record.changed_ = hook;
}

}  // namespace kovo::profile
