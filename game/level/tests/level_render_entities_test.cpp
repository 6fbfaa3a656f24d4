// The real level over its render-side entities: the occluders it offers the scene manager each
// frame, the sun's flare placed at the sun light, and the flare manager's life with the level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/tests/recording_fakes.h"
#include "game/app/performance_settings.h"
#include "game/level/game_level.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/render_entities.h"
#include "game/level/tests/level_fakes.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::RecordFixture;
using level_test::TestApplication;

// The height of 480 matters beyond this function: the occluder test divides by the same number to
// turn pixels into world sizes, so the two must change together.
kovo::scene::ScreenInfo TestScreen() { return {640, 480, 0, true}; }

class LevelRenderEntitiesTest : public ::testing::Test {
 protected:
  // The level is not made here but on the first Load, so a test or a derived fixture can still
  // change settings_ before the level is given the pointer to them.
  void SetUp() override {
    kovo::scene::SetScreenSource(TestScreen);
    render_test::RenderClasses(records_.library);
    settings_.lensFlares = true;
    settings_.optionBytes[9] = true;  // lens flares and light shafts
  }
  // The level goes first, while the screen source is still installed and before the records that
  // own its entities are destroyed with the fixture.
  void TearDown() override {
    level_.reset();
    kovo::scene::SetScreenSource(nullptr);
  }
  // The level first (entities list themselves with it), then the records, then the load step.
  bool Load(FolderWriter& top) {
    // A level that a test has already made is kept, as the occluder test needs its camera before
    // it can write the records.
    if (level_ == nullptr) level_ = std::make_unique<GameLevel>(&settings_);
    // When the records fail to load, the load step is skipped and the caller gets false, but the
    // level made above stays in level_.
    if (!records_.Load(top)) return false;
    level_->OnLevelLoaded();
    return true;
  }

  // Members are destroyed in reverse order, so the driver outlives everything else here, and
  // settings_ and records_ outlive the level that uses them.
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
  // The size formula solved for the full scale, which is twice the radius r. For 150.5 pixels at
  // distance 100 it gives 2 * 150.5 * 100 / 480 = about 62.7 times tanHalf, and for 149.5 pixels
  // about 62.3 times tanHalf.
  auto sizeFor = [&](float pixels) { return 2.0f * pixels * tanHalf * distance / 480.0f; };
  struct Case {
    const char* name;
    Vec3 position;
    float size;
    bool offered;
  };
  // The first two cases lie half a pixel on either side of the limit of 150. The one behind would
  // measure 400 pixels, so only its position can rule it out. The last one encloses the camera at
  // distance zero, where the size formula would divide by zero, and it must still be offered.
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
  // All four are listed with the level whatever their size or place. The choice between them is
  // made later, in AddOccluders.
  ASSERT_EQ(level_->GetOccluders().size(), 4u);
  kovo::scene::SceneMgr* scene = level_->GetSceneMgr();
  ASSERT_NE(scene, nullptr);
  // Culling has to be on at this point, or the cases that expect no offer would pass without
  // testing anything.
  ASSERT_TRUE(scene->IsOcclusionCulling());
  level_->AddOccluders();
  for (const Case& c : cases) {
    const Occluder* occluder = records_.FindAs<Occluder>(c.name);
    bool found = false;
    // The scene manager holds the occluders' shapes, not the entities, so the match is made on the
    // shape's address.
    for (size_t i = 0; i < scene->GetOccluderCount(); ++i) found |= scene->GetOccluder(i) == occluder->GetShape();
    EXPECT_EQ(found, c.offered) << c.name;
  }
  level_->RemoveOccluders();
  EXPECT_EQ(scene->GetOccluderCount(), 0u) << "taken back after the frame";
  scene->SetOcclusionCulling(false);
  level_->AddOccluders();
  EXPECT_EQ(scene->GetOccluderCount(), 0u) << "nothing while occlusion culling is off";
}

// The HILLS light is written before the MAIN one, so taking simply the first light in the file
// would put the flare at (5, 6, 7) and fail. The second flare has a position of its own to show
// that only the sun's flare is moved.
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
  // Attached beforehand so that the check after the update can see the flag being cleared.
  sunFlare->SetAttached(true);
  level_->UpdateLensFlares(33);
  EXPECT_EQ(sunFlare->GetPosition(), Vec3(1, 2, 3)) << "the MAIN light before the HILLS one";
  EXPECT_FALSE(sunFlare->IsAttached());
  EXPECT_EQ(records_.FindAs<LensFlareEntity>("other")->GetPosition(), Vec3(9, 9, 9));
  // The level goes with its manager before the database frees the flares (ASan watches).
  level_.reset();
  EXPECT_EQ(LensFlareMgr::GetInstance(), nullptr);
}

// There is a light, but it is not a sun light. The flare starts at (4, 4, 4), away from the lamp's
// (1, 2, 3), so a wrong move to the lamp would show.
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
  // Rendering the light is what passes its position on to the level. Loading alone is not relied
  // on here.
  records_.FindAs<LightEntity>("sun")->Render();
  EXPECT_EQ(level_->GetGlobalLightPosition(), Vec3(10, 20, 30));
}


// The HDR techniques with light shafts: twelve passes, each taking every shaft parameter.
std::string ShaftTechnique() {
  std::string text = "<technique>";
  // The tests read passes 0, 1, 2 and 11, so the technique needs at least twelve passes, p0 to
  // p11.
  for (int pass = 0; pass < 12; ++pass) {
    text += "<pass name=\"p" + std::to_string(pass) + "\"><uniforms>"
            "<var name=\"light_dir\" type=\"vec2\"/><var name=\"light_color\" type=\"vec3\"/>"
            "<var name=\"light_pos_radius\" type=\"vec4\"/><var name=\"light_pos\" type=\"vec2\"/>"
            "<var name=\"light_color_inner\" type=\"vec4\"/><var name=\"light_color_outer\" type=\"vec3\"/>"
            "<var name=\"lensdirtMultiplier\" type=\"float\"/></uniforms>"
            "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
            "<shader><vshader><![CDATA[attribute vec3 a_pos; void main() { gl_Position = vec4(a_pos, 1.0); }]]></vshader>"
            "<fshader><![CDATA[precision mediump float; uniform vec2 light_dir; uniform vec3 light_color;"
            " uniform vec4 light_pos_radius; uniform vec2 light_pos; uniform vec4 light_color_inner;"
            " uniform vec3 light_color_outer; uniform float lensdirtMultiplier;"
            " void main() { gl_FragColor = vec4(light_dir, light_pos) + vec4(light_color + light_color_outer, lensdirtMultiplier)"
            " + light_pos_radius + light_color_inner; }]]></fshader></shader></pass>";
  }
  return text + "</technique>";
}

// On Mesa: the parameters a material can set are the ones its compiled program uses.
class LevelLightShaftTest : public LevelRenderEntitiesTest {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    LevelRenderEntitiesTest::SetUp();
    gl_ = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(gl_.get());
    window_ = std::make_unique<kovo::video::test::OffscreenWindow>(16);
    kovo::video::SetCurrentWindow(window_.get());
    ASSERT_TRUE(gl_->Init(window_.get()));
    // Data files are stored under lower-case names; the streams lower-case the names they open.
    folder_.Write("postfx_hdr.xml", ShaftTechnique());
    folder_.Write("postfx_hdr_directional_lightshafts.xml", ShaftTechnique());
    folder_.Write("postfx_hdr_radial_lightshafts.xml", ShaftTechnique());
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    // These are set before any test calls Load, which makes the level, so the level starts with
    // HDR and the shafts switched on.
    settings_.hdr = true;
    settings_.optionBytes[PerformanceSettings::kPostEffectsOption] = true;
    settings_.optionBytes[PerformanceSettings::kDirectionalShaftsOption] = true;
  }
  // The order matters: the level goes while the GL driver and window are still current, then the
  // technique and stream managers, then the window, and the driver last. gtest also calls this
  // when SetUp stopped early, and resetting an empty unique_ptr does nothing.
  void TearDown() override {
    LevelRenderEntitiesTest::TearDown();
    kovo::video::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    window_.reset();
    gl_.reset();
    // The base fixture's records are destroyed after this, so the current driver must not be left
    // pointing at the freed GL driver. driver_ lives until the very end.
    kovo::video::SetCurrentDriver(&driver_);
    kovo::video::SetCurrentWindow(nullptr);
  }
  // The sun ahead of the camera (it sits at the origin looking along -y) or where the case puts it.
  LightEntity* LoadSun(const Vec3& position) {
    FolderWriter top("Top");
    top.AddEntity("light", render_test::WriteLight("Lightshaft_light_MAIN", {true, {{0.5f, 0.25f, 1.0f, 1.0f}},
                                                                             {{0.2f, 0.4f, 0.6f, 1.0f}}, {}})
                               .Position(position));
    if (!Load(top)) return nullptr;
    return records_.FindAs<LightEntity>("Lightshaft_light_MAIN");
  }
  // Reads a parameter back from the HDR material as a copy, so later updates leave the result
  // unchanged. It is empty when there is no material or the pass lacks the name. The count is not
  // checked against the parameter, so it must match the declared type: 2 for a vec2, 4 for a vec4.
  std::vector<float> Param(int32_t pass, const char* name, size_t count) {
    // Fetched anew on each call, because the level can swap its HDR technique between two reads.
    kovo::video::Material* hdr = level_->GetPostEffect(GameLevel::kPostHdr);
    if (hdr == nullptr) return {};
    const int32_t index = hdr->FindParameter(static_cast<uint32_t>(pass), kovo::String(name));
    if (index < 0) return {};
    const auto* data = reinterpret_cast<const float*>(hdr->GetParameterData(static_cast<uint32_t>(pass), index));
    return std::vector<float>(data, data + count);
  }

  std::unique_ptr<kovo::video::GLES20Driver> gl_;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window_;
  kovo::stream::testing::TestFolder folder_;
  // Declared after folder_, so the mount is released before the folder it reads from.
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
};

TEST_F(LevelLightShaftTest, DirectionalShaftsStreamAwayFromTheSun) {
  struct Case {
    const char* why;
    Vec3 sun;
    int xSign;  // of the shaft direction on screen
    int ySign;
  };
  // The camera looks along -y with z up, so its right is -x. A sun at x = -60 is therefore on the
  // right and its shafts point left, sign -1. A sun at z = 60 is high and its shafts point down,
  // also -1.
  const Case cases[] = {
      {"straight ahead: no direction", {0, -100, 0}, 0, 0},
      {"ahead on the right: the shafts run left", {-60, -100, 0}, -1, 0},
      {"ahead and high: the shafts run down", {0, -100, 60}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts with a new level. The old one goes before the database frees the entities
    // listed with it, and LoadSun then makes the next.
    level_.reset();
    records_.database.UnloadLevel();
    LightEntity* sun = LoadSun(c.sun);
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(level_->GetPostEffect(GameLevel::kPostHdr), nullptr);
    // Taken just before the update, to show below that one update counts as a single change of the
    // light, although it sets several passes.
    const uint32_t changes = sun->GetChangeCount();
    level_->UpdateDirectionalShafts();
    const std::vector<float> full = Param(2, "light_dir", 2);
    ASSERT_EQ(full.size(), 2u);
    // Values under 1e-6 count as zero, so rounding in the projection cannot give the
    // straight-ahead case a direction.
    auto sign = [](float v) { return std::fabs(v) < 1e-6f ? 0 : (v > 0 ? 1 : -1); };
    EXPECT_EQ(sign(full[0]), c.xSign) << full[0];
    EXPECT_EQ(sign(full[1]), c.ySign) << full[1];
    EXPECT_EQ(Param(11, "light_dir", 2), full);
    // Pass 1 gets half the direction that passes 2 and 11 get.
    const std::vector<float> half = Param(1, "light_dir", 2);
    EXPECT_FLOAT_EQ(half[0], full[0] * 0.5f);
    EXPECT_FLOAT_EQ(half[1], full[1] * 0.5f);
    EXPECT_EQ(Param(11, "light_color", 3), (std::vector<float>{0.5f, 0.25f, 1.0f})) << "front colour x intensity 1";
    EXPECT_EQ(sun->GetChangeCount(), changes + 1);
  }
}

TEST_F(LevelLightShaftTest, RadialShaftsFollowTheSunOnScreenAndFadeTowardsTheTarget) {
  LightEntity* sun = LoadSun({0, -100, 0});
  ASSERT_NE(sun, nullptr);
  sun->SetDirectionValues({0, -1, 0});  // along the view axis: both points at the centre
  level_->SetLightShaftIntensity(false);  // target 0.3
  // From 1, one second at 0.25 per second gives 0.75.
  level_->UpdateRadialShafts(1000);
  EXPECT_FLOAT_EQ(level_->GetLightShaftIntensity(), 0.75f) << "a quarter a second";
  std::vector<float> posRadius = Param(0, "light_pos_radius", 4);
  ASSERT_EQ(posRadius.size(), 4u);
  // Pass 0 takes the point in coordinates from 0 to 1, with the screen centre at 0.5, while
  // light_pos in the other passes has its centre at 0. The same point is checked in both forms.
  EXPECT_NEAR(posRadius[0], 0.5f, 1e-5f);
  EXPECT_NEAR(posRadius[1], 0.5f, 1e-5f);
  EXPECT_GT(posRadius[2], 0.0f);
  EXPECT_NEAR(posRadius[3], 0.0f, 1e-5f);
  for (int32_t pass : {1, 2, 11}) {
    const std::vector<float> pos = Param(pass, "light_pos", 2);
    EXPECT_NEAR(pos[0], 0.0f, 1e-5f);
    EXPECT_NEAR(pos[1], 0.0f, 1e-5f);
  }
  // The inner colour carries the current intensity, 0.75, as its fourth value. The outer colour is
  // passed on without it.
  EXPECT_EQ(Param(11, "light_color_inner", 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f}));
  EXPECT_EQ(Param(11, "light_color_outer", 3), (std::vector<float>{0.2f, 0.4f, 0.6f}));
  // Two more seconds would take 0.75 down to 0.25, so the value has to stop at 0.3. One second
  // back up then gives 0.3 + 0.25 = 0.55.
  level_->UpdateRadialShafts(2000);
  EXPECT_FLOAT_EQ(level_->GetLightShaftIntensity(), 0.3f) << "never past the target";
  level_->SetLightShaftIntensity(true);
  level_->UpdateRadialShafts(1000);
  EXPECT_FLOAT_EQ(level_->GetLightShaftIntensity(), 0.55f);

  // A light riding with the camera has its own position and direction.
  struct RideLink : LightLevelLink {
    RideLink() { LightLevelLink::Set(this); }
    ~RideLink() override { LightLevelLink::Set(nullptr); }
    void SetGlobalLightPosition(const Vec3&) override {}
    kovo::scene::Camera* GetShadowCamera() override { return nullptr; }
    int32_t GetShadowSetting() override { return 0; }
    GameEntity* GetFocusedCar() override { return nullptr; }
    bool HasPlayerCar() override { return false; }
    int32_t GetGameplaySubState() override { return 2; }
    bool GetCarCameraPosition(Vec3* p) override {
      *p = Vec3(0, 0, 0);
      return true;
    }
    void SetLightPalette(const kovo::video::TexturePtr&) override {}
  } ride;
  sun->SetAttachedToCamera(true);
  // With the car camera at the origin this offset gives (0, -100, 0), the place where the sun
  // already was. Only the sideways direction is new, so a fourth value above 0 must come from
  // that.
  sun->SetOffset({0, -100, 0});
  sun->SetDirectionValues({1, 0, 0});
  sun->Render();
  // Zero milliseconds refresh the parameters without moving the intensity.
  level_->UpdateRadialShafts(0);
  EXPECT_GT(Param(0, "light_pos_radius", 4)[3], 0.0f) << "half the screen distance to the moved light";
  sun->SetAttachedToCamera(false);

  sun->SetPosition({0, 100, 0});  // behind the camera: hidden
  level_->UpdateRadialShafts(0);
  // The colours were not zero after the earlier updates, so these zeros show that a hidden sun is
  // written out as black rather than skipped with its old values left in place.
  EXPECT_EQ(Param(11, "light_color_inner", 4), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(Param(11, "light_color_outer", 3), (std::vector<float>{0, 0, 0}));
}

TEST_F(LevelLightShaftTest, TheFrameSwapsTheTechniqueAndSetsItsShafts) {
  ASSERT_NE(LoadSun({-60, -100, 0}), nullptr);
  level_->Render();
  // The level keeps the mixed-case name it asked for, although the file was written in lower case.
  EXPECT_EQ(std::string(level_->GetHdrFile().c_str()), "postfx_HDR_Directional_LightShafts.xml");
  EXPECT_LT(Param(2, "light_dir", 2)[0], 0.0f) << "outside gameplay: the directional shafts";
  level_test::CallLog log;
  level_test::RecordingRaceLink race(log);
  level_test::FakeGameplay gameplay;
  // A race link with a gameplay set is what puts the level in gameplay. The next Render must then
  // change technique by itself, with no new load.
  race.gameplay = &gameplay;
  level_->Render();
  EXPECT_EQ(std::string(level_->GetHdrFile().c_str()), "postfx_HDR_Radial_LightShafts.xml");
  // 0.5 is the red of the sun's first colour. The sun at (-60, -100, 0) is ahead of the camera, so
  // it is not blacked out as a hidden one would be.
  EXPECT_EQ(Param(11, "light_color_inner", 4)[0], 0.5f) << "in gameplay: the radial shafts";
}

}  // namespace
