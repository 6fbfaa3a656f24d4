// The low-end danger overlay on Mesa: the game's overlay material takes the scanline texture from
// the texture loader onto its sampler, and the HUD's two pulsing quads draw it over the frame,
// read back from the screen.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/texture_loader.h"
#include "game/app/tests/offscreen_frame_test.h"
#include "game/race/main_hud.h"
#include "game/race/police_chase.h"
#include "game/race/race_services.h"
#include "game/race/tests/chase_fakes.h"
#include "game/race/tests/neutral_hud_services.h"
#include "data/game_data.h"

namespace {

// The overlay's colour: the texels of the scanline texture the test writes.
constexpr int kScanlineColour[3] = {20, 220, 60};

// What the HUD reads of a low-end game in a getaway, its overlay on the test's painter and screen.
class OverlayServices : public hud_test::NeutralHudServices {
 public:
  bool IsLowEnd() override { return true; }
  float GetFrameTimeMs() override { return 0.0f; }
  const HudMission* GetCurrentMission() override { return &mission; }
  kovo::video::Painter* GetOverlayPainter() override { return painter; }
  int32_t GetScreenWidth() override { return screenSize; }
  int32_t GetScreenHeight() override { return screenSize; }
  bool BuildDangerMaterial(kovo::video::Material* material) override { return BuildHudDangerMaterial(material); }

  HudMission mission;
  kovo::video::Painter* painter = nullptr;
  int32_t screenSize = 0;
};

class HudDangerGlTest : public game_test::OffscreenFrameTest {
 protected:
  void SetUp() override {
    OffscreenFrameTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The sprites' technique of the fixture level, drawn from both faces.
    std::string technique = game_data::SpriteTechnique();
    const std::string states = "<renderstate>";
    technique.replace(technique.find(states), states.size(), states + "<culling val=\"false\"/>");
    files_.Write("_default2d.xml", technique);
    files_.Write("fx_scanlines.tga", game_data::SolidTgaBytes(4, 4, kScanlineColour));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(files_.Path().c_str()), kovo::String());
    ASSERT_TRUE(mount_);
    services_.mission.hasObjectives = true;
    services_.mission.firstObjectiveType = MainHud::kObjectiveGetaway;
    painter_ = std::make_unique<kovo::video::Painter>(256, 4, 4);
    services_.painter = painter_.get();
    services_.screenSize = kScreenSize;
    MainHud::ResetDangerTime();
  }
  void TearDown() override {
    painter_.reset();
    kovo::video::TextureLoader::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    OffscreenFrameTest::TearDown();
  }

  kovo::stream::testing::TestFolder files_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  OverlayServices services_;
  std::unique_ptr<kovo::video::Painter> painter_;
};

TEST_F(HudDangerGlTest, TheMaterialsSamplerHoldsTheLoadedScanlines) {
  kovo::video::Material material;
  ASSERT_TRUE(BuildHudDangerMaterial(&material));
  const kovo::video::MaterialPass& pass = material.GetPass(0);
  ASSERT_EQ(pass.samplerCount, 1);
  const kovo::video::TexturePtr& texture = material.GetBinding(pass.firstSampler).texture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture, kovo::video::TextureLoader::GetInstance().Get(kovo::String("fx_scanlines.tga")))
      << "the loader's own texture";
  EXPECT_NE(texture->GetGLName(), 0u);
  EXPECT_EQ(texture->GetWidth(), 4);
  EXPECT_EQ(texture->GetHeight(), 4);
}

TEST_F(HudDangerGlTest, TheTwoQuadsDrawTheScanlinesOverTheFrame) {
  chase_test::ScriptedCar car;
  chase_test::RecordingWorld world;
  chase_test::FixedMission missions;
  world.car = &car;
  car.speedKmh = 72.0f;
  PoliceChase chase;
  chase_test::StartGetaway(chase, &world, missions);
  chase.SetDistanceAndSpeed(0.1f, 30.0f);
  chase.Update(20);
  ASSERT_GE(chase.GetMapState(), 2) << "the police are shown";

  MainHud hud("", services_);
  // At time 0 the pulse is at its peak: the first quad (x from -0.1 to 0.7 of the width) opaque,
  // the second (0.4 to 1.2) transparent.
  std::array<uint8_t, 4> left{};
  std::array<uint8_t, 4> middle{};
  std::array<uint8_t, 4> right{};
  DrawFrame([&] {
    driver_->PushCamera(nullptr);
    hud.Render();
    driver_->FlushJobs();
    window_->GetDefaultRenderTarget()->Bind();
    constexpr int kRow = kScreenSize / 2;
    EXPECT_TRUE(driver_->ReadPixels(1, kRow, 1, 1, left.data()));
    EXPECT_TRUE(driver_->ReadPixels(kScreenSize / 2, kRow, 1, 1, middle.data()));
    EXPECT_TRUE(driver_->ReadPixels(kScreenSize - 2, kRow, 1, 1, right.data()));
  });
  for (const auto& [why, pixel] : {std::pair{"under the first quad", left}, std::pair{"under both", middle}}) {
    SCOPED_TRACE(why);
    EXPECT_NEAR(pixel[0], kScanlineColour[0], 2);
    EXPECT_NEAR(pixel[1], kScanlineColour[1], 2);
    EXPECT_NEAR(pixel[2], kScanlineColour[2], 2);
  }
  EXPECT_EQ(right[0] + right[1] + right[2], 0) << "the transparent quad alone leaves the frame as it was";
}

}  // namespace
