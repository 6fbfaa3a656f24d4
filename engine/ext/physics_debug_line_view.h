#pragma once

// The game's physics debug sink: draws the world's debug lines (Bullet's wireframe of shapes and
// constraints) into the 3D scene with the painter, skipping lines that start far from the camera
// or behind it. The debug menu makes one with the game's painter and the scene camera when the
// collision display is switched on and hands it to PhysicsWorld::SetDebugSink.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/ext/physics_world.h"

namespace kovo::video {
class Painter;
}
namespace kovo::scene {
class Camera;
}

namespace kovo::physics {

// The painter colour 0xFF000000 | R << 16 | G << 8 | B of components between 0 and 1 (each times 255,
// truncated); components outside 0..1 are clamped.
uint32_t CollisionLineColor(const Vec3& colour);
// A line is drawn when its first point is at most 100 units from the camera and in front of it (the
// view direction dotted with the unit direction to the point is at least 1/256). A point at the
// camera itself has no direction and is not drawn.
bool IsCollisionLineVisible(const Vec3& cameraPosition, const Vec3& cameraForward, const Vec3& point);

class PhysicsDebugLineView : public PhysicsDebugSink {
 public:
  // Neither is owned; both must outlive the view.
  PhysicsDebugLineView(video::Painter* painter, scene::Camera* camera) : painter_(painter), camera_(camera) {}

  // Drawn whole when its start passes IsCollisionLineVisible, after bringing the camera up to date.
  void DrawLine(const Vec3& from, const Vec3& to, const Vec3& colour) override;
  void DrawContactPoint(const Vec3&, const Vec3&, float, int32_t, const Vec3&) override {}
  void Draw3dText(const Vec3&, const String&) override {}
  void ReportErrorWarning(const String&) override {}

 private:
  video::Painter* painter_;
  scene::Camera* camera_;
};

}  // namespace kovo::physics
