// The frame costs of the render-side entities: the lens-flare manager's visibility test update and
// draw with 20 flares of 8 elements beside the painter drawing the same 160 sprite frames alone
// (against the 33 ms frame), and the render hooks of 64 lights (one global, one riding with the
// car camera) beside the light manager's own update of the same lights.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/light_mgr.h"
#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/scene/camera.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

using kovo::math::Vec3;
constexpr double kFrameUs = 33000.0;
constexpr int kFlares = 20;
constexpr int kElements = 8;
constexpr int kLights = 64;

// The camera is a plain member whose address is handed out, so the pointer from GetCamera holds
// only as long as the level lives.
class CameraLevel : public level_test::TestLevel {
 public:
  kovo::scene::Camera* GetCamera() override { return &camera; }
  kovo::scene::Camera camera;
};

// A sprite folder, a level with a camera, and records made by the level's factory.
struct Scene {
  Scene() {
    // The process id in the name keeps two runs at the same time from writing to, or deleting,
    // each other's folder.
    folder = std::filesystem::temp_directory_path() / ("render_entities_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string bytes = kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // sprite look-up two lines down depends on the bytes being on disk by then.
    std::ofstream(folder / "flare.bsprite", std::ios::binary) << bytes;
    sprites.SetSource(kovo::stream::CreateStreamFactory(kovo::String(folder.c_str()), kovo::String("*")));
    sprites.GetSprite(kovo::String("flare"))->AddPage(std::make_shared<kovo::video::testing::NamedTexture>(kovo::String("page")));
    render_test::RenderClasses(records.library);
    level.camera.SetFov(2.5f);
    level.camera.SetNearPlane(1.0f);
    level.camera.SetFarPlane(1000.0f);
    level.camera.SetViewport(0, 0, 639, 479);
  }
  ~Scene() {
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Members are built in this order and destroyed in reverse, so the driver and the application
  // exist before the level, sprites and records and outlive them.
  kovo::video::testing::RecordingDriver driver;
  level_test::TestApplication application;
  CameraLevel level;
  std::filesystem::path folder;
  kovo::SpriteMgr sprites;
  level_test::RecordFixture records;
};

void BM_LensFlares_TestUpdateAndDrawVsPainterAlone(benchmark::State& state) {
  Scene scene;
  level_test::FolderWriter top("Top");
  std::vector<std::string> elements;
  for (int i = 0; i < kElements; ++i) {
    // The names are collected as the elements are written, because the definition below refers to
    // its elements by name.
    const std::string name = "e" + std::to_string(i);
    top.AddEntity("LensFlareElement", render_test::WriteFlareElement(name.c_str(), {"flare 0", "Additive", 0.1f * i, 1.0f}));
    elements.push_back(name);
  }
  top.AddEntity("LensFlareDef", render_test::WriteFlareDef("def", {}, elements));
  for (int i = 0; i < kFlares; ++i) {
    const std::string name = "f" + std::to_string(i);
    // The flares stand in a row one unit apart, x from -10 for f0 to 9 for f19, and all share the
    // one definition.
    top.AddEntity("LensFlareEntity", render_test::WriteFlare(name.c_str(), {}, {}, std::string("def"))
                                         .Position({static_cast<float>(i - 10), -40.0f, -40.0f}));
  }
  // SkipWithError only marks the run as failed and does not leave the function, so the return is
  // needed before the look-ups by name.
  if (!scene.records.Load(top)) {
    state.SkipWithError("records did not load");
    return;
  }
  LensFlareMgr flares;
  kovo::video::Painter painter(5000, 100, 100);
  flares.SetPainter(&painter);
  flares.SetEnabled(true);
  for (int i = 0; i < kFlares; ++i) {
    flares.AddFlare(scene.records.FindAs<LensFlareEntity>(("f" + std::to_string(i)).c_str()));
  }
  // 40 updates of 33 make 1320 ms. The count is also a multiple of ten, so the tenth update of
  // each timed call stays the one that tests.
  for (int i = 0; i < 40; ++i) flares.Update(33);  // visible and faded in
  for (int i = 0; i < 20; ++i) flares.Draw();
  kovo::Sprite* sprite = scene.sprites.GetSprite(kovo::String("flare"));
  // One call is ten updates, one draw and one flush. Every call therefore carries the same share
  // of test work, whatever the batch size.
  auto ours = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      for (int u = 0; u < 10; ++u) flares.Update(33);  // the tenth is a test
      flares.Draw();
      painter.Flush();
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      // 20 * 8 = 160 draws, one for each element of each flare. Only m[6] differs between them,
      // running from 0 to 159.
      for (int q = 0; q < kFlares * kElements; ++q) {
        kovo::SpriteTransform placement;
        placement.m[6] = static_cast<float>(q);
        sprite->DrawFrame(painter, 0, placement);
      }
      // The flush is inside the clock here as it is in the other batch, so the difference between
      // the two is not the flush itself.
      painter.Flush();
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  kovo::bench::RunPaired(state, 20, ours, base);
  // This reads ours_ns, so it must come after RunPaired. A value of 330000 ns gives 330 us, and
  // 330 / 33000 is a share of 0.01.
  state.counters["frame_share"] = state.counters["ours_ns"] / 1000.0 / kFrameUs;
}
BENCHMARK(BM_LensFlares_TestUpdateAndDrawVsPainterAlone)->Iterations(20);

// Answers a car camera position so the attached light moves each frame.
class BenchLightLink : public LightLevelLink {
 public:
  // The object registers itself as the process-wide link and its destructor sets null again, so
  // only one may be alive at a time.
  BenchLightLink() { LightLevelLink::Set(this); }
  ~BenchLightLink() override { LightLevelLink::Set(nullptr); }
  void SetGlobalLightPosition(const Vec3& p) override { sun = p; }
  kovo::scene::Camera* GetShadowCamera() override { return &shadow; }
  int32_t GetShadowSetting() override { return 1; }
  GameEntity* GetFocusedCar() override { return nullptr; }
  bool HasPlayerCar() override { return true; }
  int32_t GetGameplaySubState() override { return 2; }
  // Each query moves the camera by 0.1 before answering, so the position changes per call and not
  // per frame.
  bool GetCarCameraPosition(Vec3* p) override {
    camera.x += 0.1f;
    *p = camera;
    return true;
  }
  void SetLightPalette(const kovo::video::TexturePtr&) override {}
  Vec3 sun, camera;
  kovo::scene::Camera shadow;
};

void BM_LightRenderHooksVsLightManagerUpdate(benchmark::State& state) {
  Scene scene;
  kovo::ext::LightMgr manager;
  level_test::FolderWriter top("Top");
  for (int i = 0; i < kLights; ++i) {
    render_test::LightRecord light;
    // Only l0 is global. The attached light is l1, so the two special cases fall on different
    // lights and the other 62 are plain.
    light.global = i == 0;
    top.AddEntity("light", render_test::WriteLight(("l" + std::to_string(i)).c_str(), light)
                               .Position({static_cast<float>(i), 0.0f, 0.0f}).Scale({10, 10, 10}));
  }
  if (!scene.records.Load(top)) {
    state.SkipWithError("records did not load");
    return;
  }
  std::vector<LightEntity*> lights;
  for (int i = 0; i < kLights; ++i) lights.push_back(scene.records.FindAs<LightEntity>(("l" + std::to_string(i)).c_str()));
  lights[1]->SetAttachedToCamera(true);
  // Declared after the scene, the link is destroyed first, so the records go away with no link
  // set.
  BenchLightLink link;
  auto ours = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      for (LightEntity* light : lights) light->Render();
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    for (int i = 0; i < calls; ++i) {
      // The change is flagged before every update, so each call in the batch starts from the same
      // flagged state and not just the first one.
      manager.SetLightsChanged();
      manager.Update(nullptr);
    }
    return kovo::bench::ThreadCpuNs() - start;
  };
  kovo::bench::RunPaired(state, 200, ours, base);
}
BENCHMARK(BM_LightRenderHooksVsLightManagerUpdate)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
