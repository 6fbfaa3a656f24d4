#include <gtest/gtest.h>

#include "game/online/clan_manager.h"
#include "game/online/clan_player_link.h"
#include "game/online/game_clan_records.h"
#include "game/online/game_online_manager.h"
#include "game/online/online_game_config.h"
#include "game/online/tests/clan_test_support.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/recording_game_player.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online::testing {
namespace {

class GameOnlineClansTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    OnlineGameConfig::SetRoot(Json::Value());
    game.base = neighbours;
    game.config = &config;
    game.player = &player;
    game.monotonicMs = [] { return int64_t{1000000}; };
    game.isReachable = [] { return true; };
    game.showAlert = [](const std::string&, const std::string&, AlertFunctor*) {};
    game.printMilestone = [](const std::string&) {};
  }
  void TearDown() override {
    online.reset();
    OnlineGameConfig::SetRoot(Json::Value());
    OnlineManagerTest::TearDown();
  }
  template <class Condition>
  bool Until(Condition condition) {
    for (int frame = 0; frame < 3000 && !condition(); ++frame) {
      online->Update(33);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }

  HeldClanCalls calls;
  RecordingGamePlayer player;
  ConfigServiceUntilCampaigns config;
  GameOnlineNeighbours game;
  std::unique_ptr<GameOnlineManager> online;
};

TEST_F(GameOnlineClansTest, TheGameMakesItsClanManagerStartsItAtLoginAndSavesTheGamesProfile) {
  CacheDataCenter("eu-west");
  online = std::make_unique<GameOnlineManager>(game);
  EXPECT_EQ(online->GetClanManager(), nullptr);
  online->Init("standard", "", "");
  ClanManager* clans = online->GetClanManager();
  ASSERT_NE(clans, nullptr);
  ASSERT_NE(dynamic_cast<GameClanFactory*>(&clans->GetFactory()), nullptr) << "the game's records";
  ASSERT_TRUE(Until([&] { return online->IsOnlineStarted(); }));
  EXPECT_EQ(calls.MethodsText(), "") << "nothing before the login";

  framework.profile["_clan"]["id"] = "g1";
  framework.profileLoaded = true;
  ASSERT_TRUE(Until([&] { return online->IsLoggedIn(); }));
  EXPECT_EQ(calls.MethodsText(), "CAPA");
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  ASSERT_TRUE(calls.Answer("CAPA", settings));
  EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("QueryClan")), "{\"group_id\":\"g1\",\"language\":\"en\"}\n");
  ASSERT_TRUE(calls.Answer("QueryClan", ClanJson("g1", "anon:boss", {})));
  ASSERT_TRUE(calls.Answer("QueryMembership", false));
  const Json::Value saved = clans->GetPlayer().GetProfileMember("_clan");
  EXPECT_EQ(zkwebtools::CompactJson(saved),
            "{\"frame_id\":-1,\"id\":\"\",\"name\":\"\",\"palete_id\":-1,\"palete_id2\":-1,\"panel_id\":-1,"
            "\"rank\":-1,\"score\":0.0}\n");
  calls.Clear();
  online->Update(33);
  EXPECT_EQ(calls.MethodsText(), "") << "the per-frame update refreshes only after the interval";
}

}  // namespace
}  // namespace kovo::online::testing
