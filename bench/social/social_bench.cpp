// The social framework beside the plain way of doing the same work: 100,000 online-client
// completions from four worker threads handed to one pumping thread through the callback queue
// against a mutex-guarded std::deque carrying the same records; an event dispatched to 1,000
// listeners (half of them one-shot, registered again each time) against calling 1,000
// std::functions in a vector; and the ready, idle framework's frame in microseconds and as a share
// of the 33 ms frame. Each pair runs batch by batch (bench/common/paired.h) and prints its ratio
// ours / baseline.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/tests/sns_test_writers.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "social_framework/callback_queue.h"
#include "social_framework/diagnostics.h"
#include "social_framework/event_dispatcher.h"
#include "social_framework/framework.h"
#include "host/scripted_host.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

// The workers share the completions evenly: 100,000 / 4 gives 25,000 each with no remainder. A
// worker count that does not divide kCompletions would leave slots uncompleted, and the drained
// check would never turn true.
constexpr int kWorkers = 4;
constexpr int kCompletions = 100000;
constexpr int kListeners = 1000;
// One 33 ms frame in microseconds, the unit the idle frame's cost is computed in.
constexpr double kFrameUs = 33000.0;

// The sum needs 64 bits: one baseline batch adds 0 to 24,999 four times, 1,249,950,000 in all, so
// a second batch already passes the int32_t range.
std::atomic<int64_t> g_sum{0};
void Completed(int32_t operationCode, const std::string&, int32_t, void*) { g_sum += operationCode; }

// The record the baseline carries: what the queue's ready record holds.
struct Record {
  ostrum::Callback callback;
  void* caller;
  int32_t operationCode;
  std::string response;
  int32_t resultCode;
  int32_t slot;
  int32_t accountType;
};

// Runs the completing side on kWorkers threads while the calling thread pumps. The loop asks
// drained only once every worker has counted itself finished, then keeps pumping until the records
// left over have been delivered too.
void RunWorkers(const std::function<void(int worker, int index)>& complete, const std::function<void()>& pump,
                const std::function<bool()>& drained) {
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    // The worker number is captured by value because the loop variable moves on while the thread
    // runs. The rest is captured by reference and outlives the threads, which are joined before
    // the function returns.
    workers.emplace_back([&, w] {
      for (int i = 0; i < kCompletions / kWorkers; ++i) complete(w, i);
      ++finished;
    });
  }
  while (finished.load() < kWorkers || !drained()) pump();
  for (std::thread& worker : workers) worker.join();
}

void BM_CallbackQueueAgainstLockedDeque(benchmark::State& state) {
  socialframework::SetDiagnosticSink([](const std::string&) {});  // the queue's lines are not measured
  // Only the addresses matter: each completion gets a caller pointer of its own. Static storage
  // keeps the 100,000 ints off the stack.
  static int callers[kCompletions];
  std::vector<void*> slots(kCompletions);
  auto ours = WallTimed([&] {
    for (int i = 0; i < kCompletions; ++i) {
      ostrum::Callback callback = &Completed;
      void* userData = &callers[i];
      socialframework::CallbackQueue::QueueCallback(callback, userData, 19);
      // Read after the call, because the trampoline must be handed whatever QueueCallback left in
      // userData, not the caller's address as such.
      slots[i] = userData;
    }
    RunWorkers(
        [&](int w, int i) {
          // Worker w owns a contiguous block of slots: w = 3, i = 24,999 gives 3 * 25,000 + 24,999
          // = 99,999, the last one. No two workers complete the same slot.
          socialframework::CallbackQueue::Trampoline(i, "answer", 0, slots[w * (kCompletions / kWorkers) + i]);
        },
        [] { socialframework::CallbackQueue::Pump(); },
        [] { return socialframework::CallbackQueue::GetPendingCount() == 0; });
  });
  std::mutex mutex;
  std::vector<Record> pending(kCompletions);
  std::deque<Record> ready;
  int outstanding = 0;
  auto base = WallTimed([&] {
    for (int i = 0; i < kCompletions; ++i) {
      std::lock_guard<std::mutex> lock(mutex);
      pending[i] = Record{&Completed, &callers[i], 0, std::string(), 0, i, 19};
      ++outstanding;
    }
    RunWorkers(
        [&](int w, int i) {
          std::lock_guard<std::mutex> lock(mutex);
          // Copied, not moved, so the pending entry stays whole until the next batch overwrites
          // it.
          Record record = pending[w * (kCompletions / kWorkers) + i];
          record.operationCode = i;
          record.response = "answer";
          ready.push_back(std::move(record));
        },
        [&] {
          std::unique_lock<std::mutex> lock(mutex);
          while (!ready.empty()) {
            Record record = std::move(ready.front());
            ready.pop_front();
            // The callback runs with the mutex released, so workers can push meanwhile. The lock
            // is taken again before the count and the deque are touched.
            lock.unlock();
            record.callback(record.operationCode, record.response, record.resultCode, record.caller);
            lock.lock();
            // Counted down only after the callback has returned, so outstanding reaches 0 when all
            // records are delivered, not merely taken from the deque.
            --outstanding;
          }
        },
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return outstanding == 0;
        });
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  // Has to follow RunPaired, which fills ours_ns and base_ns. With ours_ns at 50,000,000, the
  // batch took 0.05 s and the rate is 2,000,000 per second.
  state.counters["completions_per_s"] = kCompletions / (state.counters["ours_ns"] / 1e9);
  state.counters["base_completions_per_s"] = kCompletions / (state.counters["base_ns"] / 1e9);
  socialframework::SetDiagnosticSink(nullptr);
}
// Real time is used because much of the work happens on worker threads, which the main thread's
// CPU time would miss.
BENCHMARK(BM_CallbackQueueAgainstLockedDeque)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);

int g_calls = 0;
int32_t Keep(void*, int32_t, const socialframework::OnlineEventData*) {
  ++g_calls;
  return 0;
}
// The non-zero result makes this listener one-shot, where Keep's 0 leaves it registered.
int32_t Once(void*, int32_t, const socialframework::OnlineEventData*) {
  ++g_calls;
  return 1;
}

void BM_DispatchAgainstFunctionVector(benchmark::State& state) {
  socialframework::SimpleEventDispatcher<socialframework::OnlineEventData> dispatcher;
  static int owners[kListeners];
  for (int i = 0; i < kListeners; i += 2) dispatcher.RegisterEventListener(0, &Keep, &owners[i]);
  socialframework::OnlineEventData data;
  data.message = "obj";
  auto ours = Timed([&] {
    // Puts back the 500 odd-numbered listeners the previous dispatch used up, so each dispatch
    // meets 1,000 again. This registration is part of the measured time.
    for (int i = 1; i < kListeners; i += 2) dispatcher.RegisterEventListener(0, &Once, &owners[i]);
    dispatcher.DispatchEvent(0, 1, &data);
  });
  std::vector<std::function<int32_t(void*, int32_t, const socialframework::OnlineEventData*)>> functions;
  for (int i = 0; i < kListeners; ++i) functions.emplace_back(i % 2 == 0 ? &Keep : &Once);
  auto base = Timed([&] {
    for (int i = 0; i < kListeners; ++i) {
      // Every call pays for a fresh copy of the event, its message string included.
      const socialframework::OnlineEventData copy(data);
      functions[i](&owners[i], 1, &copy);
    }
  });
  kovo::bench::RunPaired(state, 200, ours, base);
  benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_DispatchAgainstFunctionVector)->Iterations(31)->Unit(benchmark::kMicrosecond);

// The framework started with no network on a scripted host: ready at once, nothing to do.
void StartIdleFramework() {
  // Removed when the run ends.
  const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/social-bench-XXXXXX");
  if (folder.empty()) std::abort();
  kovo::host::HostSettings settings;
  settings.withGraphics = false;
  settings.resourcesFolder = folder;
  // The host and its configuration file are in place before Initialize, so the framework starts
  // against this folder.
  sociallib::SetHost(new kovo::host::ScriptedHost(settings));
  const std::string text = sociallib::testing::SnsConfigText({{"iPhone", {}}});
  FILE* file = std::fopen((std::string(folder) + "/snsconfig.json").c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  socialframework::Framework::Initialize({"2519", "86042", "1.0.2a", "QXNI", "Racer", "Racer", "ios", "appstore"},
                                         false, "");
  socialframework::Framework::OnClientInitialized(true);
  for (int i = 0; i < 3; ++i) socialframework::Framework::Update(33);  // the clock's first load
}

void BM_IdleFrameworkFrame(benchmark::State& state) {
  socialframework::SetDiagnosticSink([](const std::string&) {});
  StartIdleFramework();
  if (socialframework::Framework::GetState() != socialframework::Framework::kStateReady) {
    state.SkipWithError("the framework did not become ready");
    return;
  }
  auto ours = Timed([] { socialframework::Framework::Update(33); });
  uint64_t totalNs = 0;
  int frames = 0;
  // There is no baseline here, so the loop times batches of 1,000 frames itself instead of going
  // through RunPaired.
  for (auto _ : state) {
    totalNs += ours(1000);
    frames += 1000;
  }
  // For example, 42,000,000 ns over 21,000 frames is 2,000 ns, or 2 us, a frame. The share is a
  // fraction, not a percentage: 2 / 33,000 is about 0.00006.
  const double us = static_cast<double>(totalNs) / frames / 1000.0;
  state.counters["us_per_frame"] = us;
  state.counters["share_of_33ms"] = us / kFrameUs;
  // Destroyed while the silent sink is still set, so any lines written on shutdown stay out of the
  // output.
  socialframework::Framework::Destroy();
  socialframework::SetDiagnosticSink(nullptr);
}
// The reported time covers an iteration of 1,000 frames; us_per_frame holds the cost of one.
BENCHMARK(BM_IdleFrameworkFrame)->Iterations(21)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
