// The script containers against plain baselines: addChild and removeChild of 10,000 clips in one
// container against the display list's own add and remove of as many generic characters (µs per
// call); a hit test at 1,000 points over a container of 1,000 children against the bounds test
// of the same children alone; a frame of 500 children placed in 3D sorted by distance against
// the same frame unsorted. "ratio" is ours / baseline, measured side by side (see paired.h).

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace {

using namespace flinta;
using flinta::testing::RecordingRenderHandler;
using flinta::testing::RectDef;
using flinta::testing::TestContainer;

struct Runtime {
  Runtime() {
    initialize(nullptr);
    player = new Player(playerContext());
    player->setAS3(true);
    handler.keepRecords = false;
    definition = new RectDef(player.get(), Rect{0, 8, 0, 8}, RGBA{200, 10, 10, 255}, "r");
  }
  ~Runtime() {
    definition = nullptr;
    player = nullptr;
    shutdown();
  }
  smart_ptr<Character> rect() { return smart_ptr<Character>(player->createGenericCharacter(definition.get(), nullptr, 1)); }
  // A clip showing one rectangle at (x, y).
  smart_ptr<Sprite> clip(float x, float y) {
    smart_ptr<Sprite> made(player->createSpriteInstance());
    made->addChild(rect().get());
    Matrix m;
    m.m[0][2] = x;
    m.m[1][2] = y;
    made->setMatrix(m);
    return made;
  }
  smart_ptr<Player> player;
  smart_ptr<CharacterDef> definition;
  RecordingRenderHandler handler;
};

constexpr int kChildren = 10000;

void BM_AddAndRemoveChildren(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Sprite> container(runtime.player->createSpriteInstance());
  std::vector<smart_ptr<Sprite>> clips;
  for (int i = 0; i < kChildren; ++i) clips.push_back(smart_ptr<Sprite>(runtime.player->createSpriteInstance()));
  smart_ptr<TestContainer> plain(new TestContainer(runtime.player.get()));
  std::vector<smart_ptr<Character>> characters;
  for (int i = 0; i < kChildren; ++i) characters.push_back(runtime.rect());
  kovo::bench::RunPaired(
      state, 1,
      kovo::bench::Timed([&] {
        for (auto& c : clips) container->addChild(c.get());
        for (int i = kChildren - 1; i >= 0; --i) container->removeChild(clips[i].get());
      }),
      kovo::bench::Timed([&] {
        for (int i = 0; i < kChildren; ++i) plain->list.add(characters[i].get(), 16384 + i, false, nullptr, nullptr, nullptr, 0, 0);
        for (int i = kChildren - 1; i >= 0; --i) plain->list.remove(characters[i].get());
      }));
  state.counters["ours_us_per_call"] = state.counters["ours_ns"] / (2.0 * kChildren) / 1000.0;
  state.counters["base_us_per_call"] = state.counters["base_ns"] / (2.0 * kChildren) / 1000.0;
}
BENCHMARK(BM_AddAndRemoveChildren)->Unit(benchmark::kMillisecond);

void BM_HitTestContainer(benchmark::State& state) {
  Runtime runtime;
  smart_ptr<Sprite> container(runtime.player->createSpriteInstance());
  for (int i = 0; i < 1000; ++i) {
    container->addChild(runtime.clip(static_cast<float>((i * 37) % 800), static_cast<float>((i * 53) % 600)).get());
  }
  std::vector<Point> points;
  for (int i = 0; i < 1000; ++i) points.push_back(Point{static_cast<float>((i * 71) % 800), static_cast<float>((i * 29) % 600)});
  int hits = 0;
  kovo::bench::RunPaired(
      state, 1,
      kovo::bench::Timed([&] {
        for (const Point& p : points) hits += container->hitTestEntity(p.x, p.y) != nullptr;
      }),
      kovo::bench::Timed([&] {
        for (const Point& p : points) {
          for (int i = 0; i < container->numChildren(); ++i) {
            Rect r;
            container->getChildAt(i)->getBounds(&r);
            hits += p.x >= r.x_min && p.x <= r.x_max && p.y >= r.y_min && p.y <= r.y_max;
          }
        }
      }));
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HitTestContainer)->Unit(benchmark::kMillisecond);

void BM_DistanceSortedFrame(benchmark::State& state) {
  Runtime runtime;
  setRenderHandler(&runtime.handler);
  auto scene = [&](bool sorted) {
    smart_ptr<Sprite> container(runtime.player->createSpriteInstance());
    for (int i = 0; i < 500; ++i) {
      smart_ptr<Sprite> child = runtime.clip(static_cast<float>((i * 37) % 800), static_cast<float>((i * 53) % 600));
      container->addChild(child.get());
      child->setStandardMember(106, ASValue(static_cast<double>((i * 7919) % 1000)));
    }
    container->setStandardMember(106, ASValue(0.0));
    container->setStandardMember(111, ASValue(sorted));
    return container;
  };
  smart_ptr<Sprite> sorted = scene(true);
  smart_ptr<Sprite> unsorted = scene(false);
  int frame = 0;
  auto run = [&](Sprite* container) {
    // A different child moves each frame, so the sort has work to do.
    container->getChildAt(frame % 500)->setStandardMember(106, ASValue(static_cast<double>(frame % 1000)));
    container->display();
    runtime.handler.flush();
  };
  kovo::bench::RunPaired(state, 4, kovo::bench::Timed([&] { run(sorted.get()); ++frame; }),
                         kovo::bench::Timed([&] { run(unsorted.get()); ++frame; }));
  setRenderHandler(nullptr);
}
BENCHMARK(BM_DistanceSortedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
