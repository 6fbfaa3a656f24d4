// Shape bodies written by the test read into styles, paths and bounds.

#include <string>
#include <vector>

#include "libs/flinta/shape.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "data/writers/shape_writer.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::ShapeRecords;
using testing::SwfBitWriter;

// One path as the reader should leave it. Style numbers count from 1 through the shape's fill or
// line array, 0 means no style, and -1 marks a side the record after new styles did not set. The
// start point is in twips, while ReadCase::bounds is in pixels.
struct ExpectedPath {
  int fill0, fill1, line;
  float ax, ay;
  int edges;
  bool newShape;
};

// One body and its expected result. The counts are totals over every style group in the body, so a
// shape with 2 fills and 1 added later expects 3. Bounds run x minimum, x maximum, y minimum, y
// maximum, at 20 twips to the pixel.
struct ReadCase {
  std::string why;
  int tagType;
  Bytes body;
  int fills;
  int lines;
  std::vector<ExpectedPath> paths;
  Rect bounds;
};

// The red byte carries the index so that neighbouring styles differ. It wraps at 256: with 300
// styles, entry 299 has red 43.
std::vector<Bytes> solids(int tagType, int count) {
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) out.push_back(testing::solidFill(tagType, {static_cast<uint8_t>(i), 2, 3, 255}));
  return out;
}

// A 10-pixel square with fill 1 and no line. The index width follows the count: 4 bits reach 15,
// and 300 fills need 9 bits, which reach 511.
Bytes square(int tagType, int fills, bool escape = false) {
  ShapeRecords r(fills > 15 ? 9 : 4, 1);
  r.rectangle(0, 0, 200, 200, 1).end();
  return testing::shapeBody(tagType, 1, {0, 200, 0, 200}, testing::styleArray(solids(tagType, fills), escape),
                            testing::styleArray({}), r);
}

std::vector<ReadCase> readCases() {
  std::vector<ReadCase> cases;
  {
    // DefineShape has no 16-bit count: 255 is the count.
    SwfBitWriter fills;
    fills.u8(255);
    for (const Bytes& b : solids(2, 255)) fills.raw(b);
    // Eight bits are just enough for index 255, so the square uses the last style. Reading the
    // count as anything smaller would turn that index into 0.
    ShapeRecords r(8, 0);
    r.rectangle(0, 0, 100, 100, 255).end();
    cases.push_back({"DefineShape count byte 255 is 255 styles", 2,
                     testing::shapeBody(2, 1, {0, 100, 0, 100}, fills.bytes(), testing::styleArray({}), r), 255, 0,
                     {{255, 0, 0, 0, 0, 4, false}}, {0, 5, 0, 5}});
  }
  cases.push_back({"DefineShape2 255 announces a 16-bit count", 22, square(22, 300, true), 300, 0,
                   {{1, 0, 0, 0, 0, 4, false}}, {0, 10, 0, 10}});
  {
    // New styles after edges: the next path has -1 for what the record does not set.
    ShapeRecords r(2, 2);
    // The deltas lead from (0, 0) through (100, 0) to (100, 100), which is where the path after
    // the style change must start. In this first group the unset fill1 reads as 0, not -1.
    r.moveTo(0, 0, 1, -1, 1).lineTo(100, 0).lineTo(0, 100);
    // The new arrays are appended, not swapped in: 2 + 1 fills and 1 + 1 lines. An empty path with
    // newShape set separates the groups.
    r.newStyles(testing::styleArray(solids(32, 1)), testing::styleArray({testing::lineStyle(32, 40, {})}), 2, 2);
    // Local fill 1 of the second group gets the base of 2 fills already read and becomes 3.
    r.change(-1, 1).lineTo(-100, 0).end();
    cases.push_back({"new styles after edges", 32,
                     testing::shapeBody(32, 1, {0, 100, 0, 100}, testing::styleArray(solids(32, 2)),
                                        testing::styleArray({testing::lineStyle(32, 20, {})}), r),
                     3, 2,
                     {{1, 0, 1, 0, 0, 2, false}, {0, 0, 0, 0, 0, 0, true}, {-1, 3, -1, 100, 100, 1, false}},
                     {0, 5, 0, 5}});
  }
  {
    // Indices past the arrays (with the group's base) name no style.
    ShapeRecords r(4, 4);
    r.moveTo(0, 0, 3, 9, 2).lineTo(100, 0);
    r.newStyles(testing::styleArray(solids(32, 1)), testing::styleArray({}), 4, 4);
    // The base of 2 is added before the range check: fill0 becomes 4, past the 3 fills, and drops
    // to 0, while fill1 becomes 3 and stays.
    r.change(2, 1).lineTo(0, 100).end();
    cases.push_back({"style indices beyond the arrays become 0", 32,
                     testing::shapeBody(32, 1, {0, 100, 0, 100}, testing::styleArray(solids(32, 2)),
                                        testing::styleArray({testing::lineStyle(32, 20, {})}), r),
                     3, 1,
                     {{0, 0, 0, 0, 0, 1, false}, {0, 0, 0, 0, 0, 0, true}, {0, 3, -1, 100, 0, 1, false}},
                     {0, 5, 0, 5}});
  }
  {
    // Bounds from anchors: the control point at y = -400 is left out.
    ShapeRecords r(1, 0);
    // The deltas put the control point at (120, -400) and the anchor at (220, 40), then return to
    // (20, 40). The file rectangle of 0, 200, -400, 40 twips comes back as 0, 10, -20, 2 pixels.
    r.moveTo(20, 40, 1).curveTo(100, -440, 100, 440).lineTo(-200, 0).end();
    cases.push_back({"curve and start point", 22,
                     testing::shapeBody(22, 1, {0, 200, -400, 40}, testing::styleArray(solids(22, 1)),
                                        testing::styleArray({}), r),
                     1, 0, {{1, 0, 0, 20, 40, 2, false}}, {0, 10, -20, 2}});
  }
  {
    // With no styles there is nothing to index, so zero bits per index suffice and the end record
    // follows at once.
    ShapeRecords r(0, 0);
    r.end();
    cases.push_back({"no records keeps the file bounds", 2,
                     testing::shapeBody(2, 1, {20, 40, 60, 80}, testing::styleArray({}), testing::styleArray({}), r), 0,
                     0, {}, {1, 2, 3, 4}});
  }
  return cases;
}

class ShapeReadTest : public testing::MovieTest {
 protected:
  // Reads the body as a one-frame movie and looks the character up by id. Gives null when the id
  // is missing or names something other than a shape, so callers assert on the result before using
  // it.
  ShapeCharacterDef* load(int tagType, const Bytes& body, int id = 1) {
    SwfBitWriter tags;
    tags.tag(tagType, body, true).u16(kTagShowFrame << 6);
    MovieDefImpl* movie = readTags(tags);
    CharacterDef* def = movie->getCharacterDef(id);
    return def && def->is(kClassShapeCharacterDef) ? static_cast<ShapeCharacterDef*>(def) : nullptr;
  }
};

TEST_F(ShapeReadTest, BodiesGiveStylesPathsAndBounds) {
  for (const ReadCase& c : readCases()) {
    SCOPED_TRACE(c.why);
    ShapeCharacterDef* shape = load(c.tagType, c.body);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->fillStyles().size(), c.fills);
    EXPECT_EQ(shape->lineStyles().size(), c.lines);
    // A wrong path count must stop the test here, because the loop below indexes the shape's paths
    // by the expected count.
    ASSERT_EQ(shape->paths().size(), static_cast<int>(c.paths.size()));
    for (size_t i = 0; i < c.paths.size(); ++i) {
      const Path& p = shape->paths()[static_cast<int>(i)];
      const ExpectedPath& e = c.paths[i];
      EXPECT_EQ(p.fill0, e.fill0) << i;
      EXPECT_EQ(p.fill1, e.fill1) << i;
      EXPECT_EQ(p.line, e.line) << i;
      EXPECT_EQ(p.ax, e.ax) << i;
      EXPECT_EQ(p.ay, e.ay) << i;
      EXPECT_EQ(p.edges.size(), e.edges) << i;
      EXPECT_EQ(p.newShape, e.newShape) << i;
    }
    Rect bounds;
    shape->getBound(&bounds);
    EXPECT_EQ(bounds, c.bounds);
  }
}

// Edges are stored as absolute twips although the records hold deltas. The anchors span x 20 to
// 220 and y 40 to 40, hence 1, 11, 2, 2 in pixels; counting the control point would pull the y
// minimum down to -20.
TEST_F(ShapeReadTest, BoundsFromPathsUseAnchorsNotControlPoints) {
  ShapeRecords r(1, 0);
  r.moveTo(20, 40, 1).curveTo(100, -440, 100, 440).lineTo(-200, 0).end();
  ShapeCharacterDef* shape = load(22, testing::shapeBody(22, 1, {0, 200, -400, 40}, testing::styleArray(solids(22, 1)),
                                                         testing::styleArray({}), r));
  ASSERT_NE(shape, nullptr);
  const Edge& curve = shape->paths()[0].edges[0];
  EXPECT_EQ(curve.cx, 120);
  EXPECT_EQ(curve.cy, -400);
  EXPECT_EQ(curve.ax, 220);
  EXPECT_EQ(curve.ay, 40);
  EXPECT_EQ(shape->boundsFromPaths(), (Rect{1, 11, 2, 2}));

  // Without paths no point narrows the starting rectangle, so it stays inverted, with its minimum
  // above its maximum. It must not be taken for an empty area at the origin.
  smart_ptr<ShapeCharacterDef> empty = new ShapeCharacterDef(player.get());
  EXPECT_EQ(empty->boundsFromPaths(), (Rect{5e8f, -5e8f, 5e8f, -5e8f}));
}

// DefineShape4 carries two rectangles: the outer one includes the stroke and the edge bounds do
// not. The flag byte 0x02 sets non-scaling strokes alone.
TEST_F(ShapeReadTest, DefineShape4EdgeBoundsStrokeFlagsAndLineFills) {
  const Bytes lineFill = testing::solidFill(83, {9, 8, 7, 6});
  ShapeRecords r(1, 2);
  r.rectangle(0, 0, 100, 100, 1, 2).end();
  const Bytes body = testing::shapeBody(
      83, 1, {-20, 120, -20, 120}, testing::styleArray(solids(83, 1)),
      testing::styleArray({testing::lineStyle4(40, {1, 2, 3, 4}, 2), testing::lineStyle4(60, {}, 0, &lineFill)}), r,
      {0, 100, 0, 100}, 0x02);
  ShapeCharacterDef* shape = load(83, body);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->edgeBounds(), (Rect{0, 5, 0, 5}));
  EXPECT_EQ(shape->bounds(), (Rect{-1, 6, -1, 6}));
  EXPECT_TRUE(shape->usesNonScalingStrokes());
  EXPECT_FALSE(shape->usesScalingStrokes());
  ASSERT_EQ(shape->lineStyles().size(), 2);
  const LineStyle& joined = shape->lineStyles()[0];
  EXPECT_EQ(joined.width, 2.0f);
  EXPECT_EQ(joined.color, (RGBA{1, 2, 3, 4}));
  EXPECT_EQ(joined.join, 2);
  // The miter limit is kept in 8.8 fixed point, so 3 is stored as 768. The field exists in the
  // file only for join 2; misjudging that would shift the second line style.
  EXPECT_EQ(joined.miterLimit, 3 << 8);
  EXPECT_EQ(joined.startCap, 1);
  EXPECT_EQ(joined.endCap, 2);
  EXPECT_EQ(joined.pixelHinting, 1);
  EXPECT_EQ(joined.noClose, 1);
  const LineStyle& filled = shape->lineStyles()[1];
  EXPECT_TRUE(filled.hasFill);
  // A filled line holds its colour in the nested fill, and its own colour stays at the default.
  EXPECT_EQ(filled.fill.color, (RGBA{9, 8, 7, 6}));
  EXPECT_EQ(filled.color, RGBA{});
  EXPECT_EQ(shape->paths()[0].line, 2);
}

TEST_F(ShapeReadTest, FillStyleTypesReadTheirBodies) {
  // A gradient, a focal gradient (read and unused), a bitmap fill naming a missing bitmap, and a
  // solid after them: each body is read whole, so the solid's colour comes out right.
  SwfBitWriter::MatrixFields m;
  m.hasScale = true;
  m.scaleX = 0.5;
  m.scaleY = 0.5;
  m.translateX = 200;
  const std::vector<Bytes> fills = {
      testing::gradientFill(32, 0x10, m, {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}}),
      testing::gradientFill(32, 0x13, m, {{0, {1, 1, 1, 255}}}), testing::bitmapFill(0x41, 77, m),
      testing::solidFill(32, {10, 20, 30, 40})};
  ShapeRecords r(3, 0);
  r.rectangle(0, 0, 100, 100, 4).end();
  ShapeCharacterDef* shape =
      load(32, testing::shapeBody(32, 1, {0, 100, 0, 100}, testing::styleArray(fills), testing::styleArray({}), r));
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->fillStyles().size(), 4);
  const FillStyle& linear = shape->fillStyles()[0];
  EXPECT_EQ(linear.type, 0x10);
  EXPECT_EQ(linear.color, (RGBA{0, 0, 0, 255}));
  ASSERT_NE(linear.gradientBitmap, nullptr);
  EXPECT_EQ(linear.gradientBitmap->getWidth(), 256);
  EXPECT_EQ(linear.gradientBitmap->getHeight(), 8);
  // M = 0.5 x 0.05 scale with a 10-pixel translation: the pixel 10 + 0.025 * 16384 ends the square.
  const Point end = linear.gradientMatrix.transform(Point{10 + 0.025f * 16384, 0});
  EXPECT_NEAR(end.x, 256, 1e-3);
  // The gradient square reaches 16384 units either way from its centre, which is 409.6 pixels at
  // this scale. So x = -399.6 maps to bitmap column 0 and x = 419.6 to column 256.
  const Point start = linear.gradientMatrix.transform(Point{10 - 0.025f * 16384, 0});
  EXPECT_NEAR(start.x, 0, 1e-3);
  EXPECT_EQ(shape->fillStyles()[1].gradientBitmap, nullptr);
  EXPECT_EQ(shape->fillStyles()[2].bitmapCharacter, nullptr);
  EXPECT_EQ(shape->fillStyles()[3].color, (RGBA{10, 20, 30, 40}));
  EXPECT_EQ(shape->paths()[0].fill0, 4);
}

// The body claims 200 styles but holds one and then ends. Reading must stop at the tag's end
// instead of taking the following ShowFrame tag for style data, and the shape still loads, without
// paths.
TEST_F(ShapeReadTest, LyingStyleCountEndsAtTheTag) {
  SwfBitWriter body;
  body.u16(1).rect(0, 100, 0, 100).u8(200).raw(testing::solidFill(2, {1, 2, 3, 255}));
  ShapeCharacterDef* shape = load(2, body.bytes());
  ASSERT_NE(shape, nullptr);
  // The limit leaves room for one entry beyond the single complete style, far below the claimed
  // 200.
  EXPECT_LE(shape->fillStyles().size(), 2);
  EXPECT_TRUE(shape->paths().empty());
}

}  // namespace
}  // namespace flinta
