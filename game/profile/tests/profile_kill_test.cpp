// A purchase, a batch of grants and a level's rewards killed at every file step of their save: the
// profile read back afterwards holds all of the change or none of it.

#include <functional>

#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/profile/tests/tournament_fixture.h"

namespace kovo::profile::testing {
namespace {

struct Balances {
  int32_t coins, cash, energy;
  bool operator==(const Balances&) const = default;
};

class ProfileKill : public ProfileFiles {
 protected:
  Balances Read() {
    auto profile = MakeProfile();
    profile->Load();
    const PlayerInventory& inventory = profile->GetInventory();
    return {inventory.GetCoins(), inventory.GetCash(), inventory.GetEnergy()};
  }

  // Runs the change in a child killed at its step-th file step, for every step until one runs
  // through: each time the profile reads back as before or as after the whole change.
  void KillAtEveryStep(const std::function<void(PlayerProfile&)>& change, const Balances& delta) {
    {
      auto profile = MakeProfile();
      profile->Load();
      profile->GetInventory().AddCoins(1000);
    }
    for (int step = 1; step < 64; ++step) {
      SCOPED_TRACE(step);
      const Balances before = Read();
      const bool ranThrough = RunKilledAtStep(step, change);
      const Balances after = Read();
      const Balances whole{before.coins + delta.coins, before.cash + delta.cash, before.energy + delta.energy};
      EXPECT_TRUE(after == before || after == whole)
          << "coins " << after.coins << ", cash " << after.cash << ", energy " << after.energy;
      if (ranThrough) {
        EXPECT_EQ(after, whole);
        return;
      }
    }
    ADD_FAILURE() << "the save never ran through";
  }

  // The same for a change that pays at most once over all the runs (its record remembers the
  // payment): each run reads back as the first start or as the whole change, never more.
  void KillAtEveryStepPaysOnce(const std::function<void(PlayerProfile&)>& change, const Balances& delta) {
    const Balances start = Read();
    const Balances whole{start.coins + delta.coins, start.cash + delta.cash, start.energy + delta.energy};
    for (int step = 1; step < 64; ++step) {
      SCOPED_TRACE(step);
      const bool ranThrough = RunKilledAtStep(step, change);
      const Balances after = Read();
      EXPECT_TRUE(after == start || after == whole)
          << "coins " << after.coins << ", cash " << after.cash << ", energy " << after.energy;
      if (ranThrough) {
        EXPECT_EQ(after, whole);
        return;
      }
    }
    ADD_FAILURE() << "the change never ran through";
  }
};

TEST_F(ProfileKill, APurchasePaysAndGrantsInOneSave) {
  KillAtEveryStep(
      [](PlayerProfile& profile) {
        ProfileBatch batch(profile);
        ASSERT_TRUE(profile.GetInventory().ConsumeCoins(300));
        profile.GetInventory().AddCash(2);
      },
      {-300, 2, 0});
}

TEST_F(ProfileKill, BuyItemPaysAndGrantsInOneSave) {
  KillAtEveryStep(
      [](PlayerProfile& profile) {
        StoreItem pack;
        pack.name = "pack_small";
        pack.category = "coinPack";
        pack.currency = "coins";
        pack.price = 300;
        pack.quantity = 500;
        ASSERT_TRUE(profile.GetInventory().BuyItem(pack));
      },
      {200, 0, 0});
}

TEST_F(ProfileKill, TheLevelRewardsPayAllOrNothing) {
  KillAtEveryStep(
      [](PlayerProfile& profile) {
        Json::Value config;
        config["levels"][1]["cash"] = 4;
        config["levels"][1]["coins"] = 40;
        config["levels"][2]["coins"] = 60;
        profile.SetConfigSource([&config] { return &config; });
        profile.GetInventory().AddPendingLevelUpReward(2);
        profile.GetInventory().AddPendingLevelUpReward(3);
        profile.ExecutePendingLevelUpRewards();
        profile.ExecutePendingLevelUpRewards();  // pays nothing more
      },
      {100, 4, 0});
}

TEST_F(ProfileKill, ABatchOfThreeGrantsSavesOnce) {
  KillAtEveryStep(
      [](PlayerProfile& profile) {
        profile.BeginBatch();
        profile.GetInventory().AddCoins(10);
        profile.BeginBatch();
        profile.GetInventory().AddCash(20);
        profile.EndBatch();
        profile.GetInventory().AddEnergy(3);
        profile.EndBatch();
      },
      {10, 20, 3});
}

// The game's frame saves: the frame's changes are one write on the writer's thread, so a kill at
// any of its steps keeps all of them or none, and the quit's flush writes what was handed over.
TEST_F(ProfileKill, AFrameOfChangesSavesAllOrNothing) {
  KillAtEveryStep(
      [](PlayerProfile& profile) {
        profile.SetFrameSaves(true);
        profile.GetInventory().AddCoins(10);
        profile.GetInventory().AddCash(20);
        profile.RequestSave();
        profile.GetInventory().AddEnergy(3);
        profile.EndFrame();
        profile.Flush();
      },
      {10, 20, 3});
}

// A past week's friend tournament and world-tournament prizes, paid by a profile killed at every
// step of the save: the credit and the mark (or the cleared week) land together, so the next start
// pays nothing again.
constexpr int64_t kMonday20May2013 = 1369008000;

TEST_F(ProfileKill, AFriendTournamentAwardPaysOnce) {
  const char* kPast = "Cup_Harbour_13_05_2013";
  {
    auto profile = MakeProfile();
    profile->Load();
    profile->GetFriendTournaments().FindOrCreate(kPast).AddRun(100, 5);
  }
  RecordingTournaments tournaments;
  tournaments.entryPoints = {{"Cup", "Harbour", 1, TournamentEntryPoint::kFriends, false}};
  tournaments.friends = {"fb:ann"};
  tournaments.friendProfiles = {FriendProfile("fb:ann", kPast, 20, 3)};
  Json::Value config;
  config["tournamentBalancing"]["friendTournament"][0]["01_01_2013"].append(TierBlock(1, {{1, 0.5}}));
  KillAtEveryStepPaysOnce(
      [&](PlayerProfile& profile) {
        profile.SetConfigSource([&config] { return &config; });
        profile.SetTournamentLinks(&tournaments);
        profile.SetClock(kMonday20May2013 + 100);
        profile.GetInventory().Update(16);
        profile.GetFriendTournaments().ApplyPendingAward("Cup_Harbour");
        profile.GetFriendTournaments().ApplyPendingAward("Cup_Harbour");  // pays nothing more
      },
      {60, 0, 0});
  auto after = MakeProfile();
  after->Load();
  EXPECT_TRUE(after->GetFriendTournaments().FindOrCreate(kPast).AreAwardsCompleted());
}

TEST_F(ProfileKill, WorldTournamentRewardsPayOnce) {
  {
    auto profile = MakeProfile();
    profile->Load();
    profile->SetWeekPendingRewards("13_05_2013");
  }
  RecordingTournaments tournaments;
  tournaments.serverTime = kMonday20May2013 + 100;
  tournaments.entryPoints = {{"Tour", "Harbour", 1, TournamentEntryPoint::kWorld, false},
                             {"Run", "Hills", 2, TournamentEntryPoint::kWorld, false}};
  tournaments.ranges["Tour_Harbour_13_05_2013"] = {kRangeLoaded, true, 1};
  tournaments.ranges["Run_Hills_13_05_2013"] = {kRangeLoaded, true, 3};
  Json::Value config;
  Json::Value& group = config["tournamentBalancing"]["worldTournament"][0]["06_05_2013"];
  group.append(TierBlock(1, {{1, 70}, {1, 3}}, "cash"));
  group.append(TierBlock(2, {{3, 30}}, "coins"));
  KillAtEveryStepPaysOnce(
      [&](PlayerProfile& profile) {
        profile.SetConfigSource([&config] { return &config; });
        profile.SetTournamentLinks(&tournaments);
        profile.SetClock(kMonday20May2013 + 100);
        WorldTournamentRewards& rewards = profile.GetWorldTournamentRewards();
        rewards.Update(16);
        rewards.Update(16);
        rewards.ExecutePendingWorldTournanmentRewards();
        rewards.ExecutePendingWorldTournanmentRewards();
      },
      {30, 73, 0});
  auto after = MakeProfile();
  after->Load();
  EXPECT_EQ(after->GetWeekPendingRewards(), "");
}

// A daily event's scoring killed at every step of its save: after the restart, which scores again,
// each bracket has paid exactly once.
TEST_F(ProfileKill, AScoredDailyEventPaysEachBracketOnce) {
  RecordingLiveOps links;
  const LiveEvent event = RunningEvent("scored", {{"_ChallengeObjective", "nearmiss"},
                                                  {"_RewardBracket1", R"({"coins": 1, "requiredAmount": 4})"},
                                                  {"_RewardBracket2", R"({"coins": 10, "requiredAmount": 7})"}});
  links.served["scored"] = {kEventLoaded, event};
  const auto open = [&] {
    auto profile = MakeProfile();
    profile->SetLiveOpsLinks(&links);
    profile->Load();
    return profile;
  };
  int32_t base = 0;
  {
    auto profile = open();
    links.searchResults = {event};
    profile->GetDailyEvents().Update(16);
    ASSERT_EQ(profile->GetDailyEvents().GetActiveDailyEvents().size(), 1u);
    profile->SetStat("nearmiss", 7);
    base = profile->GetInventory().GetCoins();
  }
  for (int step = 1; step < 64; ++step) {
    SCOPED_TRACE(step);
    const bool ranThrough = RunKilledAtStep(step, [&] { open()->GetDailyEvents().OnRaceEnd(); });
    // The restart scores whatever the killed run did not keep.
    auto profile = open();
    profile->GetDailyEvents().OnRaceEnd();
    EXPECT_EQ(profile->GetInventory().GetCoins(), base + 11);
    if (ranThrough) return;
    // Back to the unscored state for the next step: a new player who finds the event again.
    profile.reset();
    files->Delete();
    auto fresh = open();
    links.searchResults = {event};
    fresh->GetDailyEvents().Update(16);
    fresh->SetStat("nearmiss", 7);
    ASSERT_EQ(fresh->GetInventory().GetCoins(), base);
  }
  ADD_FAILURE() << "the save never ran through";
}

}  // namespace
}  // namespace kovo::profile::testing
