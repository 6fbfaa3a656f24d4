// The online manager over the landed online client against the client's loopback services.
#include "game/online/tests/online_manager_fixture.h"

// The client's fixture finds its services beside its own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"

#include "game/online/cross_promo_mission_manager.h"
#include "game/online/ostrum_online_client.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/tolvek.h"
#include "game/online/tests/recording_online_managers.h"

namespace kovo::online::testing {
namespace {

// The client's monotonic clock, moved on by the tests (tokens expire by it).
std::atomic<uint64_t> clockSeconds{1000};
uint64_t TestSeconds() { return clockSeconds.load(); }

class OnlineManagerAgainstServices : public ostrum::testing::StorageClient {
 protected:
  void SetUp() override {
    StorageClient::SetUp();
    neighbours.client = &real;
    neighbours.framework = &framework;
    neighbours.managers = &managers;
    neighbours.promotion = &promotion;
    neighbours.pool = &pool;
    neighbours.documentsFolder = folder.Path();
    manager = std::make_unique<TestOnlineManager>(neighbours);
  }
  void TearDown() override {
    manager.reset();
    pool.Shutdown();
    StorageClient::TearDown();
  }
  // Updates until the services have recorded `count` storage and messaging requests.
  bool UpdateUntilStored(size_t count) {
    for (int frame = 0; frame < 3000; ++frame) {
      manager->Update(33);
      if (StoreLogSize() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  TempFolder folder;
  TaskThread pool;
  OstrumOnlineClient real;
  TestFramework framework;
  RecordingOnlineManagers managers;
  RecordingPromotion promotion;
  OnlineNeighbours neighbours;
  std::unique_ptr<TestOnlineManager> manager;
};

// The push request as the messaging service received it: to the credential's user, from the
// device account, with the compact payload.
TEST_F(OnlineManagerAgainstServices, PushRequestReachesTheMessagingService) {
  ostrum::testing::Watchdog watchdog("push request");
  const size_t before = StoreLogSize();
  manager->SendPushNotification("Race me", "facebook:123");
  ASSERT_TRUE(UpdateUntilStored(before + 1));
  const Json::Value request = LastStore();
  const std::string body = request["body"].asString();
  EXPECT_EQ(request["path"].asString(), "/messages/apns/facebook:123");
  EXPECT_FALSE(ostrum::testing::FormValue(body, "access_token").empty()) << "sent as the device account";
  EXPECT_EQ(ostrum::testing::FormValue(body, "payload"), "{\"aps\":{\"alert\":\"Race me\"}}\n") << body;
}

// The client already started by another of its users (the save manager starts it too): the
// manager's queued start is still answered, and the online side starts over that client.
TEST_F(OnlineManagerAgainstServices, AClientStartedAlreadyStillAnswersTheStart) {
  ostrum::testing::Watchdog watchdog("start over a started client");
  ASSERT_EQ(ostrum::Ostrum::IsInitialized(), 1) << "the fixture's client";
  WriteWholeFile(folder.File("datacenter"), "eu-west");
  OnlineManager::InitParams params;
  params.scope = "config storage";
  manager->Init(params);
  for (int frame = 0; frame < 3000 && !manager->IsOnlineStarted(); ++frame) {
    manager->Update(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(manager->IsOnlineStarted());
}

// The token keeper against the client and its authentication service: an expired anonymous token
// is refreshed with the kept refresh token, and as the refresh's answer does not reach the client's
// tokens, the device account is then authorised; a refused refresh is followed by the authorisation
// too; a token forgotten with its refresh token is authorised afresh. Each time the client holds a
// token again.
TEST_F(OnlineManagerAgainstServices, TheTokenKeeperRepairsAMissingTokenAtTheService) {
  ostrum::testing::Watchdog watchdog("token keeper");
  ostrum::SetMonotonicClockForTesting(&TestSeconds);
  struct ClockBack {
    ~ClockBack() { ostrum::SetMonotonicClockForTesting(nullptr); }
  } clockBack;
  // Past every grant's lifetime.
  const auto expireTokens = [] { clockSeconds += 8 * 3600; };
  // The manager starts the client itself.
  ShutDown();
  WriteWholeFile(folder.File("datacenter"), "eu-west");
  OnlineManager::InitParams params;
  params.scope = "config storage";
  manager->Init(params);
  client = ostrum::Ostrum::GetInstance();  // ended by the fixture
  const auto started = [&] {
    return manager->IsOnlineStarted() && !manager->IsTokenCheckRunning() &&
           real.GetAccessToken(kAnonymousAccount) != kTokenNotAvailable;
  };
  for (int frame = 0; frame < 3000 && !started(); ++frame) {
    manager->Update(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(started());
  framework.profileLoaded = true;
  manager->SetHasInternet(true);
  // The logged-in manager asks for the day's feed once; its authorisation is over before the
  // keeper's cases count theirs.
  for (int frame = 0; frame < 3000 && !manager->GetCrossPromotion().IsFeedAnswered(); ++frame) {
    manager->Update(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(manager->GetCrossPromotion().IsFeedAnswered());

  const auto grantsSince = [](size_t since) {
    const Json::Value log = ostrum::testing::OnlineService::Get().AuthLog();
    std::vector<std::string> grants;
    for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(since); i < log.size(); ++i) {
      if (log[i]["path"].asString() == "/authorize") {
        grants.push_back(ostrum::testing::FormValue(log[i]["body"].asString(), "grant_type"));
      }
    }
    return grants;
  };
  const auto check = [&] {
    manager->Update(2000);
    EXPECT_TRUE(manager->IsTokenCheckRunning());
    for (int frame = 0; frame < 3000 && manager->IsTokenCheckRunning(); ++frame) {
      manager->Update(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(manager->IsTokenCheckRunning());
  };

  size_t since = AuthLogSize();
  check();
  EXPECT_TRUE(grantsSince(since).empty()) << "a token is there: nothing asked";

  expireTokens();
  ASSERT_EQ(real.GetAccessToken(kAnonymousAccount), kTokenNotAvailable);
  since = AuthLogSize();
  check();
  EXPECT_EQ(grantsSince(since), (std::vector<std::string>{"refresh_token", "password"}));
  EXPECT_NE(real.GetAccessToken(kAnonymousAccount), kTokenNotAvailable);
  since = AuthLogSize();
  check();
  EXPECT_TRUE(grantsSince(since).empty()) << "repaired: the next check asks nothing";

  expireTokens();
  ostrum::testing::OnlineService::Get().SetAuthAnswers("[{\"path\": \"/authorize\", \"status\": 400}]");
  since = AuthLogSize();
  check();
  EXPECT_EQ(grantsSince(since), (std::vector<std::string>{"refresh_token", "password"}))
      << "the refused refresh is followed by a fresh authorisation";
  EXPECT_NE(real.GetAccessToken(kAnonymousAccount), kTokenNotAvailable);

  if (std::shared_ptr<ostrum::Tolvek> tolvek = client->GetTolvekApi().GetTolvek()) tolvek->InvalidateToken(kAnonymousAccount);
  since = AuthLogSize();
  check();
  EXPECT_EQ(grantsSince(since), std::vector<std::string>{"password"}) << "no refresh token kept";
  EXPECT_NE(real.GetAccessToken(kAnonymousAccount), kTokenNotAvailable);
}

}  // namespace
}  // namespace kovo::online::testing
