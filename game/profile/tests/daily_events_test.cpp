/*
 * Drives the daily events of a player profile against a fake online service whose clocks, search
 * answers and served events are set by hand. An update searches for events, sorts them into
 * active, purchasable and restricted lists, and moves them on when rules pass or events end. Race
 * ends turn the progress of a stat into score posts and bracket rewards, and a restart over the
 * same files shows what a save keeps. Searches are paced by deviceTime and not by the argument of
 * Update, while the retry of award claims counts the milliseconds passed to it.
 */
#include <gtest/gtest.h>

#include "game/profile/daily_events.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

class DailyEvents : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    // The links go in before Load, because loading a save that holds events already asks the
    // service for them.
    profile->SetLiveOpsLinks(&links);
    profile->Load();
  }
  void TearDown() override {
    // The profile is destroyed before the base fixture is torn down, since it still works on that
    // fixture's files.
    profile.reset();
    ProfileFiles::TearDown();
  }
  DailyEventMgr& Mgr() { return profile->GetDailyEvents(); }
  // A second profile over the same files, as the next start of the game.
  std::unique_ptr<PlayerProfile> Restart() {
    // The old profile goes first, so that two profiles do not work on the same files at once. The
    // member stays empty until the caller assigns the result, so Mgr() must not be called in
    // between.
    profile.reset();
    auto next = MakeProfile();
    next->SetLiveOpsLinks(&links);
    next->Load();
    return next;
  }
  // Declared before the profile and so destroyed after it, because the profile holds a pointer to
  // it. It also outlives a restart: recorded loads, posts and gifts run on across both profiles.
  RecordingLiveOps links;
  std::unique_ptr<PlayerProfile> profile;
};

// The stat that the events name as their objective; setting it moves their scores.
const char* kScored = "nearmiss";

TEST_F(DailyEvents, SearchesArePacedInBothClockDirections) {
  // The inventory's per-frame update carries the daily events' (a new profile's too).
  profile->GetInventory().Update(16);
  EXPECT_EQ(links.searches,
            (std::vector<std::string>{"dailyChallengeEvent_DE/started", "dailyChallengeEvent_DE/unstarted"}));
  // Measured from the first search, the clock stands at 100, 300, 301, 1 and -1. The search at 301
  // restarts the pause, so 1 is exactly 300 s away from it and stays quiet, while -1 is 302 s away
  // and searches. Each round adds two entries, one started and one unstarted.
  const struct {
    int64_t step;
    size_t searches;
  } kSteps[] = {{100, 2}, {200, 2}, {1, 4}, {-300, 4}, {-2, 6}};  // 300 s is not past, 301 s either way is
  for (const auto& s : kSteps) {
    links.deviceTime += s.step;
    Mgr().Update(16);
    EXPECT_EQ(links.searches.size(), s.searches) << links.deviceTime;
  }
}

// The unstarted search's answer is kept for the online layer's notifications until a later search
// answers again; a failed one keeps the last list.
TEST_F(DailyEvents, TheEventsThatBeginLaterAreKeptUntilTheNextAnswer) {
  links.unstartedResults = {RunningEvent("soon")};
  Mgr().Update(16);
  ASSERT_EQ(Mgr().GetUnstartedEvents().size(), 1u);
  EXPECT_EQ(Mgr().GetUnstartedEvents()[0].id, "soon");
  // The results are emptied together with the failure, so a failed search that wrongly replaced
  // the list would show up as an empty one.
  links.searchResult = 3;
  links.unstartedResults.clear();
  links.deviceTime += 301;
  Mgr().Update(16);
  ASSERT_EQ(Mgr().GetUnstartedEvents().size(), 1u) << "a failed search keeps the list";
  links.searchResult = kEventLoaded;
  links.deviceTime += 301;
  Mgr().Update(16);
  EXPECT_TRUE(Mgr().GetUnstartedEvents().empty()) << "an answered search replaces it";
}

TEST_F(DailyEvents, FoundEventsSortIntoTheThreeListsOnce) {
  profile->SetStat(kScored, 3);
  // One event for each way through the sorting: no obstacle goes to active, a fee to purchasable,
  // an unmet rule to restricted. The event for another client lands in no list, and the repeated
  // id is dropped.
  links.searchResults = {
      RunningEvent("free", {{"_ChallengeObjective", kScored}}),
      RunningEvent("paid", {{"_EntryFee", R"({"coins": "500", "cash": "5"})"}}),
      RunningEvent("closed", {{"_Restrictions", R"([["coins", ">=", 1000]])"}, {"_ChallengeObjective", kScored}}),
      RunningEvent("elsewhere", {{"_clientid_regex", "^android"}}),
      RunningEvent("free", {}),  // the same id again
  };
  Mgr().Update(16);
  ASSERT_EQ(Mgr().GetActiveDailyEvents().size(), 1u);
  EXPECT_EQ(Mgr().GetActiveDailyEvents()[0]->GetDailyEventId(), "free");
  EXPECT_EQ(Mgr().GetActiveDailyEvents()[0]->GetState()["currentLeagueChallengeInitialScore"].asDouble(), 3.0);
  ASSERT_EQ(Mgr().GetPurchasableDailyEvents().size(), 1u);
  ASSERT_EQ(Mgr().GetRestrictedDailyEvents().size(), 1u);
  EXPECT_FALSE(Mgr().GetRestrictedDailyEvents()[0]->GetFailedRestrictions().isNull());

  // The next search finds them again, the restricted one with other rules: nothing is added.
  links.searchResults[2].attributes.erase("_Restrictions");
  // 301 s pass the search pause; with less, the update would not search and the changed results
  // would go unseen.
  links.deviceTime += 301;
  Mgr().Update(16);
  EXPECT_EQ(Mgr().GetActiveDailyEvents().size() + Mgr().GetPurchasableDailyEvents().size() +
                Mgr().GetRestrictedDailyEvents().size(),
            3u);

  // The restricted event passes later and starts from the objective then.
  profile->SetStat(kScored, 8);
  profile->GetInventory().AddCoins(1000);
  // No search is due here, so it is the update itself that checks the restricted events again.
  Mgr().Update(16);
  ASSERT_EQ(Mgr().GetActiveDailyEvents().size(), 2u);
  EXPECT_TRUE(Mgr().GetRestrictedDailyEvents().empty());
  EXPECT_EQ(Mgr().GetActiveDailyEvents()[1]->GetDailyEventId(), "closed");
  // The score is the stat minus its value when the event became active: 8 - 8 = 0 here and 8 - 3 =
  // 5 for the first event. Had the event moved at the second search, when the stat was still 3, it
  // would show 5 too.
  EXPECT_EQ(Mgr().GetActiveDailyEvents()[1]->GetCurrentChallengeScore(), 0);
  EXPECT_EQ(Mgr().GetActiveDailyEvents()[0]->GetCurrentChallengeScore(), 5);
}

TEST_F(DailyEvents, EntryFeesPayTheFirstCurrencyThatCan) {
  // Coins are taken before cash when both would do: 600 coins pay 500 and leave the cash alone,
  // while 300 coins are too few and 5 cash is paid. A currency with an unreadable or negative
  // amount is passed over, so "-500" coins with "10" cash costs the cash.
  const struct {
    const char* fee;
    int coins, cash, energy;
    bool bought;
    int coinsAfter, cashAfter, energyAfter;
  } kCases[] = {
      {R"({"coins": "500", "cash": "5"})", 300, 10, 5, true, 300, 5, 5},
      {R"({"coins": "500", "cash": "5"})", 600, 10, 5, true, 100, 10, 5},
      {R"({"energy": "1"})", 0, 0, 5, true, 0, 0, 4},
      {R"({"energy": "1"})", 0, 0, 0, false, 0, 0, 0},
      {R"({"coins": "-500"})", 300, 10, 5, false, 300, 10, 5},
      {R"({"coins": "abc"})", 300, 10, 5, false, 300, 10, 5},
      {R"({"coins": "99999999999"})", 300, 10, 5, false, 300, 10, 5},
      {R"({"coins": "-500", "cash": "10"})", 300, 10, 5, true, 300, 0, 5},
      {R"({"coins": 200})", 300, 10, 5, true, 100, 10, 5},
  };
  int index = 0;
  for (const auto& c : kCases) {
    PlayerInventory& inventory = profile->GetInventory();
    inventory.SetCoins(c.coins);
    inventory.SetCash(c.cash);
    // Bounded: an inventory that refuses a step fails the case instead of holding the test.
    for (int step = 0; step < 1000 && inventory.GetEnergy() > c.energy; ++step) inventory.ConsumeEnergy(1);
    for (int step = 0; step < 1000 && inventory.GetEnergy() < c.energy; ++step) inventory.AddEnergy(1);
    ASSERT_EQ(inventory.GetEnergy(), c.energy) << c.fee << ": the energy could not be set";
    // The id is new in every case, because an event whose id is already known is not added again.
    links.searchResults = {RunningEvent("fee" + std::to_string(index++), {{"_EntryFee", c.fee}})};
    links.deviceTime += 301;
    Mgr().Update(16);
    ASSERT_EQ(Mgr().GetPurchasableDailyEvents().size(), 1u) << c.fee;
    // The raw pointer is taken now because a purchase moves the event out of the purchasable list,
    // and the second attempt below needs the same event.
    DailyEvent* event = Mgr().GetPurchasableDailyEvents()[0].get();
    const size_t active = Mgr().GetActiveDailyEvents().size();
    const int writes = files->writes;
    EXPECT_EQ(Mgr().PurchaseEvent(event), c.bought) << c.fee;
    EXPECT_EQ(inventory.GetCoins(), c.coinsAfter) << c.fee;
    EXPECT_EQ(inventory.GetCash(), c.cashAfter) << c.fee;
    EXPECT_EQ(inventory.GetEnergy(), c.energyAfter) << c.fee;
    EXPECT_EQ(Mgr().GetActiveDailyEvents().size(), active + (c.bought ? 1 : 0)) << c.fee;
    // Paid and started in one save; a second purchase of the same event pays nothing.
    EXPECT_EQ(files->writes - writes, c.bought ? 1 : 0) << c.fee;
    EXPECT_FALSE(c.bought && Mgr().PurchaseEvent(event));
    if (!c.bought) {
      // Leave the purchasable list empty for the next case.
      Mgr().Load(Json::Value());
    } else {
      // Counted after the second attempt, so a single entry also shows that the refused purchase
      // tracked no fee.
      EXPECT_EQ(links.feesTracked.size(), 1u);
      links.feesTracked.clear();
    }
  }
}

// The rewards of 1, 10 and 100 coins make the sum tell which brackets were paid: 11 means the
// first two and not the third.
TEST_F(DailyEvents, ScoringCrossesEachBracketOnceInOneSave) {
  LiveEvent event = RunningEvent("score", {{"_ChallengeObjective", kScored},
                                           {"_RewardBracket1", R"({"coins": 1, "requiredAmount": 4})"},
                                           {"_RewardBracket2", R"({"coins": 10, "requiredAmount": 7})"},
                                           {"_RewardBracket3", R"({"coins": 100, "requiredAmount": 8})"}});
  event.hasTournament = true;
  event.tournamentName = "board_score";
  links.searchResults = {event};
  Mgr().Update(16);
  ASSERT_EQ(Mgr().GetActiveDailyEvents().size(), 1u);
  // The event became active at 0, so the stat equals the score. A score of 3 is posted but lies
  // below the first bracket at 4.
  profile->SetStat(kScored, 3);
  profile->OnRaceFinished(RaceStats(), 0.0, 0);
  EXPECT_EQ(links.posts, std::vector<std::string>{"board_score=3/0"});
  EXPECT_TRUE(links.gifts.empty());

  // Rewarded 3 over initial 0, now 7: brackets 4 and 7, once each, with one write.
  profile->SetStat(kScored, 7);
  // Both counters are read directly before the race end, so that the differences cover this
  // scoring alone.
  const int coins = profile->GetInventory().GetCoins();
  const int writes = files->writes;
  profile->GetDailyEvents().OnRaceEnd();
  EXPECT_EQ(files->writes - writes, 1);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 11);
  ASSERT_EQ(links.gifts.size(), 2u);
  EXPECT_EQ(links.gifts[0].requiredAmount, 4);
  EXPECT_EQ(links.gifts[1].requiredAmount, 7);
  EXPECT_EQ(links.posts.back(), "board_score=7/0");
  // No advance: nothing posted again.
  profile->GetDailyEvents().OnRaceEnd();
  EXPECT_EQ(links.posts.size(), 2u);

  // The restart keeps the rewarded score with the coins it paid: nothing is paid twice.
  links.served["score"] = {kEventLoaded, event};
  profile = Restart();
  ASSERT_EQ(profile->GetDailyEvents().GetActiveDailyEvents().size(), 1u);
  const DailyEvent& again = *profile->GetDailyEvents().GetActiveDailyEvents()[0];
  EXPECT_EQ(again.GetState()["currentLeagueChallengeRewardedScore"].asDouble(), 7.0);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 11);
  // The score still equals the saved rewarded score of 7, so no bracket lies between them. Without
  // that saved value the brackets at 4 and 7 would be crossed again from 0.
  profile->GetDailyEvents().OnRaceEnd();
  EXPECT_EQ(links.gifts.size(), 2u);
}

TEST_F(DailyEvents, AnEndedEventStartsItsRewardTaskOnceAndIsNoLongerSaved) {
  LiveEvent event = RunningEvent("ended");
  links.searchResults = {event};
  Mgr().Update(16);
  ASSERT_EQ(Mgr().GetActiveDailyEvents().size(), 1u);
  links.searchResults.clear();
  // The service still says "started" after the end: asked again only after a pause.
  links.serverTime = event.end + 10;
  links.served["ended"] = {kEventLoaded, event};
  // The first update loads the event and finds it not yet closed; the next two fall within the
  // pause and ask nothing.
  Mgr().Update(16);
  Mgr().Update(16);
  Mgr().Update(16);
  EXPECT_EQ(links.loads.size(), 1u);
  links.served["ended"].second.status = "closed";
  // 11 s pass the pause for asking again. The answer is now "closed", which starts the reward
  // task, and the update after that neither loads nor starts anything.
  links.deviceTime += 11;
  Mgr().Update(16);
  Mgr().Update(16);
  EXPECT_EQ(links.loads.size(), 2u);
  EXPECT_EQ(links.rewardTasks, std::vector<std::string>{"ended"});
  // The finished event stays in the active list and is only left out of the save. As it was the
  // sole event, the whole member is missing from the document, not merely empty.
  EXPECT_TRUE(Mgr().GetActiveDailyEvents()[0]->IsFinished());
  profile->MarkChanged("test");
  EXPECT_FALSE(SavedDocument().isMember("_dailyEvents"));
}

TEST_F(DailyEvents, SavedEventsReloadAndAnUnreachableNetworkIsPaced) {
  LiveEvent event = RunningEvent("kept", {{"_ChallengeObjective", kScored}});
  links.searchResults = {event};
  profile->SetStat(kScored, 2);
  Mgr().Update(16);
  const Json::Value saved = SavedDocument()["_dailyEvents"];
  ASSERT_TRUE(saved.isArray());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["currentLeagueEventId"].asString(), "kept");
  EXPECT_EQ(saved[0]["currentLeagueChallengeInitialScore"].asDouble(), 2.0);

  // Offline, the load fails at once: retried after 10 s, 20 s, ... or when the network returns.
  links.reachable = false;
  // The load is tried once while the profile loads, before any update, and this attempt opens the
  // first pause.
  profile = Restart();
  EXPECT_EQ(links.loads.size(), 1u);
  // The pauses double from one failed attempt to the next: 5 + 5 = 10 s, then 10 + 10 = 20 s, then
  // 39 + 1 = 40 s. The steps just before each limit show that nothing is asked too early.
  const struct {
    int64_t step;
    size_t loads;
  } kSteps[] = {{0, 1}, {5, 1}, {5, 2}, {10, 2}, {10, 3}, {39, 3}, {1, 4}};
  for (const auto& s : kSteps) {
    links.deviceTime += s.step;
    profile->GetDailyEvents().Update(16);
    EXPECT_EQ(links.loads.size(), s.loads) << links.deviceTime;
  }
  EXPECT_FALSE(profile->GetDailyEvents().GetActiveDailyEvents()[0]->IsFinished());
  links.reachable = true;
  links.served["kept"] = {kEventLoaded, event};
  // The clock has not moved since the fourth load, so it is the returned network that ends the
  // pause.
  profile->GetDailyEvents().Update(16);
  EXPECT_EQ(links.loads.size(), 5u);
  EXPECT_EQ(profile->GetDailyEvents().GetActiveDailyEvents()[0]->GetDailyEventCategory(), "dailyChallengeEvent_DE");

  // Reachable and still failing: dropped, and gone from the next save.
  links.served.clear();
  profile = Restart();
  EXPECT_TRUE(profile->GetDailyEvents().GetActiveDailyEvents()[0]->IsFinished());
  profile->MarkChanged("test");
  EXPECT_FALSE(SavedDocument().isMember("_dailyEvents"));
}

// Text must consist of digits only and fit into a signed 32-bit number; 2147483648 is refused
// instead of being cut to the maximum. A JSON number must be a whole one that is not negative.
// Zero is a valid amount.
TEST(DailyEventFees, OnlyPlainDecimalAmounts) {
  const struct {
    const char* json;
    bool ok;
    int32_t amount;
  } kCases[] = {{"\"500\"", true, 500}, {"\"0\"", true, 0}, {"\"-500\"", false, 0}, {"\"+5\"", false, 0},
                {"\"abc\"", false, 0}, {"\"5x\"", false, 0}, {"\"\"", false, 0}, {"\"2147483647\"", true, INT32_MAX},
                {"\"2147483648\"", false, 0}, {"\"99999999999\"", false, 0}, {"7", true, 7}, {"-7", false, 0},
                {"1.5", false, 0}, {"true", false, 0}, {"null", false, 0}};
  for (const auto& c : kCases) {
    int32_t amount = 0;
    EXPECT_EQ(ReadFeeAmount(ParseJson(c.json), &amount), c.ok) << c.json;
    if (c.ok) {
      EXPECT_EQ(amount, c.amount) << c.json;
    }
  }
}

}  // namespace
// The social data's update starts each failed award claim again once a minute, and only those.
TEST_F(DailyEvents, FailedAwardClaimsAreStartedAgainEveryMinute) {
  profile->AddPendingAward("failed");
  profile->FailPendingAward("failed");
  profile->AddPendingAward("running");
  // Keeps just the two ids of this test, so that reward tasks of other events would not disturb
  // the counts.
  const auto claims = [&] {
    std::vector<std::string> started;
    for (const std::string& id : links.rewardTasks) {
      if (id == "failed" || id == "running") started.push_back(id);
    }
    return started;
  };
  // The interval must be exceeded, not just reached: exactly kAwardRetryMs starts nothing and one
  // millisecond more does.
  profile->GetInventory().Update(PlayerProfile::kAwardRetryMs);
  EXPECT_TRUE(claims().empty()) << "not before a minute passed";
  profile->GetInventory().Update(1);
  EXPECT_EQ(claims(), std::vector<std::string>{"failed"});
  profile->GetInventory().Update(PlayerProfile::kAwardRetryMs / 2);
  EXPECT_EQ(claims().size(), 1u);
  // The count began anew at the last retry, so the two halves plus one millisecond pass the
  // interval once more.
  profile->GetInventory().Update(PlayerProfile::kAwardRetryMs / 2 + 1);
  EXPECT_EQ(claims(), (std::vector<std::string>{"failed", "failed"})) << "still failed: started again";
}

}  // namespace kovo::profile::testing
