// The leaderboard screens' entry reads: "GetScore" of an entry handle called as a movie's script
// calls it (argument stack, member lookup, the wrapper's liveness check, the result value), against
// the handle's own GetScore. Reported per call; the ratio is the binding's cost.
#include <benchmark/benchmark.h>

#include "game/online/bindings/native_object.h"
#include "game/online/release_list.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_range.h"

namespace {

// One iteration makes this many calls, which keeps the loop's own overhead small beside them.
constexpr int kCalls = 1000;

struct EntryBench {
  EntryBench() {
    flinta::initialize(&host);
    player = new flinta::Player(flinta::playerContext());
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    // The entry is made and later deleted through the board's objects, so this struct holds only a
    // plain pointer to it.
    entry = board.GetObjects().NewEntry();
    entry->score = 1234;
    handle = board.GetObjects().MakeEntryHandle(entry);
    // The script object gets its own heap copy of the handle. `handle` itself stays free for the
    // direct benchmark, and both refer to the same entry.
    CreateNativeObject(&wrapped, player.get(), "Online.SocialFramework", "LeaderboardEntryHandle",
                       new socialframework::LeaderboardEntryHandle(handle), true);
  }
  ~EntryBench() {
    // The script value is let go first, while the entry and the player still exist. The release
    // list is flushed after the player is gone and before the runtime shuts down.
    wrapped.setUndefined();
    board.GetObjects().DeleteEntry(entry);
    player = nullptr;
    kovo::online::ReleaseList::Get().Flush();
    flinta::shutdown();
  }
  flinta::HostInterface host;
  flinta::smart_ptr<flinta::Player> player;
  socialframework::Leaderboard board{"bench", 2};
  socialframework::LeaderboardEntry* entry = nullptr;
  socialframework::LeaderboardEntryHandle handle;
  flinta::ASValue wrapped;
};

void BM_EntryScoreFromScript(benchmark::State& state) {
  EntryBench bench;
  // One environment serves all calls, so its setup is not part of the time per call.
  flinta::ASEnvironment env(bench.player.get());
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      flinta::ASValue result;
      flinta::callMethodByName(&result, &env, bench.wrapped.toObject(), "GetScore", nullptr, 0);
      sum += result.toNumber();
    }
  }
  benchmark::DoNotOptimize(sum);
  // Counts single calls and not iterations, so the two benchmarks can be compared by their rate
  // per GetScore.
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_EntryScoreFromScript);

void BM_EntryScoreDirect(benchmark::State& state) {
  EntryBench bench;
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      // Lets the address escape, so the compiler has to assume the handle may have changed and
      // cannot move the GetScore call out of the loop.
      benchmark::DoNotOptimize(&bench.handle);
      sum += bench.handle.GetScore();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_EntryScoreDirect);

}  // namespace

BENCHMARK_MAIN();
