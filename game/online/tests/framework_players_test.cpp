// The game's players link and the identity manager's link over the real social framework, its
// players driven by scripted social-network wrappers. No online client runs here, so every login of
// the main player is refused at once (-21): what is checked is who starts what, and which events
// reach whom. The full login against the services is the game's online run path.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/online/framework_game_player.h"
#include "game/online/framework_identity_link.h"
#include "game/online/identity_manager.h"
#include "libs/zksociallib_development/sns_types.h"
#include "game/online/task_thread.h"
#include "social_framework/framework.h"
#include "social_framework/framework_messages.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::online {
namespace {

using socialframework::User;
using socialframework::UserManager;
using socialframework::UserMaravel;
using socialframework::UserSNS;

constexpr int32_t kDevice = sociallib::CLIENT_SNS_EMPTY;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kRefusedWithoutClient = -21;

class FrameworkPlayers : public socialframework::testing::FrameworkHost {
 protected:
  void SetUp() override {
    FrameworkHost::SetUp();
    MakeNetworks({{"GameCenter", kGameCenter}});
    wrappers[kGameCenter]->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "G:7";
    sns->setSnsInitialized(kGameCenter);
    Start();
  }
  void TearDown() override {
    socialframework::Framework::Shutdown();
    FrameworkHost::TearDown();
  }
  static void Start() { socialframework::Framework::Initialize(Identity(), false, "config storage"); }
  static void Restart() {
    socialframework::Framework::Shutdown();
    socialframework::Framework::Destroy();
    Start();
  }
  static void RunBridge() {
    for (int i = 0; i < 10; ++i) socialframework::SNSManager::GetInstance()->Update();
  }
  static UserMaravel* Player() { return UserManager::GetInstance()->GetPlayer(); }
  static UserSNS* Network(int32_t network) { return UserManager::GetInstance()->GetPlayerSNS(network); }
};

// The players link: the anonymous device account logs in and becomes the main player's candidate;
// the main player's login events reach the listener, again after the framework restarted (once
// each, on the new player).
TEST_F(FrameworkPlayers, TheGamePlayerLinkDrivesTheFrameworksPlayers) {
  FrameworkGamePlayer link([] { return kDevice; });
  std::vector<int32_t> logins;
  link.SetLoginListener([&](int32_t result) { logins.push_back(result); });
  EXPECT_FALSE(link.IsMainPlayerLoggedIn());
  EXPECT_TRUE(link.IsMainPlayerLoginIdle());
  EXPECT_FALSE(link.IsAnonymousUserLoggedIn());
  EXPECT_FALSE(link.IsFrameworkReady()) << "the networks have not started";
  EXPECT_FALSE(link.IsSocialRequestPending());

  link.LoginAnonymousUser();
  RunBridge();
  EXPECT_EQ(Network(kDevice)->GetLoginStatus(), User::LOGGED_IN);
  EXPECT_TRUE(link.IsAnonymousUserLoggedIn());

  link.LinkAnonymousUser();
  EXPECT_EQ(Player()->GetCandidates(), std::vector<UserSNS*>{Network(kDevice)})
      << "a player not logged in takes the linked user as a candidate of its login";
  EXPECT_EQ(Player()->GetLoginStatus(), User::LOGGED_OUT) << "the identity manager starts the login";

  Player()->Login(0);
  EXPECT_EQ(logins, (std::vector<int32_t>{0})) << "refused at once: the listener hears the failure";
  EXPECT_TRUE(link.IsMainPlayerLoginIdle()) << "in the error state";

  Restart();
  Player()->Login(0);
  EXPECT_EQ(logins, (std::vector<int32_t>{0})) << "the new player has no record until the link is used";
  EXPECT_TRUE(link.IsMainPlayerLoginIdle());
  link.LinkCurrentNetworkUser();
  Player()->Login(0);
  EXPECT_EQ(logins, (std::vector<int32_t>{0, 0})) << "heard once on the new player";
}

// The user-profile calls need a running client: without one they fail and change nothing.
TEST_F(FrameworkPlayers, TheUserProfileWithoutAClientFails) {
  FrameworkGamePlayer link([] { return kDevice; });
  EXPECT_NE(link.InitUserProfile(19), 0);
  EXPECT_EQ(link.GetUserProfileField("country"), "");
  link.SetUserProfileField("country", "de");
  link.SendDeviceInfo("de", "de");
  link.LoadStandardProfile();
  link.LoadProfile();
}

// The nickname's operations: ready once the main player's profile is loaded and no logged-in
// network user's profile is still missing; the preferred credential becomes the current one; the
// profile is renamed keeping its avatar; the update needs a running client.
TEST_F(FrameworkPlayers, TheNicknameOperationsOverTheFrameworksPlayer) {
  FrameworkGamePlayer link([] { return kDevice; });
  EXPECT_FALSE(link.IsNicknameReady()) << "the main player's profile is not loaded";
  Player()->GetProfileMaravel()->LoadFromData("iphone:D1", "http://avatar/1");
  EXPECT_TRUE(link.IsNicknameReady());
  Network(kGameCenter)->Login(0);
  RunBridge();
  ASSERT_EQ(Network(kGameCenter)->GetLoginStatus(), User::LOGGED_IN);
  EXPECT_FALSE(link.IsNicknameReady()) << "the logged-in Game Center user's profile is not loaded";
  Network(kGameCenter)->GetProfileSNS()->SetLoaded("G", "");
  EXPECT_TRUE(link.IsNicknameReady());

  EXPECT_EQ(link.GetProfileName(), "iphone:D1");
  link.RenameProfile("gamecenter:G7");
  EXPECT_TRUE(Player()->GetProfile()->IsLoaded());
  EXPECT_EQ(link.GetProfileName(), "gamecenter:G7");
  EXPECT_EQ(Player()->GetProfileMaravel()->GetAvatarUrl(), "http://avatar/1") << "the avatar is kept";
  EXPECT_NE(link.UpdateStandardProfile(13, "gamecenter:G7", "en", "de"), 0) << "no client runs";

  const struct {
    std::vector<std::string> held;
    std::string preferred;
  } cases[] = {
      {{"iphone:D1", "gamecenter:G7", "facebook:F1", "facebook:F2"}, "facebook:F1"},
      {{"iphone:D1", "gamecenter:G7", "gamecenter:G8"}, "gamecenter:G7"},
      {{"iphone:D1", "zklive:Z1"}, "iphone:D1"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferred);
    Restart();
    for (const std::string& credential : c.held) Player()->AddCredential(credential);
    link.SelectPreferredCredential();
    EXPECT_EQ(link.GetSocialCredential(), c.preferred);
  }
}

struct RecordingIdentityListener : IdentityListener {
  explicit RecordingIdentityListener(std::vector<std::string>& seen) : seen(seen) {}
  void OnPlayerLogin(bool success) override { seen.push_back(success ? "login" : "login failed"); }
  void OnPlayerCredentialLinked(bool success) override { seen.push_back(success ? "linked" : "link failed"); }
  void OnGameCenterLogin(bool success) override { seen.push_back(success ? "game center" : "game center failed"); }
  void OnInboxConnectionMessage() override { seen.push_back("stream connection"); }
  std::vector<std::string>& seen;
};

// The identity link: the main player's linked event makes the manager start the main login, whose
// answer reaches the manager; a Game Center login queues the network for its account check; a
// Game Center logout while the device user is signed in links the device user again; the inbox
// stream's "connection" message reaches the manager (its code after the pool's next update).
TEST_F(FrameworkPlayers, TheIdentityLinkRoutesThePlayersEventsToTheManager) {
  FrameworkIdentityLink link;
  TaskThread pool;
  IdentityManager::Links links;
  links.identity = &link;
  links.pool = &pool;
  IdentityManager manager(links);
  std::vector<std::string> seen;
  manager.AddListener(std::make_unique<RecordingIdentityListener>(seen));
  manager.Init({"", "level"});

  EXPECT_FALSE(link.IsDeviceUserLoggedIn());
  link.StartNetworkLogin(kDevice);
  RunBridge();
  EXPECT_TRUE(link.IsDeviceUserLoggedIn());
  link.LinkDeviceUserToMain();
  EXPECT_EQ(seen, (std::vector<std::string>{"login failed", "linked"}))
      << "the linked event started the main login, which the missing client refused at once";
  EXPECT_EQ(Player()->GetLoginRecord().errorCode, kRefusedWithoutClient);
  EXPECT_EQ(link.GetMainLoginStatus(), User::LOGGING_ERROR);

  wrappers[kGameCenter]->m_loggedIn = true;
  link.StartNetworkLogin(kGameCenter);
  RunBridge();
  EXPECT_EQ(link.GetNetworkLoginStatus(kGameCenter), User::LOGGED_IN);
  EXPECT_EQ(link.GetNetworkUserId(kGameCenter), "G:7");
  EXPECT_EQ(manager.GetPendingNetworks(), (std::deque<int32_t>{kGameCenter}));
  EXPECT_EQ(seen.back(), "game center");
  seen.clear();
  Network(kGameCenter)->Logout();
  RunBridge();
  EXPECT_EQ(seen, (std::vector<std::string>{"login failed", "linked"}))
      << "the device user was linked again, which started the main login";

  seen.clear();
  socialframework::InboxStreamMessage connection;
  socialframework::FrameworkMessages::GetInboxStream()->messageEvents.DispatchEvent(
      socialframework::InboxStream::EVENT_CONNECTION, 1, &connection);
  // The completion follows the worker's run: pumped until it arrives (bounded).
  for (int frame = 0; frame < 20000 && seen.empty(); ++frame) {
    pool.Update();
    if (seen.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"stream connection"}));

  link.AddMainCredential("gamecenter:G:7");
  link.AddMainCredential("gamecenter:G:7");
  EXPECT_EQ(link.GetMainCredentials(), (std::vector<std::string>{"gamecenter:G:7"})) << "listed once";
  EXPECT_EQ(link.GetFrameworkScope(), "config storage");

  // Without a client every account call fails at once and the profile look-up answers at once.
  int32_t answered = 0;
  link.GetProfile(19, "gamecenter:G:7", [&](int32_t result, const Json::Value& profiles) {
    answered = result;
    EXPECT_TRUE(profiles.isArray() && profiles.empty());
  });
  EXPECT_NE(answered, 0);
  EXPECT_NE(link.Login(13, "G:7", "secret", "config"), 0);
  EXPECT_NE(link.LinkCredential("u", "p", 19, 13, "relink"), 0);
  pool.Shutdown();
}

}  // namespace
}  // namespace kovo::online
