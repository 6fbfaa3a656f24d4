/*
 * Runs GLWindow over a 64 x 96 scripted host surface and checks the screen target, the post effect
 * targets, presenting and teardown. A recording driver stands in for the real one when a test
 * installs it; it counts Init and Finish calls and hands out targets that remember whether they
 * are created. GLWindow reaches the driver through the process-wide current driver, so installing
 * one changes what an existing window does from its next call on. The driver, the current window
 * and the state cache are global state, so the fixture takes everything down in a fixed order
 * after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/video/driver.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/render_target.h"
#include "host/scripted_host.h"
#include "source/platform/ios/gl_window.h"

namespace {

using kovo::String;
using kovo::ios::GLWindow;
using kovo::video::Capability;
using kovo::video::RenderTargetPtr;
using kovo::video::RenderTargetSize;
using kovo::video::WindowDesc;

// A target that is created only by Setup and uncreated by Release, as the driver's own are.
class RecordingTarget : public kovo::video::GLES20RenderTargetWrapper {
 public:
  // The flag is set whatever the base class returns, and the counter tells a target that was set
  // up again from one that was merely handed back.
  bool Setup(const String& name, const String& format, RenderTargetSize size) override {
    created = true;
    ++setups;
    return GLES20RenderTargetWrapper::Setup(name, format, size);
  }
  bool IsCreated() const override { return created; }
  void Release() override {
    created = false;
    GLES20RenderTargetWrapper::Release();
  }
  bool created = false;
  int setups = 0;
};

// The driver operations the window uses, recorded; everything else does nothing.
class RecordingDriver : public kovo::video::Driver {
 public:
  bool Init(kovo::video::Window* window) override {
    ++initCount;
    initWindow = window;
    return true;
  }
  void ReleaseWindow(kovo::video::Window* window) override {
    // Only the window given to the last Init is forgotten, so releasing some other window leaves
    // initWindow as it was.
    if (window == initWindow) initWindow = nullptr;
  }
  kovo::video::Window* GetWindow() override { return initWindow; }
  String GetName() override { return "recording"; }
  void Finish() override { ++finishCount; }
  void FinishGPU() override {}
  // The mask is read on each call, so a test can grant a capability between two requests without a
  // new driver.
  bool HasDeviceCapability(Capability c) override { return (capabilities & kovo::video::CapabilityBit(c)) != 0; }
  bool IsCapabilityEnabled(Capability) override { return true; }
  bool HasCapability(Capability c) override { return HasDeviceCapability(c); }
  void DisableCapability(Capability) override {}
  void BeginPostEffect(kovo::video::Material*, int) override {}
  void BeginPostEffects(const std::vector<kovo::video::Material*>&, int) override {}
  void EndPostEffects(const kovo::video::Matrix4*) override {}
  void BeginOcclusionQuery(const kovo::video::OcclusionQueryPtr&) override {}
  void EndOcclusionQuery() override {}
  void SetFogEnabled(bool) override {}
  bool IsFogEnabled() override { return false; }
  void SetFog(const uint32_t*, float, float) override {}
  void GetFog(uint32_t*, float*, float*) override {}
  void SetMaxLights(uint32_t) override {}
  int GetMaxLights() override { return 0; }
  bool AddLight(const kovo::video::Light&) override { return false; }
  void ClearLights() override {}
  bool IsWireframe() override { return false; }
  void SetWireframe(bool) override {}
  int GetMaxTextureUnits() override { return 8; }
  bool SubmitJob(const kovo::video::RenderJob&) override { return false; }
  bool SubmitJob(const kovo::video::RenderJob&, int) override { return false; }
  bool SubmitJob(const kovo::video::RenderJob&, const kovo::TaskPtr&) override { return false; }
  bool SubmitJob(const kovo::video::RenderJob&, const kovo::TaskPtr&, int) override { return false; }
  void FlushJobs() override {}
  void ResyncGLState() override {}
  bool ResolveAutoParameter(kovo::video::ShaderParameter&, const String&) override { return false; }
  bool ResolveTextureSource(kovo::video::SamplerInput&, const String&) override { return false; }
  kovo::video::Shader* CreateShader(kovo::video::RenderTechnique*) override { return nullptr; }
  // Each call makes a new target that stays uncreated until Setup, so comparing pointers shows
  // whether the window reused a slot or replaced it.
  RenderTargetPtr CreateRenderTarget() override { return std::make_shared<RecordingTarget>(); }
  kovo::video::TexturePtr CreateTexture() override { return nullptr; }
  kovo::video::GeometryPtr CreateGeometry() override { return nullptr; }
  kovo::video::OcclusionQueryPtr CreateOcclusionQuery() override { return nullptr; }
  RenderTargetPtr& GetPostEffectSource() override { return m_previous; }

  int initCount = 0;
  int finishCount = 0;
  kovo::video::Window* initWindow = nullptr;
  uint32_t capabilities = 0;

 private:
  // GetPostEffectSource returns a reference, so it needs storage that lives as long as the driver;
  // it stays null here.
  RenderTargetPtr m_previous;
};

// Zero width and height leave the size to the surface: Desc(2, 2, 2) gives 64 x 96. The other
// numbers select formats, as the tests show: 2, 2, 2 becomes "T8888 D32 S8" and 2, 1, 0 becomes
// "T8888 D16".
WindowDesc Desc(uint32_t colour, uint32_t depth, uint32_t stencil, uint32_t width = 0, uint32_t height = 0) {
  WindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.colour = colour;
  desc.depth = depth;
  desc.stencil = stencil;
  return desc;
}

std::string FormatOf(const RenderTargetPtr& target) { return target ? std::string(target->GetFormat().View()) : "<none>"; }

// A 64 x 96 headless surface with a window over it; with a recording driver installed when asked.
class GLWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.windowWidth = 64;
    settings.windowHeight = 96;
    host = std::make_unique<kovo::host::ScriptedHost>(settings);
    ASSERT_TRUE(host->CreateWindow());
    window = std::make_unique<GLWindow>(*host, &view, nullptr);
  }
  void TearDown() override {
    // The window goes first, because its destruction still uses the host and the installed driver.
    // The global driver pointer is cleared before the driver is deleted, so it never dangles
    // between tests.
    window.reset();
    kovo::video::SetCurrentDriver(nullptr);
    driver.reset();
    host.reset();
  }
  void InstallDriver() {
    // The test chooses the moment: installed before SetDesc the driver sees Init, installed later
    // it serves only the calls that follow.
    driver = std::make_unique<RecordingDriver>();
    kovo::video::SetCurrentDriver(driver.get());
  }

  kovo::host::HostSettings settings;
  std::unique_ptr<kovo::host::ScriptedHost> host;
  ShellWindow view;
  std::unique_ptr<RecordingDriver> driver;
  std::unique_ptr<GLWindow> window;
};

TEST_F(GLWindowTest, ScreenTargetWrapsTheRenderFramebufferAndFollowsTheSurface) {
  kovo::video::Window& engineWindow = *window;
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2)));
  EXPECT_EQ(engineWindow.GetState(), kovo::video::kWindowStateCreated);
  EXPECT_NE(engineWindow.GetContextHandle(), nullptr);
  EXPECT_EQ(engineWindow.GetAPIVersion(), 2);
  // A copy of the shared pointer keeps the first target alive, so the later comparison cannot be
  // fooled by a new target at the same address.
  const RenderTargetPtr screen = engineWindow.GetDefaultRenderTarget();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(window->GetScreenTarget(), screen.get());
  EXPECT_EQ(screen->GetName(), String("default"));
  EXPECT_EQ(FormatOf(screen), "T8888 D32 S8");
  EXPECT_TRUE(screen->HasColor() && screen->HasDepth() && screen->HasStencil());
  EXPECT_NE(screen->GetFramebuffer(), 0u);
  EXPECT_EQ(screen->GetFramebuffer(), window->GetRenderFramebuffer());
  EXPECT_EQ(screen->GetSize(), (RenderTargetSize{64, 96}));

  window->SetOrientation(1);
  EXPECT_EQ(engineWindow.GetOrientation(), 1);
  EXPECT_EQ(screen->GetSize(), (RenderTargetSize{96, 64})) << "the logical size follows the orientation";

  // The same formats at a new size keep the target and give it the new framebuffer's name.
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2, 32, 48)));
  EXPECT_EQ(engineWindow.GetDefaultRenderTarget(), screen);
  EXPECT_EQ(screen->GetFramebuffer(), window->GetRenderFramebuffer());
  // Orientation 1 is still in force, so the surface of 32 x 48 has the logical size 48 x 32.
  EXPECT_EQ(screen->GetSize(), (RenderTargetSize{48, 32}));
  // New formats make a new screen target.
  ASSERT_TRUE(window->SetDesc(Desc(2, 1, 0)));
  EXPECT_NE(engineWindow.GetDefaultRenderTarget(), screen);
  EXPECT_EQ(FormatOf(engineWindow.GetDefaultRenderTarget()), "T8888 D16");
  EXPECT_FALSE(engineWindow.GetDefaultRenderTarget()->HasStencil());
}

TEST_F(GLWindowTest, StateCacheLearnsTheContextAndResolvesThroughTheHost) {
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2)));
  ASSERT_TRUE(window->MakeCurrent());
  kovo::video::GLStateCache* cache = kovo::video::GLStateCache::GetCurrent();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetContext(), window->GetContextHandle());
  // The surface was built with direct OpenGL calls; the cache knows the binding they left.
  EXPECT_EQ(cache->GetRequested().framebuffer, window->GetRenderFramebuffer());
  EXPECT_NE(kovo::video::GLStateCache::ResolveProc("glBlitFramebuffer"), nullptr);
  // Only the window is deleted; the host still exists, so the null result below comes from the
  // window's own cleanup.
  window.reset();
  EXPECT_EQ(kovo::video::GLStateCache::ResolveProc("glBlitFramebuffer"), nullptr)
      << "no resolver outlives the windows over its host";
}

TEST_F(GLWindowTest, DriverIsInitialisedOnNewFormatsAndFinishesBeforePresent) {
  InstallDriver();
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2)));
  EXPECT_EQ(driver->initCount, 1);
  EXPECT_EQ(driver->initWindow, window.get());
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2, 32, 32)));
  EXPECT_EQ(driver->initCount, 1) << "a new size alone keeps the context";
  ASSERT_TRUE(window->SetDesc(Desc(2, 1, 0)));
  // The depth and stencil formats changed, so the driver is initialised a second time.
  EXPECT_EQ(driver->initCount, 2);

  EXPECT_EQ(window->Present(), kovo::video::kWindowStateCreated);
  EXPECT_EQ(driver->finishCount, 1);
  EXPECT_EQ(host->GetPresentCount(), 1);
  kovo::video::GLStateCache* cache = kovo::video::GLStateCache::GetCurrent();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetApplied().framebuffer, window->GetRenderFramebuffer())
      << "drawing goes on into the window's framebuffer";

  // The window is made current so that its deletion has two global links to undo: the driver's and
  // the current window's.
  kovo::video::SetCurrentWindow(window.get());
  window.reset();
  EXPECT_EQ(driver->initWindow, nullptr) << "a deleted window leaves the driver";
  EXPECT_EQ(kovo::video::GetCurrentWindow(), nullptr);
}

TEST_F(GLWindowTest, PostEffectTargetsComeFromTheDriverWithTheWindowsFormat) {
  InstallDriver();
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2)));
  struct Case {
    int index;
    int samples;
    const char* name;
    const char* format;
  };
  // The rows build on each other, as they share one window: the last row expects the four-sample
  // target that the row before it left in slot 2.
  const Case cases[] = {
      {0, 4, "effect0", "T8888 D32 S8"},     // never multisampled
      {1, 4, "effect1", "T8888"},            // colour only
      {2, 4, "effect2", "T8888 D32 S8 A4"},  // the sample count asked for
      {2, 3, "effect2", "T8888 D32 S8 A4"},  // an unknown count keeps the target
  };
  for (const Case& c : cases) {
    const RenderTargetPtr& target = window->GetPostEffectTarget(c.index, c.samples);
    ASSERT_NE(target, nullptr) << c.name;
    EXPECT_EQ(target->GetName(), String(c.name));
    EXPECT_EQ(FormatOf(target), c.format) << c.name << " with " << c.samples << " samples";
    EXPECT_EQ(window->GetPostEffectTargetIfCreated(c.index), target);
    EXPECT_EQ(target->GetSize(), (RenderTargetSize{64, 96}));
  }
  // Both results are copied, which keeps the replaced target alive for the check that it was
  // released and not just dropped from its slot.
  const RenderTargetPtr fourSamples = window->GetPostEffectTarget(2, 4);
  const RenderTargetPtr twoSamples = window->GetPostEffectTarget(2, 2);
  EXPECT_NE(twoSamples, fourSamples) << "another sample count makes a new target";
  EXPECT_FALSE(fourSamples->IsCreated());
  EXPECT_EQ(FormatOf(twoSamples), "T8888 D32 S8 A2");
  EXPECT_EQ(window->GetPostEffectTarget(2, 2), twoSamples);

  const RenderTargetPtr first = window->GetPostEffectTargetIfCreated(0);
  // Slots 0 to 2 are used above, so 3 and -1 are the nearest indexes outside at either end.
  EXPECT_EQ(window->GetPostEffectTarget(3, 0), nullptr);
  EXPECT_EQ(window->GetPostEffectTarget(-1, 0), nullptr);
  EXPECT_EQ(window->GetPostEffectTargetIfCreated(0), first) << "an index outside the slots touches none";
  EXPECT_TRUE(first->IsCreated());

  // A new surface releases the targets; the next request sets them up again.
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2, 32, 48)));
  EXPECT_FALSE(first->IsCreated());
  EXPECT_EQ(window->GetPostEffectTarget(0, 0), first);
  EXPECT_EQ(first->GetSize(), (RenderTargetSize{32, 48}));
  // One setup came from the first request and one from the request after the new surface; the
  // lookups through GetPostEffectTargetIfCreated add none. The cast holds because the recording
  // driver makes no other kind of target.
  EXPECT_EQ(static_cast<RecordingTarget&>(*first).setups, 2);
}

TEST_F(GLWindowTest, PostEffectColourNeedsTheDriversColourBuffer) {
  InstallDriver();
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2)));
  // The colour format is chosen when a target is set up: without the capability it falls back to
  // the window's T8888.
  window->SetPostEffectColour(3);
  EXPECT_EQ(FormatOf(window->GetPostEffectTarget(1, 0)), "T8888") << "no half-float colour buffer";
  driver->capabilities = kovo::video::CapabilityBit(Capability::HalfFloatColorBuffer);
  // A created target is handed back as it is, so it has to be released before the next request can
  // set it up with the capability now present.
  window->GetPostEffectTarget(1, 0)->Release();
  EXPECT_EQ(FormatOf(window->GetPostEffectTarget(1, 0)), "TRGBA_16F");
  window->SetPostEffectColour(1);
  // Slot 0 has not been requested before in this test, so it takes the new colour at once; depth
  // and stencil still come from the window.
  EXPECT_EQ(FormatOf(window->GetPostEffectTarget(0, 0)), "T565 D32 S8");
}

TEST_F(GLWindowTest, WithoutDriverOrAfterDestroyThereAreNoTargets) {
  ASSERT_TRUE(window->SetDesc(Desc(2, 2, 2)));
  // Targets are made by the driver, so without one both calls give null even though the window
  // itself is created.
  EXPECT_EQ(window->GetPostEffectTarget(0, 0), nullptr);
  EXPECT_EQ(window->CreateCompatibleTarget(), nullptr);
  EXPECT_EQ(window->Present(), kovo::video::kWindowStateCreated);
  EXPECT_EQ(host->GetPresentCount(), 1) << "a window presents without a driver";

  InstallDriver();
  // The driver arrived after SetDesc, yet the target gets the window's formats and size: the
  // window keeps them itself.
  const RenderTargetPtr compatible = window->CreateCompatibleTarget();
  ASSERT_NE(compatible, nullptr);
  EXPECT_EQ(FormatOf(compatible), "T8888 D32 S8");
  EXPECT_EQ(compatible->GetSize(), (RenderTargetSize{64, 96}));

  // Held here so that its state can still be read once Destroy has emptied the slot.
  const RenderTargetPtr effect = window->GetPostEffectTarget(0, 0);
  window->Destroy();
  EXPECT_EQ(window->GetState(), 0);
  EXPECT_FALSE(effect->IsCreated());
  EXPECT_FALSE(window->MakeCurrent());
  EXPECT_EQ(window->GetPostEffectTargetIfCreated(0), nullptr);
  EXPECT_EQ(window->Present(), 0);
  // The count is still the 1 from before Destroy, so presenting a destroyed window reaches neither
  // the host nor the driver. The earlier present had no driver, which is why finishCount is 0.
  EXPECT_EQ(host->GetPresentCount(), 1);
  EXPECT_EQ(driver->finishCount, 0);
}

}  // namespace
