// The friends manager over the social framework's friends lists and the online client's social
// graph, against the client's loopback services: the main player's connections, the Game Center
// user's friends through the bridge, the user search and the connections made and deleted.

// The framework's fixture finds the client's services beside the client's own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "social_framework/tests/online/main_player_fixture.h"

#include "game/online/account_managers.h"
#include "game/online/framework_friends_list.h"
#include "game/online/friends_manager.h"
#include "game/online/tests/online_client_reset.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "social_framework/friends.h"

#include <mutex>
#include "game/online/tests/recording_online_managers.h"

namespace kovo::online {
namespace {

using ostrum::testing::OnlineService;

constexpr char kConnections[] = "/maravel/accounts/me/connections/friend";

std::string OneLine(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

Json::Value Scripted(int status, const std::string& body) {
  Json::Value answer;
  answer["path"] = kConnections;
  answer["status"] = status;
  answer["body"] = body;
  return answer;
}

class RecordingFriendsListener : public FriendsListener {
 public:
  explicit RecordingFriendsListener(std::vector<std::string>* calls) : calls_(calls) {}
  void OnFriendsLoaded(FriendsListLink* list) override {
    std::string ids;
    for (const std::string& id : list->GetIds()) ids += (ids.empty() ? "" : ",") + id;
    calls_->push_back("loaded " + ids);
  }
  void OnFriendsLoadFailed() override { calls_->push_back("failed"); }
  void OnFriendsLoading() override { calls_->push_back("loading"); }

 private:
  std::vector<std::string>* calls_;
};

class FrameworkFriends : public socialframework::MainPlayer {
 protected:
  void SetUp() override {
    // The main player starts the online client itself: none an earlier case left may be starting.
    testing::EndOnlineClient();
    MainPlayer::SetUp();
    if (HasFatalFailure()) return;
    LogInWithFacebook();
    OnlineService::Get().ClearServices();
  }
  void TearDown() override {
    manager.reset();
    pool.Shutdown();
    MainPlayer::TearDown();
  }
  static void ScriptConnections(const std::vector<Json::Value>& answers) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& answer : answers) list.append(answer);
    OnlineService::Get().SetServiceAnswers(OneLine(list));
  }
  void GameCenterFriends(const std::vector<std::string>& ids) {
    wrappers[socialframework::kGameCenter]->answers[sociallib::SNS_REQUEST_TYPE_FRIENDS].strings = ids;
  }
  // The manager over the game's two lists; its add-friend calls are recorded by target.
  void MakeManager() {
    FriendsManager::Links links;
    links.friends = &friends;
    links.gameCenterFriends = &gameCenter;
    links.pool = &pool;
    links.gameCenterUserId = [] { return std::string("gc1"); };
    links.createConnection = [this](const Json::Value& request) {
      std::lock_guard<std::mutex> lock(mutex);
      connected.push_back(request["target_credential"].asString());
      return 0;
    };
    manager = std::make_unique<FriendsManager>(links);
    manager->AddListener(std::make_unique<RecordingFriendsListener>(&calls));
  }
  std::vector<std::string> Connected() {
    std::lock_guard<std::mutex> lock(mutex);
    return connected;
  }

  FrameworkFriendsList friends{FrameworkFriendsList::Whose::kMainPlayer};
  FrameworkFriendsList gameCenter{FrameworkFriendsList::Whose::kGameCenter};
  TaskThread pool;
  std::unique_ptr<FriendsManager> manager;
  std::vector<std::string> calls;
  std::mutex mutex;
  std::vector<std::string> connected;
};

// Without the framework's users either list reads as unloaded and empty, and a load fails at once.
TEST(FrameworkFriendsListTest, WithoutTheUserALoadFailsAtOnce) {
  ASSERT_EQ(socialframework::UserManager::GetInstance(), nullptr);
  for (const auto whose : {FrameworkFriendsList::Whose::kMainPlayer, FrameworkFriendsList::Whose::kGameCenter}) {
    FrameworkFriendsList list(whose);
    std::vector<bool> ends;
    list.SetLoadListener([&ends](bool success) { ends.push_back(success); });
    EXPECT_EQ(list.GetLoadStatus(), FriendsListLink::kUnloaded);
    list.Load();
    EXPECT_EQ(ends, std::vector<bool>({false}));
    EXPECT_TRUE(list.GetIds().empty());
    list.Unload();
  }
}

// The main player's list loads at the start; its end reaches the listeners with the friends'
// credentials, or as a failure; after a failure the next start loads again only once unloaded.
TEST_F(FrameworkFriends, TheMainPlayersListLoadsAtStartAndTellsTheListeners) {
  struct Case {
    int status;
    const char* body;
    std::vector<std::string> calls;
    int32_t loadStatus;
  };
  const std::vector<Case> cases = {
      {200, R"([{"credential": "facebook:f1"}, {"credential": "gamecenter:g2"}])",
       {"loading", "loaded facebook:f1,gamecenter:g2"}, FriendsListLink::kLoaded},
      {500, "{}", {"loading", "failed"}, FriendsListLink::kLoadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    friends.Unload();
    ASSERT_EQ(friends.GetLoadStatus(), FriendsListLink::kUnloaded);
    calls.clear();
    MakeManager();
    ScriptConnections({Scripted(c.status, c.body)});
    manager->Start();
    RunUntil([&] { return calls.size() >= c.calls.size(); });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(friends.GetLoadStatus(), c.loadStatus);
    // Started again while the list is not unloaded: nothing more.
    manager->Start();
    EXPECT_EQ(calls.size(), c.calls.size());
  }
  EXPECT_EQ(manager->GetFriendsIds(), "") << "the failed load left no friends";
}

// The Game Center user's friends come through the bridge by player id; once both lists are in,
// each Game Center friend not yet among the player's connections is asked for once.
TEST_F(FrameworkFriends, GameCenterFriendsNotConnectedAreAskedFor) {
  GameCenterFriends({"g1", "g2", "g3"});
  ScriptConnections({Scripted(200, R"([{"credential": "gamecenter:g2"}])")});
  MakeManager();
  manager->Start();
  RunUntil([&] { return friends.GetLoadStatus() == FriendsListLink::kLoaded; });
  ASSERT_EQ(friends.GetIds(), std::vector<std::string>({"gamecenter:g2"}));
  EXPECT_TRUE(Connected().empty()) << "nothing asked for before the Game Center list is in";

  gameCenter.Load();
  RunUntil([&] {
    pool.Update();
    return Connected().size() >= 2;
  });
  EXPECT_EQ(gameCenter.GetIds(), std::vector<std::string>({"g1", "g2", "g3"}));
  EXPECT_EQ(Connected(), std::vector<std::string>({"gamecenter:g1", "gamecenter:g3"}));
}

// The account managers' friends manager over the game's social graph: the Game Center friends it
// connects, a friend it deletes and the players its search finds reach the client's services, and
// their answers come back into the lists.
TEST_F(FrameworkFriends, TheAccountManagersFriendsGoThroughTheClientsSocialGraph) {
  OnlineService& service = OnlineService::Get();
  service.SetLocate("storage", service.Base());
  service.ClearStore();
  FrameworkSocialGraph graph;
  ASSERT_EQ(graph.GetGameCenterUserId(), "gc1");
  ASSERT_EQ(graph.GetMainAccountType(), player->GetAccountType());
  AccountManagers::Links links;
  links.friends = &friends;
  links.gameCenterFriends = &gameCenter;
  links.pool = &pool;
  links.socialGraph = &graph;
  AccountManagers accounts(links);
  accounts.CreateManagers({}, {"randomFriends", "credential,level"});
  FriendsManager& manager = *accounts.GetFriendsManager();

  // Connected: the Game Center friend not among the connections, requested by the Game Center user.
  GameCenterFriends({"g1"});
  manager.Start();
  RunUntil([&] { return friends.GetLoadStatus() == FriendsListLink::kLoaded; });
  ASSERT_TRUE(friends.GetIds().empty());
  gameCenter.Load();
  const auto connectionsPosted = [] {
    Json::Value posted(Json::arrayValue);
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["method"].asString() == "POST" && record["path"].asString() == kConnections) posted.append(record);
    }
    return posted;
  };
  RunUntil([&] {
    pool.Update();
    return connectionsPosted().size() == 1;
  });
  const Json::Value posted = connectionsPosted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(posted[0]["body"].asString().find("target_credential=gamecenter%3Ag1"), std::string::npos)
      << posted[0]["body"].asString();
  EXPECT_NE(posted[0]["body"].asString().find("requester_credential=gamecenter%3Agc1"), std::string::npos)
      << posted[0]["body"].asString();
  friends.Unload();
  friends.Load();
  RunUntil([&] { return friends.GetLoadStatus() == FriendsListLink::kLoaded; });
  EXPECT_EQ(friends.GetIds(), std::vector<std::string>({"gamecenter:g1"}));

  // Deleted: the list loads again without the friend.
  manager.DeleteFriend("gamecenter:g1");
  EXPECT_TRUE(manager.IsDeletingAFriend());
  RunUntil([&] {
    pool.Update();
    return !manager.IsDeletingAFriend() && friends.GetLoadStatus() == FriendsListLink::kLoaded;
  });
  EXPECT_FALSE(manager.IsDeletingAFriend());
  EXPECT_TRUE(friends.GetIds().empty());

  // Searched: without the servers' matcher the search fails and finds nobody; with it, the
  // players with a credential.
  const auto search = [&] {
    manager.RequestRandomFriends(5);
    RunUntil([&] {
      pool.Update();
      return !manager.IsRequestingRandomFriends();
    });
  };
  service.StorePut(R"({"user": "u1", "profile": {"credential": "facebook:p1", "level": 4}})");
  service.StorePut(R"({"user": "u2", "profile": {"level": 9}})");
  search();
  EXPECT_TRUE(manager.GetFoundCredentials().empty());
  ostrum::Ostrum_Pellis& storage = ostrum::Ostrum::GetInstance()->GetPellisApi();
  ASSERT_EQ(storage.CreateMatcher(graph.GetMainAccountType(), "randomFriends", "level > 0", 0, nullptr, nullptr), 0);
  search();
  EXPECT_EQ(manager.GetFoundCredentials(), std::vector<std::string>({"facebook:p1"}));
  accounts.DestroyAll();
}

}  // namespace
}  // namespace kovo::online
