// The player's clan in the running game, through the online manager's clan manager with the
// game's clan records over the running world: a finished run publishes the weekly score of the
// player's own member, and the tracking names the player's clan as its gang.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/online/clan_manager.h"
#include "game/online/game_clan_records.h"
#include "game/running/running_clan_world.h"
#include "game/profile/player_profile.h"
#include "game/profile/race_stats.h"
#include "game/race/game_scoring.h"
#include "game/race/score_keeper.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/running/running_tracking_data.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

// The loopback services find their script and the test PKI beside the online layer's tests.
#pragma push_macro("KOVO_TEST_SOURCE_DIR")
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR ONLINE_TEST_SOURCE_DIR
#include "game/online/tests/clan_test_support.h"
#include "game/online/tests/online_manager_fixture.h"
#pragma pop_macro("KOVO_TEST_SOURCE_DIR")

namespace kovo::online::testing {
namespace {

// The online manager with the game's clan records over the running world.
class ClanOnlineManager : public TestOnlineManager {
 public:
  using TestOnlineManager::TestOnlineManager;
  ClanFactory* CreateClanFactory() override { return new GameClanFactory(&world); }
  RunningClanWorld world;
};

class RunningClanGame : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    // The tracking the clan manager feeds keeps its state in the test's folder.
    tracking::GameTrackingManager::GetInstance().Reset();
    tracking::GameTrackingManager::GetInstance().Configure(folder.Path() + "/", "");
    ASSERT_NE(users.GetPlayer(), nullptr);
    users.GetPlayer()->AddCredential("anon:me");
    CacheDataCenter("eu-west");
    online = std::make_unique<ClanOnlineManager>(neighbours);
    online->Init(Params());
    OnlineManager::SetInstance(online.get());
    clans = online->GetClanManager();
    ASSERT_NE(clans, nullptr);
  }
  void TearDown() override {
    OnlineManager::SetInstance(nullptr);
    online.reset();
    DestroyRaceScoreKeeper();
    tracking::GameTrackingManager::GetInstance().Reset();
    OnlineManagerTest::TearDown();
  }
  // The clan server on, then the player's stored clan g1 loaded with the player's own member
  // ("anon:me") and its weekly event scored by the metres covered.
  void LoadPlayersClan() {
    framework.profile["_clan"]["id"] = "g1";
    framework.profileLoaded = true;
    Json::Value settings(Json::objectValue);
    settings["server_enabled"] = true;
    clans->Start();
    ASSERT_TRUE(calls.Answer("CAPA", settings));
    Json::Value clan = ClanJson("g1", "anon:boss", {"anon:me"});
    clan["members"][1]["name"] = "Me";
    ASSERT_TRUE(calls.Answer("QueryClan", clan));
    ASSERT_NE(clans->GetOwnMember(), nullptr) << "the player's credential makes the member its own";
    Json::Value event = EventJson("e1", RaceStats::GetName(RaceStats::kMetersCovered));
    for (const char* bracket : {"_RewardBracket1", "_RewardBracket2", "_RewardBracket3"}) {
      event[bracket]["requiredAmount"] = 50000;
      event[bracket]["name"] = "cash";
      event[bracket]["value"] = "10";
    }
    ASSERT_TRUE(calls.Answer("QueryWeeklyObjetives", event));
    ASSERT_NE(clans->GetCurrentClan()->weeklyEvent, nullptr);
  }

  socialframework::UserManager users;
  HeldClanCalls calls;
  std::unique_ptr<ClanOnlineManager> online;
  ClanManager* clans = nullptr;
};

// A finished run's statistics are the weekly score of the player's own member, published under
// its name; the member keeps the score the server accepted, and the next run adds to it.
TEST_F(RunningClanGame, AFinishedRunPublishesThePlayersWeeklyScore) {
  LoadPlayersClan();
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ASSERT_NE(keeper, nullptr);
  keeper->Reset(nullptr);
  ASSERT_TRUE(keeper->GetRunStats().SetFloat(RaceStats::kMetersCovered, 1200.0, true));
  calls.Clear();

  ASSERT_TRUE(clans->PublishWeeklyScore());
  EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("PublishWeeklyScore")),
            "{\"display_name\":\"Me\",\"event_id\":\"e1\",\"group_id\":\"g1\",\"language\":\"en\","
            "\"leaderboard_id\":\"lb_e1\",\"score\":1200}\n");
  ASSERT_TRUE(calls.Answer("PublishWeeklyScore", true));
  EXPECT_FLOAT_EQ(clans->GetOwnMember()->score, 1200.0f);

  // The next run adds its metres to the member's score; a refused publication keeps it.
  keeper->Reset(nullptr);
  ASSERT_TRUE(keeper->GetRunStats().SetFloat(RaceStats::kMetersCovered, 300.0, true));
  ASSERT_TRUE(clans->PublishWeeklyScore());
  EXPECT_EQ(calls.Parameters("PublishWeeklyScore")["score"], 1500);
  ASSERT_TRUE(calls.Answer("PublishWeeklyScore", false));
  EXPECT_FLOAT_EQ(clans->GetOwnMember()->score, 1200.0f);
  EXPECT_EQ(calls.MethodsText(), "");
}

// The tracking's gang is the clan manager's clan of the player once it is loaded; before, the
// clan the profile cached.
TEST_F(RunningClanGame, TheTrackingsGangIsThePlayersClan) {
  tracking::RunningTrackingData running;
  profile::PlayerProfile profile;
  profile.SetCachedClan("old", "Cached");
  EXPECT_TRUE(running.AreOnlineServicesInitialised());
  EXPECT_EQ(running.GetGangId(), "old");
  LoadPlayersClan();
  EXPECT_EQ(profile.GetCachedClanId(), "g1") << "the loaded clan's summary is cached";
  profile.SetCachedClan("stale", "Stale");
  EXPECT_EQ(running.GetGangId(), "g1") << "the clan manager's clan comes first";
  EXPECT_EQ(running.GetGangName(), "Clan g1");

  tracking::test::RecordingSink sink;
  tracking::test::FakeClock clock;
  tracking::GameTrackingManager& manager = tracking::GameTrackingManager::GetInstance();
  manager.Reset();
  manager.Configure(folder.Path() + "/", "");
  manager.SetLinks(&running, &sink, &clock);
  manager.TrackInventoryStatus();
  // The manager keeps its links: the process's own go back in place of this test's.
  tracking::test::ProcessTracking::Install();
  manager.Reset();
  ASSERT_EQ(sink.Of(51904).size(), 1u);
  EXPECT_EQ(sink.Of(51904)[0].at(4), "s:g1");
  EXPECT_EQ(sink.Of(51904)[0].at(5), "s:Clan g1");
}

}  // namespace
}  // namespace kovo::online::testing
