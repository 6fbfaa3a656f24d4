// The menu side against what it stands on: a main menu frame (UpdateState and Draw) over a level
// with a recorded menu movie against the level's own update and render, and the Flash overlay's
// Render and OnInputEvent with both movies against the same two menus driven directly.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/common/paired.h"
#include "engine/ext/data_paths.h"
#include "game/app/input_map.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/game_level.h"
#include "game/states/flash_overlay.h"
#include "game/states/gs_main_menu.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

void BM_MainMenuFrameVsLevelUpdateAndRender(benchmark::State& state) {
  kovo::DataPaths paths;
  flinta_test::RecordingMovieOpener opener;
  kovo::cars::test::FakeTrack track({kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight});
  GameLevel* previous = GameLevel::GetCurrent();
  GameLevel::SetCurrent(&track.level);
  kovo::states::GS_MainMenu menu;
  while (!menu.IsLoaded()) menu.LoadStep();
  menu.SetGaragePaused(false);
  kovo::bench::RunPaired(state, 10, kovo::bench::Timed([&] {
                           menu.UpdateState();
                           menu.Draw();
                         }),
                         kovo::bench::Timed([&] {
                           track.level.Update(20);
                           track.level.Render();
                         }));
  GameLevel::SetCurrent(previous);
}
BENCHMARK(BM_MainMenuFrameVsLevelUpdateAndRender)->Iterations(100);

void BM_OverlayRenderAndInputVsItsMenus(benchmark::State& state) {
  kovo::DataPaths paths;
  flinta_test::RecordingMovieOpener opener;
  kovo::states::FlashOverlay overlay([] { return 0; });
  overlay.LoadMovies();
  TouchSet touches;
  InputActionEvent event;
  event.touches = &touches;
  FlashMenu* notifications = overlay.GetNotifications();
  FlashMenu* loading = overlay.GetLoading();
  static_cast<flinta_test::RecordingMovie*>(notifications->GetController())->takesInput = false;
  kovo::bench::RunPaired(state, 100, kovo::bench::Timed([&] {
                           overlay.Render();
                           benchmark::DoNotOptimize(overlay.OnInputEvent(event));
                         }),
                         kovo::bench::Timed([&] {
                           loading->Render();
                           notifications->Render();
                           benchmark::DoNotOptimize(notifications->Input(event) + loading->Input(event));
                         }));
}
BENCHMARK(BM_OverlayRenderAndInputVsItsMenus)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
