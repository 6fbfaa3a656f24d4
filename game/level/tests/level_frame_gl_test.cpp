// The level's frame on Mesa, read back: the post-effect chain the settings, the level's switches
// and the gameplay state choose, told apart by the tint each technique adds; and the shadow pass
// with its blur buffer, ground plane and full-screen quad through the game's painter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/render_target.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/app/performance_settings.h"
#include "game/app/tests/offscreen_frame_test.h"
#include "game/app/tests/test_game.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/light_entity.h"
#include "game/level/material_entity.h"
#include "game/level/tests/level_fakes.h"
#include "game/level/tests/level_test_support.h"
#include "data/writers/post_effect_techniques.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"
#include "game/level/tests/stub_racer.h"

namespace {

namespace v = kovo::video;
namespace pe = post_effect_test;
using level_test::FolderWriter;

constexpr int kTolerance = 6;  // the post-effect targets may hold fewer bits than a byte

// Starts from default settings and changes what the frame tests vary. Shadow quality 0 keeps the
// shadow quad out of the picture and the directional shafts stay off, so the centre pixel shows
// just the effects named by the arguments.
PerformanceSettings PostEffectSettings(bool postEffects, bool hdr, bool radialBlur, bool fxaa) {
  PerformanceSettings settings;
  settings.shadowQuality = 0;
  settings.hdr = hdr;
  settings.optionBytes[PerformanceSettings::kPostEffectsOption] = postEffects;
  settings.optionBytes[PerformanceSettings::kRadialBlurOption] = radialBlur;
  settings.optionBytes[PerformanceSettings::kFxaaOption] = fxaa;
  settings.optionBytes[PerformanceSettings::kDirectionalShaftsOption] = false;
  return settings;
}

// The game's screen with the post-effect techniques and a custom one in a mounted folder.
class LevelFrameTest : public game_test::OffscreenFrameTest {
 protected:
  void SetUp() override {
    OffscreenFrameTest::SetUp();
    // A skip or a failed assertion in the base SetUp returns from the base alone, so this override
    // has to stop by itself before it uses the managers and the driver.
    if (IsSkipped() || HasFatalFailure()) return;
    // The fallback settings are shared state reached by reference. They are reset here and again
    // in TearDown, so values left by one test do not steer another.
    GetFallbackLevelSettings() = PerformanceSettings();
    kovo::scene::ModelMgr::Destroy();
    for (const pe::TechniqueFile& file : pe::PostEffectFiles()) folder_.Write(file.name, file.text);
    folder_.Write("postfx_custom.xml", pe::CustomTechnique());
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
  }
  // The model, texture, technique and stream singletons go before the base class tears down, so
  // nothing they loaded from this test's folder is found by the next test.
  void TearDown() override {
    kovo::scene::ModelMgr::Destroy();
    v::TextureLoader::DestroyInstance();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    OffscreenFrameTest::TearDown();
    GetFallbackLevelSettings() = PerformanceSettings();
  }
  // A new driver and window: the scene draws nothing, so the frame the first effect reads must
  // not be the targets a previous case left.
  bool FreshDriver() {
    // Goes before the driver restarts, so techniques loaded for the old driver are not handed out
    // with the new one.
    v::RenderTechniqueMgr::DestroyInstance();
    return RestartDriver();
  }
  std::vector<float> GlobalVec4(const char* name) { return GlobalFloats(name, 4); }
  // The centre pixel after one frame of the level.
  std::array<int, 3> RenderCentre(GameLevel& level) {
    return DrawCentre([&level] { level.Render(); });
  }

  // Members are destroyed in reverse order: the mount first, then the folder it was made from,
  // then the application.
  level_test::TestApplication app_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
};

// Adds channel by channel without a clamp, so a sum has to stay within 255 per channel to be
// comparable with a pixel.
pe::Tint Sum(std::initializer_list<pe::Tint> tints) {
  pe::Tint sum;
  for (const pe::Tint& t : tints) {
    sum.red += t.red;
    sum.green += t.green;
    sum.blue += t.blue;
  }
  return sum;
}

// The expected pixel is an addition over black: with HDR, radial blur and FXAA in gameplay it is
// the three tints summed channel by channel, and with no effect it is 0, 0, 0. The same radial
// blur setting appears with and without gameplay, which shows that the setting alone does not
// start it.
TEST_F(LevelFrameTest, TheChainRunsTheEffectsTheSettingsSwitchesAndGameplayChoose) {
  struct Case {
    const char* why;
    PerformanceSettings settings;
    bool gameplay;
    bool customAllowed;
    bool pixelated;
    bool enabled;  // the level's own switch
    pe::Tint expected;
  };
  const Case cases[] = {
      {"post effects off in the settings: nothing runs", PostEffectSettings(false, true, true, true), true, true, true,
       true, {}},
      {"HDR alone", PostEffectSettings(true, true, false, false), false, false, false, true, pe::kHdrTint},
      {"FXAA alone", PostEffectSettings(true, false, false, true), false, false, false, true, pe::kFxaaTint},
      {"the radial blur runs only in gameplay", PostEffectSettings(true, true, true, false), false, false, false, true,
       pe::kHdrTint},
      {"HDR, radial blur and FXAA in gameplay", PostEffectSettings(true, true, true, true), true, false, false, true,
       Sum({pe::kHdrTint, pe::kRadialBlurTint, pe::kFxaaTint})},
      {"the custom effect in gameplay when allowed", PostEffectSettings(true, false, false, false), true, true, false,
       true, pe::kCustomTint},
      {"the custom effect not allowed", PostEffectSettings(true, false, false, false), true, false, false, true, {}},
      {"the custom effect outside gameplay", PostEffectSettings(true, false, false, false), false, true, false, true,
       {}},
      {"the pixelated code's effect", PostEffectSettings(true, false, false, false), false, false, true, true,
       pe::kPixelatedTint},
      {"every effect", PostEffectSettings(true, true, true, true), true, true, true, true,
       Sum({pe::kHdrTint, pe::kRadialBlurTint, pe::kCustomTint, pe::kFxaaTint, pe::kPixelatedTint})},
      {"the level's switch off", PostEffectSettings(true, true, true, true), true, true, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(FreshDriver());
    level_test::CallLog log;
    level_test::RecordingRaceLink link(log);
    level_test::FakeGameplay gameplay;
    // Outside gameplay means the link returns no gameplay view at all; it is not a special
    // sub-state.
    link.gameplay = c.gameplay ? &gameplay : nullptr;
    // The level is given the address of the case's settings, and the case table outlives the
    // level.
    GameLevel level(&c.settings);
    // The custom effect's material record, loaded after the level (whose teardown clears records).
    level_test::RecordFixture records;
    render_test::RenderClasses(records.library);
    FolderWriter top("Top");
    top.AddEntity("material", render_test::WriteMaterial("custom", {"postfx_custom.xml", {}, {}}));
    ASSERT_TRUE(records.Load(top));
    MaterialEntity* custom = records.FindAs<MaterialEntity>("custom");
    ASSERT_NE(custom, nullptr);
    // Set in each case, so a missing custom tint comes from a switch that held the effect back and
    // not from a missing material.
    level.SetCustomPostEffect(custom);
    level.SetCustomPostEffectAllowed(c.customAllowed);
    level.SetPixelatedOverride(c.pixelated);
    // Called just to switch off: the other cases depend on a new level starting with its post
    // effects on.
    if (!c.enabled) level.SetPostEffectsEnabled(false);
    const std::array<int, 3> pixel = RenderCentre(level);
    EXPECT_NEAR(pixel[0], c.expected.red, kTolerance);
    EXPECT_NEAR(pixel[1], c.expected.green, kTolerance);
    EXPECT_NEAR(pixel[2], c.expected.blue, kTolerance);
  }
}

// A car whose ground plane the shadow pass reads.
class PlaneCar : public level_test::StubRacer {
 public:
  bool GetGroundPlane(float plane[4]) const override {
    std::copy(ground, ground + 4, plane);
    return true;
  }
  // The first three values have length 1 (0.36 + 0.64) and the four values all differ, so a
  // swapped or dropped component shows in the shader parameter check.
  float ground[4] = {0.0f, 0.6f, 0.8f, -2.0f};
};

// The real game set up on the test's driver (its shadow camera, shadow map and painters), in a
// folder of its own.
class ShadowPassTest : public LevelFrameTest {
 protected:
  void SetUp() override {
    LevelFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    game_test::TestGame::Options options;
    options.video = &video_;
    // A fatal failure inside Start leaves SetUp here, before the folder is mounted for a game that
    // did not start.
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
    // The game's file system came after the test's folder: the techniques are mounted again.
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
  }
  // The game is let go first, then app_ becomes the application again, and the base teardown comes
  // last, so the singletons are destroyed with the test's application in place.
  void TearDown() override {
    game_.reset();
    kovo::SetApplication(kovo::String(), &app_, kovo::String());
    game_.Stop();
    LevelFrameTest::TearDown();
  }
  game_test::TargetVideo video_;
  game_test::TestGame game_;
};

// One driver serves the three cases. The first already has a car, which shows that a focused car
// does not start the pass when shadows are off; the second has shadows without a car, which shows
// that the buffer and the quad do not depend on one.
TEST_F(ShadowPassTest, TheShadowPassMakesItsBlurBufferSetsTheCarsGroundPlaneAndDrawsItsQuad) {
  ASSERT_NE(game_->GetShadowCamera(), nullptr) << "the device's settings have shadows";
  ASSERT_NE(driver_->GetRenderTarget(kovo::String("shadowMap")), nullptr);
  PlaneCar car;
  struct Case {
    const char* why;
    bool shadows;
    bool withCar;
    bool blurBuffer;   // made by the pass, at the shadow map's size
    bool plane;        // "AmbientOcclusionPlane" is the car's
    int grey;          // the quad over the black screen
  };
  // In this order: the parameter and the buffer stay once made.
  const Case cases[] = {
      {"shadows off: no pass", false, true, false, false, 0},
      {"shadows on without a car: the quad but no ground plane", true, false, true, false, pe::kShadowQuadGrey},
      {"shadows on with a car: its ground plane", true, true, true, true, pe::kShadowQuadGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A copy, so switching options off for a case leaves the game's own settings as they were for
    // the next one.
    PerformanceSettings settings = game_->GetPerformanceSettings();
    // With the effects off no tint is added, and the centre pixel is the shadow quad's grey or the
    // bare black screen.
    settings.optionBytes[PerformanceSettings::kPostEffectsOption] = false;
    if (!c.shadows) settings.shadowQuality = 0;
    GameLevel level(&settings);
    level.OnLevelLoaded();
    if (c.withCar) level.SetFocusedCar(&car);
    const std::array<int, 3> pixel = RenderCentre(level);
    EXPECT_NEAR(pixel[0], c.grey, 2);
    EXPECT_NEAR(pixel[1], c.grey, 2);
    EXPECT_NEAR(pixel[2], c.grey, 2);
    const v::RenderTargetPtr& blur = driver_->GetRenderTarget(kovo::String("shadowBlurBuffer"));
    ASSERT_EQ(blur != nullptr, c.blurBuffer);
    // The assertion above has already matched presence with the case, so this guard just keeps the
    // first case from reading through null.
    if (blur != nullptr) {
      EXPECT_EQ(blur->GetSize().width, static_cast<uint32_t>(settings.shadowMapWidth));
      EXPECT_EQ(blur->GetSize().height, static_cast<uint32_t>(settings.shadowMapHeight));
      EXPECT_EQ(std::string(blur->GetFormat().c_str()), "T565");
    }
    // An empty vector means the parameter does not exist, which is different from a plane of four
    // zeros.
    const std::vector<float> plane = GlobalVec4("AmbientOcclusionPlane");
    if (c.plane) {
      ASSERT_EQ(plane.size(), 4u);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(plane[i], car.ground[i]);
    } else {
      EXPECT_TRUE(plane.empty());
    }
    // The level ends with this iteration while the car lives on into the next, so the focus is
    // undone before the level is destroyed.
    level.SetFocusedCar(nullptr);
  }
}

// The lights of the running game aim the game's own shadow camera: it follows the focused car as
// the car moves from frame to frame, and stays where it was while the light is off.
TEST_F(ShadowPassTest, TheGlobalLightAimsTheGamesShadowCameraAtTheFocusedCar) {
  kovo::scene::Camera* shadowCamera = game_->GetShadowCamera();
  ASSERT_NE(shadowCamera, nullptr);
  PerformanceSettings settings = game_->GetPerformanceSettings();
  settings.optionBytes[PerformanceSettings::kPostEffectsOption] = false;
  // Stops the test when the game's settings have no shadows, since the positions below are those
  // of the shadow camera.
  ASSERT_GT(settings.shadowQuality, 0);
  GameLevel level(&settings);
  level.OnLevelLoaded();
  level_test::RecordFixture records;
  render_test::RenderClasses(records.library);
  FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("sun", {true, {}, {}, {}}));
  ASSERT_TRUE(records.Load(top));
  LightEntity* sun = records.FindAs<LightEntity>("sun");
  ASSERT_NE(sun, nullptr);
  PlaneCar car;
  level.SetFocusedCar(&car);
  // The offset from camera to car. Subtracting it from the car's position gives a point
  // kShadowDistance behind the car against the light's direction.
  const kovo::math::Vec3 back = LightEntity::kShadowDirection * LightEntity::kShadowDistance;
  struct Step {
    const char* why;
    kovo::math::Vec3 carAt;
    bool lightOn;
    kovo::math::Vec3 cameraAt;
  };
  // The last step moves the car from y 320 to y 600 with the light off and still expects the
  // camera of the step before; a camera that kept following would be 280 units off in y.
  const Step steps[] = {
      {"behind the car along the light", {10, 20, 0}, true, kovo::math::Vec3(10, 20, 0) - back},
      {"the car drove on: the camera with it", {10, 320, 4}, true, kovo::math::Vec3(10, 320, 4) - back},
      {"the light off: the camera stays", {10, 600, 4}, false, kovo::math::Vec3(10, 320, 4) - back},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    car.SetPosition(s.carAt);
    sun->SetEnabled(s.lightOn);
    // The returned pixel is not used: the call is here to run one frame, after which the camera's
    // position is read.
    RenderCentre(level);
    const kovo::math::Vec3& at = shadowCamera->GetPosition();
    EXPECT_NEAR(at.x, s.cameraAt.x, 1e-3f);
    EXPECT_NEAR(at.y, s.cameraAt.y, 1e-3f);
    EXPECT_NEAR(at.z, s.cameraAt.z, 1e-3f);
  }
  level.SetFocusedCar(nullptr);
}

// A loaded level clears the screen in opaque black, and transparent for the car viewer.
TEST_F(ShadowPassTest, TheLoadedLevelClearsTheScreenOpaqueUnlessTheCarViewerRuns) {
  struct Case {
    const char* why;
    bool carViewer;
    float alpha;
  };
  // In this order: the setting stays once given.
  const Case cases[] = {
      {"a race or the garage", false, 1.0f},
      {"the car viewer", true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // There is no call that takes the setting back, which is why the case that needs it is the
    // last one.
    if (c.carViewer) game_->SetSetting(kovo::String(GameLevel::kCarViewerSetting), kovo::String("1"));
    const v::RenderTargetPtr& screen = driver_->GetWindow()->GetDefaultRenderTarget();
    ASSERT_NE(screen, nullptr);
    // Differs from both expected results in each of the four components, so a pass means the level
    // wrote the whole colour, alpha included.
    const float before[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    screen->SetClearColor(before);
    PerformanceSettings settings = game_->GetPerformanceSettings();
    GameLevel level(&settings);
    level.OnLevelLoaded();
    const float* colour = screen->GetClearColor();
    EXPECT_FLOAT_EQ(colour[0], 0.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], c.alpha);
  }
}

// A car whose drawn model has the "Car" node 2 units up, or no model.
class ModelCar : public level_test::StubRacer {
 public:
  kovo::scene::Model* GetRenderModel() const override { return model; }
  // Not owned by the car: a test that creates the model also releases it through ModelMgr, after
  // the car has lost the focus.
  kovo::scene::Model* model = nullptr;
};

// Builds the model file in memory: one mesh, plus a second node named "Car" that hangs from node 0
// and sits at z 2. The paraboloid test's expected height of 3 rests on that 2.
std::vector<uint8_t> CarNodeModel() {
  kovo::scene::test::SubMeshDesc sub;
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel({sub});
  desc.nodes.resize(2);
  desc.nodes[1].name = "Car";
  desc.nodes[1].parent = 0;
  desc.nodes[1].position[2] = 2.0f;
  return kovo::scene::test::WriteModelFile(desc).bytes;
}

// Each case without a pass takes away one condition of the passing case and keeps the other three,
// so none of the four can be dropped from the level's check unnoticed.
TEST_F(LevelFrameTest, TheParaboloidPassLooksUpFromAboveTheFocusedCarsNode) {
  folder_.Write("carnode.pig", CarNodeModel());
  mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
  struct Case {
    const char* why;
    bool setting, gameplay, model, target;
    bool pass;
  };
  const Case cases[] = {
      {"in gameplay with the car's node and the target", true, true, true, true, true},
      {"the setting off", false, true, true, true, false},
      {"outside gameplay", true, false, true, true, false},
      {"a car without a model", true, true, false, true, false},
      {"without the paraboloid target", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(FreshDriver());
    // The model is then created again after the driver restart and not taken over from the
    // previous case.
    kovo::scene::ModelMgr::Destroy();
    v::RenderTargetPtr target;
    // The level finds the target by its registered name, so it has to be registered before the
    // frame. At 8 by 8 pixels, the pixel (4, 4) read below lies next to the centre.
    if (c.target) {
      target = driver_->CreateRenderTarget();
      ASSERT_TRUE(target->Setup(kovo::String("ParaboloidReflectionMap"), kovo::String("T8888 D16"), {8, 8}));
      driver_->RegisterRenderTarget(target);
    }
    level_test::CallLog log;
    level_test::RecordingRaceLink link(log);
    level_test::FakeGameplay gameplay;
    link.gameplay = c.gameplay ? &gameplay : nullptr;
    PerformanceSettings settings = PostEffectSettings(false, false, false, false);
    settings.paraboloidReflection = c.setting;
    GameLevel level(&settings);
    level.OnLevelLoaded();
    ModelCar car;
    car.model = c.model ? kovo::scene::ModelMgr::GetInstance().Create(kovo::String("carnode.pig")) : nullptr;
    if (c.model) {
      ASSERT_NE(car.model, nullptr);
    }
    level.SetFocusedCar(&car);
    RenderCentre(level);
    // The count belongs to a level made for this case, so one frame gives exactly 1 or 0.
    EXPECT_EQ(level.GetParaboloidPassCount(), c.pass ? 1u : 0u);
    const std::vector<float> view = GlobalFloats("ParaboloidViewMatrix", 16);
    if (c.pass) {
      // The inverse of the translation to the node's point 1 unit up: (0, 0, 2 + 1).
      ASSERT_EQ(view.size(), 16u);
      EXPECT_FLOAT_EQ(view[12], 0.0f);
      EXPECT_FLOAT_EQ(view[13], 0.0f);
      EXPECT_FLOAT_EQ(view[14], -3.0f);
      std::array<uint8_t, 4> rgba{};
      // Bound first so that ReadPixels reads this target and not the screen the frame ended on.
      target->Bind();
      ASSERT_TRUE(driver_->ReadPixels(4, 4, 1, 1, rgba.data()));
      // 0.15 * 255 is 38.25, stored as 38; the tolerance of 2 covers rounding.
      EXPECT_NEAR(rgba[0], 38, 2) << "cleared to 0.15 grey";
      EXPECT_NEAR(rgba[2], 38, 2);
    } else {
      EXPECT_TRUE(view.empty());
    }
    // The focus goes first because the level reaches the model through the focused car; after that
    // the model can be released.
    level.SetFocusedCar(nullptr);
    if (car.model != nullptr) kovo::scene::ModelMgr::GetInstance().Release(car.model);
  }
}

// Post effects stay on in all cases, so the HDR row differs from the passing one in its HDR flag
// alone. As in the paraboloid test, each case without a pass removes one condition.
TEST_F(LevelFrameTest, GpuParticlesRunInGameplayWithParticleEffectsAndHdr) {
  folder_.Write("carnode.pig", CarNodeModel());
  mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
  struct Case {
    const char* why;
    bool gameplay, effects, hdr, model;
    bool pass;
  };
  const Case cases[] = {
      {"gameplay with particle effects and HDR", true, true, true, true, true},
      {"without particle effects", true, false, true, true, false},
      {"HDR off", true, true, false, true, false},
      {"outside gameplay", false, true, true, true, false},
      {"a car without a model", true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(FreshDriver());
    kovo::scene::ModelMgr::Destroy();
    level_test::CallLog log;
    level_test::RecordingRaceLink link(log);
    level_test::FakeGameplay gameplay;
    // Read through the gameplay view, so in the case outside gameplay, where the link returns
    // null, this true value is out of the level's reach.
    gameplay.particleEffects = c.effects;
    link.gameplay = c.gameplay ? &gameplay : nullptr;
    const PerformanceSettings settings = PostEffectSettings(true, c.hdr, false, false);
    GameLevel level(&settings);
    level.OnLevelLoaded();
    ModelCar car;
    car.model = c.model ? kovo::scene::ModelMgr::GetInstance().Create(kovo::String("carnode.pig")) : nullptr;
    // Focused even without a model, so the last case is about the missing model and not about a
    // missing car.
    level.SetFocusedCar(&car);
    RenderCentre(level);
    EXPECT_EQ(level.GetGpuParticlePassCount(), c.pass ? 1u : 0u);
    level.SetFocusedCar(nullptr);
    if (car.model != nullptr) kovo::scene::ModelMgr::GetInstance().Release(car.model);
  }
}

}  // namespace
