// Pictures drawn through display lists into a small software raster: coverage by pixel centres,
// depth order and the colour-transform rule, and batching that leaves the picture as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::RecordedBitmap;
using testing::RectDef;
using testing::RecordingRenderHandler;
using testing::TestContainer;

// Side of the square picture in pixels. Pixel (x, y) is stored at y * kSize + x, and the shapes
// below are chosen to stay inside 0 .. 32.
constexpr int kSize = 32;

// Fills every pixel whose centre lies inside a triangle of the request (edges included), in the
// fill colour (a bitmap's solid colour) through the colour transform.
class RasterHandler : public RecordingRenderHandler {
 public:
  RasterHandler() : pixels(kSize * kSize, RGBA{0, 0, 0, 0}) {}
  // The base class records the request first, so the batching test can read its counts beside the
  // picture.
  void drawRequest(const DrawRequest& request) override {
    RecordingRenderHandler::drawRequest(request);
    // The colour is worked out once per request from the state current at that moment. The cast
    // holds because the tests hand over no bitmaps but RecordedBitmap.
    const RGBA fill = cxform_.transform(bitmap_ ? static_cast<RecordedBitmap*>(bitmap_)->solid : color_);
    // Three indices make one triangle, so six make the two halves of a rectangle. An incomplete
    // group at the end would be left out.
    for (int t = 0; t + 2 < request.indexCount; t += 3) {
      Point p[3];
      for (int k = 0; k < 3; ++k) {
        const int i = request.indices[t + k];
        p[k] = matrix_.transform(Point{request.vertices[2 * i], request.vertices[2 * i + 1]});
      }
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          // A later triangle overwrites an earlier one without blending, so the picture shows the
          // order of drawing and keeps the alpha as a plain number.
          if (inside(Point{x + 0.5f, y + 0.5f}, p)) pixels[y * kSize + x] = fill;
        }
      }
    }
  }
  // The centre is inside when it lies on the same side of the three edges. Accepting both signs
  // makes the winding irrelevant, and counting zero as inside leaves no gap along the diagonal two
  // triangles share.
  static bool inside(Point c, const Point* p) {
    auto side = [](Point a, Point b, Point q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    const float d0 = side(p[0], p[1], c), d1 = side(p[1], p[2], c), d2 = side(p[2], p[0], c);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
  }
  std::vector<RGBA> pixels;
};

bool same(RGBA a, RGBA b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

class RasterTest : public DisplayTest {
 public:
  RasterHandler handler;
};

TEST_F(RasterTest, RectanglesCoverThePixelsTheirMappedCornersEnclose) {
  struct Case {
    const char* why;
    Matrix matrix;
    CxForm cxform;
    RGBA color;
    // The expected picture: inside the mapped rectangle (x0, x1, y0, y1) the colour, else clear.
    Rect covered;
    RGBA expected;
  };
  // Column 0 multiplies and column 1 adds: red 200 * 0.5 = 100, green 150 * 2 = 300 clamped to
  // 255, blue 100 + 40 = 140.
  CxForm half;
  half.m[0][0] = 0.5f;
  half.m[1][0] = 2;
  half.m[2][1] = 40;
  half.m[3][0] = 1;
  Matrix rotated;
  // A quarter turn takes (x, y) to (-y, x). With 20 added to x, the corner (8, 4) lands on (16,
  // 8), hence the covered area 16 .. 20 by 0 .. 8.
  rotated.setScaleRotation(1, 1, static_cast<float>(M_PI / 2));
  rotated.m[0][2] = 20;
  // In the half-pixel case x runs from 2.3 to 10.3, which holds the centres 2.5 .. 9.5 and so
  // pixels 2 to 9. Row 0 is out because its centre 0.5 lies above 0.7.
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
    // Drawing never erases, so the picture of the case before has to be cleared here.
    std::fill(handler.pixels.begin(), handler.pixels.end(), RGBA{0, 0, 0, 0});
    smart_ptr<TestContainer> root(new TestContainer(player.get()));
    smart_ptr<Character> r = rect({0, 8, 0, 4}, "r", c.color);
    root->list.add(r.get(), 1, false, &c.cxform, &c.matrix, nullptr, 0, 0);
    root->display();
    handler.flush();
    int wrong = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const bool in = x >= c.covered.x_min && x < c.covered.x_max && y >= c.covered.y_min && y < c.covered.y_max;
        const RGBA want = in ? c.expected : RGBA{0, 0, 0, 0};
        // The count goes up for wrong pixels alone, and the first three are reported so that one
        // bad case does not flood the log.
        if (!same(handler.pixels[y * kSize + x], want) && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(RasterTest, HigherDepthsDrawOverLowerOnesThroughNestedColourTransforms) {
  smart_ptr<TestContainer> root(new TestContainer(player.get()));
  CxForm redder;
  redder.m[0][1] = 100;
  root->setCxForm(redder);
  smart_ptr<Character> low = rect({0, 10, 0, 10}, "low", {0, 0, 200, 255});
  smart_ptr<Character> high = rect({5, 15, 5, 15}, "high", {0, 200, 0, 255});
  // The higher depth is added first, so the expected overlap cannot come from the order of adding.
  root->list.add(high.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
  root->list.add(low.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  root->display();
  handler.flush();
  EXPECT_TRUE(same(handler.pixels[2 * kSize + 2], RGBA{100, 0, 200, 255}));
  EXPECT_TRUE(same(handler.pixels[7 * kSize + 7], RGBA{100, 200, 0, 255})) << "the overlap shows the higher depth";
  EXPECT_TRUE(same(handler.pixels[12 * kSize + 12], RGBA{100, 200, 0, 255}));
}

TEST_F(RasterTest, BatchingLeavesThePictureAsItWasWithFewerDrawCalls) {
  smart_ptr<BitmapInfo> bitmaps[2] = {smart_ptr<BitmapInfo>(new RecordedBitmap(8, 8, 1, "a", {250, 20, 20, 255})),
                                      smart_ptr<BitmapInfo>(new RecordedBitmap(8, 8, 1, "b", {20, 20, 250, 255}))};
  smart_ptr<TestContainer> root(new TestContainer(player.get()));
  std::vector<smart_ptr<Character>> keep;
  uint32_t seed = 12345;
  for (int i = 0; i < 60; ++i) {
    // Unsigned arithmetic wraps, so the fixed seed gives the same 60 squares on each run.
    // Positions stay in 0 .. 27, and a square 4 wide ends at 31 at most.
    seed = seed * 1103515245u + 12345u;
    const float x = static_cast<float>((seed >> 8) % 28);
    const float y = static_cast<float>((seed >> 16) % 28);
    keep.push_back(rect({x, x + 4, y, y + 4}, "q", {}, bitmaps[(seed >> 4) % 2].get()));
    root->list.add(keep.back().get(), i + 1, false, nullptr, nullptr, nullptr, 0, 0);
  }
  root->display();
  handler.flush();
  const std::vector<RGBA> batched = handler.pixels;
  const int batchedCalls = handler.drawCalls;

  // Made after the batched picture is finished: from here on the draws are expected in this
  // handler, whose picture starts clear.
  RasterHandler immediateHandler;
  RectDef::immediate() = true;
  root->display();
  immediateHandler.flush();
  // The flag is shared by the rectangle definitions, so it is set back before the checks.
  RectDef::immediate() = false;
  // The second handler dies with this test body, so the fixture's own handler is put back before
  // the tear-down.
  setRenderHandler(&handler);
  int different = 0;
  for (int i = 0; i < kSize * kSize; ++i) different += !same(batched[i], immediateHandler.pixels[i]);
  EXPECT_EQ(different, 0);
  // Sixty requests for sixty squares show that nothing was merged in the second run, which makes
  // its picture a fair reference for the batched one.
  EXPECT_EQ(immediateHandler.draws.size(), 60u);
  EXPECT_LT(batchedCalls, immediateHandler.drawCalls);
}

}  // namespace
}  // namespace flinta
