/*
 * Filters the debug lines and hands the remaining ones to the painter. DrawLine refreshes a stale
 * camera, tests the line's start for distance and facing, then packs one colour and gives it to
 * both ends.
 */
#include "engine/ext/physics_debug_line_view.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/camera.h"
#include "engine/video/painter.h"

namespace kovo::physics {

namespace {

constexpr float kMaxDistanceSquared = 100.0f * 100.0f;
// The cosine of about 89.8 degrees: almost the whole half-space ahead of the camera passes,
// whatever the field of view.
constexpr float kMinFacing = 1.0f / 256.0f;

video::PainterVertex LineEnd(const Vec3& position, uint32_t colour) {
  video::PainterVertex vertex;
  vertex.x = position.x;
  vertex.y = position.y;
  vertex.z = position.z;
  vertex.colour = colour;
  return vertex;
}

}  // namespace

// For example (1, 0.5, 0) becomes 0xFFFF7F00, since 0.5 * 255 = 127.5 is cut to 127.
uint32_t CollisionLineColor(const Vec3& colour) {
  auto byteOf = [](float component) {
    return static_cast<uint32_t>(std::clamp(component, 0.0f, 1.0f) * 255.0f);
  };
  return 0xFF000000u | byteOf(colour.x) << 16 | byteOf(colour.y) << 8 | byteOf(colour.z);
}

bool IsCollisionLineVisible(const Vec3& cameraPosition, const Vec3& cameraForward, const Vec3& point) {
  const Vec3 d = point - cameraPosition;
  const float distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
  // NaN fails both comparisons below as well.
  if (!(distanceSquared <= kMaxDistanceSquared) || distanceSquared == 0.0f) return false;
  // Distance 0 was rejected above, so the division is defined; cameraForward is expected to have
  // unit length.
  const float facing =
      (cameraForward.x * d.x + cameraForward.y * d.y + cameraForward.z * d.z) / std::sqrt(distanceSquared);
  return facing >= kMinFacing;
}

void PhysicsDebugLineView::DrawLine(const Vec3& from, const Vec3& to, const Vec3& colour) {
  if (camera_->IsDirty() || camera_->IsScreenSizeChanged()) camera_->Update();
  if (!IsCollisionLineVisible(camera_->GetPosition(), camera_->GetForward(), from)) return;
  const uint32_t packed = CollisionLineColor(colour);
  painter_->DrawLine(LineEnd(from, packed), LineEnd(to, packed));
}

}  // namespace kovo::physics
