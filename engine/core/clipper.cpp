#include "engine/core/clipper.h"

#include <cstring>
#include <utility>

#include "engine/core/memory.h"

namespace kovo {

namespace {

// Twice the signed area of the triangle (edge start, edge end, point): positive to the left.
float Side(const PolygonClipper::Edge& edge, float x, float y) {
  return (edge.x1 - edge.x0) * (y - edge.y0) - (edge.y1 - edge.y0) * (x - edge.x0);
}

}  // namespace

PolygonClipper::~PolygonClipper() {
  Free(output_.data);
  Free(work_.data);
}

bool PolygonClipper::SetEdge(uint32_t index, const Edge& edge) {
  if (index >= kMaxEdges) return false;
  edges_[index] = edge;
  return true;
}

bool PolygonClipper::SetEdgeCount(uint32_t count) {
  if (count > kMaxEdges) return false;
  edgeCount_ = count;
  return true;
}

bool PolygonClipper::SetEdges(const Edge* edges, uint32_t count) {
  if (count > kMaxEdges || (count > 0 && edges == nullptr)) return false;
  for (uint32_t i = 0; i < count; ++i) edges_[i] = edges[i];
  edgeCount_ = count;
  return true;
}

bool PolygonClipper::Reserve(Buffer& buffer, uint64_t floats) {
  if (floats <= buffer.capacity) return true;
  if (floats > kMaxFloats) return false;
  auto* grown = static_cast<float*>(Realloc(buffer.data, floats * sizeof(float)));
  if (grown == nullptr) return false;
  buffer.data = grown;
  buffer.capacity = floats;
  return true;
}

const float* PolygonClipper::Clip(const float* vertices, uint32_t count, uint32_t stride) {
  resultCount_ = 0;
  intersections_ = 0;
  if (stride < 2 || (count > 0 && vertices == nullptr)) return nullptr;
  // Enough for a convex polygon, which gains at most one vertex per edge; each pass checks
  // again for what a concave one can make.
  uint64_t convexSize = uint64_t{stride} * (uint64_t{count} + 2u * edgeCount_);
  if (!Reserve(work_, convexSize) || !Reserve(output_, convexSize + stride)) return nullptr;
  if (count == 0) return output_.data;

  memcpy(work_.data, vertices, uint64_t{count} * stride * sizeof(float));
  Buffer* current = &work_;
  Buffer* next = &output_;
  uint64_t vertexCount = count;
  for (uint32_t e = 0; e < edgeCount_ && vertexCount > 0; ++e) {
    // Every side adds at most two vertices, so a pass at most doubles the polygon.
    if (!Reserve(*next, 2 * vertexCount * stride)) {
      intersections_ = 0;
      return nullptr;
    }
    uint32_t written = 0;
    const float* previous = current->data + (vertexCount - 1) * stride;
    for (uint64_t j = 0; j < vertexCount; ++j) {
      const float* vertex = current->data + j * stride;
      written = ClipEdge(edges_[e], previous, vertex, stride, written, next->data);
      previous = vertex;
    }
    vertexCount = written;
    std::swap(current, next);
  }
  if (current != &output_ && vertexCount > 0) {
    if (!Reserve(output_, vertexCount * stride)) {
      intersections_ = 0;
      return nullptr;
    }
    memcpy(output_.data, current->data, vertexCount * stride * sizeof(float));
  }
  resultCount_ = static_cast<uint32_t>(vertexCount);
  return output_.data;
}

uint32_t PolygonClipper::ClipEdge(const Edge& edge, const float* previous, const float* current,
                                  uint32_t stride, uint32_t outputCount, float* output) {
  float previousSide = Side(edge, previous[0], previous[1]);
  float currentSide = Side(edge, current[0], current[1]);
  bool previousInside = previousSide > 0.0f;
  bool currentInside = currentSide > 0.0f;
  float* out = output + uint64_t{outputCount} * stride;
  if (previousInside != currentInside) {
    // The sides differ in sign, so the denominator is never zero.
    float t = previousSide / (previousSide - currentSide);
    for (uint32_t f = 0; f < stride; ++f) out[f] = previous[f] + t * (current[f] - previous[f]);
    out += stride;
    ++outputCount;
    ++intersections_;
  }
  if (currentInside) {
    memcpy(out, current, stride * sizeof(float));
    ++outputCount;
  }
  return outputCount;
}

}  // namespace kovo
