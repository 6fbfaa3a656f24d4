#include <gtest/gtest.h>

#include "game/profile/league.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "game/profile/weekly_challenges.h"

namespace kovo::profile::testing {
namespace {

const char* kScored = "nearmiss";

class LiveWeeks : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = Start();
  }
  void TearDown() override {
    profile.reset();
    ProfileFiles::TearDown();
  }
  std::unique_ptr<PlayerProfile> Start() {
    auto next = MakeProfile();
    next->SetLiveOpsLinks(&links);
    next->SetTournamentLinks(&tournaments);
    next->Load();
    return next;
  }
  std::unique_ptr<PlayerProfile> Restart() {
    profile.reset();
    return Start();
  }
  WeeklyChallengesMgr& Weekly() { return profile->GetWeeklyChallenges(); }
  LeagueMgr& League() { return profile->GetLeague(); }
  RecordingLiveOps links;
  RecordingTournaments tournaments;
  std::unique_ptr<PlayerProfile> profile;
};

LiveEvent WeeklyEvent(const std::string& id) {
  LiveEvent event = RunningEvent(id, {{"_ChallengeObjective", kScored}});
  event.category = "weekly_events";
  event.hasTournament = true;
  event.tournamentName = "board_" + id;
  event.awardBrackets = {{1, 1, {{"coins", Json::Value("500")}, {"cash", Json::Value(5)}}},
                         {1, 10, {{"coins", Json::Value("50")}}},
                         {11, 4294967295u, {{"coins", Json::Value("1")}}}};
  return event;
}

TEST_F(LiveWeeks, WeeklyChallengeStartsAtTheFirstRaceAndPostsFromTheNext) {
  tournaments.profileLoaded = false;
  Weekly().Update(16);
  EXPECT_EQ(Weekly().GetState(), WeeklyChallengesMgr::kStart);
  links.searchResults = {WeeklyEvent("w1")};
  tournaments.profileLoaded = true;
  Weekly().Update(16);
  ASSERT_EQ(Weekly().GetState(), WeeklyChallengesMgr::kReady);
  EXPECT_EQ(links.searches.back(), "weekly_events/started");
  Weekly().Update(16);
  EXPECT_EQ(links.searches.size(), 1u);  // one search per run
  EXPECT_EQ(Weekly().GetChallengeName(), "Event w1");
  EXPECT_EQ(Weekly().GetChallengeTimeLeft(), 100000);
  profile->SetStat(kScored, 3);
  const int writes = files->writes;
  Weekly().OnRaceEnd();
  EXPECT_EQ(files->writes, writes + 1);
  EXPECT_TRUE(links.posts.empty());  // the first race after a new event posts nothing
  EXPECT_EQ(Weekly().GetSavedState()["currentChallengeId"].asString(), "w1");
  profile->SetStat(kScored, 10);
  const int posted = files->writes;
  Weekly().OnRaceEnd();
  EXPECT_EQ(links.posts, (std::vector<std::string>{"board_w1=7/0"}));
  EXPECT_EQ(files->writes, posted);  // a post saves nothing
  // Kept across a restart; a new run's search finds the same event and posts at once.
  profile = Restart();
  EXPECT_EQ(SavedDocument()["_weeklyChallenges"]["currentChallengeInitialScore"].asDouble(), 3.0);
  Weekly().Update(16);
  Weekly().OnRaceEnd();
  EXPECT_EQ(links.posts.back(), "board_w1=7/0");
}

// A saved id is read as text: a number names the event of that id, and the race posts from the
// saved start.
TEST_F(LiveWeeks, ANumericSavedChallengeIdNamesItsEvent) {
  links.searchResults = {WeeklyEvent("77")};
  Weekly().Update(16);
  ASSERT_EQ(Weekly().GetState(), WeeklyChallengesMgr::kReady);
  Json::Value saved;
  saved["currentChallengeId"] = 77;
  saved["currentChallengeInitialScore"] = 3.0;
  Weekly().Load(saved);
  profile->SetStat(kScored, 10);
  Weekly().OnRaceEnd();
  EXPECT_EQ(links.posts, (std::vector<std::string>{"board_77=7/0"}));
  EXPECT_EQ(Weekly().GetSavedState()["currentChallengeInitialScore"].asDouble(), 3.0) << "not started again";
}

TEST_F(LiveWeeks, WeeklyPrizesByBracketAndTheQuietStates) {
  // A race while the search runs changes nothing; a failed search leaves every default.
  links.searchResult = 0;
  Weekly().OnRaceEnd();
  Weekly().Update(16);
  EXPECT_EQ(Weekly().GetState(), WeeklyChallengesMgr::kNone);
  Weekly().OnRaceEnd();
  EXPECT_TRUE(Weekly().GetSavedState().isNull());
  EXPECT_EQ(Weekly().GetChallengeTimeLeft(), -1);
  EXPECT_EQ(Weekly().GetChallengeName(), "");
  Json::Value document;
  profile->BuildJson(document);
  EXPECT_FALSE(document.isMember("_weeklyChallenges"));  // an empty state is not written
  Weekly().Load(Json::Value(Json::objectValue));
  profile->BuildJson(document);
  EXPECT_FALSE(document.isMember("_weeklyChallenges"));

  profile = Restart();
  links.searchResult = kEventLoaded;
  links.searchResults = {WeeklyEvent("w2")};
  Weekly().Update(16);
  const struct {
    uint32_t position;
    std::vector<std::string> prizes;
  } kCases[] = {
      {1, {"coins 500", "cash 5", "coins 50"}},  // overlapping brackets both add
      {10, {"coins 50"}},                        // the last rank is inside
      {11, {"coins 1"}},                         // the first rank is inside
      {4294967295u, {"coins 1"}},
      {0, {}},
  };
  for (const auto& c : kCases) {
    std::vector<TournamentPrize> prizes;
    Weekly().GetPrizesForPosition(c.position, &prizes);
    std::vector<std::string> texts;
    for (const TournamentPrize& prize : prizes) texts.push_back(prize.currency + " " + prize.amount.asString());
    EXPECT_EQ(texts, c.prizes) << c.position;
  }
}

LiveEvent LeagueEvent(const std::string& id) {
  LiveEvent event = RunningEvent(id, {{"_ChallengeObjective", kScored},
                                      {"_RewardBracket1", R"({"coins": 1, "requiredAmount": 40})"},
                                      {"_RewardBracket2", R"({"coins": 10, "requiredAmount": 70})"}});
  event.category = "league1Event_DE";
  event.hasTournament = true;
  event.tournamentName = "league_" + id;
  event.groupId = "group_" + id;
  return event;
}

TEST_F(LiveWeeks, LeagueFindsScoresAndGrantsEachBracketOnce) {
  profile->SetXp(1000);
  links.searchResults = {LeagueEvent("L1")};
  League().Update(16);
  EXPECT_EQ(links.searches, (std::vector<std::string>{"league1Event_DE/unstarted", "league1Event_DE/started"}));
  ASSERT_EQ(League().GetState(), LeagueMgr::kRunning);
  EXPECT_EQ(tournaments.joined, (std::vector<std::string>{"group_L1"}));
  EXPECT_EQ(League().GetLeagueLeaderboard().value_or(""), "league_L1");
  // The objective advanced since joining; the per-index queries answer for index 0 only.
  profile->SetStat(kScored, 5);
  EXPECT_EQ(League().GetCurrentChallengeScore(0), 5);
  EXPECT_EQ(League().GetCurrentChallengeScore(1), 0);
  EXPECT_EQ(League().GetChallengeName(1), "");
  EXPECT_EQ(League().GetLeagueEventTimeLeft(0), 100000);
  EXPECT_EQ(League().GetLeagueEventTimeTotal(0), 200000);
  EXPECT_EQ(League().GetRewards(0).size(), 2u);
  EXPECT_TRUE(League().GetRewards(1).isNull());
  // Unchanged experience: nothing sent, 0 points.
  League().OnRaceEnd();
  EXPECT_TRUE(links.tracking.empty());
  EXPECT_EQ(League().GetCurrentLeaguePoints(), 0);
  const struct {
    int64_t xp;
    std::vector<std::string> posts;
    size_t gifts;
  } kRaces[] = {
      {1050, {"league_L1=50/0"}, 1},                   // bracket 1 crossed
      {1060, {"league_L1=50/0", "league_L1=60/0"}, 1}, // nothing crossed: posted, no grant
      {1100, {"league_L1=50/0", "league_L1=60/0", "league_L1=100/0"}, 2},
      {1100, {"league_L1=50/0", "league_L1=60/0", "league_L1=100/0"}, 2},  // no gain since
  };
  for (const auto& race : kRaces) {
    profile->SetXp(race.xp);
    League().OnRaceEnd();
    EXPECT_EQ(links.posts, race.posts) << race.xp;
    EXPECT_EQ(links.gifts.size(), race.gifts) << race.xp;
  }
  EXPECT_EQ(League().GetCurrentLeaguePoints(), 100);
  // After a restart the same brackets are not granted again.
  profile = Restart();
  links.served["L1"] = {kEventLoaded, LeagueEvent("L1")};
  League().Update(16);
  ASSERT_EQ(League().GetState(), LeagueMgr::kRunning);
  profile->SetXp(1101);
  League().OnRaceEnd();
  EXPECT_EQ(links.gifts.size(), 2u);
}

// The league's unstarted search answers the events that begin later: kept for the online layer's
// notifications.
TEST_F(LiveWeeks, LeagueKeepsTheEventsThatBeginLater) {
  links.unstartedResults = {LeagueEvent("L9")};
  League().Update(16);
  ASSERT_EQ(League().GetUnstartedEvents().size(), 1u);
  EXPECT_EQ(League().GetUnstartedEvents()[0].id, "L9");
}

TEST_F(LiveWeeks, LeagueChallengesSavedAndRestoredInOrder) {
  links.searchResults = {LeagueEvent("L1"), LeagueEvent("L2"), LeagueEvent("L3")};
  League().Update(16);
  ASSERT_EQ(League().GetChallenges().size(), 3u);
  EXPECT_EQ(League().GetCurrentChallengeScore(1), 0);
  Json::Value document;
  profile->BuildJson(document);
  const Json::Value& saved = document["_league"];
  EXPECT_EQ(saved["currentLeagueEventId"].asString(), "L1");
  ASSERT_EQ(saved["additionalLeagues"].size(), 2u);
  EXPECT_EQ(saved["additionalLeagues"][1]["currentLeagueEventId"].asString(), "L3");
  League().Load(saved);
  ASSERT_EQ(League().GetChallenges().size(), 3u);
  EXPECT_EQ(League().GetCurrentEventId(0), "L1");
  EXPECT_EQ(League().GetCurrentEventId(2), "L3");
  EXPECT_FALSE(League().GetChallenges()[0]->HasEvent());
  EXPECT_FALSE(League().GetChallenges()[0]->GetState().isMember("additionalLeagues"));
  EXPECT_EQ(League().GetState(), LeagueMgr::kStart);
  // A search that finds a saved one and a new one appends only the new one after the saved.
  links.served["L1"] = {kEventLoaded, LeagueEvent("L1")};
  League().Update(16);
  links.searchResults = {LeagueEvent("L2"), LeagueEvent("L4")};
  League().Restart();
  ASSERT_EQ(League().GetChallenges().size(), 4u);
  EXPECT_EQ(League().GetCurrentEventId(0), "L1");
  EXPECT_EQ(League().GetCurrentEventId(3), "L4");
  EXPECT_EQ(League().GetCurrentEventId(9), "");
  EXPECT_EQ(League().GetLeagueEventTimeLeft(9), -1);
}

TEST_F(LiveWeeks, LeagueEndedEventsWaitsAndFailures) {
  profile->SetXp(100);
  links.searchResults = {LeagueEvent("L1"), LeagueEvent("L2")};
  League().Update(16);
  profile->SetXp(130);
  // L1 has ended: its points are the last ones, the reward task takes it, L2 loads.
  links.serverTime = 1'200'000;
  LiveEvent ended = LeagueEvent("L1");
  ended.status = "ended";
  links.served["L1"] = {kEventLoaded, ended};
  links.served["L2"] = {kEventLoaded, LeagueEvent("L2")};
  League().Update(16);
  EXPECT_EQ(links.rewardTasks, (std::vector<std::string>{"L1"}));
  EXPECT_EQ(League().GetLastLeaguePoints(), 30);
  ASSERT_EQ(League().GetChallenges().size(), 1u);
  EXPECT_EQ(League().GetState(), LeagueMgr::kRunning);  // L2 still started
  // The last points survive a restart ("league_points_week").
  profile = Restart();
  EXPECT_EQ(League().GetLastLeaguePoints(), 30);

  // A load that fails with the network: the challenge is dropped, the search again in a minute.
  links.served.clear();
  League().Update(16);
  EXPECT_EQ(League().GetState(), LeagueMgr::kWaiting);
  EXPECT_TRUE(League().GetChallenges().empty());
  EXPECT_EQ(League().GetCountdown(), LeagueMgr::kDroppedEventMs);
  // The countdown: 1000 with dt 1000 leaves 0, then dt 1 searches.
  Json::Value none;
  League().Load(none);
  tournaments.profileLoaded = true;
  links.searchResults.clear();
  League().Update(16);  // state 0: nothing saved, the search finds nothing
  EXPECT_EQ(League().GetState(), LeagueMgr::kWaiting);
  EXPECT_EQ(League().GetCountdown(), LeagueMgr::kSearchAgainMs);
  League().Update(LeagueMgr::kSearchAgainMs - 1000);
  League().Update(1000);
  EXPECT_EQ(League().GetCountdown(), 0u);
  const size_t searches = links.searches.size();
  League().Update(1);
  EXPECT_EQ(links.searches.size(), searches + 1);
}

// The search goes on after the last challenge ends, and a saved challenge found leading the list
// without its event loads it instead of searching at every frame.
TEST_F(LiveWeeks, LeagueSearchesAfterTheLastEndedEventAndLoadsASavedChallengesEvent) {
  links.searchResults = {LeagueEvent("L1")};
  League().Update(16);
  ASSERT_EQ(League().GetState(), LeagueMgr::kRunning);
  links.serverTime = 1'200'000;
  LiveEvent ended = LeagueEvent("L1");
  ended.status = "ended";
  links.served["L1"] = {kEventLoaded, ended};
  links.searchResults.clear();
  size_t searches = links.searches.size();
  League().OnRaceEnd();
  EXPECT_EQ(links.rewardTasks, (std::vector<std::string>{"L1"}));
  EXPECT_TRUE(League().GetChallenges().empty());
  EXPECT_EQ(links.searches.size(), searches + 1) << "searched without waiting for the claim";
  EXPECT_EQ(League().GetState(), LeagueMgr::kWaiting);

  links.serverTime = 1'000'000;
  Json::Value saved;
  saved["currentLeagueEventId"] = "L5";
  League().Load(saved);
  links.searchResults = {LeagueEvent("L5"), LeagueEvent("L6")};
  links.served["L5"] = {kEventLoaded, LeagueEvent("L5")};
  League().Restart();
  searches = links.searches.size();
  for (int frame = 0; frame < 3; ++frame) League().Update(16);
  EXPECT_EQ(links.searches.size(), searches);
  EXPECT_EQ(League().GetState(), LeagueMgr::kRunning);
  ASSERT_EQ(League().GetChallenges().size(), 2u);
  EXPECT_TRUE(League().GetChallenges()[0]->HasEvent());
  EXPECT_EQ(League().GetCurrentEventId(0), "L5");
}

TEST_F(LiveWeeks, LeagueWithoutNetworkAndALeagueChange) {
  links.searchResults = {LeagueEvent("L1")};
  tournaments.profileLoaded = false;
  League().Update(16);  // waits for the player's online profile
  EXPECT_TRUE(links.searches.empty());
  EXPECT_EQ(League().GetState(), LeagueMgr::kStart);
  tournaments.profileLoaded = true;
  League().Update(16);
  Json::Value document;
  profile->BuildJson(document);
  // No network: the saved event is loaded again on the next frame, the state unchanged.
  links.reachable = false;
  League().Load(document["_league"]);
  League().Update(16);
  EXPECT_EQ(League().GetState(), LeagueMgr::kLoadingCurrent);
  const size_t loads = links.loads.size();
  League().Update(16);
  EXPECT_EQ(links.loads.size(), loads + 1);
  links.reachable = true;
  links.served["L1"] = {kEventLoaded, LeagueEvent("L1")};
  League().Update(16);
  League().Update(16);
  ASSERT_EQ(League().GetState(), LeagueMgr::kRunning);
  // A league change while running drops the challenge without a further reward and searches the
  // new league's events.
  profile->SetXp(1000);
  links.searchResults.clear();
  profile->GetInventory().AddLeagueRank(1);
  EXPECT_TRUE(League().GetChallenges().empty());
  EXPECT_EQ(links.searches.back(), "league2Event_DE/started");
  League().OnRaceEnd();
  EXPECT_TRUE(links.gifts.empty());
  // "league_points_week" reads the league's last points.
  Json::Value league;
  league["lastLeaguePoints"] = 7;
  League().Load(league);
  EXPECT_TRUE(profile->GetEventDefinition().IsRestrictionMet(ParseAttribute(R"(["league_points_week", ">=", 7])")));
  EXPECT_FALSE(profile->GetEventDefinition().IsRestrictionMet(ParseAttribute(R"(["league_points_week", ">=", 8])")));
}

// The saved members as an outside reader sees them: jq over the document of "save.enc".
TEST_F(LiveWeeks, TheSavedMembersReadWithJq) {
  profile->SetXp(200);
  links.searchResults = {LeagueEvent("L1"), LeagueEvent("L2")};
  League().Update(16);
  links.searchResults = {WeeklyEvent("w1")};
  Weekly().Update(16);
  Weekly().OnRaceEnd();
  profile->SetClock(1369008000);
  profile->GetFriendTournaments().GetCurrentTournament("Cup_Harbour").AddRun(25, 0);
  profile->SetXp(260);
  const std::string file = Path("document.json");
  PutFile("document.json", savemanager::testing::TextBytes(Json::writeString(Json::StreamWriterBuilder(),
                                                                             SavedDocument())));
  const struct {
    const char* filter;
    const char* output;
  } kCases[] = {
      {"._league.currentLeagueEventId", "L1\n"},
      {"._league.additionalLeagues | map(.currentLeagueEventId) | join(\",\")", "L2\n"},
      {"._league.currentLeagueEventInitialScore", "200\n"},
      {"._league | has(\"lastLeaguePoints\")", "true\n"},
      {"._weeklyChallenges.currentChallengeId", "w1\n"},
      {"._friendsTournaments.Cup_Harbour_20_05_2013 | [.coinsStash, .bestScore, .awardsCompleted] | join(\" \")",
       "25 0 false\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(savemanager::testing::RunOutput("jq -r '" + std::string(c.filter) + "' '" + file + "'"), c.output)
        << c.filter;
  }
}

}  // namespace
}  // namespace kovo::profile::testing
