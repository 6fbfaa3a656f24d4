#pragma once

// One thing to draw: geometry and range, material, world transform and the extra data automatic
// uniforms and statistics need. A copyable value; copies share the geometry.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/video/geometry.h"
#include "engine/video/video_math.h"

namespace kovo::video {

class Material;

// Whether a material can be drawn (it has a technique with at least one pass). Installed by the
// materials code; without it any material counts as drawable.
using MaterialReadyCheck = bool (*)(const Material* material);
void SetMaterialReadyCheck(MaterialReadyCheck check);

class RenderJob {
 public:
  enum Flags : uint8_t { kLodMask = 0x0F, kIdentity = 0x20, kNoCenter = 0x40, kReady = 0x80 };
  static constexpr uint8_t kFlavorCount = 5;

  RenderJob() = default;

  void SetFlavor(uint8_t value) { flavor = value; }
  void SetRange(uint32_t start, uint32_t count) { rangeStart = start, rangeCount = count; }
  RenderJob& SetMaterial(Material* value);
  void SetGeometry(const GeometryPtr& value);
  void SetTransform(const Matrix4& matrix, bool isIdentity);
  void SetTransformOrIdentity(const Matrix4* matrix);
  // Moves the translation by offset along the axes, then scales the X, Y and Z rows.
  void SetScaledTransform(const Matrix4& matrix, const Vec3& offset, const Vec3& scale);
  void SetCenter(const Vec3& value);
  void SetNoCenter(bool none);
  void SetRadius(float value) { radius = value; }
  void SetNodeTransformCount(uint32_t n);
  void SetNodeTransform(uint32_t index, const Matrix4& matrix);
  void SetLodLevel(uint32_t level) { flags = static_cast<uint8_t>((flags & ~kLodMask) | (level & kLodMask)); }
  void SetLodColor(uint32_t rgba) { lodColor = rgba; }
  void SetObjectName(const String& name) { objectName = name; }
  void SetName(const String& name) { modelName = name; }
  void SetHash(uint32_t value) { hash = value; }
  void SetReplicaCount(uint16_t count) { replicaCount = count == 0 ? 1 : count; }
  uint16_t GetReplicaCount() const { return replicaCount; }
  // Marks the geometry in use (or no longer) while a queued draw references it.
  void SetGeometryInUse(bool inUse);

  bool IsReady() const { return (flags & kReady) != 0; }
  bool IsIdentity() const { return (flags & kIdentity) != 0; }
  bool HasCenter() const { return (flags & kNoCenter) == 0; }
  uint32_t GetLodLevel() const { return flags & kLodMask; }

  uint8_t flavor = 0;
  uint32_t rangeStart = 0;
  uint32_t rangeCount = 0;
  Material* material = nullptr;
  Matrix4 world;
  GeometryPtr geometry;
  Vec3 center;
  float radius = 0.0f;
  std::vector<Matrix4> nodeTransforms;
  uint32_t lodColor = 0;
  String objectName;
  String modelName;
  uint32_t hash = 0;
  uint16_t replicaCount = 1;
  uint8_t flags = kIdentity | kNoCenter;

 private:
  void UpdateReady();
};

}  // namespace kovo::video
