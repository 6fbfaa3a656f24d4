// Avatar pictures drawn headless through the GL reference handler: python3 writes the avatar's
// pixels as a PPM (RGB) and a PAM-like raw RGBA file, the avatar holds them, and the screen read
// back under a translated world matrix shows them where the picture lies.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/gles20_driver.h"
#include "engine/video/tests/gl_test_env.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "libs/flinta/character.h"
#include "libs/flinta/tests/gl_render_handler.h"
#include "libs/flinta/tests/temp_folder.h"
#include "social_framework/avatar.h"

namespace {

using namespace online_bindings_test;

// The 8 by 8 picture, moved by 10 and 6, covers columns 10 to 17 and rows 6 to 13, well inside the
// 32 by 32 screen, so there is background on every side to check.
constexpr int kScreen = 32;
constexpr int kSide = 8;

// The avatar's pixels: python3 writes them (P6 for RGB, raw bytes after a "P7"-style header line
// for RGBA), and the test reads the bytes after the header back.
std::vector<uint8_t> WritePixels(const std::string& folder, int components) {
  // The component count is part of the name, so the RGB and RGBA files do not overwrite each other
  // in the shared folder.
  const std::string path = folder + "/avatar" + std::to_string(components) + ".pnm";
  // The channels vary separately, so swapped axes or channels would show. For x 3 and y 2 the
  // pixel is 96, 64, 160 with alpha 127; odd columns have alpha 127 and even ones 255. Over the 8
  // by 8 square the values stay between 0 and 255, as Python's bytes requires.
  const std::string script =
      "import sys\n"
      "side, c, path = 8, int(sys.argv[1]), sys.argv[2]\n"
      "data = bytearray()\n"
      "for y in range(side):\n"
      "    for x in range(side):\n"
      "        px = [x * 32, y * 32, 200 - x * 8 - y * 8, 255 - (x % 2) * 128]\n"
      "        data += bytes(px[:c])\n"
      "header = b'P6\\n8 8\\n255\\n' if c == 3 else b'P7\\n8 8 4\\n'\n"
      "open(path, 'wb').write(header + bytes(data))\n";
  const std::string scriptPath = folder + "/write_avatar.py";
  std::ofstream(scriptPath) << script;
  const std::string command = "python3 '" + scriptPath + "' " + std::to_string(components) + " '" + path + "'";
  // A failed command gives an empty vector, which the size assertion in the test reports.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // That is 192 bytes for RGB and 256 for RGBA. Taking them from the end of the file skips the
  // header without parsing it.
  const size_t bytes = static_cast<size_t>(kSide) * kSide * components;
  if (file.size() < bytes) return {};
  return std::vector<uint8_t>(file.end() - static_cast<std::ptrdiff_t>(bytes), file.end());
}

class FilledAvatar : public socialframework::Avatar {
 public:
  FilledAvatar(const std::vector<uint8_t>& bytes, int components) : Avatar(nullptr) {
    // The avatar needs a pixel buffer of its own, so the bytes are copied and the buffer is moved
    // into SetImage.
    socialframework::AvatarPixels pixels(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), pixels.get());
    SetImage(std::move(pixels), kSide, kSide, kSide, components);
  }
  std::string GetUrl() override { return ""; }
  void SetUrl(const std::string&) override {}

 protected:
  void DoLoad() override {}
  void DoCancelLoad() override {}
};

class AvatarPictureGLTest : public OnlineBindingsTest {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    OnlineBindingsTest::SetUp();
    driver = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(driver.get());
    window = std::make_unique<kovo::video::test::OffscreenWindow>(kScreen);
    kovo::video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    // The handler is built on the driver, so it comes after a successful Init.
    handler = std::make_unique<flinta::testing::GLRenderHandler>(*driver, kScreen);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp ended early. Without a driver the base SetUp was
    // not reached, so there is nothing to undo.
    if (driver == nullptr) return;
    OnlineBindingsTest::TearDown();
    // The handler refers to the driver and has to go before it.
    handler.reset();
    window.reset();
    driver.reset();
    kovo::video::SetCurrentDriver(nullptr);
    kovo::video::SetCurrentWindow(nullptr);
  }

  std::unique_ptr<kovo::video::GLES20Driver> driver;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window;
  std::unique_ptr<flinta::testing::GLRenderHandler> handler;
  flinta::testing::TempFolder folder;
};

TEST_F(AvatarPictureGLTest, RgbAndRgbaAvatarsReadBackAsTheirPixels) {
  constexpr int kOffsetX = 10;
  constexpr int kOffsetY = 6;
  for (int components : {3, 4}) {
    SCOPED_TRACE(components);
    const std::vector<uint8_t> bytes = WritePixels(folder.path(), components);
    ASSERT_EQ(bytes.size(), size_t(kSide) * kSide * components) << "python3 wrote no fixture";
    FilledAvatar avatar(bytes, components);
    flinta::ASValue wrapped;
    // The avatar is a local of the loop, so the wrapper only borrows it.
    CreateNativeObject(&wrapped, player.get(), kSocialPackage, "Avatar", SocialLoadablePointers("Avatar", &avatar),
                       false);
    flinta::ASValue image = CallValue(wrapped.toObject(), "GetImage", {});
    ASSERT_TRUE(image.isObject());
    auto* picture = static_cast<flinta::Character*>(image.toObject());
    flinta::Matrix moved;
    // The third column of the matrix holds the translation.
    moved.m[0][2] = kOffsetX;
    moved.m[1][2] = kOffsetY;
    picture->setMatrix(moved);
    ASSERT_TRUE(driver->BeginFrame());
    handler->clearScreen();
    picture->getDefinition()->display(picture);
    handler->flush();
    const std::vector<uint32_t> screen = handler->readScreen();
    driver->EndFrame();
    // The screen is row by row, 32 values to a row, with red in the top byte and alpha in the
    // lowest.
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * kScreen + x]; };
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const uint8_t* p = &bytes[(static_cast<size_t>(y) * kSide + x) * components];
        // RGB pictures count as opaque. For RGBA at x 3 and y 2, red 96 with alpha 127 gives 96 *
        // 127 / 255, which is 47 in whole numbers.
        const uint32_t alpha = components == 4 ? p[3] : 255;
        // Over opaque black: the colour scaled by its alpha.
        const uint32_t r = p[0] * alpha / 255, g = p[1] * alpha / 255, b = p[2] * alpha / 255;
        const uint32_t got = at(kOffsetX + x, kOffsetY + y);
        // The margin of 2 allows for rounding, since the expected value is cut down to a whole
        // number.
        EXPECT_NEAR(double(got >> 24), double(r), 2.0) << x << "," << y;
        EXPECT_NEAR(double((got >> 16) & 0xFF), double(g), 2.0) << x << "," << y;
        EXPECT_NEAR(double((got >> 8) & 0xFF), double(b), 2.0) << x << "," << y;
      }
    }
    // These are pixels 9,6 and 18,14, one step outside the left edge and the lower right corner;
    // both must still be opaque black.
    EXPECT_EQ(at(kOffsetX - 1, kOffsetY), 0x000000FFu) << "nothing left of the picture";
    EXPECT_EQ(at(kOffsetX + kSide, kOffsetY + kSide), 0x000000FFu) << "nothing past its corner";
  }
}

}  // namespace
