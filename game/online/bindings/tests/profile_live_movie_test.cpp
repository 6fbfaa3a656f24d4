// A menu movie compiled by Haxe reads the player's league and weekly challenge through
// "QF.Profile" as the league and events screens do, over the real profile's managers fed by the
// recording live-operation links: every answer before the events load, then a running league
// event (rank, points, score, texts, rewards) and a weekly challenge whose brackets share a
// position.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <json/reader.h>

#include "game/online/bindings/tests/profile_movie_fixture.h"
#include "game/profile/daily_challenges.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/user_manager.h"

namespace {

namespace pt = kovo::profile::testing;
using kovo::profile::DailyChallengesMgr;
using kovo::profile::LeagueMgr;
using kovo::profile::LiveEvent;
using kovo::profile::WeeklyChallengesMgr;

// Debug.trace gives one line per call, "label, text, number", and that is the form the tests
// compare. The externs return Dynamic, so a trace shows whatever the binding hands back, converted
// to text. The rewards are tested for null before they are indexed, because rewards[0] on a
// missing list would stop the movie. In prizes(), a null position makes the call with no argument
// at all, so the trace covers an omitted argument as well as 0 and -1.
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("QF.Profile.LeagueMgr") extern class LeagueMgr {
  public function new();
  public function GetCurrentLeaguePoints():Dynamic;
  public function GetLeagueRank():Dynamic;
  public function GetLeagueEventTimeLeft():Dynamic;
  public function GetLeagueEventTimeTotal():Dynamic;
  public function GetRewards():Dynamic;
  public function GetChallengeName():Dynamic;
  public function GetChallengeDescription():Dynamic;
  public function GetChallengeLongDescription():Dynamic;
  public function GetCurrentChallengeScore():Dynamic;
  public function GetCurrentLeagueEventCategory():Dynamic;
  public function GetBannerImage():Dynamic;
}
@:native("QF.Profile.WeeklyChallengesMgr") extern class WeeklyChallengesMgr {
  public function new();
  public function GetChallengeName():Dynamic;
  public function GetPrizesForPosition(?position:Dynamic):Dynamic;
  public function GetChallengeTimeLeft():Dynamic;
}
class Main {
  static function prizes(weekly:WeeklyChallengesMgr, position:Dynamic):String {
    var list:Array<Dynamic> = position == null ? weekly.GetPrizesForPosition() : weekly.GetPrizesForPosition(position);
    return "[" + list.map(function(p) return p.currency + "=" + p.prize).join(" ") + "]";
  }
  static function main() {
    var league = new LeagueMgr();
    Debug.trace("league", league.GetCurrentLeaguePoints() + " " + league.GetLeagueRank() + " " + league.GetCurrentChallengeScore(), 1);
    Debug.trace("times", league.GetLeagueEventTimeLeft() + " " + league.GetLeagueEventTimeTotal(), 2);
    Debug.trace("texts", "[" + league.GetChallengeName() + "][" + league.GetChallengeDescription() + "][" + league.GetChallengeLongDescription() + "][" + league.GetCurrentLeagueEventCategory() + "][" + league.GetBannerImage() + "]", 3);
    var rewards:Dynamic = league.GetRewards();
    Debug.trace("rewards", rewards == null ? "none" : rewards.length + " " + rewards[0].coins + " " + rewards[1].requiredAmount, 4);
    var weekly = new WeeklyChallengesMgr();
    Debug.trace("weekly", "[" + weekly.GetChallengeName() + "] " + weekly.GetChallengeTimeLeft(), 5);
    Debug.trace("prizes", prizes(weekly, 1) + " " + prizes(weekly, 10) + " " + prizes(weekly, 11) + " " + prizes(weekly, 0) + " " + prizes(weekly, null) + " " + prizes(weekly, -1), 6);
  }
}
)";

// Adds LoadEvents to the profile fixture. The league and the weekly challenge both take their
// event from links.searchResults, so they are started one after the other with the list replaced
// in between. A test that does not call LoadEvents sees the managers as they are before a search.
class ProfileLiveMovieTest : public kovo::online_bindings::test::ProfileMovieTest {
 protected:
  // Starts the league's event and the weekly challenge from the links' search results.
  void LoadEvents() {
    // The reward brackets are JSON text inside string attributes, not nested objects, so the
    // league has to parse them before the movie can read coins or requiredAmount. The movie reads
    // coins from the first bracket and requiredAmount from the second, which gives "2 1 70" for
    // two brackets.
    LiveEvent leagueEvent = pt::RunningEvent("L1", {{"_ChallengeObjective", "nearmiss"},
                                                    {"_bannerImage", "banner_l1.png"},
                                                    {"_RewardBracket1", R"({"coins": 1, "requiredAmount": 40})"},
                                                    {"_RewardBracket2", R"({"coins": 10, "requiredAmount": 70})"}});
    leagueEvent.category = "league1Event_DE";
    leagueEvent.hasTournament = true;
    leagueEvent.tournamentName = "league_L1";
    leagueEvent.groupId = "group_L1";
    // This document, not the plain fields above, is where the movie's league tournament gets its
    // type, order and award ranks: "desc" reads as not ascending, and the two intervals come out
    // as "1-3,4-10".
    Json::Reader().parse(R"({"type": "weekly", "leaderboard": {"name": "league_L1", "order": "desc"},
        "awards": [{"rank_interval": [1, 3]}, {"rank_interval": [4, 10]}]})",
                         leagueEvent.tournament);
    // The results must be in place before Update, since one Update call is expected to find the
    // event and bring the league to running.
    links.searchResults = {leagueEvent};
    profile->GetLeague().Update(16);
    // A failure here returns from LoadEvents, so the weekly event is not set up after a league
    // that did not start.
    ASSERT_EQ(profile->GetLeague().GetState(), LeagueMgr::kRunning);

    LiveEvent weeklyEvent = pt::RunningEvent("w1", {{"_ChallengeObjective", "nearmiss"}});
    weeklyEvent.category = "weekly_events";
    weeklyEvent.hasTournament = true;
    weeklyEvent.tournamentName = "board_w1";
    // Each bracket is first position, last position, then its prizes in order. Position 1 lies in
    // both 1-1 and 1-10, so it collects coins=500, cash=5 and coins=50; 10 gets only coins=50 and
    // 11 only coins=1. The last bracket ends at the largest unsigned 32-bit value, so a position
    // of -1 turned into unsigned would fall in it; the expected empty list for -1 rules that out.
    // One amount is a JSON string and the others may be numbers, yet both print bare.
    weeklyEvent.awardBrackets = {{1, 1, {{"coins", Json::Value("500")}, {"cash", Json::Value(5)}}},
                                 {1, 10, {{"coins", Json::Value("50")}}},
                                 {11, 4294967295u, {{"coins", Json::Value("1")}}}};
    // Replaces the league's event. The league is already running by now and is not updated again
    // here, so it does not see this list.
    links.searchResults = {weeklyEvent};
    profile->GetWeeklyChallenges().Update(16);
    ASSERT_EQ(profile->GetWeeklyChallenges().GetState(), WeeklyChallengesMgr::kReady);
  }
};

TEST_F(ProfileLiveMovieTest, BeforeTheEventsLoadEveryAnswerIsNotReady) {
  // The answers before loading are not all zero: the rank is 1, the times are -1 so that they
  // differ from an event with no time left, the texts are empty strings and the rewards are null.
  // The prize list is an empty array for each position asked, since prizes() calls map on it
  // without a null check.
  EXPECT_EQ(RunMovie(kProgram),
            "league, 0 1 0, 1\n"
            "times, -1 -1, 2\n"
            "texts, [][][][][], 3\n"
            "rewards, none, 4\n"
            "weekly, [] -1, 5\n"
            "prizes, [] [] [] [] [] [], 6\n");
}

TEST_F(ProfileLiveMovieTest, ARunningLeagueEventAndWeeklyChallenge) {
  LoadEvents();
  // The stat is the one named by the event's _ChallengeObjective, and it is set once the event
  // runs. It shows as the challenge score, 5, while the league points stay 0, so the two numbers
  // must not be mixed up.
  profile->SetStat("nearmiss", 5);
  EXPECT_EQ(RunMovie(kProgram),
            "league, 0 1 5, 1\n"
            "times, 100000 200000, 2\n"
            "texts, [Event L1][About L1][][league1Event_DE][banner_l1.png], 3\n"
            "rewards, 2 1 70, 4\n"
            "weekly, [Event w1] 100000, 5\n"
            "prizes, [coins=500 cash=5 coins=50] [coins=50] [coins=1] [] [] [], 6\n");
}

// GenerateNewChallenges runs before GetCurrentChallengeArray, so the "current" line shows what the
// generation left behind. views() prints the length, a colon, then text/progress/target/XP per
// challenge, with "-" for a null entry. It reads list.length directly, so both calls must answer
// an array, even an empty one.
constexpr const char kDailyProgram[] = R"(import zkuic.extensions.Debug;
@:native("QF.Profile.DailyChallengesMgr") extern class DailyChallengesMgr {
  public function new();
  public function GetCurrentChallengeArray():Dynamic;
  public function GenerateNewChallenges():Dynamic;
  public function GetChallengesCompletedToday():Dynamic;
  public function GetRewards():Dynamic;
  public function GetChallengeEventName():Dynamic;
  public function GetChallengeEventDescription():Dynamic;
  public function GetChallengeEventTimeLeft():Dynamic;
  public function GetChallengeEventTimeTotal():Dynamic;
  public function GetChallengeEventCategory():Dynamic;
}
class Main {
  static function views(list:Array<Dynamic>):String {
    return list.length + ":" + list.map(function(v) return v == null ? "-" : v.objectiveSTR + "/" + v.objectiveProgress + "/" + v.objectiveValue + "/" + v.rewardXP).join(" ");
  }
  static function main() {
    var daily = new DailyChallengesMgr();
    Debug.trace("event", "[" + daily.GetChallengeEventName() + "][" + daily.GetChallengeEventDescription() + "][" + daily.GetChallengeEventCategory() + "] " + daily.GetChallengeEventTimeLeft() + " " + daily.GetChallengeEventTimeTotal(), 1);
    var rewards:Dynamic = daily.GetRewards();
    Debug.trace("rewards", rewards == null ? "none" : rewards.length + " " + rewards[0].coins, 2);
    Debug.trace("generated", views(daily.GenerateNewChallenges()), 3);
    Debug.trace("current", views(daily.GetCurrentChallengeArray()) + " " + daily.GetChallengesCompletedToday(), 4);
  }
}
)";

TEST_F(ProfileLiveMovieTest, DailyChallengesBeforeTheEventLoads) {
  // With no challenges the lists print as "0:" with nothing after the colon, while the rewards are
  // null and print "none". The trailing 0 on the last line is the count completed today.
  EXPECT_EQ(RunMovie(kDailyProgram),
            "event, [][][] -1 -1, 1\n"
            "rewards, none, 2\n"
            "generated, 0:, 3\n"
            "current, 0: 0, 4\n");
}

TEST_F(ProfileLiveMovieTest, DailyChallengesOfAReadyEvent) {
  Json::Value config;
  // challengesPerDay sits among the challenges themselves and must not be taken for one. With two
  // a day and two candidates, both have to appear in the result.
  Json::Reader().parse(R"({"dailyChallenge": {"challengesPerDay": 2,
      "misses": {"objectiveSTR": "STR_DC_N_NEARMISSES", "objectiveValue": 2, "rewardXP": 30, "weight": 7},
      "meters": {"objectiveSTR": "STR_DC_N_METERS", "objectiveValue": 100, "rewardXP": 20, "weight": 5}}})",
                       config);
  // The source hands out the address of the local config, so config has to stay in scope for as
  // long as the movie may ask for challenges.
  profile->SetConfigSource([&config] { return &config; });
  DailyChallengesMgr::ReadySetup setup;
  setup.seedText = "2026-12-28";
  // Only the first reward bracket is filled, yet the movie counts three: the number of rewards is
  // that of the setup's brackets, not of those with content. It prints coins from the first one
  // only.
  Json::Reader().parse(R"({"coins": 7})", setup.brackets[0]);
  setup.event = pt::RunningEvent("challenge", {{"_ChallengeObjective", "daily"}});
  setup.leaderboard = "dailyBoard";
  // Puts the manager straight into its ready state from the setup, so this test needs neither
  // search results nor an Update call.
  profile->GetDailyChallenges().SetUpReady(setup);
  EXPECT_EQ(RunMovie(kDailyProgram),
            "event, [Event challenge][About challenge][dailyChallengeEvent_DE] 100000 200000, 1\n"
            "rewards, 3 7, 2\n"
            "generated, 2:STR_DC_N_NEARMISSES/0/2/30 STR_DC_N_METERS/0/100/20, 3\n"
            "current, 2:STR_DC_N_NEARMISSES/0/2/30 STR_DC_N_METERS/0/100/20 0, 4\n");
}

// The configuration comes from the online services: a target beyond the integer range shows as
// the largest integer, on the day's new challenges as on the current ones.
TEST_F(ProfileLiveMovieTest, DailyChallengeNumbersBeyondTheIntegerRangeSaturate) {
  Json::Value config;
  // Both ends are covered: 1e12 as the target must read 2147483647, and -1e12 as the XP must read
  // -2147483648. With a single candidate and one challenge a day, the drawn challenge is known.
  Json::Reader().parse(R"({"dailyChallenge": {"challengesPerDay": 1,
      "misses": {"objectiveSTR": "STR_DC_N_NEARMISSES", "objectiveValue": 1e12, "rewardXP": -1e12, "weight": 7}}})",
                       config);
  profile->SetConfigSource([&config] { return &config; });
  DailyChallengesMgr::ReadySetup setup;
  setup.seedText = "2026-12-28";
  setup.event = pt::RunningEvent("challenge", {{"_ChallengeObjective", "daily"}});
  profile->GetDailyChallenges().SetUpReady(setup);
  // Only the two lines that carry the large numbers are searched for. The rewards line is left
  // unchecked, as this setup fills no bracket.
  const std::string traces = RunMovie(kDailyProgram);
  EXPECT_NE(traces.find("generated, 1:STR_DC_N_NEARMISSES/0/2147483647/-2147483648, 3\n"), std::string::npos) << traces;
  EXPECT_NE(traces.find("current, 1:STR_DC_N_NEARMISSES/0/2147483647/-2147483648 0, 4\n"), std::string::npos) << traces;
}

// board() and tournament() print "none" for null, so one program serves both before and after
// loading. A tournament prints as type/board/ascending/award ranks, and an empty award list leaves
// nothing after the last slash.
constexpr const char kBoardsProgram[] = R"(import zkuic.extensions.Debug;
@:native("Online.SocialFramework.Leaderboard") extern class Leaderboard {
  public function GetName():Dynamic;
  public function IsAscendent():Dynamic;
  public function IsGlobal():Dynamic;
}
@:native("Online.SocialFramework.TournamentAward") extern class TournamentAward {
  public function GetStartRank():Dynamic;
  public function GetEndRank():Dynamic;
}
@:native("Online.SocialFramework.Tournament") extern class Tournament {
  public function GetType():Dynamic;
  public function GetLeaderboardId():Dynamic;
  public function GetLeaderboardIsAscendent():Dynamic;
  public function GetAwards():Array<TournamentAward>;
}
@:native("QF.Profile.LeagueMgr") extern class LeagueMgr {
  public function new();
  public function GetLeagueLeaderboard():Leaderboard;
  public function GetLeagueTournament():Tournament;
}
@:native("QF.Profile.WeeklyChallengesMgr") extern class WeeklyChallengesMgr {
  public function new();
  public function GetLeaderboard():Leaderboard;
}
@:native("QF.Profile.DailyChallengesMgr") extern class DailyChallengesMgr {
  public function new();
  public function GetChallengeLeaderboard():Leaderboard;
  public function GetChallengeTournament():Tournament;
}
class Main {
  static function board(b:Leaderboard):String {
    return b == null ? "none" : b.GetName() + "/" + b.IsAscendent() + "/" + b.IsGlobal();
  }
  static function tournament(t:Tournament):String {
    if (t == null) return "none";
    return t.GetType() + "/" + t.GetLeaderboardId() + "/" + t.GetLeaderboardIsAscendent() + "/" +
           t.GetAwards().map(function(a) return a.GetStartRank() + "-" + a.GetEndRank()).join(",");
  }
  static function main() {
    var league = new LeagueMgr();
    var daily = new DailyChallengesMgr();
    Debug.trace("league", board(league.GetLeagueLeaderboard()) + " " + tournament(league.GetLeagueTournament()), 1);
    Debug.trace("weekly", board(new WeeklyChallengesMgr().GetLeaderboard()), 2);
    Debug.trace("daily", board(daily.GetChallengeLeaderboard()) + " " + tournament(daily.GetChallengeTournament()), 3);
    // Two calls give two objects over the same board.
    Debug.trace("again", board(league.GetLeagueLeaderboard()) + " " + tournament(league.GetLeagueTournament()), 4);
  }
}
)";

// The boards and tournaments of the live operations, as the league, weekly and daily screens load
// their standings: none before the events load, then the social framework's board of each name and
// a tournament of each event's.
class ProfileLiveBoardsTest : public ProfileLiveMovieTest {
 protected:
  // Neither manager is passed to the profile; the tests rely on them existing while the movie
  // runs. As fixture members they are built before SetUp and destroyed after TearDown, so they
  // outlive the profile.
  socialframework::UserManager users;
  socialframework::LeaderboardManager boards;
};

TEST_F(ProfileLiveBoardsTest, NoBoardOrTournamentBeforeTheEventsLoad) {
  EXPECT_EQ(RunMovie(kBoardsProgram),
            "league, none none, 1\n"
            "weekly, none, 2\n"
            "daily, none none, 3\n"
            "again, none none, 4\n");
}

TEST_F(ProfileLiveBoardsTest, TheBoardsAndTournamentsOfTheLoadedEvents) {
  LoadEvents();
  // The league's event carries its tournament in the framework's form; the daily event only its
  // name.
  DailyChallengesMgr::ReadySetup setup;
  setup.seedText = "2026-12-28";
  setup.event = pt::RunningEvent("challenge", {{"_ChallengeObjective", "daily"}});
  // With a name but no tournament document, the movie still gets a tournament object: its type is
  // empty, its board is the tournament name, it reads as ascending and it has no awards, hence
  // "/daily_challenge/true/".
  setup.event.hasTournament = true;
  setup.event.tournamentName = "daily_challenge";
  // The daily board is named by this field, not by the event's tournament name, so the board
  // prints "dailyBoard" while the tournament beside it prints "daily_challenge".
  setup.leaderboard = "dailyBoard";
  profile->GetDailyChallenges().SetUpReady(setup);
  // The league and weekly boards take their events' tournament names. The "again" line repeats the
  // league's calls and must match the first line; it adds no board, so three names leave three
  // boards in the manager.
  EXPECT_EQ(RunMovie(kBoardsProgram),
            "league, league_L1/false/true weekly/league_L1/false/1-3,4-10, 1\n"
            "weekly, board_w1/false/true, 2\n"
            "daily, dailyBoard/false/true /daily_challenge/true/, 3\n"
            "again, league_L1/false/true weekly/league_L1/false/1-3,4-10, 4\n");
  // The boards are the leaderboard manager's, one per name.
  EXPECT_EQ(boards.GetGlobalBoards().size(), 3u);
}

}  // namespace
