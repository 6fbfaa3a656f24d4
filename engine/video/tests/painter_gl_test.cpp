// The painter drawing through the OpenGL ES 2.0 driver on a surfaceless context: quads and lines
// in pixel coordinates into an RGBA target, read back and checked for coverage, order, colour
// byte order, and for the geometries and draw calls each batch costs.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/frame_counters.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::video {
namespace {

// Draws rectangles, quads and lines through a real driver and compares the pixels read back, and
// in places the frame's draw counters, with values worked out by hand. The fixture builds driver,
// window, technique and material for a test; Begin then makes the painter and opens a frame, so it
// has to come before any drawing. Shapes queue up in the painter until Flush or the end of the
// frame, and pixels are read after the flush while the frame is still open. Both sides of the
// square target measure kSize pixels.
constexpr int kSize = 64;
// Read-back words carry red in the top byte and alpha in the lowest, so this is opaque black.
// Painter colours are ordered differently: opaque red is 0xFFFF0000 when drawn and 0xFF0000FF when
// read.
constexpr uint32_t kBackground = 0x000000FFu;  // RGBA of the cleared target

// Vertex colours in the 2D pixel projection (y downwards), opaque writes.
const char* const kVertexColourTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_color; uniform mat4 u_proj;"
    " varying vec4 v_color; void main() { v_color = a_color; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; varying vec4 v_color;"
    " void main() { gl_FragColor = v_color; }]]></fshader></shader></pass></technique>";

// Sets position and colour, the two inputs the test technique reads; any other member keeps what
// PainterVertex gives it by default.
PainterVertex V(float x, float y, uint32_t colour) {
  PainterVertex v;
  v.x = x;
  v.y = y;
  v.colour = colour;
  return v;
}

// Owns the graphics objects of one test and registers its driver and window as the current ones.
// The painter is left to Begin, because tests differ in the capacity and pool sizes they need.
class PainterGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does; it
    // copes because resetting an empty pointer does nothing.
    if (test::GetDisplay(&why) == nullptr) GTEST_SKIP() << why;
    driver = std::make_unique<GLES20Driver>();
    SetCurrentDriver(driver.get());
    window = std::make_unique<test::OffscreenWindow>(kSize);
    SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    technique = std::make_shared<RenderTechnique>();
    technique->SetName(String("painter_gl_test.xml"));
    ASSERT_TRUE(technique->LoadFromText(kVertexColourTechnique));
    // Stops here with the shader's own error text; otherwise a failed compile would show up as
    // wrong pixels in the tests.
    ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
    material.SetTechnique(technique);
    // Render states leave alpha unwritten by default; these tests read the alpha byte back too.
    material.EditRenderState(0).SetColorWrite(true, true, true, true);
  }
  void TearDown() override {
    painter.reset();  // before the driver it listens to
    technique.reset();
    window.reset();
    driver.reset();
    // The setters were given raw pointers, so they are cleared to keep the current driver and
    // window from naming objects destroyed above.
    SetCurrentDriver(nullptr);
    SetCurrentWindow(nullptr);
  }

  // A painter drawing with the test technique; the frame is begun.
  Painter& Begin(int vertexCapacity = 5000, int quadPool = 4, int linePool = 4) {
    painter = std::make_unique<Painter>(vertexCapacity, quadPool, linePool);
    painter->SetMaterial(material);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a reference.
    EXPECT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    return *painter;
  }

  // Takes two opposite corners. With whole-number corners the right and bottom edges are
  // exclusive: 8 to 24 fills columns 8 to 23.
  void Rect(float x0, float y0, float x1, float y1, uint32_t colour) {
    painter->DrawRect(V(x0, y0, colour), V(x1, y1, colour));
  }

  // The target's pixels as RGBA words, row 0 at the top (painter y = row).
  std::vector<uint32_t> ReadBack() {
    return test::ReadScreenWords(*driver, *window, kSize);
  }
  // Rows lie one after another, so pixel (4, 4) is word 4 * 64 + 4 = 260. Nothing checks the
  // range: x and y must be 0 to 63.
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)];
  }

  // TearDown empties the pointers explicitly, so the order written there decides their teardown,
  // not the declaration order. The material is held by value and lives until the fixture itself is
  // destroyed.
  std::unique_ptr<test::OffscreenWindow> window;
  std::unique_ptr<GLES20Driver> driver;
  RenderTechniquePtr technique;
  Material material;
  std::unique_ptr<Painter> painter;
};

// Pixel centres lie at half coordinates, so the edges at 8 and 24 take in centres 8.5 to 23.5. The
// whole target is compared, which also catches a rectangle one row or column too large.
TEST_F(PainterGLTest, FilledRectCoversExactlyItsPixels) {
  Begin();
  Rect(8, 12, 24, 20, 0xFFFFFFFFu);
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  int wrong = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const bool inside = x >= 8 && x < 24 && y >= 12 && y < 20;
      const uint32_t expected = inside ? 0xFFFFFFFFu : kBackground;
      // The counter advances only on a mismatch, and the first five are reported. The total is
      // still checked below without flooding the log.
      if (At(pixels, x, y) != expected && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(pixels, x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  driver->EndFrame();
}

TEST_F(PainterGLTest, ColourWordsArriveAsRgbaBytes) {
  // Painter colours are 0xAARRGGBB; the target's bytes are R, G, B, A.
  struct Case {
    uint32_t colour;
    uint32_t rgba;
  };
  // For example 0x80112233 is alpha 80, red 11, green 22, blue 33, and reads back as 0x11223380.
  // Partial alpha arrives unchanged because the technique turns blending off.
  const Case cases[] = {{0xFFFF0000u, 0xFF0000FFu}, {0xFF00FF00u, 0x00FF00FFu}, {0xFF0000FFu, 0x0000FFFFu},
                        {0x80112233u, 0x11223380u}, {0x40C08010u, 0xC0801040u}};
  Begin();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const float x = static_cast<float>(i) * 8;
    Rect(x, 0, x + 8, 8, cases[i].colour);
  }
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(At(pixels, static_cast<int>(i) * 8 + 4, 4), cases[i].rgba)
        << std::hex << "colour " << cases[i].colour << " read " << At(pixels, static_cast<int>(i) * 8 + 4, 4);
  }
  driver->EndFrame();
}

TEST_F(PainterGLTest, CornerColoursAreKeptPerVertex) {
  Begin();
  // Left corners red, right corners blue: the left column reads red-most, the right blue-most.
  painter->DrawQuad(V(0, 0, 0xFFFF0000u), V(32, 0, 0xFF0000FFu), V(32, 8, 0xFF0000FFu), V(0, 8, 0xFFFF0000u));
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  // Colour is interpolated at pixel centres: column 0 lies at 0.5 of 32, so it is about 1/64 blue,
  // roughly 4 of 255, with red near 251. Hence limits near the extremes instead of exact values.
  const uint32_t left = At(pixels, 0, 4), right = At(pixels, 31, 4);
  EXPECT_GT(left >> 24, 0xF0u) << std::hex << left;
  EXPECT_LT((left >> 8) & 0xFF, 0x10u) << std::hex << left;
  EXPECT_GT((right >> 8) & 0xFF, 0xF0u) << std::hex << right;
  EXPECT_LT(right >> 24, 0x10u) << std::hex << right;
  driver->EndFrame();
}

TEST_F(PainterGLTest, LaterQuadsAreDrawnOverEarlierOnes) {
  Begin();
  Material second = material;
  // The technique has no uniform for the material colour, so this changes the material's identity
  // but not the pixels.
  second.SetColor(0xFF010203u);  // a different material: the overlap crosses a job boundary
  Rect(0, 0, 32, 32, 0xFFFF0000u);
  Rect(16, 16, 48, 48, 0xFF00FF00u);
  painter->SetMaterial(second);
  Rect(24, 24, 40, 40, 0xFF0000FFu);
  painter->SetMaterial(material);
  Rect(28, 28, 36, 36, 0xFFFFFFFFu);
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  // The samples walk down the diagonal through one, two, three and then four overlapping
  // rectangles. The last, at 44, is past the third one's edge at 40 and shows the second again.
  EXPECT_EQ(At(pixels, 8, 8), 0xFF0000FFu);
  EXPECT_EQ(At(pixels, 20, 20), 0x00FF00FFu);
  EXPECT_EQ(At(pixels, 26, 26), 0x0000FFFFu);
  EXPECT_EQ(At(pixels, 30, 30), 0xFFFFFFFFu);
  EXPECT_EQ(At(pixels, 44, 44), 0x00FF00FFu);
  driver->EndFrame();
}

TEST_F(PainterGLTest, LinesAndQuadsKeepTheirInterleavedOrder) {
  Begin();
  Rect(0, 0, 64, 64, 0xFFFF0000u);
  // The half coordinate puts the line through the centres of row 10; on a whole number it would
  // run along the border between two rows.
  painter->DrawLine(V(0, 10.5f, 0xFF00FF00u), V(64, 10.5f, 0xFF00FF00u));
  Rect(0, 30, 64, 64, 0xFF0000FFu);
  painter->DrawLine(V(32.5f, 0, 0xFFFFFFFFu), V(32.5f, 64, 0xFFFFFFFFu));
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(At(pixels, 5, 10), 0x00FF00FFu) << "the first line lies over the first quad";
  EXPECT_EQ(At(pixels, 5, 9), 0xFF0000FFu);
  EXPECT_EQ(At(pixels, 5, 11), 0xFF0000FFu) << "a line is one pixel wide";
  EXPECT_EQ(At(pixels, 32, 50), 0xFFFFFFFFu) << "the second line lies over the second quad";
  EXPECT_EQ(At(pixels, 31, 50), 0x0000FFFFu);
  EXPECT_EQ(At(pixels, 33, 50), 0x0000FFFFu);
  EXPECT_EQ(At(pixels, 32, 5), 0xFFFFFFFFu);
  driver->EndFrame();
}

TEST_F(PainterGLTest, RectOutlineDrawsTheBorderOnly) {
  Begin();
  // Corners at half coordinates send the sides through columns 10 and 30 and rows 10 and 20.
  painter->DrawRectOutline(V(10.5f, 10.5f, 0xFFFFFFFFu), V(30.5f, 20.5f, 0xFFFFFFFFu));
  painter->Flush();
  EXPECT_EQ(GetFrameCount(kCounterRenderedLines), 4);
  EXPECT_EQ(GetFrameCount(kCounterDips), 1) << "four lines of one material are one draw";
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(At(pixels, 20, 10), 0xFFFFFFFFu) << "top";
  EXPECT_EQ(At(pixels, 20, 20), 0xFFFFFFFFu) << "bottom";
  EXPECT_EQ(At(pixels, 10, 15), 0xFFFFFFFFu) << "left";
  EXPECT_EQ(At(pixels, 30, 15), 0xFFFFFFFFu) << "right";
  EXPECT_EQ(At(pixels, 20, 15), kBackground) << "inside";
  EXPECT_EQ(At(pixels, 20, 9), kBackground);
  EXPECT_EQ(At(pixels, 20, 21), kBackground);
  driver->EndFrame();
}

TEST_F(PainterGLTest, OneBatchIsOneGeometryAndOneDrawCall) {
  Begin();
  for (int i = 0; i < 50; ++i) {
    const float x = static_cast<float>(i % 8) * 8, y = static_cast<float>(i / 8) * 8;
    Rect(x, y, x + 4, y + 4, 0xFFFFFFFFu);
  }
  const uint32_t geometriesBefore = painter->GetGeometriesUsed();
  const int32_t dipsBefore = GetFrameCount(kCounterDips);
  painter->Flush();
  EXPECT_EQ(painter->GetGeometriesUsed() - geometriesBefore, 1u);
  EXPECT_EQ(painter->GetJobsSubmitted(), 1u);
  EXPECT_EQ(GetFrameCount(kCounterDips) - dipsBefore, 1);
  EXPECT_EQ(GetFrameCount(kCounterBatchedDips), 0);
  // Fifty rectangles of two triangles each.
  EXPECT_EQ(GetFrameCount(kCounterRenderedTriangles), 100);

  // A material change splits the batch into two draws of the same geometry; a line between quads
  // starts new batches, each with its own geometry.
  Material second = material;
  second.SetColor(0xFF123456u);
  Rect(0, 0, 4, 4, 0xFFFFFFFFu);
  painter->SetMaterial(second);
  Rect(8, 0, 12, 4, 0xFFFFFFFFu);
  painter->DrawLine(V(0, 10.5f, 0xFFFFFFFFu), V(10, 10.5f, 0xFFFFFFFFu));
  Rect(16, 0, 20, 4, 0xFFFFFFFFu);
  // The batches are quads, line, quads; the first holds two jobs because of the material change.
  ASSERT_EQ(painter->GetBatches().size(), 3u);
  painter->Flush();
  // Totals include the first flush: 1 + 3 geometries, and 1 + 2 + 1 + 1 = 5 jobs.
  EXPECT_EQ(painter->GetGeometriesUsed() - geometriesBefore, 4u);
  EXPECT_EQ(painter->GetJobsSubmitted(), 5u);
  EXPECT_EQ(GetFrameCount(kCounterDips) - dipsBefore, 5);
  EXPECT_EQ(GetFrameCount(kCounterBatchedDips), 0);
  driver->EndFrame();
}

TEST_F(PainterGLTest, BatchBeyondOneGeometryIsSplitAndFullyDrawn) {
  // One more quad than a geometry holds: the last one, drawn last, must still reach the target.
  Begin(0xFFFF);
  const uint32_t total = Painter::kMaxQuadsPerGeometry + 1;
  // Runs total - 1 times, which fills one geometry exactly, so the green rectangle below is the
  // one that spills over.
  for (uint32_t i = 0; i + 1 < total; ++i) Rect(0, 0, 1, 1, 0xFFFF0000u);
  Rect(40, 40, 48, 48, 0xFF00FF00u);
  // The queue still sees a single batch; the division into two geometries appears in the counts
  // after the flush.
  ASSERT_EQ(painter->GetBatches().size(), 1u);
  painter->Flush();
  EXPECT_EQ(painter->GetGeometriesUsed(), 2u);
  EXPECT_EQ(GetFrameCount(kCounterDips), 2);
  EXPECT_EQ(GetFrameCount(kCounterRenderedTriangles), static_cast<int32_t>(2 * total));
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(At(pixels, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(At(pixels, 44, 44), 0x00FF00FFu);
  EXPECT_EQ(At(pixels, 1, 1), kBackground);
  driver->EndFrame();
}

TEST_F(PainterGLTest, LineBatchBeyondOneGeometryIsSplitAndFullyDrawn) {
  Begin(0xFFFF);
  const uint32_t total = Painter::kMaxLinesPerGeometry + 1;
  for (uint32_t i = 0; i + 1 < total; ++i) painter->DrawLine(V(0, 0.5f, 0xFFFF0000u), V(4, 0.5f, 0xFFFF0000u));
  // The line that overflows the first geometry lies well away from the others, so its pixels prove
  // that the second geometry was drawn.
  painter->DrawLine(V(10, 40.5f, 0xFF0000FFu), V(50, 40.5f, 0xFF0000FFu));
  painter->Flush();
  EXPECT_EQ(painter->GetGeometriesUsed(), 2u);
  EXPECT_EQ(GetFrameCount(kCounterRenderedLines), static_cast<int32_t>(total));
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(At(pixels, 2, 0), 0xFF0000FFu);
  EXPECT_EQ(At(pixels, 30, 40), 0x0000FFFFu);
  driver->EndFrame();
}

TEST_F(PainterGLTest, ExhaustedPoolStillDrawsEveryFlush) {
  // A pool of one: the geometry of the first flush is resting, so later flushes in the frame need
  // geometries of their own rather than losing their quads.
  Begin(5000, 1, 1);
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; ++i) {
    // Flushes draw 16 pixels apart, so the results of all three stay visible for the check at the
    // end.
    Rect(static_cast<float>(i) * 16, 0, static_cast<float>(i) * 16 + 8, 8, colours[i]);
    painter->DrawLine(V(static_cast<float>(i) * 16, 20.5f, colours[i]), V(static_cast<float>(i) * 16 + 8, 20.5f, colours[i]));
    painter->Flush();
  }
  // Three flushes, each with one quad batch and one line batch.
  EXPECT_EQ(painter->GetGeometriesUsed(), 6u);
  const std::vector<uint32_t> pixels = ReadBack();
  const uint32_t rgba[3] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(pixels, i * 16 + 4, 4), rgba[i]) << "quad of flush " << i;
    EXPECT_EQ(At(pixels, i * 16 + 4, 20), rgba[i]) << "line of flush " << i;
  }
  driver->EndFrame();
}

TEST_F(PainterGLTest, TransformMovesTheQuad) {
  Begin();
  Matrix4 shift;
  // Elements 12 and 13 hold the x and y translation, so the rectangle lands on columns 20 to 27
  // and rows 10 to 17. The samples at (20, 10) and (28, 18) test the first pixel inside and the
  // first one past the far corner.
  shift.m[12] = 20;
  shift.m[13] = 10;
  painter->SetTransform(shift);
  Rect(0, 0, 8, 8, 0xFFFFFFFFu);
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(At(pixels, 4, 4), kBackground);
  EXPECT_EQ(At(pixels, 24, 14), 0xFFFFFFFFu);
  EXPECT_EQ(At(pixels, 20, 10), 0xFFFFFFFFu);
  EXPECT_EQ(At(pixels, 28, 18), kBackground);
  driver->EndFrame();
}

TEST_F(PainterGLTest, FrameEndFlushesWhatIsLeft) {
  Begin();
  Rect(0, 0, 8, 8, 0xFF00FF00u);
  // There is deliberately no Flush before this call: ending the frame has to submit the queued
  // rectangle. The counters are read afterwards and must still hold this frame's values.
  ASSERT_TRUE(driver->EndFrame());
  EXPECT_EQ(painter->GetCommandLength(), 0u);
  EXPECT_EQ(painter->GetJobsSubmitted(), 1u);
  EXPECT_EQ(GetFrameCount(kCounterDips), 1) << "drawn before the frame closed";
}

}  // namespace
}  // namespace kovo::video
