/*
 * Runs the game online manager over scripted neighbours to check how it creates, starts and feeds
 * its clan manager. The clan world has to be set before Init, which makes the clan manager; the
 * login then sends the first clan request, and the tests answer the held requests one at a time.
 * Secure inbox messages take a second path, through the account managers' inbox watcher. The last
 * test checks the player identity on its own, without the manager.
 */
#include <gtest/gtest.h>

#include "game/online/account_managers.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_player_link.h"
#include "game/online/game_clan_records.h"
#include "game/online/game_online_manager.h"
#include "game/online/online_game_config.h"
#include "game/online/tests/clan_test_support.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/online_test_doubles.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/online/tests/account_test_links.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/user_manager.h"

namespace kovo::online::testing {
namespace {

class GameOnlineClansTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    // The config root is static and outlives a test, so it is emptied here and again in TearDown
    // to keep one test's settings out of the next.
    OnlineGameConfig::SetRoot(Json::Value());
    game.base = neighbours;
    game.config = &config;
    game.player = &player;
    // The clock stands still, so no refresh interval can elapse between frames, however many
    // updates a test runs.
    game.monotonicMs = [] { return int64_t{1000000}; };
    game.isReachable = [] { return true; };
    game.showAlert = [](const std::string&, const std::string&, AlertFunctor*) {};
    game.printMilestone = [](const std::string&) {};
  }
  void TearDown() override {
    // The manager holds pointers to the fixture's doubles and goes before the base fixture takes
    // down its own part.
    online.reset();
    OnlineGameConfig::SetRoot(Json::Value());
    OnlineManagerTest::TearDown();
  }
  // Runs manager updates until the condition holds; the result is false if it never did, hence the
  // ASSERT_TRUE around the calls.
  template <class Condition>
  bool Until(Condition condition) {
    return UpdateManagerUntil(*online, condition);
  }

  // Clan requests wait here until a test answers them by method name, so the state between two
  // steps of an exchange can be checked.
  HeldClanCalls calls;
  RecordingClanWorld world;
  RecordingGamePlayer player;
  RecordingConfigService config;
  GameOnlineNeighbours game;
  std::unique_ptr<GameOnlineManager> online;
};

TEST_F(GameOnlineClansTest, TheGameMakesItsClanManagerStartsItAtLoginAndSavesTheGamesProfile) {
  CacheDataCenter("eu-west");
  online = std::make_unique<GameOnlineManager>(game);
  EXPECT_EQ(online->GetClanManager(), nullptr);
  online->SetClanWorld(&world);
  online->Init("standard", "", "");
  ClanManager* clans = online->GetClanManager();
  ASSERT_NE(clans, nullptr);
  ASSERT_NE(dynamic_cast<GameClanFactory*>(&clans->GetFactory()), nullptr) << "the game's records";
  ASSERT_TRUE(Until([&] { return online->IsOnlineStarted(); }));
  EXPECT_EQ(calls.MethodsText(), "") << "nothing before the login";

  // The profile names its clan before it counts as loaded, because the login that follows starts
  // the clan requests from it.
  framework.profile["_clan"]["id"] = "g1";
  framework.profileLoaded = true;
  ASSERT_TRUE(Until([&] { return online->IsLoggedIn(); }));
  EXPECT_EQ(calls.MethodsText(), "CAPA");
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  // The requests form a chain: the CAPA answer with the server enabled leads to QueryClan for the
  // profile's g1, and that answer leads to QueryMembership.
  ASSERT_TRUE(calls.Answer("CAPA", settings));
  EXPECT_EQ(zkwebtools::CompactJson(calls.Parameters("QueryClan")), "{\"group_id\":\"g1\",\"language\":\"en\"}\n");
  ASSERT_TRUE(calls.Answer("QueryClan", ClanJson("g1", "anon:boss", {})));
  ASSERT_TRUE(calls.Answer("QueryMembership", false));
  // The player turned out not to be a member of g1, so the saved clan is the blank one: empty id
  // and name, -1 for the rank and the emblem ids, score 0.
  const Json::Value saved = clans->GetPlayer().GetProfileMember("_clan");
  EXPECT_EQ(zkwebtools::CompactJson(saved),
            "{\"frame_id\":-1,\"id\":\"\",\"name\":\"\",\"palete_id\":-1,\"palete_id2\":-1,\"panel_id\":-1,"
            "\"rank\":-1,\"score\":0.0}\n");
  calls.Clear();
  online->Update(33);
  EXPECT_EQ(calls.MethodsText(), "") << "the per-frame update refreshes only after the interval";
}

TEST_F(GameOnlineClansTest, WithoutAClanWorldTheGameHasNoClans) {
  online = std::make_unique<GameOnlineManager>(game);
  online->Init("standard", "", "");
  EXPECT_EQ(online->GetClanManager(), nullptr);
}

// The account managers' inbox watcher offers each secure message to the game's clan manager
// first: a clan notice changes the clan lists and is removed without reaching the other handlers;
// a message of another kind is left to them.
TEST_F(GameOnlineClansTest, SecureInboxMessagesReachTheClanManagerFirst) {
  CacheDataCenter("eu-west");
  ScriptedInbox inbox;
  AccountManagers accounts(AccountManagers::Links{.client = &client, .inbox = &inbox, .pool = &pool});
  // Stands for the other handlers. It returns false, so it records a message without claiming it,
  // and m2 can stay in the inbox.
  struct SecureRecorder : InboxListener {
    bool OnSecureMessage(const InboxMessage& message) override {
      seen.push_back(message.id);
      return false;
    }
    std::vector<std::string> seen;
  } others;
  game.base.managers = &accounts;
  game.stateStack = [] {
    StateStackView view;
    view.empty = false;
    view.topActive = true;
    view.topName = "GS_MainMenu";
    return view;
  };
  online = std::make_unique<GameOnlineManager>(game);
  // The account managers and the online manager refer to each other; the first link was given
  // through the neighbours, this one closes the circle before Init.
  accounts.SetOnlineManager(online.get());
  online->SetClanWorld(&world);
  online->Init("standard", "", "");
  ClanManager* clans = online->GetClanManager();
  ASSERT_NE(clans, nullptr);
  ASSERT_NE(accounts.GetInboxWatcher(), nullptr);
  accounts.GetInboxWatcher()->AddListener(&others);
  ASSERT_TRUE(Until([&] { return online->IsOnlineStarted(); }));
  framework.profileLoaded = true;
  ASSERT_TRUE(Until([&] { return online->IsLoggedIn(); }));
  Json::Value settings(Json::objectValue);
  settings["server_enabled"] = true;
  ASSERT_TRUE(calls.Answer("CAPA", settings));

  Json::Value payload(Json::objectValue);
  payload["msg"] = "New Clan Invite";
  payload["newRequestData"] = RequestJson("i1", "g2", true);
  InboxMessage notice;
  notice.id = "m1";
  notice.kind = ClanManager::kNoticeKind;
  notice.body = zkwebtools::CompactJson(NoticeBody(payload));
  InboxMessage other;
  other.id = "m2";
  other.kind = "gift";
  // Both messages carry the same clan payload, so the kind alone decides who gets them: m1 becomes
  // an invite, m2 goes to the recorder.
  other.body = notice.body;
  inbox.AddServerMessage(true, notice);
  inbox.AddServerMessage(true, other);
  // The test does not start the load itself: it waits until the updates have begun one for the
  // secure box, then finishes it with both messages.
  ASSERT_TRUE(Until([&] { return inbox.box(true).loading; }));
  inbox.Finish(true, true);

  ASSERT_EQ(clans->GetInvites().size(), 1u);
  EXPECT_EQ(clans->GetInvites()[0]->id, "i1");
  EXPECT_EQ(others.seen, std::vector<std::string>{"m2"}) << "the notice is the clan manager's alone";
  ASSERT_EQ(inbox.box(true).messages.size(), 1u);
  EXPECT_EQ(inbox.box(true).messages[0].id, "m2") << "the consumed notice is removed, the other kept";
  // The managers go before the links they use.
  online.reset();
}

TEST(ClanPlayerIdentityTest, ACredentialIsThePlayersOnlyThroughTheFrameworksMainPlayer) {
  QueueOnlySocialFramework framework;
  ClanPlayerStandardProfile player(framework, nullptr);
  EXPECT_FALSE(player.IsPlayer("anon:me")) << "no user manager: nobody is the player";
  // The user manager is not handed to the player; its existence alone changes the case, from no
  // manager to a main player without credentials.
  socialframework::UserManager users;
  EXPECT_FALSE(player.IsPlayer("anon:me")) << "a player without credentials";
  // An empty credential must not match a player who has none, or every blank id would pass as the
  // player.
  EXPECT_FALSE(player.IsPlayer(""));
}

}  // namespace
}  // namespace kovo::online::testing
