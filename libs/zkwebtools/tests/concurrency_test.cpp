// Many threads on one library: handles created, copied, started, cancelled and released on shared
// connections while the update thread dispatches and sweeps, and Terminate while transfers run.
// Run under ThreadSanitizer by the test command; a watchdog fails the test on a deadlock.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/tests/test_service.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace zkwebtools {
namespace {

using testing::TestService;

// Ends the process when the guarded scope does not finish in time: a deadlock shows as a failure,
// not as a hang. The bound is generous; no result depends on it.
class Watchdog {
 public:
  explicit Watchdog(const char* what) : what_(what), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wake_.wait_for(lock, std::chrono::seconds(240), [this] { return done_; })) {
      std::fprintf(stderr, "deadlock: %s did not finish\n", what_);
      std::abort();
    }
  }

  const char* what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

TEST(ZkThreadsLibrary, EightThreadsOnSixteenConnections) {
  TestService& service = TestService::Get();
  ASSERT_TRUE(service.IsRunning());
  Watchdog watchdog("the handle storm");
  ZkWebTools::CreationSettings settings;
  settings.updateIntervalMs = 2;
  ZkWebTools library;
  ASSERT_EQ(library.Initialize(settings), kResultOk);
  std::vector<UrlConnection> connections;
  for (int i = 0; i < 16; ++i) connections.push_back(library.CreateUrlConnection());
  const std::string echo = service.PlainUrl("/echo");
  const std::string hold = service.PlainUrl("/hold?s=0.05");
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<uint32_t>(t));
      for (int round = 0; round < 40; ++round) {
        UrlConnection connection = connections[random() % connections.size()];
        UrlRequest request = library.CreateUrlRequest();
        request.SetUrl(random() % 2 ? echo : hold);
        request.AddData("round", std::to_string(round));
        if (connection.StartRequest(request) == kResultOk) started.fetch_add(1);
        switch (random() % 4) {
          case 0: connection.CancelRequest(); break;
          case 1: {
            UrlResponse response = connection.GetUrlResponse();
            response.GetResponseCode();
            response.GetHeaderField("content-type");
            std::string body;
            response.GetDataAsString(body);
            break;
          }
          case 2: {
            UrlConnection own = library.CreateUrlConnection();
            UrlRequest again = request;
            own.StartRequest(again);
            own.Release();  // released while it may run: swept once its transfer ends
            break;
          }
          default: connection.GetState(); break;
        }
        request.Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(started.load(), 0);

  // Terminate while transfers run: every handle stops resolving, nothing is touched after it is freed.
  for (int i = 0; i < 4; ++i) {
    UrlRequest request = library.CreateUrlRequest();
    request.SetUrl(service.PlainUrl("/hold?s=3"));
    connections[i].StartRequest(request);
  }
  library.Terminate();
  for (const UrlConnection& connection : connections) {
    EXPECT_EQ(connection.GetState(), 0);
    EXPECT_EQ(connection.GetLastError(), kErrorInvalidHandle);
  }
  connections.clear();
}

TEST(ZkThreadsLibrary, UpdatesFromSeveralThreadsWithoutAnUpdateThread) {
  Watchdog watchdog("the manual updates");
  ZkWebTools::CreationSettings settings;
  settings.useUpdateThread = false;
  ZkWebTools library;
  ASSERT_EQ(library.Initialize(settings), kResultOk);
  std::atomic<bool> stop{false};
  std::vector<std::thread> updaters;
  for (int t = 0; t < 3; ++t) {
    updaters.emplace_back([&] {
      while (!stop.load()) {
        library.Update();
        Sleep(1);
      }
    });
  }
  UrlConnection connection = library.CreateUrlConnection();
  UrlRequest request = library.CreateUrlRequest();
  request.SetUrl(TestService::Get().PlainUrl("/echo"));
  ASSERT_EQ(connection.StartRequest(request), kResultOk);
  const uint64_t start = zkf::GetMilliseconds();
  while (connection.IsRunning() && zkf::GetMilliseconds() - start < 60000) Sleep(2);
  EXPECT_EQ(connection.GetUrlResponse().GetResponseCode(), 200);
  stop.store(true);
  for (std::thread& thread : updaters) thread.join();
}

}  // namespace
}  // namespace zkwebtools
