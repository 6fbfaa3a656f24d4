// Reusable draws through the OpenGL ES 2.0 driver on a surfaceless context: a frame recorded from
// its start, drawn again only when something it draws or reads changed, and otherwise shown from
// the image the last frame left, pixel for pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_job.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_gles20.h"

namespace kovo::video {
namespace {

constexpr uint32_t kSize = 32;

// A full-screen quad moved by the camera's view and the job's world, in the material's colour
// times its texture's.
const char* const kSceneTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_color\" type=\"vec4\" val=\"material.color\"/>"
    "<var name=\"u_wvp\" type=\"mat4\" val=\"matrix.worldViewProj\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
    "<samplers><var name=\"s_tex0\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/><blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec4 a_pos; uniform mat4 u_wvp; varying vec2 v_uv;"
    " void main() { v_uv = a_pos.xy * 0.5 + 0.5; gl_Position = u_wvp * a_pos; }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform vec4 u_color; uniform sampler2D s_tex0; varying vec2 v_uv;"
    " void main() { gl_FragColor = u_color * texture2D(s_tex0, v_uv); }]]></fshader></shader></pass></technique>";

// Vertex colours in the 2D pixel projection, as the painter draws.
const char* const kPainterTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_color; uniform mat4 u_proj;"
    " varying vec4 v_color; void main() { v_color = a_color; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; varying vec4 v_color;"
    " void main() { gl_FragColor = v_color; }]]></fshader></shader></pass></technique>";

// The scene's quad in the material's colour alone: a program of its own, so that its uniforms do
// not change the scene's between frames.
const char* const kDepthTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_color\" type=\"vec4\" val=\"material.color\"/>"
    "<var name=\"u_wvp\" type=\"mat4\" val=\"matrix.worldViewProj\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
    "<renderstate><depthTest val=\"true\"/><culling val=\"false\"/><blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec4 a_pos; uniform mat4 u_wvp;"
    " void main() { gl_Position = u_wvp * a_pos; }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform vec4 u_color;"
    " void main() { gl_FragColor = u_color; }]]></fshader></shader></pass></technique>";

// What a frame draws: the scene quad (its colour, the job's and the camera's shift along x) and
// a painter's rectangle (its left edge in pixels).
struct Scene {
  uint32_t colour = 0xFFFF0000u;  // ARGB
  float worldShift = 0.0f;
  float cameraShift = 0.0f;
  float rectLeft = 4.0f;
};

class ReusableDrawsTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    if (test::GetDisplay(&why) == nullptr) GTEST_SKIP() << why;
    driver = std::make_unique<GLES20Driver>();
    SetCurrentDriver(driver.get());
    window = std::make_unique<test::OffscreenWindow>(kSize);
    SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    scene = Load(kSceneTechnique);
    painterTechnique = Load(kPainterTechnique);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(painterTechnique, nullptr);
    texture = std::make_shared<GLES20TextureResource>();
    ASSERT_TRUE(texture->Create("reused", kTexRGBA8888, 2, 2));
    Fill(0xFFFFFFFFu);
    material.SetTechnique(scene);
    material.EditRenderState(0).SetColorWrite(true, true, true, true);
    ASSERT_EQ(material.GetBindingCount(), 1u);
    material.GetBinding(0).texture = texture;
    material.GetBinding(0).filter = 0;
    material.GetBinding(0).mipmapping = 0;
    painterMaterial.SetTechnique(painterTechnique);
    painterMaterial.EditRenderState(0).SetColorWrite(true, true, true, true);
    painter = std::make_unique<Painter>(64, 4, 4);
    painter->SetMaterial(painterMaterial);
    // The first frames make the painter's buffers, one a frame, which needs OpenGL's answer (the
    // new names): those frames go straight through.
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame < 10 && driver->GetReusableDrawsPassedThrough() == static_cast<uint32_t>(frame); ++frame) {
      Frame(Scene{}, &pixels);
    }
    ASSERT_LT(driver->GetReusableDrawsPassedThrough(), 10u);
    ASSERT_GT(driver->GetReusableDrawsPassedThrough(), 0u) << "the painter's first frames make its buffers";
    drawnBefore = driver->GetReusableDrawsDrawn();
    Frame(Scene{ .colour = 0xFF123456u }, &pixels);  // a different frame: the tests start from no match
  }
  void TearDown() override {
    painter.reset();
    texture.reset();
    techniques.clear();
    window.reset();
    driver.reset();
    SetCurrentDriver(nullptr);
    SetCurrentWindow(nullptr);
  }

  RenderTechniquePtr Load(const char* text) {
    auto technique = std::make_shared<RenderTechnique>();
    technique->SetName(String("reusable_draws_test.xml"));
    if (!technique->LoadFromText(text) || technique->GetPass(0)->shader->GetStatus() != 1) return nullptr;
    techniques.push_back(technique);
    return technique;
  }

  // The texture's four texels in one RGBA colour (0xRRGGBBAA), uploaded outside any frame.
  void Fill(uint32_t rgba) {
    std::vector<uint8_t> texels;
    for (int i = 0; i < 4; ++i) {
      texels.insert(texels.end(), {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
    }
    ASSERT_TRUE(texture->UploadLevel(0, texels.data()));
  }

  // Draws a frame of the scene as the main menu does (the recording asked for before the frame,
  // ended after the scene); true when the last frame's image was shown. pixels: the screen after.
  // within: called at the frame's end, afterScene: right after the scene quad was sent, afterRun:
  // after the recording ended, in the frame.
  bool Frame(const Scene& s, std::vector<uint32_t>* pixels, const std::function<void()>& within = nullptr,
             const std::function<void()>& afterScene = nullptr, const std::function<void()>& afterRun = nullptr) {
    driver->RequestReusableDraws();
    EXPECT_TRUE(driver->BeginFrame());
    CameraSnapshot camera;
    camera.view = Matrix4::FromTranslation({s.cameraShift, 0.0f, 0.0f});
    driver->PushCameraSnapshot(camera);
    window->GetDefaultRenderTarget()->Bind();  // the frame's clear
    RenderJob job;
    job.SetGeometry(driver->GetFullScreenQuad());
    material.SetColor(s.colour);
    job.SetMaterial(&material);
    const Matrix4 world = Matrix4::FromTranslation({s.worldShift, 0.0f, 0.0f});
    job.SetTransform(world, s.worldShift == 0.0f);
    EXPECT_TRUE(driver->SubmitJob(job));
    driver->FlushJobs();
    if (afterScene) afterScene();
    painter->DrawRect(Corner(s.rectLeft, 20.0f, 0xFF00FF00u), Corner(s.rectLeft + 6.0f, 28.0f, 0xFF00FF00u));
    painter->Flush();
    if (within) within();
    const bool reused = driver->EndReusableDraws();
    if (afterRun) afterRun();
    *pixels = test::ReadScreenWords(*driver, *window, kSize);
    EXPECT_TRUE(driver->EndFrame());
    return reused;
  }

  static PainterVertex Corner(float x, float y, uint32_t colour) {
    PainterVertex v;
    v.x = x;
    v.y = y;
    v.colour = colour;
    return v;
  }

  // Frames of the scene until one is shown again (at most four: after a change the driver sends
  // the changed uniforms in the first frame only, so the second differs from it and the third is
  // the first whose image is kept); the image drawn, and the frames it took.
  std::vector<uint32_t> Settle(const Scene& s, int* frames = nullptr, const std::function<void()>& afterScene = nullptr) {
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> pixels;
    int count = 0;
    while (count < 4 && !Frame(s, &pixels, nullptr, afterScene)) {
      ++count;
      drawn = pixels;
    }
    EXPECT_LT(count, 4) << "never shown again";
    EXPECT_EQ(pixels, drawn) << "the image shown again is the one drawn";
    if (frames != nullptr) *frames = count;
    return drawn;
  }

  // Draws the scene's full-screen quad once more, outside the recording, with depth tested by
  // func and written, at depth z (world z shift), in colour (none: colour not written).
  void DepthQuad(uint8_t func, float z, uint32_t colour, bool writeColour) {
    if (depthTechnique == nullptr) depthTechnique = Load(kDepthTechnique);
    ASSERT_NE(depthTechnique, nullptr);
    Material depth;
    depth.SetTechnique(depthTechnique);
    RenderState& state = depth.EditRenderState(0);
    state.SetDepthTest(true);
    state.SetDepthWrite(true);
    state.depthFunc = func;
    state.SetColorWrite(writeColour, writeColour, writeColour, writeColour);
    depth.SetColor(colour);
    RenderJob job;
    job.SetGeometry(driver->GetFullScreenQuad());
    job.SetMaterial(&depth);
    job.SetTransform(Matrix4::FromTranslation({0.0f, 0.0f, z}), false);
    EXPECT_TRUE(driver->SubmitJob(job));
    driver->FlushJobs();
  }

  std::unique_ptr<test::OffscreenWindow> window;
  std::unique_ptr<GLES20Driver> driver;
  std::vector<RenderTechniquePtr> techniques;
  RenderTechniquePtr scene;
  RenderTechniquePtr painterTechnique;
  RenderTechniquePtr depthTechnique;
  std::shared_ptr<GLES20TextureResource> texture;
  Material material;
  Material painterMaterial;
  std::unique_ptr<Painter> painter;
  uint32_t drawnBefore = 0;
};

TEST_F(ReusableDrawsTest, AnUnchangedFrameIsShownAgainPixelForPixel) {
  const Scene s;
  const uint32_t reusedBefore = driver->GetReusableDrawsReused();
  int drawnFrames = 0;
  const std::vector<uint32_t> drawn = Settle(s, &drawnFrames);
  EXPECT_GE(drawnFrames, 2) << "the first frame after another is drawn, and so is the one whose image is kept";
  EXPECT_EQ(drawn[16 * kSize + 16], 0xFF0000FFu) << "the red quad";
  EXPECT_EQ(drawn[24 * kSize + 6], 0x00FF00FFu) << "the painter's green rectangle";
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<uint32_t> again;
    EXPECT_TRUE(Frame(s, &again)) << "frame " << frame;
    EXPECT_EQ(again, drawn) << "frame " << frame;
  }
  EXPECT_EQ(driver->GetReusableDrawsReused() - reusedBefore, 4u);
  EXPECT_EQ(driver->GetReusableDrawsDrawn() - drawnBefore, static_cast<uint32_t>(drawnFrames) + 1u)
      << "the set-up's different frame and those before the first shown again";
}

// Each change, made between two frames or inside the frame, is drawn; the frames after it that
// change nothing are drawn until one is kept and then shown again.
TEST_F(ReusableDrawsTest, EveryChangeIsDrawnAnew) {
  struct Case {
    const char* why;
    Scene changed;
    std::function<void(ReusableDrawsTest&)> before;  // outside the frame
    uint32_t pixel;                                  // RGBA expected at (x, y) after the change
    int x, y;
  };
  Scene blue;
  blue.colour = 0xFF0000FFu;
  Scene turned;  // the car turned: the job's world moved the quad right by half the screen
  turned.worldShift = 1.0f;
  Scene moved;  // the camera moved
  moved.cameraShift = 1.0f;
  Scene slid;  // the painter's rectangle rewritten further right
  slid.rectLeft = 20.0f;
  const Case cases[] = {
      {"a changed uniform (the material's colour)", blue, nullptr, 0x0000FFFFu, 16, 16},
      {"the job's world moved", turned, nullptr, 0x000000FFu, 4, 8},
      {"the camera moved", moved, nullptr, 0x000000FFu, 4, 8},
      {"the painter's buffer rewritten", slid, nullptr, 0x00FF00FFu, 22, 24},
      {"the texture rewritten under the same object", Scene{},
       [](ReusableDrawsTest& t) { t.Fill(0x808080FFu); }, 0x800000FFu, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Fill(0xFFFFFFFFu);
    const std::vector<uint32_t> settled = Settle(Scene{});
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Frame(Scene{}, &pixels)) << "the unchanged frame is shown again";
    ASSERT_EQ(pixels, settled);
    if (c.before) c.before(*this);
    EXPECT_FALSE(Frame(c.changed, &pixels));
    EXPECT_EQ(pixels[c.y * kSize + c.x], c.pixel);
    EXPECT_NE(pixels, settled);
    EXPECT_EQ(Settle(c.changed), pixels);
  }
}

// A buffer the frame draws from, rewritten outside the frame under the same object, is drawn anew.
TEST_F(ReusableDrawsTest, ABufferRewrittenOutsideTheFrameIsDrawnAnew) {
  Settle(Scene{});
  std::vector<uint32_t> pixels;
  GLStateCache& cache = *GLStateCache::GetCurrent();
  GLuint buffer = 0;
  // The quad's vertex buffer, as the recorded frame binds it.
  ASSERT_TRUE(Frame(Scene{}, &pixels, nullptr, [&] { buffer = cache.GetRequested().arrayBuffer; }));
  ASSERT_NE(buffer, 0u);
  // Every x of the buffer's floats made -1: the quad collapses to a line at the left edge.
  glBindBuffer(cache, GL_ARRAY_BUFFER, buffer);
  GLint size = 0;
  cache.Apply();
  ::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  ASSERT_GT(size, 0);
  std::vector<float> nothing(static_cast<size_t>(size) / sizeof(float), -1.0f);
  glBufferSubData(cache, GL_ARRAY_BUFFER, 0, size, nothing.data());
  EXPECT_FALSE(Frame(Scene{}, &pixels));
  EXPECT_EQ(pixels[16 * kSize + 16], 0x000000FFu) << "the quad is gone: the clear shows";
}

// A frame whose calls need an answer from OpenGL goes straight through, drawn, and the frame after
// it is drawn too: there is no kept image of it.
TEST_F(ReusableDrawsTest, ACallThatNeedsAnAnswerLetsTheFrameThrough) {
  Settle(Scene{});
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(Frame(Scene{}, &pixels));
  EXPECT_FALSE(Frame(Scene{}, &pixels, [] {
    GLint value = 0;
    glGetIntegerv(*GLStateCache::GetCurrent(), GL_MAX_TEXTURE_SIZE, &value);
  }));
  EXPECT_EQ(pixels[16 * kSize + 16], 0xFF0000FFu);
  EXPECT_FALSE(Frame(Scene{}, &pixels)) << "no image was kept of the frame let through";
  int frames = 0;
  Settle(Scene{}, &frames);
  EXPECT_GE(frames, 1) << "the frame after it is the first whose image is kept";
}

// A frame marked after its scene keeps the image at the mark too: a change after the mark shows
// that image and draws only what follows it, a change before it draws the whole frame, and a call
// that needs an answer after the mark still shows the mark's image.
TEST_F(ReusableDrawsTest, AChangeAfterTheMarkIsDrawnOverTheMarksImage) {
  const auto mark = [this] { driver->MarkReusableDraws(); };
  const std::vector<uint32_t> settled = Settle(Scene{}, nullptr, mark);
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(Frame(Scene{}, &pixels, nullptr, mark));
  ASSERT_EQ(pixels, settled);
  EXPECT_EQ(settled[24 * kSize + 6], 0x00FF00FFu) << "the painter's rectangle, after the mark";

  Scene slid;  // the painter's rectangle rewritten further right: after the mark
  slid.rectLeft = 20.0f;
  uint32_t toMark = driver->GetReusableDrawsReusedToMark();
  EXPECT_FALSE(Frame(slid, &pixels, nullptr, mark));
  EXPECT_EQ(driver->GetReusableDrawsReusedToMark(), toMark + 1) << "the mark's image shown";
  EXPECT_EQ(pixels[24 * kSize + 22], 0x00FF00FFu) << "the rectangle where it went";
  EXPECT_EQ(pixels[24 * kSize + 6], 0xFF0000FFu) << "the scene where it was: the mark's image holds no rectangle";
  EXPECT_EQ(pixels[16 * kSize + 16], 0xFF0000FFu);
  const std::vector<uint32_t> slidPixels = pixels;
  EXPECT_EQ(Settle(slid, nullptr, mark), slidPixels);

  toMark = driver->GetReusableDrawsReusedToMark();
  EXPECT_FALSE(Frame(slid, &pixels, [] {
    GLint value = 0;
    glGetIntegerv(*GLStateCache::GetCurrent(), GL_MAX_TEXTURE_SIZE, &value);
  }, mark));
  EXPECT_EQ(driver->GetReusableDrawsReusedToMark(), toMark + 1) << "let through after the mark: its image shown";
  EXPECT_EQ(pixels, slidPixels);

  Scene blue = slid;  // the scene's colour: before the mark
  blue.colour = 0xFF0000FFu;
  toMark = driver->GetReusableDrawsReusedToMark();
  EXPECT_FALSE(Frame(blue, &pixels, nullptr, mark));
  EXPECT_EQ(driver->GetReusableDrawsReusedToMark(), toMark) << "a change before the mark draws everything";
  EXPECT_EQ(pixels[16 * kSize + 16], 0x0000FFFFu);
  EXPECT_EQ(pixels[24 * kSize + 22], 0x00FF00FFu);
}

// A frame shown again holds back its depth clear; a draw after the recording that tests depth
// still finds it cleared, though the frame before left the nearest depth all over the screen.
TEST_F(ReusableDrawsTest, ADrawThatTestsDepthAfterAShownAgainFrameFindsItCleared) {
  const auto afterRun = [this] {
    // A blue quad in the middle of the depth range passes only over the clear's depth; then the
    // nearest depth is left everywhere for the next frame.
    DepthQuad(kCompareLess, 0.0f, 0xFF0000FFu, true);
    DepthQuad(kCompareAlways, -1.0f, 0xFF000000u, false);
    // The next frame's clear, as the engine's, writes every channel.
    glColorMask(*GLStateCache::GetCurrent(), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  };
  std::vector<uint32_t> pixels;
  int frames = 0;
  while (frames < 5 && !Frame(Scene{}, &pixels, nullptr, nullptr, afterRun)) {
    ++frames;
    EXPECT_EQ(pixels[16 * kSize + 16], 0x0000FFFFu) << "drawn frame " << frames;
  }
  ASSERT_LT(frames, 5) << "never shown again";
  EXPECT_EQ(pixels[16 * kSize + 16], 0x0000FFFFu) << "the held-back clear was sent before the draw";
  EXPECT_TRUE(Frame(Scene{}, &pixels, nullptr, nullptr, afterRun));
  EXPECT_EQ(pixels[16 * kSize + 16], 0x0000FFFFu);
}

}  // namespace
}  // namespace kovo::video
