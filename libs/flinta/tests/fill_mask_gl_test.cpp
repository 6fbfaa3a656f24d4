// Fills, blending and masks drawn through the GL reference handler and read back: bitmap fills
// of shapes with their fill matrix in texels, repeated or clamped by the style's wrap mode;
// linear and radial gradient bitmaps under their gradient matrices; blend modes reaching the
// handler through the queue; stencil masks of mask layers, nested across containers; and a
// cached character drawn through its cached mask against the same scene drawn with the stencil.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/shape.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/gl_display_fixture.h"
#include "libs/flinta/tests/shape_test_support.h"

namespace flinta {
namespace {

using testing::addPath;
using testing::DisplayGLTest;
using testing::kOpaqueBlack;
using testing::squarePath;
using testing::TestContainer;
using testing::word;

// squarePath is given its side in twips, twenty to a pixel, while the tests think in pixels: a
// side of 32 pixels is passed on as 640.
constexpr float kTwips = 20.0f;

// Compares every pixel with the expected one, naming the first few that differ; pixels for which
// expected answers 0 are not checked.
void expectPixels(const DisplayGLTest& test, const std::vector<uint32_t>& pixels,
                  const std::function<uint32_t(int, int)>& expected, int tolerance = 0) {
  int wrong = 0;
  for (int y = 0; y < test.size; ++y) {
    for (int x = 0; x < test.size; ++x) {
      // The colours expected here are opaque, so their words are not 0 and that value is free to
      // mark a pixel as unchecked.
      const uint32_t want = expected(x, y);
      if (want == 0) continue;
      const uint32_t got = test.at(pixels, x, y);
      bool close = true;
      for (int shift = 0; shift < 32; shift += 8) {
        // Each of the four bytes is compared by itself, so the tolerance holds per channel and a
        // difference cannot carry into the next one. The bytes become int before the subtraction
        // because an unsigned difference would wrap: 58 against 59 must count as 1.
        close = close && std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255)) <= tolerance;
      }
      // The increment runs only for a pixel that is not close, so wrong counts all bad pixels
      // while just the first four are printed. The check after the loops then reports the total.
      if (!close && wrong++ < 4) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " not " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

class FillMaskGLTest : public DisplayGLTest {
 protected:
  // A square shape of side pixels at the origin filled with the given style.
  smart_ptr<Character> filledSquare(const FillStyle& style, float side) {
    smart_ptr<ShapeCharacterDef> shape = new ShapeCharacterDef(player.get());
    shape->fillStyles().push_back(style);
    addPath(shape.get(), squarePath(0, 0, side * kTwips, 1));
    // The bounds are worked out from the paths, so this has to come after addPath.
    shape->setBounds(shape->boundsFromPaths());
    shapes.push_back(shape);
    return shape->createCharacterInstance(stage.get(), 1);
  }
  // Holds a reference to each definition until the fixture goes, so a shape made in one pass of a
  // case loop outlives that pass.
  std::vector<smart_ptr<ShapeCharacterDef>> shapes;
};

// A 4 x 4 bitmap whose texel (u, v) has red 40 u + 10 and green 40 v + 10.
RGBA texelColor(int u, int v) { return RGBA{static_cast<uint8_t>(40 * u + 10), static_cast<uint8_t>(40 * v + 10), 99, 255}; }

// Each case draws a 20 pixel square over a 4 texel bitmap and works out, from the pixel's centre
// and the case's wrap function, which texel must show. Every texel has its own red and green, so a
// wrong column or row is seen as a wrong colour. No tolerance is given: the bytes must match
// exactly.
TEST_F(FillMaskGLTest, BitmapFillsMapToTexelsAndRepeatOrClampByWrapMode) {
  std::vector<uint8_t> rgba;
  for (int v = 0; v < 4; ++v) {
    for (int u = 0; u < 4; ++u) {
      const RGBA c = texelColor(u, v);
      // Texels go in row by row with u running fastest, four bytes each. Texel (2, 1) starts at
      // byte 4 * (4 * 1 + 2) = 24 and has red 90 and green 50.
      rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    }
  }
  smart_ptr<BitmapInfo> bitmap = handler->makeBitmap(4, 4, rgba.data(), "tiles");
  smart_ptr<BitmapCharacterDef> bitmapDef = new BitmapCharacterDef(player.get(), bitmap.get());
  // In C++ the remainder of a negative number is negative, hence the second step: -1 gives -1,
  // then 3, the last texel of the tile before.
  auto repeat = [](int t) { return ((t % 4) + 4) % 4; };
  auto clamp = [](int t) { return std::clamp(t, 0, 3); };
  struct Case {
    const char* why;
    FillStyle::Type type;
    // This goes on the diagonal of the bitmap matrix, which leads from pixels of the shape to
    // texels and not the other way round. At 0.5, pixel 5 has its centre at 5.5 and so reads 2.75,
    // texel 2.
    float texelsPerPixel;
    std::function<int(int)> wrap;
  };
  // The square is wider than the bitmap in every case, which is what tells the wrap modes apart.
  // At one texel a pixel, column 5 of the square shows texel 1 when repeated and texel 3 when
  // clamped.
  const Case cases[] = {
      {"repeating without smoothing: wrap mode 0 repeats", FillStyle::kBitmapRepeatHard, 1, repeat},
      {"a fill matrix of half a texel a pixel spreads each texel over 2 x 2 pixels", FillStyle::kBitmapRepeatHard,
       0.5f, repeat},
      {"clipped without smoothing: wrap mode 1 clamps to the edge texels", FillStyle::kBitmapClipHard, 1, clamp},
      {"clipped", FillStyle::kBitmapClip, 1, clamp},
      {"repeating with smoothing also sets wrap mode 1", FillStyle::kBitmapRepeat, 1, clamp},
  };
  // Not a multiple of 4, so texels counted from the stage's origin instead of the shape's would
  // show: the square's first column must be texel 0, where the stage's count would give texel 3.
  const int offset = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FillStyle style;
    style.type = c.type;
    style.bitmapCharacter = bitmapDef;
    style.bitmapMatrix.m[0][0] = style.bitmapMatrix.m[1][1] = c.texelsPerPixel;
    smart_ptr<Character> square = filledSquare(style, 20);
    square->setMatrix(translation(offset, offset));
    const std::vector<uint32_t> pixels = draw(square.get());
    expectPixels(*this, pixels, [&](int x, int y) -> uint32_t {
      const bool inside = x >= offset && x < offset + 20 && y >= offset && y < offset + 20;
      if (!inside) return kOpaqueBlack;
      const int u = static_cast<int>(std::floor((x - offset + 0.5f) * c.texelsPerPixel));
      const int v = static_cast<int>(std::floor((y - offset + 0.5f) * c.texelsPerPixel));
      return word(texelColor(c.wrap(u), c.wrap(v)));
    });
  }
}

// The expected colours come from the style's own sampleGradient. What is tested is therefore which
// texel of the gradient bitmap each pixel gets, not how the colours between two stops are mixed.
TEST_F(FillMaskGLTest, GradientBitmapsFollowTheirGradientMatricesInTexels) {
  struct Case {
    const char* why;
    FillStyle::Type type;
    Matrix gradientMatrix;
    // The gradient bitmap's texel at the centre of pixel (x, y).
    std::function<int(FillStyle&, int, int)> ratio;
  };
  Matrix linear;
  // Eight texels a pixel spread the 256 columns over the square's 32 pixels. The centre of pixel
  // 31 falls on 8 * 31.5 = 252, still inside the bitmap. Only the x scale matters, as all rows are
  // alike.
  linear.m[0][0] = 8;
  Matrix past;
  // Twice as steep, so the columns run out halfway: pixel 15 reads column 248, and pixel 16 would
  // read 264 and gets 255.
  past.m[0][0] = 16;
  Matrix radial;
  radial.m[0][0] = radial.m[1][1] = 2;
  auto radialRatio = [](int x, int y) {
    // With two texels a pixel, the centre of pixel x falls on texel 2 x + 1, and 31.5 is the
    // middle of the indices 0 to 63. Pixel (15, 15) is 0.022 of a radius from the centre and gives
    // ratio 5. The corner (0, 0) is 1.37 radii away, which would give 349 and is held at 255.
    const double c = 31.5, dx = (2 * x + 1 - c) / c, dy = (2 * y + 1 - c) / c;
    return std::min(255, static_cast<int>(std::floor(std::sqrt(dx * dx + dy * dy) * 255.5)));
  };
  const Case cases[] = {
      {"linear: column u = 8 x + 4 at pixel centres, every row alike", FillStyle::kLinearGradient, linear,
       [](FillStyle&, int x, int) { return 8 * x + 4; }},
      {"linear past the gradient square: clamped to the last column", FillStyle::kLinearGradient, past,
       [](FillStyle&, int x, int) { return std::min(255, 16 * x + 8); }},
      {"radial: texel (2 x + 1, 2 y + 1) of the 64 x 64 bitmap", FillStyle::kRadialGradient, radial,
       [&](FillStyle&, int x, int y) { return radialRatio(x, y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FillStyle style;
    style.type = c.type;
    style.gradients.push_back({0, {255, 0, 0, 255}});
    style.gradients.push_back({128, {0, 255, 40, 255}});
    style.gradients.push_back({255, {20, 0, 255, 255}});
    style.gradientMatrix = c.gradientMatrix;
    smart_ptr<Character> square = filledSquare(style, 32);
    const std::vector<uint32_t> pixels = draw(square.get());
    expectPixels(*this, pixels, [&](int x, int y) { return word(style.sampleGradient(c.ratio(style, x, y))); });
  }
}

// A container that draws its list under a blend mode, as the display containers do.
class BlendedContainer : public TestContainer {
 public:
  BlendedContainer(Player* player, int mode) : TestContainer(player), mode_(mode) {}
  // The mode is set in two places, the handler's stack and its state, before the children are
  // drawn, and both are put back afterwards. Without that, siblings drawn later would still be
  // under this container's mode.
  void display() override {
    RenderHandler* handler = getRenderHandler();
    const int saved = handler->state().blendMode;
    handler->pushBlendMode(mode_);
    handler->state().blendMode = mode_;
    TestContainer::display();
    handler->state().blendMode = saved;
    handler->popBlendMode();
  }

 private:
  int mode_;
};

// Only the upper rectangle sits in the blended container; the lower one is in the root at a
// smaller depth, so it is already in the frame when the mode takes effect. The two overlap in the
// pixels from 10 to 19 both ways, and that is where the case's colour is expected.
TEST_F(FillMaskGLTest, BlendModesComposeWithWhatIsBelow) {
  // Source (200, 100, 50) over (100, 150, 200), in bytes.
  struct Case {
    const char* why;
    int mode;
    // Worked out per channel on a scale of 255. Multiply gives 200 * 100 / 255 = 78.4 for red, and
    // screen gives 200 + 100 - 78.4 = 221.6. Add would reach 300 and stops at 255, and subtract
    // would reach -100 and stops at 0.
    RGBA expected;
    // Lighten and darken are passed over without a failure when the handler reports no min and max
    // blending.
    bool needsMinMax;
  };
  const Case cases[] = {
      {"normal", 0, {200, 100, 50, 255}, false},
      {"layer draws as normal", 2, {200, 100, 50, 255}, false},
      {"multiply: s d", testing::kBlendMultiply, {78, 59, 39, 255}, false},
      {"screen: s + d - s d", testing::kBlendScreen, {222, 191, 211, 255}, false},
      {"lighten: the larger", testing::kBlendLighten, {200, 150, 200, 255}, true},
      {"darken: the smaller", testing::kBlendDarken, {100, 100, 50, 255}, true},
      {"add, saturated", testing::kBlendAdd, {255, 250, 250, 255}, false},
      {"subtract: d - s, not below 0", testing::kBlendSubtract, {0, 50, 150, 255}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needsMinMax && !handler->hasMinMaxBlending()) continue;
    smart_ptr<TestContainer> root(new TestContainer(player.get()));
    smart_ptr<BlendedContainer> layer(new BlendedContainer(player.get(), c.mode));
    smart_ptr<Character> below = rect({0, 20, 0, 20}, "below", {100, 150, 200, 255});
    smart_ptr<Character> above = rect({10, 30, 10, 30}, "above", {200, 100, 50, 255});
    layer->list.add(above.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    root->list.add(below.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    root->list.add(layer.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
    const std::vector<uint32_t> pixels = draw(root.get());
    expectPixels(*this, pixels, [&](int x, int y) -> uint32_t {
      const bool inBelow = x < 20 && y < 20, inAbove = x >= 10 && y >= 10 && x < 30 && y < 30;
      if (inBelow && inAbove) return word(c.expected);
      if (inAbove) return 0;  // over black: not what this case is about
      return inBelow ? word({100, 150, 200, 255}) : kOpaqueBlack;
    }, 1);
    // The last recorded draw is the upper rectangle's. Layer and normal give the same pixels, so
    // only this check shows that the mode's number arrived with the draw.
    EXPECT_EQ(handler->draws.back().blend, c.mode);
  }
}

// The diamond a 16 x 16 square turned by 45 degrees about its centre makes at (16, 16): a mask
// that a clip rectangle cannot stand for.
constexpr float kDiamondRadius = 11.3137085f;  // 8 * sqrt(2)

Matrix diamondPlacement() {
  Matrix m;
  m.setScaleRotation(1, 1, static_cast<float>(M_PI / 4));
  // The centre is taken while the matrix still only turns, and the translation set next carries
  // exactly that point to (16, 16). Setting the translation first would count it twice.
  const Point centre = m.transform(Point{8, 8});
  m.m[0][2] = 16 - centre.x;
  m.m[1][2] = 16 - centre.y;
  return m;
}

// Inside (1), outside (-1) or too near the outline to tell (0), for a pixel's centre.
int diamondSide(int x, int y) {
  // The sum of the two axis distances is constant along a diamond's outline. Pixel (16, 16) gives
  // 0.5 + 0.5 - 11.31 = -10.31 and is inside; pixel (24, 18) gives 8.5 + 2.5 - 11.31 = -0.31 and
  // is left open, as edge pixels depend on rasterising.
  const float d = std::fabs(x + 0.5f - 16) + std::fabs(y + 0.5f - 16) - kDiamondRadius;
  return d < -1.0f ? 1 : d > 1.0f ? -1 : 0;
}

// Each scene is built just before it is drawn, compared with its picture, and then checked for
// balanced mask calls.
TEST_F(FillMaskGLTest, MaskLayersClipToTheirShapesThroughTheStencil) {
  const RGBA red{220, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 230, 255};
  const Matrix diamond = diamondPlacement();
  struct Case {
    const char* why;
    std::function<smart_ptr<TestContainer>()> scene;
    std::function<uint32_t(int, int)> expected;
  };
  // Holds the characters of the scene being run. A scene returns only its root, and the next
  // scene's assignment replaces the whole set.
  std::vector<smart_ptr<Character>> keep;
  const Case cases[] = {
      {"one mask layer: the content shows inside the diamond only; after its range, nothing is clipped",
       [&] {
         smart_ptr<TestContainer> root(new TestContainer(player.get()));
         keep = {rect({0, 16, 0, 16}, "mask"), rect({0, 32, 0, 32}, "content", red), rect({0, 32, 30, 32}, "after", blue)};
         // The last argument is the depth up to which this layer masks: with 2, the content at
         // depth 2 is clipped and the strip at depth 3 is not.
         root->list.add(keep[0].get(), 1, false, nullptr, &diamond, nullptr, 0, 2);
         root->list.add(keep[1].get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
         root->list.add(keep[2].get(), 3, false, nullptr, nullptr, nullptr, 0, 0);
         return root;
       },
       [&](int x, int y) -> uint32_t {
         // The diamond ends near y = 27.3, so the strip from 30 down lies wholly outside it. Blue
         // there proves that the clipping has ended.
         if (y >= 30) return word(blue);
         const int side = diamondSide(x, y);
         return side > 0 ? word(red) : side < 0 ? kOpaqueBlack : 0;
       }},
      {"a mask inside a masked container: both clip; after the inner one ends the outer one clips again",
       [&] {
         smart_ptr<TestContainer> root(new TestContainer(player.get()));
         smart_ptr<TestContainer> group(new TestContainer(player.get()));
         keep = {rect({0, 16, 0, 16}, "outer"), group,
                 rect({16, 32, 0, 32}, "inner"), rect({0, 32, 0, 32}, "both", red),
                 rect({0, 15, 0, 32}, "outerOnly", green), rect({0, 32, 30, 32}, "after", blue)};
         root->list.add(keep[0].get(), 1, false, nullptr, &diamond, nullptr, 0, 2);
         root->list.add(group.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
         // Depths count within the group's own list, so this mask covers the red content at 2 but
         // not the green one at 3, while the outer mask covers the group as a whole.
         group->list.add(keep[2].get(), 1, false, nullptr, nullptr, nullptr, 0, 2);
         group->list.add(keep[3].get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
         group->list.add(keep[4].get(), 3, false, nullptr, nullptr, nullptr, 0, 0);
         root->list.add(keep[5].get(), 3, false, nullptr, nullptr, nullptr, 0, 0);
         return root;
       },
       [&](int x, int y) -> uint32_t {
         if (y >= 30) return word(blue);
         const int side = diamondSide(x, y);
         // Column 15 lies between the green rectangle, which ends at x = 15, and the inner mask,
         // which starts at 16.
         if (side == 0 || x == 15) return 0;
         if (side < 0) return kOpaqueBlack;
         // Green lies wholly to the left of the inner mask, so it can show only once that mask has
         // ended.
         return x >= 16 ? word(red) : word(green);
       }},
      {"a mask layer whose range runs past its list ends with the list: what follows is not clipped",
       [&] {
         smart_ptr<TestContainer> root(new TestContainer(player.get()));
         smart_ptr<TestContainer> group(new TestContainer(player.get()));
         keep = {group, rect({0, 16, 0, 16}, "mask"), rect({0, 32, 0, 32}, "content", red),
                 rect({0, 32, 30, 32}, "after", blue)};
         root->list.add(group.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
         // The group holds nothing deeper than 2, so depth 100 is not reached and the mask has to
         // be closed when the list is done. Were it left open, the blue strip in the root would be
         // clipped away.
         group->list.add(keep[1].get(), 1, false, nullptr, &diamond, nullptr, 0, 100);
         group->list.add(keep[2].get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
         root->list.add(keep[3].get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
         return root;
       },
       [&](int x, int y) -> uint32_t {
         if (y >= 30) return word(blue);
         const int side = diamondSide(x, y);
         return side > 0 ? word(red) : side < 0 ? kOpaqueBlack : 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<TestContainer> root = c.scene();
    // The log is emptied so that the counts below belong to this scene alone.
    handler->calls.clear();
    const std::vector<uint32_t> pixels = draw(root.get());
    expectPixels(*this, pixels, c.expected);
    int begins = 0, disables = 0;
    for (const std::string& call : handler->calls) {
      begins += call == "beginSubmitMask";
      disables += call == "disableMask";
    }
    // Pixels would not show a mask left open after the last draw; these two checks do. As many
    // masks must be disabled as were begun, and the clip depth must be back at 1.
    EXPECT_EQ(begins, disables);
    EXPECT_EQ(handler->clipDepth(), 1);
  }
}

TEST_F(FillMaskGLTest, CachedCharacterThroughItsCachedMaskEqualsTheStencilDrawing) {
  const RGBA red{230, 30, 0, 255};
  smart_ptr<TestContainer> root(new TestContainer(player.get()));
  smart_ptr<TestContainer> content(new TestContainer(player.get()));
  smart_ptr<TestContainer> mask(new TestContainer(player.get()));
  smart_ptr<Character> square = rect({0, 20, 0, 20}, "content", red);
  smart_ptr<Character> hole = rect({0, 16, 0, 16}, "hole", {255, 255, 255, 255});
  content->list.add(square.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  mask->list.add(hole.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  // The content covers 4 to 24 and the mask 12 to 28 on both axes, so red is left from 12 to 24.
  // The mask is in the root's list too, yet its white must not appear: pixels 24 to 27 are
  // expected black.
  const Matrix contentAt = translation(4, 4), maskAt = translation(12, 12);
  root->list.add(content.get(), 1, false, nullptr, &contentAt, nullptr, 0, 0);
  root->list.add(mask.get(), 2, false, nullptr, &maskAt, nullptr, 0, 0);
  ASSERT_TRUE(content->setStandardMember(kMemberMask, ASValue(static_cast<ASObject*>(mask.get()))));
  ASSERT_EQ(content->getMask(), mask.get());
  auto expected = [&](int x, int y) {
    return x >= 12 && x < 24 && y >= 12 && y < 24 ? word(red) : kOpaqueBlack;
  };

  // Both drawings are held against the same expected picture with no tolerance, which makes them
  // equal to each other.
  const std::vector<uint32_t> stencil = draw(root.get());
  expectPixels(*this, stencil, expected);

  content->setStandardMember(kMemberCacheAsBitmap, ASValue(true));
  mask->setStandardMember(kMemberCacheAsBitmap, ASValue(true));
  handler->calls.clear();
  const std::vector<uint32_t> cached = draw(root.get());
  bool masked = false;
  // A right picture cannot tell which way it was drawn, since the stencil gives the same one. The
  // log has to show that the cached bitmap was drawn with a mask.
  for (const std::string& call : handler->calls) masked = masked || call == "drawMaskedBitmap BitmapCache";
  EXPECT_TRUE(masked) << "the content was not drawn through its mask's cache";
  expectPixels(*this, cached, expected);
}

}  // namespace
}  // namespace flinta
