#pragma once

// A display test drawing through the GL reference handler on a surfaceless Mesa context: each
// draw clears the handler's screen, displays a container's list, flushes and reads it back.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/flinta/tests/display_test_support.h"
#include "libs/flinta/tests/gl_render_handler.h"

namespace flinta::testing {

constexpr uint32_t kOpaqueBlack = 0x000000FFu;

// 0xRRGGBBAA, as the read-back gives pixels.
inline uint32_t word(RGBA c) { return (uint32_t(c.r) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.b) << 8) | c.a; }

class DisplayGLTest : public DisplayTest {
 public:
  explicit DisplayGLTest(int screenSize = 32) : size(screenSize) {}
  void SetUp() override {
    DisplayTest::SetUp();
    KOVO_REQUIRE_GL();
    driver = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(driver.get());
    window = std::make_unique<kovo::video::test::OffscreenWindow>(size);
    kovo::video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    handler = std::make_unique<GLRenderHandler>(*driver, size);
  }
  void TearDown() override {
    handler.reset();
    window.reset();
    driver.reset();
    kovo::video::SetCurrentDriver(nullptr);
    kovo::video::SetCurrentWindow(nullptr);
    DisplayTest::TearDown();
  }
  // Clears the screen to black, draws the character and flushes, and reads it back.
  std::vector<uint32_t> draw(Character* root) {
    EXPECT_TRUE(driver->BeginFrame());
    handler->clearScreen();
    root->display();
    handler->flush();
    std::vector<uint32_t> pixels = handler->readScreen();
    driver->EndFrame();
    return pixels;
  }
  uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) const { return pixels[static_cast<size_t>(y) * size + x]; }

  const int size;
  std::unique_ptr<kovo::video::GLES20Driver> driver;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window;
  std::unique_ptr<GLRenderHandler> handler;
};

}  // namespace flinta::testing
