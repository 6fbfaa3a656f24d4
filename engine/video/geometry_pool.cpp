#include "engine/video/geometry_pool.h"

#include "engine/video/driver.h"

namespace kovo::video {

namespace {
// Frames a geometry rests after its last draw before it is written again.
constexpr uint32_t kReuseDelayFrames = 3;
}  // namespace

GeometryPtr GeometryPool::Acquire() {
  if (!m_factory) return nullptr;
  Driver* driver = GetCurrentDriver();
  const uint32_t frame = driver != nullptr ? driver->GetFrameNumber() : 0;
  for (const GeometryPtr& geometry : m_geometries) {
    if (!geometry->IsInUse() && geometry->GetLastDrawFrame() + kReuseDelayFrames < frame) return geometry;
  }
  if (m_geometries.size() >= m_maximum) return nullptr;
  GeometryPtr made = m_factory();
  if (!made) return nullptr;
  m_geometries.push_back(made);
  return made;
}

}  // namespace kovo::video
