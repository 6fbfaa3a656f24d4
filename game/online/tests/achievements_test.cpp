// The achievements: unlocks waiting for the server's trophy list and replayed after it, the list
// restoring earlier unlocks, the speed, mission and race-statistic rules, the logout, and the
// unlocks the player profile makes through its record. The social service, Game Center, the
// Flash UI and tracking are the outside world and are recorded; the CRM queue and the profile are
// the real ones.

#include "game/online/achievements.h"
#include "game/online/framework_achievement_services.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/online/crm_event_queue.h"
#include "game/online/tests/recording_achievement_services.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::online {
namespace {

// Shared objects for the tests that need one service recorder and one CRM queue throughout. The
// table-driven tests build their own locals instead, which hide these members inside the loop.
class AchievementsTest : public ::testing::Test {
 protected:
  // Started and answered with an empty list: ready.
  void MakeReady() {
    achievements.Start();
    services.Answer(0, {});
    // Drops the list request that Start recorded, so a test that follows sees just the calls it
    // causes itself.
    services.calls.clear();
  }
  // Scans the table by index, so the result is ascending whatever the unlock order: unlocking 5
  // and then 2 gives {2, 5}. Tests that care about order compare services.calls instead.
  std::vector<int32_t> Unlocked() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < GameAchievements::kCount; ++i) {
      if (achievements.GetEntry(i).unlocked) out.push_back(i);
    }
    return out;
  }

  RecordingServices services;
  CrmEventQueue crm;
  // Declared after services and crm because it holds on to both: members are built in declaration
  // order and destroyed in reverse, so the two exist for its whole life.
  GameAchievements achievements{services, &crm};
};

// Follows two unlocks made before Start through queueing, replay and a repeat. Unlock returns 0
// when it merely queues, when the index is outside the table and when the entry is already
// unlocked.
TEST_F(AchievementsTest, UnlocksWaitForTheTrophyListAndApplyOnce) {
  EXPECT_EQ(achievements.Unlock(5, true), 0);
  EXPECT_EQ(achievements.Unlock(2, true), 0);
  // The same index waits once; one outside the table does not wait.
  EXPECT_EQ(achievements.Unlock(5, true), 0);
  EXPECT_EQ(achievements.Unlock(40, true), 0);
  EXPECT_EQ(achievements.GetPendingUnlocks(), (std::vector<int32_t>{5, 2}));
  EXPECT_TRUE(Unlocked().empty());
  achievements.Start();
  // Start alone sends the request and nothing else; the queued unlocks produce no award until the
  // answer arrives.
  EXPECT_EQ(services.calls, std::vector<std::string>{"request"});
  services.calls.clear();
  services.Answer(0, {});
  EXPECT_EQ(Unlocked(), (std::vector<int32_t>{2, 5}));
  // Replayed in call order, each with its award, notification and tracking.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{
                "award 30360",
                "notify STR_TITLE_ACHIEVEMENT_5 STR_DESC_ACHIEVEMENT_5 achievement_icon_5.png",
                "track 150393",
                "award 30352",
                "notify STR_TITLE_ACHIEVEMENT_2 STR_DESC_ACHIEVEMENT_2 achievement_icon_2.png",
                "track 150390",
            }));
  // An assertion that stops the test, since the next lines index the events. Event 0 belongs to
  // index 5, the first one queued, not to the lowest index.
  ASSERT_EQ(crm.GetEvents().size(), 2u);
  EXPECT_EQ(crm.GetEvents()[0].name, "unlock_achievement");
  EXPECT_EQ(crm.GetEvents()[0].parameters["trophy"].asString(), "qf_achievement05");
  EXPECT_TRUE(achievements.GetPendingUnlocks().empty());
  services.calls.clear();
  EXPECT_EQ(achievements.Unlock(5, true), 0);
  EXPECT_TRUE(services.calls.empty());
}

// Runs one unlock per row on a ready object. With Game Center on, the banner submission and a
// social call take the place of the notification; the award is sent either way.
TEST_F(AchievementsTest, AnUnlockReportsThroughGameCenterOrTheNotification) {
  const struct {
    const char* name;
    int32_t index;
    // Asks for tracking. Index 0 sets it and still records no track call, because that entry has
    // no tracking id.
    bool track;
    bool gameCenter;
    std::vector<std::string> calls;
  } kCases[] = {
      {"notification and tracking", 30, true, false,
       {"award 30410", "notify STR_TITLE_ACHIEVEMENT_32 STR_DESC_ACHIEVEMENT_32 achievement_icon_31.png",
        "track 150420"}},
      {"Game Center", 38, true, true,
       {"award 30432", "gamecenter qf_achievement44 banner", "social 116140 104712 52010", "track 150432"}},
      {"untracked", 1, false, false,
       {"award 30346", "notify STR_TITLE_ACHIEVEMENT_1 STR_DESC_ACHIEVEMENT_1 achievement_icon_1.png"}},
      {"no tracking id", 0, true, false, {"award 30348", "notify START STR_TROPHY_START trophieIcon.png"}},
      {"below the table", -1, true, false, {}},
      {"past the table", 39, true, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh objects for each row, so an unlock in one row can't turn a later one into an "already
    // unlocked" case. The null CRM queue is accepted.
    RecordingServices services;
    GameAchievements achievements(services, nullptr);
    achievements.Start();
    services.Answer(0, {});
    services.calls.clear();
    services.gameCenter = c.gameCenter;
    // An empty call list doubles as the mark of a rejected index: those rows expect 0, the applied
    // ones 1.
    EXPECT_EQ(achievements.Unlock(c.index, c.track), c.calls.empty() ? 0 : 1);
    EXPECT_EQ(services.calls, c.calls);
  }
}

// Unknown ids, text that is no number and numbers too large for the id type are skipped without
// stopping the rest: 30346 restores entry 1 and 30432, last in the list, still restores entry 38.
TEST_F(AchievementsTest, TheTrophyListRestoresUnlocksQuietly) {
  achievements.Start();
  services.calls.clear();
  services.gameCenter = true;
  // 2^32 + 30354 and 2^64 + 30354 would wrap onto entry 3's trophy id.
  services.Answer(0, {"30346", "99999", "x", "4294997650", "18446744073709581970", "30432"});
  EXPECT_EQ(Unlocked(), (std::vector<int32_t>{1, 38}));
  // No award, CRM event or notification: only the quiet Game Center submission.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"gamecenter qf_achievement01", "gamecenter qf_achievement44"}));
  EXPECT_TRUE(crm.GetEvents().empty());
  // A restored entry counts as already unlocked, so unlocking it again returns 0.
  EXPECT_EQ(achievements.Unlock(1, true), 0);
}

TEST_F(AchievementsTest, AFailedTrophyListReplaysTheWaitingUnlocks) {
  achievements.Unlock(7, true);
  achievements.Start();
  services.Answer(500, {});
  // A failed list still ends the wait; otherwise the queued unlock of 7 would stay pending.
  EXPECT_TRUE(achievements.IsReady());
  EXPECT_EQ(Unlocked(), std::vector<int32_t>{7});
  EXPECT_TRUE(achievements.GetPendingUnlocks().empty());
  // Ready: a later start asks for no list.
  services.calls.clear();
  achievements.Start();
  EXPECT_TRUE(services.calls.empty());
}

TEST_F(AchievementsTest, ALogoutClearsTheUnlocksAndTheNextLoginFetchesThemAgain) {
  achievements.Start();
  achievements.Start();
  // Two starts register one listener of each kind. The size checks stop the test because both
  // lists are indexed below.
  ASSERT_EQ(services.wallPost.size(), 1u);
  ASSERT_EQ(services.logout.size(), 1u);
  services.Answer(0, {"30346"});
  services.Answer(0, {});
  achievements.Unlock(3, true);
  // Calls the recorded listener, which stands for the social service reporting a logout.
  services.logout[0]();
  EXPECT_FALSE(achievements.IsReady());
  EXPECT_TRUE(Unlocked().empty());
  achievements.Start();
  services.Answer(0, {"30346", "30354"});
  // Entry 3, unlocked locally before the logout, is back because this second list carries its id
  // 30354.
  EXPECT_EQ(Unlocked(), (std::vector<int32_t>{1, 3}));
  // Still one listener after the restart, so a wall post isn't handled twice.
  EXPECT_EQ(services.wallPost.size(), 1u);
  services.wallPost[0]();
  EXPECT_TRUE(achievements.GetEntry(GameAchievements::kWallPostAchievement).unlocked);
}

// Speed unlocks are cumulative: 310 gives 11 to 13 and 401 adds 14 and 15, while exactly 230 gives
// none.
TEST_F(AchievementsTest, SpeedAndMissionTypesUnlockTheirIndexes) {
  const struct {
    const char* name;
    std::function<void(GameAchievements&)> act;
    std::vector<int32_t> unlocked;
  } kCases[] = {
      {"310 km/h", [](GameAchievements& a) { a.UnlockBySpeed(310.0f); }, {11, 12, 13}},
      {"exactly 230", [](GameAchievements& a) { a.UnlockBySpeed(230.0f); }, {}},
      {"401", [](GameAchievements& a) { a.UnlockBySpeed(401.0f); }, {11, 12, 13, 14, 15}},
      {"mission 3", [](GameAchievements& a) { a.UnlockByMissionType(3); }, {3}},
      {"mission 6", [](GameAchievements& a) { a.UnlockByMissionType(6); }, {}},
      {"second set 1 and 5",
       [](GameAchievements& a) {
         // In the second set the index is the type plus 5: 1 gives 6 and 5 gives 10. Type 0 must
         // not fall through to index 5.
         a.UnlockByMissionTypeSecondSet(1);
         a.UnlockByMissionTypeSecondSet(5);
         a.UnlockByMissionTypeSecondSet(0);
       },
       {6, 10}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    GameAchievements achievements(services, nullptr);
    achievements.Start();
    services.Answer(0, {});
    c.act(achievements);
    // Repeats the scan because Unlocked() reads the fixture's object, not the local one.
    std::vector<int32_t> unlocked;
    for (int32_t i = 0; i < GameAchievements::kCount; ++i) {
      if (achievements.GetEntry(i).unlocked) unlocked.push_back(i);
    }
    EXPECT_EQ(unlocked, c.unlocked);
  }
}

// Lifetime and run values are added before the comparison: for statistic 13, 990 + 10 reaches 1000
// and unlocks 16, while 989 + 10 stops at 999. Index 23 instead needs 13, 15, 16 and 17 all
// present in the run, and checking statistic 20 doesn't trigger it.
TEST_F(AchievementsTest, RaceStatisticsUnlockAtTheirThresholds) {
  struct Stats {
    std::map<int32_t, int32_t> lifetime, run;
  };
  const struct {
    const char* name;
    int32_t stat;
    Stats stats;
    std::vector<int32_t> unlocked;
  } kCases[] = {
      {"13 at 990 + 10", 13, {{{13, 990}}, {{13, 10}}}, {16}},
      {"13 at 989 + 10", 13, {{{13, 989}}, {{13, 10}}}, {}},
      {"15", 15, {{{15, 200}}, {}}, {19}},
      {"16", 16, {{}, {{16, 200}}}, {18}},
      {"17", 17, {{{17, 1000}}, {}}, {17}},
      {"20", 20, {{{20, 30}}, {}}, {22}},
      {"21", 21, {{{21, 29}}, {{21, 1}}}, {21}},
      {"22", 22, {{{22, 49}}, {}}, {}},
      {"all four in the run", 15, {{}, {{13, 1}, {15, 1}, {16, 1}, {17, 1}}}, {23}},
      {"three of four in the run", 13, {{}, {{13, 1}, {15, 1}, {16, 1}}}, {}},
      {"the four from 20", 20, {{}, {{13, 1}, {15, 1}, {16, 1}, {17, 1}}}, {}},
      {"another number", 14, {{{14, 5000}}, {}}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingServices services;
    GameAchievements achievements(services, nullptr);
    achievements.Start();
    services.Answer(0, {});
    // Stands in for the race's statistics: the flag picks the run or lifetime map, and a number
    // absent from the row reads as 0.
    achievements.CheckRaceStat(c.stat, [&c](int32_t stat, bool run) {
      const auto& values = run ? c.stats.run : c.stats.lifetime;
      auto found = values.find(stat);
      return found == values.end() ? 0 : found->second;
    });
    std::vector<int32_t> unlocked;
    for (int32_t i = 0; i < GameAchievements::kCount; ++i) {
      if (achievements.GetEntry(i).unlocked) unlocked.push_back(i);
    }
    EXPECT_EQ(unlocked, c.unlocked);
  }
}

TEST_F(AchievementsTest, TheListLeavesOutTheFirstEntryAndResubmitsTheUnlocked) {
  const std::vector<AchievementEntry> list = achievements.GetList();
  // The table has 39 entries, 0 to 38, and entry 0 is left out. Stops the test on a mismatch,
  // since front and back need a non-empty list.
  ASSERT_EQ(list.size(), 38u);
  EXPECT_STREQ(list.front().title, "STR_TITLE_ACHIEVEMENT_1");
  EXPECT_STREQ(list.back().gameCenterId, "qf_achievement44");
  EXPECT_EQ(list.back().value, 20);
  achievements.SubmitAllToGameCenter();  // not ready: nothing
  EXPECT_TRUE(services.calls.empty());
  MakeReady();
  services.gameCenter = true;
  achievements.Unlock(4, true);
  achievements.Unlock(9, true);
  // Removes the awards made by the two unlocks, so those compared below come from
  // ReportAllToServer.
  services.calls.clear();
  achievements.ReportAllToServer();
  achievements.SubmitAllToGameCenter();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"award 30356", "award 30368", "gamecenter qf_achievement04",
                                                      "gamecenter qf_achievement09"}));
  // List positions are one below the table index, so position 3 is entry 4.
  EXPECT_TRUE(achievements.GetList()[3].unlocked);
}

// The game's achievements before the social framework starts: the list fails at once, so the
// waiting unlocks apply locally.
TEST(AchievementsWithoutFrameworkTest, TheWaitingUnlocksApplyAtStart) {
  FrameworkAchievementServices services;
  GameAchievements achievements(services, nullptr);
  achievements.Unlock(29, true);
  // No answer is scripted here: the failure arrives within Start, so the object is ready when it
  // returns.
  achievements.Start();
  EXPECT_TRUE(achievements.IsReady());
  EXPECT_TRUE(achievements.GetEntry(29).unlocked);
}

class ProfileAchievementsTest : public profile::testing::ProfileFiles {};

TEST_F(ProfileAchievementsTest, TheProfilesPlateUnlocksThroughTheRecord) {
  RecordingServices services;
  CrmEventQueue crm;
  GameAchievements achievements(services, &crm);
  // Constructing the object is enough for Find to return it.
  EXPECT_EQ(GameAchievements::Find(), &achievements);
  // Created after achievements and so destroyed before it, which keeps the pointer given to the
  // inventory valid for the profile's whole life.
  auto profile = MakeProfile();
  ASSERT_EQ(profile->Load(), profile::PlayerProfile::LoadResult::kLoaded);
  profile->GetInventory().SetAchievements(&achievements);
  // Setting the plate name triggers the unlock. The list hasn't been requested yet, so it queues
  // like a direct Unlock call and applies on the answer.
  profile->SetLicencePlateName("kovo1");
  EXPECT_EQ(achievements.GetPendingUnlocks(), std::vector<int32_t>{profile::PlayerInventory::kAchievementPlate});
  achievements.Start();
  services.Answer(0, {});
  EXPECT_TRUE(achievements.GetEntry(profile::PlayerInventory::kAchievementPlate).unlocked);
  EXPECT_EQ(crm.GetEvents().size(), 1u);
}

}  // namespace
}  // namespace kovo::online
