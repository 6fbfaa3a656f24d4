// Particles2D drawn on Mesa through its engine geometry: a stand-in technique draws each live
// particle as a dot at its spawn position, so the dots read back where the ring's positions map to
// pixels; the game's own technique draws a particle that does not move as a square of its size,
// with the pass blend the effect asked for.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "game/ui/particles2d.h"
#include "game/ui/tests/flash_gl_fixture.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"

namespace kovo::ui::test {
namespace {

// Each live particle a 2 x 2 pixel white dot centred on its spawn position; other slots off screen.
constexpr const char kDotTechnique[] = R"(<technique>
  <pass name="main">
    <uniforms><var name="time_index" type="vec3" default="0, 0, 0"/><var name="screen_size" type="vec4" default="1, 1, 0, 0"/></uniforms>
    <attributes><var name="a_pos" val="mesh.positions"/><var name="a_corner" val="mesh.normals"/></attributes>
    <renderstate><depthTest val="false"/><depthWrite val="false"/><culling val="false"/></renderstate>
    <shader>
      <vshader><![CDATA[
attribute vec3 a_pos;
attribute vec3 a_corner;
uniform vec3 time_index;
uniform vec4 screen_size;
void main() {
  bool live = a_corner.x < time_index.z - time_index.y;
  vec2 offset = (a_corner.yz * 2.0 - 1.0) * 2.0 / screen_size.xy;
  gl_Position = live ? vec4(a_pos.xy + offset, 0.0, 1.0) : vec4(0.0, 0.0, 2.0, 1.0);
}
]]></vshader>
      <fshader><![CDATA[
precision mediump float;
void main() { gl_FragColor = vec4(1.0); }
]]></fshader>
    </shader>
  </pass>
</technique>
)";

class Particles2DGL : public FlashGLTest {
 protected:
  void SetUp() override {
    FlashGLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    started_ = flinta::initialize(&host_);
    player = new flinta::Player(flinta::playerContext());
  }
  void TearDown() override {
    player = nullptr;
    if (started_) flinta::shutdown();
    FlashGLTest::TearDown();
  }
  // The stand-in technique in front of the game's data.
  void MountDotTechnique() {
    if (FILE* f = std::fopen((folder / Particles2D::kTechnique).c_str(), "w")) {
      std::fputs(kDotTechnique, f);
      std::fclose(f);
    }
    mounts.push_back(stream::StreamMgr::GetInstance().MountFront(String(folder.path().c_str()), String()));
  }
  // One frame: the steps (each with the clip at a pixel), then the draw; the screen read back.
  std::vector<uint32_t> Frame(Particles2D& particles, const std::vector<std::pair<float, float>>& spawnAt, float dt) {
    for (const auto& [x, y] : spawnAt) particles.Step(dt, x, y, kSize, kSize);
    EXPECT_TRUE(driver->BeginFrame());
    particles.Draw();
    driver->FlushJobs();
    std::vector<uint32_t> pixels = video::test::ReadScreenWords(*driver, *window, kSize);
    driver->EndFrame();
    return pixels;
  }
  static std::vector<std::pair<int, int>> Lit(const std::vector<uint32_t>& pixels) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if ((At(pixels, x, y) >> 8) != 0) lit.emplace_back(x, y);
      }
    }
    return lit;
  }
  // The 2 x 2 dot centred on pixel corner (x, y): pixels x-1..x by y-1..y.
  static std::vector<std::pair<int, int>> Dot(int x, int y) {
    return {{x - 1, y - 1}, {x, y - 1}, {x - 1, y}, {x, y}};
  }

  flinta::smart_ptr<flinta::Player> player;
  flinta::testing::TempFolder folder;

 private:
  flinta::HostInterface host_;
  bool started_ = false;
};

TEST_F(Particles2DGL, LiveParticlesReadBackAtTheirSpawnPositions) {
  MountDotTechnique();
  flinta::smart_ptr<Particles2D> particles = new Particles2D(player.get());
  particles->PlayEffect("dots", false, 3);
  particles->SetTimeToStart(0.0f, 3.0f);  // one particle a second
  particles->SetLifeTime(2.2f, 2.2f);
  EXPECT_EQ(particles->GetGeometry(), nullptr) << "made on the first update";

  // Nothing live yet: nothing drawn.
  EXPECT_TRUE(Lit(Frame(*particles, {{10, 10}}, 0.5f)).empty());
  // Each second the clip sits elsewhere; each particle stays where it was born.
  EXPECT_EQ(Lit(Frame(*particles, {{10, 12}}, 0.5f)), Dot(10, 12));
  ASSERT_NE(particles->GetGeometry(), nullptr);
  std::vector<std::pair<int, int>> expected = Dot(10, 12);
  const std::vector<std::pair<int, int>> second = Dot(40, 20);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Lit(Frame(*particles, {{40, 20}, {40, 20}}, 0.5f)), expected);
  // At 3.5 s the first (born at 1 s) has outlived 2.2 s; the third is born at (30, 50).
  std::vector<std::pair<int, int>> later = Dot(40, 20);
  const std::vector<std::pair<int, int>> third = Dot(30, 50);
  later.insert(later.end(), third.begin(), third.end());
  EXPECT_EQ(Lit(Frame(*particles, {{30, 50}, {30, 50}, {30, 50}}, 0.5f)), later);
  EXPECT_EQ(particles->GetOldestLive(), 1u);

  // Stopped: nothing drawn.
  particles->StopEffect();
  EXPECT_TRUE(Lit(Frame(*particles, {}, 0.5f)).empty());
}

TEST_F(Particles2DGL, TheGameTechniqueDrawsAStillParticleAsASquareWithTheChosenBlend) {
  struct Case {
    const char* blend;
    video::BlendFunc expected;
    uint32_t centre;  // over the black screen
  };
  const Case cases[] = {
      {nullptr, {video::kBlendSrcAlpha, video::kBlendSrcAlpha, video::kBlendInvSrcAlpha, video::kBlendInvSrcAlpha, video::kBlendAdd}, 0x808080FFu},
      {"ADDITIVE", {video::kBlendOne, video::kBlendOne, video::kBlendOne, video::kBlendOne, video::kBlendAdd}, 0x808080FFu},
      {"burn", {video::kBlendDstColor, video::kBlendDstColor, video::kBlendOne, video::kBlendOne, video::kBlendAdd}, 0x000000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blend != nullptr ? c.blend : "none");
    flinta::smart_ptr<Particles2D> particles = new Particles2D(player.get());
    ASSERT_GT(particles->GetMaterial().GetPassCount(), 0u) << "the game's technique loads";
    particles->SetTexture("#color #FFFFFFFF 8", c.blend);
    EXPECT_EQ(particles->GetMaterial().GetPass(0).renderState.blendFunc, c.expected);
    // Still, a constant size of 10 pixels, half-transparent grey for its whole life.
    particles->SetStartSpeed(0.0f, 0.0f);
    particles->SetSize(10.0f, 10.0f);
    particles->SetInitColor(128, 128, 128);
    particles->SetEndColor(128, 128, 128);
    particles->SetAlpha(255, 255);
    particles->SetLifeTime(5.0f, 5.0f);
    particles->PlayEffect("square", false, 1);
    const std::vector<uint32_t> pixels = Frame(*particles, {{32, 32}}, 0.1f);
    EXPECT_EQ(At(pixels, 32, 32), c.centre);
    EXPECT_EQ(At(pixels, 28, 28), c.centre);
    EXPECT_EQ(At(pixels, 36, 36), c.centre);
    EXPECT_EQ(At(pixels, 26, 32), 0x000000FFu) << "outside the square";
    EXPECT_EQ(At(pixels, 38, 32), 0x000000FFu) << "outside the square";
  }
}

}  // namespace
}  // namespace kovo::ui::test
