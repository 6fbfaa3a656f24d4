#include "game/running/running_clan_world.h"

#include <gtest/gtest.h>

#include "game/online/clan_records.h"
#include "game/profile/player_profile.h"
#include "game/profile/race_stats.h"
#include "game/race/game_scoring.h"
#include "game/race/score_keeper.h"

namespace kovo::online {
namespace {

// The weekly event's score of a run comes from the game's own score keeper: the statistics the
// objective names, read by name from the run's table.
TEST(RunningClanWorldTest, TheEventScoreReadsTheRunOfTheGamesScoreKeeper) {
  RunningClanWorld world;
  EXPECT_EQ(world.GetRunStatistic(RaceStats::GetName(RaceStats::kMetersCovered)), 0.0f) << "no keeper yet";
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ASSERT_NE(keeper, nullptr);
  keeper->Reset(nullptr);
  RaceStats& run = keeper->GetRunStats();
  ASSERT_TRUE(run.SetFloat(RaceStats::kMetersCovered, 1200.0, true));
  ASSERT_TRUE(run.SetInt(RaceStats::kBestCombo, 300, true));

  GameClanFactory factory(&world);
  Clan clan(&factory);
  ClanMember member;
  member.score = 7;
  GameClanEvent event(&factory, &clan, &member, &world);
  event.challengeObjective = std::string(RaceStats::GetName(RaceStats::kMetersCovered)) + "|" +
                             RaceStats::GetName(RaceStats::kBestCombo) + "|no_such_statistic";
  EXPECT_FLOAT_EQ(event.GetCurrentScore(), 1200.0f + 300.0f + 7.0f) << "an unknown name reads 0";

  std::string entryPoint;
  EXPECT_FALSE(world.GetCompletedMissionEntryPoint(entryPoint)) << "no quest manager: no mission";
  EXPECT_EQ(world.GetRunCoins(), 0u);
  DestroyRaceScoreKeeper();
  EXPECT_EQ(world.GetRunStatistic(RaceStats::GetName(RaceStats::kMetersCovered)), 0.0f);
}

// Without the online layer's account managers nothing is granted, held as granted or shown.
TEST(RunningClanWorldTest, WithoutTheRewardManagersNothingIsGranted) {
  RunningClanWorld world;
  ClanRewardTracking tracking;
  world.ApplyGifts({{"cash", "5"}}, ClanGiftContext{}, ClanGrantRecord::kBracket, "e1:1", &tracking);
  EXPECT_FALSE(world.IsGranted("e1:1"));
  EXPECT_EQ(tracking.softCurrencyEarned, 0);
  EXPECT_FALSE(world.ShowGift("STR_TOURNAMENT_REWARD", "", "0", "Week", 2, "gangEvent", "lb", 900));
  world.SetCachedClan("g1", "K");
}

// The clan summary the clan layer loads or saves is the profile's cached clan.
TEST(RunningClanWorldTest, TheClanSummaryIsTheProfilesCachedClan) {
  RunningClanWorld world;
  kovo::profile::PlayerProfile profile;
  GameClanProfile summary(&world, "g1", 2, 10.0f);
  Json::Value stored(Json::objectValue);
  stored["id"] = "g1";
  stored["name"] = "Kestrels";
  ASSERT_TRUE(summary.OnSaving(stored));
  EXPECT_EQ(profile.GetCachedClanId(), "g1");
  EXPECT_EQ(profile.GetCachedClanName(), "Kestrels");
  Json::Value none(Json::objectValue);
  none["id"] = "";
  none["name"] = "";
  ASSERT_TRUE(summary.OnLoaded(none));
  EXPECT_EQ(profile.GetCachedClanId(), "") << "no clan stored: none cached";
}

}  // namespace
}  // namespace kovo::online
