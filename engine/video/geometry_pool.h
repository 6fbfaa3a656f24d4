#pragma once

// A small pool of reusable geometries for vertex data rebuilt every frame. A geometry comes back
// only when no queued draw uses it and it was last drawn at least four frames ago, so the main
// thread never writes into a buffer the OpenGL side may still read; otherwise the pool makes a new
// one, up to its maximum.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/video/geometry.h"

namespace kovo::video {

class GeometryPool {
 public:
  using Factory = std::function<GeometryPtr()>;

  explicit GeometryPool(uint32_t maximum) : m_maximum(maximum) {}
  ~GeometryPool() = default;
  GeometryPool(const GeometryPool&) = delete;
  GeometryPool& operator=(const GeometryPool&) = delete;

  void SetFactory(Factory factory) { m_factory = std::move(factory); }
  bool HasFactory() const { return static_cast<bool>(m_factory); }
  // A free geometry, else a new one while below the maximum, else empty. Without a factory, empty.
  GeometryPtr Acquire();
  // Forgets every geometry; later acquisitions make new ones.
  void Clear() { m_geometries.clear(); }

  uint32_t GetMaximum() const { return m_maximum; }
  size_t GetSize() const { return m_geometries.size(); }

 private:
  Factory m_factory;
  std::vector<GeometryPtr> m_geometries;
  uint32_t m_maximum;
};

}  // namespace kovo::video
