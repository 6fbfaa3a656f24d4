// The level's world on Mesa, read back: the sky box is drawn around the camera's new position in
// the same frame while a plain decoration of the same model stays, and an occluder the level
// offers hides a decoration behind it; the garage car's mirror image lands in the road reflection
// target.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_loader.h"
#include "game/app/performance_settings.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/light_entity.h"
#include "game/level/material_entity.h"
#include "game/level/render_entities.h"
#include "game/level/tests/level_fakes.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"
#include "game/level/tests/stub_racer.h"

namespace {

namespace v = kovo::video;
namespace scene_test = kovo::scene::test;
using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;

constexpr int kSize = 16;

// Solid blue through the object's world-view-projection, seen from both sides.
constexpr const char* kBlueTechnique =
    "<technique><pass name=\"p0\"><uniforms><var name=\"u_wvp\" type=\"mat4\" val=\"matrix.worldViewProj\"/>"
    "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; uniform mat4 u_wvp;"
    " void main() { gl_Position = u_wvp * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }]]>"
    "</fshader></shader></pass></technique>";

// A square of half-size 2 across the forward axis (-y), at y = ahead around the model's origin.
std::vector<uint8_t> SquareModel(float ahead) {
  scene_test::SubMeshDesc sub;
  sub.material = "blue";
  sub.vertexCount = 4;
  sub.indices = {0, 1, 2, 2, 1, 3};
  sub.values[kovo::scene::kAttributePositions] = {
      {-2, ahead, -2, 0}, {2, ahead, -2, 0}, {-2, ahead, 2, 0}, {2, ahead, 2, 0}};
  scene_test::ModelDesc desc = scene_test::OneMeshModel({sub});
  scene_test::MeshDesc& mesh = desc.slots[0].meshes[0];
  const float lo[3] = {-2, ahead, -2}, hi[3] = {2, ahead, 2};
  std::copy(lo, lo + 3, mesh.boxMin);
  std::copy(hi, hi + 3, mesh.boxMax);
  return scene_test::WriteModelFile(desc).bytes;
}

class CameraLevel : public level_test::TestLevel {
 public:
  kovo::scene::Camera* GetCamera() override { return &camera; }
  kovo::scene::Camera camera;
};

// A GL driver on a 16 x 16 target with the camera hooks the game installs at start-up, and a
// folder holding the blue technique and two squares: 5 and 0 units ahead of their origins.
class SceneReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    GetFallbackLevelSettings() = PerformanceSettings();
    driver_ = std::make_unique<v::GLES20Driver>();
    v::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<v::test::OffscreenWindow>(kSize);
    v::SetCurrentWindow(window_.get());
    ASSERT_TRUE(driver_->Init(window_.get()));
    // The driver reads the pushed cameras through these.
    kovo::scene::InstallCameraHooks();
    // A fresh model manager: an earlier test may have asked for the same name without the file.
    kovo::scene::ModelMgr::Destroy();
    folder_.Write("blue.xml", kBlueTechnique);
    folder_.Write("ahead.pig", SquareModel(-5));
    folder_.Write("square.pig", SquareModel(0));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    render_test::RenderClasses(records_.library).AddClass("deco", 0, {{"Model", orlet::test::kTString}});
  }
  void TearDown() override {
    records_.database.UnloadLevel();
    kovo::scene::ModelMgr::Destroy();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    window_.reset();
    driver_.reset();
    v::SetCurrentDriver(nullptr);
    v::SetCurrentWindow(nullptr);
    v::SetCameraSnapshotFiller(nullptr);
    v::SetPainterCameraFiller(nullptr);
    GetFallbackLevelSettings() = PerformanceSettings();
  }
  // The blue material given to the decoration's model.
  void Paint(Deco* deco) {
    MaterialEntity* material = records_.FindAs<MaterialEntity>("blueMaterial");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetMaterial().GetTechnique(), nullptr);
    ASSERT_NE(deco->GetModel(), nullptr);
    deco->ApplyMaterials(deco->GetModel(), {{kovo::String(), material}});
  }
  // The blue component of the centre pixel.
  uint8_t CentreBlue() {
    std::array<uint8_t, 4> rgba{};
    window_->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver_->ReadPixels(kSize / 2, kSize / 2, 1, 1, rgba.data()));
    EXPECT_EQ(rgba[0], 0);
    return rgba[2];
  }

  level_test::TestApplication app_;
  std::unique_ptr<v::GLES20Driver> driver_;
  std::unique_ptr<v::test::OffscreenWindow> window_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  level_test::RecordFixture records_;
};

TEST_F(SceneReadBackTest, TheSkyBoxIsDrawnAtTheCamerasNewPositionInTheSameFrame) {
  CameraLevel level;
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("blueMaterial", {"blue.xml", {}, {}}))
      .AddEntity("SkyBox", EntityWriter("sky").Param(ParamWriter().Str("ahead.pig")))
      .AddEntity("deco", EntityWriter("still").Param(ParamWriter().Str("ahead.pig")));
  ASSERT_TRUE(records_.Load(top));
  struct Case {
    const char* why;
    const char* entity;
    uint8_t blue;
  };
  const Case cases[] = {
      {"the sky box follows the camera", "sky", 255},
      {"a decoration stays where it was placed", "still", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Deco* deco = records_.FindAs<Deco>(c.entity);
    ASSERT_NE(deco, nullptr);
    Paint(deco);
    level.camera.SetPosition(Vec3(0, 0, 0));
    level.camera.SetNearPlane(0.5f);
    level.camera.SetFarPlane(40.0f);
    level.camera.Update();
    kovo::scene::SceneMgr scene;
    scene.SetCamera(&level.camera);
    // The camera moves after the update, before the entities render.
    level.camera.SetPosition(Vec3(100, 0, 0));
    level.camera.Update();
    ASSERT_TRUE(driver_->BeginFrame());
    deco->Render();
    scene.Render(0);
    driver_->FlushJobs();
    EXPECT_EQ(CentreBlue(), c.blue);
    driver_->EndFrame();
  }
}

// The real level's frame: the decoration 30 units ahead, a 20-unit box occluder 10 units ahead.
TEST_F(SceneReadBackTest, AnOccluderTheLevelOffersHidesTheDecorationBehindIt) {
  // A 480-pixel screen for the level's size rules (the 150-pixel occluders, small objects); the
  // pixels are read from the 16 x 16 target.
  kovo::scene::SetScreenSource([] { return kovo::scene::ScreenInfo{480, 480, 0, true}; });
  PerformanceSettings settings;
  GameLevel level(&settings);
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("blueMaterial", {"blue.xml", {}, {}}))
      .AddEntity("deco", EntityWriter("behind").Position({0, -30, 0}).Param(ParamWriter().Str("square.pig")))
      .AddEntity("Occluder", EntityWriter("wall").Position({0, -10, 0}).Scale({20, 2, 20}));
  ASSERT_TRUE(records_.Load(top));
  level.OnLevelLoaded();
  Deco* deco = records_.FindAs<Deco>("behind");
  ASSERT_NE(deco, nullptr);
  Paint(deco);
  level.SetEntityRenderListed(deco, true);
  kovo::scene::SceneMgr* scene = level.GetSceneMgr();
  ASSERT_NE(scene, nullptr);
  struct Case {
    const char* why;
    bool occlusion;
    Vec3 camera;
    uint8_t blue;
  };
  const Case cases[] = {
      {"hidden behind the occluder", true, {0, 0, 0}, 0},
      {"seen with occlusion culling off", false, {0, 0, 0}, 255},
      {"a camera inside the occluder: it hides nothing", true, {0, -10, 0}, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    scene->SetOcclusionCulling(c.occlusion);
    level.GetCamera()->SetPosition(c.camera);
    ASSERT_TRUE(driver_->BeginFrame());
    level.Render();
    driver_->FlushJobs();
    EXPECT_EQ(CentreBlue(), c.blue);
    driver_->EndFrame();
  }
  level.SetEntityRenderListed(deco, false);
  kovo::scene::SetScreenSource(nullptr);
}

// The garage's car: a decoration's model and a ground plane, or neither.
class MirroredCar : public level_test::StubRacer {
 public:
  kovo::scene::Model* GetRenderModel() const override { return model; }
  bool GetGroundPlane(float plane[4]) const override {
    std::copy(ground, ground + 4, plane);
    return hasPlane;
  }
  kovo::scene::Model* model = nullptr;
  bool hasPlane = true;
  float ground[4] = {1.0f, 0.0f, 0.0f, -3.0f};  // the plane x = 3
};

// The garage frame: the car's square 6 units to the side, mirrored across x = 3 onto the camera's
// axis, where the road reflection target shows it; the screen pass does not draw the car.
TEST_F(SceneReadBackTest, TheGarageCarsMirrorImageLandsInTheReflectionTarget) {
  // A 480-pixel screen for the level's size rules; the target is made at the screen's size.
  constexpr int kScreen = 480;
  kovo::scene::SetScreenSource([] { return kovo::scene::ScreenInfo{kScreen, kScreen, 0, true}; });
  PerformanceSettings settings;
  settings.garageHighQualityReflections = true;
  GameLevel level(&settings);
  FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("blueMaterial", {"blue.xml", {}, {}}))
      .AddEntity("deco", EntityWriter("car").Position({6, -10, 0}).Param(ParamWriter().Str("square.pig")))
      .AddEntity("light", render_test::WriteLight("Global_light", {}).Position({0, 0, 5}));
  ASSERT_TRUE(records_.Load(top));
  level.OnLevelLoaded();
  level.CreateGarageReflectionTarget();
  const v::RenderTargetPtr& target = driver_->GetRenderTarget(kovo::String("roadReflectionTarget"));
  ASSERT_NE(target, nullptr);
  Deco* deco = records_.FindAs<Deco>("car");
  ASSERT_NE(deco, nullptr);
  Paint(deco);
  LightEntity* light = records_.FindAs<LightEntity>("Global_light");
  ASSERT_NE(light, nullptr);
  kovo::scene::Node* root = deco->GetModel()->GetNode(0);
  ASSERT_NE(root, nullptr);
  const Vec3 placed = root->GetPosition();

  level_test::CallLog log;
  level_test::RecordingRaceLink link(log);
  level_test::FakeGameplay gameplay;
  MirroredCar car;
  struct Case {
    const char* why;
    bool inGameplay;
    bool withModel;
    bool withPlane;
    uint8_t blue;  // the reflection target's centre
  };
  // The cases drawing nothing come first: the target keeps what an earlier frame drew.
  const Case cases[] = {
      {"a gameplay state: no mirror", true, true, true, 0},
      {"a car without a model: no mirror", false, false, true, 0},
      {"a car without a ground plane: no mirror", false, true, false, 0},
      {"the garage's car, mirrored onto the camera's axis", false, true, true, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    link.gameplay = c.inGameplay ? &gameplay : nullptr;
    car.model = c.withModel ? deco->GetModel() : nullptr;
    car.hasPlane = c.withPlane;
    level.SetGarageCar(&car);
    ASSERT_TRUE(driver_->BeginFrame());
    level.Render();
    driver_->FlushJobs();
    std::array<uint8_t, 4> rgba{};
    target->Bind();
    EXPECT_TRUE(driver_->ReadPixels(kScreen / 2, kScreen / 2, 1, 1, rgba.data()));
    EXPECT_EQ(rgba[2], c.blue);
    EXPECT_EQ(CentreBlue(), 0) << "the screen pass does not draw the garage car";
    driver_->EndFrame();
    // The car and the light are back where they were.
    EXPECT_EQ(root->GetPosition(), placed);
    EXPECT_EQ(root->GetScale(), Vec3(1, 1, 1));
    EXPECT_EQ(light->GetPosition(), Vec3(0, 0, 5));
  }
  level.SetGarageCar(nullptr);
  kovo::scene::SetScreenSource(nullptr);
}

}  // namespace
