// Particles drawn for real: the manager's quads through the OpenGL ES 2.0 driver on a
// surfaceless context, checked by the pixels read back.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/tests/effect_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_target.h"
#include "host/egl_display.h"

namespace ps {
namespace {

namespace video = kovo::video;
using test::EmitterRecord;

// Side of the square screen in pixels. Clip coordinates run from -1 to 1, so one clip unit is 32
// pixels and the view axis lands at pixel 32.
constexpr uint32_t kSize = 64;
// These planes only shape the matrix. The depths used in the tests, 0.8 to 25, all lie between
// them, so a particle that vanishes was dropped by its own near or far distance.
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 100.0f;

// Kept for the whole process (and reachable, so the driver's own allocations are not leaks).
kovo::host::EglDisplay& Display() {
  static kovo::host::EglDisplay* display = new kovo::host::EglDisplay();
  return *display;
}
void* ResolveProc(const char* name) { return Display().GetProcAddress(name); }

// The process's surfaceless context, made once and current on this thread with its state cache;
// null when there is no EGL display.
void* MainContext(std::string* why) {
  kovo::host::EglDisplay& display = Display();
  static void* context = nullptr;
  static std::string failure;
  static bool tried = false;
  // The attempt is made once per process. After a failure, later calls return null with the reason
  // saved from that first attempt.
  if (!tried) {
    tried = true;
    if (display.OpenSurfaceless(&failure)) {
      context = display.CreateContext(nullptr);
      if (context == nullptr || !display.MakeCurrentSurfaceless(context)) {
        failure = "no OpenGL ES context";
        context = nullptr;
      } else {
        video::GLStateCache::SetProcResolver(ResolveProc);
        // glGetString needs a current context, so this follows MakeCurrentSurfaceless. A driver
        // may answer a request for ES 2 with a compatible ES 3 context, and then the state cache
        // is told the major version.
        const char* version = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
        if (version != nullptr && std::strstr(version, "OpenGL ES 3") != nullptr) {
          video::GLStateCache::SetMajorVersion(3);
        }
        video::GLStateCache::MakeCurrent(context);
      }
    }
  }
  if (context == nullptr && why != nullptr) *why = failure;
  return context;
}

video::RenderTargetPtr MakeTarget(const char* name) {
  auto target = std::make_shared<video::GLES20RenderTarget>();
  target->Setup(kovo::String(name), kovo::String("T8888 D16"), {kSize, kSize});
  const float black[4] = {0, 0, 0, 1};
  target->SetClearColor(black);
  // Clearing to black before each frame matters for additive blending: the sums start from zero,
  // and any colour that is not black belongs to a particle.
  target->SetClearEachFrame(true);
  return target;
}

// A window whose screen is an off-screen framebuffer.
class OffscreenWindow : public video::Window {
 public:
  OffscreenWindow() : screen_(MakeTarget("screen")) {}
  int GetState() const override { return video::kWindowStateCreated; }
  bool IsInFrame() const override { return inFrame_; }
  void SetInFrame(bool inFrame) override { inFrame_ = inFrame; }
  // MainContext has already made the context current on this thread, so there is nothing to
  // switch.
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return MainContext(nullptr); }
  int GetAPIVersion() const override { return 2; }
  video::WindowDesc GetDesc() const override { return {}; }
  void GetSize(uint32_t* width, uint32_t* height) const override { *width = *height = kSize; }
  int GetOrientation() const override { return 0; }
  const video::RenderTargetPtr& GetDefaultRenderTarget() const override { return screen_; }
  // Targets are created on first request and kept after that. The index must be 0 to 2.
  video::RenderTargetPtr& GetPostEffectTarget(int index, int) override {
    if (postEffects_[index] == nullptr) postEffects_[index] = MakeTarget("pfx");
    return postEffects_[index];
  }
  video::RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override { return postEffects_[index]; }
  // Nothing is shown on a display; the tests read the pixels back from the screen target instead.
  int Present() override { return 0; }

 private:
  bool inFrame_ = false;
  video::RenderTargetPtr screen_;
  video::RenderTargetPtr postEffects_[3];
};

// An additive particle technique: world positions through a perspective matrix whose clip w is the
// view depth (the camera at the origin looking along +y), vertex colours faded by distance.
const char kTechnique[] =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_viewProjection\" type=\"mat4\"/>"
    "<var name=\"_ps_camera_position_\" type=\"vec3\"/>"
    "<var name=\"_ps_min_camera_distances_\" type=\"vec2\"/></uniforms>"
    "<attributes><var name=\"a_position\" val=\"mesh.positions\"/><var name=\"a_colour\" val=\"mesh.colors\"/>"
    "</attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA["
    "uniform mat4 u_viewProjection; attribute vec3 a_position; attribute vec4 a_colour; varying lowp vec4 v_colour;"
    "void main() { gl_Position = u_viewProjection * vec4(a_position, 1.0); v_colour = _ps_fadeOut_(a_colour); }"
    "]]></vshader><fshader><![CDATA["
    "precision mediump float; varying lowp vec4 v_colour; void main() { gl_FragColor = v_colour; }"
    "]]></fshader></shader></pass></technique>";

// Row-vector perspective: clip = (x, z, a y + b, y).
void SetViewProjection(video::Material& material) {
  // a and b map the near plane to a depth of -1 and the far plane to +1 after division by w. At y
  // = 0.1 the clip z is about 0.1002 - 0.2002 = -0.1, and with w = 0.1 that gives -1.
  const float a = (kFarPlane + kNearPlane) / (kFarPlane - kNearPlane);
  const float b = -2.0f * kFarPlane * kNearPlane / (kFarPlane - kNearPlane);
  float m[16] = {};
  // The index is row * 4 + column, with the world axis as the row and the clip axis as the column.
  // World z thus becomes clip y, and world y supplies both clip z and w.
  m[0 * 4 + 0] = 1.0f;
  m[2 * 4 + 1] = 1.0f;
  m[1 * 4 + 2] = a;
  m[3 * 4 + 2] = b;
  m[1 * 4 + 3] = 1.0f;
  video::ShaderParameter value(video::kUniformMat4, 1, nullptr);
  value.SetMat4s(0, m, 1);
  // A failed ASSERT leaves only this function. The test is marked as failed, but Start carries on.
  ASSERT_TRUE(material.SetParameter(0, "u_viewProjection", value));
}

// One particle at rest on the view axis at the given depth, alive for a long time.
EmitterRecord OneParticle(float depth, uint32_t argb, float nearDistance, float farDistance) {
  EmitterRecord record;
  // Must match the name of the file that SetUp writes, without its extension.
  record.def.technique = "ps_render_additive";
  record.def.blendType = 0;
  record.def.nearDistance = nearDistance;
  record.def.farDistance = farDistance;
  // The near fade reaches full strength this far beyond the near distance.
  record.def.fadeRange = 0.5f;
  // Turns culling off, so the winding of the quad cannot hide it.
  record.def.doubleSided = 1;
  // All keyframes are equal, so size and colour do not depend on the particle's age when the frame
  // is read.
  for (test::KeyframeRecord& key : record.def.keyframes) {
    key.argb = argb;
    key.size[0] = key.size[1] = 0.4f * depth;  // the same screen size at every depth
  }
  record.shape = test::ShapeRecord::Sphere(0.0f, 3.14159265f);
  // The camera looks along +y, so this offset is the depth. With a speed of 0 the particle stays
  // there.
  record.shape.offset[1] = depth;
  record.shape.count = 1;
  record.shape.windowB = 10;
  record.shape.duration = 2000;
  record.shape.speed = 0.0f;
  return record;
}

class ParticleRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skipping leaves SetUp before anything is created, yet TearDown still runs. That is why
    // TearDown tests factory_ before unmounting it.
    if (MainContext(&why) == nullptr) GTEST_SKIP() << why;
    ParticleRandom::Seed(2);
    folder_ = std::filesystem::temp_directory_path() /
              ("ps_render_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "ps_render_additive.xml") << kTechnique;
    factory_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.string().c_str()), kovo::String());
    ASSERT_TRUE(factory_);
    driver_ = std::make_unique<video::GLES20Driver>();
    // The driver and the window are registered by raw pointer, so TearDown has to clear both
    // registrations once the objects are gone.
    video::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<OffscreenWindow>();
    video::SetCurrentWindow(window_.get());
    ASSERT_TRUE(driver_->Init(window_.get()));
    manager_ = std::make_unique<ParticleMgr>();
  }
  void TearDown() override {
    // Systems, manager and cached techniques are released while the driver and window still exist.
    // The technique manager is shared by the whole process, so without Clear the next test could
    // receive techniques made under this driver.
    systems_.clear();
    manager_.reset();
    video::RenderTechniqueMgr::GetInstance().Clear();
    window_.reset();
    driver_.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
    if (factory_) kovo::stream::StreamMgr::GetInstance().Unmount(factory_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Writes the effect, starts an instance and gives its material the camera matrix.
  ParticleSystemPtr Start(const std::string& name, const std::vector<EmitterRecord>& emitters) {
    const std::vector<uint8_t> bytes = test::WriteEffect(emitters);
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The effect file is written after the folder was mounted, so the factory has to look again
    // before Create can find it by name.
    factory_->Rescan();
    ParticleSystemPtr system = manager_->Create(kovo::String(name.c_str()));
    if (system == nullptr) return nullptr;
    for (uint32_t e = 0; e < system->GetEmitterCount(); ++e) {
      video::Material* material = system->GetEmitter(e)->GetDef()->material.get();
      // A technique that was not found leaves a material without passes. Stopping here keeps
      // SetViewProjection from addressing pass 0.
      if (material == nullptr || material->GetPassCount() == 0) return nullptr;
      SetViewProjection(*material);
    }
    system->Reset();
    system->SetUpdated(true);
    system->SetRendered(true);
    // Many callers only compare the result with null, so this reference keeps the instance alive
    // for the frame.
    systems_.push_back(system);
    return system;
  }

  // One frame: update, draw, and the pixels of the screen (RGBA, row 0 at the bottom).
  std::vector<uint8_t> Frame() {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    EXPECT_TRUE(driver_->BeginFrame());
    driver_->PushCamera(nullptr);
    // The effect starts without particles; this step emits the one that Render then draws.
    manager_->Update(20);
    ParticleRenderParams camera;
    // These vectors have to agree with the matrix from SetViewProjection: view along y, up along
    // z, right along x.
    camera.front = Vec3(0, 1, 0);
    camera.up = Vec3(0, 0, 1);
    camera.right = Vec3(1, 0, 0);
    manager_->Render(camera);
    // Render only queues jobs. The draws happen here, so both the draw count and the pixels must
    // be read after this call.
    driver_->FlushJobs();
    dips_ = video::GetFrameCount(video::kCounterDips);
    window_->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver_->ReadPixels(0, 0, kSize, kSize, pixels.data()));
    driver_->EndFrame();
    return pixels;
  }
  static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y) {
    // Four bytes per pixel, rows from the bottom: (32, 32) starts at byte (32 * 64 + 32) * 4 =
    // 8320. Both x and y must be 0 to 63.
    return &pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
  }
  static int CoveredPixels(const std::vector<uint8_t>& pixels) {
    int covered = 0;
    // Alpha is left out because the cleared background has an alpha of 1 and would count as
    // covered.
    for (size_t i = 0; i < pixels.size(); i += 4) covered += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0;
    return covered;
  }

  std::filesystem::path folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> factory_;
  std::unique_ptr<video::GLES20Driver> driver_;
  std::unique_ptr<OffscreenWindow> window_;
  std::unique_ptr<ParticleMgr> manager_;
  std::vector<ParticleSystemPtr> systems_;
  // Draw calls of the most recent Frame, stored before EndFrame.
  int dips_ = 0;
};

TEST_F(ParticleRenderTest, AnAdditiveParticleCoversItsQuad) {
  ASSERT_NE(Start("one.ps", {OneParticle(5.0f, 0xFFC86432u, 0.0f, 50.0f)}), nullptr);
  const std::vector<uint8_t> pixels = Frame();
  EXPECT_EQ(dips_, 1);
  const uint8_t* centre = Pixel(pixels, 32, 32);
  // At depth 5 the particle is far past the 0.5 near fade, so its colour arrives at full strength;
  // the tolerance leaves room for rounding.
  EXPECT_NEAR(centre[0], 0xC8, 2);
  EXPECT_NEAR(centre[1], 0x64, 2);
  EXPECT_NEAR(centre[2], 0x32, 2);
  // A quad of 0.4 x depth spans 0.4 of the clip range: about 13 x 13 pixels.
  const int covered = CoveredPixels(pixels);
  // The exact area is 12.8 * 12.8, or about 164 pixels. The limits leave room for how edge pixels
  // are counted.
  EXPECT_GT(covered, 120);
  EXPECT_LT(covered, 220);
  EXPECT_EQ(Pixel(pixels, 2, 2)[0], 0) << "outside the quad the screen stays black";
}

TEST_F(ParticleRenderTest, OverlappingAdditiveParticlesAddUp) {
  // The depths differ but the screen sizes match, so the quads overlap. The technique has no depth
  // test, so neither hides the other, and red becomes 0x40 + 0x40 = 0x80.
  ASSERT_NE(Start("two.ps", {OneParticle(5.0f, 0xFF402010u, 0.0f, 50.0f), OneParticle(6.0f, 0xFF402010u, 0.0f, 50.0f)}),
            nullptr);
  const std::vector<uint8_t> pixels = Frame();
  EXPECT_EQ(dips_, 1) << "equal materials share one draw";
  EXPECT_NEAR(Pixel(pixels, 32, 32)[0], 0x80, 2);
  EXPECT_NEAR(Pixel(pixels, 32, 32)[1], 0x40, 2);
}

TEST_F(ParticleRenderTest, OneDrawPerMaterial) {
  ParticleSystemPtr red = Start("red.ps", {OneParticle(5.0f, 0xFF400000u, 0.0f, 50.0f)});
  ParticleSystemPtr green = Start("green.ps", {OneParticle(5.0f, 0xFF004000u, 0.0f, 50.0f)});
  ASSERT_NE(red, nullptr);
  ASSERT_NE(green, nullptr);
  // Done before the frame, because draws are merged by comparing materials. The technique's shader
  // does not read this colour, so the pixels still show only the vertex colours.
  green->GetEmitter(0)->GetDef()->material->SetColor(0xFF00FF00u);  // a different material
  const std::vector<uint8_t> pixels = Frame();
  EXPECT_EQ(dips_, 2);
  EXPECT_EQ(manager_->GetFrameJobs(), 2u);
  // Red can only come from one system and green from the other, so both channels at the centre
  // prove that both draws arrived.
  EXPECT_NEAR(Pixel(pixels, 32, 32)[0], 0x40, 2);
  EXPECT_NEAR(Pixel(pixels, 32, 32)[1], 0x40, 2);
}

TEST_F(ParticleRenderTest, NearAndFarDistancesClipAndFade) {
  const struct {
    const char* why;
    float depth, nearDistance, farDistance;
    bool drawn;
    int red;  // at the centre
  } cases[] = {
      {"inside the band, past the fade", 5.0f, 1.0f, 20.0f, true, 0xC8},
      {"nearer than the near distance", 0.8f, 1.0f, 20.0f, false, 0},
      {"farther than the far distance", 25.0f, 1.0f, 20.0f, false, 0},
      {"halfway through the near fade", 1.25f, 1.0f, 20.0f, true, 0x64},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Drops the system of the previous case. If it stayed alive it would be drawn again and spoil
    // both the count and the centre pixel.
    systems_.clear();
    // Each case gets its own file, band0.ps to band3.ps, so no case picks up the effect of
    // another.
    const std::string name = "band" + std::to_string(index++) + ".ps";
    ASSERT_NE(Start(name, {OneParticle(c.depth, 0xFFC80000u, c.nearDistance, c.farDistance)}), nullptr) << c.why;
    const std::vector<uint8_t> pixels = Frame();
    EXPECT_EQ(manager_->GetFrameDrawnParticles(), c.drawn ? 1u : 0u) << c.why;
    EXPECT_NEAR(Pixel(pixels, 32, 32)[0], c.red, 4) << c.why;
  }
}

}  // namespace
}  // namespace ps
