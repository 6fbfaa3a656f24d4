// Polygon clipping, log line building and the framework's locks.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/clipper.h"
#include "engine/core/log.h"
#include "libs/zkf/mutex.h"

namespace {

// A textured quad (x, y, u, v, colour) cut by a clip rectangle, as the 2D painter does.
void BM_ClipQuad(benchmark::State& state) {
  const float quad[] = {-0.5f, -0.5f, 0, 0, 1, 1.5f, -0.5f, 1, 0, 1,
                        1.5f,  1.5f,  1, 1, 1, -0.5f, 1.5f, 0, 1, 1};
  const kovo::PolygonClipper::Edge box[] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
  kovo::PolygonClipper clipper;
  clipper.SetEdges(box, 4);
  for (auto _ : state) benchmark::DoNotOptimize(clipper.Clip(quad, 4, 5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClipQuad);

// A concave star of n points against a 16-sided window.
void BM_ClipStar(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  std::vector<float> star;
  for (int i = 0; i < points; ++i) {
    float angle = 6.2831853f * i / points;
    float radius = i % 2 == 0 ? 10.0f : 1.0f;
    star.insert(star.end(), {radius * std::cos(angle), radius * std::sin(angle)});
  }
  std::vector<kovo::PolygonClipper::Edge> edges;
  for (int i = 0; i < 16; ++i) {
    float a0 = 6.2831853f * i / 16, a1 = 6.2831853f * (i + 1) / 16;
    edges.push_back({4 * std::cos(a0), 4 * std::sin(a0), 4 * std::cos(a1), 4 * std::sin(a1)});
  }
  kovo::PolygonClipper clipper;
  clipper.SetEdges(edges.data(), 16);
  for (auto _ : state) benchmark::DoNotOptimize(clipper.Clip(star.data(), points, 2));
  state.counters["result vertices"] = clipper.GetResultCount();
}
BENCHMARK(BM_ClipStar)->Arg(40)->Arg(400);

class NullSink : public kovo::log::Sink {
 public:
  int Write(const kovo::log::Text& line) override { return static_cast<int>(line.Length()); }
};

// Printf on a channel and delivery through the line formatter to one sink.
void BM_LogLine(benchmark::State& state) {
  NullSink sink;
  kovo::log::Channel channel(kovo::log::Fields{.level = 30, .source = "bench", .context = "ctx"});
  for (auto _ : state) {
    channel.Printf("frame %d took %.2f ms", 42, 16.7);
    benchmark::DoNotOptimize(channel.Emit());
  }
}
BENCHMARK(BM_LogLine);

void BM_ZkfMutex(benchmark::State& state) {
  zkf::Mutex mutex;
  for (auto _ : state) {
    mutex.Lock();
    mutex.Unlock();
  }
}
BENCHMARK(BM_ZkfMutex);

void BM_ZkfSpinLock(benchmark::State& state) {
  zkf::SpinLock lock;
  for (auto _ : state) {
    lock.Lock();
    lock.Unlock();
  }
}
BENCHMARK(BM_ZkfSpinLock);

}  // namespace
BENCHMARK_MAIN();
