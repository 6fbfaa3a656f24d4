// A frame (advance, display, flush into the recording handler) of 1,000 script-made clips that
// each draw a rectangle through their graphics object, against the same frame of 1,000
// rectangles placed by the movie's timeline.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/file.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "libs/flinta/tests/swf_writer.h"

namespace {

using namespace flinta;
using flinta::testing::Bytes;
using flinta::testing::PlaceTag;
using flinta::testing::placeObjectBody;
using flinta::testing::RecordingRenderHandler;
using flinta::testing::RectDef;
using flinta::testing::SwfMovie;

constexpr int kCount = 1000;

struct Runtime {
  Runtime() {
    initialize(nullptr);
    registerTagLoaders();
    player = new Player(playerContext());
    handler.keepRecords = false;
  }
  ~Runtime() {
    graphics.clear();
    roots.clear();
    definitions.clear();
    player = nullptr;
    shutdown();
  }
  Root* play(const Bytes& bytes) {
    data.push_back(bytes);
    smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), false, false, "bench.swf");
    def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
    smart_ptr<CharacterDef> rect = new RectDef(player.get(), Rect{0, 160, 0, 100}, RGBA{200, 10, 10, 255}, "r");
    def->addCharacter(1, rect.get());
    definitions.push_back(def);
    roots.push_back(smart_ptr<Root>(def->createInstance()));
    roots.back()->advance(0, 0);
    return roots.back().get();
  }
  smart_ptr<Player> player;
  RecordingRenderHandler handler;
  std::vector<Bytes> data;
  std::vector<smart_ptr<MovieDefImpl>> definitions;
  std::vector<smart_ptr<Root>> roots;
  std::vector<smart_ptr<ASGraphics>> graphics;
};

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
  Root* drawn = runtime.play(movie(0));
  Sprite* stage = drawn->getRootMovie();
  for (int i = 0; i < kCount; ++i) {
    smart_ptr<Sprite> clip(runtime.player->createSpriteInstance());
    Matrix at;
    at.m[0][2] = static_cast<float>((i * 37) % 800 * 20);
    at.m[1][2] = static_cast<float>((i * 53) % 600 * 20);
    stage->displayList().add(clip.get(), i + 1, true, nullptr, &at, nullptr, 0, 0);
    clip->setParent(stage);
    smart_ptr<ASGraphics> g(new ASGraphics(runtime.player.get(), clip.get()));
    g->beginFill(0xC80A0A, 1);
    g->drawRect(0, 0, 8, 5);
    g->endFill();
    runtime.graphics.push_back(g);
  }
  Root* placed = runtime.play(movie(kCount));
  frame(runtime.handler, drawn);
  frame(runtime.handler, placed);
  kovo::bench::RunPaired(state, 2, kovo::bench::Timed([&] { frame(runtime.handler, drawn); }),
                         kovo::bench::Timed([&] { frame(runtime.handler, placed); }));
}
BENCHMARK(BM_GraphicsClipsAgainstTimelineShapes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
