// The run's rewards and the progress reads of the quest manager.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "game/missions/tests/mission_test_world.h"

namespace {

using mission_test::Config;
using mission_test::Missions;

// A configuration of one quest "q" with the speed bonus, its shares, fixed rewards and stars.
Json::Value RewardConfig() {
  // The closing 300 and 400 are the scores that earn the second and the third star: the cases
  // below get 2 stars at 359 and 3 stars at 424.
  Json::Value root = Config({{"q", "Boss beat", 0, 0, 0, 1, "", "", 300.0f, 400.0f}});
  Json::Value& incomes = root["stuntsIncomes"];
  // The bonus is the multiplier times (average km/h minus the offset) raised to the exponent, and
  // at least the minimum score. With these values 129.6 km/h gives 2 * 129.6 = 259.2, to which the
  // distance coins are added.
  incomes["averageSpeedMultiplier"]["coinsReward"] = 2.0;
  incomes["averageSpeedExponent"]["coinsReward"] = 1.0;
  incomes["averageSpeedOffset"]["coinsReward"] = 0.0;
  incomes["minimumSpeedScore"]["coinsReward"] = 10.0;
  // A percentage on top of the score for clan members: 359.2 * 1.5 = 538.8, posted as 538.
  incomes["gangBonus"]["coinsReward"] = 50.0;
  Json::Value& reward = root["questReward"]["q"];
  // These four are percentages of the run's score, with the fraction dropped. A won run of 359
  // pays 35 coins and 71 XP, a failed one 17 coins and 7 XP. The league points end up in the XP
  // counter.
  reward["scoreModifier"]["softCurrency"] = 10.0;
  reward["scoreModifier"]["leaguePoint"] = 20.0;
  reward["scoreModifier"]["softCurrencyFailedMission"] = 5.0;
  reward["scoreModifier"]["leaguePointsFailedMission"] = 2.0;
  // Paid on top of the share when the run is won: 50 + 35 = 85 coins and 7 + 71 = 78 XP for a
  // score of 359. A failed run gets the failed shares without it.
  reward["fixedReward"]["softCurrency"] = 50.0;
  reward["fixedReward"]["leaguePoints"] = 7.0;
  // Each star pays once, when it is first earned, and the stars of one run add up. From 0 to 2
  // stars pays 10 + 20 coins and 1 cash; from 1 to 3 stars pays 20 coins and 3 cash, without star1
  // again.
  reward["star1"]["softCurrency"] = 10.0;
  reward["star1"]["hardCurrency"] = 1.0;
  reward["star1"]["leaguePoints"] = 5.0;
  reward["star2"]["softCurrency"] = 20.0;
  // The boost's display name shows up in the call log as the id "doubleBills", so the expected
  // gift lines use that spelling.
  reward["star2"]["boosts"] = "Double Bills";
  reward["star3"]["hardCurrency"] = 3.0;
  return root;
}

// One run and what saving it must leave behind. The config function edits the JSON before the
// manager is built, while setUp changes the started quest after ten seconds of play, just before
// the save.
struct RewardCase {
  const char* name;
  std::function<void(Json::Value&)> config;
  std::function<void(Missions&, Quest&)> setUp;
  int32_t state;        // the quest's state when the HUD saves the race
  double metres;        // run statistic "metersCovered"
  uint32_t coins, cash, energy, xp;
  int32_t storedStars;  // after
  // A post line holds the leaderboard, the score and the stars, in that order.
  std::vector<std::string> calls;  // "post", "gift", "track" calls
};

TEST(RunRewards, TheCountersOfEachKindOfRun) {
  const auto none = [](Json::Value&) {};
  const auto nothing = [](Missions&, Quest&) {};
  // Ten seconds of play, 100 distance coins: 360 m give 129.6 km/h, a bonus of 259.2 and a score of
  // 359 (2 stars); 450 m give 162 km/h, a bonus of 324 and a score of 424 (3 stars).
  const RewardCase cases[] = {
      {"a first completion with 2 stars", none, nothing, 3, 360, 30 + 85, 1, 0, 83, 2,
       {"gift doubleBills", "post q 359 2"}},
      {"1 to 3 stars in one run: star2 and star3", none,
       [](Missions& m, Quest&) { m.profile.GetQuestProgress().SetStars(kovo::String("q"), 1); }, 3, 450, 20 + 92, 3, 0,
       91, 3, {"gift doubleBills", "post q 424 3"}},
      {"a score of exactly the third amount earns the third star",
       [](Json::Value& root) { root["questReward"]["q"]["objectives"]["objAmount3"] = 424.0; },
       [](Missions& m, Quest&) { m.profile.GetQuestProgress().SetStars(kovo::String("q"), 1); }, 3, 450, 20 + 92, 3, 0,
       91, 3, {"gift doubleBills", "post q 424 3"}},
      {"a replay with the same stars: no star reward", none,
       [](Missions& m, Quest&) { m.profile.GetQuestProgress().SetStars(kovo::String("q"), 2); }, 3, 360, 85, 0, 0, 78, 2,
       {"post q 359 2"}},
      {"a failed run pays its shares, the pick-ups and the perks", none,
       [](Missions& m, Quest&) {
         // The failed share is 17 coins and the pick-ups count as 4. The perk adds half: (17 + 4)
         // * 1.5 = 31.5, paid as 31.
         m.manager->AddRunCoins(4.5f);
         m.manager->AddRunCash(2.0f);
         m.manager->AddRunEnergy(1.0f);
         OnlineGameConfig::SetCurrentCarPerk(10, 50.0f);
       },
       2, 360, 31, 2, 1, 7, 0, {"post q 359 0"}},
      {"doubled coins and the clan bonus", none,
       [](Missions& m, Quest&) {
         // Set before the pick-up because coins are doubled as they are collected. One coin
         // becomes 2, and 5 percent of the clan score 538 adds 26, which makes 28.
         m.world.doubleBills = true;
         m.world.inClan = true;
         m.manager->AddRunCoins(1.0f);
       },
       2, 360, 28, 0, 0, 10, 0, {"post q 538 0"}},
      {"a daily run: no stars, the fixed reward and the share", none,
       [](Missions& m, Quest& q) {
         // Static because the quest keeps a bare pointer to the entry point, which is still read
         // after this lambda has returned.
         static EntryPoint daily;
         daily.name = "DAILY RUN";
         q.entryPoint = &daily;
         (void)m;
       },
       3, 360, 85, 0, 0, 78, 0, {"post q 359 0"}},
      {"a world entry point posts the distance to its day's leaderboard", none,
       [](Missions&, Quest& q) {
         static EntryPoint world;
         // The post for this entry point carries the 360 metres, not the score of 359, and goes to
         // the entry point's own leaderboard instead of "q".
         world.name = "World Tour";
         world.leaderboardType = kLeaderboardWorld;
         world.worldLeaderboard = std::make_unique<socialframework::Leaderboard>(
             "World Tour_A_14_11_2023", socialframework::Leaderboard::SORT_TYPE_DESC);
         q.entryPoint = &world;
       },
       2, 360, 17, 0, 0, 7, 0, {"post World Tour_A_14_11_2023 360 0"}},
      {"negative and NaN configuration values count as 0",
       [](Json::Value& root) {
         // The fixed reward drops out and the share of 35 is all that is left. The star coins are
         // gone as a whole: star1's huge negative value also takes star2's 20 with it.
         root["questReward"]["q"]["fixedReward"]["softCurrency"] = -500.0;
         root["questReward"]["q"]["star1"]["softCurrency"] = -1.0e9;
         // A NaN must not spread into the sum: the XP stays at 7 + 71 = 78, without star1's 5.
         root["questReward"]["q"]["star1"]["leaguePoints"] = std::numeric_limits<double>::quiet_NaN();
       },
       nothing, 3, 360, 35, 1, 0, 78, 2, {"gift doubleBills", "post q 359 2"}},
      {"huge values saturate", [](Json::Value& root) { root["questReward"]["q"]["fixedReward"]["softCurrency"] = 1.0e12; },
       nothing, 3, 360, std::numeric_limits<uint32_t>::max(), 1, 0, 83, 2, {"gift doubleBills", "post q 359 2"}},
  };
  for (const RewardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value root = RewardConfig();
    // Must come before the manager is built, since Missions receives the finished configuration.
    c.config(root);
    // A fresh world and profile for each case, so the balances start at 0 and can be compared with
    // the run's counters. The car perk of an earlier case must not survive either: the clan case
    // expects 28 coins without the half extra.
    Missions missions(root);
    Quest* quest = missions.Start("q");
    missions.world.distanceCoins = 100;
    // Ten seconds in milliseconds. The average speed comes from this time and the metres set
    // below: 360 m in 10 s are 36 m/s, or 129.6 km/h.
    missions.manager->Update(10000);
    c.setUp(missions, *quest);
    missions.world.stats.SetFloat(0, c.metres);
    quest->state = c.state;
    // Drops what the start and the ten seconds logged, so the list compared below holds the calls
    // of the save alone.
    missions.world.calls.clear();
    QuestManager& m = *missions.manager;
    m.GrantRunRewards(quest);
    EXPECT_EQ(m.GetRewardCoins(), c.coins);
    EXPECT_EQ(m.GetRewardCash(), c.cash);
    EXPECT_EQ(m.GetRewardEnergy(), c.energy);
    EXPECT_EQ(m.GetRewardXp(), c.xp);
    EXPECT_EQ(m.GetBestStars(kovo::String("q")), c.storedStars);
    std::vector<std::string> calls;
    for (const std::string& line : missions.world.calls) {
      // rfind with position 0 matches at the start of the line only, so this keeps lines by prefix
      // and ignores the rest of the log.
      if (line.rfind("post", 0) == 0 || line.rfind("gift", 0) == 0 || line.rfind("track", 0) == 0) calls.push_back(line);
    }
    EXPECT_EQ(calls, c.calls);
    const kovo::profile::PlayerInventory& inventory = missions.profile.GetInventory();
    // The counter is unsigned and may reach UINT32_MAX, while the balance is signed, so the
    // expected balance is capped before the cast.
    EXPECT_EQ(inventory.GetCoins(), static_cast<int32_t>(std::min<uint32_t>(c.coins, INT32_MAX)))
        << "a credit never takes the balance past INT32_MAX";
    EXPECT_EQ(inventory.GetCash(), static_cast<int32_t>(c.cash));
    EXPECT_EQ(missions.profile.GetXp(), static_cast<int64_t>(c.xp));

    // Mended: a second save of the same run credits nothing and keeps the counters.
    m.GrantRunRewards(quest);
    EXPECT_EQ(m.GetRewardCoins(), c.coins);
    EXPECT_EQ(inventory.GetCoins(), static_cast<int32_t>(std::min<uint32_t>(c.coins, INT32_MAX)));
  }
}

// Mended order: every credit reaches the profile before the new stars, so a stop after any save
// point keeps the stars only with the whole pay (a replay with those stars would not pay again).
TEST(RunRewards, TheCreditsAreSavedBeforeTheNewStars) {
  Missions missions(RewardConfig());
  Quest* quest = missions.Start("q");
  missions.world.distanceCoins = 100;
  missions.manager->Update(10000);
  missions.world.stats.SetFloat(0, 360.0);
  // Gives the run some energy to credit, so that the energy save has its place in the order
  // checked below.
  missions.manager->AddRunEnergy(2.0f);
  quest->state = Quest::kStateCompleted;
  std::vector<std::string> saves;
  // The hook runs at each change of the profile and reads the stored stars at that moment, which
  // shows whether a credit came before or after them.
  missions.profile.SetChangeHook([&](const char* what) {
    const int32_t stars = missions.manager->GetBestStars(kovo::String("q"));
    saves.push_back(std::string(what) + " with " + std::to_string(stars) + " stars");
  });
  missions.manager->GrantRunRewards(quest);
  // The hook refers to the local list, which is destroyed before the profile inside missions, so
  // it is taken off first.
  missions.profile.SetChangeHook(nullptr);
  EXPECT_EQ(saves, (std::vector<std::string>{"energy with 0 stars", "cash with 0 stars", "coins with 0 stars",
                                             "xp with 0 stars", "stars with 2 stars"}));
}

TEST(RunRewards, FriendsTournamentsKeepTheDistanceAndTheWorldTournamentPostsItsDay) {
  Missions missions(RewardConfig());
  Quest* quest = missions.Start("q");
  EntryPoint friends;
  friends.name = "Friends Cup";
  friends.leaderboardType = kLeaderboardFriends;
  quest->entryPoint = &friends;
  // The fraction is cut: 812.9 m is kept as 812.
  missions.world.stats.SetFloat(0, 812.9);
  quest->state = Quest::kStateFailed;
  missions.manager->GrantRunRewards(quest);
  // Tuesday 14 November 2023 lies in the week of Monday the 13th.
  EXPECT_EQ(missions.profile.GetFriendTournaments().FindOrCreate("Friends Cup__13_11_2023").GetBestScore(), 812u);
  EXPECT_TRUE(missions.world.Calls("post").empty());

  EntryPoint tournament;
  tournament.name = "world tournament";
  quest->entryPoint = &tournament;
  missions.world.friendsLeaderboardExists = true;
  // A run is paid once, so a new start is needed before the same quest can be saved again.
  missions.manager->StartQuest(quest);
  missions.world.calls.clear();
  quest->state = Quest::kStateFailed;
  missions.manager->GrantRunRewards(quest);
  // No time was played, so the score is the minimum bonus of 10. It goes to the quest's board and
  // to a second one with the day appended.
  EXPECT_EQ(missions.world.Calls("post"), (std::vector<std::string>{"post q 10 0", "post q_14_11_2023 10 0"}));
}

TEST(RunRewards, TheRunScoreAtItsEdges) {
  Missions missions(RewardConfig());
  missions.Start("q");
  QuestManager& m = *missions.manager;
  missions.world.distanceCoins = 7;
  missions.world.stats.SetFloat(0, 500.0);
  // 7 distance coins plus the minimum of 10. Without playing time there is no average speed to
  // divide out.
  EXPECT_EQ(m.ComputeAverageSpeedCoins(), 17u) << "no time played: the minimum bonus";
  m.Update(1000);
  OnlineGameConfig::SetCurrentCarPerk(3, 0.0f);
  // 500 m in one second are 1800 km/h, and twice that is 3600. A perk taken as a plain factor of 0
  // would wipe this out.
  EXPECT_EQ(m.ComputeAverageSpeedCoins(), 7u + 3600u) << "mended: a perk 3 of 0 counts as 1";
  Json::Value root = RewardConfig();
  root["stuntsIncomes"]["averageSpeedOffset"]["coinsReward"] = 5000.0;
  // The manager reads the bonus settings at each computation, so the new root counts without a
  // restart.
  OnlineGameConfig::SetRoot(root);
  // 1800 km/h minus 5000 is held at 0 before the power is taken, so the minimum of 10 applies
  // again: 7 + 10.
  EXPECT_EQ(m.ComputeAverageSpeedCoins(), 17u) << "below the offset: powf(0, e) is 0";
}

TEST(RunRewards, CarUnlocksAndTheLadderTracking) {
  Json::Value root = RewardConfig();
  root["quests"][0]["carUnlock"] = "Blue Jay";
  Missions missions(root);
  Quest* quest = missions.Start("q");
  static EntryPoint ladder;
  ladder.name = "Ladder Run";
  quest->entryPoint = &ladder;
  // The counter already includes the completion being saved, so 1 stands for the first one and the
  // ladder is tracked.
  missions.profile.GetQuestProgress().IncrementCounter(kovo::String("q"));
  quest->state = Quest::kStateCompleted;
  missions.manager->GrantRunRewards(quest);
  // The configured name "Blue Jay" is looked up in the inventory as the id "blueJay".
  EXPECT_NE(missions.profile.GetInventory().FindOwnedCar("blueJay"), nullptr);
  EXPECT_EQ(missions.world.Calls("track ladder").size(), 1u);

  // A second completion of the same ladder quest is no progression.
  Missions again(root);
  Quest* replay = again.Start("q");
  replay->entryPoint = &ladder;
  again.profile.GetQuestProgress().IncrementCounter(kovo::String("q"));
  // With a count of 2 this is a replay, and the tracking call must stay away.
  again.profile.GetQuestProgress().IncrementCounter(kovo::String("q"));
  replay->state = Quest::kStateCompleted;
  again.manager->GrantRunRewards(replay);
  EXPECT_EQ(again.world.Calls("track ladder").size(), 0u);
}

TEST(ProgressReads, StoredStarsAreClampedAndBestScoresPostedWhenAboveZero) {
  Missions missions(Config({{"a", "Distance"}, {"b", "Distance"}, {"c", "Distance"}}));
  QuestManager& m = *missions.manager;
  kovo::profile::QuestProgress& progress = missions.profile.GetQuestProgress();
  progress.SetStars(kovo::String("a"), 99);
  progress.SetStars(kovo::String("b"), -4);
  EXPECT_EQ(m.GetBestStars(kovo::String("a")), 3) << "mended: a damaged save reads within 0 ... 3";
  EXPECT_EQ(m.GetBestStars(kovo::String("b")), 0);
  EXPECT_EQ(m.GetBestStars(kovo::String("never")), 0);
  EXPECT_FLOAT_EQ(m.GetBestScore(kovo::String("never")), 0.0f);
  progress.SetBestScore(kovo::String("a"), 1234.5);
  progress.SetBestScore(kovo::String("b"), 0.0);
  m.PostBestScores();
  // "a" is posted with its score cut to 1234 and its stars held at 3. "b" has a score of 0 and "c"
  // has no progress, so neither is posted.
  EXPECT_EQ(missions.world.Calls("post"), (std::vector<std::string>{"post a 1234 3"}));
}

TEST(DisplayedSpeed, ScaledAboveTheThresholdAndInMilesWhenAsked) {
  Json::Value root;
  root["modifier"]["speedThreshold"]["value"] = 100.0;
  root["modifier"]["multiplier"]["value"] = 1.5;
  OnlineGameConfig::SetRoot(root);
  EXPECT_FLOAT_EQ(ComputeDisplayedSpeed(80.0f, false), 80.0f) << "below the threshold: the real speed";
  // The multiplier acts on the part above the threshold: 100 + (200 - 100) * 1.5 = 250.
  EXPECT_FLOAT_EQ(ComputeDisplayedSpeed(200.0f, false), 250.0f);
  // With an empty configuration there is nothing to scale by, and 123 comes back unchanged even
  // with the second argument set.
  OnlineGameConfig::SetRoot(Json::Value());
  EXPECT_FLOAT_EQ(ComputeDisplayedSpeed(123.0f, true), 123.0f);
}

}  // namespace
