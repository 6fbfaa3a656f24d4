// The display side of the Flash player against plain baselines: a frame (advance, display,
// flush into the recording handler) of 1,000 to 30,000 generic characters in one display list
// against the same frame of an empty list, with the cost per character; the same frame against
// as many frames of a 1,000-character list as make the same number of characters (the ratio is
// the per-character cost at that size over the one at 1,000); a flush of 1,250 to 20,000
// requests over four bitmaps, half of them overlapping, batched against drawn immediately (with
// the draw calls each needs); a name lookup in a 1,000-child list with one unnamed child against
// a linear scan; a radius-8 blur of a 256 x 256 alpha image against a plain two-pass running-sum
// box blur of the same radius. "ratio" is
// ours / baseline, measured side by side (see paired.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace {

using namespace flinta;
using flinta::testing::RecordedBitmap;
using flinta::testing::RecordingRenderHandler;
using flinta::testing::RectDef;
using flinta::testing::TestContainer;

struct Runtime {
  Runtime() {
    initialize(nullptr);
    player = new Player(playerContext());
    handler.keepRecords = false;
  }
  ~Runtime() {
    player = nullptr;
    shutdown();
  }
  smart_ptr<Player> player;
  RecordingRenderHandler handler;
};

// A list of count rectangles, spread over an 800 x 600 stage.
struct Scene {
  Scene(Player* player, int count) : stage(new TestContainer(player)) {
    definition = new RectDef(player, Rect{0, 8, 0, 8}, RGBA{200, 10, 10, 255}, "r");
    for (int i = 0; i < count; ++i) {
      smart_ptr<Character> c(player->createGenericCharacter(definition.get(), nullptr, 1));
      Matrix m;
      m.m[0][2] = static_cast<float>((i * 37) % 800);
      m.m[1][2] = static_cast<float>((i * 53) % 600);
      stage->list.add(c.get(), i + 1, false, nullptr, nullptr, nullptr, 0, 0);
      c->setMatrix(m);
    }
  }
  void frame(RenderHandler& handler) {
    stage->list.advanceAll(1.0f / 30);
    stage->list.display(false, false);
    handler.flush();
  }
  smart_ptr<TestContainer> stage;
  smart_ptr<CharacterDef> definition;
};

void BM_DisplayFrame(benchmark::State& state) {
  Runtime runtime;
  const int count = static_cast<int>(state.range(0));
  Scene scene(runtime.player.get(), count);
  Scene empty(runtime.player.get(), 0);
  runtime.handler.drawRequests = 0;
  kovo::bench::RunPaired(state, 4, kovo::bench::Timed([&] { scene.frame(runtime.handler); }),
                         kovo::bench::Timed([&] { empty.frame(runtime.handler); }));
  state.counters["draws_per_frame"] =
      static_cast<double>(runtime.handler.drawRequests) / std::max<int64_t>(1, state.iterations() * 4 + 4);
  state.counters["ns_per_character"] = (state.counters["ours_ns"] - state.counters["base_ns"]) / count;
}
BENCHMARK(BM_DisplayFrame)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// A frame of count characters against count / 1,000 frames of a 1,000-character list: a cost
// linear in the characters gives 1. The work per character is the same at every size (the queue
// keeps its storage, so a frame no longer grows and frees it). What is left above 1 at 30,000 is
// the working set, which a 1,000-character frame keeps in the cache and a 30,000-character one
// cannot: 30,000 characters of about 330 bytes apart (10 MB), of which a frame reads two or three
// lines each (display those of the per-frame fields, which end at the definition, a few
// characters ahead; not the first, with the table of virtual functions, since a generic
// character's display is called directly). The queue entries (96 bytes each) are drawn every
// 1,024 (RenderHandler::kQueueDrawLimit: the queue is one batch here), so that the replay reads
// them from the cache; before, all 2.9 MB of them were written out during the display pass and
// read back at the flush. On a busy machine (other processes sharing the last-level cache and
// memory) this row read 1.01-1.21 before the direct display, the prefetches and the drawn
// batches, and 0.91-1.10 after (16 runs each, pinned to two cores).
//
// advanceAll reads no character: none here asks to advance, and a list whose last walk left none
// asking is not walked again until one is asked to or the entries change. That walk was what the
// working set cost most: it read one line of every character (fetched 256 ahead) with next to no
// work to hide the fetches behind, where the display pass has about 80 ns of work a character.
// This row read 1.07-1.12 with the walk and 1.00-1.03 without it (eleven runs each, alternating,
// at load 33-54); a display pass reading two lines of each character instead of two or three (the
// fields placed on a line by an aligned allocation) read the same and was not kept. Nor were one
// line of each (every field the pass reads of a fresh generic character in 64 bytes, the class
// aligned to a line; 1.03-1.13 against 0.98-1.19 over 13 and 43 runs beside memory-bound load) or
// the same 64 bytes unaligned (1.00-1.19 over 20): the lines of each character are not what the
// big frame pays for.
//
// The rounds are a fixed 201 (about 2 s at 30,000): the library's own count, chosen by time, was
// 66-69 rounds (0.7 s), and on a busy machine a spell of other work lasting that long set the
// median of a whole run (1.24 once, against 1.02-1.10 for the runs beside it), while the medians
// of 0.2 s stretches of one run read 1.02-1.10; the median of 201 rounds outlasts such a spell.
void BM_DisplayFrameAgainstSmallFrames(benchmark::State& state) {
  Runtime runtime;
  const int count = static_cast<int>(state.range(0));
  Scene scene(runtime.player.get(), count);
  Scene small(runtime.player.get(), 1000);
  kovo::bench::RunPaired(state, 2, kovo::bench::Timed([&] { scene.frame(runtime.handler); }),
                         kovo::bench::Timed([&] {
                           for (int i = 0; i < count / 1000; ++i) small.frame(runtime.handler);
                         }));
}
BENCHMARK(BM_DisplayFrameAgainstSmallFrames)->Arg(3000)->Arg(10000)->Arg(30000)->Iterations(201)->Unit(benchmark::kMillisecond);

// count quads over four bitmaps: even ones in a row of their own, odd ones on top of the
// previous quad.
//
// The batched flush stays above the immediate one here (3.5x to 4x), by the nature of the
// comparison: the recording handler's draw call costs nothing, while batching copies each request
// into the queue and orders the batches (each looks through up to kBatchScanLimit later batches
// for one of its key, about 70 here; half of the batched time in the profile), which an immediate
// draw skips. What batching buys is draw calls, 30% of the immediate ones here.
// "break_even_ns_per_draw_call" is the cost of a draw call above which the batched flush is the
// faster (0.2 to 0.35 us here); a GL draw call with its texture and blend changes costs more.
struct Requests {
  explicit Requests(int count) : count(count) {
    for (int i = 0; i < 4; ++i) bitmaps.push_back(smart_ptr<BitmapInfo>(new RecordedBitmap(8, 8, 1, "b")));
    vertices.resize(static_cast<size_t>(count) * 8);
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>((i / 2) % 100) * 10.0f;
      const float y = static_cast<float>((i / 2) / 100) * 10.0f;
      const float dx = (i % 2) ? 4.0f : 0.0f;
      const float v[8] = {x + dx, y, x + dx + 8, y, x + dx, y + 8, x + dx + 8, y + 8};
      std::copy(v, v + 8, vertices.begin() + i * 8);
    }
  }
  void submitAll(RenderHandler& handler, bool immediate) {
    static const uint16_t kIndices[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < count; ++i) {
      const float* v = vertices.data() + i * 8;
      DrawRequest request;
      request.vertices = v;
      request.indices = kIndices;
      request.vertexCount = 4;
      request.indexCount = 6;
      request.bounds = Rect{v[0], v[2], v[1], v[5]};
      request.immediate = immediate ? 1 : 0;
      handler.state().fillBitmap = bitmaps[i % 4].get();
      handler.submit(request);
    }
    handler.state().fillBitmap = nullptr;
    handler.flush();
  }
  int count;
  std::vector<smart_ptr<BitmapInfo>> bitmaps;
  std::vector<float> vertices;
};

void BM_FlushBatchedAgainstImmediate(benchmark::State& state) {
  Runtime runtime;
  Requests requests(static_cast<int>(state.range(0)));
  runtime.handler.drawCalls = 0;
  requests.submitAll(runtime.handler, false);
  const int batchedCalls = runtime.handler.drawCalls;
  runtime.handler.drawCalls = 0;
  requests.submitAll(runtime.handler, true);
  const int immediateCalls = runtime.handler.drawCalls;
  kovo::bench::RunPaired(state, 2, kovo::bench::Timed([&] { requests.submitAll(runtime.handler, false); }),
                         kovo::bench::Timed([&] { requests.submitAll(runtime.handler, true); }));
  state.counters["batched_draw_calls"] = batchedCalls;
  state.counters["immediate_draw_calls"] = immediateCalls;
  // What a draw call must cost the real handler for the batched flush to pay for itself.
  state.counters["break_even_ns_per_draw_call"] =
      (state.counters["ours_ns"] - state.counters["base_ns"]) / std::max(1, immediateCalls - batchedCalls);
}
BENCHMARK(BM_FlushBatchedAgainstImmediate)->Arg(1250)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_NameLookup(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<TestContainer> stage(new TestContainer(runtime.player.get()));
  std::vector<String> names;
  for (int i = 0; i < 1000; ++i) {
    smart_ptr<Character> c(new TestContainer(runtime.player.get()));
    if (i != 500) c->setName(String(("child" + std::to_string(i)).c_str()));
    stage->list.add(c.get(), i + 1, false, nullptr, nullptr, nullptr, 0, 0);
    names.push_back(String(("CHILD" + std::to_string((i * 7) % 1000)).c_str()));
  }
  size_t next = 0;
  Character* sink = nullptr;
  kovo::bench::RunPaired(
      state, 1000,
      kovo::bench::Timed([&] {
        sink = stage->list.getCharacterByName(names[next++ % names.size()]);
        benchmark::DoNotOptimize(sink);
      }),
      kovo::bench::Timed([&] {
        const String& name = names[next++ % names.size()];
        Character* found = nullptr;
        for (int i = 0; i < stage->list.size() && !found; ++i) {
          const String& own = stage->list.at(i)->getName();
          if (equalsIgnoringCase(own.c_str(), own.length(), name.c_str(), name.length())) found = stage->list.at(i);
        }
        benchmark::DoNotOptimize(found);
      }));
}
BENCHMARK(BM_NameLookup);

// The plain reference for a blur: a box of radius r, one running sum along each row (image into
// target) and then down each column (target back into image), the window cut at the edges as
// ours is.
void BoxBlur(uint8_t* image, uint8_t* target, int width, int height, int r) {
  const int window = 2 * r + 1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image + static_cast<size_t>(y) * width;
    uint8_t* out = target + static_cast<size_t>(y) * width;
    int sum = 0;
    for (int x = 0; x < r && x < width; ++x) sum += row[x];
    for (int x = 0; x < width; ++x) {
      if (x + r < width) sum += row[x + r];
      if (x - r - 1 >= 0) sum -= row[x - r - 1];
      out[x] = static_cast<uint8_t>(sum / window);
    }
  }
  std::vector<int> sums(width, 0);
  for (int y = 0; y < r && y < height; ++y)
    for (int x = 0; x < width; ++x) sums[x] += target[static_cast<size_t>(y) * width + x];
  for (int y = 0; y < height; ++y) {
    const uint8_t* enter = y + r < height ? target + static_cast<size_t>(y + r) * width : nullptr;
    const uint8_t* leave = y - r - 1 >= 0 ? target + static_cast<size_t>(y - r - 1) * width : nullptr;
    uint8_t* out = image + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (enter) sums[x] += enter[x];
      if (leave) sums[x] -= leave[x];
      out[x] = static_cast<uint8_t>(sums[x] / window);
    }
  }
}

void BM_BlurRadius8(benchmark::State& state) {
  std::vector<uint8_t> source(256 * 256);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  std::vector<uint8_t> target(source.size());
  std::vector<uint8_t> scratch(source.size());
  Filter blur;
  blur.type = Filter::kBlur;
  blur.blurX = 8;
  blur.blurY = 8;
  kovo::bench::RunPaired(
      state, 2,
      kovo::bench::Timed([&] {
        scratch = source;
        ImageView s{scratch.data(), 0, 0, 256, 256, 256, 1};
        ImageView d{target.data(), 0, 0, 256, 256, 256, 1};
        applyFilter(blur, &s, &d);
        benchmark::DoNotOptimize(target.data());
      }),
      kovo::bench::Timed([&] {
        scratch = source;
        BoxBlur(scratch.data(), target.data(), 256, 256, 8);
        benchmark::DoNotOptimize(scratch.data());
      }));
}
BENCHMARK(BM_BlurRadius8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
