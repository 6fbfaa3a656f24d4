#pragma once

// Sutherland-Hodgman clipping of a convex or concave polygon against up to 16 directed edges,
// interpolating every float attribute of the vertices at the new vertices. A vertex is `stride`
// consecutive floats, x and y first; a point is inside an edge when it lies strictly to its left.

#include <cstddef>
#include <cstdint>

namespace kovo {

// Clips polygons against the edges its owner sets; the result stays in the clipper until the
// next Clip.
class PolygonClipper {
 public:
  static constexpr uint32_t kMaxEdges = 16;
  // Largest vertex data (in floats) one pass may make; bigger work is refused.
  static constexpr uint64_t kMaxFloats = uint64_t{1} << 22;

  // A directed edge from (x0, y0) to (x1, y1).
  struct Edge {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 1.0f;
    float y1 = 1.0f;
  };

  PolygonClipper() = default;
  ~PolygonClipper();
  PolygonClipper(const PolygonClipper&) = delete;
  PolygonClipper& operator=(const PolygonClipper&) = delete;

  // False (and nothing changed) for an index or count beyond kMaxEdges.
  bool SetEdge(uint32_t index, const Edge& edge);
  bool SetEdgeCount(uint32_t count);
  bool SetEdges(const Edge* edges, uint32_t count);
  uint32_t GetEdgeCount() const { return edgeCount_; }
  const Edge& GetEdge(uint32_t index) const { return edges_[index < kMaxEdges ? index : 0]; }

  // Clips count vertices against the edges in use (none: the input is the result). Returns the
  // result vertices, GetResultCount() of them (0 when everything was cut away); null when the
  // arguments are bad (stride below 2, missing vertices) or the work would be too large.
  const float* Clip(const float* vertices, uint32_t count, uint32_t stride);

  // Appends 0, 1 or 2 vertices to output for the polygon side previous -> current against one
  // edge; output must have room for two more vertices. Returns the new output count.
  uint32_t ClipEdge(const Edge& edge, const float* previous, const float* current,
                    uint32_t stride, uint32_t outputCount, float* output);

  uint32_t GetResultCount() const { return resultCount_; }
  // Vertices made at crossings by the last Clip.
  uint32_t GetIntersections() const { return intersections_; }

 private:
  struct Buffer {
    float* data = nullptr;
    uint64_t capacity = 0;  // floats
  };
  static bool Reserve(Buffer& buffer, uint64_t floats);

  uint32_t resultCount_ = 0;
  uint32_t intersections_ = 0;
  Buffer output_;
  Buffer work_;
  uint32_t edgeCount_ = 0;
  Edge edges_[kMaxEdges];
};

}  // namespace kovo
