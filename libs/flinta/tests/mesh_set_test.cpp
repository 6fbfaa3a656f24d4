// Shapes built into mesh sets: layers, meshes, line strips and their vertices, including the
// large, extreme and degenerate outlines.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "libs/flinta/tests/display_test_support.h"
#include "libs/flinta/tests/shape_test_support.h"

namespace flinta {
namespace {

using testing::addLine;
using testing::addPath;
using testing::addSolid;
using testing::curved;
using testing::meshArea;
using testing::PathSpec;
using testing::squarePath;
using testing::straight;

// Restores the module switches a test turns on.
struct Switches {
  // Both switches are global to the module, so an object of this type has to exist before the
  // MeshSet it is meant to affect is built.
  Switches(bool antialias, bool polygons) {
    setAntialiasedFillEdges(antialias);
    setLinesAsPolygons(polygons);
  }
  // Writes false instead of the earlier values, so two of these must not overlap: the inner one
  // would switch off what the outer one turned on. As a destructor it also runs when a failed
  // ASSERT returns early from the test body.
  ~Switches() {
    setAntialiasedFillEdges(false);
    setLinesAsPolygons(false);
  }
};

class MeshSetTest : public testing::DisplayTest {
 protected:
  smart_ptr<ShapeCharacterDef> shape() { return new ShapeCharacterDef(player.get()); }
};

// Drops order and repeats, so a test can compare corners without depending on the order in which
// the tessellator emits them. The floats are compared exactly.
std::set<std::pair<float, float>> vertexSet(const array<Point>& points) {
  std::set<std::pair<float, float>> out;
  for (const Point& p : points) out.insert({p.x, p.y});
  return out;
}

// An empty array counts as finite, so a caller that relies on this must also check that there were
// vertices at all.
bool allFinite(const array<Point>& points) {
  for (const Point& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

// Follows the next chain; a null mesh gives 0. A vertex stored in two meshes of the chain counts
// twice.
int totalListVertices(const Mesh* mesh) {
  int n = 0;
  for (; mesh; mesh = mesh->next) n += mesh->listVertices.size();
  return n;
}

// The outline is 200 twips wide and a pixel is 20 twips, so the corners land on 0 and 10.
TEST_F(MeshSetTest, StraightSquareIsTwoTrianglesOverItsCornersInPixels) {
  smart_ptr<ShapeCharacterDef> s = shape();
  addSolid(s.get(), {255, 0, 0, 255});
  addPath(s.get(), squarePath(0, 0, 200, 1));
  MeshSet set(*s, 1.0f);
  ASSERT_EQ(set.layers().size(), 1);
  ASSERT_EQ(set.layers()[0].meshes.size(), 1);
  const Mesh* mesh = set.layers()[0].meshes[0];
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(vertexSet(mesh->listVertices), (std::set<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  // Two triangles of three indices each; the four corners may be shared between them.
  EXPECT_EQ(mesh->listIndices.size(), 6);
  EXPECT_DOUBLE_EQ(meshArea(mesh), 100);
  EXPECT_EQ(mesh->bounds, (Rect{0, 10, 0, 10}));
  EXPECT_TRUE(set.layers()[0].lineStrips.empty());
  EXPECT_EQ(mesh->next, nullptr);
}

// Feeds single curves from (0,0) straight to FinalShape, without a MeshSet, so that the point
// counts show the flattening alone. The counts include the start point: 2 means the start and the
// end with nothing between.
TEST_F(MeshSetTest, CurveFlattening) {
  struct Case {
    std::string why;
    Edge curve;
    float tolerance;
    int minPoints, maxPoints;
  };
  // The bulging curve passes through (100,200) at its middle while its chord passes through
  // (100,0), so it is 200 twips off and must be split. The huge curve may be halved at most
  // kMaxCurveDepth times, which gives up to 2 to that power pieces plus the start point.
  const std::vector<Case> cases = {
      {"control point on the chord adds only the end point", curved(100, 0, 200, 0), 1.0f, 2, 2},
      {"a bulging curve is split", curved(100, 400, 200, 0), 1.0f, 9, 200},
      // Floored at 0.01 twips the curve takes 256 steps (13,736 at 1e-9).
      {"a tiny tolerance is floored", curved(500, 1000, 1000, 0), 1e-9f, 257, 257},
      {"a huge curve is bounded by the split depth", curved(1e8f, 2e8f, 2e8f, 0), 0.01f, 1000, (1 << kMaxCurveDepth) + 1},
      {"a non-finite control point stops at once", curved(NAN, 0, 200, 0), 1.0f, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FinalShape fill(false, 0, c.tolerance);
    fill.beginSegment(true, 0, 0);
    fill.addCurve(0, 0, c.curve.cx, c.curve.cy, c.curve.ax, c.curve.ay);
    fill.endPath();
    ASSERT_EQ(fill.segments().size(), 1);
    const array<Point>& points = fill.segments()[0].points;
    EXPECT_GE(points.size(), c.minPoints);
    EXPECT_LE(points.size(), c.maxPoints);
    // Compared exactly: the last point has to be the anchor itself and not a computed value near
    // it, even when the control point is NaN.
    EXPECT_EQ(points.back().x, c.curve.ax);
    EXPECT_EQ(points.back().y, c.curve.ay);
  }
}

// Two pieces join when their ends lie within 1e-4 of each other. The offset e is half of that and
// so still joins, while 2e-4 in the last case does not.
TEST_F(MeshSetTest, MergeSegmentJoinsPiecesWhoseEndsMeet) {
  // Piece s = (0,0)-(10,0)-(10,10); the other piece p meets it in each of the four ways.
  struct Case {
    std::string why;
    std::vector<Point> other;
    std::vector<Point> joined;
  };
  const float e = 5e-5f;
  // Joining 2 points to 3 gives 4, since the shared end is kept once. The offset shows whose copy
  // survives: p's in the first, second and fourth cases, that of s in the third, where {0, 0}
  // stays and {e, 0} goes. In the second and fourth cases s is reversed to make the ends fit. An
  // empty joined list means no merge is expected.
  const std::vector<Case> cases = {
      {"p starts where s ends", {{10, 10 + e}, {0, 10}}, {{0, 0}, {10, 0}, {10, 10 + e}, {0, 10}}},
      {"p ends where s ends", {{0, 10}, {10 + e, 10}}, {{0, 10}, {10 + e, 10}, {10, 0}, {0, 0}}},
      {"p ends where s starts", {{0, 10}, {e, 0}}, {{0, 10}, {0, 0}, {10, 0}, {10, 10}}},
      {"p starts where s starts", {{0, e}, {0, 10}}, {{10, 10}, {10, 0}, {0, e}, {0, 10}}},
      {"ends 2e-4 apart stay apart", {{10, 10.0002f}, {0, 10}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FinalShape fill(false, 0, 1.0f);
    // The other piece goes in first and becomes segment 0, and s becomes segment 1. The call
    // mergeSegment(1) then has an earlier segment to join s to, and the result is read from
    // segment 0.
    fill.beginSegment(false, c.other[0].x, c.other[0].y);
    for (size_t i = 1; i < c.other.size(); ++i) fill.addPoint(c.other[i].x, c.other[i].y);
    fill.endPath();
    fill.beginSegment(true, 0, 0);
    fill.addPoint(10, 0);
    fill.addPoint(10, 10);
    fill.endPath();
    const bool merged = fill.mergeSegment(1);
    EXPECT_EQ(merged, !c.joined.empty());
    if (!merged) continue;
    const array<Point>& points = fill.segments()[0].points;
    ASSERT_EQ(points.size(), static_cast<int>(c.joined.size()));
    for (size_t i = 0; i < c.joined.size(); ++i) {
      EXPECT_EQ(points[static_cast<int>(i)].x, c.joined[i].x) << i;
      EXPECT_EQ(points[static_cast<int>(i)].y, c.joined[i].y) << i;
    }
  }
}

// Runs whole shapes through MeshSet and checks how paths are sorted into layers, fill meshes by
// style index, and line strips.
TEST_F(MeshSetTest, ShapesToLayersMeshesAndStrips) {
  struct Case {
    std::string why;
    int fills, lines;
    std::vector<PathSpec> paths;
    int layers;
    // Per layer: the styles with a mesh, and the line strips with their point counts.
    std::vector<std::vector<int>> meshStyles;
    std::vector<std::vector<int>> stripPoints;
    double area;
  };
  const float e = 5e-5f;
  // In the first case the two halves name the same fill on opposite sides, fill0 and fill1, and
  // their ends are 5e-5 apart; together they enclose 10 by 10 pixels, so 100. A closed square as a
  // line has its start and four edge ends, hence strips of 5 points. The two open lines share the
  // point (200,0) and still stay two strips of 2.
  const std::vector<Case> cases = {
      {"two pieces meeting within 1e-4 twips fill one square",
       1,
       0,
       {PathSpec{1, 0, 0, {0, 0}, {straight(200, 0), straight(200, 200)}},
        PathSpec{0, 1, 0, {0, e}, {straight(0, 200), straight(200 + e, 200)}}},
       1,
       {{0}},
       {{}},
       100},
      {"two style groups give two layers",
       2,
       0,
       {squarePath(0, 0, 200, 1), PathSpec{0, 0, 0, {0, 0}, {}, true}, squarePath(400, 0, 200, 2)},
       2,
       {{0}, {1}},
       {{}, {}},
       200},
      {"a line style gives a strip, not a mesh", 1, 1, {squarePath(0, 0, 200, 0, 1)}, 1, {{}}, {{5}}, 0},
      {"a shape without fill styles builds its lines", 0, 1, {squarePath(0, 0, 200, 0, 1)}, 1, {{}}, {{5}}, 0},
      {"line pieces of different paths are not joined",
       0,
       1,
       {PathSpec{0, 0, 1, {0, 0}, {straight(200, 0)}}, PathSpec{0, 0, 1, {200, 0}, {straight(200, 200)}}},
       1,
       {{}},
       {{2, 2}},
       0},
      {"indices past the arrays are ignored", 1, 0, {squarePath(0, 0, 200, 5), squarePath(0, 0, 200, 1)}, 1, {{0}}, {{}},
       100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<ShapeCharacterDef> s = shape();
    // Style numbers in the paths count from 1, with 0 for none, while the mesh slots checked below
    // count from 0.
    for (int i = 0; i < c.fills; ++i) addSolid(s.get(), {static_cast<uint8_t>(i), 0, 0, 255});
    for (int i = 0; i < c.lines; ++i) addLine(s.get(), 1, {0, 0, 255, 255});
    for (const PathSpec& p : c.paths) addPath(s.get(), p);
    MeshSet set(*s, 1.0f);
    ASSERT_EQ(set.layers().size(), c.layers);
    double area = 0;
    for (int l = 0; l < c.layers; ++l) {
      const MeshSet::layer& layer = set.layers()[l];
      std::vector<int> styles;
      for (int j = 0; j < layer.meshes.size(); ++j) {
        // The position in meshes is the fill style index and runs on across layers: the second
        // layer of the two-group case has its mesh in slot 1 and null in slot 0.
        if (layer.meshes[j]) styles.push_back(j);
        // Null slots are passed as well, and the expected totals count them as zero.
        area += meshArea(layer.meshes[j]);
      }
      EXPECT_EQ(styles, c.meshStyles[static_cast<size_t>(l)]) << l;
      std::vector<int> strips;
      for (const LineStrip* strip : layer.lineStrips) strips.push_back(strip->points.size());
      EXPECT_EQ(strips, c.stripPoints[static_cast<size_t>(l)]) << l;
    }
    EXPECT_NEAR(area, c.area, 1e-3);
  }
}

// Mesh indices are 16 bits wide, so an outline with more vertices than they can address has to be
// spread over a chain of meshes.
TEST_F(MeshSetTest, LargeOutlinesGrowThePoolAndSplitMeshes) {
  struct Case {
    std::string why;
    int points;
    int minMeshes;
  };
  const std::vector<Case> cases = {
      {"10,000 points pass the old static pool", 10000, 1},
      {"80,000 vertices split into meshes under 65536", 80000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<ShapeCharacterDef> s = shape();
    addSolid(s.get(), {});
    // In twips, which makes 10,000 pixels. Even with 80,000 points the neighbours are about 15.7
    // twips apart, far beyond the distance at which ends are joined.
    const float radius = 200000;
    s->paths().push_back(testing::circlePath(1, 0, 0, radius, c.points));
    MeshSet set(*s, 1.0f);
    ASSERT_EQ(set.layers().size(), 1);
    const Mesh* first = set.layers()[0].meshes[0];
    ASSERT_NE(first, nullptr);
    int meshes = 0;
    for (const Mesh* mesh = first; mesh; mesh = mesh->next) {
      ++meshes;
      EXPECT_LE(mesh->listVertices.size(), kMaxMeshCount);
      EXPECT_LE(mesh->listIndices.size(), kMaxMeshCount);
      // Indices refer to the vertices of their own mesh and start again from 0 in the next one of
      // the chain. ASSERT is used so that one bad mesh does not report thousands of failures.
      for (uint16_t index : mesh->listIndices) ASSERT_LT(index, mesh->listVertices.size());
    }
    EXPECT_GE(meshes, c.minMeshes);
    // At least, not exactly: a vertex used by triangles in two meshes has to be stored in both.
    EXPECT_GE(totalListVertices(first), c.points);
    const double r = radius / 20.0;
    // The area of a regular polygon with n corners, n/2 times r squared times sin(2 pi / n), and
    // not that of the circle, since the outline consists of straight edges. The tolerance is
    // relative, one part in ten thousand.
    const double polygon = 0.5 * c.points * r * r * std::sin(2 * 3.14159265358979 / c.points);
    EXPECT_NEAR(meshArea(first), polygon, polygon * 1e-4);
  }
}

// The order of the corners matters, because it decides the sign of signedArea.
struct Triangle {
  Point a, b, c;
};

// The sign tells the turning direction: (0,0), (1,0), (0,1) gives 0.5, and with the last two
// exchanged -0.5. Coordinates are widened to double before subtracting so that thin triangles keep
// their sign.
double signedArea(const Triangle& t) {
  return ((double{t.b.x} - t.a.x) * (double{t.c.y} - t.a.y) - (double{t.c.x} - t.a.x) * (double{t.b.y} - t.a.y)) / 2;
}

// The triangles of a mesh chain's strips as the handler draws them (every odd one with its first
// two vertices exchanged), leaving out those of no area.
std::vector<Triangle> stripTriangles(const Mesh* mesh) {
  std::vector<Triangle> out;
  for (; mesh; mesh = mesh->next) {
    const array<Point>& v = mesh->stripVertices;
    // A strip of n vertices yields n - 2 triangles, and fewer than three vertices yield none.
    for (int i = 0; i + 2 < v.size(); ++i) {
      // Neighbouring triangles of a strip turn in opposite directions; the exchange evens that
      // out. Vertices 0 to 3 become (0,1,2) and (2,1,3).
      const Triangle t = i % 2 == 0 ? Triangle{v[i], v[i + 1], v[i + 2]} : Triangle{v[i + 1], v[i], v[i + 2]};
      // Triangles without area draw nothing, and as they count as neither direction they would
      // upset the check that all triangles turn the same way.
      if (signedArea(t) != 0) out.push_back(t);
    }
  }
  return out;
}

std::vector<Triangle> listTriangles(const Mesh* mesh) {
  std::vector<Triangle> out;
  for (; mesh; mesh = mesh->next) {
    const array<Point>& v = mesh->listVertices;
    const array<uint16_t>& i = mesh->listIndices;
    // Looks up every index in the vertices of the same mesh, three indices to a triangle.
    for (int t = 0; t + 2 < i.size(); t += 3) out.push_back(Triangle{v[i[t]], v[i[t + 1]], v[i[t + 2]]});
  }
  return out;
}

// How many triangles hold the point strictly inside.
int coverage(const std::vector<Triangle>& triangles, Point p) {
  int n = 0;
  for (const Triangle& t : triangles) {
    // The point is inside when it lies on the same side of all three edges, whichever way the
    // triangle turns. On an edge one of the areas is zero, and the triangle does not count.
    const double d0 = signedArea({t.a, t.b, p}), d1 = signedArea({t.b, t.c, p}), d2 = signedArea({t.c, t.a, p});
    n += (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
  }
  return n;
}

// Builds each shape once as triangle lists and once as strips, then compares bounds, total area,
// turning direction and, where sampled, the coverage of single points.
TEST_F(MeshSetTest, StripFillsCoverWhatTriangleListsCover) {
  // A ten-pointed star (twips), concave at every other point.
  PathSpec star{1, 0, 0, {0, 0}, {}};
  // Even steps lie at radius 2000 and odd ones at 700. Step 10 wraps to angle 0 and so repeats the
  // start point exactly, which closes the outline without a rounding gap.
  for (int i = 0; i <= 10; ++i) {
    const double a = 2 * 3.14159265358979 * (i % 10) / 10;
    const double r = i % 2 == 0 ? 2000 : 700;
    const Point p{static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
    if (i == 0) {
      star.start = p;
    } else {
      star.edges.push_back(straight(p.x, p.y));
    }
  }
  // A comb: teeth down from a bar, a polygon GLU cuts into several pieces.
  PathSpec comb{1, 0, 0, {0, 0}, {straight(2000, 0), straight(2000, 1400)}};
  // Runs from right to left along the lower side, since the outline arrives there at (2000,1400).
  // Each pass cuts a notch from x + 100 to x + 300 up to y 400: for tooth 4, x is 1600 and the
  // notch spans 1700 to 1900. The last pass ends at (0,1400).
  for (int tooth = 4; tooth >= 0; --tooth) {
    const float x = tooth * 400.0f;
    comb.edges.push_back(straight(x + 300, 1400));
    comb.edges.push_back(straight(x + 300, 400));
    comb.edges.push_back(straight(x + 100, 400));
    comb.edges.push_back(straight(x + 100, 1400));
    comb.edges.push_back(straight(x, 1400));
  }
  comb.edges.push_back(straight(0, 0));
  struct Case {
    std::string why;
    std::vector<Path> paths;
    bool sampled;
    int minMeshes;
  };
  const auto path = [](const PathSpec& spec) {
    return testing::makePath(spec.fill0, spec.fill1, spec.line, spec.start, spec.edges.data(),
                             static_cast<int>(spec.edges.size()));
  };
  // The large circle is not sampled: 48 x 48 points against some 80,000 triangles, for both modes,
  // would be over 300 million tests. Its area and bounds are still compared.
  const std::vector<Case> cases = {
      {"a convex polygon, which GLU gives as a fan", {testing::circlePath(1, 0, 0, 2000, 6)}, true, 1},
      {"a concave star", {path(star)}, true, 1},
      {"a square with a square hole", {path(squarePath(0, 0, 2000, 1)), path(squarePath(500, 500, 1000, 1))}, true, 1},
      {"a comb", {path(comb)}, true, 1},
      {"a strip past the 16-bit counts continues in further meshes", {testing::circlePath(1, 0, 0, 200000, 80000)},
       false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<ShapeCharacterDef> s = shape();
    addSolid(s.get(), {});
    for (const Path& p : c.paths) s->paths().push_back(p);
    MeshSet lists(*s, 1.0f);
    MeshSet strips(*s, 1.0f, MeshSet::Triangles::kStrip);
    ASSERT_EQ(strips.layers().size(), 1);
    ASSERT_EQ(strips.layers()[0].meshes.size(), 1);
    const Mesh* list = lists.layers()[0].meshes[0];
    const Mesh* strip = strips.layers()[0].meshes[0];
    ASSERT_NE(list, nullptr);
    ASSERT_NE(strip, nullptr);
    // Unites the bounds of a whole chain, because a split shape has only part of its extent in
    // each mesh. Reads the first mesh before the loop, so the pointer must not be null.
    const auto chainBounds = [](const Mesh* mesh) {
      Rect out = mesh->bounds;
      for (const Mesh* m = mesh; m; m = m->next) {
        out.x_min = std::min(out.x_min, m->bounds.x_min);
        out.x_max = std::max(out.x_max, m->bounds.x_max);
        out.y_min = std::min(out.y_min, m->bounds.y_min);
        out.y_max = std::max(out.y_max, m->bounds.y_max);
      }
      return out;
    };
    int meshes = 0;
    for (const Mesh* m = strip; m; m = m->next) {
      ++meshes;
      EXPECT_TRUE(m->listVertices.empty() && m->listIndices.empty()) << "strip mode fills no list";
      // No mesh of the chain may be too short to hold a triangle.
      EXPECT_GE(m->stripVertices.size(), 3);
      EXPECT_LE(m->stripVertices.size(), kMaxMeshCount);
    }
    EXPECT_GE(meshes, c.minMeshes);
    EXPECT_TRUE(list->stripVertices.empty());
    const Rect bounds = chainBounds(strip);
    EXPECT_EQ(bounds, chainBounds(list)) << "the bounds of the strip vertices";

    const std::vector<Triangle> fromStrips = stripTriangles(strip);
    const std::vector<Triangle> fromLists = listTriangles(list);
    double stripArea = 0;
    int clockwise = 0;
    for (const Triangle& t : fromStrips) {
      // Absolute values, so the total does not depend on the direction in which the triangles
      // turn.
      stripArea += std::fabs(signedArea(t));
      clockwise += signedArea(t) < 0;
    }
    const double listArea = meshArea(list);
    EXPECT_NEAR(stripArea, listArea, listArea * 1e-6);
    EXPECT_TRUE(clockwise == 0 || clockwise == static_cast<int>(fromStrips.size()))
        << "every triangle turns the same way, as GLU gave them: " << clockwise << " of " << fromStrips.size();
    if (!c.sampled) continue;
    constexpr int kSamples = 48;
    int differing = 0;
    int overlapping = 0;
    for (int i = 0; i < kSamples; ++i) {
      for (int j = 0; j < kSamples; ++j) {
        // The uneven offsets 0.37 and 0.61 keep samples away from the corners and symmetry lines
        // of the shapes, where a point on an edge would count as uncovered. Over a 100 pixel box
        // the first sample is at about (0.77, 1.27).
        const Point p{bounds.x_min + (i + 0.37f) / kSamples * (bounds.x_max - bounds.x_min),
                      bounds.y_min + (j + 0.61f) / kSamples * (bounds.y_max - bounds.y_min)};
        const int covered = coverage(fromStrips, p);
        // Catches what the area cannot: an overlap in one place that makes up for a gap in another
        // leaves the total unchanged.
        differing += covered != coverage(fromLists, p);
        overlapping += covered > 1;
      }
    }
    EXPECT_EQ(differing, 0) << "sample points covered differently";
    EXPECT_EQ(overlapping, 0) << "sample points covered twice";
  }
}

// A repeated point makes an edge of no length, which has no direction to normalise, and a line
// that turns back has no usable bisector at the turn. Either could give NaN or vertices far from
// the outline.
TEST_F(MeshSetTest, RibbonsAndLinePolygonsStayFinite) {
  struct Case {
    std::string why;
    bool antialias, polygons;
    PathSpec path;
    // The box every vertex must lie in (pixels).
    Rect box;
  };
  // The ribbon may reach 2 pixels beyond the 10 pixel square. The lines are 4 pixels wide, 2 to
  // each side, and the box leaves 8 plus a little for rounding, so joins may stick out but not run
  // away.
  const std::vector<Case> cases = {
      {"repeated outline points in an anti-aliasing ribbon",
       true,
       false,
       PathSpec{1, 0, 0, {0, 0}, {straight(200, 0), straight(200, 0), straight(200, 200), straight(200, 200), straight(0, 200), straight(0, 0)}},
       {-2, 12, -2, 12}},
      {"a line polygon turning back on itself",
       false,
       true,
       PathSpec{0, 0, 1, {0, 0}, {straight(2000, 0), straight(0, 0)}},
       {-8.01f, 108.01f, -8.01f, 8.01f}},
      {"a line polygon with repeated points", false, true,
       PathSpec{0, 0, 1, {0, 0}, {straight(0, 0), straight(2000, 0), straight(2000, 0), straight(2000, 2000)}},
       {-8.01f, 108.01f, -8.01f, 108.01f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Comes before the MeshSet and ends with the loop pass, so each case starts with both switches
    // off.
    Switches switches(c.antialias, c.polygons);
    smart_ptr<ShapeCharacterDef> s = shape();
    // Both styles are added in every case although each path uses only one of them; the unused
    // slots are null and the loop below passes over them.
    addSolid(s.get(), {});
    addLine(s.get(), 4, {});
    addPath(s.get(), c.path);
    MeshSet set(*s, 1.0f);
    int vertices = 0;
    for (const Mesh* mesh : set.layers()[0].meshes) {
      for (; mesh; mesh = mesh->next) {
        EXPECT_TRUE(allFinite(mesh->listVertices));
        EXPECT_TRUE(allFinite(mesh->edgeVertices));
        // One flag belongs to each edge vertex, so the two arrays must stay equally long.
        EXPECT_EQ(mesh->edgeFlags.size(), mesh->edgeVertices.size());
        for (const array<Point>* points : {&mesh->listVertices, &mesh->edgeVertices}) {
          for (const Point& p : *points) {
            // Written as a conjunction of comparisons, which a NaN coordinate fails as well.
            EXPECT_TRUE(p.x >= c.box.x_min && p.x <= c.box.x_max && p.y >= c.box.y_min && p.y <= c.box.y_max)
                << p.x << "," << p.y;
          }
        }
        vertices += mesh->listVertices.size() + mesh->edgeVertices.size();
      }
    }
    // Without this a build that produced nothing would pass, as the loops above would have nothing
    // to check.
    EXPECT_GT(vertices, 0);
  }
}

TEST_F(MeshSetTest, LinePolygonMeshFollowsTheFillStyles) {
  Switches switches(false, true);
  smart_ptr<ShapeCharacterDef> s = shape();
  addSolid(s.get(), {});
  addLine(s.get(), 2, {});
  addPath(s.get(), PathSpec{0, 0, 1, {0, 0}, {straight(2000, 0)}});
  MeshSet set(*s, 1.0f);
  const MeshSet::layer& layer = set.layers()[0];
  // Slots for line styles come after those for fill styles: one fill and one line give slot 0 for
  // the fill and slot 1 for the line.
  ASSERT_EQ(layer.meshes.size(), 2);
  // The fill style exists but no path uses it, so its slot stays null.
  EXPECT_EQ(layer.meshes[0], nullptr);
  ASSERT_NE(layer.meshes[1], nullptr);
  // 100 x 2 pixels.
  EXPECT_NEAR(meshArea(layer.meshes[1]), 200, 1e-3);
  // Edge vertices are expected here although the switch for fill edges is off.
  EXPECT_FALSE(layer.meshes[1]->edgeVertices.empty());
  // A line built as a polygon must not appear as a strip too, or it would be drawn twice.
  EXPECT_TRUE(layer.lineStrips.empty());
}

}  // namespace
}  // namespace flinta
