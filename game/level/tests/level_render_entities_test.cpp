// The real level over its render-side entities: the occluders it offers the scene manager each
// frame, the sun's flare placed at the sun light, and the flare manager's life with the level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/app/performance_settings.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/render_entities.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::RecordFixture;
using level_test::TestApplication;

kovo::scene::ScreenInfo TestScreen() { return {640, 480, 0, true}; }

class LevelRenderEntitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovo::scene::SetScreenSource(TestScreen);
    render_test::RenderClasses(records_.library);
    settings_.lensFlares = true;
    settings_.optionBytes[9] = true;  // lens flares and light shafts
  }
  void TearDown() override {
    level_.reset();
    kovo::scene::SetScreenSource(nullptr);
  }
  // The level first (entities list themselves with it), then the records, then the load step.
  bool Load(FolderWriter& top) {
    if (level_ == nullptr) level_ = std::make_unique<GameLevel>(&settings_);
    if (!records_.Load(top)) return false;
    level_->OnLevelLoaded();
    return true;
  }

  kovo::video::testing::RecordingDriver driver_;
  TestApplication application_;
  PerformanceSettings settings_;
  RecordFixture records_;
  std::unique_ptr<GameLevel> level_;
};

// Occluders ahead of the camera (it looks along forward, -y) by their size on the 480-pixel-high screen.
TEST_F(LevelRenderEntitiesTest, OccludersOfAtLeast150PixelsAreOfferedForTheFrame) {
  const float distance = 100.0f;
  // The size on screen is 480 r / (tan(vfov / 2) d), with tan(vfov / 2) = tan(fov / 2) / ratio.
  level_ = std::make_unique<GameLevel>(&settings_);
  kovo::scene::Camera* camera = level_->GetCamera();
  const float tanHalf = std::tan(0.5f * camera->GetFov()) / camera->GetViewRatio();
  auto sizeFor = [&](float pixels) { return 2.0f * pixels * tanHalf * distance / 480.0f; };
  struct Case {
    const char* name;
    Vec3 position;
    float size;
    bool offered;
  };
  const Case cases[] = {
      {"large", {0, -distance, 0}, sizeFor(150.5f), true},
      {"small", {0, -distance, 0}, sizeFor(149.5f), false},
      {"behind", {0, distance, 0}, sizeFor(400.0f), false},
      {"around the camera", {0, 0, 0}, 4.0f, true},
  };
  FolderWriter top("Top");
  for (const Case& c : cases) {
    top.AddEntity("Occluder", EntityWriter(c.name).Position(c.position).Scale({c.size, c.size, c.size}));
  }
  ASSERT_TRUE(Load(top));
  ASSERT_EQ(level_->GetOccluders().size(), 4u);
  kovo::scene::SceneMgr* scene = level_->GetSceneMgr();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->IsOcclusionCulling());
  level_->AddOccluders();
  for (const Case& c : cases) {
    const Occluder* occluder = records_.FindAs<Occluder>(c.name);
    bool found = false;
    for (size_t i = 0; i < scene->GetOccluderCount(); ++i) found |= scene->GetOccluder(i) == occluder->GetShape();
    EXPECT_EQ(found, c.offered) << c.name;
  }
  level_->RemoveOccluders();
  EXPECT_EQ(scene->GetOccluderCount(), 0u) << "taken back after the frame";
  scene->SetOcclusionCulling(false);
  level_->AddOccluders();
  EXPECT_EQ(scene->GetOccluderCount(), 0u) << "nothing while occlusion culling is off";
}

TEST_F(LevelRenderEntitiesTest, TheSunFlareIsPlacedAtTheSunLight) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareElement", render_test::WriteFlareElement("e1", {"flare 0", "Additive", 0.0f, 1.0f}))
      .AddEntity("LensFlareDef", render_test::WriteFlareDef("def", {}, {}))
      .AddEntity("light", render_test::WriteLight("Lightshaft_light_HILLS", {true, {}, {}, {}}).Position({5, 6, 7}))
      .AddEntity("light", render_test::WriteLight("Lightshaft_light_MAIN", {true, {}, {}, {}}).Position({1, 2, 3}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("FX_LensFlare_MAIN", {}, {}, std::string("def")))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("other", {}, {}, std::string("def")).Position({9, 9, 9}));
  ASSERT_TRUE(Load(top));
  LensFlareMgr* flares = level_->GetLensFlareMgr();
  ASSERT_NE(flares, nullptr);
  EXPECT_EQ(flares->GetFlares().size(), 2u) << "every flare entity is handed to the manager";
  LensFlareEntity* sunFlare = records_.FindAs<LensFlareEntity>("FX_LensFlare_MAIN");
  sunFlare->SetAttached(true);
  level_->UpdateLensFlares(33);
  EXPECT_EQ(sunFlare->GetPosition(), Vec3(1, 2, 3)) << "the MAIN light before the HILLS one";
  EXPECT_FALSE(sunFlare->IsAttached());
  EXPECT_EQ(records_.FindAs<LensFlareEntity>("other")->GetPosition(), Vec3(9, 9, 9));
  // The level goes with its manager before the database frees the flares (ASan watches).
  level_.reset();
  EXPECT_EQ(LensFlareMgr::GetInstance(), nullptr);
}

TEST_F(LevelRenderEntitiesTest, WithoutASunLightTheFlaresStay) {
  FolderWriter top("Top");
  top.AddEntity("LensFlareDef", render_test::WriteFlareDef("def", {}, {}))
      .AddEntity("light", render_test::WriteLight("lamp", {}).Position({1, 2, 3}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("FX_LensFlare_MAIN", {}, {}, std::string("def")).Position({4, 4, 4}));
  ASSERT_TRUE(Load(top));
  level_->UpdateLensFlares(33);
  EXPECT_EQ(level_->PlaceSunFlare(), nullptr);
  EXPECT_EQ(records_.FindAs<LensFlareEntity>("FX_LensFlare_MAIN")->GetPosition(), Vec3(4, 4, 4));
}

// The current level takes the global light's position when no other link is installed.
TEST_F(LevelRenderEntitiesTest, TheGlobalLightTellsTheLevelWhereTheSunIs) {
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("sun", {true, {}, {}, {}}).Position({10, 20, 30}));
  ASSERT_TRUE(Load(top));
  records_.FindAs<LightEntity>("sun")->Render();
  EXPECT_EQ(level_->GetGlobalLightPosition(), Vec3(10, 20, 30));
}

}  // namespace
