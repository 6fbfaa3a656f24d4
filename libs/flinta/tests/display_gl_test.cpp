// Display lists drawn through the GL reference handler on a surfaceless Mesa context and read
// back: coverage by pixel centres, depth order and the colour-transform rule; batching that
// leaves the picture as it was with fewer draw calls; a bitmap fill made by ImageMagick drawn
// 1:1 against netpbm's decoding; and a bitmap cache against the uncached drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/image_file.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/image.h"
#include "libs/flinta/root.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/gl_display_fixture.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::DisplayGLTest;
using testing::TestContainer;

// Pictures read back are kSize by kSize words, row by row from the top, so pixel (x, y) is at y *
// kSize + x.
constexpr int kSize = 32;
constexpr uint32_t kBlack = testing::kOpaqueBlack;
using testing::word;

TEST_F(DisplayGLTest, RectanglesCoverThePixelsTheirMappedCornersEnclose) {
  struct Case {
    const char* why;
    Matrix matrix;
    CxForm cxform;
    RGBA color;
    // Inside the mapped rectangle (x0, x1, y0, y1) the colour, black elsewhere.
    Rect covered;
    RGBA expected;
  };
  // Each row of m is one channel: column 0 multiplies, column 1 is added afterwards. For the
  // colour {200, 150, 100} this gives red 200 * 0.5 = 100, green 150 * 2 = 300, clamped to 255,
  // and blue 100 + 40 = 140.
  CxForm half;
  half.m[0][0] = 0.5f;
  half.m[1][0] = 2;
  half.m[2][1] = 40;
  // A quarter turn takes (x, y) to (-y, x), so the 8 by 4 rectangle lands on x from -4 to 0 and y
  // from 0 to 8. The translation of 20 brings it back into the picture, at x 16 to 20.
  Matrix rotated;
  rotated.setScaleRotation(1, 1, static_cast<float>(M_PI / 2));
  rotated.m[0][2] = 20;
  // The half-pixel case shows the coverage rule: 0 to 8 moved by 2.3 spans 2.3 to 10.3, which
  // holds the centres 2.5 to 9.5, so pixels 2 to 9. Vertically 0.7 to 4.7 leaves out the centre
  // 0.5 and keeps 1.5 to 4.5, so rows 1 to 4.
  const Case cases[] = {
      {"a translation", translation(3, 5), CxForm(), {255, 0, 0, 255}, {3, 11, 5, 9}, {255, 0, 0, 255}},
      {"a half-pixel translation takes the pixels whose centres it covers", translation(2.3f, 0.7f), CxForm(),
       {0, 255, 0, 255}, {2, 10, 1, 5}, {0, 255, 0, 255}},
      {"a scale", scale(2, 3), CxForm(), {0, 0, 255, 255}, {0, 16, 0, 12}, {0, 0, 255, 255}},
      {"a quarter turn", rotated, CxForm(), {9, 9, 9, 255}, {16, 20, 0, 8}, {9, 9, 9, 255}},
      {"a colour transform: multiply, then add, clamped", Matrix(), half, {200, 150, 100, 255}, {0, 8, 0, 4},
       {100, 255, 140, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<TestContainer> root(new TestContainer(player.get()));
    smart_ptr<Character> r = rect({0, 8, 0, 4}, "r", c.color);
    root->list.add(r.get(), 1, false, &c.cxform, &c.matrix, nullptr, 0, 0);
    const std::vector<uint32_t> pixels = draw(root.get());
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // The maximum bounds are exclusive: with x_max 11 the last coloured column is 10.
        const bool in = x >= c.covered.x_min && x < c.covered.x_max && y >= c.covered.y_min && y < c.covered.y_max;
        const uint32_t want = in ? word(c.expected) : kBlack;
        // The counter moves only on a mismatch, because && stops before it otherwise. The first
        // three wrong pixels are reported and the rest stay quiet, so a shifted picture does not
        // flood the log.
        if (pixels[y * kSize + x] != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixels[y * kSize + x] << " not " << want;
        }
      }
    }
  }
}

// The added red sits on the root alone and the two rectangles have no transform of their own, so
// red 100 in the picture can only have come down from the parent.
TEST_F(DisplayGLTest, HigherDepthsDrawOverLowerOnesThroughNestedColourTransforms) {
  smart_ptr<TestContainer> root(new TestContainer(player.get()));
  CxForm redder;
  redder.m[0][1] = 100;
  root->setCxForm(redder);
  smart_ptr<Character> low = rect({0, 10, 0, 10}, "low", {0, 0, 200, 255});
  smart_ptr<Character> high = rect({5, 15, 5, 15}, "high", {0, 200, 0, 255});
  // The higher depth is added first on purpose. Drawing in insertion order would put the low
  // rectangle on top, and the overlap check at (7, 7) would fail.
  root->list.add(high.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
  root->list.add(low.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  const std::vector<uint32_t> pixels = draw(root.get());
  EXPECT_EQ(pixels[2 * kSize + 2], word({100, 0, 200, 255}));
  EXPECT_EQ(pixels[7 * kSize + 7], word({100, 200, 0, 255})) << "the overlap shows the higher depth";
  EXPECT_EQ(pixels[12 * kSize + 12], word({100, 200, 0, 255}));
  EXPECT_EQ(pixels[20 * kSize + 20], kBlack);
}

TEST_F(DisplayGLTest, BatchingLeavesThePictureAsItWasWithFewerDrawCalls) {
  smart_ptr<BitmapInfo> bitmaps[2] = {handler->makeSolidBitmap(4, 4, {250, 20, 20, 255}, "a"),
                                      handler->makeSolidBitmap(4, 4, {20, 20, 250, 255}, "b")};
  smart_ptr<TestContainer> root(new TestContainer(player.get()));
  std::vector<smart_ptr<Character>> keep;
  // A fixed seed gives the same 60 quads on each run. The generator relies on unsigned 32-bit
  // wrap-around, which C++ defines.
  uint32_t seed = 12345;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The remainder is 0 to 27, so a quad 4 wide ends at 31 at the latest and stays inside the
    // 32-pixel picture. Whole coordinates keep the edges away from pixel centres.
    const float x = static_cast<float>((seed >> 8) % 28);
    const float y = static_cast<float>((seed >> 16) % 28);
    // The texture is picked by a bit of the seed, so quads with both bitmaps are mixed through the
    // depths. Batching must not reorder them where they overlap.
    keep.push_back(rect({x, x + 4, y, y + 4}, "q", {}, bitmaps[(seed >> 4) % 2].get()));
    // Each quad has its own depth, which fixes the painting order that both passes have to show.
    root->list.add(keep.back().get(), i + 1, false, nullptr, nullptr, nullptr, 0, 0);
  }
  const std::vector<uint32_t> batched = draw(root.get());
  // Kept in a local, since the handler's counters are zeroed before the second pass and the two
  // counts are compared at the end.
  const int batchedCalls = handler->drawCalls;
  // All 60 quads were asked for, so a lower number of draw calls comes from joining them and not
  // from leaving some out.
  ASSERT_EQ(handler->drawRequests, 60);

  handler->drawCalls = 0;
  handler->drawRequests = 0;
  // The switch is shared by all RectDef objects, not held by this test's quads. It goes back to
  // false right after the draw, or later tests would run unbatched too.
  testing::RectDef::immediate() = true;
  const std::vector<uint32_t> immediate = draw(root.get());
  testing::RectDef::immediate() = false;
  EXPECT_EQ(handler->drawRequests, 60);
  int different = 0, covered = 0;
  // Two black pictures would also be equal, so the covered pixels are counted along with the
  // differing ones and must be above zero.
  for (int i = 0; i < kSize * kSize; ++i) {
    different += batched[i] != immediate[i];
    covered += batched[i] != kBlack;
  }
  EXPECT_EQ(different, 0);
  EXPECT_GT(covered, 0);
  EXPECT_LT(batchedCalls, handler->drawCalls);
}

// The RGB pixels of a PNG as netpbm's pngtopnm decodes them (binary PPM); empty on failure.
std::vector<uint8_t> netpbmRgb(const std::string& png, const std::string& ppm, int* width, int* height) {
  // A missing pngtopnm and a file it cannot decode both end in a non-zero status, and the caller
  // gets the same empty vector for either.
  if (std::system(("pngtopnm '" + png + "' > '" + ppm + "' 2>/dev/null").c_str()) != 0) return {};
  FILE* file = std::fopen(ppm.c_str(), "rb");
  if (!file) return {};
  int maxValue = 0;
  std::vector<uint8_t> rgb;
  // The header ends with a single whitespace byte, which fgetc takes. A trailing blank in the
  // format would skip further bytes as well whenever the first pixel bytes happened to be
  // whitespace values such as 10 or 32. A maximum of 255 means one byte per channel, which the
  // size below relies on.
  if (std::fscanf(file, "P6 %d %d %d", width, height, &maxValue) == 3 && maxValue == 255 && std::fgetc(file) != EOF) {
    rgb.resize(static_cast<size_t>(*width) * *height * 3);
    // A short read empties the result, so the caller gets either the whole picture or nothing.
    if (std::fread(rgb.data(), 1, rgb.size(), file) != rgb.size()) rgb.clear();
  }
  std::fclose(file);
  return rgb;
}

// Two decoders read the same file: netpbm gives the reference, and the engine's DecodedImage feeds
// the texture. A match covers decoding, upload and drawing together.
TEST_F(DisplayGLTest, ImageMagickGradientDrawnOneToOneEqualsNetpbmsPixels) {
  testing::TempFolder folder;
  const std::string png = folder / "gradient.png";
  if (std::system(("convert -size 16x16 gradient:red-blue '" + png + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  int width = 0, height = 0;
  const std::vector<uint8_t> reference = netpbmRgb(png, folder / "gradient.ppm", &width, &height);
  if (reference.empty()) GTEST_SKIP() << "netpbm's pngtopnm is not installed";
  ASSERT_EQ(width, 16);
  ASSERT_EQ(height, 16);

  const std::vector<uint8_t> bytes = folder.read("gradient.png");
  kovo::video::DecodedImage image;
  ASSERT_TRUE(image.Decode(bytes.data(), bytes.size()));
  ASSERT_EQ(image.GetWidth(), 16);
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 16 * 16; ++i) {
    const uint8_t* p = image.GetPixels() + i * image.GetComponents();
    // Pixels are widened to four channels. A one-component value of 90 becomes 90, 90, 90, 255,
    // and three components get alpha 255.
    rgba.insert(rgba.end(), {p[0], p[image.GetComponents() > 1 ? 1 : 0], p[image.GetComponents() > 2 ? 2 : 0],
                             image.GetComponents() == 4 ? p[3] : uint8_t{255}});
  }
  smart_ptr<BitmapInfo> bitmap = handler->makeBitmap(16, 16, rgba.data(), "gradient");
  smart_ptr<TestContainer> root(new TestContainer(player.get()));
  // Rectangle and bitmap are both 16 by 16 and the translation is in whole pixels, so each texel
  // falls on exactly one pixel. A scale or a fractional offset would break the one-to-one
  // comparison.
  smart_ptr<Character> r = rect({0, 16, 0, 16}, "png", {}, bitmap.get());
  const Matrix at = translation(5, 9);
  root->list.add(r.get(), 1, false, nullptr, &at, nullptr, 0, 0);
  const std::vector<uint32_t> pixels = draw(root.get());
  int wrong = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = &reference[(y * 16 + x) * 3];
      const uint32_t want = word({p[0], p[1], p[2], 255});
      // The translation (5, 9) puts texel (0, 0) at pixel (5, 9) and texel (15, 15) at (20, 24).
      const uint32_t got = pixels[(y + 9) * kSize + x + 5];
      if (got != want && wrong++ < 3) ADD_FAILURE() << "texel " << x << "," << y << ": " << std::hex << got;
    }
  }
  // Two pixels just outside the bitmap: (5, 8) is one row above its first, and (21, 9) one column
  // past its last, 20.
  EXPECT_EQ(pixels[8 * kSize + 5], kBlack) << "nothing above the bitmap";
  EXPECT_EQ(pixels[9 * kSize + 21], kBlack) << "nothing right of it";
}

// A host that loads PNG files as the player's RGBA images.
class PngHost : public testing::RecordingHost {
 public:
  // Gives null for a file that cannot be opened or decoded, and then leaves width and height
  // unwritten. The returned pointer is borrowed: the host keeps the image in its list, so it is
  // valid as long as the host lives.
  void* loadImage(const char* name, int* width, int* height) override {
    FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    // Reads in blocks until fread returns 0, so the size need not be known beforehand and an empty
    // file simply gives no bytes.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    kovo::video::DecodedImage decoded;
    if (!decoded.Decode(bytes.data(), bytes.size())) return nullptr;
    images.emplace_back(createImageRGBA(decoded.GetWidth(), decoded.GetHeight()));
    ImageRGBA* image = images.back().get();
    const int components = decoded.GetComponents();
    for (int y = 0; y < decoded.GetHeight(); ++y) {
      for (int x = 0; x < decoded.GetWidth(); ++x) {
        const uint8_t* p = decoded.GetPixels() + (static_cast<size_t>(y) * decoded.GetWidth() + x) * components;
        image->setPixel(x, y, p[0], p[components > 1 ? 1 : 0], p[components > 2 ? 2 : 0], components == 4 ? p[3] : 255);
      }
    }
    *width = image->width();
    *height = image->height();
    return image;
  }
  // Owns the images handed out by loadImage. Moving the unique_ptrs when the vector grows does not
  // move the images themselves.
  std::vector<std::unique_ptr<ImageRGBA>> images;
};

// A Loader given an ImageMagick PNG shows it as a Bitmap on the next update: drawn, its pixels
// are netpbm's decoding of the file.
TEST_F(DisplayGLTest, ALoadedPngShowsAsABitmapOfItsPixels) {
  testing::TempFolder folder;
  const std::string png = folder / "plasma.png";
  if (std::system(("convert -size 12x10 gradient:yellow-navy -swirl 90 -depth 8 '" + png + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  int width = 0, height = 0;
  const std::vector<uint8_t> reference = netpbmRgb(png, folder / "plasma.ppm", &width, &height);
  if (reference.empty()) GTEST_SKIP() << "netpbm's pngtopnm is not installed";
  testing::SwfMovie movie;
  // A SWF tag header holds the tag code above a six-bit length, so 1 << 6 is tag 1, ShowFrame,
  // with no body: a movie of one empty frame.
  movie.tags.u16(1 << 6);
  const testing::Bytes bytes = movie.build(false);
  folder.write("main.swf", bytes);
  smart_ptr<Root> root(player->createRoot((folder / "main.swf").c_str()));
  ASSERT_NE(root.get(), nullptr);
  // The root must be in place before the load, because its loader manager is the one that serves
  // the request below.
  player->setRoot(root.get());
  std::vector<uint32_t> pixels;
  {
    // Declared first in the block, so destroyed last: the reference to the loader goes before the
    // images this host owns. The pixels are declared outside the block and outlive both.
    PngHost images;
    smart_ptr<ASObject> made(player->as3Engine().createObject(String("flash.display"), String("Loader")));
    // The class is checked before the cast below, which has no check of its own.
    ASSERT_TRUE(made && made->is(kClassLoader));
    auto* loader = static_cast<ASLoader*>(made.get());
    loader->load(String(png.c_str()));
    EXPECT_EQ(loader->content(), nullptr) << "not before the next update";
    // load() only queues the request. The content appears when the root's loader manager processes
    // it, which the test does by hand in place of a player update.
    root->loaderManager().processRequests();
    ASSERT_TRUE(loader->content() && loader->content()->is(kClassBitmap));
    Matrix at = translation(3, 4);
    // The loader is drawn directly, without a display list to place it, so its matrix is set on
    // the object and its world matrix brought up to date before the draw.
    loader->setMatrix(at);
    loader->updateWorldMatrix();
    pixels = draw(loader);
  }
  // The PNG host died with the block, so the log host is installed again before the player lets go
  // of its root.
  setHostInterface(&logHost());
  player->setRoot(nullptr);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &reference[(static_cast<size_t>(y) * width + x) * 3];
      const uint32_t want = word({p[0], p[1], p[2], 255});
      // Here the name means the pixel reader again; inside the block above, the matrix of the same
      // name hides it.
      const uint32_t got = at(pixels, x + 3, y + 4);
      if (got != want && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " against " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(at(pixels, 2, 4), kBlack) << "nothing left of the bitmap";
}

// A clip drawn by the ActionScript 2 drawing methods (called by name, as the game calls them) reads
// back, away from the shapes' edges, as ImageMagick draws the same rectangle and triangle.
TEST_F(DisplayGLTest, TheActionScript2DrawingMethodsReadBackAsImageMagicksPicture) {
  testing::TempFolder folder;
  const std::string png = folder / "drawn.png";
  // ImageMagick's rectangle includes both corner pixels, so 2,3 to 13,10 fills columns 2 to 13 and
  // rows 3 to 10. The drawing methods take edges, hence 14 and 11 below for the same area.
  // +antialias turns smoothing off, so the reference has plain colours.
  const std::string convert = "convert -size 32x32 xc:black +antialias -fill '#ff8000' -draw 'rectangle 2,3 13,10' "
                              "-fill '#0040ff' -draw 'polygon 16,4 30,4 16,28' -depth 8 '" + png + "' 2>/dev/null";
  if (std::system(convert.c_str()) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  int width = 0, height = 0;
  const std::vector<uint8_t> reference = netpbmRgb(png, folder / "drawn.ppm", &width, &height);
  if (reference.empty()) GTEST_SKIP() << "netpbm's pngtopnm is not installed";
  ASSERT_EQ(width, kSize);
  smart_ptr<Sprite> clip(player->createSpriteInstance());
  auto run = [&](const char* method, std::vector<ASValue> args) { testing::callMember(player.get(), clip.get(), method, args); };
  auto n = [](double v) { return ASValue(v); };
  // The alpha here is a percentage, so 100 is opaque. The blue fill leaves it out and is compared
  // with an opaque reference as well.
  run("beginFill", {n(0xFF8000), n(100)});
  run("moveTo", {n(2), n(3)});
  run("lineTo", {n(14), n(3)});
  run("lineTo", {n(14), n(11)});
  run("lineTo", {n(2), n(11)});
  run("lineTo", {n(2), n(3)});
  run("endFill", {});
  run("beginFill", {n(0x0040FF)});
  run("moveTo", {n(16), n(4)});
  run("lineTo", {n(31), n(4)});
  // The triangle has no line back to (16, 4), so its picture depends on the fill closing the shape
  // by itself, unlike the rectangle above.
  run("lineTo", {n(16), n(29)});
  run("endFill", {});
  const std::vector<uint32_t> pixels = draw(clip.get());
  auto ref = [&](int x, int y) {
    const uint8_t* p = &reference[(static_cast<size_t>(y) * kSize + x) * 3];
    return word({p[0], p[1], p[2], 255});
  };
  int compared = 0, wrong = 0;
  // The outermost pixels are left out so that the three by three neighbourhood stays inside the
  // picture.
  for (int y = 1; y < kSize - 1; ++y) {
    for (int x = 1; x < kSize - 1; ++x) {
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy) {
        // A pixel counts as an edge when any of its eight neighbours differs in the reference.
        // Pixel (2, 5) is skipped because (1, 5) is black, while (3, 5) is compared. Different
        // rounding along the slanted side therefore does not matter.
        for (int dx = -1; dx <= 1; ++dx) edge = edge || ref(x + dx, y + dy) != ref(x, y);
      }
      if (edge) continue;
      ++compared;
      if (at(pixels, x, y) != ref(x, y) && wrong++ < 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << at(pixels, x, y) << " against " << ref(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Of the 900 inner pixels more than 500 must have been compared, so zero wrong pixels cannot
  // come from skipping nearly all of them.
  EXPECT_GT(compared, 500);
}

TEST_F(DisplayGLTest, BitmapCacheReadsBackEqualToTheUncachedDrawing) {
  struct Case {
    const char* why;
    Matrix placement;
  };
  // Both placements are whole pixels, so the cached picture can be put back texel on pixel and
  // compared exactly.
  const Case cases[] = {
      {"at the origin", Matrix()},
      {"moved by whole pixels", translation(6, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<TestContainer> root(new TestContainer(player.get()));
    smart_ptr<TestContainer> group(new TestContainer(player.get(), root.get(), "group"));
    // The rectangles overlap from x 4 to 10 and y 3 to 6, so the cache has to keep the depth order
    // inside the group too.
    smart_ptr<Character> a = rect({0, 10, 0, 6}, "a", {200, 40, 0, 255});
    smart_ptr<Character> b = rect({4, 14, 3, 12}, "b", {0, 90, 220, 255});
    group->list.add(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    group->list.add(b.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
    root->list.add(group.get(), 1, false, nullptr, &c.placement, nullptr, 0, 0);
    // The reference comes from the same tree before the property is set, so the cache is the sole
    // difference between the two draws.
    const std::vector<uint32_t> uncached = draw(root.get());

    group->setStandardMember(kMemberCacheAsBitmap, ASValue(true));
    // Cleared so that the search below sees the second draw's calls alone.
    handler->calls.clear();
    const std::vector<uint32_t> cached = draw(root.get());
    bool drewIntoCache = false;
    for (const std::string& call : handler->calls) drewIntoCache = drewIntoCache || call == "setRenderTarget BitmapCache";
    // A group that ignored the property would draw the same pixels as before and pass the
    // comparison, so the switch to the cache's render target is checked separately.
    EXPECT_TRUE(drewIntoCache) << "the group was not drawn through its cache";
    int different = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
      if (cached[i] != uncached[i] && different++ < 3) {
        ADD_FAILURE() << "pixel " << i % kSize << "," << i / kSize << ": " << std::hex << cached[i] << " not "
                      << uncached[i];
      }
    }
  }
}

}  // namespace
}  // namespace flinta
