// A frame (advance, display, flush into the recording handler) of 1,000 script-made clips that
// each draw a rectangle through their graphics object, against the same frame of 1,000
// rectangles placed by the movie's timeline.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/paired.h"
#include "bench/flinta/bench_runtime.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/file.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "data/writers/swf_writer.h"

namespace {

using namespace flinta;
using flinta::testing::Bytes;
using flinta::testing::PlaceTag;
using flinta::testing::placeObjectBody;
using flinta::testing::RecordingRenderHandler;
using flinta::testing::RectDef;
using flinta::testing::SwfMovie;

constexpr int kCount = 1000;

using flinta::bench::Runtime;

Bytes movie(int placements) {
  SwfMovie m;
  for (int i = 0; i < placements; ++i) {
    PlaceTag p;
    p.depth = i + 1;
    p.characterId = 1;
    p.hasMatrix = true;
    p.matrix.translateX = (i * 37) % 800 * 20;
    p.matrix.translateY = (i * 53) % 600 * 20;
    m.tags.tag(26, placeObjectBody(p));
  }
  m.tags.u16(1 << 6);
  return m.build(false);
}

void frame(RenderHandler& handler, Root* root) {
  root->advance(1.0f / 30, 0);
  root->display();
  handler.flush();
}

void BM_GraphicsClipsAgainstTimelineShapes(benchmark::State& state) {
  Runtime runtime;
  // Released before the runtime shuts the player down.
  std::vector<smart_ptr<ASGraphics>> graphics;
  Root* drawn = runtime.play(movie(0), Rect{0, 160, 0, 100});
  Sprite* stage = drawn->getRootMovie();
  for (int i = 0; i < kCount; ++i) {
    smart_ptr<Sprite> clip(runtime.player->createSpriteInstance());
    Matrix at;
    at.m[0][2] = static_cast<float>((i * 37) % 800 * 20);
    at.m[1][2] = static_cast<float>((i * 53) % 600 * 20);
    stage->displayList().add(clip.get(), i + 1, true, nullptr, nullptr, nullptr, 0, 0);
    clip->setMatrix(at);  // its own copy: the list keeps only pointers to records that outlive it
    clip->setParent(stage);
    smart_ptr<ASGraphics> g(new ASGraphics(runtime.player.get(), clip.get()));
    g->beginFill(0xC80A0A, 1);
    g->drawRect(0, 0, 8, 5);
    g->endFill();
    graphics.push_back(g);
  }
  Root* placed = runtime.play(movie(kCount), Rect{0, 160, 0, 100});
  frame(runtime.handler, drawn);
  frame(runtime.handler, placed);
  kovo::bench::RunPaired(state, 2, kovo::bench::Timed([&] { frame(runtime.handler, drawn); }),
                         kovo::bench::Timed([&] { frame(runtime.handler, placed); }));
}
BENCHMARK(BM_GraphicsClipsAgainstTimelineShapes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
