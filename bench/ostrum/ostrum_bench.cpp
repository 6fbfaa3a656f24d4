// What the client's layers cost over what they stand on, each pair in one benchmark, batch by
// batch, with its ratio ours / baseline (bench/common/paired.h): a service call through
// SendCompleteRequest and the update tick against the same request on a bare connection of the
// task layer; queued jobs over four services' workers against the same calls made at once; a
// queued global device id assignment through pool, record, service base and task layer against a
// bare libcurl GET of the same URL; request-object copies against boost::shared_ptr copies; and
// the start of a queued job on its own worker thread against creating and joining a std::thread.
// Waiting pairs are timed on the wall clock, the others on the thread's CPU clock.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bench/common/paired.h"
#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/global_device_id.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "host/keychain.h"

// The project builds without exceptions, so Boost asks the program for its failure path.
namespace boost {
[[noreturn]] void throw_exception(const std::exception&) { std::abort(); }
}  // namespace boost

namespace {

using kovo::bench::WallNs;
using kovo::bench::WallTimed;

using ostrum::testing::OnlineService;

void AddRates(benchmark::State& state) {
  const double ours = state.counters["ours_ns"];
  const double base = state.counters["base_ns"];
  state.counters["ours_rps"] = ours > 0 ? 1e9 / ours : 0;
  state.counters["base_rps"] = base > 0 ? 1e9 / base : 0;
}

// The client's thread: Update every period.
class Ticker {
 public:
  Ticker(std::function<void()> update, int periodMs)
      : thread_([this, update = std::move(update), periodMs] {
          while (!stop_.load()) {
            update();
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

// A service call through the service base, updated every tick_ms, against the same GET on a bare
// connection of the task layer.
void BM_ServiceCallAgainstBareConnection(benchmark::State& state) {
  const std::string url = OnlineService::Get().TlsUrl("/svc/status/200?body=ok");
  ostrum::BaseServiceManager service("bench", "client", 1);
  Ticker ticker([&service] { service.Update(); }, static_cast<int>(state.range(0)));
  bool failed = false;
  auto ours = WallTimed([&] {
    auto* request = new ostrum::ServiceRequest;
    request->url = url;
    failed = failed || service.SendCompleteRequest(request) != 0;
  });
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = OnlineService::Get().CaBundle();
  zkwebtools::UrlConnection connection = ostrum::GetSharedWebTools().CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = ostrum::GetSharedWebTools().CreateUrlRequest();
  auto base = WallTimed([&] {
    request.SetUrl(url);
    connection.StartRequest(request);
    while (connection.IsRunning()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    failed = failed || connection.GetUrlResponse().GetResponseCode() != 200;
  });
  kovo::bench::RunPaired(state, state.range(0) >= 100 ? 2 : 16, ours, base);
  if (failed) state.SkipWithError("request failed");
  AddRates(state);
}
BENCHMARK(BM_ServiceCallAgainstBareConnection)
    ->Arg(100)
    ->Arg(1)
    ->ArgName("tick_ms")
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

std::atomic<int> completions{0};
void Count(int32_t, const std::string&, int32_t, void*) { benchmark::DoNotOptimize(completions.fetch_add(1)); }
void RunJob(ostrum::ThreadManager*, ostrum::ThreadManager::Job& job) { job.call->InvokeCallback(std::string(), 0); }

constexpr int kJobs = 200;
// Four services: storage, leaderboard, auth, social.
constexpr int32_t kCodes[] = {1001, 2001, 2501, 4001};

// kJobs queued calls over four buckets, the pool updated as fast as it goes, against the same
// calls made at once.
void BM_QueuedJobsAgainstImmediateCalls(benchmark::State& state) {
  ostrum::ServiceThreadPool* pool = ostrum::ServiceThreadPool::GetInstance();
  ostrum::ThreadManager::SetJobBodies(&RunJob, nullptr);
  auto ours = WallTimed([&] {
    completions.store(0);
    for (int i = 0; i < kJobs; ++i) pool->AddAsyncRequest(new ostrum::AsyncRequestImpl(kCodes[i % 4], &Count, nullptr));
    while (completions.load() < kJobs) pool->Update();
    pool->WaitForRunningJobs(nullptr);
  });
  auto base = WallTimed([&] {
    completions.store(0);
    for (int i = 0; i < kJobs; ++i) Count(kCodes[i % 4], std::string(), 0, nullptr);
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  pool->Release();
  ostrum::ThreadManager::SetJobBodies(nullptr, nullptr);
  state.counters["jobs_per_s"] = state.counters["ours_ns"] > 0 ? 1e9 * kJobs / state.counters["ours_ns"] : 0;
}
BENCHMARK(BM_QueuedJobsAgainstImmediateCalls)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

size_t Discard(char*, size_t size, size_t count, void* received) {
  *static_cast<size_t*>(received) += size * count;
  return size * count;
}

// A queued 8001 through the client (its updates run back to back on a pump thread, so that the
// ratio shows the layers rather than the 100 ms tick) against a bare libcurl GET of the same URL
// and query, both keeping their connection alive.
void BM_QueuedGlobalIdAgainstBareCurl(benchmark::State& state) {
  // The identity goes to a folder of the run, not to the user's (removed when the run ends).
  const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/ostrum_bench_XXXXXX");
  if (folder.empty()) {
    state.SkipWithError("no folder");
    return;
  }
  setenv(kovo::host::kKeychainDirVariable, (std::string(folder) + "/keychain").c_str(), 1);
  setenv(kovo::host::kUserDefaultsFileVariable, (std::string(folder) + "/defaults.txt").c_str(), 1);
  setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
  setenv(ostrum::kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
  const std::string gdid = OnlineService::Get().TlsUrl("/gdid");
  OnlineService::Get().SetConfig("{\"tessary\":\"" + OnlineService::Get().TlsUrl("") + "\",\"gdid\":\"" + gdid + "\"}");
  ostrum::Ostrum& client = *ostrum::Ostrum::GetInstance();
  if (client.Initialize("bench", nullptr, 0, nullptr, nullptr) != 0) {
    state.SkipWithError("no client");
    return;
  }
  client.StopThread();
  auto pump = std::make_unique<Ticker>([&client] { client.Update(); }, 0);
  std::atomic<int> done{0};
  bool failed = false;
  auto ours = WallTimed([&] {
    ostrum::OstrumRequest request;
    request[ostrum::gdid::kSourceVersion] = "1.1.2";
    request[ostrum::gdid::kDeviceType] = "ios";
    request[ostrum::gdid::kDeviceVersion] = "6.1";
    request[ostrum::gdid::kMac] = "0A:1B:02:FF:00:10";
    request.SetRequestCallback([](ostrum::OstrumRequest completed) {
      static_cast<std::atomic<int>*>(completed.GetUserData())->store(completed.GetResponseCode() == 0 ? 1 : 2);
    }, &done);
    done.store(0);
    failed = failed || client.GetGlobalDeviceIdApi().AssignGlobalId(request) != 0;
    while (done.load() == 0) std::this_thread::yield();
    failed = failed || done.load() != 1;
  });
  const std::string url = gdid + "/assign_global_id?cid=bench&source=Ostrum_1.1.2&device_type=ios&device_version=6.1"
                                 "&mac=0A%3A1B%3A02%3AFF%3A00%3A10";
  const std::string ca = OnlineService::Get().CaBundle();
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "X-ZK-mimetype: json");
  size_t received = 0;
  auto base = WallTimed([&] {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    failed = failed || curl_easy_perform(easy) != CURLE_OK;
  });
  kovo::bench::RunPaired(state, 8, ours, base);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  pump.reset();
  ostrum::Ostrum::Shutdown();
  if (failed) state.SkipWithError("request failed");
  AddRates(state);
}
BENCHMARK(BM_QueuedGlobalIdAgainstBareCurl)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Copy and release of a request handle against a boost::shared_ptr of the same body, on one
// thread and on eight sharing one original.
void BM_RequestCopyAgainstSharedPtr(benchmark::State& state) {
  static ostrum::OstrumRequest request;
  static boost::shared_ptr<Json::Value> shared(new Json::Value("body"));
  auto ours = kovo::bench::Timed([] {
    ostrum::OstrumRequest copy(request);
    benchmark::DoNotOptimize(copy);
  });
  auto base = kovo::bench::Timed([] {
    boost::shared_ptr<Json::Value> copy(shared);
    benchmark::DoNotOptimize(copy);
  });
  kovo::bench::RunPaired(state, 20000, ours, base);
  for (auto& counter : state.counters) counter.second.flags = benchmark::Counter::kAvgThreads;
}
BENCHMARK(BM_RequestCopyAgainstSharedPtr)->Threads(1)->Threads(8)->Iterations(30)->UseRealTime();

std::atomic<bool> jobStarted{false};
void MarkStarted(ostrum::ThreadManager*, ostrum::ThreadManager::Job&) { jobStarted.store(true); }

// From queueing a job to its body running on its new worker thread, the thread reaped, against
// creating and joining a std::thread.
void BM_JobStartAgainstThread(benchmark::State& state) {
  ostrum::ThreadManager::SetJobBodies(&MarkStarted, nullptr);
  ostrum::ThreadManager manager(1);
  auto ours = WallTimed([&] {
    jobStarted.store(false);
    manager.AddJob(std::make_unique<ostrum::ThreadManager::Job>(new ostrum::AsyncRequestImpl(1001, nullptr, nullptr)));
    manager.Update();
    while (!jobStarted.load()) std::this_thread::yield();
    while (manager.GetRunningCount() > 0) manager.Reap();
  });
  auto base = WallTimed([] {
    std::atomic<bool> ran{false};
    std::thread thread([&ran] { ran.store(true); });
    thread.join();
    benchmark::DoNotOptimize(ran.load());
  });
  kovo::bench::RunPaired(state, 50, ours, base);
  ostrum::ThreadManager::SetJobBodies(nullptr, nullptr);
}
BENCHMARK(BM_JobStartAgainstThread)->Iterations(20)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
