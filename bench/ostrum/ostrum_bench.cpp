// What the client's layers cost over what they stand on, each side by side with its baseline:
// a service call through SendCompleteRequest and the 100 ms update tick against the same request
// on a bare connection of the task layer, and queued jobs over four services' workers against
// the same calls made at once.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/ostrum/source/tests/online_service.h"

namespace {

using ostrum::testing::OnlineService;

// The client's thread: Update every period.
class Ticker {
 public:
  Ticker(ostrum::BaseServiceManager& service, int periodMs)
      : thread_([this, &service, periodMs] {
          while (!stop_.load()) {
            service.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
          }
        }) {}
  ~Ticker() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_ServiceCall(benchmark::State& state) {
  const std::string url = OnlineService::Get().TlsUrl("/svc/status/200?body=ok");
  ostrum::BaseServiceManager service("bench", "client", 1);
  Ticker ticker(service, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto* request = new ostrum::ServiceRequest;
    request->url = url;
    if (service.SendCompleteRequest(request) != 0) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceCall)->Arg(100)->Arg(1)->ArgName("tick_ms")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareConnectionCall(benchmark::State& state) {
  const std::string url = OnlineService::Get().TlsUrl("/svc/status/200?body=ok");
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = OnlineService::Get().CaBundle();
  zkwebtools::UrlConnection connection = ostrum::GetSharedWebTools().CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = ostrum::GetSharedWebTools().CreateUrlRequest();
  for (auto _ : state) {
    request.SetUrl(url);
    connection.StartRequest(request);
    while (connection.IsRunning()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (connection.GetUrlResponse().GetResponseCode() != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareConnectionCall)->UseRealTime()->Unit(benchmark::kMillisecond);

std::atomic<int> completions{0};
void Work(int32_t) { benchmark::DoNotOptimize(completions.fetch_add(1)); }
void Count(int32_t code, const std::string&, int32_t, void*) { Work(code); }
void RunJob(ostrum::ThreadManager*, ostrum::ThreadManager::Job& job) {
  job.call->InvokeCallback(std::string(), 0);
}

constexpr int kJobs = 1000;
// Four services: storage, leaderboard, auth, social.
constexpr int32_t kCodes[] = {1001, 2001, 2501, 4001};

void BM_QueuedJobs(benchmark::State& state) {
  ostrum::ServiceThreadPool* pool = ostrum::ServiceThreadPool::GetInstance();
  ostrum::ThreadManager::SetJobBodies(&RunJob, nullptr);
  for (auto _ : state) {
    completions.store(0);
    for (int i = 0; i < kJobs; ++i) pool->AddAsyncRequest(new ostrum::AsyncRequestImpl(kCodes[i % 4], &Count, nullptr));
    while (completions.load() < kJobs) {
      pool->Update();
      std::this_thread::yield();
    }
  }
  pool->Release();
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_QueuedJobs)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ImmediateCalls(benchmark::State& state) {
  for (auto _ : state) {
    completions.store(0);
    for (int i = 0; i < kJobs; ++i) Count(kCodes[i % 4], std::string(), 0, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(BM_ImmediateCalls)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
