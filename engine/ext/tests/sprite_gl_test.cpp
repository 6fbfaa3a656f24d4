// Sprites drawn on Mesa and read back: a page made by ImageMagick with one colour per module (and
// one module of four coloured quarters), drawn through the painter (DrawFrame, with nested frames)
// and through the sprite's own batch (PaintModule), must show each module's colours where its
// placement puts them, mirrored and turned as its flags say, and nothing anywhere else.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/tests/image_fixtures.h"
#include "engine/video/texture_loader.h"

namespace kovo {
namespace {

constexpr int kSize = 64;
constexpr uint32_t kBlack = 0x000000FFu;  // RGBA words
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu, kYellow = 0xFFFF00FFu, kMagenta = 0xFF00FFFFu,
                   kCyan = 0x00FFFFFFu, kWhite = 0xFFFFFFFFu;

// Screen pixels, page texels times the vertex colour, blending as the render mode sets it.
const char* const kDefault2d =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/>"
    "<var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<samplers><var name=\"s_page\" filter=\"nearest\" wrapS=\"clamp\" wrapT=\"clamp\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec4 a_pos; attribute vec2 a_uv; attribute vec4 a_color; uniform mat4 u_proj;"
    " varying vec2 v_uv; varying vec4 v_color;"
    " void main() { v_uv = a_uv; v_color = a_color; gl_Position = u_proj * vec4(a_pos.xyz, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_page; varying vec2 v_uv; varying vec4 v_color;"
    " void main() { gl_FragColor = texture2D(s_page, v_uv) * v_color; }]]></fshader>"
    "</shader></pass></technique>";

// Four 8 x 8 modules on a 32 x 8 page: red, green, blue and one of quarters (yellow top-left,
// magenta top-right, cyan bottom-left, white bottom-right).
const char* const kPageCommand =
    "convert -size 32x8 xc:red +antialias -fill '#00FF00' -draw 'rectangle 8,0 15,7' -fill blue "
    "-draw 'rectangle 16,0 23,7' -fill yellow -draw 'rectangle 24,0 27,3' -fill magenta -draw 'rectangle 28,0 31,3' "
    "-fill cyan -draw 'rectangle 24,4 27,7' -fill white -draw 'rectangle 28,4 31,7' -alpha on -orient TopLeft -depth 8 ";

// Frame 0: red at (0, 0), the quarters mirrored across at (10, 0), mirrored upside down at (20, 0)
// and turned a quarter at (30, 0) (which lands 8 to the right, at 38). Frame 1: frame 0 nested at
// (0, 20) and green at (50, 40).
testing::SpriteFileSpec FlagsSprite() {
  testing::SpriteFileSpec spec;
  spec.modules = {{0, 0, 0, 8, 8, ""}, {0, 8, 0, 8, 8, ""}, {0, 16, 0, 8, 8, ""}, {0, 24, 0, 8, 8, ""}};
  spec.frameModules = {{0, 0, 0, 0},
                       {3, 10, 0, SpriteData::kMirrorX},
                       {3, 20, 0, SpriteData::kMirrorY},
                       {3, 30, 0, SpriteData::kQuarterTurn},
                       {0, 0, 20, SpriteData::kNestedFrame},
                       {1, 50, 40, 0}};
  spec.frames = {{4, 0, 0, ""}, {2, 4, 0, ""}};
  return spec;
}

// The picture both paths must draw: 8 x 8 boxes with the colour of each quarter.
struct Box {
  const char* why;
  int x, y;
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
const Box kExpected[] = {
    {"red, unplaced", 0, 20, kRed, kRed, kRed, kRed},
    {"quarters mirrored across", 10, 20, kMagenta, kYellow, kWhite, kCyan},
    {"quarters mirrored upside down", 20, 20, kCyan, kWhite, kYellow, kMagenta},
    {"quarters turned clockwise", 38, 20, kCyan, kYellow, kWhite, kMagenta},
    {"green", 50, 40, kGreen, kGreen, kGreen, kGreen},
};

class SpriteGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    if (!video::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    ASSERT_TRUE(video::testing::Run(std::string(kPageCommand) + "'" + folder.File("sprite_flags.tga") + "'"));
    std::ofstream(folder.File("_default2d.xml")) << kDefault2d;
    std::ofstream(folder.File("flags.bsprite"), std::ios::binary) << testing::WriteSpriteFile(FlagsSprite());
    mount = stream::StreamMgr::GetInstance().Mount(String(folder.Path().c_str()), String());
    ASSERT_TRUE(mount);

    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<video::test::OffscreenWindow>(kSize);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));

    SpriteMgr::InitMaterial();
    video::Material& material = SpriteMgr::GetMaterial();
    ASSERT_EQ(material.GetPassCount(), 1u) << "the test's _default2d technique did not load";
    ASSERT_EQ(material.GetBindingCount(), 1u);
    material.GetBinding(0).mipmapping = 0;  // the page has level 0 only
    material.GetBinding(0).filter = 0;
    material.ResetKeys();
    sprites = std::make_unique<SpriteMgr>();
    sprites->SetSource(stream::CreateStreamFactory(String(folder.Path().c_str()), String("*")));
    sprite = sprites->GetSprite(String("flags"));
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->GetPageCount(), 1u);
    Sprite::SetRenderMode(0);
  }
  void TearDown() override {
    sprites.reset();
    SpriteMgr::ClearGeometryCache();
    SpriteMgr::GetMaterial().SetTechnique(video::RenderTechniquePtr());
    painter.reset();
    video::TextureLoader::DestroyInstance();
    video::RenderTechniqueMgr::GetInstance().Clear();
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
    if (mount) stream::StreamMgr::GetInstance().Unmount(mount);
    stream::StreamMgr::DestroyInstance();
  }

  void Begin() {
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
  }
  // The target as RGBA words, row 0 at the top (screen y = row); ends the frame.
  std::vector<uint32_t> Finish() {
    std::vector<uint32_t> pixels = video::test::ReadScreenWords(*driver, *window, kSize);
    driver->EndFrame();
    return pixels;
  }

  // Every box shows its quarters' colours, and exactly the boxes' pixels are covered.
  static void ExpectPicture(const std::vector<uint32_t>& pixels) {
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)]; };
    for (const Box& box : kExpected) {
      SCOPED_TRACE(box.why);
      for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
          const uint32_t expected = dy < 4 ? (dx < 4 ? box.topLeft : box.topRight)
                                           : (dx < 4 ? box.bottomLeft : box.bottomRight);
          ASSERT_EQ(at(box.x + dx, box.y + dy), expected) << "at " << box.x + dx << "," << box.y + dy;
        }
      }
    }
    int covered = 0;
    for (uint32_t pixel : pixels) covered += pixel != kBlack;
    EXPECT_EQ(covered, 5 * 64) << "pixels drawn outside the boxes";
  }

  video::testing::TempFolder folder;
  std::shared_ptr<stream::IStreamFactory> mount;
  std::unique_ptr<video::GLES20Driver> driver;
  std::unique_ptr<video::test::OffscreenWindow> window;
  std::unique_ptr<SpriteMgr> sprites;
  Sprite* sprite = nullptr;
  std::unique_ptr<video::Painter> painter;
};

TEST_F(SpriteGLTest, PainterPathDrawsNestedMirroredAndTurnedModules) {
  painter = std::make_unique<video::Painter>(5000, 4, 4);
  Begin();
  sprite->DrawFrame(*painter, 1, SpriteTransform());
  painter->Flush();
  ExpectPicture(Finish());
}

TEST_F(SpriteGLTest, BatchPathDrawsTheSamePicture) {
  Begin();
  sprite->BeginBatch(0);
  sprite->PaintModule(0, 0, 20, 0);
  sprite->PaintModule(3, 10, 20, SpriteData::kMirrorX);
  sprite->PaintModule(3, 20, 20, SpriteData::kMirrorY);
  sprite->PaintModule(3, 38, 20, SpriteData::kQuarterTurn);
  sprite->PaintModule(1, 50, 40, 0);
  const uint32_t drawn = Sprite::GetBatchesDrawn();
  sprite->Flush();
  EXPECT_EQ(Sprite::GetBatchesDrawn(), drawn + 1);
  ExpectPicture(Finish());
}

TEST_F(SpriteGLTest, BatchColourTintsAndMultiplyModeDarkens) {
  // Tinted half red through ordinary transparency over black: the red module reads back at half.
  Begin();
  sprite->SetColor(0x80FFFFFFu);
  sprite->BeginBatch(0);
  sprite->PaintModule(0, 0, 0, 0);
  sprite->Flush();
  std::vector<uint32_t> pixels = Finish();
  const uint32_t half = pixels[4 * kSize + 4];
  EXPECT_NEAR(static_cast<int>(half >> 24), 0x80, 2);
  EXPECT_EQ((half >> 8) & 0xFFFF, 0u);
  EXPECT_EQ(sprite->GetColor(), 0xFFFFFFFFu);

  // Multiply (mode 3) over black leaves black.
  Begin();
  SpriteMgr::SetRenderMode(3);
  sprite->BeginBatch(0);
  sprite->PaintModule(0, 0, 0, 0);
  sprite->Flush();
  pixels = Finish();
  EXPECT_EQ(pixels[4 * kSize + 4], kBlack);
  SpriteMgr::SetRenderMode(0);
}

}  // namespace
}  // namespace kovo
