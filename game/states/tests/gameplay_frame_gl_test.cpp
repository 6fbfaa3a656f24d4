// The states' frames on Mesa, read back, in the real game set up on the test's driver: the
// gameplay state's white overlay of the flash and the fades drawn with the state's alpha over the
// level's frame, the post-effect material the state chooses tinting the frame, the race's shadow
// camera sized at initialisation; and the loading state's last frame filled black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/writers/model_file_writer.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/video/frame_counters.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "data/writers/graphics_config_writer.h"
#include "data/writers/post_effect_techniques.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/tests/offscreen_frame_test.h"
#include "game/app/tests/test_game.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/color_grading.h"
#include "game/level/entity_factory.h"
#include "game/level/game_level.h"
#include "game/level/material_entity.h"
#include "game/level/tests/level_fakes.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"
#include "game/running/race_game_hooks.h"
#include "game/states/gs_debug_screen.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_loading.h"
#include "game/states/gs_main_menu.h"
#include "game/states/tests/loading_fixture.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/render_handler.h"

namespace kovo::states {
namespace {

namespace fs = std::filesystem;
namespace pe = post_effect_test;
using cars::test::FakeTrack;
using cars::test::TestCar;
using game_test::g_nowMs;

// The primitive painter's technique: position and vertex colour; the game turns alpha blending on.
constexpr const char* kPrimitiveTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/>"
    "</attributes><renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_color; uniform mat4 u_proj;"
    " varying vec4 v_color; void main() { v_color = a_color; gl_Position = u_proj * vec4(a_pos, 1.0); }]]>"
    "</vshader><fshader><![CDATA[precision mediump float; varying vec4 v_color;"
    " void main() { gl_FragColor = v_color; }]]></fshader></shader></pass></technique>";

constexpr int kTolerance = 6;  // the post-effect targets may hold fewer bits than a byte

// Each post-effect material of the race tints the frame with a red of its own.
pe::Tint EffectTint(int32_t effect) { return pe::Tint{20 * (effect + 1), 0, 0}; }
std::string EffectFile(int32_t effect) { return "race_fx_" + std::to_string(effect) + ".xml"; }

class ClockedServices : public RunningGameplayServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
};

// The real game with its painters and shadow camera on the test's screen; its data holds the
// primitive painter's technique and the race's post-effect techniques, and what WriteData adds.
class StatesFrameTest : public game_test::OffscreenFrameTest {
 protected:
  void SetUp() override {
    OffscreenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path shaders = game_.DataFolder() / "shaders";
    fs::create_directories(shaders);
    std::ofstream(shaders / "_primitive.xml") << kPrimitiveTechnique;
    for (int32_t effect = 0; effect < kFxCount; ++effect) {
      std::ofstream(shaders / EffectFile(effect))
          << pe::TintTechnique(EffectTint(effect), 1, {{"vignetting_params", "vec4"}, {"vignetteColor", "vec4"}});
    }
    WriteData(game_.DataFolder());
    game_test::TestGame::Options options;
    options.video = GameVideo();
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
  }
  // The graphics the game is made with.
  virtual game_test::TargetVideo* GameVideo() { return &video_; }
  void TearDown() override {
    game_.Stop();
    OffscreenFrameTest::TearDown();
  }
  virtual void WriteData(const fs::path& data) { (void)data; }
  // The centre pixel of a frame painted all white first, then drawn by draw.
  std::array<int, 3> DrawCentreOverWhite(const std::function<void()>& draw) {
    return OffscreenFrameTest::DrawCentre([this, &draw] {
      game_->GetPrimitivePainter()->DrawFullScreenQuad(0xFFFFFFFFu);
      game_->GetPrimitivePainter()->Flush();
      draw();
    });
  }

  game_test::TargetVideo video_;
  game_test::TestGame game_;
};

// The cars' fake track with a car in focus, and the gameplay state racing on it.
class GameplayFrameTest : public StatesFrameTest {
 protected:
  void SetUp() override {
    StatesFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    track_ = std::make_unique<FakeTrack>(std::vector<cars::test::ChunkKind>{cars::test::ChunkKind::kStraight,
                                                                            cars::test::ChunkKind::kStraight});
    car_ = track_->MakeCar(2);
    NewState();
  }
  void TearDown() override {
    state_.reset();
    effects_.reset();
    if (track_ != nullptr) track_->level.SetFocusedCar(nullptr);
    car_.reset();
    track_.reset();
    StatesFrameTest::TearDown();
  }
  // A fresh state without intro, the car in focus.
  void NewState() {
    state_.reset();
    state_ = std::make_unique<GS_GamePlay>(&services_, &track_->level);
    track_->level.SetFocusedCar(car_.get());
    GS_GamePlay::Tuning tuning;
    tuning.introOn = false;
    tuning.fadeTimeMs = 1000;
    state_->SetTuning(tuning);
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) {
      g_nowMs += 20;
      state_->UpdateState();
    }
  }
  // The centre pixel of one frame the state draws.
  std::array<int, 3> DrawCentre() {
    return OffscreenFrameTest::DrawCentre([this] { state_->Draw(); });
  }
  // The ten post-effect materials of the race, each of its own technique, given to the state.
  void GiveEffectMaterials() {
    if (effects_ == nullptr) {
      // Loaded after the level (whose teardown clears records).
      effects_ = std::make_unique<level_test::RecordFixture>();
      render_test::RenderClasses(effects_->library);
      level_test::FolderWriter top("Top");
      for (int32_t effect = 0; effect < kFxCount; ++effect) {
        const std::string name = "fx" + std::to_string(effect);
        top.AddEntity("material", render_test::WriteMaterial(name.c_str(), {EffectFile(effect), {}, {}}));
      }
      ASSERT_TRUE(effects_->Load(top));
    }
    for (int32_t effect = 0; effect < kFxCount; ++effect) {
      const std::string name = "fx" + std::to_string(effect);
      MaterialEntity* material = effects_->FindAs<MaterialEntity>(name.c_str());
      ASSERT_NE(material, nullptr) << name;
      state_->SetPostEffectMaterial(static_cast<PostEffect>(effect), material);
    }
  }

  std::unique_ptr<FakeTrack> track_;
  std::unique_ptr<TestCar> car_;
  ClockedServices services_;
  std::unique_ptr<level_test::RecordFixture> effects_;
  std::unique_ptr<GS_GamePlay> state_;
};

TEST_F(GameplayFrameTest, TheWhiteOverlayIsDrawnWithTheStatesAlphaOverTheFrame) {
  Steps(1);
  ASSERT_EQ(state_->GetSubState(), GS_GamePlay::kPlaying);
  ASSERT_NE(game_->GetPrimitivePainter(), nullptr);
  const std::array<int, 3> plain = DrawCentre();
  struct Case {
    const char* why;
    uint32_t flashMs;
    int steps;  // 20 ms each, after the flash starts
  };
  const Case cases[] = {
      {"the flash at its top: white", 1000, 0},
      {"halfway down", 1000, 25},
      {"three quarters down", 1000, 38},
      {"over: the frame as it was", 200, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    state_->FlashScreen(c.flashMs);
    Steps(c.steps);
    const float alpha = state_->GetOverlayAlpha();
    const std::array<int, 3> pixel = DrawCentre();
    for (int channel = 0; channel < 3; ++channel) {
      const float expected = static_cast<float>(plain[channel]) + alpha * (255.0f - static_cast<float>(plain[channel]));
      EXPECT_NEAR(pixel[channel], expected, 2.0f) << "alpha " << alpha;
    }
  }
}

TEST_F(GameplayFrameTest, TheRaceSizesTheShadowCameraToAtLeastItsNearPlaneAnd26m) {
  scene::Camera* shadowCamera = game_->GetShadowCamera();
  ASSERT_NE(shadowCamera, nullptr) << "every capability: shadows on";
  const PerformanceSettings device = game_->GetPerformanceSettings();
  ASSERT_GT(device.shadowQuality, 0);
  struct Case {
    const char* why;
    float nearPlane;
    float size;
    bool shadows;
  };
  const Case cases[] = {
      {"a near plane closer than 26 m", 20.0f, 26.0f, true},
      {"a near plane farther than 26 m", 40.0f, 40.0f, true},
      {"shadows off in the settings: not sized", 20.0f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PerformanceSettings settings = device;
    if (!c.shadows) settings.shadowQuality = 0;
    game_->SetPerformanceSettings(settings);
    shadowCamera->SetNearPlane(c.nearPlane);
    shadowCamera->SetOrthoSize(1.0f);
    shadowCamera->Update();
    state_ = std::make_unique<GS_GamePlay>(&services_, &track_->level);
    track_->level.SetFocusedCar(car_.get());
    Steps(1);
    EXPECT_FLOAT_EQ(shadowCamera->GetOrthoSize(), c.size);
    EXPECT_EQ(shadowCamera->IsDirty(), c.shadows) << "marked for recomputation when sized";
  }
}

TEST_F(GameplayFrameTest, ThePostEffectTheStateChoosesTintsTheFrame) {
  level_test::CallLog log;
  level_test::RecordingRaceLink link(log);
  link.gameplay = state_.get();
  DebugFlags& flags = *DebugSettings::GetFlags();
  const bool customBefore = flags[kDebugEnableCustomPostFx];
  // The frame without any effect.
  track_->level.SetPostEffectsEnabled(false);
  Steps(1);
  const std::array<int, 3> plain = DrawCentre();
  track_->level.SetPostEffectsEnabled(true);
  struct Case {
    const char* why;
    std::function<void(GS_GamePlay&, TestCar&)> act;  // after the first step
    int steps;                                         // then
    PostEffect effect;
    bool customAllowed;  // the debug item "Enable Custom PostFX"
  };
  const Case cases[] = {
      {"racing without a boost: the default", nullptr, 1, kFxDefault, true},
      {"the debug item off: the choice is not drawn", nullptr, 1, kFxDefault, false},
      {"rage", [](GS_GamePlay&, TestCar& car) { car.StartRage(); }, 1, kFxRage, true},
      {"invincible", [](GS_GamePlay&, TestCar& car) { car.StartInvulnerability(60000.0f); }, 1, kFxInvincibility,
       true},
      {"the mission won, once the results show",
       [this](GS_GamePlay& state, TestCar&) {
         services_.SetQuestResult(true);
         state.SetSubState(GS_GamePlay::kEndRace);
       },
       200, kFxMissionEndWin, true},
      {"the mission lost, once the results show",
       [this](GS_GamePlay& state, TestCar&) {
         services_.SetQuestResult(false);
         state.SetSubState(GS_GamePlay::kEndRace);
       },
       200, kFxMissionEndFail, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    flags[kDebugEnableCustomPostFx] = c.customAllowed;
    NewState();
    link.gameplay = state_.get();
    Steps(1);
    ASSERT_NO_FATAL_FAILURE(GiveEffectMaterials());
    if (c.act) c.act(*state_, *car_);
    Steps(c.steps);
    ASSERT_FLOAT_EQ(state_->GetOverlayAlpha(), 0.0f) << "no white over the tint";
    const std::array<int, 3> pixel = DrawCentre();
    EXPECT_EQ(state_->GetPostEffect(), c.effect);
    const pe::Tint tint = c.customAllowed ? EffectTint(c.effect) : pe::Tint{};
    EXPECT_NEAR(pixel[0], plain[0] + tint.red, kTolerance);
    EXPECT_NEAR(pixel[1], plain[1] + tint.green, kTolerance);
    EXPECT_NEAR(pixel[2], plain[2] + tint.blue, kTolerance);
    car_->StopRage();
    car_->StartInvulnerability(0.0f);
  }
  flags[kDebugEnableCustomPostFx] = customBefore;
}

// A post effect that reads the colour-grading table "lut" and draws the frame below unchanged.
constexpr const char* kLutTechnique =
    "<technique><pass name=\"p0\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/>"
    "<var name=\"a_uv\" val=\"mesh.uv0\"/></attributes>"
    "<samplers><var name=\"s_prev\" val=\"previous\"/><var name=\"lut\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec4 a_pos; attribute vec2 a_uv; varying vec2 v_uv;"
    " void main() { v_uv = a_uv; gl_Position = a_pos; }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_prev; uniform sampler2D lut; varying vec2 v_uv;"
    " void main() { gl_FragColor = texture2D(s_prev, v_uv) + 0.0 * texture2D(lut, v_uv); }]]></fshader>"
    "</shader></pass></technique>";

class GameplayLutFrameTest : public GameplayFrameTest {
 protected:
  void WriteData(const fs::path& data) override { std::ofstream(data / "shaders" / "race_lut.xml") << kLutTechnique; }
};

// The default effect grades the race with the level's blended colour-grading table: once slot 0
// is enabled, the stack's current table is the "lut" of the default material and of the level's
// copy of its technique, the one the frame draws.
TEST_F(GameplayLutFrameTest, TheDefaultEffectSamplesTheBlendedColourGradingTable) {
  level_test::CallLog log;
  level_test::RecordingRaceLink link(log);
  link.gameplay = state_.get();
  DebugFlags& flags = *DebugSettings::GetFlags();
  const bool customBefore = flags[kDebugEnableCustomPostFx];
  flags[kDebugEnableCustomPostFx] = true;
  level_test::RecordFixture records;
  render_test::RenderClasses(records.library);
  level_test::FolderWriter top("Top");
  top.AddEntity("material", render_test::WriteMaterial("graded", {"race_lut.xml", {}, {}}));
  ASSERT_TRUE(records.Load(top));
  MaterialEntity* graded = records.FindAs<MaterialEntity>("graded");
  ASSERT_NE(graded, nullptr);
  state_->SetPostEffectMaterial(kFxDefault, graded);
  Steps(1);
  ASSERT_EQ(state_->GetSubState(), GS_GamePlay::kPlaying);
  DrawCentre();
  DrawCentre();
  EXPECT_EQ(state_->GetPostEffect(), kFxDefault);
  ColorGradingStack& grading = track_->level.GetColorGrading();
  EXPECT_TRUE(grading.IsSlotEnabled(0));
  const video::TexturePtr lut = grading.GetCurrentLut();
  ASSERT_NE(lut, nullptr) << "the interpolator's table on the test's driver";
  video::Material* drawn = track_->level.GetPostEffect(GameLevel::kPostCustom);
  ASSERT_NE(drawn, nullptr);
  for (video::Material* material : {&graded->GetMaterial(), drawn}) {
    const video::SamplerBinding* binding = material->FindSampler(0, kovo::String("lut"));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->texture, lut);
    // The binding's last three sampling flags are on.
    EXPECT_EQ(binding->wrapT, 1);
    EXPECT_EQ(binding->filter, 1);
    EXPECT_EQ(binding->mipmapping, 1);
  }
  state_->SetPostEffectMaterial(kFxDefault, nullptr);
  flags[kDebugEnableCustomPostFx] = customBefore;
}

// The fixture level of the loading state in the game's data, and a loading state over it on the
// game's stack.
class LoadingFrameTest : public StatesFrameTest {
 protected:
  void WriteData(const fs::path& data) override {
    fs::create_directories(data / "levels");
    std::ofstream(data / "levels" / "libraries.bliborlet", std::ios::binary) << states_test::LoadingLibraryBytes();
    std::ofstream(data / "levels" / "qf_track.borlet", std::ios::binary) << states_test::LoadingLevelBytes(true);
    // A technique nothing loads: a test loads it between the loading's frames.
    std::ofstream(data / "shaders" / kLateTechnique) << kPrimitiveTechnique;
  }
  static constexpr const char* kLateTechnique = "_late.xml";
  // The loading of the fixture's race, pushed and entered; the stack owns it.
  GS_Loading* EnterRaceLoading() {
    auto state = std::make_shared<GS_Loading>(&loading_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
    GS_Loading* loading = state.get();
    GameStateStack::Get().Push(std::move(state));
    loading->Enter();
    return loading;
  }
  class ClockedLoading : public RunningLoadingServices {
   public:
    uint64_t NowMs() override { return g_nowMs; }
    orlet::EntityFactory* GetEntityFactory() override { return &factory; }
    LevelEntityFactory factory;
  };
  ClockedLoading loading_;
};

TEST_F(LoadingFrameTest, TheLastLoadingFrameIsOpaqueBlackTheOthersLeaveTheFrameToTheOverlay) {
  GameStateStack& stack = GameStateStack::Get();
  GS_Loading* loading = EnterRaceLoading();
  std::vector<int32_t> drawnSteps;
  for (int frame = 0; frame < 400 && stack.Top() == loading && loading->GetStep() <= GS_Loading::kLastStep; ++frame) {
    const int32_t step = loading->GetStep();
    if (std::find(drawnSteps.begin(), drawnSteps.end(), step) == drawnSteps.end()) {
      SCOPED_TRACE("step " + std::to_string(step));
      drawnSteps.push_back(step);
      const std::array<int, 3> pixel = DrawCentreOverWhite([loading] { loading->Draw(); });
      const int expected = step < GS_Loading::kLastStep ? 255 : 0;
      EXPECT_EQ(pixel, (std::array<int, 3>{expected, expected, expected}));
    }
    g_nowMs += 33;
    game_->Update();
  }
  EXPECT_EQ(loading->GetFailedStep(), -1);
  ASSERT_FALSE(drawnSteps.empty());
  EXPECT_EQ(drawnSteps.back(), GS_Loading::kLastStep) << "the last frame was drawn";
}

// The render techniques are warmed up under the loading screen at the first frame of the warm-up
// step, so that the last loading frame (the one whose update hands over to the race) draws none
// of them for the first time; that frame still warms a technique loaded after the warm-up.
TEST_F(LoadingFrameTest, TheTechniquesAreWarmedUpAFrameAheadOfTheLastLoadingFrame) {
  GameStateStack& stack = GameStateStack::Get();
  GS_Loading* loading = EnterRaceLoading();
  video::RenderTechniqueMgr& techniques = video::RenderTechniqueMgr::GetInstance();
  bool warmUpDrawn = false;
  bool lastDrawn = false;
  video::Material late;
  for (int frame = 0; frame < 400 && stack.Top() == loading && loading->GetStep() <= GS_Loading::kLastStep; ++frame) {
    const int32_t step = loading->GetStep();
    if (step == GS_Loading::kWarmUpStep && !warmUpDrawn) {
      warmUpDrawn = true;
      loading->Draw();
      ASSERT_GT(techniques.GetCount(), 0u);
      EXPECT_EQ(game_->GetWarmedUpTechniqueCount(), techniques.GetCount()) << "every technique at the warm-up step";
      // A technique loaded after the warm-up (the material holds it).
      late.SetTechnique(kovo::String(kLateTechnique));
      ASSERT_NE(late.GetTechnique(), nullptr);
    } else if (step == GS_Loading::kLastStep && !lastDrawn) {
      lastDrawn = true;
      loading->Draw();
      EXPECT_EQ(game_->GetWarmedUpTechniqueCount(), techniques.GetCount()) << "the late technique too";
    }
    g_nowMs += 33;
    game_->Update();
  }
  EXPECT_EQ(loading->GetFailedStep(), -1);
  EXPECT_TRUE(warmUpDrawn);
  EXPECT_TRUE(lastDrawn);
}

// The loaded models' draws are warmed up with the techniques: each distinct draw (geometry,
// technique, material state) once as loaded and once blended as the race's scenes mark the
// meshes, through the real driver, covering no pixel.
class ModelWarmUpFrameTest : public StatesFrameTest {
 protected:
  void WriteData(const fs::path& data) override {
    const int red[3] = {255, 0, 0};
    const int green[3] = {0, 255, 0};
    std::ofstream(data / "shaders" / "warm_red.xml") << game_data::SolidTechnique(red, true);
    std::ofstream(data / "shaders" / "warm_green.xml") << game_data::SolidTechnique(green, true);
    // Two sub-meshes of their own materials, each a triangle over the whole screen at the origin.
    kovo::scene::test::SubMeshDesc first;
    first.material = "red";
    first.values[kovo::scene::kAttributePositions] = {{-50, -50, 0, 0}, {50, -50, 0, 0}, {0, 50, 0, 0}};
    kovo::scene::test::SubMeshDesc second = first;
    second.material = "green";
    const std::vector<uint8_t> bytes =
        kovo::scene::test::WriteModelFile(kovo::scene::test::OneMeshModel({first, second})).bytes;
    std::ofstream(data / "warm_pair.pig", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The Flash player's batch techniques.
    for (int textures = 1; textures <= kovo::ui::FlashRenderHandler::kMaxTexturesPerBatch; ++textures) {
      const std::string name = kovo::ui::FlashRenderHandler::TechniqueName(static_cast<size_t>(textures)).c_str();
      fs::copy_file(fs::path(KOVO_SHADERS_DIR) / name, data / "shaders" / name, fs::copy_options::overwrite_existing);
    }
  }
  void TearDown() override {
    for (kovo::scene::Model* model : models_) kovo::scene::ModelMgr::GetInstance().Release(model);
    models_.clear();
    StatesFrameTest::TearDown();
  }
  // An instance of the pair with the red and green techniques.
  kovo::scene::Model* MakePair() {
    kovo::scene::Model* model = kovo::scene::ModelMgr::GetInstance().Create(kovo::String("warm_pair.pig"));
    if (model == nullptr) return nullptr;
    models_.push_back(model);
    for (size_t m = 0; m < model->GetMaterialCount(); ++m) {
      const bool red = model->GetMaterialRecord(m).name == kovo::String("red");
      model->GetMaterialForWrite(m).SetTechnique(kovo::String(red ? "warm_red.xml" : "warm_green.xml"));
    }
    return model;
  }
  // A whole warm-up drawn over a white frame: the frame's centre pixel, and the draws it took.
  std::array<int, 3> WarmUpOverWhite(int32_t* dips) {
    return DrawCentreOverWhite([&] {
      driver_->FlushJobs();
      const int32_t before = video::GetFrameCount(video::kCounterDips);
      game_->WarmUpRenderTechniques(nullptr, 0);
      *dips = video::GetFrameCount(video::kCounterDips) - before;
    });
  }
  std::vector<kovo::scene::Model*> models_;
};

TEST_F(ModelWarmUpFrameTest, EachModelDrawIsWarmedUpOnceAsLoadedAndBlendedAndCoversNoPixel) {
  ASSERT_NE(MakePair(), nullptr);
  struct Case {
    const char* why;
    int instances;
    uint32_t draws;
  } cases[] = {
      {"two sub-meshes, each as loaded and blended", 1, 4},
      {"a second instance of the same file adds no draw", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    while (static_cast<int>(models_.size()) < c.instances) ASSERT_NE(MakePair(), nullptr);
    int32_t dips = 0;
    const std::array<int, 3> pixel = WarmUpOverWhite(&dips);
    EXPECT_EQ(game_->GetWarmedUpModelDrawCount(), c.draws);
    // The driver drew them (with the painter's technique quads).
    EXPECT_GE(dips, static_cast<int32_t>(c.draws));
    EXPECT_EQ(pixel, (std::array<int, 3>{255, 255, 255})) << "the warm-up covers no pixel";
  }
}

// The Flash player's batches are warmed up with the techniques through the game's hooks (the
// race's, as the executable installs them): the handler the player draws with draws each texture
// count with the glyph atlas in each slot or none, through the game's driver, covering no pixel.
TEST_F(ModelWarmUpFrameTest, TheFlashPlayersBatchPairingsAreWarmedUpWithTheTechniquesAndCoverNoPixel) {
  RaceGameHooks hooks;
  Game::SetHooks(&hooks);
  struct Restore {
    ~Restore() { Game::SetHooks(nullptr); }
  } restore;
  game_->WarmUpRenderTechniques(nullptr, 0);
  EXPECT_EQ(game_->GetWarmedUpFlashBatchCount(), 0) << "no player, no batches";
  // The player's handler, as the player's start installs it.
  kovo::ui::FlashRenderHandler handler;
  handler.startUp();
  flinta::setRenderHandler(&handler);
  struct Uninstall {
    ~Uninstall() { flinta::setRenderHandler(nullptr); }
  } uninstall;
  ASSERT_EQ(kovo::ui::GetFlashRenderHandler(), &handler);
  int32_t dips = 0;
  const std::array<int, 3> pixel = WarmUpOverWhite(&dips);
  EXPECT_EQ(game_->GetWarmedUpFlashBatchCount(), 2 + 3 + 4 + 5);
  EXPECT_GE(dips, game_->GetWarmedUpFlashBatchCount());
  EXPECT_EQ(pixel, (std::array<int, 3>{255, 255, 255})) << "the warm-up covers no pixel";
}

// The race's first frame warms up again only when something came or went since the last whole
// warm-up (its loading's last frame): a model made or released, or a warm-up that did not start
// from the first technique.
TEST_F(ModelWarmUpFrameTest, TheRacesFirstFrameWarmsUpOnlyWhatChangedSinceTheLastWholeWarmUp) {
  ASSERT_NE(MakePair(), nullptr);
  game_->WarmUpRenderTechniques(nullptr, 0);
  EXPECT_FALSE(game_->WarmUpNewRenderTechniques()) << "nothing since the whole warm-up";
  kovo::scene::Model* second = MakePair();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(game_->WarmUpNewRenderTechniques()) << "a model made since";
  EXPECT_FALSE(game_->WarmUpNewRenderTechniques());
  kovo::scene::ModelMgr::GetInstance().Release(second);
  models_.pop_back();
  EXPECT_TRUE(game_->WarmUpNewRenderTechniques()) << "a model released since";
  uint32_t cursor = 1;
  game_->WarmUpRenderTechniques(&cursor, 0);
  EXPECT_TRUE(game_->WarmUpNewRenderTechniques()) << "the last warm-up left the first technique out";
  EXPECT_FALSE(game_->WarmUpNewRenderTechniques());
}

// The menu states' frames: a grey frame under the main menu's white flash and the debug screen's
// veil.
class MenuFrameTest : public StatesFrameTest {
 protected:
  static constexpr uint32_t kGrey = 0xFF404040u;
  static constexpr float kGreyLevel = 64.0f;
  std::array<int, 3> DrawOverGrey(const std::function<void()>& draw) {
    return OffscreenFrameTest::DrawCentre([this, &draw] {
      game_->GetPrimitivePainter()->DrawFullScreenQuad(kGrey);
      game_->GetPrimitivePainter()->Flush();
      draw();
    });
  }
};

TEST_F(MenuFrameTest, TheMainMenusFlashIsWhiteOfItsAlphaOverTheFrame) {
  ASSERT_NE(game_->GetPrimitivePainter(), nullptr);
  GetApplication()->SetFrameTimeMs(20);
  struct Case {
    int steps;  // 20 ms each into a flash of one second
    float alpha;
  } cases[] = {{0, 1.0f}, {25, 0.5f}, {38, 0.24f}};
  for (const Case& c : cases) {
    GS_MainMenu menu;
    menu.FlashScreen(1000);
    for (int i = 0; i < c.steps; ++i) menu.UpdateState();
    ASSERT_NEAR(menu.GetFlashAlpha(), c.alpha, 1e-5f);
    const std::array<int, 3> pixel = DrawOverGrey([&menu] { menu.Draw(); });
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(pixel[channel], kGreyLevel + c.alpha * (255.0f - kGreyLevel), 2.0f) << "alpha " << c.alpha;
    }
  }
}

TEST_F(MenuFrameTest, TheDebugScreensVeilLightensTheFrame) {
  ASSERT_NE(game_->GetPrimitivePainter(), nullptr);
  GS_DebugScreen screen(GS_DebugScreen::Layout({}, {}, GS_DebugScreen::Size{}, 0));
  const std::array<int, 3> pixel = DrawOverGrey([&screen] { screen.Draw(); });
  const float alpha = static_cast<float>(GS_DebugScreen::kVeilColour >> 24) / 255.0f;
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_NEAR(pixel[channel], kGreyLevel + alpha * (255.0f - kGreyLevel), 2.0f);
  }
}

// A window of the screen's size whose graphics configuration draws its layout at twice its size.
class ScaledMenuFrameTest : public MenuFrameTest {
 protected:
  class SquareWindowVideo : public game_test::TargetVideo {
   public:
    bool GetWindowSize(int index, uint32_t* width, uint32_t* height) override {
      if (index != 0) return false;
      *width = *height = kScreenSize;
      return true;
    }
  };
  game_test::TargetVideo* GameVideo() override { return &squareVideo_; }
  SquareWindowVideo squareVideo_;

  void WriteData(const fs::path& data) override {
    fs::create_directories(data / "gfx_config");
    std::ofstream(data / "gfx_config" / "gfx_config", std::ios::binary)
        << gfxtest::WriteGraphicsConfig({{kScreenSize, kScreenSize, kScreenSize / 2, 0, "", ""}});
  }
};

// An item that is on is highlighted in the configuration's scale: its rectangle, laid out on the
// window beside the centre, covers the centre once scaled.
TEST_F(ScaledMenuFrameTest, TheDebugScreensHighlightsTakeTheConfigurationsScale) {
  ASSERT_NE(game_->GetPrimitivePainter(), nullptr);
  ASSERT_EQ(game_->GetGfxSpriteScale(), 2.0f);
  DebugSettings::Reset();
  std::vector<kovo::String> names;
  DebugSettings::GetItemNames(names);
  kovo::String item;
  for (const kovo::String& name : names) {
    if (std::string(name.c_str()) != DebugSettings::kSeparator) {
      item = name;
      break;
    }
  }
  ASSERT_FALSE(item.IsEmpty());
  const auto centre = [&](bool on) {
    if (DebugSettings::GetItem(item) != on) DebugSettings::ToggleItem(item);
    DebugScreenEntry entry;
    entry.name = item;
    const float quarter = kScreenSize / 4.0f;
    entry.x0 = entry.y0 = quarter / 2;  // (2, 2) to (6, 6) on a 16-pixel screen
    entry.x1 = entry.y1 = quarter * 1.5f;
    DebugScreenEntry back;
    back.name = GS_DebugScreen::kBackName;
    GS_DebugScreen screen({entry, back});
    return DrawOverGrey([&screen] { screen.Draw(); });
  };
  const std::array<int, 3> veil = centre(false);
  const std::array<int, 3> lit = centre(true);
  DebugSettings::Reset();
  int difference = 0;
  for (int channel = 0; channel < 3; ++channel) difference += std::abs(lit[channel] - veil[channel]);
  EXPECT_GT(difference, 60) << "the highlight reaches the centre";
}

}  // namespace
}  // namespace kovo::states
