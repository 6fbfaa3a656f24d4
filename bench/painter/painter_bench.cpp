// Painter: CPU time to record and flush 10,000 quads per frame, against one flush (one draw call)
// per quad. The driver accepts the jobs and drops them, so the figure is the painter's own cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"

namespace {

using kovo::video::Painter;
using kovo::video::PainterVertex;

constexpr int kQuads = 10000;

void DrawQuads(Painter& painter, bool flushEach) {
  for (int i = 0; i < kQuads; ++i) {
    const float x = static_cast<float>(i % 100);
    const float y = static_cast<float>(i / 100);
    painter.DrawQuad({x, y, 0, 0, 0, 0xFFFFFFFF, 3}, {x + 1, y, 0, 1, 0, 0xFFFFFFFF, 3},
                     {x + 1, y + 1, 0, 1, 1, 0xFFFFFFFF, 3}, {x, y + 1, 0, 0, 1, 0xFFFFFFFF, 3});
    if (flushEach) painter.Flush();
  }
  painter.Flush();
}

void BM_PainterBatched(benchmark::State& state) {
  kovo::video::testing::RecordingDriver driver;
  driver.recordJobs = false;
  Painter painter(5000, 8, 8);
  for (auto _ : state) DrawQuads(painter, false);
  state.counters["quads"] = kQuads;
}
BENCHMARK(BM_PainterBatched)->Unit(benchmark::kMicrosecond);

void BM_PainterOneDrawPerQuad(benchmark::State& state) {
  kovo::video::testing::RecordingDriver driver;
  driver.recordJobs = false;
  Painter painter(5000, 8, 8);
  for (auto _ : state) {
    DrawQuads(painter, true);
    driver.made.clear();
  }
  state.counters["quads"] = kQuads;
}
BENCHMARK(BM_PainterOneDrawPerQuad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
