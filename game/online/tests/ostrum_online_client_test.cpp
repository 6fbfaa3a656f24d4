#include "game/online/ostrum_online_client.h"

#include <gtest/gtest.h>

#include "game/online/tests/online_manager_fixture.h"

// The client's fixture finds its services beside its own tests.
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR KOVO_OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tests/watchdog.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "game/online/tests/online_client_reset.h"
#include "libs/ostrum/source/identity_lock.h"
#include "libs/ostrum/source/ostrum.h"

namespace kovo::online {
namespace {

using testing::OnlineManagerTest;
using testing::TestOnlineManager;

TEST(OstrumOnlineClientTest, BeforeTheClientStartsItAnswersNeutrally) {
  OstrumOnlineClient client;
  EXPECT_FALSE(client.IsClientInitialized());
  // No token yet: the client's own text for it.
  EXPECT_EQ(client.GetAccessToken(kAnonymousAccount), "Ostrum not Initialized");
  EXPECT_EQ(client.GetVersionStatus(), "Info Unavailable");
  EXPECT_FALSE(client.GetDeviceCountry().empty());
}

// Offline: no locator answers, so the start fails once and the game plays on without the online
// side; the managers still get their updates.
TEST_F(OnlineManagerTest, WithTheRealClientAndNoNetworkTheStartFailsQuietly) {
  OstrumOnlineClient real;
  neighbours.client = &real;
  GetOnlineSettings().locatorPort = 1;
  TestOnlineManager& online = Make();
  online.Init(Params());
  ASSERT_TRUE(UpdateUntil([&] {
    return std::count(promotion.calls.begin(), promotion.calls.end(), "status auth FAILED") == 1;
  }));
  EXPECT_FALSE(online.IsOnlineStarted());
  managers.calls.clear();
  online.Update(33);
  EXPECT_EQ(managers.calls.back(), "update managers 33");
}

// The layer's start of the real client against the client's loopback services, the client
// not started at first; the save manager's start of it is queued as the save manager does.
class OnlineClientStart : public ostrum::testing::IdentityStores {
 protected:
  void SetUp() override {
    IdentityStores::SetUp();
    testing::EndOnlineClient();
    ostrum::testing::OnlineService& service = ostrum::testing::OnlineService::Get();
    ASSERT_TRUE(service.IsRunning());
    setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
    setenv(ostrum::kConfigPortVariable, std::to_string(service.TlsPort()).c_str(), 1);
    service.SetConfigHold(0);
    service.SetConfig("{\"tessary\":\"" + service.TlsUrl("") + "\"}");
  }
  void TearDown() override {
    testing::EndOnlineClient();
    ostrum::testing::OnlineService::Get().SetConfigHold(0);
    unsetenv(ostrum::kConfigHostVariable);
    unsetenv(ostrum::kConfigPortVariable);
    IdentityStores::TearDown();
  }
  // The layer's start, answered into `answers` and `result`.
  void Start() {
    real.Initialize("client", "eu-west", "US", [this](int32_t answer) {
      result.store(answer);
      ++answers;
    });
  }
  // Until the starts' worker has no queued or running job (the client's thread reaps a finished
  // one): every start queued before has been answered then.
  static void WaitUntilNoStartIsLeft() {
    ostrum::ThreadManager& starts = ostrum::ServiceThreadPool::GetInstance()->GetManager(
        ostrum::GetServiceBucket(ostrum::kOperationInitialize));
    while (starts.GetQueuedCount() != 0 || starts.GetRunningCount() != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Until the service has received a request since it counted `before`.
  static void WaitForRequestSince(int before) {
    while (ostrum::testing::OnlineService::Get().Count() == before) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  OstrumOnlineClient real;
  std::atomic<int> answers{0};
  std::atomic<int32_t> result{1};
};

// True while the thread sleeps in the kernel (waiting for a lock), by its state in /proc.
bool IsThreadWaiting(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

// The save manager's start ends just as the layer asks for its own: the layer's start is still
// answered, once, with 0. The save manager's start is held at its last step (it reads the device
// information under the state lock, and the identity lock that reading needs is held here); the
// layer's start is asked then and waits for the state lock; then the save manager's start ends.
TEST_F(OnlineClientStart, AStartAskedAsAnotherStartEndsIsAnsweredOnce) {
  ostrum::testing::Watchdog watchdog("a start asked as another ends", std::chrono::seconds(120));
  ostrum::testing::OnlineService& service = ostrum::testing::OnlineService::Get();
  ostrum::Ostrum& client = *ostrum::Ostrum::GetInstance();
  service.SetConfigHold(1);
  const int before = service.Count();
  ASSERT_EQ(client.Initialize("client", 1, nullptr, nullptr), 0);
  WaitForRequestSince(before);
  zkwebtools::Mutex& identity = ostrum::GetIdentityLock();
  identity.Lock();
  // The save manager's start holds the state lock while it waits for the identity lock.
  zkwebtools::Mutex& state = client.StateLockForTests();
  while (ostrum::Ostrum::IsInitialized() == 0 && state.TryLock()) {
    state.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::atomic<pid_t> layerThread{0};
  std::thread layer([&] {
    layerThread.store(gettid());
    Start();
  });
  while (layerThread.load() == 0 || !IsThreadWaiting(layerThread.load())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  identity.Unlock();
  layer.join();
  WaitUntilNoStartIsLeft();
  EXPECT_EQ(ostrum::Ostrum::IsInitialized(), 1);
  EXPECT_EQ(answers.load(), 1);
  EXPECT_EQ(result.load(), 0);
}

// The client shut down while the save manager's start runs and the layer's waits behind it: the
// layer's start is answered once, with 606, by the time the shutdown returns, and its answer is
// freed (the sanitizer's leak check).
TEST_F(OnlineClientStart, AShutdownAnswersAWaitingStartWith606) {
  ostrum::testing::Watchdog watchdog("a shutdown with a start waiting", std::chrono::seconds(120));
  ostrum::testing::OnlineService& service = ostrum::testing::OnlineService::Get();
  ostrum::Ostrum& client = *ostrum::Ostrum::GetInstance();
  service.SetConfigHold(5);
  const int before = service.Count();
  ASSERT_EQ(client.Initialize("client", 1, nullptr, nullptr), 0);
  Start();
  WaitForRequestSince(before);
  client.m_usageCount = 0;
  EXPECT_EQ(ostrum::Ostrum::Shutdown(), 1);
  EXPECT_EQ(answers.load(), 1);
  EXPECT_EQ(result.load(), 606);
}

}  // namespace
}  // namespace kovo::online
