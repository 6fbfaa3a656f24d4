// The playing movie against plain baselines: a frame (advance and display into the recording
// handler) of 1,000 playing clips against the same clips stopped on a settled frame (the branches
// the needs-advance flag skips), and that against the frame of an empty movie; a goto between the
// ends of a 500-frame timeline of 50 depths against stepping one frame; paths of 3 and 20 segments
// against one name lookup in a display list.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "bench/flinta/bench_runtime.h"
#include "libs/flinta/file.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/target_path.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "data/writers/swf_writer.h"

namespace {

using namespace flinta;
using flinta::testing::Bytes;
using flinta::testing::PlaceTag;
using flinta::testing::placeObjectBody;
using flinta::testing::RecordingRenderHandler;
using flinta::testing::RectDef;
using flinta::testing::SwfBitWriter;
using flinta::testing::SwfMovie;

using flinta::bench::Runtime;

Bytes placeAt(int depth, int id, int x, int y, bool move) {
  PlaceTag p;
  p.depth = depth;
  p.characterId = move ? -1 : id;
  p.move = move;
  p.hasMatrix = true;
  p.matrix.translateX = x * 20;
  p.matrix.translateY = y * 20;
  return placeObjectBody(p);
}

// count two-frame clips (a rectangle moving between two places) on one root frame.
Bytes clipsMovie(int count) {
  SwfBitWriter inner;
  inner.tag(26, placeAt(1, 1, 0, 0, false)).u16(kTagShowFrame << 6);
  inner.tag(26, placeAt(1, 1, 4, 0, true)).u16(kTagShowFrame << 6).u16(0);
  SwfMovie m;
  m.tags.tag(kTagDefineSprite, flinta::testing::spriteBody(2, 2, inner.bytes()));
  for (int i = 0; i < count; ++i) m.tags.tag(26, placeAt(i + 1, 2, (i * 37) % 800, (i * 53) % 600, false));
  m.tags.u16(kTagShowFrame << 6);
  return m.build(false);
}

void frame(Runtime& runtime, Root* root) {
  root->advance(1.0f / 30, 0);
  root->display();
  (void)runtime;
}

void BM_PlayingClipsAgainstStopped(benchmark::State& state) {
  Runtime runtime;
  Root* playing = runtime.play(clipsMovie(1000));
  Root* stopped = runtime.play(clipsMovie(1000));
  DisplayList& list = stopped->getRootMovie()->displayList();
  for (int i = 0; i < list.size(); ++i) list.at(i)->gotoFrame(0);
  frame(runtime, stopped);
  kovo::bench::RunPaired(state, 2, kovo::bench::Timed([&] { frame(runtime, playing); }),
                         kovo::bench::Timed([&] { frame(runtime, stopped); }));
}
BENCHMARK(BM_PlayingClipsAgainstStopped)->Unit(benchmark::kMillisecond);

void BM_StoppedClipsAgainstEmptyFrame(benchmark::State& state) {
  Runtime runtime;
  Root* stopped = runtime.play(clipsMovie(1000));
  DisplayList& list = stopped->getRootMovie()->displayList();
  for (int i = 0; i < list.size(); ++i) list.at(i)->gotoFrame(0);
  Root* empty = runtime.play(clipsMovie(0));
  kovo::bench::RunPaired(state, 2, kovo::bench::Timed([&] { frame(runtime, stopped); }),
                         kovo::bench::Timed([&] { frame(runtime, empty); }));
}
BENCHMARK(BM_StoppedClipsAgainstEmptyFrame)->Unit(benchmark::kMillisecond);

// 500 frames: frame 0 places 50 rectangles, every later frame moves all of them.
Bytes longTimeline() {
  SwfMovie m;
  m.frameCount = 500;
  for (int frameIndex = 0; frameIndex < 500; ++frameIndex) {
    for (int depth = 1; depth <= 50; ++depth) {
      m.tags.tag(26, placeAt(depth, 1, depth * 10 + frameIndex % 7, frameIndex % 300, frameIndex > 0));
    }
    m.tags.u16(kTagShowFrame << 6);
  }
  return m.build(false);
}

void BM_GotoAcrossTimelineAgainstOneStep(benchmark::State& state) {
  Runtime runtime;
  Sprite* jumping = runtime.play(longTimeline())->getRootMovie();
  Sprite* stepping = runtime.play(longTimeline())->getRootMovie();
  int target = 499;
  int step = 0;
  kovo::bench::RunPaired(
      state, 4,
      kovo::bench::Timed([&] {
        jumping->gotoFrame(target);
        target = 499 - target;
      }),
      kovo::bench::Timed([&] {
        step = (step + 1) % 500;
        if (step == 0) stepping->gotoFrame(0);
        stepping->gotoFrame(step);
      }));
}
BENCHMARK(BM_GotoAcrossTimelineAgainstOneStep)->Unit(benchmark::kMicrosecond);

void BM_PathAgainstNameLookup(benchmark::State& state) {
  Runtime runtime;
  Sprite* root = runtime.play(clipsMovie(0))->getRootMovie();
  const int segments = static_cast<int>(state.range(0));
  Sprite* clip = root;
  std::string path;
  for (int i = 0; i < segments; ++i) {
    clip = clip->createEmptyMovieClip(String("c"), DisplayList::kScriptDepthOffset);
    path += i ? ".c" : "c";
  }
  const String text(path.c_str());
  const String name("c");
  kovo::bench::RunPaired(
      state, 1000,
      kovo::bench::Timed([&] { benchmark::DoNotOptimize(findTarget(root, text)); }),
      kovo::bench::Timed([&] { benchmark::DoNotOptimize(root->displayList().getCharacterByName(name)); }));
}
BENCHMARK(BM_PathAgainstNameLookup)->Arg(3)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
