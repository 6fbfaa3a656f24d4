// A dynamic manual-object section of 10,000 vertices (positions and colours, a triangle list)
// whose positions change every frame: updated in part (the kept lists copied into the built
// streams) against rebuilding the section from new lists. The geometries are the recording
// driver's memory-only ones, so this measures the CPU side of both paths.

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/common/paired.h"
#include "engine/scene/manual_object.h"
#include "engine/video/tests/recording_fakes.h"

namespace {

using kovo::math::Vec3;
using kovo::scene::ManualObject;

constexpr uint32_t kVertices = 10000;
constexpr int kFramesPerBatch = 20;

Vec3 Wave(uint32_t vertex, int frame) {
  const float x = static_cast<float>(vertex % 100), y = static_cast<float>(vertex / 100);
  return {x, y, std::sin(0.1f * x + 0.05f * static_cast<float>(frame))};
}

// One section built once, kept dynamic.
struct Section {
  Section() {
    index = object.AddSection(kovo::video::Material(), kovo::video::PrimitiveType::Triangles, true);
    Fill(0);
    object.EndSection();
    object.Build();
  }
  void Fill(int frame) {
    for (uint32_t v = 0; v < kVertices; ++v) {
      object.AddVertex(Wave(v, frame));
      object.AddAttribute(ManualObject::kColours, ManualObject::Value{1.0f, 0.5f, 0.0f, 1.0f});
    }
    for (uint32_t v = 0; v + 2 < kVertices; v += 3) {
      for (uint32_t k = 0; k < 3; ++k) object.AddIndex(static_cast<uint16_t>(v + k));
    }
  }

  kovo::video::testing::RecordingDriver driver;
  ManualObject object;
  int32_t index = -1;
};

void BM_ManualObject_PartialUpdateVsRebuild(benchmark::State& state) {
  Section updated, rebuilt;
  int frame = 0;
  auto ours = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i, ++frame) {
      updated.object.BeginUpdate(updated.index, false);
      for (uint32_t v = 0; v < kVertices; ++v) updated.object.SetPosition(v, Wave(v, frame));
      updated.object.EndUpdate();
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i, ++frame) {
      rebuilt.object.BeginUpdate(rebuilt.index, true);
      rebuilt.Fill(frame);
      rebuilt.object.EndUpdate();
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  kovo::bench::RunPaired(state, kFramesPerBatch, ours, base);
}
BENCHMARK(BM_ManualObject_PartialUpdateVsRebuild)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
