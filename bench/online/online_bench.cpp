// The online layer's task pool: a CallbackTask from Submit to its completion in Update, against a
// bare std::thread worker with a condition-variable queue whose completions the same loop polls;
// and OnlineManager::Update and GameOnlineManager::Update with nothing due, against the 33 ms frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "game/online/account_managers.h"
#include "game/online/game_content_assets.h"
#include "game/online/game_online_manager.h"
#include "game/online/online_manager.h"
#include "game/online/tests/online_test_doubles.h"
#include "game/online/tests/recording_config_service.h"
#include "game/online/tests/recording_game_player.h"
#include "game/online/task_thread.h"
#include "libs/ostrum/source/ostrum.h"

namespace {

// Each round-trip benchmark submits one job to a worker thread, then calls Update and yields until
// the job's completion has raised a counter, so the time covers the hand-off to the worker and the
// wait for its result. The counters are plain ints because the thread that polls is also the one
// that runs the completions. The idle benchmarks build their managers over OfflineNeighbours,
// whose client refuses or ignores requests, and time single Update(33) calls. BM_EmptyQueuePump
// gives those calls a floor: one uncontended lock and one swap.
struct Counter {
  int done = 0;
  void Job() {}
  void Complete() { ++done; }
};

void BM_CallbackTaskRoundTrip(benchmark::State& state) {
  kovo::online::TaskThread pool;
  Counter counter;
  for (auto _ : state) {
    // The counter keeps rising across iterations, so the wait is for a change and not for a fixed
    // value: the third iteration starts with before = 2 and ends once done is 3.
    const int before = counter.done;
    pool.Submit(new kovo::online::CallbackTask(kovo::online::MakeCallback(&counter, &Counter::Job),
                                               kovo::online::MakeCallback(&counter, &Counter::Complete)));
    while (counter.done == before) {
      pool.Update();
      // Gives the core to the worker when both threads share one; a bare spin could hold it for a
      // whole time slice and inflate the result.
      std::this_thread::yield();
    }
  }
}
// Real time, because part of the round trip passes on the worker thread, which the CPU time of the
// benchmark thread does not show.
BENCHMARK(BM_CallbackTaskRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain baseline: one worker waiting on a condition; finished jobs are polled by the caller.
class PlainWorker {
 public:
  // The thread starts running Loop at once, so thread_ has to stay the last member: the mutex, the
  // condition, both queues and stop_ are then built before Loop touches them.
  PlainWorker() : thread_([this] { Loop(); }) {}
  // Stops and joins the worker before the members it uses are destroyed. Loop tests stop_ ahead of
  // the queue, so jobs still waiting are dropped, and completions not yet polled never run.
  ~PlainWorker() {
    {
      // Setting stop_ under the mutex keeps the worker from missing it between testing its
      // predicate and going to sleep, which would leave join waiting forever.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Submit(std::function<void()> job, std::function<void()> done) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.emplace_back(std::move(job), std::move(done));
    }
    // Notified after the lock is released, so the woken worker does not run straight into a mutex
    // still held here.
    wake_.notify_one();
  }
  // Runs the finished completions on the calling thread, in the order their jobs ended. They are
  // swapped out first and run without the lock, so a completion may call Submit without
  // deadlocking; whatever finishes meanwhile waits for the next Update.
  void Update() {
    std::deque<std::function<void()>> finished;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished.swap(finished_);
    }
    for (auto& done : finished) done();
  }

 private:
  // Holds the lock at all times except while a job runs or the wait sleeps, so both queues and
  // stop_ are read and changed only under the mutex.
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // The predicate covers spurious wake-ups and also a job queued before the worker first got
      // here, whose notification nobody heard.
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      // The binding owns a pair moved out of the queue, not a reference into it, so pop_front
      // leaves job and done valid.
      auto [job, done] = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      // Queued and not called here: the completion must run in Update, on the caller's thread.
      finished_.push_back(std::move(done));
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  std::deque<std::function<void()>> finished_;
  bool stop_ = false;
  std::thread thread_;
};

void BM_PlainWorkerRoundTrip(benchmark::State& state) {
  PlainWorker worker;
  int done = 0;
  for (auto _ : state) {
    const int before = done;
    // The empty job leaves only the cost of the queue. The completion changes done without a lock,
    // which holds because Update runs it on this same thread.
    worker.Submit([] {}, [&done] { ++done; });
    while (done == before) {
      worker.Update();
      std::this_thread::yield();
    }
  }
}
BENCHMARK(BM_PlainWorkerRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

class IdleManager : public kovo::online::OnlineManager {
 public:
  using OnlineManager::OnlineManager;
  void OnBanStatus(int32_t, bool) override {}
  void PostInit() override {}
  kovo::online::ClanFactory* CreateClanFactory() override { return nullptr; }
};

// A client that never starts: the manager stays before its start, as a game offline does.
class OfflineClient : public kovo::online::OnlineClientLink {
 public:
  std::string GetDeviceCountry() override { return "de"; }
  std::string GetDeviceModel() override { return "iPhone"; }
  // Drops the Answer without calling it, so nothing that waits for initialization ever hears back.
  void Initialize(const std::string&, const std::string&, const std::string&, Answer) override {}
  int32_t AuthorizeAnonymous(const std::string&, const std::string&, const std::string&, Answer) override { return -1; }
  std::string GetVersionStatus() override { return "Info Unavailable"; }
  std::string GetAccessToken(int32_t) override { return kovo::online::kTokenNotAvailable; }
  // Returns -1 and leaves the output string as the caller passed it, as the other calls here with
  // an output string do.
  int32_t GetServiceUrl(const std::string&, std::string&) override { return -1; }
  int32_t GetRefreshToken(int32_t, std::string&) override { return -1; }
  int32_t RefreshToken(const std::string&, const std::string&) override { return -1; }
  int32_t Authorize(const std::string&, int32_t) override { return -1; }
  void ForgetToken(int32_t) override {}
  int32_t AuthorizeWithLanguage(const std::string&, int32_t, const std::string&) override { return -1; }
  int32_t GetAsset(const std::string&, std::string&) override { return -1; }
  int32_t SendMessage(int32_t, int32_t, const std::string&, int32_t, const std::string&) override { return -1; }
  void SetSecureValue(const char*, const std::string&) override {}
  void RegisterPushEndpoint(int32_t, const std::string&) override {}
  zkwebtools::ZkWebTools& GetWebTools() override { return ostrum::Ostrum::GetZkWebTools(); }
  bool IsClientInitialized() override { return false; }
  int32_t GetFeeds(int32_t, const std::string&, const std::string&, const std::string&, std::string&) override {
    return -1;
  }
};

// A plain baseline of one frame's bookkeeping: a locked empty queue swapped out.
void BM_EmptyQueuePump(benchmark::State& state) {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  for (auto _ : state) {
    std::deque<std::function<void()>> taken;
    {
      std::lock_guard<std::mutex> lock(mutex);
      taken.swap(queue);
    }
    // Keeps the compiler from discarding the swap, whose result is otherwise unused.
    benchmark::DoNotOptimize(taken);
  }
}
BENCHMARK(BM_EmptyQueuePump)->Unit(benchmark::kMicrosecond);

// The online manager's neighbours for a game that stays offline.
struct OfflineNeighbours {
  // Fills neighbours with the addresses of this object's own members, so the object has to stay
  // where it was built: a copy would still point into the first one.
  OfflineNeighbours() {
    neighbours.client = &client;
    neighbours.framework = &framework;
    neighbours.managers = &managers;
    neighbours.promotion = &promotion;
    neighbours.pool = &pool;
    neighbours.documentsFolder = "/tmp/";
  }
  kovo::online::TaskThread pool;
  OfflineClient client;
  kovo::online::testing::QueueOnlySocialFramework framework;
  kovo::online::GameContentAssets assets;
  // Takes the address of assets, which is declared above and therefore already constructed.
  kovo::online::AccountManagers managers{kovo::online::AccountManagers::Links{.assets = &assets}};
  kovo::online::testing::RecordingPromotion promotion;
  kovo::online::OnlineNeighbours neighbours;
};

void BM_OnlineManagerUpdateNothingDue(benchmark::State& state) {
  OfflineNeighbours offline;
  // Declared after offline, so the manager is destroyed before the neighbours it was given.
  IdleManager manager(offline.neighbours);
  for (auto _ : state) {
    manager.Update(33);
  }
}
BENCHMARK(BM_OnlineManagerUpdateNothingDue)->Unit(benchmark::kMicrosecond);

}  // namespace

// Benchmarks register themselves through static initializers, which run before main, so the one
// defined below this line is still picked up.
BENCHMARK_MAIN();

namespace {

// The game's manager over the same neighbours, before its start-up: every step of its update is
// a test that finds nothing due.
void BM_GameOnlineManagerUpdateNothingDue(benchmark::State& state) {
  OfflineNeighbours offline;
  kovo::online::GameOnlineNeighbours game;
  game.base = offline.neighbours;
  kovo::online::testing::RecordingConfigService config;
  kovo::online::RecordingGamePlayer player;
  game.config = &config;
  game.player = &player;
  // A callback that prints nothing, so no console output gets into the timing.
  game.printMilestone = [](const std::string&) {};
  // Last of the locals: the config service, the player and the neighbours outlive the manager that
  // was handed their addresses.
  kovo::online::GameOnlineManager manager(game);
  for (auto _ : state) {
    manager.Update(33);
  }
}
BENCHMARK(BM_GameOnlineManagerUpdateNothingDue)->Unit(benchmark::kMicrosecond);

}  // namespace
