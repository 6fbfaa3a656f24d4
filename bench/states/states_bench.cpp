// The race's states side by side with what they stand on: GS_GamePlay::UpdateState in play
// against GameLevel::Update of the same world, GS_GamePlay::Draw against GameLevel::Render; GS_Loading's steps 0 to 10 over the fixture level
// (the clock skips the waits) against the same libraries and level read, initialised and started
// in one go, with the longest single update against the 600 ms slice.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/common/paired.h"
#include "engine/core/stat_server.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game_hooks.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/entity_factory.h"
#include "game/level/game_level.h"
#include "game/level/level_records.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_loading.h"
#include "game/states/tests/loading_fixture.h"
#include "libs/orlet/database.h"

namespace {

using kovo::states::GS_GamePlay;
using kovo::states::GS_Loading;

uint64_t g_nowMs = 0;

class BenchGameplayServices : public kovo::states::RunningGameplayServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
};

void BM_GameplayStepVsLevelUpdate(benchmark::State& state) {
  kovo::cars::test::FakeTrack track({kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight});
  auto car = track.MakeCar(4);
  BenchGameplayServices services;
  GS_GamePlay gameplay(&services, &track.level);
  GS_GamePlay::Tuning tuning;
  tuning.introOn = false;
  gameplay.SetTuning(tuning);
  track.level.SetFocusedCar(car.get());
  gameplay.UpdateState();  // initialisation and the start of play
  kovo::bench::RunPaired(state, 10, kovo::bench::Timed([&] {
                           g_nowMs += 20;
                           gameplay.UpdateState();
                         }),
                         kovo::bench::Timed([&] { track.level.Update(20); }));
  track.level.SetFocusedCar(nullptr);
}
BENCHMARK(BM_GameplayStepVsLevelUpdate)->Iterations(100);

// The state's frame (post effect chosen, the level drawn, the overlay and the HUD) against the
// level's render of the same world, headless.
void BM_GameplayDrawVsLevelRender(benchmark::State& state) {
  kovo::cars::test::FakeTrack track({kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight});
  auto car = track.MakeCar(4);
  BenchGameplayServices services;
  GS_GamePlay gameplay(&services, &track.level);
  GS_GamePlay::Tuning tuning;
  tuning.introOn = false;
  gameplay.SetTuning(tuning);
  track.level.SetFocusedCar(car.get());
  gameplay.UpdateState();
  gameplay.Draw();  // the first draw's warm-up stays out of the figures
  kovo::bench::RunPaired(state, 10, kovo::bench::Timed([&] { gameplay.Draw(); }),
                         kovo::bench::Timed([&] { track.level.Render(); }));
  track.level.SetFocusedCar(nullptr);
}
BENCHMARK(BM_GameplayDrawVsLevelRender)->Iterations(100);

class BenchLoadingServices : public kovo::states::RunningLoadingServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
  orlet::EntityFactory* GetEntityFactory() override { return &factory; }
  GameStatePtr CreateNextState(int32_t) override { return std::make_shared<EmptyGameState>(); }
  LevelEntityFactory factory;
};

void BM_LoadingStepsVsOneGo(benchmark::State& state) {
  level_test::TestApplication application;
  kovo::StatServer::Create();
  kovo::stream::testing::TestFolder folder;
  states_test::WriteLoadingFixture(folder);
  auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  orlet::Database database;
  BenchLoadingServices services;
  std::vector<kovo::video::TextureStreamingEntry> streaming;
  std::vector<double> totals;
  std::vector<double> longest;
  kovo::bench::RunPaired(
      state, 1, kovo::bench::Timed([&] {
        auto loading = std::make_shared<GS_Loading>(&services, kovo::String("libraries.bliborlet"),
                                                    kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
        PushStateAndEnter(loading);
        double total = 0.0, worst = 0.0;
        for (int i = 0; i < 100 && GameStateStack::Get().Top() == loading.get(); ++i) {
          g_nowMs += 2000;  // every wait has passed
          const uint64_t start = kovo::bench::ThreadCpuNs();
          loading->UpdateState();
          const double ms = static_cast<double>(kovo::bench::ThreadCpuNs() - start) / 1e6;
          total += ms;
          worst = std::max(worst, ms);
        }
        totals.push_back(total);
        longest.push_back(worst);
        GameStateStack::Get().Clear();
      }),
      kovo::bench::Timed([&] {
        auto level = std::make_unique<GameLevel>();
        level->SetLevelName(kovo::String("qf_track.borlet"));
        database.LoadLibrariesFile(kovo::String("libraries.bliborlet"), &services.factory);
        database.AddLibrariesFile(kovo::String("dlc_extra.bliborlet"), &services.factory);
        database.LoadLevelFile(kovo::String("qf_track.borlet"), &services.factory);
        level->OnLevelLoaded();
        uint32_t cursor = 0;
        while (!database.InitStep(cursor, 0)) {
        }
        cursor = 0;
        while (!database.StartStep(cursor, 0)) {
        }
        level->FinishLoading();
        // What the last steps do besides: the chase's reset, the streamed textures, the script.
        if (kovo::video::TextureLoader::HasInstance()) kovo::video::TextureLoader::GetInstance().ApplyStreamingList(streaming);
        if (LevelDef* definition = LevelDef::GetCurrent()) definition->RunGlobalScript();
        level.reset();
        database.Clear();
      }));
  state.counters["loading_total_ms"] = kovo::bench::Median(totals);
  state.counters["longest_update_ms"] = kovo::bench::Median(longest);
  state.counters["slice_share"] = kovo::bench::Median(longest) / 600.0;
  kovo::stream::StreamMgr::GetInstance().Unmount(mount);
  kovo::StatServer::Destroy();
}
BENCHMARK(BM_LoadingStepsVsOneGo)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
