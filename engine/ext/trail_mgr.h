#pragma once

// Ribbon trails: a fixed pool of 32 trails, each a ring of up to 1024 cross-sections (two edge
// points) that the game adds as an object moves; cross-sections widen, fade, shrink, twist and
// are drawn as textured quads with the trail's material through the manager's own painter.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "engine/core/math.h"
#include "engine/core/stat_server.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"

namespace kovo::scene {
class Camera;
}

namespace kovo {

class TrailMgr {
 public:
  static constexpr size_t kTrailCount = 32;
  static constexpr size_t kMaxPoints = 1024;
  static constexpr int32_t kTwistSteps = 7;

  struct TrailParams {
    uint32_t colourA = 0xFFFFFFFFu;  // ARGB of each new cross-section's first edge
    uint32_t colourB = 0xFFFFFFFFu;  // and of its second edge
    float fadeRed = 1.0f, fadeGreen = 1.0f, fadeBlue = 1.0f, fadeAlpha = 1.0f;  // per second
    float retractSpeed = 1.0f;       // length budget lost per second
    uint32_t expandTime = 0;         // ms to widen a new cross-section; 0: full width at once
    uint32_t shrinkTime = 0;         // ms to narrow it afterwards; 0: never
    uint32_t reserved[2] = {0, 0};   // kept for callers
    float edgeFactor = 1.0f;         // where the second edge lies from p to q
    video::Material material;
    uint8_t layer = 0;
    bool fixedTextureLength = false;
    float textureLength = 0.0f;
    bool twist = false;
    float driftSpeed = 0, spinRate = 0, wideningRate = 0;
    math::Vec3 axis;
  };

  struct TrailPoint {
    float length = 0;  // distance from the previous cross-section's centre
    uint32_t colourA = 0, colourB = 0;
    math::Vec3 centre;
    math::Vec3 previousA, previousB;
    math::Vec3 a, b;              // full edges
    math::Vec3 currentA, currentB;  // drawn edges, between the centre and the full edges
    uint32_t age = 0;             // ms
  };

  class Trail {
   public:
    Trail();
    void SetParams(const TrailParams& params);
    const TrailParams& GetParams() const { return m_params; }
    // Adds the cross-section of an object at p, its second edge k of the way to q.
    void Update(const math::Vec3& p, const math::Vec3& q);
    // False when nothing was added (no movement, or edges that crossed over).
    bool AddPoint(const math::Vec3& a, const math::Vec3& b);
    void Tick(uint32_t elapsedMs);

    const boost::circular_buffer<TrailPoint>& GetPoints() const { return m_points; }
    float GetLengthBudget() const { return m_lengthBudget; }
    void SetLengthBudget(float budget) { m_lengthBudget = budget; }
    void SetEnabled(bool on) { m_enabled = on; }
    bool IsEnabled() const { return m_enabled; }

   private:
    friend class TrailMgr;
    void Reset();

    bool m_enabled = true;
    int32_t m_owner = -1;
    float m_lengthBudget = 0;
    uint32_t m_age = 0;
    bool m_releasing = false;
    TrailParams m_params;
    boost::circular_buffer<TrailPoint> m_points;
  };

  TrailMgr();
  virtual ~TrailMgr();
  TrailMgr(const TrailMgr&) = delete;
  TrailMgr& operator=(const TrailMgr&) = delete;
  static TrailMgr* GetInstance() { return s_instance; }

  // A reset free trail, or null when all are in use.
  Trail* AllocTrail();
  // With deferred 1 a trail with length left is only marked (answers 1) and freed by Render once
  // its last cross-section is gone; otherwise it is freed now (answers 0).
  int32_t FreeTrail(Trail* trail, int32_t deferred);
  void ReleaseAll();
  void Render(uint32_t elapsedMs);
  // Draws layer 0 with the camera's frustum culling; null camera: nothing reaches the painter.
  void Draw(scene::Camera* camera);

  uint32_t GetDrawCalls() const { return m_drawCalls; }
  void ResetDrawCalls() { m_drawCalls = 0; }
  // While the "TrailMgr" page is subscribed, a row "Dips" with the draw calls since the last call;
  // the count starts again at every call.
  void UpdateStats();
  StatPage& GetStatPage() { return m_stats; }
  video::Painter& GetPainter() { return m_painter; }
  // The painter vertices written for one trail by the last Draw (4 per segment), for tests.
  const std::vector<video::PainterVertex>& GetVertices() const { return m_vertices; }
  // Writes the trail's quads; false when it has nothing to draw.
  bool BuildVertices(const Trail& trail, math::Vec3* boxMin, math::Vec3* boxMax);

 private:
  int32_t IndexOf(const Trail* trail) const;
  void Free(size_t index);

  static TrailMgr* s_instance;

  std::array<Trail, kTrailCount> m_trails;
  std::array<bool, kTrailCount> m_inUse{};
  std::vector<video::PainterVertex> m_vertices;
  video::Painter m_painter;
  uint32_t m_drawCalls = 0;
  StatPage m_stats;
};

}  // namespace kovo
