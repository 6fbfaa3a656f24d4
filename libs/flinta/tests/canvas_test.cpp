// The drawing canvas: operations in, working paths and styles out; drawing through the shape.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/canvas.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

// The control point comes first, then the anchor. A straight edge has both at the same place.
struct ExpectedEdge {
  float cx, cy, ax, ay;
};
struct ExpectedPath {
  // Style numbers start at 1, and 0 means no style.
  int fill0, line;
  float x, y;
  bool newShape;
  std::vector<ExpectedEdge> edges;
};

// Ribbon requests carry per-vertex flags where the recording handler looks for a label.
class FlagSafeHandler : public testing::RecordingRenderHandler {
 public:
  void drawRequest(const DrawRequest& request) override {
    // Clearing the pointer in a copy leaves the caller's request as it was.
    DrawRequest copy = request;
    copy.extra = nullptr;
    RecordingRenderHandler::drawRequest(copy);
  }
};

class CanvasTest : public testing::DisplayTest {
 protected:
  FlagSafeHandler handler;
};

TEST_F(CanvasTest, OperationsBuildPaths) {
  struct Case {
    std::string why;
    std::function<void(Canvas&)> draw;
    std::vector<ExpectedPath> paths;
    int fills, lines;
  };
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // The first edge of a path repeats its starting point, so one lineTo gives two edges. Ending a
  // fill adds an edge back to the start if the path is open, which makes four edges for the
  // triangle drawn with two lines.
  const std::vector<Case> cases = {
      {"a filled triangle is closed back to its start",
       [](Canvas& c) {
         c.beginFill({255, 0, 0, 255});
         c.lineTo(10, 0);
         c.lineTo(10, 10);
         c.endFill();
       },
       {{1, 0, 0, 0, true, {{0, 0, 0, 0}, {10, 0, 10, 0}, {10, 10, 10, 10}, {0, 0, 0, 0}}}},
       1,
       0},
      {"moving to the pen starts no path",
       [](Canvas& c) {
         c.beginFill({});
         c.moveTo(0, 0);
         c.lineTo(5, 5);
       },
       {{1, 0, 0, 0, true, {{0, 0, 0, 0}, {5, 5, 5, 5}}}},
       1,
       0},
      {"lineTo without styles still makes a path",
       [](Canvas& c) { c.lineTo(3, 4); },
       {{0, 0, 0, 0, true, {{0, 0, 0, 0}, {3, 4, 3, 4}}}},
       0,
       0},
      {"a move starts a plain path; curves keep their control point",
       [](Canvas& c) {
         c.lineStyle(2, {});
         // The line style has already opened a path at (0, 0). The move leaves that one empty and
         // starts another at (1, 1), which keeps line style 1 but is not marked as a new shape.
         c.moveTo(1, 1);
         c.curveTo(5, 0, 9, 1);
       },
       {{0, 1, 0, 0, true, {}}, {0, 1, 1, 1, false, {{1, 1, 1, 1}, {5, 0, 9, 1}}}},
       0,
       1},
      {"a new fill closes the open filled path",
       [](Canvas& c) {
         c.beginFill({});
         c.lineTo(10, 0);
         c.lineTo(10, 10);
         // Closing the first path adds an edge to (0, 0) but does not move the pen, so the second
         // path starts at (10, 10).
         c.beginFill({});
       },
       {{1, 0, 0, 0, true, {{0, 0, 0, 0}, {10, 0, 10, 0}, {10, 10, 10, 10}, {0, 0, 0, 0}}},
        {2, 0, 10, 10, true, {}}},
       2,
       0},
      {"non-finite coordinates are stored as 0",
       [nan, inf](Canvas& c) {
         // Each bad coordinate is replaced on its own: (nan, 3) becomes (0, 3), and the good value
         // is kept.
         c.moveTo(nan, 3);
         c.lineTo(inf, nan);
         c.curveTo(nan, 1, 2, -inf);
       },
       {{0, 0, 0, 3, false, {{0, 3, 0, 3}, {0, 0, 0, 0}, {0, 1, 2, 0}}}},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<Canvas> canvas = new Canvas(player.get());
    c.draw(*canvas);
    EXPECT_EQ(canvas->workingFillStyles().size(), c.fills);
    EXPECT_EQ(canvas->workingLineStyles().size(), c.lines);
    const array<Path>& paths = canvas->workingPaths();
    // The sizes are asserted because the loop below indexes both lists.
    ASSERT_EQ(paths.size(), static_cast<int>(c.paths.size()));
    for (size_t i = 0; i < c.paths.size(); ++i) {
      const Path& p = paths[static_cast<int>(i)];
      const ExpectedPath& e = c.paths[i];
      EXPECT_EQ(p.fill0, e.fill0) << i;
      EXPECT_EQ(p.fill1, 0) << i;
      EXPECT_EQ(p.line, e.line) << i;
      EXPECT_EQ(p.ax, e.x) << i;
      EXPECT_EQ(p.ay, e.y) << i;
      EXPECT_EQ(p.newShape, e.newShape) << i;
      ASSERT_EQ(p.edges.size(), static_cast<int>(e.edges.size())) << i;
      for (size_t k = 0; k < e.edges.size(); ++k) {
        const Edge& edge = p.edges[static_cast<int>(k)];
        EXPECT_EQ(edge.cx, e.edges[k].cx) << i << ":" << k;
        EXPECT_EQ(edge.cy, e.edges[k].cy) << i << ":" << k;
        EXPECT_EQ(edge.ax, e.edges[k].ax) << i << ":" << k;
        EXPECT_EQ(edge.ay, e.edges[k].ay) << i << ":" << k;
      }
    }
    Rect bounds;
    canvas->getBound(&bounds);
    // A single NaN kept in an edge could spread into the bounds, so they are checked after each
    // case.
    for (float v : {bounds.x_min, bounds.x_max, bounds.y_min, bounds.y_max}) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST_F(CanvasTest, ClearAfterDrawingLeavesAnEmptyShape) {
  smart_ptr<Canvas> canvas = new Canvas(player.get());
  canvas->beginFill({1, 2, 3, 255});
  canvas->lineStyle(1, {});
  canvas->lineTo(200, 0);
  canvas->lineTo(200, 200);
  canvas->clear();
  EXPECT_TRUE(canvas->workingPaths().empty());
  EXPECT_TRUE(canvas->workingFillStyles().empty());
  EXPECT_TRUE(canvas->workingLineStyles().empty());
  EXPECT_EQ(canvas->pen().x, 0);
  EXPECT_EQ(canvas->currentFill(), 0);
  EXPECT_EQ(canvas->currentLine(), 0);
  // -1 stands for no open path, as 0 would be the index of the first one.
  EXPECT_EQ(canvas->currentPath(), -1);
  Rect bounds;
  canvas->getBound(&bounds);
  // An empty shape has its minimum above its maximum, so the first point added replaces both
  // limits.
  EXPECT_EQ(bounds, (Rect{5e8f, -5e8f, 5e8f, -5e8f}));
  EXPECT_FALSE(canvas->pointTestLocal(5, 5));
}

TEST_F(CanvasTest, DrawsAndHitsWhatWasDrawn) {
  smart_ptr<Canvas> canvas = new Canvas(player.get());
  canvas->beginFill({9, 9, 9, 255});
  canvas->lineTo(200, 0);
  canvas->lineTo(200, 200);
  canvas->lineTo(0, 200);
  canvas->endFill();
  EXPECT_TRUE(canvas->is(kClassCanvas));
  EXPECT_TRUE(canvas->is(kClassShapeCharacterDef));
  Rect bounds;
  canvas->getBound(&bounds);
  // Canvas coordinates are twips, so 200 gives a bound of 10 pixels.
  EXPECT_EQ(bounds, (Rect{0, 10, 0, 10}));
  EXPECT_TRUE(canvas->pointTestLocal(5, 5));
  EXPECT_FALSE(canvas->pointTestLocal(15, 5));

  smart_ptr<Character> c = canvas->createCharacterInstance(stage.get(), 1);
  c->display();
  handler.flush();
  ASSERT_EQ(handler.draws.size(), 1u);
  EXPECT_EQ(handler.draws[0].color, (RGBA{9, 9, 9, 255}));
  EXPECT_EQ(canvas->meshCache().size(), 1);

  // Drawing more drops the cached meshes; the next display builds them with the new edges.
  canvas->lineStyle(2, {0, 0, 255, 255});
  canvas->moveTo(0, 0);
  canvas->lineTo(400, 400);
  EXPECT_TRUE(canvas->meshCache().empty());
  // The recorded draws are dropped so that the count covers the second display only: the fill
  // first, then the line.
  handler.draws.clear();
  c->display();
  handler.flush();
  ASSERT_EQ(handler.draws.size(), 2u);
  EXPECT_EQ(handler.draws[1].kind, DrawRequest::kLineStrip);
  canvas->getBound(&bounds);
  // The new end point at 400 twips extends the bounds to exactly 20, so the width of the line is
  // not added.
  EXPECT_EQ(bounds, (Rect{0, 20, 0, 20}));
}

TEST_F(CanvasTest, LinesAsPolygonsOnlyWhileTheCanvasBuilds) {
  smart_ptr<Canvas> canvas = new Canvas(player.get());
  canvas->setDrawLinesAsPolygons(true);
  canvas->lineStyle(2, {0, 0, 255, 255});
  canvas->lineTo(400, 0);
  smart_ptr<Character> c = canvas->createCharacterInstance(stage.get(), 1);
  c->display();
  handler.flush();
  // The flag read here is shared and not part of the canvas. It must be off again after the
  // display, or the lines of other shapes would be built as polygons too.
  EXPECT_FALSE(linesAsPolygons());
  ASSERT_EQ(handler.draws.size(), 2u);
  EXPECT_EQ(handler.draws[0].kind, DrawRequest::kTriangles);

  // Switching the flag off again drops the polygon meshes: the line draws as a strip.
  EXPECT_FALSE(canvas->meshCache().empty());
  canvas->setDrawLinesAsPolygons(true);
  EXPECT_FALSE(canvas->meshCache().empty()) << "the same setting keeps the meshes";
  // Meshes built as polygons cannot serve as strips, so a real change of the setting empties the
  // cache.
  canvas->setDrawLinesAsPolygons(false);
  EXPECT_TRUE(canvas->meshCache().empty());
  handler.draws.clear();
  c->display();
  handler.flush();
  // Calling back() on an empty list is undefined, so the test stops here if nothing was drawn.
  ASSERT_FALSE(handler.draws.empty());
  EXPECT_EQ(handler.draws.back().kind, DrawRequest::kLineStrip);
}

}  // namespace
}  // namespace flinta
