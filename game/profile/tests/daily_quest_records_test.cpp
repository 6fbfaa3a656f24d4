// The daily records of the entry points: day keys, the chain of consecutive days, today's plays,
// the unlock countdown and the saved records of today.

#include "game/profile/daily_quest_records.h"

#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

constexpr int64_t kMarch5Last = 1394063999;  // 2014-03-05 23:59:59 UTC
constexpr int64_t kDay = 86400;

TEST(DailyDayKeys, KeysAndTheUnlockCountdown) {
  const struct {
    int64_t seconds;
    const char* key;
    int32_t unlock;
  } cases[] = {
      {kMarch5Last, "5_3_2014", 1},
      {kMarch5Last + 1, "6_3_2014", 86400},
      {951782400, "29_2_2000", 86400},           // 2000-02-29 00:00:00
      {1704067199, "31_12_2023", 1},             // the year's last second
      {2147483648, "19_1_2038", 86400 - 11648},  // past 32-bit seconds: 03:14:08
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(MakeDailyDayKey(c.seconds), c.key);
    EXPECT_EQ(GetSecondsToDailyUnlock(c.seconds), c.unlock);
  }
}

TEST(DailyRecords, TheChainTodaysPlaysAndIdsWithoutCase) {
  DailyQuestRecords records;
  int saves = 0;
  const ProfileChangeHook hook = [&saves](const char*) { ++saves; };
  records.SetChangeHook(&hook);
  // A new record: chain 0, one play, today's key.
  DailyQuestRecord& fresh = records.GetOrCreate("Area_Daily");
  fresh.RegisterPlay(kMarch5Last);
  EXPECT_EQ(fresh.GetConsecutiveDays(kMarch5Last), 0);
  EXPECT_EQ(fresh.GetTodayCount(kMarch5Last), 1);
  EXPECT_EQ(fresh.GetLastPlayDay(), "5_3_2014");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(&records.GetOrCreate("AREA_daily"), &fresh);
  // A chain of 3 from yesterday: 3 and 0 before the play, 4 and 1 after, 4 and 2 after another.
  Json::Value saved;
  saved["A_Run"]["lastPlayDay"] = "5_3_2014";
  saved["A_Run"]["dailyPlayChain"] = 3;
  saved["A_Run"]["todayPlayCount"] = 2;
  saved["B_Run"]["lastPlayDay"] = "4_3_2014";  // two days before the 6th
  saved["B_Run"]["dailyPlayChain"] = 7;
  saved["C_Run"] = Json::Value();               // a null value: an empty record
  saved["D_Run"]["dailyPlayChain"] = "three";   // a wrong type reads 0
  records.Load(saved);
  const int64_t march6 = kMarch5Last + 1;
  DailyQuestRecord& chain = records.GetOrCreate("a_run");
  EXPECT_EQ(chain.GetConsecutiveDays(march6), 3);
  EXPECT_EQ(chain.GetTodayCount(march6), 0);
  chain.RegisterPlay(march6);
  EXPECT_EQ(chain.GetConsecutiveDays(march6), 4);
  EXPECT_EQ(chain.GetTodayCount(march6), 1);
  chain.RegisterPlay(march6 + 3600);
  EXPECT_EQ(chain.GetTodayCount(march6), 2);
  EXPECT_EQ(chain.GetConsecutiveDays(march6), 4);
  DailyQuestRecord& broken = records.GetOrCreate("B_Run");
  EXPECT_EQ(broken.GetConsecutiveDays(march6), 0);
  broken.RegisterPlay(march6);
  EXPECT_EQ(broken.GetConsecutiveDays(march6), 0);
  EXPECT_EQ(broken.GetTodayCount(march6), 1);
  EXPECT_FALSE(records.GetOrCreate("C_Run").HasDate());
  EXPECT_EQ(records.GetOrCreate("D_Run").GetConsecutiveDays(march6), 0);
  // Saving keeps only today's records.
  Json::Value questData;
  records.Save(questData, march6);
  EXPECT_EQ(questData["_dailyQuestsRecords"].getMemberNames(), (std::vector<std::string>{"A_Run", "B_Run"}));
  EXPECT_EQ(questData["_dailyQuestsRecords"]["A_Run"]["dailyPlayChain"], 4);
  EXPECT_EQ(questData["_dailyQuestsRecords"]["A_Run"]["todayPlayCount"], 2);
  records.Save(questData, march6 + kDay);  // a new day before any play drops them all
  EXPECT_TRUE(questData["_dailyQuestsRecords"].empty());
}

class DailyInProfile : public ProfileFiles {};

TEST_F(DailyInProfile, APlaySavesAndTodaysRecordsComeBack) {
  const int64_t now = kMarch5Last - 3600;
  {
    auto profile = MakeProfile();
    profile->SetClock(now);
    profile->Load();
    files->writes = 0;
    profile->GetOrCreateDailyRecord("Area_Daily").RegisterPlay(profile->Now());
    EXPECT_EQ(files->writes, 1);
    EXPECT_EQ(SavedDocument()["_questData"]["_dailyQuestsRecords"]["Area_Daily"]["lastPlayDay"], "5_3_2014");
  }
  auto again = MakeProfile();
  again->SetClock(now + 60);
  again->Load();
  const DailyQuestRecord* record = again->FindDailyRecord("area_daily");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetTodayCount(again->Now()), 1);
}

}  // namespace
}  // namespace kovo::profile::testing
