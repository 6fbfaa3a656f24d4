// The gameplay state's frame on Mesa, read back, in the real game set up on the test's driver:
// the white overlay of the flash and the fades drawn with the state's alpha over the level's
// frame, and the race's shadow camera sized at initialisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <string>

#include "engine/scene/camera.h"
#include "game/app/game.h"
#include "game/app/tests/offscreen_frame_test.h"
#include "game/app/tests/test_game.h"
#include "game/cars/tests/fake_track.h"
#include "game/states/gs_gameplay.h"

namespace kovo::states {
namespace {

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

class ClockedServices : public GameplayServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
};

// The real game with its painters and shadow camera on the test's screen, and the cars' fake
// track with a car in focus.
class GameplayFrameTest : public game_test::OffscreenFrameTest {
 protected:
  void SetUp() override {
    OffscreenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(game_.DataFolder() / "shaders");
    std::ofstream(game_.DataFolder() / "shaders" / "_primitive.xml") << kPrimitiveTechnique;
    game_test::TestGame::Options options;
    options.video = &video_;
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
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
    game_.Stop();
    OffscreenFrameTest::TearDown();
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

  game_test::TargetVideo video_;
  game_test::TestGame game_;
  std::unique_ptr<FakeTrack> track_;
  std::unique_ptr<TestCar> car_;
  ClockedServices services_;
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
