/*
 * Drives the framework's start through its states with scripted networks: Initialize, the client's
 * result, then frames until it is ready. Time passes only through the milliseconds given to
 * Framework::Update, so retry and recovery limits are tested to the millisecond without waiting.
 * The framework is static state shared by all tests, which is why cases and teardowns reset it
 * with Destroy or Shutdown. Further tests cover which error may replace another, URLs that arrive
 * early, and a second start in the same process.
 */
#include "social_framework/framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/kakao_platform.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/server_clock.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

using sociallib::testing::ScriptedWrapper;

constexpr int32_t kTest = sociallib::CLIENT_SNS_TEST;
constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;

// A wrapper whose initialisation fails a given number of times first, and that keeps the URLs
// it is asked to open.
class StartingWrapper : public ScriptedWrapper {
 public:
  explicit StartingWrapper(int32_t network) : ScriptedWrapper(network), m_network(network) {}
  // Counts every attempt, failed ones included. A scripted failure completes the request itself
  // and skips the base; once failuresLeft is 0 the base answers as usual.
  void init(sociallib::SNSRequestState* request) override {
    ++inits;
    if (failuresLeft > 0) {
      --failuresLeft;
      request->m_status = sociallib::SNSRequestState::kStatusFailed;
      request->m_resultType = sociallib::SNSRequestState::kResultText;
      request->m_text = "init failed";
      return;
    }
    ScriptedWrapper::init(request);
  }
  // Accepts any URL, so a test learns from urls what arrived and when.
  bool handleOpenURL(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  int failuresLeft = 0;
  int inits = 0;
  std::vector<std::string> urls;

 private:
  int32_t m_network;
};

class StartUp : public testing::FrameworkHost {
 protected:
  void TearDown() override {
    Framework::Shutdown();
    FrameworkHost::TearDown();
  }
  // Networks 2, 4 and 5, logged in at their networks, with user ids.
  void MakeThreeNetworks() {
    // Installs plain scripted wrappers first, which the loop then replaces. Tests of these
    // networks must use starting, because the pointers in wrappers refer to the replaced ones.
    MakeNetworks({{"Test", kTest}, {"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (const int32_t network : {kTest, kFacebook, kGameCenter}) {
      auto wrapper = std::make_unique<StartingWrapper>(network);
      // Taken before the move, which empties the unique_ptr; the interface owns the wrapper from
      // then on.
      starting[network] = wrapper.get();
      sns->replaceWrapperForTests(network, std::move(wrapper));
      starting[network]->m_loggedIn = true;
      // The login takes this answer as the player's credential, so network 4 ends up with "uid-4".
      starting[network]->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "uid-" + std::to_string(network);
    }
  }
  // Frames until the framework is ready, bounded.
  static void FramesUntilReady(int limit = 100) {
    // Returns silently at the limit, so callers check the state. The default of 100 frames at 33
    // ms covers 3300 ms, less than the recovery's wait of just over 5000 ms.
    for (int i = 0; i < limit && Framework::GetState() != Framework::kStateReady; ++i) Framework::Update(33);
  }
  std::map<int32_t, StartingWrapper*> starting;
};

TEST_F(StartUp, WithoutNetworksTheClientsStartMakesTheFrameworkReadyAtOnce) {
  MakeNetworks({});
  Framework::Initialize(Identity(), true, "scope");
  EXPECT_EQ(Framework::GetState(), Framework::kStatePreInit);
  EXPECT_EQ(Framework::GetStateText(), "Initializing");
  EXPECT_FALSE(Framework::IsServiceReady());
  Framework::OnClientInitialized(true);
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady);
  EXPECT_TRUE(Framework::IsServiceReady());
  EXPECT_TRUE(Framework::IsReady()) << "the cache manager started in Initialize";
  // The list starts with 0 even when no network is configured; ready networks follow it.
  EXPECT_EQ(Framework::GetReadyList(), std::vector<int32_t>{0});
  EXPECT_EQ(hooks.ready, std::vector<std::vector<int32_t>>{{0}});
  EXPECT_EQ(Framework::GetProductId(), "2519");
  EXPECT_EQ(Framework::GetLoginScope(), "scope");
}

TEST_F(StartUp, AFailedClientStartStillReachesTheLogins) {
  MakeThreeNetworks();
  Framework::Initialize(Identity(), false, "");
  Framework::OnClientInitialized(false);
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady) << "no networks waited for";
  // A failed client start skips the networks' initialisation altogether, yet the framework still
  // becomes ready.
  EXPECT_EQ(starting[kFacebook]->inits, 0);
}

TEST_F(StartUp, NetworksStartThenGameCenterLogsInThenThePlayersLogIn) {
  MakeThreeNetworks();
  Framework::Initialize(Identity(), true, "");
  EXPECT_EQ(Framework::GetNetworkStatus(), (std::map<int32_t, int32_t>{{kTest, 0}, {kFacebook, 0}, {kGameCenter, 0}}));
  Framework::OnClientInitialized(true);
  // The client's result only begins the networks' start; the frames carry it out.
  EXPECT_EQ(Framework::GetState(), Framework::kStateInitializing);
  FramesUntilReady();
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady);
  EXPECT_EQ(Framework::GetNetworkStatus(), (std::map<int32_t, int32_t>{{kTest, 1}, {kFacebook, 1}, {kGameCenter, 1}}));
  EXPECT_EQ(Framework::GetReadyList(), (std::vector<int32_t>{0, kFacebook, kGameCenter})) << "never the test network";
  // The online layer must be told once for the whole start, not once for each network.
  ASSERT_EQ(hooks.ready.size(), 1u);
  UserManager* users = UserManager::GetInstance();
  EXPECT_EQ(users->GetPlayerSNS(kFacebook)->GetLoginStatus(), User::LOGGED_IN);
  EXPECT_EQ(users->GetPlayerSNS(kFacebook)->GetCredential(), "uid-4");
  EXPECT_EQ(users->GetPlayerSNS(kGameCenter)->GetCredential(), "uid-5");
  EXPECT_TRUE(hooks.gameCenterLogins.empty()) << "the first Game Center login is the framework's";

  // A later Game Center login goes to the online layer.
  SNSManager::GetInstance()->Login(kGameCenter);
  // The login is a request that the frames complete, and only then does the hook hear of it.
  Frames(5);
  EXPECT_EQ(hooks.gameCenterLogins, std::vector<int32_t>{1});
  // The ready server clock is loaded from the server by the next frame (no client here: it fails).
  EXPECT_NE(Framework::GetServerClock().GetLoadState(), Loadable::UNLOADED);
}

TEST_F(StartUp, SixFailedInitialisationsMarkTheNetworkAndTheRecoveryTriesAgain) {
  MakeThreeNetworks();
  // Six failures use up the first attempt and its five retries; one fewer and the last retry would
  // succeed.
  starting[kFacebook]->failuresLeft = 6;
  Framework::Initialize(Identity(), false, "");
  Framework::OnClientInitialized(true);
  // Frames of 1 ms, so that the loop stops at the frame that sets the error with only 1 ms counted
  // towards the recovery.
  for (int i = 0; i < 40 && Framework::GetErrorText().empty(); ++i) Framework::Update(1);
  EXPECT_EQ(Framework::GetErrorText(), Framework::kErrorSnsNotInit);
  EXPECT_EQ(Framework::GetRetryCount(), 6);
  EXPECT_EQ(starting[kFacebook]->inits, 6) << "five retries in all";
  EXPECT_EQ(Framework::GetNetworkStatus().at(kFacebook), Framework::kNetworkFailed);
  EXPECT_NE(Framework::GetState(), Framework::kStateReady);

  // The frame that set the error counted 1 ms.
  Framework::Update(4999);
  // The count is now 1 + 4999 = 5000 ms. Frames of 0 ms would let a recovery that had begun show
  // itself without moving the time on.
  Frames(3, 0);
  EXPECT_EQ(starting[kFacebook]->inits, 6) << "5000 ms is not enough";
  // Brings the count to 5001 ms, the first value past the limit, and so allows the seventh
  // attempt.
  Framework::Update(1);
  FramesUntilReady();
  EXPECT_EQ(starting[kFacebook]->inits, 7);
  EXPECT_EQ(Framework::GetNetworkStatus().at(kFacebook), Framework::kNetworkReady);
  EXPECT_EQ(Framework::GetErrorText(), "");
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady);
}

TEST_F(StartUp, ErrorsKeepTheirPrecedence) {
  struct Case {
    const char* current;
    const char* set;
    const char* after;
  };
  // "Login Error" withstands a lost connection and "Init Error" withstands an empty text, while
  // "Init Error" replaces a lost connection. "SNS not init" is the weakest here: it gives way to a
  // lost connection and can be cleared.
  const Case cases[] = {
      {"", "Login Error", "Login Error"},
      {"Login Error", "Not Connected", "Login Error"},
      {"Init Error", "", "Init Error"},
      {"Not Connected", "Init Error", "Init Error"},
      {"SNS not init", "Not Connected", "Not Connected"},
      {"SNS not init", "", ""},
  };
  for (const Case& c : cases) {
    // An empty SetError cannot do this job: after the third case "Init Error" would stay and spoil
    // the cases that follow.
    Framework::Destroy();
    Framework::SetError(c.current);
    Framework::SetError(c.set);
    EXPECT_EQ(Framework::GetErrorText(), c.after) << c.current << " then " << c.set;
  }
  Framework::Destroy();
}

// While an error stands the services refuse to work; the framework clears a lost connection or a
// failed start by itself once 5001 ms have passed, when it is connected and the client has started.
TEST_F(StartUp, TheRecoveryClearsAConnectionOrStartErrorAfterFiveSeconds) {
  struct Case {
    const char* why;
    const char* error;
    bool clientStarted;
    bool connected;
    // Fed in frames of at most 1000 ms: 5001 becomes five frames of 1000 and one of 1.
    uint32_t waitedMs;
    const char* after;
  };
  const Case cases[] = {
      {"not connected, recovered", "Not Connected", true, true, 5001, ""},
      {"a failed start, recovered", "Init Error", true, true, 5001, ""},
      {"5000 ms are not enough", "Not Connected", true, true, 5000, "Not Connected"},
      {"5000 ms of a failed start are not enough", "Init Error", true, true, 5000, "Init Error"},
      {"still without a connection", "Not Connected", true, false, 5001, "Not Connected"},
      {"the client has not started", "Init Error", false, true, 5001, "Init Error"},
      {"a login error is never cleared", "Login Error", true, true, 20000, "Login Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Drops the previous case's error, state and counted time before a new start.
    Framework::Destroy();
    MakeNetworks({});
    Framework::Initialize(Identity(), true, "");
    if (c.clientStarted) Framework::OnClientInitialized(true);
    Framework::Update(1);  // no error yet: the time counted so far starts again
    Framework::SetConnected(c.connected);
    Framework::SetError(c.error);
    EXPECT_FALSE(Framework::IsServiceReady());
    // The time is counted in the frames after the error, whatever their size.
    for (uint32_t waited = 0; waited < c.waitedMs; waited += 1000) Framework::Update(std::min(1000u, c.waitedMs - waited));
    EXPECT_EQ(Framework::GetErrorText(), c.after);
    // Readiness for services needs both: no standing error and a started client.
    EXPECT_EQ(Framework::IsServiceReady(), std::string(c.after).empty() && c.clientStarted);
    // The connection flag is set back so that the case without a connection cannot hold up the
    // recovery in the next one.
    Framework::SetConnected(true);
  }
}

TEST_F(StartUp, AUrlBeforeTheNetworksAreDoneWaitsForThem) {
  MakeThreeNetworks();
  Framework::Initialize(Identity(), false, "");
  // Reports true although no wrapper has seen the URL yet; it is only kept.
  EXPECT_TRUE(Framework::HandleOpenURL("fb123://authorize#early"));
  // Only one URL is kept, so this one replaces "#early".
  EXPECT_TRUE(Framework::HandleOpenURL("fb123://authorize#token"));
  EXPECT_TRUE(starting[kFacebook]->urls.empty());
  Framework::OnClientInitialized(true);
  FramesUntilReady();
  EXPECT_EQ(starting[kFacebook]->urls, std::vector<std::string>{"fb123://authorize#token"}) << "the last one";
  // With the networks done the URL goes straight to the wrapper, with no frame in between.
  EXPECT_TRUE(Framework::HandleOpenURL("fb123://authorize#later"));
  EXPECT_EQ(starting[kFacebook]->urls.back(), "fb123://authorize#later");
}

// An opened URL reaches the Kakao wrapper the interface made, which hands it to the package.
TEST_F(StartUp, AnOpenedUrlReachesKakao) {
  sociallib::ScriptedKakao kakao(sociallib::ScriptedKakao::Script(), true);
  sociallib::SetKakaoPlatform(&kakao);
  // Calls MakeInterface directly, because MakeNetworks would put a scripted wrapper in place of
  // the Kakao one under test.
  sns = MakeInterface({"Kakao"}, false);
  sociallib::KakaoClientId = "123";
  Framework::Initialize(Identity(), false, "");
  Framework::OnClientInitialized(true);
  FramesUntilReady();
  EXPECT_TRUE(Framework::HandleOpenURL("kakao123://exec?code=1"));
  EXPECT_FALSE(Framework::HandleOpenURL("https://elsewhere/"));
  // Both URLs reach the package, including the one for which HandleOpenURL returned false.
  EXPECT_EQ(kakao.OpenedUrls(), (std::vector<std::string>{"kakao123://exec?code=1", "https://elsewhere/"}));
  // The scripted package lives on this test's stack, so the framework and the interface that use
  // it go first and the global pointer is cleared before the test returns.
  Framework::Shutdown();
  sociallib::ClientSNSInterface::resetForTests();
  sociallib::SetKakaoPlatform(nullptr);
}

TEST_F(StartUp, TheGamePortalIsEmptyWhenTheLookupFails) {
  MakeNetworks({});
  Framework::Initialize(Identity(), false, "");
  EXPECT_EQ(Framework::GetGamePortalUrl(), "") << "the client is not initialised";
}

TEST_F(StartUp, DestroyLeavesTheFrameworkAsBeforeInitialize) {
  MakeNetworks({});
  Framework::Initialize(Identity(), false, "");
  Framework::OnClientInitialized(true);
  Framework::Destroy();
  EXPECT_EQ(Framework::GetState(), Framework::kStatePreInit);
  EXPECT_EQ(UserManager::GetInstance(), nullptr);
  EXPECT_TRUE(Framework::GetNetworkStatus().empty());
  EXPECT_EQ(Framework::GetServerClock().GetLoadState(), Loadable::UNLOADED);
  // The second start uses the network interface made above, which Destroy leaves in place.
  Framework::Initialize(Identity(), false, "");
  Framework::OnClientInitialized(true);
  EXPECT_EQ(Framework::GetState(), Framework::kStateReady) << "started again in one process";
}

}  // namespace
}  // namespace socialframework
