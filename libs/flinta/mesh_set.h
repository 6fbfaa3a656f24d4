#pragma once

// A shape turned into what the render handler draws, for one curve tolerance: per style group a
// layer with a triangle mesh per fill style (and an optional ribbon of anti-aliasing edge quads)
// and line strips per line style. Building flattens the curves, joins the path pieces of each
// fill style into closed outlines and tessellates them with GLU.
//
// A mesh never holds more than 65535 vertices or indices (the handler's counts are 16 bits): a
// style whose geometry is larger continues in further meshes of the same layer.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class FillStyle;
class LineStyle;
class MeshSet;
class ShapeCharacterDef;
class TesselatorAccepter;

// Module-wide switches, off by default: anti-aliased fill edges (set by the game at start-up)
// and lines drawn as polygons (set for a while by the drawing canvas).
bool antialiasedFillEdges();
void setAntialiasedFillEdges(bool on);
bool linesAsPolygons();
void setLinesAsPolygons(bool on);

// Frees a mesh set at once, or, while the render handler holds queued requests that may point
// into it, after the handler's next flush.
void retireMeshSet(MeshSet* set);
// Frees the retired mesh sets (the handler calls it when its queues are empty).
void releaseRetiredMeshSets();

// The smallest tolerance curves are flattened to (twips), and how deep a curve is split at most.
inline constexpr float kMinCurveTolerance = 0.01f;
inline constexpr int kMaxCurveDepth = 16;
inline constexpr int kMaxMeshCount = 65535;

struct Mesh {
  // A triangle strip; only meshes built with strip fills have one.
  array<Point> stripVertices;
  array<Point> listVertices;
  array<uint16_t> listIndices;
  array<Point> edgeVertices;
  array<uint16_t> edgeIndices;
  // Per edge vertex: true on the outline, false for its offset partner.
  array<bool> edgeFlags;
  Rect bounds{3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
  // The continuation of this style's geometry past the 16-bit counts (owned).
  Mesh* next = nullptr;

  ~Mesh();
  void growBounds(const Point& p);
  void display(const FillStyle& style) const;
  void display(const LineStyle& style) const;

 private:
  void submit() const;
};

struct LineStrip {
  int32_t style = 0;
  array<Point> points;
  Rect bounds{3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
  void display(const LineStyle& lineStyle) const;
};

class MeshSet {
 public:
  struct layer {
    // By style index (fill styles, then line polygons after them); null where nothing was made.
    array<Mesh*> meshes;
    array<LineStrip*> lineStrips;
  };

  // How the fill meshes hold their triangles: indexed lists (what shapes draw) or triangle
  // strips (the strip vertices, joined by triangles of no area).
  enum class Triangles { kList, kStrip };

  MeshSet(const ShapeCharacterDef& shape, float tolerance, Triangles fillTriangles = Triangles::kList);
  ~MeshSet();
  MeshSet(const MeshSet&) = delete;
  MeshSet& operator=(const MeshSet&) = delete;

  // Sets the handler's matrix and colour transform, then per layer draws each mesh with its style
  // and each line strip with its line style.
  void display(const Matrix& worldMatrix, const CxForm& worldCxForm, const array<FillStyle>& fillStyles,
               const array<LineStyle>& lineStyles) const;

  float tolerance() const { return tolerance_; }
  const array<layer>& layers() const { return layers_; }
  array<layer>& layers() { return layers_; }

  // The last mesh of a style's chain in the last layer, created when missing.
  Mesh* lastMesh(int style);
  // A new mesh after mesh in its chain.
  static Mesh* continueMesh(Mesh* mesh);
  layer& currentLayer() { return layers_.back(); }

 private:
  float tolerance_;
  array<layer> layers_;
};

// One style's pieces while a mesh set is built.
class FinalShape {
 public:
  struct Segment {
    bool side = false;
    array<Point> points;
  };

  FinalShape() : FinalShape(false, 0, 1.0f) {}
  FinalShape(bool isLine, int style, float tolerance);
  // Flattens the quadratic curve from the last point into points of the current segment.
  void addCurve(float x0, float y0, float cx, float cy, float x1, float y1);
  void beginSegment(bool side, float x, float y);
  void addPoint(float x, float y);
  // The current segment joins the finished ones when it has points.
  void endPath();
  // Joins segment s to another whose end it meets (within 1e-4 twips); true when joined.
  bool mergeSegment(int s);
  // Replaces the last segment of a line by the outline of a polygon of the line's width
  // (pixels); a turn sharper than four half-widths of offset is bevelled.
  void makeLinePolygon(float widthPixels);
  bool empty() const { return segments_.empty(); }
  void clear() { segments_.clear(); }
  bool isLine() const { return isLine_; }
  int style() const { return style_; }
  const array<Segment>& segments() const { return segments_; }

  // Hands the pieces to an accepter: fills are joined into closed outlines first. The geometry
  // goes to the meshes of meshStyle (the style index unless a line is drawn as a polygon).
  void flush(MeshSet* meshSet, TesselatorAccepter* accepter, int meshStyle);

 private:
  void addCurveRecursive(float x0, float y0, float cx, float cy, float x1, float y1, int depth);

  bool isLine_;
  int32_t style_;
  float tolerance_;
  array<Segment> segments_;
  Segment current_;
  Point last_;
};

}  // namespace flinta
