// The base of the tests that draw the game's frames on Mesa and read them back: the GLES2 driver
// on a small off-screen window, current for the scene, with the camera hooks the game installs.
// Header-only; a test executable that uses it builds engine/video/tests/gl_test_env.cpp.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/scene/camera.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/shader_parameter.h"
#include "engine/video/tests/gl_test_env.h"
#include "game/app/game_video.h"

namespace game_test {

// The game's graphics on the test's driver: the shell window's calls, every capability, and the
// render targets the game asks for made there.
class TargetVideo : public ShellWindowVideo {
 public:
  bool HasCapability(int) override { return true; }
  bool CreateRenderTarget(const char* name, const char* format, int width, int height) override {
    kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
    if (driver == nullptr || width < 1 || height < 1) return false;
    kovo::video::RenderTargetPtr target = driver->CreateRenderTarget();
    const kovo::video::RenderTargetSize size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    if (target == nullptr || !target->Setup(kovo::String(name), kovo::String(format), size)) return false;
    driver->RegisterRenderTarget(target);
    return true;
  }
};

// A kScreenSize square screen, cleared black each frame; skipped without OpenGL ES. A derived
// SetUp calls this one first and returns when it skipped or failed; a derived TearDown calls this
// one last, once what it made on the driver has gone.
class OffscreenFrameTest : public ::testing::Test {
 protected:
  static constexpr int kScreenSize = 16;

  void SetUp() override {
    KOVO_REQUIRE_GL();
    kovo::scene::SetScreenSource([] { return kovo::scene::ScreenInfo{kScreenSize, kScreenSize, 0, true}; });
    ASSERT_TRUE(RestartDriver());
  }
  void TearDown() override {
    window_.reset();
    driver_.reset();
    kovo::video::SetCurrentDriver(nullptr);
    kovo::video::SetCurrentWindow(nullptr);
    kovo::video::SetCameraSnapshotFiller(nullptr);
    kovo::video::SetPainterCameraFiller(nullptr);
    kovo::scene::SetScreenSource(nullptr);
  }

  // A new driver and window, the old ones gone first; false when the driver does not start.
  bool RestartDriver() {
    window_.reset();
    driver_.reset();
    driver_ = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<kovo::video::test::OffscreenWindow>(kScreenSize);
    kovo::video::SetCurrentWindow(window_.get());
    kovo::scene::InstallCameraHooks();
    return driver_->Init(window_.get());
  }
  // One frame of what draw draws.
  void DrawFrame(const std::function<void()>& draw) {
    ASSERT_TRUE(driver_->BeginFrame());
    draw();
    driver_->FlushJobs();
    driver_->EndFrame();
  }
  // The screen's centre pixel after one frame of what draw draws.
  std::array<int, 3> DrawCentre(const std::function<void()>& draw) {
    std::array<uint8_t, 4> rgba{};
    EXPECT_TRUE(driver_->BeginFrame());
    draw();
    driver_->FlushJobs();
    window_->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver_->ReadPixels(kScreenSize / 2, kScreenSize / 2, 1, 1, rgba.data()));
    driver_->EndFrame();
    return {rgba[0], rgba[1], rgba[2]};
  }
  // The first count floats of a global shader parameter this frame; empty when it was never set.
  std::vector<float> GlobalFloats(const char* name, size_t count) {
    const int32_t index = driver_->FindGlobalParameter(kovo::String(name));
    if (index < 0) return {};
    const kovo::video::ShaderParameter* value =
        driver_->GetFrameParameter(driver_->GetCurrentParameterFrame(), index);
    if (value == nullptr) return {};
    const auto* data = static_cast<const float*>(value->GetData());
    return std::vector<float>(data, data + count);
  }

  std::unique_ptr<kovo::video::GLES20Driver> driver_;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window_;
};

}  // namespace game_test
