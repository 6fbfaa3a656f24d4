// Sprites and trails at their heaviest, on the recording driver (memory-only geometries, so the
// CPU side of drawing): the same 200 modules drawn through a sprite's own batch (PaintModule and
// Flush) against the painter path (DrawFrame and the painter's flush), in quads per millisecond;
// and 32 full trails of 1024 cross-sections fed, ticked and drawn, in microseconds per frame and
// the share of the 33 ms frame that takes.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/common/paired.h"
#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/ext/trail_mgr.h"
#include "engine/scene/camera.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"

namespace {

constexpr int kModules = 200;
constexpr double kFrameBudgetNs = 33.0e6;

// A sprite whose frame 0 places its four 8 x 8 modules 200 times (mirrored and turned in turn).
std::unique_ptr<kovo::Sprite> MakeSprite() {
  kovo::testing::SpriteFileSpec spec;
  spec.modules = {{0, 0, 0, 8, 8, ""}, {0, 8, 0, 8, 8, ""}, {0, 16, 0, 8, 8, ""}, {0, 24, 0, 8, 8, ""}};
  for (int i = 0; i < kModules; ++i) {
    spec.frameModules.push_back({static_cast<int16_t>(i % 4), static_cast<int16_t>(i % 40 * 10),
                                 static_cast<int16_t>(i / 40 * 10), static_cast<uint8_t>(i % 8)});
  }
  spec.frames = {{static_cast<uint8_t>(kModules), 0, 0, ""}};
  char folder[] = "/tmp/media_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return nullptr;
  const std::string path = std::string(folder) + "/bench.bsprite";
  const std::string bytes = kovo::testing::WriteSpriteFile(spec);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  auto source = kovo::stream::CreateStreamFactory(kovo::String(folder), kovo::String("*"));
  std::unique_ptr<kovo::Sprite> sprite = kovo::Sprite::Create(*source, kovo::String("bench"));
  std::remove(path.c_str());
  rmdir(folder);
  if (sprite != nullptr) sprite->AddPage(std::make_shared<kovo::video::testing::NamedTexture>(kovo::String("page")));
  return sprite;
}

void BM_SpriteBatchVsPainterPath(benchmark::State& state) {
  kovo::video::testing::RecordingDriver driver;
  driver.recordJobs = false;
  kovo::SpriteMgr::InitMaterial();
  std::unique_ptr<kovo::Sprite> sprite = MakeSprite();
  if (sprite == nullptr) {
    state.SkipWithError("no sprite");
    return;
  }
  kovo::video::Painter painter(5000, 100, 100);
  const auto& frameModules = sprite->GetFrameModules();
  auto batch = kovo::bench::Timed([&] {
    sprite->BeginBatch(0);
    for (const auto& placed : frameModules) {
      sprite->PaintModule(placed.index, placed.x, placed.y, placed.flags);
    }
    sprite->Flush();
  });
  auto painterPath = kovo::bench::Timed([&] {
    sprite->DrawFrame(painter, 0, kovo::SpriteTransform());
    painter.Flush();
  });
  kovo::bench::RunPaired(state, 20, batch, painterPath);
  state.counters["ours_quads_per_ms"] = kModules * 1.0e6 / state.counters["ours_ns"];
  state.counters["base_quads_per_ms"] = kModules * 1.0e6 / state.counters["base_ns"];
  kovo::SpriteMgr::ClearGeometryCache();
}
BENCHMARK(BM_SpriteBatchVsPainterPath)->Iterations(40);

void BM_TrailsFullFrame(benchmark::State& state) {
  kovo::video::testing::RecordingDriver driver;
  driver.recordJobs = false;
  kovo::TrailMgr trails;
  kovo::TrailMgr::TrailParams params;
  params.retractSpeed = 0.0f;  // nothing shrinks away: every ring stays full
  kovo::TrailMgr::Trail* all[kovo::TrailMgr::kTrailCount];
  float along = 0.0f;
  for (auto*& trail : all) {
    trail = trails.AllocTrail();
    trail->SetParams(params);
    trail->SetLengthBudget(1.0e9f);
  }
  auto feed = [&] {
    along += 1.0f;
    for (size_t i = 0; i < kovo::TrailMgr::kTrailCount; ++i) {
      const float y = 3.0f * static_cast<float>(i);
      all[i]->Update({along, y, 0.0f}, {along, y + 1.0f, 0.0f});
    }
  };
  for (size_t i = 0; i < kovo::TrailMgr::kMaxPoints; ++i) feed();
  kovo::scene::Camera camera;
  camera.SetPosition({along - 500.0f, 48.0f, 600.0f});
  camera.SetFarPlane(5000.0f);
  camera.Update();
  uint64_t totalNs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    feed();
    trails.Render(33);
    trails.Draw(&camera);
    totalNs += kovo::bench::ThreadCpuNs() - start;
    ++frames;
  }
  const double perFrameNs = frames > 0 ? static_cast<double>(totalNs) / static_cast<double>(frames) : 0.0;
  state.counters["us_per_frame"] = perFrameNs / 1000.0;
  state.counters["budget_share"] = perFrameNs / kFrameBudgetNs;
  state.counters["points"] = static_cast<double>(all[0]->GetPoints().size());
}
BENCHMARK(BM_TrailsFullFrame)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
