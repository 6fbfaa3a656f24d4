// The profile's online links against the online client's loopback services: the timers' server
// clock follows the social framework's clock and asks the server time through the online layer's
// task; the world-tournament rewards read the player's ranks from the leaderboard service through
// the real leaderboards, and a range that fails keeps the week.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/online/account_managers.h"
#include "game/online/framework_social_link.h"
#include "game/online/game_online_manager.h"
#include "game/online/gifts.h"
#include "game/online/task_thread.h"
#include "game/online/tests/account_test_links.h"
#include "game/profile/friend_tournaments.h"
#include "game/running/inventory_events.h"
#include "game/running/online_copy_loads.h"
#include "game/running/online_server_clock.h"
#include "game/running/social_live_ops_links.h"
#include "game/running/social_tournament_links.h"
#include "game/running/storage_online_copy.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "game/running/player_identity.h"
#include "game/profile/league.h"
#include "game/profile/player_profile.h"
#include "game/profile/server_timer.h"
#include "game/profile/tournament_weeks.h"
#include "social_framework/tests/leaderboard_answer_writer.h"

#include "social_framework/event.h"
#include "social_framework/friends.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "host/main_queue.h"
#include "social_framework/user_sns.h"
#include "social_framework/standard_profile.h"

// The loopback services find their script and the test PKI beside the online client's tests.
#pragma push_macro("KOVO_TEST_SOURCE_DIR")
#undef KOVO_TEST_SOURCE_DIR
// The two fixture headers expand this macro where they are included, so it is swapped just around
// them. The saved value comes back with the pop below, and the includes after it see this
// program's own test folder again.
#define KOVO_TEST_SOURCE_DIR OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "social_framework/tests/online/main_player_fixture.h"
#pragma pop_macro("KOVO_TEST_SOURCE_DIR")
#include "game/running/tests/storage_posts.h"
#include "game/online/online_game_config.h"
#include "game/online/tests/recording_online_managers.h"

namespace kovo::profile {
namespace {

using socialframework::OnlineService;
using testing::SentObject;
using testing::StoragePosts;
using socialframework::testing::RangeAnswerText;
using socialframework::testing::RangeElementText;

// A week is named by its Monday as day_month_year. This one is two weeks before the Monday the
// fixture's clock stands on, so its tournaments are over and its rewards can be due.
constexpr char kWeek[] = "06_05_2013";
// Midnight UTC of that Monday in Unix seconds. Server dates in these tests are seconds too, and a
// week is 604800 of them: the league event below runs from 1368403200 to 1369008000.
constexpr int64_t kMonday20May2013 = 1369008000;

// The game's catalogue of two world entry points and a friends one; the main player's standard
// profile counts as loaded (these tests do not load it).
class CatalogueLinks : public SocialTournamentLinks {
 public:
  bool IsStandardProfileLoaded() override { return true; }
  // The number in an entry is the tier that the prize table is searched with: Tour is paid from
  // nTier 1 and Race from nTier 2 of the fixture's configuration. Cup is there to show that world
  // rewards skip a friends entry, because no request for it may turn up in RangePaths.
  std::vector<TournamentEntryPoint> GetEntryPoints() override {
    return {{"Tour", "Harbour", 1, TournamentEntryPoint::kWorld, false},
            {"Cup", "Harbour", 1, TournamentEntryPoint::kFriends, false},
            {"Race", "Hills", 2, TournamentEntryPoint::kWorld, false}};
  }
};


// The game's pattern search stays out of these tests: no event is aimed at one client build.
class EventLinks : public SocialLiveOpsLinks {
 public:
  int32_t SearchPattern(const std::string&, const std::string&) override { return -1; }
};

// A league event of the social-graph service as it answers it: custom members, the attendees'
// group and a tournament with its leaderboard and one award.
std::string LeagueEventJson(const std::string& id, int64_t start = 1368403200, int64_t end = 1369008000) {
  // The members are chosen to land in different places of the parsed event. Names with a leading
  // underscore come back through FindAttribute, the attendees' id becomes the group id and is no
  // attribute, and the tournament block fills the leaderboard name and the award brackets.
  Json::Value event;
  event["id"] = id;
  event["name"] = "League week";
  event["description"] = "Race for points";
  event["category"] = "league1Event_ALL";
  // FormatServerDate gives the date without a zone mark, so the Z is added here. The load test
  // expects the parsed event to return the same seconds that went in, for example 1368403200.
  event["start_date"] = FormatServerDate(start) + "Z";
  event["end_date"] = FormatServerDate(end) + "Z";
  event["status"] = "started";
  event["_ChallengeObjective"] = "xp";
  // The bracket is a string holding JSON text, not a nested object, as custom members of an event
  // are plain attributes.
  event["_RewardBracket1"] = R"({"name": "coins", "value": "10", "requiredAmount": 40})";
  event["attendees"]["id"] = "grp-" + id;
  event["tournament"]["type"] = "weekly";
  event["tournament"]["leaderboard"]["name"] = "league_" + id;
  event["tournament"]["leaderboard"]["order"] = "desc";
  Json::Value award;
  // Two appends make the array [1, 3], first rank and then last rank. The parsed bracket must read
  // first 1 and last 3, so their order matters.
  award["rank_interval"].append(1);
  award["rank_interval"].append(3);
  Json::Value gift;
  gift["name"] = "coins";
  gift["value"] = "500";
  award["gifts"].append(gift);
  event["tournament"]["awards"].append(award);
  return Json::FastWriter().write(event);
}

// Sets a real PlayerProfile on the main player's loopback session. Tests script the service's
// answers first, then start an action on the profile or on the links, run frames until the answer
// has arrived, and finally read the service's log to see what was asked. The profile keeps
// pointers to the links and to the configuration held here, so those have to outlive it.
class OnlineProfileLinks : public socialframework::MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    // The leaderboard service gets a path prefix of its own on the loopback server. RangePaths
    // tells leaderboard requests from the rest of the log by that prefix.
    OnlineService::Get().SetLocate("leaderboard", OnlineService::Get().Base() + "/dunmere");
    // The block is dated 29 April while the rewards tested are those of 6 May: a dated block also
    // serves later weeks. Moving this date past 6 May would leave the tested week without these
    // prizes.
    Json::Value& world = config["tournamentBalancing"]["worldTournament"][0]["29_04_2013"];
    world.append(Tier(1, 3, 500, "coins"));
    world.append(Tier(2, 1, 7, "CASH"));
    profile = std::make_unique<PlayerProfile>();
    // The profile gets the address of the fixture's configuration and not a copy. A test can
    // therefore add members after SetUp, as the energy test does, and a later Load finds them.
    profile->SetConfigSource([this] { return &config; });
    profile->SetTournamentLinks(&links);
    // 100 seconds into Monday 20 May: the week of 13 May has just ended and the one of 6 May ended
    // a week earlier.
    profile->SetClock(kMonday20May2013 + 100);
  }
  // The profile goes first, while the links, the configuration and the base fixture's player it
  // may still reach exist.
  void TearDown() override {
    profile.reset();
    MainPlayer::TearDown();
  }
  // Builds one tier with a single paid position. Tier(1, 3, 500, "coins") pays 500 coins for rank
  // 3 of a tier 1 tournament and lists nothing for other ranks.
  static Json::Value Tier(int32_t tier, int32_t position, double prize, const char* currency) {
    Json::Value block;
    block["nTier"] = tier;
    Json::Value entry;
    entry["nPos"] = position;
    entry["prize"] = prize;
    entry["currency"] = currency;
    block["prizes"].append(entry);
    return block;
  }
  // The body is stored as a JSON string inside the answer, so the writer escapes its quotes and
  // line breaks. The text returned ends with the line break that FastWriter adds.
  static std::string Answer(const std::string& path, int status, const std::string& body) {
    Json::Value answer;
    answer["path"] = path;
    answer["status"] = status;
    answer["body"] = body;
    return Json::FastWriter().write(answer);
  }
  // Joins the answers into one JSON array and turns the line breaks between them into spaces.
  // Breaks inside a body are already escaped by the writer, so the replacement leaves the bodies
  // as they were. Answers are matched by path; several for one path are used up in the order
  // given, which the league search relies on.
  static void ScriptService(const std::vector<std::string>& answers) {
    std::string list = "[";
    for (size_t i = 0; i < answers.size(); ++i) list += (i ? "," : "") + answers[i];
    for (char& c : list) c = c == '\n' ? ' ' : c;
    OnlineService::Get().SetServiceAnswers(list + "]");
  }
  // The element's first number is the offset, counted from 0, and the second the rank, counted
  // from 1: RankAnswer(3) describes the player at offset 2 and rank 3, with a score of 1000.
  static std::string RankAnswer(int rank) {
    return RangeAnswerText({RangeElementText(rank - 1, rank, "me", 1000)});
  }
  // The game's frames: the framework, the online layer's tasks and the profile's live operations.
  void RunFramesUntil(const std::function<bool()>& done) {
    // The updates sit inside the predicate, so they run before the condition is tested, even when
    // it is true from the start. Tests use that to let frames pass with a predicate that just
    // returns true. The online tasks are updated ahead of the inventory, so an answer delivered in
    // a step is there for the profile's own update of 16 ms.
    RunUntil([&] {
      online::TaskThread::Get().Update();
      profile->GetInventory().Update(16);
      return done();
    });
  }
  // Lists the leaderboard requests as method and path, in the order the service logged them. rfind
  // with position 0 tests for the prefix alone, so a path that has the prefix further on does not
  // count.
  std::vector<std::string> RangePaths() {
    std::vector<std::string> paths;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      const std::string path = record["path"].asString();
      if (path.rfind("/dunmere/", 0) == 0) paths.push_back(record["method"].asString() + " " + path);
    }
    return paths;
  }

  CatalogueLinks links;
  EventLinks events;
  Json::Value config;
  // Declared after the links and the configuration, so it would be destroyed before them even
  // without the reset in TearDown.
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(OnlineProfileLinks, TheServerClockFollowsTheFrameworkClockAndAsksTheServer) {
  OnlineServerClock clock;
  // The framework's clock is shared by the process, and a login or an earlier test may have set
  // it. The reset gives the unknown state, in which the time reads 0.
  socialframework::Framework::GetServerClock().Reset();
  EXPECT_FALSE(clock.IsServerTimeKnown());
  EXPECT_EQ(clock.GetServerTimeNow(), 0);
  socialframework::Framework::GetServerClock().SyncTo(1767225600);
  EXPECT_TRUE(clock.IsServerTimeKnown());
  EXPECT_GE(clock.GetServerTimeNow(), 1767225600);
  // The synced clock keeps running, so the reading may lie a little past the value given; 5
  // seconds are allowed for a slow run.
  EXPECT_LE(clock.GetServerTimeNow(), 1767225600 + 5);

  // A running timer asks; the answer is the loopback service's date, on the game thread.
  ServerClock::Set(&clock);
  ServerTimer timer;
  timer.Start(60);
  // Start has queued its question by the time it returns. The clock must be the installed one
  // before the timer starts, or the question would not be counted here.
  ASSERT_EQ(clock.GetRequests().GetPendingCount(), 1u);
  // The request stays pending until the task thread's Update hands the answer over on this thread.
  // Without that Update the loop would see no change.
  RunUntil([&] {
    online::TaskThread::Get().Update();
    return clock.GetRequests().GetPendingCount() == 0;
  });
  EXPECT_FALSE(timer.IsRequestPending());
  EXPECT_FALSE(timer.GetBeginServerDate().empty());
  const int64_t begin = ParseServerDate(timer.GetBeginServerDate());
  // The begin date comes from the service's answer and is compared with this machine's wall clock,
  // not with the value passed to SyncTo above. Five seconds cover the round trip.
  EXPECT_LE(std::abs(begin - static_cast<int64_t>(std::time(nullptr))), 5);

  // A timer that goes away before its answer is not answered.
  {
    ServerTimer gone;
    gone.Start(60);
    EXPECT_EQ(clock.GetRequests().GetPendingCount(), 1u);
  }
  // The count falls from 1 to 0 with no frame run in between: it is the timer's destruction that
  // withdraws the request, not an answer.
  EXPECT_EQ(clock.GetRequests().GetPendingCount(), 0u);
  // The clock is a local object, so the process-wide pointer to it is cleared before it goes out
  // of scope.
  ServerClock::Set(nullptr);
}

// The gang state the profile's energy follows is the online configuration's, as the game online
// manager feeds it.
TEST_F(OnlineProfileLinks, TheEnergySettingsFollowTheOnlineConfigurationsGangState) {
  // The source captures this flag by reference, so changing the flag changes what the online
  // configuration answers without installing the sources again. They are replaced by empty ones at
  // the end, before the flag goes out of scope.
  bool inAGang = false;
  OnlineGameConfig::Sources sources;
  sources.inAGang = [&inAGang] { return inAGang; };
  OnlineGameConfig::GetInstance().SetSources(std::move(sources));
  config["energy"]["notInAGang"]["energyAmount"] = 5;
  config["energy"]["inAGang"]["energyAmount"] = 9;
  profile->SetLiveOpsLinks(&events);
  EXPECT_FALSE(events.IsInAGang());
  profile->Load();
  // With the flag false the notInAGang block applies, giving 5. After the flag changes and the
  // profile is loaded again, the inAGang block gives 9.
  EXPECT_EQ(profile->GetInventory().GetMaxEnergy(), 5);
  inAGang = true;
  EXPECT_TRUE(events.IsInAGang());
  profile->Load();
  EXPECT_EQ(profile->GetInventory().GetMaxEnergy(), 9);
  profile->SetLiveOpsLinks(nullptr);
  OnlineGameConfig::GetInstance().SetSources(OnlineGameConfig::Sources());
}

// A listener in the bridge's C style: the first argument is the pointer given at registration,
// here the test's vector. It stores the success flag and the network of each post.
int32_t RecordScorePost(void* posts, int32_t success, int32_t network) {
  static_cast<std::vector<std::pair<int32_t, int32_t>>*>(posts)->emplace_back(success, network);
  return 0;
}

// Gained experience goes to the Game Center leaderboard through the bridge while the Game Center
// player is signed in, and not once it has signed out.
TEST_F(OnlineProfileLinks, GainedXpIsPostedToGameCenterWhileItsPlayerIsSignedIn) {
  socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance();
  ASSERT_NE(bridge, nullptr);
  std::vector<std::pair<int32_t, int32_t>> posts;
  // The vector's address is both the data handed to the callback and the key for
  // UnregisterListener. It is a local, so it has to be unregistered before the test returns;
  // otherwise a later post would write into a dead object.
  bridge->RegisterEventListener(socialframework::SNS_POST_SCORE, 0, &RecordScorePost, &posts);
  profile->SetLiveOpsLinks(&events);
  profile->Load();
  // The session may already be signed in, so a login is started only if it is not. The wait after
  // it covers both cases.
  if (gameCenter->GetLoginStatus() != socialframework::User::LOGGED_IN) gameCenter->Login(0);
  RunFramesUntil([&] { return gameCenter->GetLoginStatus() == socialframework::User::LOGGED_IN; });
  ASSERT_EQ(gameCenter->GetLoginStatus(), socialframework::User::LOGGED_IN);
  profile->AddXp(40);
  // The submission answers on the main thread (this test runs without Game Kit: a failure).
  RunFramesUntil([&] {
    // The submission's answer is queued for the main thread, and the framework's own update does
    // not run that queue here. Without draining it, posts would stay empty and the wait could not
    // be fulfilled.
    kovo::host::DrainMainThreadQueue();
    return !posts.empty();
  });
  // This has to be a fatal check, since back() on an empty vector is undefined.
  ASSERT_FALSE(posts.empty()) << "the experience went to the Game Center board";
  EXPECT_EQ(posts.back().second, sociallib::CLIENT_SNS_GAME_CENTER);

  gameCenter->Logout();
  RunFramesUntil([&] { return gameCenter->GetLoginStatus() == socialframework::User::LOGGED_OUT; });
  ASSERT_EQ(gameCenter->GetLoginStatus(), socialframework::User::LOGGED_OUT);
  // Cleared after the logout has finished and before the next gain, so the post made while signed
  // in does not count against the signed-out case.
  posts.clear();
  profile->AddXp(40);
  // Nothing signals that a post was not made, so the test lets five frames pass and drains the
  // queue after each. A post wrongly sent would have the chance to be answered and recorded.
  for (int frame = 0; frame < 5; ++frame) {
    RunFramesUntil([] { return true; });
    kovo::host::DrainMainThreadQueue();
  }
  EXPECT_TRUE(posts.empty());
  bridge->UnregisterListener(&posts);
  profile->SetLiveOpsLinks(nullptr);
}

TEST_F(OnlineProfileLinks, WorldRewardsReadTheRanksFromTheLeaderboardService) {
  // The leaderboard name joins the entry point's two names and the week. Rank 3 in Tour meets tier
  // 1, position 3: 500 coins. Rank 1 in Race meets tier 2, position 1: 7 cash.
  ScriptService({Answer("/dunmere/leaderboards/desc/Tour_Harbour_06_05_2013/me", 200, RankAnswer(3)),
                 Answer("/dunmere/leaderboards/desc/Race_Hills_06_05_2013/me", 200, RankAnswer(1))});
  profile->SetWeekPendingRewards(kWeek);
  WorldTournamentRewards& rewards = profile->GetWorldTournamentRewards();
  RunFramesUntil([&] { return rewards.GetState() == WorldTournamentRewards::kRewardsPending; });
  ASSERT_EQ(rewards.GetState(), WorldTournamentRewards::kRewardsPending);
  // Two requests for three entry points, in the catalogue's order: the friends entry Cup is left
  // out.
  EXPECT_EQ(RangePaths(), (std::vector<std::string>{"GET /dunmere/leaderboards/desc/Tour_Harbour_06_05_2013/me",
                                                    "GET /dunmere/leaderboards/desc/Race_Hills_06_05_2013/me"}));
  std::vector<std::string> prizes;
  for (const auto& reward : rewards.GetPendingRewards()) {
    prizes.push_back(reward.prize.currency + " " + std::to_string(reward.prize.amount.asInt()));
  }
  // The rewards keep the order of the entry points and the currency's spelling from the
  // configuration, which is why one is in capitals.
  EXPECT_EQ(prizes, (std::vector<std::string>{"coins 500", "CASH 7"}));
  EXPECT_EQ(links.GetPendingRangeCount(), 0u);
  const int32_t cash = profile->GetInventory().GetCash();
  // Finding the rewards does not grant them; this call does, and it returns how many were granted.
  // The cash grows by 7, and the stored week becomes empty, which is the mark that no rewards are
  // due any more.
  EXPECT_EQ(rewards.ExecutePendingWorldTournanmentRewards(), 2);
  EXPECT_EQ(profile->GetInventory().GetCash(), cash + 7);
  EXPECT_EQ(profile->GetWeekPendingRewards(), "");
}

// One rank is answered and the other refused with status 500. The rank that did arrive must not
// lead to a partial reward: the pending list stays empty and the week stays stored.
TEST_F(OnlineProfileLinks, ARangeTheServiceRefusesKeepsTheWeek) {
  ScriptService({Answer("/dunmere/leaderboards/desc/Tour_Harbour_06_05_2013/me", 200, RankAnswer(3)),
                 Answer("/dunmere/leaderboards/desc/Race_Hills_06_05_2013/me", 500, "{}")});
  profile->SetWeekPendingRewards(kWeek);
  WorldTournamentRewards& rewards = profile->GetWorldTournamentRewards();
  // Idle with no pending range is also how things look before the first request goes out. Asking
  // for two logged requests as well keeps the loop from ending before the ranks were asked at all.
  RunFramesUntil([&] { return links.GetPendingRangeCount() == 0 && RangePaths().size() == 2 &&
                              rewards.GetState() == WorldTournamentRewards::kIdle; });
  EXPECT_EQ(rewards.GetState(), WorldTournamentRewards::kIdle);
  EXPECT_TRUE(rewards.GetPendingRewards().empty());
  EXPECT_EQ(profile->GetWeekPendingRewards(), kWeek);
}

TEST_F(OnlineProfileLinks, ALeaguesEventGroupIsJoinedOnTheSocialGraph) {
  links.JoinEventGroup("grp-7");
  // Joining gives no callback here, so the service's log is watched for a request that names the
  // group.
  RunUntil([] {
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["path"].asString().find("grp-7") != std::string::npos) return true;
    }
    return false;
  });
  bool asked = false;
  for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
    asked = asked || record["path"].asString().find("/groups/grp-7") != std::string::npos;
  }
  EXPECT_TRUE(asked);
  // No group without an id.
  const size_t before = OnlineService::Get().ServiceLog().size();
  links.JoinEventGroup("");
  EXPECT_EQ(OnlineService::Get().ServiceLog().size(), before);
}

TEST_F(OnlineProfileLinks, EventsAreLoadedAndSearchedThroughTheSocialGraph) {
  // The second answer is a refusal. Its callback is still called, with result 3 in place of 1 and
  // an event that carries the id asked for, so a caller can tell which load failed.
  ScriptService({Answer("/maravel/events/e-7", 200, LeagueEventJson("e-7")),
                 Answer("/maravel/events/e-gone", 404, "404")});
  std::vector<std::string> answers;
  LiveEvent loaded;
  events.LoadEvent("e-7", [&](int32_t result, const LiveEvent& event) {
    answers.push_back("e-7 " + std::to_string(result));
    loaded = event;
  });
  events.LoadEvent("e-gone", [&](int32_t result, const LiveEvent& event) {
    answers.push_back(event.id + " " + std::to_string(result));
  });
  RunUntil([&] { return answers.size() == 2; });
  // The two loads are independent and may be answered in either order, so the answers are sorted
  // before they are compared.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"e-7 1", "e-gone 3"}));
  EXPECT_EQ(loaded.id, "e-7");
  EXPECT_EQ(loaded.name, "League week");
  EXPECT_EQ(loaded.description, "Race for points");
  EXPECT_EQ(loaded.category, "league1Event_ALL");
  EXPECT_EQ(loaded.start, 1368403200);
  EXPECT_EQ(loaded.end, 1369008000);
  EXPECT_EQ(loaded.status, "started");
  EXPECT_EQ(loaded.groupId, "grp-e-7");
  ASSERT_NE(loaded.FindAttribute("_ChallengeObjective"), nullptr);
  EXPECT_EQ(*loaded.FindAttribute("_ChallengeObjective"), "xp");
  EXPECT_EQ(loaded.FindAttribute("attendees"), nullptr);
  EXPECT_TRUE(loaded.hasTournament);
  EXPECT_EQ(loaded.tournamentName, "league_e-7");
  ASSERT_EQ(loaded.awardBrackets.size(), 1u);
  EXPECT_EQ(loaded.awardBrackets[0].first, 1u);
  EXPECT_EQ(loaded.awardBrackets[0].last, 3u);
  ASSERT_EQ(loaded.awardBrackets[0].gifts.size(), 1u);
  EXPECT_EQ(loaded.awardBrackets[0].gifts[0].first, "coins");
  // The gift's value is kept as the JSON it came as, here a string, and not turned into a number.
  EXPECT_EQ(loaded.awardBrackets[0].gifts[0].second.asString(), "500");
  // The tournament in the framework's form, for the menus' Tournament objects.
  EXPECT_EQ(loaded.tournament["type"].asString(), "weekly");
  EXPECT_EQ(loaded.tournament["leaderboard"]["name"].asString(), "league_e-7");
  EXPECT_EQ(loaded.tournament["leaderboard"]["order"].asString(), "desc");
  EXPECT_EQ(loaded.tournament["awards"].size(), 1u);

  // A search of a category and status: the events found, in the service's order.
  ScriptService({Answer("/maravel/events", 200,
                        "[" + LeagueEventJson("e-8") + "," + LeagueEventJson("e-9") + "]")});
  std::vector<std::string> found;
  // -1 stands for no answer yet. The callback overwrites it with the result, and the loop below
  // waits for that.
  int32_t searched = -1;
  events.SearchEvents("league1Event_ALL", "started", [&](int32_t result, const std::vector<LiveEvent>& list) {
    searched = result;
    for (const LiveEvent& event : list) found.push_back(event.id + " " + event.groupId);
  });
  RunUntil([&] { return searched != -1; });
  EXPECT_EQ(searched, kEventLoaded);
  EXPECT_EQ(found, (std::vector<std::string>{"e-8 grp-e-8", "e-9 grp-e-9"}));
  bool askedCategory = false;
  for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
    // Exact comparison: the loads of single events have longer paths below this one, and their
    // queries hold no category to check.
    if (record["path"].asString() != "/maravel/events") continue;
    askedCategory = ostrum::testing::FormValue(record["query"].asString(), "category") == "league1Event_ALL";
  }
  EXPECT_TRUE(askedCategory);
  // Answered requests leave the list: two loads and one search were started, and none may remain.
  EXPECT_EQ(events.GetPendingCount(), 0u);
}

TEST_F(OnlineProfileLinks, AnEventWithoutATournamentHasNone) {
  Json::Value plain;
  plain["id"] = "e-1";
  plain["name"] = "Daily";
  ScriptService({Answer("/maravel/events/e-1", 200, Json::FastWriter().write(plain))});
  LiveEvent loaded;
  // -1 marks the callback as not yet called, so a failure result would end the wait too and then
  // show in the check after it.
  int32_t result = -1;
  events.LoadEvent("e-1", [&](int32_t answer, const LiveEvent& event) {
    result = answer;
    loaded = event;
  });
  RunUntil([&] { return result != -1; });
  EXPECT_EQ(result, kEventLoaded);
  EXPECT_FALSE(loaded.hasTournament);
  EXPECT_TRUE(loaded.awardBrackets.empty());
  // A caller can tell a missing tournament in three ways: the flag is false, the bracket list is
  // empty and the framework form is null.
  EXPECT_TRUE(loaded.tournament.isNull());
  EXPECT_EQ(loaded.groupId, "");
}

TEST_F(OnlineProfileLinks, LinksGoneBeforeTheirAnswersAnswerNobody) {
  ScriptService({Answer("/maravel/events/e-7", 200, LeagueEventJson("e-7"))});
  bool answered = false;
  {
    // The inner scope destroys the links while both requests are under way. The callbacks capture
    // a flag of the outer scope, so a call made by mistake afterwards would be seen.
    EventLinks gone;
    gone.LoadEvent("e-7", [&](int32_t, const LiveEvent&) { answered = true; });
    gone.SearchEvents("league1Event_ALL", "started", [&](int32_t, const std::vector<LiveEvent>&) { answered = true; });
    EXPECT_EQ(gone.GetPendingCount(), 2u);
  }
  // The answers still come back to the framework, so the test waits until its callback queue is
  // empty. Checking the flag earlier would show only that nothing had arrived yet.
  RunUntil([] { return socialframework::CallbackQueue::GetPendingCount() == 0; });
  EXPECT_FALSE(answered);
}

TEST_F(OnlineProfileLinks, TheLeagueFindsItsEventAndJoinsItsGroupOverTheWire) {
  // The league searches the unstarted events, then the started ones, and loads the one it keeps.
  // It runs while the server's time is inside the event.
  const int64_t now = std::time(nullptr);
  // 86400 is one day in seconds: the event began yesterday and ends in six days, a full week with
  // the present inside it. The fixed dates of the helper would give an event long over.
  const std::string running = LeagueEventJson("e-7", now - 86400, now + 6 * 86400);
  // The same search path has two answers, used in order: the first search finds nothing and the
  // second finds the event. The load's answer may stand first, as it has another path.
  ScriptService({Answer("/maravel/events/e-7", 200, running), Answer("/maravel/events", 200, "[]"),
                 Answer("/maravel/events", 200, "[" + running + "]")});
  profile->SetLiveOpsLinks(&events);
  profile->SetXp(1000);
  LeagueMgr& league = profile->GetLeague();
  // The league is updated by hand in each step, because its searches, its load and its change of
  // state are driven by Update. The wait ends when it has taken the event as its running one.
  RunUntil([&] {
    league.Update(16);
    return league.GetState() == LeagueMgr::kRunning;
  });
  ASSERT_EQ(league.GetState(), LeagueMgr::kRunning);
  EXPECT_EQ(league.GetLeagueLeaderboard().value_or(""), "league_e-7");
  // The running state does not mean that the join request has reached the service, so the log is
  // awaited separately.
  RunUntil([] {
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["path"].asString().find("/groups/grp-e-7") != std::string::npos) return true;
    }
    return false;
  });
  std::vector<std::string> searched;
  bool joined = false;
  for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
    const std::string path = record["path"].asString();
    if (path == "/maravel/events") {
      searched.push_back(ostrum::testing::FormValue(record["query"].asString(), "category"));
    }
    joined = joined || path.find("/groups/grp-e-7") != std::string::npos;
  }
  // Two entries show that an empty first search led to a second one in the same category.
  EXPECT_EQ(searched, (std::vector<std::string>{"league1Event_ALL", "league1Event_ALL"}));
  EXPECT_TRUE(joined);
}

// The friend tournaments against the social graph and the storage service: the main player's
// friends list as the framework loads it, their records read from their stored profiles.
class FriendTournamentsOnline : public OnlineProfileLinks {
 protected:
  void SetUp() override {
    OnlineProfileLinks::SetUp();
    // A fatal failure in the base SetUp returns from that function alone. Without this check the
    // login would go on with a half-built session.
    if (HasFatalFailure()) return;
    OnlineService& service = OnlineService::Get();
    service.SetLocate("storage", service.Base());
    service.ClearStore();
    LogInWithFacebook();
    // The login makes requests of its own. Both logs are emptied after it, so the counts in the
    // tests begin with the tests' own requests.
    service.ClearServices();
    service.ClearStore();
    Json::Value block;
    block["nTier"] = 1;
    // Prizes here are shares of the pot, unlike the fixed amounts of the world tournaments: half
    // for the first place and three tenths for the second.
    for (const auto& [position, share] : std::vector<std::pair<int, double>>{{1, 0.5}, {2, 0.3}}) {
      Json::Value entry;
      entry["nPos"] = position;
      entry["prize"] = share;
      block["prizes"].append(entry);
    }
    config["tournamentBalancing"]["friendTournament"][0]["06_05_2013"].append(block);
  }
  // One tournament's record as JSON. The player's saved data and the friends' stored profiles use
  // the same form, so both sides of a comparison are built with it.
  static std::string Record(uint32_t stash, uint32_t best) {
    Json::Value record;
    record["coinsStash"] = stash;
    record["bestScore"] = best;
    record["awardsCompleted"] = false;
    return Json::FastWriter().write(record);
  }
  // A friend's profile kept by the storage service, with its record of the key.
  static void PutFriend(const std::string& credential, const std::string& key, uint32_t stash, uint32_t best) {
    // The credential is written twice: once to file the item under its user, and once inside the
    // profile, where the client's read asks for it as a field and pairs the record with the
    // friend.
    Json::Value item;
    item["user"] = credential;
    item["profile"]["credential"] = credential;
    Json::Reader().parse(Record(stash, best), item["profile"]["_friendsTournaments"][key]);
    std::string text = Json::FastWriter().write(item);
    // Drops the line break that FastWriter puts at the end.
    text.pop_back();
    OnlineService::Get().StorePut(text);
  }
  // The exact path picks the reads of several users' profiles at once. Requests for the player's
  // own profile have longer paths and are left out.
  std::vector<Json::Value> ProfileReads() {
    std::vector<Json::Value> reads;
    for (const Json::Value& record : OnlineService::Get().StoreLog()) {
      if (record["path"].asString() == "/profiles") reads.push_back(record);
    }
    return reads;
  }
  // The checks in here are fatal ones, and they end just this helper. That is why its callers test
  // HasFatalFailure before going on.
  void LoadFriends() {
    socialframework::Loadable* friends = player->GetFriends();
    ASSERT_NE(friends, nullptr);
    friends->Load();
    RunUntil([&] { return friends->GetLoadState() != socialframework::Loadable::LOADING; });
    ASSERT_TRUE(friends->IsLoaded());
  }
};

TEST_F(FriendTournamentsOnline, APastWeekIsScoredAmongTheFriendsTheFrameworkLoaded) {
  const std::string past = "Cup_Harbour_13_05_2013";
  FriendTournamentManager& manager = profile->GetFriendTournaments();
  Json::Value saved;
  Json::Reader().parse(Record(100, 300), saved[past]);
  // The player's own record for the week: 100 coins staked and a best score of 300. The friends'
  // records put in later are measured against it.
  manager.Load(saved);

  // While the friends list is not loaded the scan waits and nothing is asked.
  std::vector<std::string> credentials{"stale"};
  // False means that the list is not loaded, which differs from a loaded list with nobody in it.
  // The manager must not take the first for the second, or it would score the week without the
  // friends.
  EXPECT_FALSE(links.GetFriendCredentials(&credentials));
  manager.Update();
  // Finished work of the links is handed over by this call. It is made here too, so that a read
  // wrongly started would not go unnoticed for lack of a step.
  links.RunCompletions();
  EXPECT_TRUE(ProfileReads().empty());

  ScriptService({Answer("/maravel/accounts/me/connections/friend", 200,
                        R"([{"credential": "facebook:f1"}, {"credential": "facebook:f2"}])")});
  LoadFriends();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(links.GetFriendCredentials(&credentials));
  EXPECT_EQ(credentials, (std::vector<std::string>{"facebook:f1", "facebook:f2"})) << "the list's order, replaced";

  PutFriend("facebook:f1", past, 200, 500);
  PutFriend("facebook:f2", past, 50, 100);
  // The same call as before, but the list is now loaded, so the scan goes on to read the friends'
  // records.
  manager.Update();
  std::vector<FriendTournamentManager::ResultPair> pairs;
  RunUntil([&] {
    links.RunCompletions();
    return manager.GetFriendResults(past, &pairs);
  });
  const std::vector<Json::Value> reads = ProfileReads();
  // Both friends are asked for in one request, with the credentials separated by a comma and the
  // fields cut down to the one week's record.
  ASSERT_EQ(reads.size(), 1u);
  const std::string query = reads[0]["query"].asString();
  EXPECT_EQ(ostrum::testing::FormValue(query, "credentials"), "facebook:f1,facebook:f2") << query;
  EXPECT_EQ(ostrum::testing::FormValue(query, "include_fields"), "credential,_friendsTournaments." + past) << query;
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].credential, "facebook:f1");
  EXPECT_EQ(pairs[0].record->GetBestScore(), 500u);
  EXPECT_EQ(pairs[1].record->GetCoinsStash(), 50u);
  // Behind f1 (500), ahead of f2 (100): second, three tenths of the pot of all three.
  int32_t position = 0;
  int32_t prize = 0;
  ASSERT_TRUE(manager.ComputeResult(past, &position, &prize));
  EXPECT_EQ(position, 2);
  // The pot is 100 + 200 + 50 = 350 coins, and the second place's share of 0.3 makes 105.
  EXPECT_EQ(prize, 105);
}

TEST_F(FriendTournamentsOnline, AnEmptyFriendsListIsReadyWithNoPairAndAsksNothing) {
  ScriptService({Answer("/maravel/accounts/me/connections/friend", 200, "[]")});
  LoadFriends();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::string> credentials{"stale"};
  ASSERT_TRUE(links.GetFriendCredentials(&credentials));
  EXPECT_TRUE(credentials.empty());
  FriendTournamentManager& manager = profile->GetFriendTournaments();
  manager.RefreshCurrentTournament("Cup_Harbour");
  // Starts with one element, so an empty list afterwards shows that the call replaced the contents
  // and did not merely leave them alone.
  std::vector<FriendTournamentManager::ResultPair> pairs(1);
  EXPECT_TRUE(manager.GetCurrentFriendResults("Cup_Harbour", &pairs));
  EXPECT_TRUE(pairs.empty());
  EXPECT_TRUE(ProfileReads().empty());
}

// The online copy against the storage service: the upload of the whole document, the restore
// count and the members of a restored document written into the standard profile.
class OnlineCopyOnline : public FriendTournamentsOnline {
 protected:
  // The profile gets a pointer to this copy. TearDown resets the profile before the fixture's
  // members are destroyed, so the pointer does not outlive its target.
  StorageOnlineCopy copy;
};

TEST_F(OnlineCopyOnline, TheDocumentAndTheRestoreCountReachTheStorageService) {
  profile->SetOnlineCopy(&copy);
  profile->SetXp(1234);
  profile->UploadProfile();
  RunFramesUntil([] { return !StoragePosts("/profiles/me/myprofile").empty(); });
  const std::vector<Json::Value> uploads = StoragePosts("/profiles/me/myprofile");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(ostrum::testing::FormValue(uploads[0]["body"].asString(), "operation"), "batch_set");
  Json::Value built;
  profile->BuildJson(built);
  // The whole document is compared, not just the experience: the upload must equal what BuildJson
  // gives for the unchanged profile.
  EXPECT_EQ(SentObject(uploads[0]), built);
  EXPECT_EQ(SentObject(uploads[0])["xp"].asInt(), 1234);

  profile->AddToOnlineRestoreCount();
  RunFramesUntil([] { return !StoragePosts("/profiles/me/myprofile/_restoreCount").empty(); });
  const std::vector<Json::Value> counts = StoragePosts("/profiles/me/myprofile/_restoreCount");
  ASSERT_EQ(counts.size(), 1u);
  // The count has a path of its own and is sent as an addition of 1. The service does the sum, so
  // the client need not know the present value.
  EXPECT_EQ(ostrum::testing::FormValue(counts[0]["body"].asString(), "operation"), "add");
  EXPECT_EQ(SentObject(counts[0]), Json::Value(1));
}

// The stored profile's deletion is answered on the game thread; a reset's replacement reaches the
// service after its deletion, holding only the restore count.
TEST_F(OnlineCopyOnline, TheDeletionAndTheResetsReplacementReachTheStorageServiceInOrder) {
  std::string answers = "[" + Answer("/profiles/me/myprofile/delete", 200, "{}") + "]";
  for (char& c : answers) c = c == '\n' ? ' ' : c;
  OnlineService::Get().SetStoreAnswers(answers);
  // Starts at 1 so that the expected 0 can come only from the callback.
  int32_t deleted = 1;
  bool answered = false;
  copy.DeleteStoredProfile([&](int32_t result) {
    deleted = result;
    answered = true;
  });
  RunFramesUntil([&] { return answered; });
  ASSERT_TRUE(answered);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(StoragePosts("/profiles/me/myprofile/delete").size(), 1u);

  // Empties the log of the deletion above, so the list of paths further down holds just the
  // reset's requests.
  OnlineService::Get().ClearStore();
  profile->SetOnlineCopy(&copy);
  profile->ResetProfile(player->GetAccountType());
  // The replacement is the later of the two writes. Once it is logged the deletion must be there
  // too, and the order can be checked.
  RunFramesUntil([] { return !StoragePosts("/profiles/me/myprofile").empty(); });
  std::vector<std::string> paths;
  for (const Json::Value& record : OnlineService::Get().StoreLog()) {
    if (record["method"].asString() == "POST") paths.push_back(record["path"].asString());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/profiles/me/myprofile/delete", "/profiles/me/myprofile"}));
  const std::vector<Json::Value> written = StoragePosts("/profiles/me/myprofile");
  ASSERT_EQ(written.size(), 1u);
  Json::Value expected;
  expected["_restoreCount"] = 1;
  EXPECT_EQ(SentObject(written[0]), expected);
  EXPECT_TRUE(profile->IsSavingDisabled());
}

TEST_F(OnlineCopyOnline, ARestoredDocumentsMembersReachTheStandardProfile) {
  socialframework::Framework::GetPellis()->ReleaseUserProfile();  // the login's copy: the load asks
  socialframework::StandardProfile* standard = player->GetStandardProfileObject();
  ASSERT_NE(standard, nullptr);
  std::string answers = "[" + Answer("/profiles/me/myprofile", 200, R"({"xp": 3})") + "]";
  for (char& c : answers) c = c == '\n' ? ' ' : c;
  OnlineService::Get().SetStoreAnswers(answers);
  standard->Load();
  RunUntil([&] { return standard->GetLoadState() != socialframework::Loadable::LOADING; });
  ASSERT_TRUE(standard->IsLoaded());
  profile->SetOnlineCopy(&copy);
  Json::Value restored;
  restored["xp"] = 1200;
  restored["_unknownToThisGame"] = "kept";
  restored["credential"] = "facebook:other";
  // Posts already in the log are counted first, so the check below is about the one save that the
  // restore adds.
  const size_t before = StoragePosts("/profiles/me/myprofile").size();
  socialframework::EventLog log;
  log.Listen<socialframework::Storable::EVENT_SAVED>(*standard);
  profile->ApplyJson(restored);
  EXPECT_EQ(profile->GetXp(), 1200);
  // One save of the member the profile writes, answered; the server's own and the unknown one are
  // not sent.
  RunUntil([&] { return log.events.size() == 1; });
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 1);
  // A second save would arrive later than the first, so twenty more frames pass before the count
  // is checked again.
  for (int frame = 0; frame < 20; ++frame) RunFramesUntil([] { return true; });
  EXPECT_EQ(log.events.size(), 1u);
  const std::vector<Json::Value> posts = StoragePosts("/profiles/me/myprofile");
  ASSERT_EQ(posts.size(), before + 1);
  const Json::Value last = SentObject(posts.back());
  EXPECT_EQ(last["xp"].asInt(), 1200);
  EXPECT_FALSE(last.isMember("_unknownToThisGame"));
  // A member that was not sent reads as an empty string, so this holds both when the credential is
  // absent and when it is the player's own.
  EXPECT_NE(last["credential"].asString(), "facebook:other");
  // The standard profile lives on after the test's local log, so the log is taken off its
  // listeners here.
  standard->UnregisterListener(&log);
}

// The visibility of the stored profile after a load of the online copy, over the wire: asked,
// and sent back with the members friends read made public only when the answer differed.
TEST_F(OnlineCopyOnline, TheVisibilityIsAskedAndSentBackOnlyWhenItDiffers) {
  const auto visibilityPosts = [] {
    std::vector<Json::Value> sent;
    for (const Json::Value& post : StoragePosts("/profiles/me/myprofile/visibility")) {
      Json::Value visibility;
      EXPECT_TRUE(Json::Reader().parse(ostrum::testing::FormValue(post["body"].asString(), "visibility"), visibility));
      sent.push_back(visibility);
    }
    return sent;
  };
  // Counts the questions, while the helper above collects what was sent back. A comparison that
  // ends without a post can be seen only through this count.
  const auto visibilityReads = [] {
    size_t reads = 0;
    for (const Json::Value& record : OnlineService::Get().StoreLog()) {
      reads += record["method"].asString() == "GET" && record["path"].asString() == "/profiles/me/myprofile/visibility";
    }
    return reads;
  };
  // Begins as an empty object, so what is added to it is exactly the set of members the profile
  // requires.
  Json::Value required(Json::objectValue);
  PlayerProfile::ApplyRequiredVisibility(&required);
  Json::Value stored = required;
  stored["xp"] = "private";
  stored["_mine"] = "private";
  // Two answers for one path: the first load gets the differing visibility, the second the
  // matching one.
  std::string answers = "[" + Answer("/profiles/me/myprofile/visibility", 200, Json::FastWriter().write(stored)) + "," +
                        Answer("/profiles/me/myprofile/visibility", 200, Json::FastWriter().write(required)) + "]";
  for (char& c : answers) c = c == '\n' ? ' ' : c;
  OnlineService::Get().SetStoreAnswers(answers);
  profile->SetOnlineCopy(&copy);
  Json::Value online;
  online["inventory"]["coins"] = 10;
  online["total_playtime"] = 5;
  online["_profileFormatVersion"] = PlayerProfile::kFormatVersion;
  ASSERT_EQ(profile->Load(&online), PlayerProfile::LoadResult::kLoaded);
  RunFramesUntil([&] { return !visibilityPosts().empty(); });
  ASSERT_EQ(visibilityPosts().size(), 1u);
  Json::Value expected = required;
  expected["_mine"] = "private";
  EXPECT_EQ(visibilityPosts()[0], expected) << "xp made public, the member it does not know kept";

  // The second answer matches: asked, nothing sent.
  ASSERT_EQ(profile->Load(&online), PlayerProfile::LoadResult::kLoaded);
  // The second question must have gone out before the absence of a post means anything. The fifty
  // frames that follow leave time for its answer and for a post wrongly made.
  RunFramesUntil([&] { return visibilityReads() == 2; });
  for (int frame = 0; frame < 50; ++frame) RunFramesUntil([] { return true; });
  EXPECT_EQ(visibilityPosts().size(), 1u);
}

// The live events' score post goes through the game's online manager (the one Find answers) to
// the leaderboard service, with the player's credential and licence plate; without a manager
// nothing is sent.
TEST_F(OnlineProfileLinks, TheLiveEventsScorePostReachesTheLeaderboardThroughTheGamesManager) {
  const auto posts = [] {
    std::vector<Json::Value> sent;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["method"].asString() == "POST" && record["path"].asString().rfind("/dunmere/leaderboards/", 0) == 0) {
        sent.push_back(record);
      }
    }
    return sent;
  };
  LogInWithFacebook();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(online::GameOnlineManager::Find(), nullptr);
  // With no manager installed this post is dropped and not kept for later: after the second post
  // the log must hold one entry, the one with the score of 1234.
  events.PostLeaderboardScore("weekly", 12.0f, 1);
  online::FrameworkSocialLink framework;
  online::RecordingOnlineManagers managers;
  online::GameOnlineNeighbours neighbours;
  neighbours.base.framework = &framework;
  neighbours.base.managers = &managers;
  {
    // The manager lives in a scope of its own, inside that of the framework link and the managers
    // it was given pointers to, so they outlive it. The frames run within the scope because the
    // request has to go out while it is installed.
    online::GameOnlineManager manager(neighbours);
    ASSERT_TRUE(online::GameOnlineManager::Install(&manager));
    profile->SetLicencePlateName("kovo 7");
    events.PostLeaderboardScore("weekly", 1234.9f, 3);
    RunFramesUntil([&] { return !posts().empty(); });
  }
  EXPECT_EQ(online::GameOnlineManager::Find(), nullptr) << "the manager removed itself";
  const std::vector<Json::Value> sent = posts();
  ASSERT_EQ(sent.size(), 1u) << "nothing before the manager was installed";
  EXPECT_EQ(sent[0]["path"].asString(), "/dunmere/leaderboards/desc/weekly/me");
  const std::string params = sent[0]["body"].asString();
  // The fraction is cut off and not rounded: 1234.9 is sent as 1234.
  EXPECT_EQ(ostrum::testing::FormValue(params, "score"), "1234");
  EXPECT_EQ(ostrum::testing::FormValue(params, "stars"), "3");
  // The plate was set as "kovo 7" and goes out in capitals.
  EXPECT_EQ(ostrum::testing::FormValue(params, "licensePlate"), "KOVO 7");
  EXPECT_EQ(ostrum::testing::FormValue(params, "_credential"), "facebook:fb1") << "the main player's credential";
}

// The game's loads of the online copy: the profile listens to the main player's standard profile
// and loads with its data when that load ends, which brings the copy's visibility up to date.
TEST_F(OnlineCopyOnline, TheStandardProfilesLoadLoadsTheProfileAndItsVisibility) {
  socialframework::Framework::GetPellis()->ReleaseUserProfile();  // the login's copy: the load asks
  socialframework::StandardProfile* standard = player->GetStandardProfileObject();
  ASSERT_NE(standard, nullptr);
  Json::Value stored;
  stored["xp"] = 4321;
  stored["total_playtime"] = 1000000;
  stored["inventory"]["coins"] = 77;
  stored["_profileFormatVersion"] = PlayerProfile::kFormatVersion;
  stored["total_transactions"] = 3;  // the service's count of the player's purchases
  Json::Value visibility(Json::objectValue);
  // Differs from the required visibility, so the load must end in a visibility post. The test uses
  // that post as its sign that the whole chain has run.
  visibility["xp"] = "private";
  std::string answers = "[" + Answer("/profiles/me/myprofile", 200, Json::FastWriter().write(stored)) + "," +
                        Answer("/profiles/me/myprofile/visibility", 200, Json::FastWriter().write(visibility)) + "]";
  for (char& c : answers) c = c == '\n' ? ' ' : c;
  OnlineService::Get().SetStoreAnswers(answers);
  profile->SetOnlineCopy(&copy);
  OnlineInventoryEvents inventoryEvents;  // as the running game installs them
  inventoryEvents.Install(*profile);
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  {
    OnlineCopyLoads loads(*profile);
    // Updating alone must not load the profile: its data comes with the end of the standard
    // profile's load, which has not been started.
    for (int frame = 0; frame < 3; ++frame) loads.Update();
    EXPECT_FALSE(profile->IsLoaded()) << "nothing loaded before the standard profile has";
    standard->Load();
    RunFramesUntil([&] { return !StoragePosts("/profiles/me/myprofile/visibility").empty(); });
    EXPECT_TRUE(profile->IsLoaded());
    EXPECT_EQ(profile->GetXp(), 4321);
    EXPECT_EQ(profile->GetInventory().GetCoins(), 77);
    // The purchases counted by the service are the tracking's, which the restrictions read.
    EXPECT_EQ(tracking::GameTrackingManager::GetInstance().GetPurchaseCount(), 3);
    const std::vector<Json::Value> sent = StoragePosts("/profiles/me/myprofile/visibility");
    ASSERT_EQ(sent.size(), 1u);
    Json::Value public_;
    ASSERT_TRUE(Json::Reader().parse(ostrum::testing::FormValue(sent[0]["body"].asString(), "visibility"), public_));
    EXPECT_EQ(public_["xp"].asString(), "public");
    // The player's account is a signed-in network's: its progression is reported as changed.
    EXPECT_EQ(sink.Of(35076).size(), player->GetAccountType() != 19 ? 1u : 0u);
    // One more update after the load has been handled. If it were taken for a new load, the counts
    // of visibility reads and of inventory reports below would be 2.
    loads.Update();
    for (int frame = 0; frame < 20; ++frame) RunFramesUntil([] { return true; });
    size_t reads = 0;
    for (const Json::Value& record : OnlineService::Get().StoreLog()) {
      reads += record["method"].asString() == "GET" && record["path"].asString() == "/profiles/me/myprofile/visibility";
    }
    EXPECT_EQ(reads, 1u) << "one load for the one load of the standard profile";
    EXPECT_EQ(sink.Of(51904).size(), 1u) << "one loaded inventory reported";
  }
  // Gone, the loads' listener is off the standard profile: a later load reaches nobody.
  profile->SetXp(5);
  // The cached user profile is released and the standard profile unloaded, so that Load really
  // runs again and ends with an event. The experience of 5 set just before would change if the
  // profile still listened.
  socialframework::Framework::GetPellis()->ReleaseUserProfile();
  standard->Unload();
  standard->Load();
  RunUntil([&] { return standard->GetLoadState() != socialframework::Loadable::LOADING; });
  EXPECT_EQ(profile->GetXp(), 5);
  // The inventory events are local to this test while the profile lives until TearDown, so the
  // inventory's pointer to them is cleared first.
  profile->GetInventory().SetEvents(nullptr);
}

// A load while the player is signed in to Facebook records that the player has connected to it,
// though the online copy said otherwise.
TEST_F(OnlineCopyOnline, ALoadSignedInToFacebookRecordsTheConnection) {
  LogInWithFacebook();
  ASSERT_FALSE(HasFatalFailure());
  socialframework::Framework::GetPellis()->ReleaseUserProfile();
  socialframework::StandardProfile* standard = player->GetStandardProfileObject();
  ASSERT_NE(standard, nullptr);
  Json::Value stored;
  stored["inventory"]["coins"] = 5;
  stored["_profileFormatVersion"] = PlayerProfile::kFormatVersion;
  // The stored value is the opposite of the expected one, so the true read at the end must come
  // from the signed-in state and not from the document.
  stored["_socialData"]["hasConnectedToFacebook"] = false;
  std::string answers = "[" + Answer("/profiles/me/myprofile", 200, Json::FastWriter().write(stored)) + "]";
  for (char& c : answers) c = c == '\n' ? ' ' : c;
  OnlineService::Get().SetStoreAnswers(answers);
  profile->SetOnlineCopy(&copy);
  OnlineInventoryEvents inventoryEvents;
  inventoryEvents.Install(*profile);
  tracking::test::RecordingSink& sink = tracking::test::ProcessTracking::Install().sink;
  OnlineCopyLoads loads(*profile);
  // Runs before the standard profile starts to load, so that the end of that load is noticed.
  loads.Update();
  standard->Load();
  RunFramesUntil([&] { return profile->IsLoaded(); });
  ASSERT_TRUE(profile->IsLoaded());
  EXPECT_EQ(profile->GetInventory().GetCoins(), 5);
  EXPECT_TRUE(profile->GetSocialData()["hasConnectedToFacebook"].asBool());
  // The signed-in account's state is reported before the loaded profile's inventory.
  ASSERT_NE(player->GetAccountType(), 19);
  // Other events may be recorded too, so the two of interest are filtered out in the order they
  // came. Comparing the full list also shows that each was reported once.
  std::vector<int32_t> order;
  for (const tracking::test::Recorded& event : sink.events) {
    if (event.id == 35076 || event.id == 51904) order.push_back(event.id);
  }
  EXPECT_EQ(order, (std::vector<int32_t>{35076, 51904}));
  profile->GetInventory().SetEvents(nullptr);
}

// The servers' restore commands in the secure inbox reach the profile the game installs through
// the account managers' gift listener: the profile asks the save manager for the customer-care
// save at the storage service through its online copy. Here the service refuses the message's
// token: nothing is restored and the command is spent and tracked.
TEST_F(OnlineCopyOnline, TheInboxsRestoreCommandsReachTheProfilesCloudRestores) {
  profile->SetOnlineCopy(&copy);
  ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
  // A value to recognise: it must still be there after both commands, as proof that nothing was
  // loaded over the profile.
  profile->SetXp(321);
  online::testing::ScriptedInbox inbox;
  online::testing::RecordingGiftOutlet outlet;
  // This local hides the fixture's member of the same name. The objects it points to are declared
  // before the account managers and so outlive them.
  online::AccountManagers::Links links;
  links.inbox = &inbox;
  links.outlet = &outlet;
  links.profile = profile.get();
  online::AccountManagers accounts(links);
  accounts.CreateManagers({}, {});
  online::InboxGiftListener* gifts = accounts.GetInboxGiftListener();
  ASSERT_NE(gifts, nullptr);
  for (const char* type : {"MandatoryRestoreSave", "OptionalRestoreSave"}) {
    SCOPED_TRACE(type);
    online::InboxMessage message;
    message.id = std::string("care-") + type;
    message.senderCredential = "zklive:care";
    message.secureType = type;
    message.data["type"] = type;
    message.data["version"] = "1";
    message.data["token"] = "care-token-refused";
    message.data["pellisSaveKey"] = "savegamelib.objects.care";
    message.data["key"] = "WlpaWlpaWlpaWlpaWlpaWg==";
    const size_t before = OnlineService::Get().StoreLog().size();
    // The outlet is shared by both passes of the loop; cleared here, it must hold exactly one
    // entry after each command.
    outlet.tracked.clear();
    ASSERT_TRUE(gifts->OnSecureMessage(message));
    // The request to the storage service goes out during later frames and not within
    // OnSecureMessage, so the log's growth is awaited.
    RunFramesUntil([&] { return OnlineService::Get().StoreLog().size() > before; });
    EXPECT_GT(OnlineService::Get().StoreLog().size(), before) << "the save manager asked the storage service";
    // A logged request is not yet an answered one. The frames let the refusal come back and the
    // command be tracked before the count is checked.
    for (int frame = 0; frame < 20; ++frame) RunFramesUntil([] { return true; });
    ASSERT_EQ(outlet.tracked.size(), 1u);
    EXPECT_EQ(outlet.tracked[0].action, online::GiftGranter::kActionRestore);
    EXPECT_EQ(profile->GetXp(), 321) << "a refused download restores nothing";
  }
  // Ends the managers while the inbox, the outlet and the profile they were linked to still exist.
  accounts.DestroyAll();
}

// The shown name and avatar follow the user the account's credentials point to: the anonymous
// player's text and digits before a login, then the Facebook user's own profile once loaded, else
// the main player's.
TEST_F(OnlineProfileLinks, TheShownNameAndAvatarComeFromTheAccountsNetworkUser) {
  EXPECT_TRUE(player->GetCredentialList().empty());
  // Without credentials the name is the given text followed by the player's number in five digits.
  EXPECT_EQ(GetCurrentPlayerName("Racer"), "Racer00001");
  EXPECT_EQ(GetCurrentPlayerAvatar(), player->GetAvatar());
  LogInWithFacebook();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(player->GetCredentialList(), std::vector<std::string>{"facebook:fb1"});
  // Only the main player's profile is filled at this point. The Facebook user is the one the
  // credentials name, but its profile is not loaded, so the name falls back to this one.
  player->GetProfileMaravel()->SetLoaded("Main player", "");
  ASSERT_FALSE(facebook->GetProfile()->IsLoaded());
  EXPECT_EQ(GetCurrentPlayerName("Racer"), "Main player") << "the network user's profile is not loaded";
  EXPECT_EQ(GetCurrentPlayerAvatar(), player->GetAvatar());
  // Now the network user's own profile is loaded too, and it takes precedence over the main
  // player's name, which is still set.
  facebook->GetProfileSNS()->SetLoaded("Fee Bee", "https://avatars.test/f.png");
  EXPECT_EQ(GetCurrentPlayerName("Racer"), "Fee Bee");
  EXPECT_EQ(GetCurrentPlayerAvatar(), facebook->GetAvatar());
}

}  // namespace
}  // namespace kovo::profile
