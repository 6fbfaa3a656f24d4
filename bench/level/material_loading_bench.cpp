// Loading a level's material records: 200 materials of 4 passes, each pass binding 4 textures the
// texture loader already holds, against loading the same level without them (its 200 occluders
// and 20 lights alone). Each timed call loads the level records and runs Init and Start; the
// unload between calls is not timed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/image_fixtures.h"
#include "engine/video/tests/recording_fakes.h"
#include "engine/video/texture_loader.h"
#include "game/level/material_entity.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

constexpr int kMaterials = 200;
constexpr int kPasses = 4;
constexpr int kTextures = 4;
constexpr int kTextureFiles = 32;  // shared by the passes, as a level's atlases are

std::string TextureName(int i) { return "tex" + std::to_string(i) + ".pvr"; }

// The level's other content: the part both sides load.
void AddBase(level_test::FolderWriter& top) {
  for (int i = 0; i < 200; ++i) {
    top.AddEntity("Occluder", level_test::EntityWriter(("o" + std::to_string(i)).c_str())
                                  .Position({static_cast<float>(i), 0, 0})
                                  .Scale({1, 1, 1}));
  }
  for (int i = 0; i < 20; ++i) {
    top.AddEntity("light", render_test::WriteLight(("l" + std::to_string(i)).c_str(), {}));
  }
}

void AddMaterials(level_test::FolderWriter& top) {
  for (int m = 0; m < kMaterials; ++m) {
    std::vector<std::string> passes;
    for (int p = 0; p < kPasses; ++p) {
      render_test::PassRecord pass;
      for (int t = 0; t < kTextures; ++t) pass.textures.push_back(TextureName((m * kPasses + p + t) % kTextureFiles));
      const std::string name = "m" + std::to_string(m) + "p" + std::to_string(p);
      top.AddEntity("renderpass", render_test::WritePass(name.c_str(), pass));
      passes.push_back(name);
    }
    top.AddEntity("material", render_test::WriteMaterial(("m" + std::to_string(m)).c_str(),
                                                         render_test::MaterialRecord{"four.xml", passes, {}}));
  }
}

// Loads the level bytes, runs Init and Start, times that, then unloads untimed.
kovo::bench::TimedBatch LoadLevel(level_test::RecordFixture& records, const std::string& bytes) {
  return [&records, bytes](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      const uint64_t start = kovo::bench::ThreadCpuNs();
      orlet::test::LoadLevelBytes(records.database, bytes, &records.factory);
      orlet::test::InitAndStart(records.database);
      total += kovo::bench::ThreadCpuNs() - start;
      records.database.UnloadLevel();
    }
    return total;
  };
}

void BM_MaterialLoading_CachedTexturesVsLevelWithout(benchmark::State& state) {
  kovo::video::testing::RecordingDriver driver;
  kovo::stream::testing::TestFolder folder;
  folder.Write("four.xml", render_test::TechniqueText(kPasses, kTextures));
  const uint64_t rgba8888 = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  const std::vector<uint8_t> texture = kovo::video::testing::MakePvr3(rgba8888, 4, 4, 1, 1, std::vector<uint8_t>(64, 0x80));
  for (int i = 0; i < kTextureFiles; ++i) folder.Write(TextureName(i), texture);
  auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  {
    // Held for the whole run, so every load finds them in the loader.
    std::vector<kovo::video::TexturePtr> cached;
    for (int i = 0; i < kTextureFiles; ++i) {
      cached.push_back(kovo::video::TextureLoader::GetInstance().Get(kovo::String(TextureName(i).c_str())));
    }
    level_test::RecordFixture records;
    render_test::RenderClasses(records.library);
    level_test::FolderWriter base("Top");
    AddBase(base);
    level_test::FolderWriter full("Top");
    AddBase(full);
    AddMaterials(full);
    // The first load also reads the library; both sides load only level bytes afterwards.
    if (!records.Load(base)) {
      state.SkipWithError("records did not load");
    } else {
      records.database.UnloadLevel();
      const std::string withMaterials = orlet::test::DocumentWriter("Level", full).Bytes();
      const std::string without = orlet::test::DocumentWriter("Level", base).Bytes();
      kovo::bench::RunPaired(state, 2, LoadLevel(records, withMaterials), LoadLevel(records, without));
      state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
      state.counters["base_ms"] = state.counters["base_ns"] / 1e6;
    }
  }
  kovo::video::RenderTechniqueMgr::DestroyInstance();
  kovo::video::TextureLoader::DestroyInstance();
  kovo::stream::StreamMgr::DestroyInstance();
}
BENCHMARK(BM_MaterialLoading_CachedTexturesVsLevelWithout)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
