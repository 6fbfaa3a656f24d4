/*
 * Checks the week arithmetic, the prize lookup and the paying of world rewards. The first tests
 * run tables of cases through free functions, the prize tests over one shared balancing document.
 * The WorldRewards tests store a finished week in the profile and drive it with Update calls: one
 * asks for the server time and then the boards' ranges, a later one collects the ranks, and a
 * separate call pays. The recorded services decide each answer, so they are set up before the
 * Update that reads them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "game/profile/tournament_weeks.h"

namespace kovo::profile::testing {
namespace {

// This second and the next one lie on either side of a week boundary in UTC, so an error of one
// second shows up in the key or the time left.
constexpr int64_t kSunday19May2013Last = 1369007999;  // 23:59:59
constexpr int64_t kMonday20May2013 = 1369008000;      // 00:00:00
constexpr int64_t kWednesday15May2013Noon = 1368619200;

// The time left runs to the next Monday 00:00 and is never 0: Monday's first second has the full
// 604800, Sunday's last has 1. From Wednesday noon there are 12 hours of that day and four whole
// days, 388800 seconds.
TEST(TournamentWeeks, KeysStartsAndTimeLeft) {
  const struct {
    int64_t time;
    const char* key;
    int32_t left;
  } kCases[] = {
      {kSunday19May2013Last, "13_05_2013", 1},
      {kMonday20May2013, "20_05_2013", 604800},
      {kWednesday15May2013Noon, "13_05_2013", 4 * 86400 + 12 * 3600},
      {kMonday20May2013 + 604799, "20_05_2013", 1},
      {1709200800, "26_02_2024", 3 * 86400 + 14 * 3600},  // Thursday 29 February 2024
      {1609459199, "28_12_2020", 3 * 86400 + 1},          // Thursday 31 December 2020, the year's last second
      {1609718399, "28_12_2020", 1},                       // Sunday 3 January 2021: the week began last year
      {-1, "29_12_1969", 4 * 86400 + 1},                    // before 1970
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(MakeWeekKey(c.time), c.key);
    EXPECT_EQ(GetTournamentTimeLeft(c.time), c.left);
  }
  // The week start keeps the time of day.
  EXPECT_EQ(GetWeekStart(kWednesday15May2013Noon), kWednesday15May2013Noon - 2 * 86400);
  // Whole days are taken off, so the result is Monday 13 May at 23:59:59, not at midnight. Compare
  // week starts by their key, not as timestamps.
  EXPECT_EQ(GetWeekStart(kSunday19May2013Last), kSunday19May2013Last - 6 * 86400);
  EXPECT_EQ(GetWeekStart(kMonday20May2013), kMonday20May2013);
}

TEST(TournamentWeeks, KeyOrder) {
  const struct {
    const char* a;
    const char* b;
    int32_t sign;
  } kCases[] = {
      {"06_05_2013", "13_05_2013", -1}, {"01_06_2013", "30_05_2013", 1},  // dates, not bytes
      {"13_05_2013", "13_05_2013", 0},  {"31_12_2012", "01_01_2013", -1},
      {"1_05_2013", "01_01_2000", -1},  // 9 characters: earlier than any 10-character key
      {"abc", "abd", -1},               {"ABC", "abc", -1},  // other lengths byte by byte
      {"xx_yy_zzzz", "01_01_0001", -1},  // no digits read 0
      {"start", "13_05_2013", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const int32_t result = CompareTournamentKeys(c.a, c.b);
    // Reduced to its sign, since the size of the result carries no promise.
    EXPECT_EQ(result < 0 ? -1 : result > 0 ? 1 : 0, c.sign);
    const int32_t reverse = CompareTournamentKeys(c.b, c.a);
    // Swapping the arguments must flip the sign, or sorting by this order would not be consistent.
    EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -c.sign);
  }
}

// Json objects walk their members in sorted key order, so 01_01 comes before 06_05 and 13_05
// although it is added later. Friend groups sit in an array, world groups in an object under a
// name.
Json::Value Balancing() {
  Json::Value balancing(Json::objectValue);
  Json::Value friends(Json::arrayValue);
  Json::Value group(Json::objectValue);
  group["06_05_2013"].append(TierBlock(1, {{1, 0.5}, {2, 0.25}}));
  group["13_05_2013"].append(TierBlock(1, {{1, 0.9}}));  // equal to the week: not for that week
  group["01_01_2013"].append(TierBlock(1, {{1, 0.1}, {3, 2.0}}));  // 2.0 is more than the pot
  group["01_01_2013"].append(TierBlock(2, {{1, -0.5}}));
  // A string where the others hold tier blocks. It sorts after the digit keys and is met last, so
  // the lookup must pass over it without losing the fraction already found.
  group["missionSetup"] = "ignored";
  friends.append(group);
  balancing["friendTournament"] = friends;
  Json::Value world(Json::objectValue);
  Json::Value a(Json::objectValue);
  a["01_01_2013"].append(TierBlock(1, {{1, 500}, {1, 20}, {2, 100}}, "coins"));
  a["06_05_2013"].append(TierBlock(1, {{2, 50}}, "CASH"));  // met last: decides tier 1
  // The amount is beyond an int32_t, and the trailing space in the currency makes it something
  // other than cash.
  a["06_05_2013"].append(TierBlock(2, {{1, 1.0e12}}, "cash "));
  a["06_05_2013"].append(TierBlock(3, {{1, std::nan("")}, {1, -5}}, "cash"));
  world["a"] = a;
  balancing["worldTournament"] = world;
  return balancing;
}

// A later matching block overwrites an earlier one: for first place in tier 1 and week 20_05_2013
// the walk meets 0.1, 0.5 and 0.9, and 0.9 stays. A block applies only if its key is strictly
// before the week.
TEST(TournamentPrizes, FriendFractionsWalkTheMembersInOrder) {
  const Json::Value balancing = Balancing();
  const struct {
    int32_t position, tier;
    const char* week;
    float fraction;
  } kCases[] = {
      {1, 1, "13_05_2013", 0.5f},   // 01_01 then 06_05 match; 13_05 is not before the week
      {2, 1, "13_05_2013", 0.25f},
      {1, 1, "20_05_2013", 0.9f},   // now 13_05 applies and sorts last
      {1, 1, "06_05_2013", 0.1f},   // only 01_01 lies before
      {3, 1, "13_05_2013", 0.0f},   // more than the pot reads 0
      {1, 2, "13_05_2013", 0.0f},   // negative reads 0
      {9, 1, "13_05_2013", 0.0f},   // past every "nPos"
      {1, 1, "01_01_2013", 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.tier) + " " + c.week);
    EXPECT_FLOAT_EQ(GetFriendTournamentPrize(balancing, c.position, c.tier, c.week), c.fraction);
  }
  EXPECT_EQ(GetFriendTournamentPrize(Json::Value(), 1, 1, "13_05_2013"), 0.0f);
}

TEST(TournamentPrizes, TheLastWorldTierBlockDecides) {
  const Json::Value balancing = Balancing();
  std::vector<TournamentPrize> prizes;
  // The deciding block replaces the earlier one as a whole: 01_01 offers 500 and 20 for first
  // place, but 06_05 lists just second place, so nothing is left.
  GetWorldTournamentPrizes(balancing, 1, 1, "13_05_2013", &prizes);
  EXPECT_TRUE(prizes.empty());  // the 06_05 block has no first place, though 01_01's had
  GetWorldTournamentPrizes(balancing, 2, 1, "13_05_2013", &prizes);
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_EQ(prizes[0].amount.asDouble(), 50.0);
  EXPECT_EQ(prizes[0].currency, "CASH");
  prizes.clear();
  // A week does not use the block that starts with it, so 01_01 decides here.
  GetWorldTournamentPrizes(balancing, 1, 1, "06_05_2013", &prizes);
  ASSERT_EQ(prizes.size(), 2u);  // both first-place entries, in order
  EXPECT_EQ(prizes[0].amount.asDouble(), 500.0);
  EXPECT_EQ(prizes[1].amount.asDouble(), 20.0);
  prizes.clear();
  GetWorldTournamentPrizes(balancing, 1, 2, "13_05_2013", &prizes);
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_EQ(prizes[0].amount.asDouble(), 2147483647.0);  // saturated
  prizes.clear();
  GetWorldTournamentPrizes(balancing, 1, 3, "13_05_2013", &prizes);
  ASSERT_EQ(prizes.size(), 2u);
  EXPECT_EQ(prizes[0].amount.asDouble(), 0.0);  // NaN
  EXPECT_EQ(prizes[1].amount.asDouble(), 0.0);  // negative
  EXPECT_TRUE(IsCashCurrency("CASH"));
  EXPECT_FALSE(IsCashCurrency("cash "));
  EXPECT_FALSE(IsCashCurrency(""));
}

// The world rewards over a profile with a world entry point per tier.
class WorldRewards : public ProfileFiles {
 protected:
  // The services are attached before Load, and both clocks then stand 100 seconds into the week
  // 20_05_2013, which makes 13_05_2013 the latest finished week. The blocked and the friends entry
  // points are there to be skipped: their boards must not appear among the range loads.
  void SetUp() override {
    ProfileFiles::SetUp();
    config["tournamentBalancing"] = Balancing();
    profile = MakeProfile();
    profile->SetConfigSource([this] { return &config; });
    profile->SetLiveOpsLinks(&links);
    profile->SetTournamentLinks(&tournaments);
    profile->Load();
    profile->SetClock(kMonday20May2013 + 100);
    tournaments.serverTime = kMonday20May2013 + 100;
    TournamentEntryPoint world{"World Tour", "Harbour", 1, TournamentEntryPoint::kWorld, false};
    TournamentEntryPoint second{"World Run", "Hills", 2, TournamentEntryPoint::kWorld, false};
    TournamentEntryPoint blocked{"Closed", "Hills", 1, TournamentEntryPoint::kWorld, true};
    TournamentEntryPoint friends{"Cup", "Harbour", 1, TournamentEntryPoint::kFriends, false};
    tournaments.entryPoints = {world, blocked, friends, second};
  }
  // The profile goes first, while the services it points to still exist and before the base
  // fixture tears down.
  void TearDown() override {
    profile.reset();
    ProfileFiles::TearDown();
  }
  WorldTournamentRewards& Rewards() { return profile->GetWorldTournamentRewards(); }
  Json::Value config;
  RecordingLiveOps links;
  RecordingTournaments tournaments;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(WorldRewards, APastWeekIsLookedUpOnEveryWorldBoardAndPaidOnce) {
  profile->SetWeekPendingRewards("13_05_2013");
  tournaments.ranges["World Tour_Harbour_13_05_2013"] = {kRangeLoaded, true, 2};
  tournaments.ranges["World Run_Hills_13_05_2013"] = {kRangeLoaded, true, 1};
  // A board's name is the entry point's two texts and the week key, joined by underscores. This
  // update already receives the time and the ranges, but the ranks are collected by the next one.
  Rewards().Update(16);
  EXPECT_EQ(tournaments.rangeLoads,
            (std::vector<std::string>{"World Tour_Harbour_13_05_2013", "World Run_Hills_13_05_2013"}));
  Rewards().Update(16);
  ASSERT_EQ(Rewards().GetState(), WorldTournamentRewards::kRewardsPending);
  ASSERT_EQ(Rewards().GetPendingRewards().size(), 2u);
  EXPECT_EQ(Rewards().GetPendingRewards()[0].tier, 1);
  EXPECT_EQ(Rewards().GetPendingRewards()[1].tier, 2);
  EXPECT_EQ(Rewards().GetLastRank(), 1);
  const int32_t coins = profile->GetInventory().GetCoins();
  const int32_t cash = profile->GetInventory().GetCash();
  const int writes = files->writes;
  EXPECT_EQ(Rewards().ExecutePendingWorldTournanmentRewards(), 2);
  // With two saves, a stop between them could leave the week pending after its prizes were paid,
  // and it would be paid again.
  EXPECT_EQ(files->writes, writes + 1);  // the grants and the cleared week in one save
  EXPECT_EQ(profile->GetInventory().GetCash(), cash + 50);              // "CASH"
  // Were the coins at the maximum already, the next check would pass without any payment.
  EXPECT_GT(INT32_MAX, coins);
  EXPECT_EQ(profile->GetInventory().GetCoins(), INT32_MAX);  // "cash " pays coins, saturated
  EXPECT_EQ(profile->GetWeekPendingRewards(), "");
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kIdle);
  // Called again by the menus: nothing more.
  EXPECT_EQ(Rewards().ExecutePendingWorldTournanmentRewards(), 2);
  // The second call returns 2 as well, so the return value does not tell whether anything was paid
  // this time; the unchanged cash does.
  EXPECT_EQ(profile->GetInventory().GetCash(), cash + 50);
}

TEST_F(WorldRewards, CurrentOrEmptyWeeksAndNoWorldEntryPoint) {
  Rewards().Update(16);
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kIdle);  // nothing stored
  profile->SetWeekPendingRewards("20_05_2013");
  Rewards().Update(16);
  EXPECT_EQ(tournaments.timeRequests, 0);  // the current week is not over
  profile->SetWeekPendingRewards("13_05_2013");
  tournaments.entryPoints.clear();
  Rewards().Update(16);
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kIdle);
  EXPECT_EQ(profile->GetWeekPendingRewards(), "");  // no World entry point clears the week
  // Without the player's online profile nothing starts.
  tournaments.profileLoaded = false;
  profile->SetWeekPendingRewards("06_05_2013");
  Rewards().Update(16);
  // The one request came from the update without entry points, which asks for the time before it
  // finds no board to check.
  EXPECT_EQ(tournaments.timeRequests, 1);
}

// A board that answers without an entry settles its part, but a failed one may hide a rank, so a
// single failure keeps the whole week.
TEST_F(WorldRewards, NoRankClearsTheWeekAndAFailedRangeKeepsIt) {
  profile->SetWeekPendingRewards("13_05_2013");
  tournaments.ranges["World Tour_Harbour_13_05_2013"] = {kRangeLoaded, false, 0};
  tournaments.ranges["World Run_Hills_13_05_2013"] = {kRangeLoadError, false, 0};
  Rewards().Update(16);
  Rewards().Update(16);
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kIdle);
  EXPECT_EQ(profile->GetWeekPendingRewards(), "13_05_2013");  // kept for a later look
  // After the back-off the week is looked up again; every board answers now.
  tournaments.ranges["World Run_Hills_13_05_2013"] = {kRangeLoaded, true, kNoRank};
  // One update carries the entire back-off; the following ones leave room for the new lookup and
  // for collecting its ranks.
  Rewards().Update(WorldTournamentRewards::kRetryMs);
  Rewards().Update(16);
  Rewards().Update(16);
  EXPECT_EQ(tournaments.timeRequests, 2);
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kIdle);
  // An entry whose rank is kNoRank counts as no rank too, so with both boards answered the week is
  // done.
  EXPECT_EQ(profile->GetWeekPendingRewards(), "");
}

TEST_F(WorldRewards, TheWaitForTheServerTimeAndForRanges) {
  profile->SetWeekPendingRewards("13_05_2013");
  tournaments.answerTime = false;
  Rewards().Update(16);
  // No checks yet, but the answer is awaited: the week is not cleared.
  Rewards().Update(16);
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kChecking);
  EXPECT_EQ(profile->GetWeekPendingRewards(), "13_05_2013");
  // The wait runs out without an answer. Nothing was learned about the boards, so the week stays
  // stored for another try.
  Rewards().Update(WorldTournamentRewards::kTimeAnswerWaitMs);
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kIdle);
  EXPECT_EQ(profile->GetWeekPendingRewards(), "13_05_2013");
  // A late answer finds nobody waiting.
  tournaments.heldTime[0](tournaments.serverTime);
  // The completion is called after its wait has ended and must not start a lookup for the
  // abandoned attempt.
  EXPECT_TRUE(tournaments.rangeLoads.empty());
  // Ranges that load over several frames.
  tournaments.answerTime = true;
  tournaments.answerRanges = false;
  tournaments.ranges["World Tour_Harbour_13_05_2013"] = {kRangeLoaded, true, 2};
  Rewards().Update(WorldTournamentRewards::kRetryMs);
  Rewards().Update(16);
  // Both checks exist while their ranges are still held, so the rewards have to wait for the
  // answers.
  EXPECT_EQ(Rewards().GetCheckCount(), 2u);
  tournaments.AnswerHeldRanges();
  Rewards().Update(16);
  // World Run has no table row and answers without an entry; rank 2 on World Tour alone is enough
  // for pending rewards.
  EXPECT_EQ(Rewards().GetState(), WorldTournamentRewards::kRewardsPending);
}

}  // namespace
}  // namespace kovo::profile::testing
