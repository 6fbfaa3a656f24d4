// The sky box on Mesa: when the camera moves during a frame, the sky box is drawn around the
// camera's new position in that same frame, while a plain decoration of the same model stays.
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
#include "engine/scene/tests/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_loader.h"
#include "game/level/level_settings.h"
#include "game/level/material_entity.h"
#include "game/level/render_entities.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

namespace v = kovo::video;
namespace scene_test = kovo::scene::test;
using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;

constexpr int kSize = 16;

// Solid blue through the object's world-view-projection, seen from both sides.
constexpr const char* kSkyTechnique =
    "<technique><pass name=\"p0\"><uniforms><var name=\"u_wvp\" type=\"mat4\" val=\"matrix.worldViewProj\"/>"
    "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; uniform mat4 u_wvp;"
    " void main() { gl_Position = u_wvp * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }]]>"
    "</fshader></shader></pass></technique>";

// A square of half-size 2 at y = -5 around the model's origin: ahead of a camera there, which
// looks along the engine's forward axis -y.
std::vector<uint8_t> SkyModel() {
  scene_test::SubMeshDesc sub;
  sub.material = "sky";
  sub.vertexCount = 4;
  sub.indices = {0, 1, 2, 2, 1, 3};
  sub.values[kovo::scene::kAttributePositions] = {{-2, -5, -2, 0}, {2, -5, -2, 0}, {-2, -5, 2, 0}, {2, -5, 2, 0}};
  scene_test::ModelDesc desc = scene_test::OneMeshModel({sub});
  scene_test::MeshDesc& mesh = desc.slots[0].meshes[0];
  const float lo[3] = {-2, -5, -2}, hi[3] = {2, -5, 2};
  std::copy(lo, lo + 3, mesh.boxMin);
  std::copy(hi, hi + 3, mesh.boxMax);
  return scene_test::WriteModelFile(desc).bytes;
}

class CameraLevel : public level_test::TestLevel {
 public:
  kovo::scene::Camera* GetCamera() override { return &camera; }
  kovo::scene::Camera camera;
};

TEST(SkyBoxGLTest, TheSkyBoxIsDrawnAtTheCamerasNewPositionInTheSameFrame) {
  KOVO_REQUIRE_GL();
  GetFallbackLevelSettings() = PerformanceSettings();
  level_test::TestApplication app;
  CameraLevel level;
  auto driver = std::make_unique<v::GLES20Driver>();
  v::SetCurrentDriver(driver.get());
  auto window = std::make_unique<v::test::OffscreenWindow>(kSize);
  v::SetCurrentWindow(window.get());
  ASSERT_TRUE(driver->Init(window.get()));
  // The game installs these at start-up: the driver reads the pushed cameras through them.
  kovo::scene::InstallCameraHooks();
  // A fresh model manager: an earlier test may have asked for the same name without the file.
  kovo::scene::ModelMgr::Destroy();
  kovo::stream::testing::TestFolder folder;
  folder.Write("sky.xml", kSkyTechnique);
  folder.Write("sky.pig", SkyModel());
  auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  {
    level_test::RecordFixture records;
    render_test::RenderClasses(records.library).AddClass("deco", 0, {{"Model", orlet::test::kTString}});
    FolderWriter top("Top");
    top.AddEntity("material", render_test::WriteMaterial("skyMaterial", {"sky.xml", {}, {}}))
        .AddEntity("SkyBox", EntityWriter("sky").Param(ParamWriter().Str("sky.pig")))
        .AddEntity("deco", EntityWriter("still").Param(ParamWriter().Str("sky.pig")));
    ASSERT_TRUE(records.Load(top));
    MaterialEntity* material = records.FindAs<MaterialEntity>("skyMaterial");
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetMaterial().GetTechnique(), nullptr);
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
      Deco* deco = records.FindAs<Deco>(c.entity);
      ASSERT_NE(deco, nullptr);
      ASSERT_NE(deco->GetModel(), nullptr);
      deco->ApplyMaterials(deco->GetModel(), {{kovo::String(), material}});
      level.camera.SetPosition(Vec3(100, 0, 0));
      level.camera.SetNearPlane(0.5f);
      level.camera.SetFarPlane(40.0f);
      level.camera.Update();
      kovo::scene::SceneMgr scene;
      scene.SetCamera(&level.camera);
      // The camera moves after the update, before the entities render.
      level.camera.SetPosition(Vec3(100, 0, 0));
      level.camera.Update();
      ASSERT_TRUE(driver->BeginFrame());
      deco->Render();
      scene.Render(0);
      driver->FlushJobs();
      std::array<uint8_t, 4> rgba{};
      window->GetDefaultRenderTarget()->Bind();
      EXPECT_TRUE(driver->ReadPixels(kSize / 2, kSize / 2, 1, 1, rgba.data()));
      driver->EndFrame();
      EXPECT_EQ(rgba[2], c.blue);
      EXPECT_EQ(rgba[0], 0);
    }
    records.database.UnloadLevel();
  }
  kovo::scene::ModelMgr::Destroy();
  v::TextureLoader::DestroyInstance();
  v::RenderTechniqueMgr::DestroyInstance();
  kovo::stream::StreamMgr::DestroyInstance();
  window.reset();
  driver.reset();
  v::SetCurrentDriver(nullptr);
  v::SetCurrentWindow(nullptr);
  v::SetCameraSnapshotFiller(nullptr);
  v::SetPainterCameraFiller(nullptr);
  GetFallbackLevelSettings() = PerformanceSettings();
}

}  // namespace
