// The gameplay state's frame on Mesa, read back, in the real game set up on the test's driver:
// the white overlay of the flash and the fades drawn with the state's alpha over the level's
// frame, and the race's shadow camera sized at initialisation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/scene/camera.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/gl_test_env.h"
#include "game/app/game.h"
#include "game/cars/tests/fake_track.h"
#include "game/states/gs_gameplay.h"
#include "source/platform/host/system_info.h"

namespace kovo::states {
namespace {

namespace v = kovo::video;
using cars::test::FakeTrack;
using cars::test::TestCar;

constexpr int kSize = 16;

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

uint64_t g_nowMs = 1000;
uint64_t FakeNow() { return g_nowMs; }

// Every capability, and the render targets the game asks for made on the test's driver.
class TargetVideo : public GameVideo {
 public:
  bool HasCapability(int) override { return true; }
  bool CreateRenderTarget(const char* name, const char* format, int width, int height) override {
    v::Driver* driver = v::GetCurrentDriver();
    if (driver == nullptr || width < 1 || height < 1) return false;
    v::RenderTargetPtr target = driver->CreateRenderTarget();
    const v::RenderTargetSize size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    if (target == nullptr || !target->Setup(kovo::String(name), kovo::String(format), size)) return false;
    driver->RegisterRenderTarget(target);
    return true;
  }
};

class ClockedServices : public GameplayServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
};

// A GL driver on a 16 x 16 screen cleared black each frame, the real game with its painters and
// shadow camera on it, and the cars' fake track with a car in focus.
class GameplayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    scene::SetScreenSource([] { return scene::ScreenInfo{kSize, kSize, 0, true}; });
    driver_ = std::make_unique<v::GLES20Driver>();
    v::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<v::test::OffscreenWindow>(kSize);
    v::SetCurrentWindow(window_.get());
    scene::InstallCameraHooks();
    ASSERT_TRUE(driver_->Init(window_.get()));
    char pattern[] = "/tmp/gameplay_frame_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldFolder_ = std::filesystem::current_path();
    std::filesystem::create_directories(root_ / "bundle" / "data" / "shaders");
    std::ofstream(root_ / "bundle" / "data" / "shaders" / "_primitive.xml") << kPrimitiveTechnique;
    std::filesystem::current_path(root_ / "bundle");
    kovo::platform::SetDocumentsPath((root_ / "documents/").c_str());
    kovo::platform::SetCachesPath((root_ / "caches/").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    Game::SetVideo(&video_);
    game_ = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), game_.get(), kovo::String());
    game_->SetEditorLinkPort(0);
    game_->SetTimeSource(&FakeNow);
    game_->SetPacing(false);
    game_->SetupFileSystem(0);
    ASSERT_TRUE(game_->InitGame());
    track_ = std::make_unique<FakeTrack>(std::vector<cars::test::ChunkKind>{cars::test::ChunkKind::kStraight,
                                                                            cars::test::ChunkKind::kStraight});
    car_ = track_->MakeCar(2);
    state_ = std::make_unique<GS_GamePlay>(&services_, &track_->level);
    track_->level.SetFocusedCar(car_.get());
    GS_GamePlay::Tuning tuning;
    tuning.introOn = false;
    tuning.fadeTimeMs = 1000;
    state_->SetTuning(tuning);
  }
  void TearDown() override {
    state_.reset();
    if (track_ != nullptr) track_->level.SetFocusedCar(nullptr);
    car_.reset();
    track_.reset();
    game_.reset();
    Game::SetVideo(nullptr);
    Game::SetStepMs(Game::kStartStepMs);
    if (!root_.empty()) {
      std::filesystem::current_path(oldFolder_);
      std::filesystem::remove_all(root_);
    }
    window_.reset();
    driver_.reset();
    v::SetCurrentDriver(nullptr);
    v::SetCurrentWindow(nullptr);
    v::SetCameraSnapshotFiller(nullptr);
    v::SetPainterCameraFiller(nullptr);
    scene::SetScreenSource(nullptr);
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) {
      g_nowMs += 20;
      state_->UpdateState();
    }
  }
  // The centre pixel of one frame the state draws.
  std::array<int, 3> DrawCentre() {
    std::array<uint8_t, 4> rgba{};
    EXPECT_TRUE(driver_->BeginFrame());
    state_->Draw();
    driver_->FlushJobs();
    window_->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver_->ReadPixels(kSize / 2, kSize / 2, 1, 1, rgba.data()));
    driver_->EndFrame();
    return {rgba[0], rgba[1], rgba[2]};
  }

  TargetVideo video_;
  std::unique_ptr<v::GLES20Driver> driver_;
  std::unique_ptr<v::test::OffscreenWindow> window_;
  std::unique_ptr<Game> game_;
  std::unique_ptr<FakeTrack> track_;
  std::unique_ptr<TestCar> car_;
  ClockedServices services_;
  std::unique_ptr<GS_GamePlay> state_;
  std::filesystem::path root_;
  std::filesystem::path oldFolder_;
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
  struct Case {
    const char* why;
    float nearPlane;
    float size;
  };
  const Case cases[] = {
      {"a near plane closer than 26 m", 20.0f, 26.0f},
      {"a near plane farther than 26 m", 40.0f, 40.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    shadowCamera->SetNearPlane(c.nearPlane);
    shadowCamera->SetOrthoSize(1.0f);
    shadowCamera->Update();
    state_ = std::make_unique<GS_GamePlay>(&services_, &track_->level);
    track_->level.SetFocusedCar(car_.get());
    Steps(1);
    EXPECT_FLOAT_EQ(shadowCamera->GetOrthoSize(), c.size);
    EXPECT_TRUE(shadowCamera->IsDirty()) << "marked for recomputation";
  }
}

}  // namespace
}  // namespace kovo::states
