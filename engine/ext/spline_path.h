#pragma once

// A path through points, smoothed once into a polyline by key splines, that answers nearest-point,
// advance and interpolation queries by (segment, t) and draws itself as a line or a ribbon.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/renderable.h"

namespace kovo::video {
class Geometry;
class Material;
class RenderJob;
}  // namespace kovo::video

namespace kovo::ext {

// A bounding sphere; a radius of 0 is an empty sphere (or a point when merged into another).
struct Sphere {
  math::Vec3 centre;
  float radius = 0.0f;

  // Grows this sphere to hold other.
  void Merge(const Sphere& other);
};

// Appends the ribbon of the points (each cross-section a + side and a − side vertex, with bevel
// pairs at turns over 30 degrees); uvs, when given, receive (u, 1) / (u, 0) per vertex.
void BuildRibbonStrip(const std::vector<math::Vec3>& points, const std::vector<math::Vec3>& ups,
                      const std::vector<float>& widths, std::vector<math::Vec3>* vertices,
                      std::vector<float>* uvs = nullptr);

class SplinePath : public scene::Renderable {
 public:
  // Bounds on level data: subdivisions beyond kMaxSubdivisions are cut, and the resampled path
  // never holds more than kMaxSampledPoints points.
  static constexpr int32_t kMaxSubdivisions = 999;
  static constexpr uint64_t kMaxSampledPoints = uint64_t{1} << 22;
  // Key times are i * 1000 in 32 bits.
  static constexpr size_t kMaxPoints = 2000000;
  static constexpr float kNoDistance = 3.4028235e38f;

  // Fewer than two points make a path of two equal points (the given one, or the origin);
  // rotation or value lists whose length differs from the points are ignored.
  SplinePath(const std::vector<math::Vec3>& points, const std::vector<math::Quaternion>& rotations,
             const std::vector<float>& values, float width, int32_t mode, int32_t subdivisions, float tension,
             float bias, uint32_t colour);
  ~SplinePath() override;

  // The nearest point; segment and t are written only when a segment is found, distance always
  // (kNoDistance when none is).
  math::Vec3 FindClosestPoint(const math::Vec3& position, int32_t* segment, float* t, float* distance = nullptr);
  // Moves a signed distance along the path; true when the move stopped at an end.
  bool Advance(int32_t segment, float t, float distance, int32_t* outSegment, float* outT,
               float* covered = nullptr);

  // Segment indices are clamped to 0 … n − 2 and t to [0, 1].
  void GetPosition(math::Vec3* out, int32_t segment, float t) const;
  void GetTangent(math::Vec3* out, int32_t segment, float t) const;
  // The identity when the path has no rotations.
  void GetRotation(math::Quaternion* out, int32_t segment, float t) const;
  float GetValue(int32_t segment, float t) const;
  float GetWidth() const { return m_width; }

  const std::vector<math::Vec3>& GetPoints() const { return m_points; }
  const std::vector<math::Vec3>& GetTangents() const { return m_tangents; }
  const std::vector<float>& GetValues() const { return m_values; }
  const std::vector<float>& GetSegmentLengths() const { return m_segmentLengths; }
  // The distance along the path to each segment's start: the lengths before it, added in order.
  const std::vector<float>& GetSegmentStarts() const { return m_segmentStarts; }
  const std::vector<Sphere>& GetGroupSpheres();
  int32_t GetSegmentCount() const { return static_cast<int32_t>(m_points.size()) - 1; }

  // The drawing job, built on first use (needs a current video driver).
  std::shared_ptr<video::RenderJob> GetRenderJob();
  // The vertices the geometry is made of: the ribbon, or the points when the width is 0.
  std::vector<math::Vec3> BuildDrawVertices() const;

  int32_t OnFrame() override { return 1; }
  void PrepareRender() override {}
  void Render() override;

 private:
  static constexpr int32_t kGroupSize = 5;

  void BuildBounds();
  struct Nearest {
    float distance = kNoDistance;
    int32_t segment = -1;
    float t = 0.0f;
  };
  void SearchGroup(int32_t group, const math::Vec3& position, int32_t firstGroup, Nearest* nearest) const;
  bool CanComeNearer(int32_t group, const math::Vec3& position, float best) const;
  // A group's line from its first to its last point, and how far its points stray from it.
  struct GroupAxis {
    math::Vec3 from, to;
    float length = 0.0f;
    float reach = 0.0f;
  };
  static float DistanceToLine(const GroupAxis& axis, const math::Vec3& position);
  int32_t ClampSegment(int32_t segment) const;
  bool BuildGeometry();
  video::Material* GetMaterial();

  std::vector<math::Vec3> m_points;
  std::vector<math::Quaternion> m_rotations;
  std::vector<math::Vec3> m_tangents;
  std::vector<float> m_values;
  std::vector<float> m_segmentLengths;
  std::vector<float> m_segmentStarts;
  float m_width;
  int32_t m_mode;
  int32_t m_subdivisions;
  float m_tension;
  float m_bias;
  std::vector<Sphere> m_groups;
  // Per group, how far from its sphere's centre its segments reach (the values' margin left out),
  // and its line, each with room for rounding: the nearest-point search skips a group whose
  // segments cannot come nearer than the nearest point found so far.
  std::vector<float> m_searchReach;
  std::vector<GroupAxis> m_axes;
  Sphere m_overall;
  bool m_boundsDirty = true;
  int32_t m_lastGroup = 0;
  int32_t m_hintGroup = 0;  // the group of the previous answer
  std::shared_ptr<video::RenderJob> m_renderJob;
  std::shared_ptr<video::Geometry> m_geometry;
  std::unique_ptr<video::Material> m_material;
  uint32_t m_colour;
};

}  // namespace kovo::ext
