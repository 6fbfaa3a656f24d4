// Shapes drawn through the recording handler: mesh-set selection by scale, the requests of a
// mesh set with each style applied, gradient bitmaps, and the point test.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/tests/display_test_support.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/shape_test_support.h"

namespace flinta {
namespace {

using testing::addPath;
using testing::addSolid;
using testing::curved;
using testing::PathSpec;
using testing::squarePath;
using testing::straight;

// Builds small shapes in code, displays them and checks what reaches the renderer, then tests the
// geometry and gradient code without drawing. Displaying a character queues draw requests; a test
// either reads the queue before flush() or flushes and looks at the recorded draws. Meshes are
// cached in the shape definition, so several instances of one definition share them. Coordinates
// in paths are twips, 20 to the pixel, while the point test takes pixels, so the 200-unit square
// is 10 pixels wide. The gradient tests read back the bitmaps as they were recorded on creation.
class ShapeDisplayTest : public testing::DisplayTest {
 protected:
  smart_ptr<ShapeCharacterDef> square() {
    smart_ptr<ShapeCharacterDef> s = new ShapeCharacterDef(player.get());
    addSolid(s.get(), {255, 0, 0, 255});
    addPath(s.get(), squarePath(0, 0, 200, 1));
    s->setBounds(s->boundsFromPaths());
    return s;
  }
  // Makes a new character for each call, so whatever carries over between two instances of one
  // shape is kept in the definition.
  smart_ptr<Character> instance(ShapeCharacterDef* def, const Matrix& m) {
    smart_ptr<Character> c = def->createCharacterInstance(stage.get(), 1);
    c->setMatrix(m);
    return c;
  }
  testing::RecordingRenderHandler handler;
};

TEST_F(ShapeDisplayTest, MeshSetsAreChosenByScale) {
  struct Step {
    float scale;
    int cachedSets;
    int draws;
  };
  // The steps share one definition and depend on their order. Scale 1.2 is served by the set made
  // for 1.0, 4.0 needs a finer one, and going back to 1.0 finds the first set again. Scale 0
  // neither draws nor adds a set.
  const std::vector<Step> steps = {{1.0f, 1, 1}, {1.2f, 1, 1}, {4.0f, 2, 1}, {1.0f, 2, 1}, {0.0f, 2, 0}};
  smart_ptr<ShapeCharacterDef> s = square();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.scale);
    smart_ptr<Character> c = instance(s.get(), scale(step.scale, step.scale));
    // Drops the draws of the step before, so the count below is for this display alone.
    handler.draws.clear();
    c->display();
    handler.flush();
    EXPECT_EQ(s->meshCache().size(), step.cachedSets);
    EXPECT_EQ(static_cast<int>(handler.draws.size()), step.draws);
  }
  ASSERT_EQ(s->meshCache().size(), 2);
  // The tolerance shrinks as the scale grows: 0.75 at scale 1 and 0.75 / 4 = 0.1875 at scale 4.
  // The sets stay in the order in which they were made.
  EXPECT_FLOAT_EQ(s->meshCache()[0]->tolerance(), 0.75f);
  EXPECT_FLOAT_EQ(s->meshCache()[1]->tolerance(), 0.1875f);
}

TEST_F(ShapeDisplayTest, ZeroScaleBuildsAndDrawsNothing) {
  smart_ptr<ShapeCharacterDef> s = square();
  Matrix flat;
  // Here the cache starts empty, so this also shows that a shape whose first display has zero
  // scale does not build a set to begin with.
  flat.m[0][0] = flat.m[1][1] = 0;
  smart_ptr<Character> c = instance(s.get(), flat);
  c->display();
  handler.flush();
  EXPECT_TRUE(s->meshCache().empty());
  EXPECT_TRUE(handler.draws.empty());
}

TEST_F(ShapeDisplayTest, EachMeshDrawsWithItsStyleApplied) {
  smart_ptr<ShapeCharacterDef> s = new ShapeCharacterDef(player.get());
  addSolid(s.get(), {10, 20, 30, 255});
  FillStyle gradient;
  gradient.type = FillStyle::kLinearGradient;
  gradient.gradients.push_back({0, {0, 0, 0, 255}});
  gradient.gradients.push_back({255, {255, 255, 255, 255}});
  gradient.gradientMatrix = scale(2, 2);
  s->fillStyles().push_back(gradient);
  smart_ptr<BitmapInfo> picture = render::createEmptyBitmap(4, 4);
  FillStyle bitmap;
  bitmap.type = FillStyle::kBitmapRepeatHard;
  bitmap.bitmapCharacter = new BitmapCharacterDef(player.get(), picture.get());
  bitmap.bitmapMatrix = translation(3, 4);
  s->fillStyles().push_back(bitmap);
  // Shares the bitmap character and matrix of the style above and differs in its type alone, so
  // the wrap mode is what tells the two apart.
  FillStyle clipped = bitmap;
  clipped.type = FillStyle::kBitmapClip;
  s->fillStyles().push_back(clipped);
  LineStyle line;
  line.width = 3;
  line.color = {1, 2, 3, 4};
  s->lineStyles().push_back(line);
  // Style numbers in a path count from 1, with 0 for none, so path i uses fill i + 1 and the first
  // path alone has a line. The squares are 200 wide and 400 apart and do not touch.
  for (int i = 0; i < 4; ++i) addPath(s.get(), squarePath(i * 400.0f, 0, 200, i + 1, i == 0 ? 1 : 0));
  s->setBounds(s->boundsFromPaths());
  smart_ptr<Character> c = instance(s.get(), translation(5, 6));
  c->display();

  // The queue is examined before flush(), while its entries are still there to read.
  const RenderHandler::Queue& queue = handler.mainQueue();
  ASSERT_EQ(queue.entries.size(), 5);
  struct Expected {
    int kind;
    bool bitmap;
    int wrap;
  };
  // Four fills come first, in the order of their styles, then the line strip as kind 2. Wrap 0
  // goes with the repeating bitmap, and 1 with the clipped bitmap and the gradient.
  const Expected expected[5] = {{0, false, 0}, {0, true, 1}, {0, true, 0}, {0, true, 1}, {2, false, 0}};
  // The test does not build this bitmap itself; displaying the shape must have left it in the
  // style.
  const BitmapInfo* gradientBitmap = s->fillStyles()[1].gradientBitmap.get();
  ASSERT_NE(gradientBitmap, nullptr);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const RenderHandler::QueueEntry& e = queue.entries[i];
    const DrawState state = queue.stateOf(e);
    EXPECT_EQ(e.kind, expected[i].kind);
    EXPECT_EQ(state.fillBitmap != nullptr, expected[i].bitmap);
    EXPECT_EQ(state.wrapMode, expected[i].wrap);
    // The character's matrix must be in force for every entry, whatever style changes lie between
    // them.
    EXPECT_EQ(state.matrix, translation(5, 6));
  }
  EXPECT_EQ(queue.stateOf(queue.entries[0]).color, (RGBA{10, 20, 30, 255}));
  EXPECT_EQ(queue.stateOf(queue.entries[1]).fillBitmap, gradientBitmap);
  EXPECT_EQ(queue.stateOf(queue.entries[1]).fillBitmapMatrix, scale(2, 2));
  EXPECT_EQ(queue.stateOf(queue.entries[2]).fillBitmap, picture.get());
  EXPECT_EQ(queue.stateOf(queue.entries[2]).fillBitmapMatrix, translation(3, 4));
  EXPECT_EQ(queue.stateOf(queue.entries[4]).color, (RGBA{1, 2, 3, 4}));
  EXPECT_EQ(queue.stateOf(queue.entries[4]).lineWidth, 3.0f);
  // An outline of four corners has five vertices, since the first is repeated to close it.
  EXPECT_EQ(queue.entries[4].vertexCount, 5);
  handler.flush();
}

// The handler sees the ribbon's per-vertex flags as the request's extra data.
class FlagHandler : public testing::RecordingRenderHandler {
 public:
  // Copies one flag for each vertex, so the test can read them after the request and its data are
  // gone. The base class then records the request without the extra pointer.
  void drawRequest(const DrawRequest& request) override {
    if (request.extra) {
      const bool* flags = static_cast<const bool*>(request.extra);
      std::vector<bool> copy(flags, flags + request.vertexCount);
      ribbons.push_back(copy);
    }
    DrawRequest unlabelled = request;
    unlabelled.extra = nullptr;
    RecordingRenderHandler::drawRequest(unlabelled);
  }
  std::vector<std::vector<bool>> ribbons;
};

TEST(ShapeRibbonTest, AntialiasFlagsReachTheHandler) {
  testing::RecordingHost host;
  ASSERT_TRUE(initialize(&host));
  {
    // Everything that uses the library lives in this inner block, so it is gone before shutdown()
    // runs.
    FlagHandler flags;
    smart_ptr<Player> player = new Player(playerContext());
    smart_ptr<ShapeCharacterDef> s = new ShapeCharacterDef(player.get());
    addSolid(s.get(), {255, 0, 0, 255});
    addPath(s.get(), squarePath(0, 0, 200, 1));
    s->setBounds(s->boundsFromPaths());
    setAntialiasedFillEdges(true);
    smart_ptr<Character> c = s->createCharacterInstance(nullptr, 1);
    c->display();
    flags.flush();
    // Switched off before the first ASSERT, which would leave the test at once and let the setting
    // carry over to later tests.
    setAntialiasedFillEdges(false);
    // The square's triangles, then its ribbon: five pairs (the first corner again closes it).
    ASSERT_EQ(flags.draws.size(), 2u);
    ASSERT_EQ(flags.ribbons.size(), 1u);
    // Five pairs make ten vertices, and the flag alternates within each pair.
    const std::vector<bool> expected = {true, false, true, false, true, false, true, false, true, false};
    EXPECT_EQ(flags.ribbons[0], expected);
    // The instance goes before its definition, and both go before the player they were made with.
    c = nullptr;
    s = nullptr;
    player = nullptr;
  }
  shutdown();
}

TEST_F(ShapeDisplayTest, PointTest) {
  struct Case {
    std::string why;
    std::vector<PathSpec> paths;
    float x, y;
    bool hit;
    // The bounds when not those of the paths' anchors (a curve bulges past them).
    std::optional<Rect> bounds = std::nullopt;
  };
  const PathSpec sq = squarePath(0, 0, 200, 1);
  // A lens: a curve up and a curve back down, between x = 0 and x = 10 pixels.
  const PathSpec lens{1, 0, 0, {0, 0}, {curved(100, -200, 200, 0), curved(100, 200, 0, 0)}};
  // The left and right edges differ because an edge counts when it lies to the right of the point.
  // At x = 0 the right side alone counts, giving one crossing, and at x = 10 nothing does. For the
  // miss beside the lens, the curve at x = 1 is 1.8 pixels down, well short of 4.5.
  const std::vector<Case> cases = {
      {"on the left edge: inside", {sq}, 0, 5, true},
      {"on the right edge: outside", {sq}, 10, 5, false},
      {"inside", {sq}, 5, 5, true},
      // The side edges count y0 < y <= y1: the top (y = 0) is left out, the bottom kept.
      {"top edge follows the sides", {sq}, 5, 0, false},
      {"bottom edge follows the sides", {sq}, 5, 10, true},
      {"outside the bounds", {sq}, 11, 5, false},
      {"inside the lens", {lens}, 5, 4, true, Rect{0, 10, -5, 5}},
      {"inside the lens, upper half", {lens}, 5, -4, true, Rect{0, 10, -5, 5}},
      {"inside the bounds, outside the lens", {lens}, 1, 4.5f, false, Rect{0, 10, -5, 5}},
      {"a path with a negative fill0 is ignored", {PathSpec{-1, 1, 0, {0, 0}, sq.edges}}, 5, 5, false},
      {"any path's hit counts", {squarePath(400, 400, 200, 1), sq}, 5, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<ShapeCharacterDef> s = new ShapeCharacterDef(player.get());
    addSolid(s.get(), {});
    for (const PathSpec& p : c.paths) addPath(s.get(), p);
    s->setBounds(c.bounds ? *c.bounds : s->boundsFromPaths());
    EXPECT_EQ(s->pointTestLocal(c.x, c.y), c.hit);
  }
}

TEST_F(ShapeDisplayTest, CurvedEdgeRoots) {
  struct Case {
    std::string why;
    Point start;
    Edge edge;
    Point point;
    int crossings;
  };
  // The arch passes y = -50 at about x = 29 and x = 171. A point at -10 has both to its right, one
  // at 100 has the second, and one at 300 has neither. The top is at y = -100, so y = -150 gives
  // no real root. At y = 0 both ends are roots, but t = 1 is left out, so a corner shared by two
  // edges is not counted twice.
  const std::vector<Case> cases = {
      {"an arch crossed twice", {0, 0}, curved(100, -200, 200, 0), {-10, -50}, 2},
      {"an arch crossed once right of the apex", {0, 0}, curved(100, -200, 200, 0), {100, -50}, 1},
      {"above the arch", {0, 0}, curved(100, -200, 200, 0), {100, -150}, 0},
      {"right of every point", {0, 0}, curved(100, -200, 200, 0), {300, -50}, 0},
      {"a straight-line curve (a = 0)", {0, 0}, curved(0, 100, 0, 200), {-5, 50}, 1},
      {"the end point (t = 1) does not count", {0, 0}, curved(100, -200, 200, 0), {-10, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(edgeCrossings(c.start.x, c.start.y, c.edge, c.point.x, c.point.y), c.crossings);
  }
}

class GradientTest : public testing::MovieTest {};

// Reads four bytes per pixel from rows stored without padding, so the pixel at (x, y) begins at (y
// x width + x) x 4.
std::vector<uint8_t> pixel(const testing::BitmapRecord& r, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * r.width + x) * 4;
  return {r.bytes[at], r.bytes[at + 1], r.bytes[at + 2], r.bytes[at + 3]};
}

FillStyle blackToWhite(int type) {
  FillStyle style;
  style.type = type;
  style.gradients.push_back({0, {0, 0, 0, 255}});
  style.gradients.push_back({255, {255, 255, 255, 255}});
  return style;
}

TEST_F(GradientTest, LinearBitmapColumns) {
  FillStyle style = blackToWhite(FillStyle::kLinearGradient);
  ASSERT_TRUE(style.buildGradientBitmap());
  ASSERT_FALSE(testing::bitmapRecords().empty());
  // The records build up as bitmaps are created, so the last one is the bitmap just built.
  const testing::BitmapRecord& r = testing::bitmapRecords().back();
  EXPECT_EQ(r.name, "GradientLinear");
  ASSERT_EQ(r.width, 256);
  ASSERT_EQ(r.height, 8);
  // Each column stands for one ratio, so column 128 of a black-to-white ramp is grey 128. The rows
  // are copies of one another, which the check on row 7 confirms.
  EXPECT_EQ(pixel(r, 128, 0), (std::vector<uint8_t>{128, 128, 128, 255}));
  EXPECT_EQ(pixel(r, 128, 7), (std::vector<uint8_t>{128, 128, 128, 255}));
  EXPECT_EQ(pixel(r, 0, 3), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(r, 255, 3), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(GradientTest, RadialBitmapCentreAndCorner) {
  FillStyle style = blackToWhite(FillStyle::kRadialGradient);
  ASSERT_TRUE(style.buildGradientBitmap());
  const testing::BitmapRecord& r = testing::bitmapRecords().back();
  EXPECT_EQ(r.name, "GradientRadial");
  ASSERT_EQ(r.width, 64);
  ASSERT_EQ(r.height, 64);
  // (31, 31) is half a pixel from the centre 31.5 on both axes: ratio floor(0.0224 x 255.5) = 5.
  EXPECT_EQ(pixel(r, 31, 31), (std::vector<uint8_t>{5, 5, 5, 255}));
  EXPECT_EQ(pixel(r, 32, 32), (std::vector<uint8_t>{5, 5, 5, 255}));
  // The corner is 1.41 radii from the centre, outside the circle, and takes the last colour.
  EXPECT_EQ(pixel(r, 0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
  // (63, 31): distance 1.0002 from the centre, past the circle: the last colour.
  EXPECT_EQ(pixel(r, 63, 31), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(GradientTest, ColourAtRatios) {
  struct Case {
    std::string why;
    std::vector<gradientRecord> records;
    int ratio;
    RGBA color;
  };
  // Records are searched in list order and not sorted. For ratio 150 the first pair, 0 to 200,
  // already encloses it, giving 200 x 150 / 200 = 150 of red. Ratio 250 lies past every record and
  // takes the one that ends the list, green, though its own ratio is 100.
  const std::vector<Case> cases = {
      {"below the first record", {{50, {10, 10, 10, 255}}, {200, {200, 200, 200, 255}}}, 20, {10, 10, 10, 255}},
      {"past the last record", {{50, {10, 10, 10, 255}}, {200, {200, 200, 200, 255}}}, 220, {200, 200, 200, 255}},
      {"equal ratios take the earlier colour", {{0, {0, 0, 0, 255}}, {100, {50, 0, 0, 255}}, {100, {250, 0, 0, 255}}}, 100,
       {50, 0, 0, 255}},
      {"out of order: between 0 and 200", {{0, {0, 0, 0, 255}}, {200, {200, 0, 0, 255}}, {100, {0, 255, 0, 255}}}, 150,
       {150, 0, 0, 255}},
      {"out of order: past 200 takes the last", {{0, {0, 0, 0, 255}}, {200, {200, 0, 0, 255}}, {100, {0, 255, 0, 255}}},
       250, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FillStyle style;
    style.type = FillStyle::kLinearGradient;
    for (const gradientRecord& g : c.records) style.gradients.push_back(g);
    EXPECT_EQ(style.sampleGradient(c.ratio), c.color);
  }
}

TEST_F(GradientTest, SkippedBitmapDataGivesAPlaceholder) {
  FillStyle style = blackToWhite(FillStyle::kRadialGradient);
  // With the argument true the build still succeeds, but the pixels are not computed and the style
  // gets a bitmap of one pixel.
  ASSERT_TRUE(style.buildGradientBitmap(true));
  EXPECT_EQ(style.gradientBitmap->getWidth(), 1);
  EXPECT_EQ(style.gradientBitmap->getHeight(), 1);
  // A style left at its defaults has no gradient, so the build reports false.
  FillStyle solid;
  EXPECT_FALSE(solid.buildGradientBitmap());
}

}  // namespace
}  // namespace flinta
