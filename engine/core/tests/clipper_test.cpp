/*
 * Clips polygons against directed edges and checks the resulting vertices, crossing counts and
 * areas; a last test pins some colour constants. A test gives the clipper its edges, calls Clip
 * with vertices of a chosen stride, then reads the returned floats together with GetResultCount.
 * What lies to the left of an edge is kept, so the direction of an edge decides which side
 * survives. The helpers build counter-clockwise outlines to match this rule and measure the
 * result.
 */
#include "engine/core/clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/colors.h"

namespace kovo {
namespace {

using Edge = PolygonClipper::Edge;

// Counter-clockwise edges of an axis-aligned rectangle: the inside is the rectangle.
std::vector<Edge> Rectangle(float left, float bottom, float right, float top) {
  return {{left, bottom, right, bottom},
          {right, bottom, right, top},
          {right, top, left, top},
          {left, top, left, bottom}};
}

// Counter-clockwise edges of a regular polygon around the origin.
std::vector<Edge> RegularPolygon(int sides, float radius) {
  std::vector<Edge> edges;
  for (int i = 0; i < sides; ++i) {
    float a0 = 2.0f * static_cast<float>(M_PI) * i / sides;
    float a1 = 2.0f * static_cast<float>(M_PI) * (i + 1) / sides;
    edges.push_back({radius * std::cos(a0), radius * std::sin(a0), radius * std::cos(a1),
                     radius * std::sin(a1)});
  }
  return edges;
}

// Sums the cross products of neighbouring vertices and halves the sum. The result is signed,
// positive for counter-clockwise order, so a result with its winding reversed would fail too. The
// stride is counted in floats; the position is the first two of them.
double Area(const float* vertices, uint32_t count, uint32_t stride) {
  double twice = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const float* a = vertices + i * stride;
    const float* b = vertices + ((i + 1) % count) * stride;
    twice += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return twice / 2.0;
}

struct PolygonCase {
  const char* why;
  std::vector<float> vertices;  // x, y pairs
  std::vector<Edge> edges;
  uint32_t resultCount;
  // Summed over all edges, not per edge.
  uint32_t intersections;
  // Zero means that the area isn't compared.
  double area;
};

TEST(PolygonClipper, TableOfPolygons) {
  const std::vector<Edge> unitBox = Rectangle(0, 0, 1, 1);
  // A "U": two arms rising from a base, open at the top.
  const std::vector<float> u = {0, 0, 3, 0, 3, 3, 2, 3, 2, 1, 1, 1, 1, 3, 0, 3};
  // A comb whose tips alternate above and below the line y = 1: one edge turns its 22 vertices
  // into 32, far more than the one extra vertex a convex polygon can gain.
  std::vector<float> zigzag;
  for (int i = 0; i < 20; ++i) {
    zigzag.push_back(static_cast<float>(i));
    zigzag.push_back(i % 2 == 0 ? 2.0f : 0.0f);
  }
  // The two low corners close the comb. Ten lower tips and these two lie below the line and make
  // 12 kept vertices; 19 teeth sides and the closing side cross it, and 12 + 20 = 32.
  zigzag.insert(zigzag.end(), {19.0f, -5.0f, 0.0f, -5.0f});
  const std::vector<Edge> belowOne = {{1, 1, 0, 1}};  // inside: y < 1

  // A vertex lying exactly on an edge is dropped as outside, yet returns as a crossing if its
  // neighbour is inside. With x > 0 kept, the triangle (0,0), (1,0), (0,1) keeps one vertex and
  // gains two crossings, so it still has 3. The square larger than the box is crossed twice by
  // each of the four edges, hence 8 crossings for 4 final vertices.
  const PolygonCase cases[] = {
      {"square inside a larger rectangle", {1, 1, 2, 1, 2, 2, 1, 2}, Rectangle(0, 0, 3, 3), 4, 0,
       1.0},
      {"square outside one edge", {5, 5, 6, 5, 6, 6, 5, 6}, Rectangle(0, 0, 3, 3), 0, 0, 0.0},
      {"triangle crossing one edge", {0, 0, 2, 0, 0, 2}, {{1, -5, 1, 5}}, 4, 2, 1.5},
      {"square larger than the box", {-1, -1, 2, -1, 2, 2, -1, 2}, unitBox, 4, 8, 1.0},
      {"vertex on an edge counts as outside", {0, 0, -1, 0, 0, -1}, {{0, 1, 0, 0}}, 0, 0, 0.0},
      {"vertices on an edge come back as crossings", {0, 0, 1, 0, 0, 1}, {{0, 1, 0, 0}}, 3, 2,
       0.5},
      {"no edges returns the input", {0, 0, 1, 0, 0, 1}, {}, 3, 0, 0.5},
      {"concave U cut through its arms", u, {{0, 2, 3, 2}, {3, 2, 0, 2}}, 0, 4, 0.0},
      {"concave U cut below the gap", u, {{3, 2, 0, 2}}, 8, 4, 5.0},
      {"concave zigzag makes 3/2 of its vertices", zigzag, belowOne, 32, 20, 0.0},
      {"collinear polygon outside", {2, 2, 3, 3, 4, 4}, unitBox, 0, 0, 0.0},
      {"single vertex inside", {0.5f, 0.5f}, unitBox, 1, 0, 0.0},
      {"zero-length edge keeps nothing", {0, 0, 1, 0, 0, 1}, {{0.5f, 0.5f, 0.5f, 0.5f}}, 0, 0,
       0.0},
  };
  // One clipper serves all cases, so edges, counts or vertices left over from an earlier polygon
  // would show up in a later row.
  PolygonClipper clipper;
  for (const PolygonCase& c : cases) {
    ASSERT_TRUE(clipper.SetEdges(c.edges.data(), static_cast<uint32_t>(c.edges.size()))) << c.why;
    uint32_t count = static_cast<uint32_t>(c.vertices.size() / 2);
    const float* result = clipper.Clip(c.vertices.data(), count, 2);
    // A polygon that is clipped away entirely still returns a pointer, with a count of 0; null is
    // kept for refused calls.
    ASSERT_NE(result, nullptr) << c.why;
    EXPECT_EQ(clipper.GetResultCount(), c.resultCount) << c.why;
    EXPECT_EQ(clipper.GetIntersections(), c.intersections) << c.why;
    if (c.area != 0.0) {
      EXPECT_NEAR(Area(result, clipper.GetResultCount(), 2), c.area, 1e-4) << c.why;
    }
  }
}

TEST(PolygonClipper, CollinearPolygonStaysOnItsLine) {
  const float line[] = {0, 0, 1, 1, 2, 2};
  std::vector<Edge> edges = Rectangle(0, 0, 1, 1);
  PolygonClipper clipper;
  clipper.SetEdges(edges.data(), 4);
  const float* result = clipper.Clip(line, 3, 2);
  ASSERT_NE(result, nullptr);
  EXPECT_NEAR(Area(result, clipper.GetResultCount(), 2), 0.0, 1e-6);
  // Every vertex must still satisfy x = y, with only rounding allowed, and must not pass the
  // corner at 1.
  for (uint32_t i = 0; i < clipper.GetResultCount(); ++i) {
    EXPECT_NEAR(result[2 * i], result[2 * i + 1], 1e-6);
    EXPECT_LE(result[2 * i], 1.0f);
  }
}

TEST(PolygonClipper, UnchangedPolygonKeepsItsVertexOrder) {
  const float square[] = {1, 1, 2, 1, 2, 2, 1, 2};
  const float triangle[] = {1, 1, 2, 1, 1, 2};
  std::vector<Edge> edges = Rectangle(0, 0, 3, 3);
  PolygonClipper clipper;
  clipper.SetEdges(edges.data(), 4);
  for (auto [vertices, count] : {std::pair{square, 4u}, std::pair{triangle, 3u}}) {
    const float* result = clipper.Clip(vertices, count, 2);
    ASSERT_EQ(clipper.GetResultCount(), count);
    // Compared exactly and by index: an untouched polygon must keep its starting vertex as well as
    // its order, and its coordinates must not be recomputed.
    for (uint32_t i = 0; i < 2 * count; ++i) EXPECT_EQ(result[i], vertices[i]) << i;
  }
}

TEST(PolygonClipper, NewVerticesCarryInterpolatedAttributes) {
  // x, y, red, u: red runs from 0 to 1 along x, u from 10 to 30.
  const float triangle[] = {
      0, 0, 0.0f, 10,  //
      2, 0, 1.0f, 30,  //
      0, 2, 0.0f, 10,  //
  };
  const Edge leftOfOne = {1, -5, 1, 5};  // inside: x < 1
  PolygonClipper clipper;
  clipper.SetEdges(&leftOfOne, 1);
  const float* result = clipper.Clip(triangle, 3, 4);
  ASSERT_EQ(clipper.GetResultCount(), 4u);
  // The order of the result isn't assumed, so the loop searches for the two new vertices, and the
  // flags make sure that both were found.
  bool sawBottom = false, sawDiagonal = false;
  for (uint32_t i = 0; i < 4; ++i) {
    const float* v = result + 4 * i;
    if (v[0] == 1.0f && v[1] == 0.0f) {
      sawBottom = true;
      EXPECT_FLOAT_EQ(v[2], 0.5f);
      EXPECT_FLOAT_EQ(v[3], 20.0f);
    }
    if (v[0] == 1.0f && v[1] == 1.0f) {
      sawDiagonal = true;
      // The slanted side from (2, 0) to (0, 2) meets x = 1 at its midpoint, so red is halfway
      // between 1 and 0 and u halfway between 30 and 10.
      EXPECT_FLOAT_EQ(v[2], 0.5f);
      EXPECT_FLOAT_EQ(v[3], 20.0f);
    }
  }
  EXPECT_TRUE(sawBottom);
  EXPECT_TRUE(sawDiagonal);
}

TEST(PolygonClipper, ConcaveStarAgainstSixteenEdgesStaysInside) {
  // A 40-point star crosses every edge of the 16-gon many times.
  std::vector<float> star;
  for (int i = 0; i < 40; ++i) {
    float angle = 2.0f * static_cast<float>(M_PI) * i / 40;
    float radius = i % 2 == 0 ? 10.0f : 1.0f;
    // The last two floats are the same at every vertex, so any correct interpolation must give
    // back 1 and 2.
    star.insert(star.end(), {radius * std::cos(angle), radius * std::sin(angle), 1.0f, 2.0f});
  }
  std::vector<Edge> edges = RegularPolygon(16, 4.0f);
  PolygonClipper clipper;
  ASSERT_TRUE(clipper.SetEdges(edges.data(), 16));
  const float* result = clipper.Clip(star.data(), 40, 4);
  ASSERT_NE(result, nullptr);
  ASSERT_GT(clipper.GetResultCount(), 40u);
  for (uint32_t i = 0; i < clipper.GetResultCount(); ++i) {
    const float* v = result + 4 * i;
    for (const Edge& e : edges) {
      // Cross product of the edge and the vector to the vertex: positive on the left, the kept
      // side. The small negative tolerance allows for rounding in computed crossings.
      float side = (e.x1 - e.x0) * (v[1] - e.y0) - (e.y1 - e.y0) * (v[0] - e.x0);
      EXPECT_GT(side, -1e-3f);
    }
    EXPECT_FLOAT_EQ(v[2], 1.0f);
    EXPECT_FLOAT_EQ(v[3], 2.0f);
  }
}

// Sixteen edges is the limit, so 15 is the last valid index. A refused call leaves the previous 4
// edges in force.
TEST(PolygonClipper, RefusesMoreEdgesThanItHolds) {
  std::vector<Edge> edges = RegularPolygon(17, 1.0f);
  PolygonClipper clipper;
  ASSERT_TRUE(clipper.SetEdges(edges.data(), 4));
  EXPECT_FALSE(clipper.SetEdges(edges.data(), 17));
  EXPECT_FALSE(clipper.SetEdgeCount(17));
  EXPECT_FALSE(clipper.SetEdge(16, edges[0]));
  EXPECT_EQ(clipper.GetEdgeCount(), 4u);
  // The count is raised first, so that index 15 lies within it.
  EXPECT_TRUE(clipper.SetEdgeCount(16));
  EXPECT_TRUE(clipper.SetEdge(15, edges[0]));
}

TEST(PolygonClipper, RefusesBadArguments) {
  const float point[] = {0, 0, 0};
  PolygonClipper clipper;
  // A stride of 1 has no room for both x and y.
  EXPECT_EQ(clipper.Clip(point, 1, 1), nullptr);
  EXPECT_EQ(clipper.Clip(nullptr, 3, 2), nullptr);
  EXPECT_EQ(clipper.GetResultCount(), 0u);
  // A null pointer is accepted when there are no vertices to read, and gives an empty result.
  EXPECT_NE(clipper.Clip(nullptr, 0, 2), nullptr);
  EXPECT_EQ(clipper.GetResultCount(), 0u);
  // Work beyond the size limit is refused instead of attempted.
  std::vector<float> huge(static_cast<size_t>(PolygonClipper::kMaxFloats / 2 + 2), 0.5f);
  std::vector<Edge> edges = Rectangle(0, 0, 1, 1);
  clipper.SetEdges(edges.data(), 4);
  EXPECT_EQ(clipper.Clip(huge.data(), static_cast<uint32_t>(huge.size() / 2), 2), nullptr);
  EXPECT_EQ(clipper.GetResultCount(), 0u);
}

// Alpha is the top byte and is full in each value. LightCyan shows the order below it: the weaker
// 0x55 is red, next to alpha, followed by green and blue.
TEST(Colors, NamedValues) {
  EXPECT_EQ(Color::White, 0xFFFFFFFFu);
  EXPECT_EQ(Color::DarkGrey, 0xFF3F3F3Fu);
  EXPECT_EQ(Color::DarkMagenta, 0xFFAA00AAu);
  EXPECT_EQ(Color::LightCyan, 0xFF55FFFFu);
  EXPECT_EQ(Color::Black, 0xFF000000u);
}

}  // namespace
}  // namespace kovo
