// Shared test set-up: one surfaceless OpenGL ES context per test process, current on the main
// thread, and a minimal driver and window over it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/video/driver.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/recording_fakes.h"
#include "host/egl_display.h"

namespace kovo::video {
class GLES20Driver;
}  // namespace kovo::video

namespace kovo::video::test {

// The process's context; null (with the reason) when no EGL display can be made.
host::EglDisplay* GetDisplay(std::string* why = nullptr);
void* GetMainContext();

// Skips the test when there is no OpenGL ES context.
#define KOVO_REQUIRE_GL()                                           \
  do {                                                              \
    std::string why;                                                \
    if (::kovo::video::test::GetDisplay(&why) == nullptr) GTEST_SKIP() << why; \
  } while (0)

class TestWindow : public Window {
 public:
  TestWindow();
  int GetState() const override { return kWindowStateCreated; }
  bool IsInFrame() const override { return m_inFrame; }
  void SetInFrame(bool inFrame) override { m_inFrame = inFrame; }
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return GetMainContext(); }
  int GetAPIVersion() const override { return GLStateCache::GetMajorVersion(); }
  WindowDesc GetDesc() const override { return {}; }
  void GetSize(uint32_t* width, uint32_t* height) const override {
    *width = m_width;
    *height = m_height;
  }
  int GetOrientation() const override { return m_orientation; }
  const RenderTargetPtr& GetDefaultRenderTarget() const override { return m_screen; }
  RenderTargetPtr& GetPostEffectTarget(int index, int) override { return m_postEffects[index]; }
  RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override { return m_postEffects[index]; }
  int Present() override { return 0; }

  uint32_t m_width = 1136;
  uint32_t m_height = 640;
  int m_orientation = 0;
  bool m_inFrame = false;
  RenderTargetPtr m_screen;
  RenderTargetPtr m_postEffects[3];
};

// A size x size window whose screen is an off-screen "T8888 D16" framebuffer cleared to black
// each frame (a surfaceless context has no screen); post-effect targets are made on first use.
class OffscreenWindow : public Window {
 public:
  explicit OffscreenWindow(uint32_t size);
  int GetState() const override { return kWindowStateCreated; }
  bool IsInFrame() const override { return m_inFrame; }
  void SetInFrame(bool inFrame) override { m_inFrame = inFrame; }
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return GetMainContext(); }
  int GetAPIVersion() const override { return 2; }
  WindowDesc GetDesc() const override { return m_desc; }
  void SetDesc(const WindowDesc& desc) { m_desc = desc; }
  void GetSize(uint32_t* width, uint32_t* height) const override { *width = *height = m_size; }
  int GetOrientation() const override { return m_orientation; }
  void SetOrientation(int orientation) { m_orientation = orientation; }
  const RenderTargetPtr& GetDefaultRenderTarget() const override { return m_screen; }
  RenderTargetPtr& GetPostEffectTarget(int index, int) override;
  RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override { return m_postEffects[index]; }
  int Present() override { return 0; }

 private:
  uint32_t m_size;
  WindowDesc m_desc;
  int m_orientation = 0;
  bool m_inFrame = false;
  RenderTargetPtr m_screen;
  RenderTargetPtr m_postEffects[3];
};

// The base driver with the device operations a test needs; everything else does nothing.
class TestDriver : public testing::StubDriver {
 public:
  explicit TestDriver(Window* window);
  ~TestDriver() override;
  bool Init(Window* window) override;
  Window* GetWindow() override { return m_window; }
  String GetName() override { return "test"; }
  bool BeginFrame() override;
  bool HasDeviceCapability(Capability c) override { return (m_caps & CapabilityBit(c)) != 0; }
  bool IsCapabilityEnabled(Capability c) override { return (m_disabled & CapabilityBit(c)) == 0; }
  bool HasCapability(Capability c) override { return HasDeviceCapability(c) && IsCapabilityEnabled(c); }
  void DisableCapability(Capability c) override { m_disabled |= CapabilityBit(c); }
  void FlushJobs() override { ++flushCount; }
  RenderTargetPtr CreateRenderTarget() override;
  TexturePtr CreateTexture() override;
  GeometryPtr CreateGeometry() override;

  int flushCount = 0;
  uint32_t m_caps = CapabilityBit(Capability::NonPowerOfTwo);
  uint32_t m_disabled = 0;

 private:
  Window* m_window;
};

// A fixture with a current driver and window over the test context.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  GLStateCache& Cache() { return *GLStateCache::GetCurrent(); }

  std::unique_ptr<TestWindow> window;
  std::unique_ptr<TestDriver> driver;
};

// A program drawing attribute 0 (vec3 position) in the colour of uniform "u_color" or, when
// useVertexColor, of attribute 1 (vec4 colour).
unsigned MakeColorProgram(GLStateCache& cache, bool useVertexColor);
// The RGBA8 pixel at (x, y) of the bound framebuffer.
uint32_t ReadPixel(GLStateCache& cache, int x, int y);

// The window's default target read back as RGBA words (0xRRGGBBAA), size x size, row 0 first;
// a failed read is a test failure.
std::vector<uint32_t> ReadScreenWords(GLES20Driver& driver, const Window& window, uint32_t size);

}  // namespace kovo::video::test
