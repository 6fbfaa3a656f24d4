// The movie controller against the plain operations it stands on: its path search for a character
// "b" below "a" in a tree of 5,000 clips (findCharacter("a.b"), each component at any depth,
// breadth first) against the player's resolution of its full dotted path; and a frame of four
// cursors moving over a menu of 1,000 buttons (four cursor updates and the frame's update) against
// the root's hit test of the same four points.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/target_path.h"
#include "libs/flinta/root.h"
#include "data/writers/swf_writer.h"
#include "data/writers/touch_layout_movie.h"

namespace {

using namespace flinta;

void BM_FindCharacterAgainstFullPath(benchmark::State& state) {
  // Movies are made only with a host interface; the default one logs nothing.
  HostInterface host;
  initialize(InitParams{.host = &host});
  registerTagLoaders();
  const std::string file = std::string(P_tmpdir) + "/controller_bench.swf";
  {
    testing::SwfMovie movie;
    movie.frameCount = 1;
    movie.tags.tag(1, {});
    const testing::Bytes bytes = movie.build(false);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  {
    MovieController controller;
    if (!controller.load(file.c_str())) {
      state.SkipWithError("no movie");
      shutdown();
      return;
    }
    auto* root = static_cast<Sprite*>(controller.getRoot().getCharacter());
    // 50 panels of 99 clips each (4,950 clips, with the panels 5,000); "a" is the last clip of the
    // last panel, holding "inner" which holds "b".
    Sprite* target = nullptr;
    char name[16];
    for (int panel = 0; panel < 50; ++panel) {
      std::snprintf(name, sizeof name, "p%d", panel);
      Sprite* holder = root->createEmptyMovieClip(String(name), panel + 1);
      for (int i = 0; i < 99; ++i) {
        const bool last = panel == 49 && i == 98;
        std::snprintf(name, sizeof name, "c%d", i);
        Sprite* clip = holder->createEmptyMovieClip(String(last ? "a" : name), i + 1);
        if (last) target = clip->createEmptyMovieClip(String("inner"), 1)->createEmptyMovieClip(String("b"), 1);
      }
    }
    const String fullPath("p49.a.inner.b");
    if (controller.findCharacter("a.b", nullptr) != target || findTarget(root, fullPath) != target) {
      state.SkipWithError(controller.findCharacter("a.b", nullptr) != target ? "the search misses b" : "the path misses b");
    } else {
      kovo::bench::RunPaired(
          state, 10, kovo::bench::Timed([&] { benchmark::DoNotOptimize(controller.findCharacter("a.b", nullptr)); }),
          kovo::bench::Timed([&] { benchmark::DoNotOptimize(findTarget(root, fullPath)); }));
    }
  }
  std::remove(file.c_str());
  shutdown();
}
BENCHMARK(BM_FindCharacterAgainstFullPath)->Unit(benchmark::kMicrosecond);

void BM_FourCursorsAgainstHitTest(benchmark::State& state) {
  HostInterface host;
  initialize(InitParams{.host = &host});
  registerTagLoaders();
  const std::string file = std::string(P_tmpdir) + "/controller_bench_menu.swf";
  {
    // 1,000 buttons of 10 x 10 pixels, 40 to a row, 12 pixels apart, in an ActionScript 3 movie.
    std::vector<testing::TouchLayoutClip> buttons;
    for (int i = 0; i < 1000; ++i) {
      buttons.push_back({"btn" + std::to_string(i), i + 1, (i % 40) * 12, (i / 40) * 12});
    }
    const testing::Bytes bytes = testing::touchLayoutMovie(buttons, state.range(0) != 0);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  {
    MovieController controller;
    if (!controller.load(file.c_str())) {
      state.SkipWithError("no movie");
      shutdown();
      return;
    }
    controller.update(34, false);
    for (int cursor = 1; cursor < MovieController::kCursorCount; ++cursor) controller.setCursorEnabled(cursor, true);
    Root* root = controller.getRootInstance();
    Character* rootClip = root->getRootMovie();
    // Each frame the four cursors move by a pixel along their own paths over the grid, pressed.
    int frame = 0;
    auto where = [&](int cursor, int at) {
      return CursorInput{static_cast<float>((cursor * 97 + at) % 470), static_cast<float>((cursor * 53 + at / 3) % 300),
                         true};
    };
    kovo::bench::RunPaired(
        state, 10,
        kovo::bench::Timed([&] {
          ++frame;
          for (int cursor = 0; cursor < MovieController::kCursorCount; ++cursor) {
            controller.setCursorState(where(cursor, frame), cursor);
          }
          controller.update(0, false);
        }),
        kovo::bench::Timed([&] {
          ++frame;
          for (int cursor = 0; cursor < MovieController::kCursorCount; ++cursor) {
            const CursorInput input = where(cursor, frame);
            Point stage{input.x, input.y};
            root->screenToMovie(stage);
            benchmark::DoNotOptimize(rootClip->getTopmostMouseEntity(stage.x, stage.y));
          }
        }));
  }
  std::remove(file.c_str());
  shutdown();
}
// 0: an ActionScript 2 menu, 1: an ActionScript 3 menu (MouseEvent dispatch).
BENCHMARK(BM_FourCursorsAgainstHitTest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
