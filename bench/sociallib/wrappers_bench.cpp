// The network wrappers' plumbing beside the plain way: 100,000 tasks posted to the main queue from
// four threads and drained on the main thread, against a mutex-guarded std::deque of
// std::function; a Game Center USER_DATA request through the request queue, the wrapper and a
// scripted GameKit answering at once, against asking that GameKit directly; and the match-data
// reading scan (GCEncoding::findMatch) over 100 scripted matches answering at once, the token in
// the last one, against walking the same matches through that GameKit directly. Each pair runs batch
// by batch (bench/common/paired.h) and prints its ratio ours / baseline.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/game_center_platform.h"
#include "libs/zksociallib_development/tests/sns_test_writers.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "host/game_kit.h"
#include "host/main_queue.h"
#include "host/scripted_host.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

// With 25,000 tasks from each of 4 threads, one batch moves 100,000 tasks, which is the figure the
// tasks_per_batch counter reports.
constexpr int kPosters = 4;
constexpr int kTasksPerPoster = 25000;

// Starts the posters and returns only once they have all finished, so a caller that drains
// afterwards finds the whole batch queued. The threads share one post object by reference, so post
// must be callable from several threads at once.
template <class Post>
void PostFromFourThreads(Post post) {
  std::vector<std::thread> posters;
  for (int t = 0; t < kPosters; ++t) {
    posters.emplace_back([&post] {
      for (int i = 0; i < kTasksPerPoster; ++i) post();
    });
  }
  // The join keeps post alive while the threads use it, and destroying a std::thread that is still
  // joinable would end the process.
  for (std::thread& poster : posters) poster.join();
}

void BM_MainQueueAgainstLockedDeque(benchmark::State& state) {
  kovo::host::SetMainThreadToCurrent();
  // A plain integer is enough: posting only queues the increments, and they run on this thread
  // during the drain.
  int64_t sum = 0;
  // Wall time, because most of the posting happens on other threads, which this thread's own CPU
  // clock would not count.
  auto ours = WallTimed([&] {
    PostFromFourThreads([&sum] { kovo::host::PostToMainThread([&sum] { ++sum; }); });
    kovo::host::DrainMainThreadQueue();
  });
  std::mutex mutex;
  std::deque<std::function<void()>> deque;
  auto base = WallTimed([&] {
    PostFromFourThreads([&] {
      std::lock_guard<std::mutex> lock(mutex);
      deque.push_back([&sum] { ++sum; });
    });
    // The posters have been joined, so this lock is uncontended and can be held for the whole
    // drain. The tasks only add to sum; one that posted again would deadlock on this mutex.
    std::lock_guard<std::mutex> lock(mutex);
    while (!deque.empty()) {
      // The task runs in place at the front, so it must be popped only after it returns.
      deque.front()();
      deque.pop_front();
    }
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  state.counters["tasks_per_batch"] = kPosters * kTasksPerPoster;
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MainQueueAgainstLockedDeque)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

struct GameCenterSetup {
  kovo::host::ScriptedGameKit gameKit{false};
  std::unique_ptr<kovo::host::ScriptedHost> host;
  sociallib::ClientSNSInterface* sns = nullptr;
};

// Builds the shared fixture on the first call and hands the same one to both Game Center
// benchmarks. It is never deleted, so the raw pointers given to the host and the library stay
// valid until the process exits. Callers set the main thread first, because the setup drains the
// main queue.
GameCenterSetup& Setup() {
  static GameCenterSetup* setup = [] {
    auto* made = new GameCenterSetup;
    // Removed when the run ends.
    const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/sociallib-wrappers-bench-XXXXXX");
    if (folder.empty()) std::abort();
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    settings.resourcesFolder = folder;
    made->host = std::make_unique<kovo::host::ScriptedHost>(settings);
    made->host->SetSocialServices(true, "6.0", false, false);
    made->host->SetGameKit(&made->gameKit);
    sociallib::SetHost(made->host.get());
    // The config is written before getInstance and initSNS run below.
    const std::string text = sociallib::testing::SnsConfigText({{"iPhone", {{"GameCenter", {}}}}});
    FILE* file = std::fopen((std::string(folder) + "/snsconfig.json").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    made->gameKit.SetPlayers({{"f1", "Fay", true}, {"f2", "Bo", false}});
    made->sns = sociallib::ClientSNSInterface::getInstance();
    made->sns->initSNS(sociallib::CLIENT_SNS_GAME_CENTER);
    made->sns->processRequests();
    kovo::host::DrainMainThreadQueue();
    // Empties the request queue of what the initialisation left, so the first timed request does
    // not wait behind it.
    while (made->sns->popFinishedRequest() == 1) {
    }
    return made;
  }();
  return *setup;
}

void BM_GameCenterUserDataAgainstGameKit(benchmark::State& state) {
  kovo::host::SetMainThreadToCurrent();
  GameCenterSetup& setup = Setup();
  const std::vector<std::string> ids = {"f1", "f2"};
  size_t users = 0;
  auto ours = Timed([&] {
    setup.sns->getUserData(sociallib::CLIENT_SNS_GAME_CENTER, ids, false);
    setup.sns->processRequests();
    kovo::host::DrainMainThreadQueue();
    // The second pass picks up the answer the drain delivered. The users are read before the pop
    // below, which takes the finished request off the queue.
    if (setup.sns->processRequests() == 1) users += setup.sns->getUserDataResult().size();
    setup.sns->popFinishedRequest();
  });
  auto base = Timed([&] {
    setup.gameKit.LoadPlayers(ids, [&users](std::vector<kovo::host::GameKitPlayer> players, kovo::host::GameKitFailure) {
      users += players.size();
    });
  });
  kovo::bench::RunPaired(state, 200, ours, base);
  benchmark::DoNotOptimize(users);
}
BENCHMARK(BM_GameCenterUserDataAgainstGameKit)->Iterations(31)->Unit(benchmark::kMicrosecond);

constexpr int kMatches = 100;
constexpr char kMarker[] = "VexmoorMatchSocial = ";

// Counts failures as answers too, so a wait on answers ends whichever way the search goes.
struct CountingDelegate : sociallib::GCEncodingDelegate {
  void GKEncodingDidFinishWithResult(int32_t, const std::optional<sociallib::GCEncodingResult>& result) override {
    if (result && result->matchData) tokens += result->matchData->size();
    ++answers;
  }
  void GKEncodingDidFailWithError(int32_t, const kovo::host::GameKitError&) override { ++answers; }
  size_t tokens = 0;
  int answers = 0;
};

void BM_FindMatchAgainstListWalk(benchmark::State& state) {
  kovo::host::SetMainThreadToCurrent();
  GameCenterSetup& setup = Setup();
  std::vector<kovo::host::GameKitMatch> matches;
  for (int i = 0; i < kMatches; ++i) matches.push_back({"m" + std::to_string(i), "other data " + std::to_string(i)});
  // Only the last match carries the marker, so a scan in list order goes through the 99 others
  // first.
  matches.back().data = std::string(kMarker) + "p1_42";
  setup.gameKit.SetMatches(matches);
  CountingDelegate delegate;
  sociallib::GCEncoding encoding(&delegate);
  auto ours = Timed([&] {
    const int before = delegate.answers;
    encoding.findMatch(1);
    // Stops at the first new answer, or when a drain finds nothing left to run, so a missing
    // answer cannot hang the benchmark.
    while (delegate.answers == before && kovo::host::DrainMainThreadQueue() > 0) {
    }
  });
  size_t found = 0;
  auto base = Timed([&] {
    setup.gameKit.LoadMatches([&](std::vector<kovo::host::GameKitMatch> listed, kovo::host::GameKitFailure) {
      for (const kovo::host::GameKitMatch& match : listed) {
        // The callback writes to this local and the loop reads it straight after the call, which
        // works only because the scripted GameKit answers before LoadMatchData returns.
        bool holds = false;
        setup.gameKit.LoadMatchData(match.matchID, [&](std::optional<std::string> data, kovo::host::GameKitFailure) {
          // sizeof counts the terminating zero, hence the minus one: the marker is 21 characters,
          // so "p1_42" after it adds 5 to found.
          holds = data && data->compare(0, sizeof kMarker - 1, kMarker) == 0;
          if (holds) found += data->size() - (sizeof kMarker - 1);
        });
        if (holds) break;
      }
    });
  });
  kovo::bench::RunPaired(state, 20, ours, base);
  state.counters["matches"] = kMatches;
  // A side that never found the token would have timed a different job, so the run is reported as
  // an error instead of a ratio to rely on.
  if (delegate.tokens == 0 || found == 0) state.SkipWithError("no token was found");
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_FindMatchAgainstListWalk)->Iterations(31)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
