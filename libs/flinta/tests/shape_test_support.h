#pragma once

// Shapes made in code for the mesh-set, drawing and point tests: paths of straight and curved
// edges in twips, with solid fills and lines.

#include <cmath>
#include <vector>

#include "libs/flinta/mesh_set.h"
#include "libs/flinta/shape.h"

namespace flinta::testing {

// A path from a start point through edges; an edge with a control point is curved.
struct PathSpec {
  int fill0 = 0;
  int fill1 = 0;
  int line = 0;
  Point start;
  std::vector<Edge> edges;
  bool newShape = false;
};

inline Edge straight(float x, float y) { return Edge{x, y, x, y}; }
inline Edge curved(float cx, float cy, float x, float y) { return Edge{cx, cy, x, y}; }

inline Path makePath(int fill0, int fill1, int line, Point start, const Edge* edges, int count, bool newShape = false) {
  Path path;
  path.fill0 = fill0;
  path.fill1 = fill1;
  path.line = line;
  path.ax = start.x;
  path.ay = start.y;
  path.edges.append(edges, count);
  path.newShape = newShape;
  return path;
}

inline void addPath(ShapeCharacterDef* shape, const PathSpec& spec) {
  shape->paths().push_back(makePath(spec.fill0, spec.fill1, spec.line, spec.start, spec.edges.data(),
                                    static_cast<int>(spec.edges.size()), spec.newShape));
}

inline void addSolid(ShapeCharacterDef* shape, RGBA color) {
  FillStyle style;
  style.color = color;
  shape->fillStyles().push_back(style);
}

inline void addLine(ShapeCharacterDef* shape, float widthPixels, RGBA color) {
  LineStyle style;
  style.width = widthPixels;
  style.color = color;
  shape->lineStyles().push_back(style);
}

// A closed square path of side s twips at (x, y).
inline PathSpec squarePath(float x, float y, float s, int fill0, int line = 0) {
  return PathSpec{fill0, 0, line, {x, y}, {straight(x + s, y), straight(x + s, y + s), straight(x, y + s), straight(x, y)}};
}

// A closed polygon of n points on a circle (twips), for large outlines.
inline Path circlePath(int fill0, float cx, float cy, float radius, int n) {
  Path path;
  path.fill0 = fill0;
  path.ax = cx + radius;
  path.ay = cy;
  for (int i = 1; i <= n; ++i) {
    const double a = 2 * 3.14159265358979 * (i % n) / n;
    path.edges.push_back(straight(static_cast<float>(cx + radius * std::cos(a)), static_cast<float>(cy + radius * std::sin(a))));
  }
  return path;
}

// The area (pixels squared) the triangles of a mesh chain cover.
inline double meshArea(const Mesh* mesh) {
  double area = 0;
  for (; mesh; mesh = mesh->next) {
    for (int t = 0; t + 2 < mesh->listIndices.size(); t += 3) {
      const Point& a = mesh->listVertices[mesh->listIndices[t]];
      const Point& b = mesh->listVertices[mesh->listIndices[t + 1]];
      const Point& c = mesh->listVertices[mesh->listIndices[t + 2]];
      area += std::fabs((double{b.x} - a.x) * (double{c.y} - a.y) - (double{c.x} - a.x) * (double{b.y} - a.y)) / 2;
    }
  }
  return area;
}

}  // namespace flinta::testing
