// The CPU cost of one frame of the Game's loop with an empty first state, headless and without
// pacing or driver work; the frame budget at 30 frames per second is 33 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/core/engine.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game.h"
#include "host/system_info.h"

namespace {

uint64_t g_nowMs = 1000;
uint64_t FakeNow() { return g_nowMs; }

void BM_GameFrame(benchmark::State& state) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/bench_game_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path root = pattern;
  const fs::path oldFolder = fs::current_path();
  fs::current_path(root);
  kovo::platform::SetDocumentsPath((root / "documents").c_str());
  kovo::platform::SetCachesPath((root / "caches").c_str());
  {
    auto game = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), game.get(), kovo::String());
    game->SetTimeSource(&FakeNow);
    game->SetPacing(false);
    game->SetupFileSystem(0);
    game->InitGame();
    const uint64_t frameMs = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
      g_nowMs += frameMs;
      game->Update();
    }
    state.counters["steps/frame"] =
        benchmark::Counter(static_cast<double>(game->GetStepCount()) / static_cast<double>(state.iterations()));
    state.counters["budget_ms"] = 33.0;
  }
  kovo::stream::StreamMgr::DestroyInstance();
  fs::current_path(oldFolder);
  fs::remove_all(root);
}
// A frame on time (33 ms, one or two steps) and a late frame (250 ms, the ten-step cap).
BENCHMARK(BM_GameFrame)->Arg(33)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
