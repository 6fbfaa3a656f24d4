// Text drawn through the OpenGL ES 2.0 driver on a surfaceless context: glyph pages become real
// A8 textures from their in-memory images, "WAVE" is drawn with a sampling technique into an RGBA
// target, and the pixels read back are checked against the quads LayoutText reports and the
// coverage on the page.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/font_textures.h"
#include "engine/text/text_renderer.h"
#include "engine/text/tests/text_test_support.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_gles20.h"

namespace kovo::text {
namespace {

// The two sizes set the target, the read-back buffer and the pixel loops together. The test places
// "WAVE" at 40 pixels from (6, 8) and asserts that its quads stay within 160 x 64, so a larger
// font or origin needs a larger target.
constexpr int kWidth = 160;
constexpr int kHeight = 64;
constexpr int kPageSize = 256;
// Matches the clear colour {0, 0, 0, 1} once ReadBack has packed it: red, green and blue 0 and
// alpha 255 give 0x000000FF. Change both together, or every untouched pixel counts as stray.
constexpr uint32_t kBackground = 0x000000FFu;  // RGBA of the cleared target

// A window whose screen is an off-screen "T8888" framebuffer of kWidth x kHeight.
class TextWindow : public video::Window {
 public:
  // The target clears itself to opaque black each frame, so the pixels read back hold just what
  // one frame drew.
  TextWindow() {
    auto target = std::make_shared<video::GLES20RenderTarget>();
    target->Setup(String("screen"), String("T8888 D16"), {kWidth, kHeight});
    const float black[4] = {0, 0, 0, 1};
    target->SetClearColor(black);
    target->SetClearEachFrame(true);
    m_screen = target;
  }
  int GetState() const override { return video::kWindowStateCreated; }
  bool IsInFrame() const override { return m_inFrame; }
  void SetInFrame(bool inFrame) override { m_inFrame = inFrame; }
  bool MakeCurrent() override { return true; }
  // The window owns no context of its own. It hands out the shared test context, which is why
  // MakeCurrent has nothing to do and Present shows nothing.
  void* GetContextHandle() const override { return video::test::GetMainContext(); }
  int GetAPIVersion() const override { return 2; }
  video::WindowDesc GetDesc() const override { return {}; }
  void GetSize(uint32_t* width, uint32_t* height) const override {
    *width = kWidth;
    *height = kHeight;
  }
  int GetOrientation() const override { return 0; }
  const video::RenderTargetPtr& GetDefaultRenderTarget() const override { return m_screen; }
  // Returns the slot itself by reference, so a caller can fill it. The index is not checked and
  // must be 0 to 2. The slots start out null, and GetPostEffectTargetIfCreated reports that null
  // for a slot nobody has filled.
  video::RenderTargetPtr& GetPostEffectTarget(int index, int) override { return m_postEffects[index]; }
  video::RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override { return m_postEffects[index]; }
  int Present() override { return 0; }

 private:
  bool m_inFrame = false;
  video::RenderTargetPtr m_screen;
  video::RenderTargetPtr m_postEffects[3];
};

// Page textures as OpenGL textures: each in-memory page image is read by the engine's texture
// class, as the texture loader would, and uploaded at level 0. Keeps a copy of each image.
class GLPageTextures : public FontTextureSource {
 public:
  // Registers this object as the global font texture source. The destructor sets the source back
  // to null, so fonts have to be created and released while this object lives.
  GLPageTextures() { SetFontTextureSource(this); }
  ~GLPageTextures() override { SetFontTextureSource(nullptr); }

  // No page is known by name here. A texture comes into being only through Add.
  video::TexturePtr Get(const String&) override { return nullptr; }
  // Takes ownership of the image stream and deletes it once its bytes are copied out. The bytes
  // are kept in images before the upload is tried, so an entry exists there even when the function
  // then returns null because SetStream or Load failed.
  video::TexturePtr Add(const String& name, stream::IStream* image) override {
    std::vector<uint8_t> bytes(image->GetSize());
    image->Open();
    image->Seek(0);
    image->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    image->Close();
    delete image;
    images.push_back(bytes);
    // The texture gets a stream of its own, because the one passed in has already been deleted.
    // The pointer is handed to SetStream and is not deleted here.
    auto* copy = new stream::MemoryStream();
    copy->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound for the texture to read
    // from the header on.
    copy->Seek(0);
    auto texture = std::make_shared<video::GLES20TextureResource>();
    texture->SetName(name);
    if (!texture->SetStream(copy)) return nullptr;
    texture->SetStreamable(false);
    texture->SetLod(0);
    if (!texture->Load()) return nullptr;
    return texture;
  }
  void Release(video::TexturePtr& texture) override { texture.reset(); }
  bool IsLoaded(const video::TexturePtr& texture) override {
    // The cast gives null both for an empty pointer and for a texture of another class, and either
    // one counts as not loaded.
    auto* resource = dynamic_cast<video::GLES20TextureResource*>(texture.get());
    return resource != nullptr && resource->IsLoaded();
  }

  std::vector<std::vector<uint8_t>> images;  // header and pixels of every page added
};

// The page's coverage as grey, opaque, unblended: a pixel reads back as the texel it samples.
const char* const kPageTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/></attributes>"
    "<samplers><var name=\"s_page\" filter=\"nearest\" wrapS=\"clamp\" wrapT=\"clamp\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec2 a_uv; uniform mat4 u_proj;"
    " varying vec2 v_uv; void main() { v_uv = a_uv; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_page; varying vec2 v_uv;"
    " void main() { float a = texture2D(s_page, v_uv).a; gl_FragColor = vec4(a, a, a, 1.0); }]]></fshader>"
    "</shader></pass></technique>";

// A file that cannot be opened yields an empty vector instead of an error. SetUp turns that into a
// failure through its size check.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TextGLTest : public ::testing::Test {
 protected:
  // The steps build on each other: the driver and window are made current before Init, the
  // technique is loaded once Init has succeeded, and the material takes the finished technique.
  // The texture source is registered last, but still before MakeFont loads a font that hands it
  // pages.
  void SetUp() override {
    KOVO_REQUIRE_GL();
    fontBytes = ReadFile(testing::kDejaVuSans);
    ASSERT_GT(fontBytes.size(), 1000u) << "fonts-dejavu-core is not installed";
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<TextWindow>();
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    technique = std::make_shared<video::RenderTechnique>();
    technique->SetName(String("text_gl_test.xml"));
    ASSERT_TRUE(technique->LoadFromText(kPageTechnique));
    // Prints the shader's last error on failure, so a mistake in the technique text shows up here
    // and not later as wrong pixels.
    ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
    material.SetTechnique(technique);
    material.EditRenderState(0).SetColorWrite(true, true, true, true);
    // The technique declares one sampler, s_page, so one binding is expected. The lines below rely
    // on this when they edit binding 0.
    ASSERT_EQ(material.GetBindingCount(), 1u);
    // The pages have level 0 only: sample it directly.
    material.GetBinding(0).mipmapping = 0;
    material.GetBinding(0).filter = 0;
    material.ResetKeys();
    textures = std::make_unique<GLPageTextures>();
  }
  // The renderer and font go first because they use the page textures, whose source must still be
  // registered when the font lets go of them. GoogleTest runs this even after a failed SetUp, and
  // resetting an empty pointer does nothing.
  void TearDown() override {
    renderer.reset();
    font.reset();
    textures.reset();
    painter.reset();
    technique.reset();
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
  }

  // Loads the font from fontBytes and gives it to a new renderer. With a page count of 1 every
  // glyph lies on page 0, which lets the test compare against the single image in
  // textures->images.
  void MakeFont(int pixels) {
    FontDesc desc;
    desc.kind = kFontTrueType;
    desc.name = "DejaVuSans.ttf";
    desc.pixelSize = pixels;
    desc.pageSize = kPageSize;
    desc.pageCount = 1;
    font = std::make_shared<Font>(desc);
    // The stream passes to the font through SetStream and is not deleted here. It is rewound first
    // so that loading starts at the first byte.
    auto* stream = new stream::MemoryStream();
    stream->Write(fontBytes.data(), static_cast<uint32_t>(fontBytes.size()));
    stream->Seek(0);
    ASSERT_TRUE(font->SetStream(stream));
    ASSERT_TRUE(font->Load());
    renderer = std::make_unique<TextRenderer>();
    renderer->SetFont(font);
  }

  // Opens a frame with a fresh painter that carries the test material. It uses the renderer, so
  // MakeFont has to run before it, and the caller ends the frame after reading the pixels.
  void Begin() {
    painter = std::make_unique<video::Painter>(5000, 4, 4);
    painter->SetMaterial(material);
    renderer->SetPainter(painter.get());
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
  }

  // The target's pixels as RGBA words, row 0 at the top (painter y = row).
  std::vector<uint32_t> ReadBack() {
    // Four bytes for each pixel, all zero at first. If ReadPixels fails, the words come out as
    // 0x00000000, whose alpha differs from kBackground, so a failed read cannot pass for an empty
    // target.
    std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
    // ReadPixels reads from the bound framebuffer, so the window's target is bound first.
    window->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver->ReadPixels(0, 0, kWidth, kHeight, bytes.data()));
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t* p = &bytes[i * 4];
      // Built byte by byte with red on top, so the result does not depend on the byte order of the
      // host. Bytes 0x12, 0x34, 0x56, 0xFF become 0x123456FF.
      pixels[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    return pixels;
  }

  std::vector<uint8_t> fontBytes;
  std::unique_ptr<TextWindow> window;
  std::unique_ptr<video::GLES20Driver> driver;
  video::RenderTechniquePtr technique;
  video::Material material;
  std::unique_ptr<video::Painter> painter;
  std::unique_ptr<GLPageTextures> textures;
  std::shared_ptr<Font> font;
  std::unique_ptr<TextRenderer> renderer;
};

// A quad's pixel rectangle [left, right) x [top, bottom).
struct PixelRect {
  int left, top, right, bottom;
  // The right and bottom edges are outside. A quad from x = 6 to x = 14 holds columns 6 to 13,
  // eight in all, so right - left is the width and two touching quads share no pixel.
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Corner 0 is the top left and corner 2 the bottom right. The casts drop fractions, so the
// rectangle is exact only for corners on whole pixels.
PixelRect RectOf(const TextQuad& quad) {
  return {static_cast<int>(quad.corners[0].x), static_cast<int>(quad.corners[0].y), static_cast<int>(quad.corners[2].x),
          static_cast<int>(quad.corners[2].y)};
}

// Lays the text out first to learn the quads, then draws the same text at the same origin and
// checks the target in two passes: outside the quads the background must remain, and inside them
// each pixel must equal its texel.
TEST_F(TextGLTest, WaveLightsItsQuadsOnly) {
  MakeFont(40);
  const TextPoint origin{6, 8};
  std::vector<TextQuad> quads;
  const TextPoint laidOut = renderer->LayoutText("WAVE", origin, TextRenderer::kNoWrap, 0, &quads);
  ASSERT_EQ(quads.size(), 4u);
  // The page already exists here although nothing has been drawn, since LayoutText itself has the
  // missing glyphs built.
  ASSERT_EQ(font->GetPages().size(), 1u);
  ASSERT_EQ(textures->images.size(), 1u);
  ASSERT_TRUE(textures->IsLoaded(font->GetPages()[0]));
  // OpenGL reserves name 0 for no texture of its own, so a nonzero name shows that a texture
  // object was created.
  EXPECT_NE(font->GetPages()[0]->GetGLName(), 0u);

  Begin();
  const TextPoint drawn = renderer->DrawText("WAVE", origin, 0);
  EXPECT_EQ(drawn.x, laidOut.x);
  EXPECT_EQ(drawn.y, laidOut.y);
  // Quads still queued in the painter reach the target here, so the read back has to follow it. It
  // also comes before EndFrame, while the frame's picture is in the target.
  painter->Flush();
  const std::vector<uint32_t> pixels = ReadBack();
  driver->EndFrame();

  std::vector<PixelRect> rects;
  for (const TextQuad& quad : quads) {
    ASSERT_EQ(quad.page, 0);
    const PixelRect rect = RectOf(quad);
    // These bounds also guard the loops below, which use quad coordinates as indexes into the
    // pixels vector without another check.
    ASSERT_GE(rect.left, 0);
    ASSERT_GE(rect.top, 0);
    ASSERT_LE(rect.right, kWidth) << "the text must fit the target";
    ASSERT_LE(rect.bottom, kHeight);
    rects.push_back(rect);
  }

  // Outside every quad nothing is drawn.
  int stray = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool inside = false;
      for (const PixelRect& rect : rects) inside = inside || rect.Contains(x, y);
      const uint32_t pixel = pixels[static_cast<size_t>(y) * kWidth + x];
      // The count rises for each stray pixel, but only the first five are reported, so a badly
      // wrong picture does not flood the log. The increment stands last in the condition so that
      // background and inside pixels never reach it.
      if (!inside && pixel != kBackground && stray++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " outside the quads is " << std::hex << pixel;
      }
    }
  }
  EXPECT_EQ(stray, 0);

  // Inside, each pixel is the coverage of the page texel under it: the letters are lit, with
  // FreeType's own antialiasing, and their quads sample their own glyphs.
  const std::vector<uint8_t>& image = textures->images[0];
  // A page image is a 52-byte header followed by one coverage byte per texel: 52 + 256 * 256 =
  // 65588 bytes.
  ASSERT_EQ(image.size(), 52u + kPageSize * kPageSize);
  const char* text = "WAVE";
  for (size_t i = 0; i < quads.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "glyph " << text[i]);
    const Glyph* glyph = font->FindGlyph(static_cast<uint32_t>(text[i]));
    ASSERT_NE(glyph, nullptr);
    const PixelRect& rect = rects[i];
    // Quad and glyph must have the same size. Each texel then covers exactly one pixel, which
    // makes the texel by texel comparison below valid.
    EXPECT_EQ(rect.right - rect.left, glyph->width);
    EXPECT_EQ(rect.bottom - rect.top, glyph->height);
    int lit = 0, wrong = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        const uint32_t pixel = pixels[static_cast<size_t>(y) * kWidth + x];
        // Where quads overlap (kerned pairs) the later glyph is on top.
        bool covered = false;
        // Quads are drawn in text order, so a pixel that a later quad also covers shows that
        // quad's texel. It is left out here and checked when the loop reaches the later glyph.
        for (size_t later = i + 1; later < rects.size(); ++later) covered = covered || rects[later].Contains(x, y);
        if (covered) continue;
        // Maps a target pixel to its byte in the page image. For a glyph at (10, 20) on the page,
        // the pixel in row 1 and column 3 of the quad reads 52 + 21 * 256 + 13 = 5441.
        const uint8_t texel = image[52 + static_cast<size_t>(glyph->y + y - rect.top) * kPageSize + glyph->x + (x - rect.left)];
        // The word the shader should give, used for the failure message: texel 0x80 becomes
        // 0x808080FF.
        const uint32_t expected = (uint32_t(texel) << 24) | (uint32_t(texel) << 16) | (uint32_t(texel) << 8) | 0xFFu;
        // A pixel counts as lit from half coverage up, so faint antialiased edges do not help a
        // letter to pass.
        if ((pixel >> 24) >= 0x80) ++lit;
        const int difference = static_cast<int>(pixel >> 24) - texel;
        // Red may differ from the texel by one step, which leaves room for rounding on the way
        // through the shader and back. Alpha has to be exactly 0xFF because the shader writes 1.0.
        if ((difference > 1 || difference < -1 || (pixel & 0xFF) != 0xFF) && wrong++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel << ", texel " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // More than an eighth of the box has to be lit. Without this, an empty page would pass, since
    // zero pixels would match zero texels.
    EXPECT_GT(lit, (rect.right - rect.left) * (rect.bottom - rect.top) / 8) << "the letter is lit";
  }
}

}  // namespace
}  // namespace kovo::text
