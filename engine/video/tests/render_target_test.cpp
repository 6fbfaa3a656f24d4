/*
 * Checks how render targets turn a short format text or an XML element into framebuffers, and how
 * those behave when drawn to. The first three tests parse text or XML only and touch no OpenGL.
 * The others share a fixture that owns a plain colour program and a quad: they make a target, bind
 * it, draw over part or all of it and read single pixels back. A bind may clear and a colour
 * texture fetch may resolve samples, so the order of bind, draw, fetch and read matters
 * throughout. OpenGL calls take the state cache as their first argument, which keeps its record of
 * the state in step.
 */
#include <GLES3/gl3.h>

#include <pugixml.hpp>

#include "engine/video/geometry.h"
#include "engine/video/texture_gles20.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::video {
namespace {

// The rows pin down the parser's less obvious choices. Empty text is valid and means one 565
// colour with 16 depth bits, while "T8888" alone has no depth. Letters may be lower case, D32
// yields 24 depth bits, and a stencil without a colour is accepted. Unknown sizes after T, D, A or
// S fail the whole text, as does a fifth colour.
TEST(RenderTargetFormatTest, FormatStrings) {
  struct Case {
    const char* text;
    bool ok;
    int colors;
    uint32_t firstColor;
    int depth;
    bool stencil;
    int samples;
  } cases[] = {
      {"", true, 1, kTexRGB565, 16, false, 0},
      {"T8888 D24 S8", true, 1, kTexRGBA8888, 24, true, 0},
      {"t565 a4 d16", true, 1, kTexRGB565, 16, false, 4},
      {"T8888 T565 T4444 T888", true, 4, kTexRGBA8888, 0, false, 0},
      {"TRGBA_16F D32", true, 1, kTexRGBA16F, 24, false, 0},
      {"T32323232", true, 1, kTexRGBA32F, 0, false, 0},
      {"S1", true, 0, 0, 0, true, 0},
      {"X123 T565", true, 1, kTexRGB565, 0, false, 0},  // other letters are ignored
      {"TR_16F", true, 1, kTexR16F, 0, false, 0},
      {"X123", false, 0, 0, 0, false, 0},  // names nothing
      {"26", false, 0, 0, 0, false, 0},    // a texture format code is not a format text
      {"A4", false, 0, 0, 0, false, 0},    // multisampling alone names nothing
      {"T8888 Q", true, 1, kTexRGBA8888, 0, false, 0},  // short tokens are ignored
      {"T999", false, 0, 0, 0, false, 0},
      {"T8888 D8", false, 0, 0, 0, false, 0},
      {"T8888 A3", false, 0, 0, 0, false, 0},
      {"T8888 S4", false, 0, 0, 0, false, 0},
      {"T8888 T8888 T8888 T8888 T8888", false, 0, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    RenderTargetFormat format;
    std::string error;
    EXPECT_EQ(ParseRenderTargetFormat(c.text, &format, &error), c.ok) << c.text;
    // A refused text must give a reason. The expected values in such rows are placeholders, since
    // the loop moves on before comparing them.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(format.colorCount, c.colors) << c.text;
    // "S1" parses with no colour at all, so the first colour format is compared only when there is
    // one.
    if (c.colors > 0) {
      EXPECT_EQ(format.colorFormats[0], c.firstColor) << c.text;
    }
    EXPECT_EQ(format.depthBits, c.depth) << c.text;
    EXPECT_EQ(format.stencil, c.stencil) << c.text;
    EXPECT_EQ(format.samples, c.samples) << c.text;
  }
}

// The multisample colour storage must have the same layout as the texture it is resolved into.
// With several colours there is still one such format: "T8888 T565 A2" gives GL_RGB565, although
// the first colour is 8888.
TEST(RenderTargetFormatTest, MultisampleColourMatchesTheTexture) {
  struct Case {
    const char* text;
    uint32_t es3;
  } cases[] = {{"T4444 A4", GL_RGBA4},       {"T8888 A4", GL_RGBA8},     {"T565 A4", GL_RGB565},
               {"T888 A4", GL_RGB8},         {"TRGBA_32F A4", GL_RGBA32F}, {"TRGBA_16F A4", GL_RGBA16F},
               {"T8888 T565 A2", GL_RGB565}};  // the last colour decides
  for (const Case& c : cases) {
    RenderTargetFormat format;
    std::string error;
    ASSERT_TRUE(ParseRenderTargetFormat(c.text, &format, &error)) << c.text;
    EXPECT_EQ(format.multisampleColorFormat, c.es3) << c.text;
  }
}

// Absent attributes leave size and ratio at 0, both clears on and the colour 0; an empty clear
// attribute counts as absent. Otherwise clear lists what to clear, so 'd' turns the colour clear
// off. Colours are hexadecimal with or without 0x. Numbers must parse to their last character:
// '12px' and '1,5' fail rather than being cut to 12 and 1. Version 100 passes and 99 does not.
TEST(RenderTargetDescTest, Descriptions) {
  struct Case {
    const char* xml;
    bool ok;
    uint32_t width, height;
    double ratio;
    bool clearColor, clearDepth;
    uint32_t color;
  } cases[] = {
      {"<target name='a' format='T8888' width='64' height='32'/>", true, 64, 32, 0, true, true, 0},
      {"<target version='100' name='a' clear='d' color='ff336699'/>", true, 0, 0, 0, false, true, 0xff336699},
      {"<target name='a' clear=''/>", true, 0, 0, 0, true, true, 0},
      {"<target name='a' clear='c' color='0x80000000'/>", true, 0, 0, 0, true, false, 0x80000000},
      {"<target name='a' screenRatio='0.5'/>", true, 0, 0, 0.5, true, true, 0},
      {"<target version='99' name='a'/>", false, 0, 0, 0, true, true, 0},
      {"<target name='a' screenRatio='-0.5'/>", false, 0, 0, 0, true, true, 0},
      {"<target name='a' width='-3'/>", false, 0, 0, 0, true, true, 0},
      {"<target name='a' width='12px'/>", false, 0, 0, 0, true, true, 0},
      {"<target name='a' color='blue'/>", false, 0, 0, 0, true, true, 0},
      {"<target name='a' screenRatio='1,5'/>", false, 0, 0, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(c.xml));
    RenderTargetDesc desc;
    std::string error;
    EXPECT_EQ(ReadRenderTargetDesc(document.first_child(), &desc, &error), c.ok) << c.xml << " " << error;
    if (!c.ok) continue;
    EXPECT_EQ(desc.width, c.width) << c.xml;
    EXPECT_EQ(desc.height, c.height) << c.xml;
    EXPECT_EQ(desc.screenRatio, c.ratio) << c.xml;
    EXPECT_EQ(desc.clearColor, c.clearColor) << c.xml;
    EXPECT_EQ(desc.clearDepth, c.clearDepth) << c.xml;
    EXPECT_EQ(desc.color, c.color) << c.xml;
  }
}

class RenderTargetTest : public test::GLTest {
 protected:
  void SetUp() override {
    test::GLTest::SetUp();
    // A skip in the base's SetUp returns from that function alone, so without this check the lines
    // below would call OpenGL with no context.
    if (IsSkipped()) return;
    program = test::MakeColorProgram(Cache(), false);
    colorLocation = glGetUniformLocation(Cache(), program, "u_color");
    quad = std::make_shared<GLES20Geometry>();
    quad->SetVertexCount(4);
    quad->SetPrimitiveType(PrimitiveType::TriangleStrip);
    quad->AddStream("positions", kSemanticPositions, StreamStorage::Static, ComponentType::Float, 3);
    quad->Commit();
  }
  void TearDown() override {
    // A skipped test also gets here, with program still 0. The program and the quad go before the
    // base's TearDown, while what they were made with still stands.
    if (program != 0) glDeleteProgram(Cache(), program);
    quad.reset();
    test::GLTest::TearDown();
  }
  // A quad over x in [x0, x1] at depth z, in the colour.
  void DrawQuad(float x0, float x1, float z, const float color[4]) {
    // The one quad is rewritten for each draw, so its previous corners are lost. A failed
    // assertion here ends this helper only, and the calling test carries on.
    float* p = quad->LockStreamWrite(0);
    ASSERT_NE(p, nullptr);
    // Triangle strip order: bottom left, bottom right, top left, top right. The quad spans the
    // full height, so on a 16 pixel wide target x from -1 to 0 covers columns 0 to 7.
    const float corners[12] = {x0, -1, z, x1, -1, z, x0, 1, z, x1, 1, z};
    std::memcpy(p, corners, sizeof(corners));
    quad->UnlockAll();
    glUseProgram(Cache(), program);
    glUniform4fv(Cache(), colorLocation, 1, color);
    AttributeInput input;
    input.bound = true;
    input.binding = 0;
    input.semantic = kSemanticPositions;
    ASSERT_TRUE(quad->Draw(0, 0, &input, 1, &enabled));
  }
  // Does not check the result, because some tests expect a refusal. Callers look at IsCreated
  // before they draw.
  std::shared_ptr<GLES20RenderTarget> Make(const char* format, uint32_t w = 16, uint32_t h = 16) {
    auto target = std::make_shared<GLES20RenderTarget>();
    target->Setup("rt", format, {w, h});
    return target;
  }
  // Returns the pixel as 0xRRGGBBAA, so opaque red is 0xFF0000FF. The target's framebuffer stays
  // bound afterwards, and later draws go there until something else is bound.
  uint32_t Pixel(GLES20RenderTarget& target, int x, int y) {
    target.GetColorTexture();  // resolves a multisampled target
    glBindFramebuffer(Cache(), GL_FRAMEBUFFER, target.GetFramebuffer());
    return test::ReadPixel(Cache(), x, y);
  }

  GLuint program = 0;
  GLint colorLocation = -1;
  std::shared_ptr<GLES20Geometry> quad;
  std::vector<int32_t> enabled;
};

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};

TEST_F(RenderTargetTest, EveryColourFormatDrawsAndReadsBack) {
  struct Case {
    const char* format;
    uint32_t textureFormat;
  } cases[] = {{"T8888", kTexRGBA8888}, {"T565", kTexRGB565},        {"T4444", kTexRGBA4444},
               {"T888", kTexRGB888},    {"TRGBA_16F", kTexRGBA16F},  {"T16161616", kTexRGBA16F},
               {"TRGBA_32F", kTexRGBA32F}, {"T32323232", kTexRGBA32F}, {"T1616", kTexRG16F},
               {"T3232", kTexRG32F},    {"TRGB_16F", kTexRGB16F},     {"T161616", kTexRGB16F},
               {"TRGB_32F", kTexRGB32F}, {"T323232", kTexRGB32F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    auto target = Make(c.format);
    if (!target->IsCreated()) {
      // Refused loudly, and never bound in place of a real framebuffer.
      EXPECT_FALSE(target->GetLastError().empty());
      EXPECT_FALSE(target->Bind());
      EXPECT_TRUE(target->GetFormat().IsEmpty());
      // Relies on the numbering of the format constants: the float formats in this table are
      // kTexRGBA32F or above, the integer ones below. Only a float format may be refused by a
      // device.
      const bool floatFormat = c.textureFormat >= kTexRGBA32F;
      EXPECT_TRUE(floatFormat) << "integer formats are renderable everywhere: " << target->GetLastError();
      continue;
    }
    EXPECT_EQ(target->GetColorTexture()->GetFormat(), c.textureFormat);
    ASSERT_TRUE(target->Bind());
    DrawQuad(-1, 1, 0, kGreen);
    target->GetColorTexture();
    glBindFramebuffer(Cache(), GL_FRAMEBUFFER, target->GetFramebuffer());
    // Float framebuffers are read as floats, the others as bytes. Only red and green are compared
    // for floats, since the two-channel formats have no blue. The byte comparison masks alpha out,
    // turning 0x00FF00FF into 0x00FF0000.
    if (c.textureFormat >= kTexRGBA32F) {
      float rgba[4] = {};
      glReadPixels(Cache(), 8, 8, 1, 1, GL_RGBA, GL_FLOAT, rgba);
      EXPECT_EQ(rgba[1], 1.0f);
      EXPECT_EQ(rgba[0], 0.0f);
    } else {
      EXPECT_EQ(test::ReadPixel(Cache(), 8, 8) & 0xFFFFFF00u, 0x00FF0000u);
    }
  }
}

TEST_F(RenderTargetTest, DepthTestKeepsTheNearerQuad) {
  for (const char* format : {"T8888 D16", "T8888 D24", "T565 D32 S8", "T8888 D24 A4"}) {
    SCOPED_TRACE(format);
    auto target = Make(format);
    ASSERT_TRUE(target->IsCreated()) << target->GetLastError();
    EXPECT_TRUE(target->HasDepth());
    ASSERT_TRUE(target->Bind());
    glEnable(Cache(), GL_DEPTH_TEST);
    glDepthFunc(Cache(), GL_LESS);
    // The near quad goes first on purpose: without a working depth buffer the later green one
    // would cover it and the pixel would read green.
    DrawQuad(-1, 1, -0.5f, kRed);   // near
    DrawQuad(-1, 1, 0.5f, kGreen);  // far: hidden
    glDisable(Cache(), GL_DEPTH_TEST);
    EXPECT_EQ(Pixel(*target, 8, 8), 0xFF0000FFu);
  }
}

TEST_F(RenderTargetTest, StencilMasksTheSecondQuad) {
  for (const char* format : {"T8888 D24 S8", "T8888 S8", "T8888 D16 S8"}) {
    SCOPED_TRACE(format);
    auto target = Make(format);
    ASSERT_TRUE(target->IsCreated()) << target->GetLastError();
    EXPECT_TRUE(target->HasStencil());
    ASSERT_TRUE(target->Bind());
    GLStateCache& c = Cache();
    glEnable(c, GL_STENCIL_TEST);
    // Every fragment passes and GL_REPLACE writes the reference 1, so columns 0 to 7 hold 1 and
    // the rest keep the cleared 0. Colour writes are off meanwhile, so the red never shows.
    glStencilFunc(c, GL_ALWAYS, 1, 0xFF);
    glStencilOp(c, GL_KEEP, GL_KEEP, GL_REPLACE);
    glColorMask(c, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    DrawQuad(-1, 0, 0, kRed);  // marks the left half
    // Colour writes must be back on for the green quad, and for the next format's clear as well,
    // because glClear obeys the colour mask.
    glColorMask(c, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(c, GL_EQUAL, 1, 0xFF);
    glStencilOp(c, GL_KEEP, GL_KEEP, GL_KEEP);
    DrawQuad(-1, 1, 0, kGreen);
    glDisable(c, GL_STENCIL_TEST);
    EXPECT_EQ(Pixel(*target, 2, 8), 0x00FF00FFu);
    // Column 13 lies outside the marked half: its stencil is 0, the equal test fails and the
    // cleared colour remains.
    EXPECT_EQ(Pixel(*target, 13, 8), 0x00000000u);
  }
}

TEST_F(RenderTargetTest, PackedDepthStencilLayouts) {
  ASSERT_TRUE(driver->HasCapability(Capability::PackedDepthStencil));
  auto textured = Make("T8888 D24 S8");
  ASSERT_TRUE(textured->IsCreated());
  ASSERT_NE(textured->GetDepthTexture(), nullptr);
  EXPECT_EQ(textured->GetDepthTexture()->GetFormat(), kTexDepthStencil);
  // Depth and stencil share one texture here, so there is no separate stencil renderbuffer. The
  // multisampled target below uses renderbuffers on a second framebuffer instead.
  EXPECT_EQ(textured->GetStencilRenderbuffer(), 0u);
  auto stencilOnly = Make("S8");
  EXPECT_TRUE(stencilOnly->HasDepth());  // promoted to a depth-stencil attachment
  auto multisampled = Make("T565 A4 D16");
  ASSERT_TRUE(multisampled->IsCreated()) << multisampled->GetLastError();
  EXPECT_NE(multisampled->GetMultisampleFramebuffer(), 0u);
  EXPECT_NE(multisampled->GetColorRenderbuffer(), 0u);
  EXPECT_NE(multisampled->GetDepthRenderbuffer(), 0u);
}

TEST_F(RenderTargetTest, AFormatNamingNothingIsRefused) {
  for (const char* format : {"26", "X123"}) {
    auto target = Make(format);
    EXPECT_FALSE(target->IsCreated()) << format;
    EXPECT_EQ(target->GetFramebuffer(), 0u) << format;
    // Matches part of the message's wording, so rewording that error in the parser breaks this
    // test.
    EXPECT_NE(target->GetLastError().find("names no"), std::string::npos) << format << ": " << target->GetLastError();
  }
}

TEST_F(RenderTargetTest, HalfFloatRedTargetForLinearDepth) {
  if (!driver->HasCapability(Capability::HalfFloatTexture) || !driver->HasCapability(Capability::TextureR)) {
    GTEST_SKIP() << "no half-float red textures";
  }
  auto target = Make("TR_16F", 32, 32);
  ASSERT_TRUE(target->IsCreated()) << target->GetLastError();
  ASSERT_EQ(target->GetColorTextureCount(), 1);
  EXPECT_EQ(target->GetColorTextureAt(0)->GetFormat(), kTexR16F);
  EXPECT_FALSE(target->HasDepth());
}

TEST_F(RenderTargetTest, MultisampleResolvesOncePerBind) {
  for (const char* format : {"T8888 A4", "T565 A4 D16", "T4444 A2"}) {
    SCOPED_TRACE(format);
    auto target = Make(format);
    ASSERT_TRUE(target->IsCreated()) << target->GetLastError();
    ASSERT_TRUE(target->Bind());
    DrawQuad(-1, 1, 0, kGreen);
    target->GetColorTexture();
    target->GetColorTexture();
    EXPECT_EQ(target->GetResolveCount(), 1u);
    glBindFramebuffer(Cache(), GL_FRAMEBUFFER, target->GetFramebuffer());
    EXPECT_EQ(test::ReadPixel(Cache(), 8, 8) & 0xFFFFFF00u, 0x00FF0000u);
    // Binding again, even with nothing drawn, marks the samples as unresolved, so the next fetch
    // resolves a second time. The two fetches above counted as one.
    ASSERT_TRUE(target->Bind());
    target->GetColorTexture();
    EXPECT_EQ(target->GetResolveCount(), 2u);
  }
}

TEST_F(RenderTargetTest, ClearedOncePerFrameNotOnEverySwitch) {
  auto a = Make("T8888"), b = Make("T8888");
  const float blue[4] = {0, 0, 1, 1};
  a->SetClearColor(blue);
  ASSERT_TRUE(driver->BeginFrame());
  ASSERT_TRUE(a->Bind());
  DrawQuad(-1, 0, 0, kRed);
  ASSERT_TRUE(b->Bind());
  ASSERT_TRUE(a->Bind());  // back to A: what was drawn stays
  EXPECT_EQ(Pixel(*a, 2, 8), 0xFF0000FFu);
  EXPECT_EQ(Pixel(*a, 13, 8), 0x0000FFFFu);
  ASSERT_TRUE(driver->EndFrame());
  ASSERT_TRUE(driver->BeginFrame());
  ASSERT_TRUE(a->Bind());  // a new frame clears
  EXPECT_EQ(Pixel(*a, 2, 8), 0x0000FFFFu);
  a->SetClearOnRebind(true);
  // No bind comes before this draw: Pixel left a's framebuffer bound.
  DrawQuad(-1, 0, 0, kRed);
  ASSERT_TRUE(b->Bind());
  ASSERT_TRUE(a->Bind());  // asked for: cleared again
  EXPECT_EQ(Pixel(*a, 2, 8), 0x0000FFFFu);
  ASSERT_TRUE(driver->EndFrame());
}

TEST_F(RenderTargetTest, SizesAndScissorBox) {
  auto target = Make("T8888", 300, 200);
  ASSERT_TRUE(target->IsCreated());
  // The texture is rounded up to powers of two, 300 to 512 and 200 to 256, while the target's own
  // size and the viewport stay 300 by 200.
  EXPECT_EQ(target->GetTextureSize(), (RenderTargetSize{512, 256}));
  EXPECT_EQ(target->GetSize(), (RenderTargetSize{300, 200}));
  ASSERT_TRUE(target->Bind());
  EXPECT_EQ(Cache().GetRequested().viewport[2], 300);
  target->SetScissorRect(10, 20, 19, 29);  // inclusive: 10 by 10 pixels
  int32_t box[4];
  target->GetScissorBox(box);
  EXPECT_EQ(box[0], 10);
  // The rectangle counts rows from the top, OpenGL from the bottom. Rows 20 to 29 are 10 high, so
  // the box starts at 200 - 20 - 10 = 170.
  EXPECT_EQ(box[1], 200 - 20 - 10);
  EXPECT_EQ(box[2], 10);
  EXPECT_EQ(box[3], 10);

  // The switch is global and takes effect when a target is set up, so it is turned off straight
  // after and the next target is not affected.
  SetExactRenderTargetSize(true);
  auto exact = Make("T8888", 300, 200);
  SetExactRenderTargetSize(false);
  EXPECT_EQ(exact->GetTextureSize(), (RenderTargetSize{300, 200}));
  auto windowSized = Make("T8888", 0, 0);
  EXPECT_EQ(windowSized->GetSize(), (RenderTargetSize{1136, 640}));
}

TEST_F(RenderTargetTest, DescriptionsBuildTargets) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<rendertargets><target name='half' format='T8888' width='10' screenRatio='0.5' clear='d' color='ff336699'/>"
      "<target name='bad' format='T999'/><target name='neg' screenRatio='-2'/></rendertargets>"));
  pugi::xml_node half = document.first_child().first_child();
  GLES20RenderTarget target;
  ASSERT_TRUE(target.Load(half));
  // The ratio wins over the width of 10: half of the 1136 by 640 window is 568 by 320.
  EXPECT_EQ(target.GetSize(), (RenderTargetSize{568, 320}));
  EXPECT_FALSE(target.IsClearColorEnabled());
  EXPECT_TRUE(target.IsClearDepthEnabled());
  // The colour is written alpha first and stored red first: ff336699 gives red 0x33 / 255 = 0.2
  // and alpha 1.
  EXPECT_NEAR(target.GetClearColor()[0], 0.2f, 1e-6);
  EXPECT_NEAR(target.GetClearColor()[3], 1.0f, 1e-6);
  GLES20RenderTarget bad;
  EXPECT_FALSE(bad.Load(half.next_sibling()));
  EXPECT_FALSE(bad.IsCreated());
  EXPECT_NE(bad.GetLastError().find("T999"), std::string::npos);
  GLES20RenderTarget negative;
  EXPECT_FALSE(negative.Load(half.next_sibling().next_sibling()));
  EXPECT_FALSE(negative.IsCreated());
}

TEST_F(RenderTargetTest, UnloadAndRestoreKeepTheDescription) {
  auto target = Make("T8888 D16", 32, 32);
  ASSERT_TRUE(target->IsCreated());
  driver->RegisterRenderTarget(target);
  ASSERT_TRUE(driver->ReleaseResources());
  EXPECT_FALSE(target->IsCreated());
  // Releasing drops the OpenGL objects but keeps the format text and size, from which the restore
  // builds the target again.
  EXPECT_EQ(target->GetFormat(), String("T8888 D16"));
  driver->RestoreResources();
  EXPECT_TRUE(target->IsCreated());
  EXPECT_EQ(target->GetSize(), (RenderTargetSize{32, 32}));
}

TEST_F(RenderTargetTest, SetColorTextureRefusesOtherSizes) {
  auto target = Make("T8888", 16, 16);
  ASSERT_TRUE(target->IsCreated());
  auto other = CreateTextureResource();
  ASSERT_TRUE(other->Create("x", kTexRGBA8888, 8, 8));
  // SetColorTexture's result is not checked here; the count shows the refusal. It stays 1 for the
  // 8 by 8 texture and becomes 2 for the 16 by 16 one.
  target->SetColorTexture(1, other);
  EXPECT_EQ(target->GetColorTextureCount(), 1);
  auto same = CreateTextureResource();
  ASSERT_TRUE(same->Create("y", kTexRGBA8888, 16, 16));
  target->SetColorTexture(1, same);
  EXPECT_EQ(target->GetColorTextureCount(), 2);
  target->ReplaceColorTexture(other);  // other size: refused
  EXPECT_NE(target->GetColorTextureAt(0), other);
}

}  // namespace
}  // namespace kovo::video
