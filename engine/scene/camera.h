#pragma once

// The engine's camera value and its culling frustum. A camera derives its view, projection and
// view-projection matrices and its world frustum lazily: setters only mark, and Update rebuilds
// what changed (pose, projection settings, screen size or screen orientation) once.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"

namespace kovo::video {
struct CameraSnapshot;
}

namespace kovo::scene {

struct CameraRecord;

// Six planes (n.p + d > 0 is outside; 0 near, 1 far, 2 to 5 the sides) and eight corners (0 to 3
// the far face, 4 to 7 the near face).
class Frustum {
 public:
  static constexpr int32_t kInside = 0;
  static constexpr int32_t kOutside = 1;
  static constexpr int32_t kIntersecting = 2;

  struct Plane {
    math::Vec3 normal;
    float distance = 0.0f;
    float Evaluate(const math::Vec3& p) const { return math::Dot(normal, p) + distance; }
  };

  // Stores the clip matrix; corners and planes follow on the next query.
  void SetMatrix(const math::Matrix4& matrix);
  void SetPosition(const math::Vec3& position) { position_ = position; }
  const math::Vec3& GetPosition() const { return position_; }
  // Corners from the short matrix, the far face pushed out to the real far distance, then planes.
  void Build(const math::Matrix4& viewProjection, const math::Matrix4& shortViewProjection, bool orthographic,
             const math::Vec3& position, const math::Vec3& forward, float nearPlane, float farPlane);

  int32_t TestSphere(const math::Vec3& centre, float radius);
  int32_t TestBox(const math::Vec3& boxMin, const math::Vec3& boxMax);
  // 1 when the sphere is beyond one of the four side planes.
  int32_t TestSphereSides(const math::Vec3& centre, float radius);
  const math::Vec3& GetNearCorner(int k);
  const math::Vec3& GetCorner(int k);
  const Plane& GetPlane(int k);

 private:
  void UpdateCorners();
  void UpdatePlanes();

  math::Matrix4 matrix_;
  math::Vec3 position_;
  bool planesDirty_ = true;
  Plane planes_[6];
  bool cornersDirty_ = true;
  math::Vec3 corners_[8];
};

// What the camera reads of the screen: the current render target's size and the screen
// orientation (0 to 3).
struct ScreenInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t orientation = 0;
  bool hasScreenTarget = false;
};
using ScreenSource = ScreenInfo (*)();
// Replaces the source (null restores the driver's); for hosts and tests without a driver.
void SetScreenSource(ScreenSource source);
ScreenInfo GetScreenInfo();

class Camera {
 public:
  static constexpr float kDefaultFov = 0.7853982f;
  // Distance of the short projection's far plane beyond the near plane.
  static constexpr float kShortDepth = 10.0f;

  explicit Camera(const math::Vec3& position = math::Vec3(), const math::Quaternion& rotation = math::Quaternion());

  void InitFromRecord(const CameraRecord& record);

  void SetPosition(const math::Vec3& position);
  void SetRotation(const math::Quaternion& rotation);
  const math::Vec3& GetPosition() const { return position_; }
  const math::Quaternion& GetRotation() const { return rotation_; }

  void SetViewport(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The stored rectangle, or for a degenerate one the screen's.
  void GetViewport(int32_t out[4]) const;
  const int32_t* GetStoredViewport() const { return viewport_; }
  void GetViewportSize(int32_t* width, int32_t* height) const;
  float GetViewRatio() const;
  void SetViewRatioOverride(float ratio);

  // The vertical field of view from a horizontal one at the current view ratio.
  void SetHorizontalFov(float horizontal);
  // Refused (logged once, nothing changed) at 0, NaN or pi and above.
  bool SetFov(float fov);
  float GetFov() const { return fov_; }
  void SetNearPlane(float nearPlane);
  void SetFarPlane(float farPlane);
  float GetNearPlane() const { return nearPlane_; }
  float GetFarPlane() const { return farPlane_; }
  void SetOrthographic(bool orthographic);
  bool IsOrthographic() const { return orthographic_; }
  void SetOrthoSize(float size);
  float GetOrthoSize() const { return orthoSize_; }
  void SetWindow(float left, float bottom, float right, float top);
  void SetFixedProjection(bool fixed) { fixedProjection_ = fixed; }
  void SetName(const String& name) { name_ = name; }
  const String& GetName() const { return name_; }

  bool IsScreenSizeChanged() const;
  bool IsDirty() const { return viewDirty_ || projectionDirty_; }
  void Update();

  // The screen position of a point (y grows downwards, z the depth 0 to 1); true when the point
  // is in front of the camera.
  bool Project(const math::Vec3& point, math::Vec3* screen) const;

  const math::Matrix4& GetView() const { return view_; }
  const math::Matrix4& GetProjection() const { return projection_; }
  const math::Matrix4& GetScreenProjection() const { return screenProjection_; }
  const math::Matrix4& GetViewProjection() const { return viewProjection_; }
  const math::Vec3& GetForward() const { return forward_; }
  const math::Vec3& GetUp() const { return up_; }
  const math::Vec3& GetSide() const { return side_; }
  Frustum& GetFrustum() { return frustum_; }
  Frustum& GetProjectionFrustum() { return projectionFrustum_; }
  int32_t GetScreenOrientation() const { return screenOrientation_; }

  // Brings the camera up to date and copies it for the draw records.
  void FillSnapshot(video::CameraSnapshot* snapshot);

 private:
  // The projection at view ratio aspect with far plane farPlane; false (out untouched) when the
  // settings would divide by zero.
  bool BuildProjection(float aspect, float farPlane, math::Matrix4* out) const;
  void ReportBadProjection(const char* what);

  int32_t viewport_[4] = {0, 0, 0, 0};
  int32_t screenRect_[4] = {0, 0, 0, 0};
  math::Vec3 position_;
  math::Quaternion rotation_;
  bool viewDirty_ = true;
  math::Vec3 forward_{0.0f, -1.0f, 0.0f};
  math::Vec3 up_{0.0f, 0.0f, 1.0f};
  math::Vec3 side_{-1.0f, 0.0f, 0.0f};
  float viewRatioOverride_ = 0.0f;
  float window_[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  bool orthographic_ = false;
  math::Matrix4 view_;
  math::Matrix4 projection_;
  math::Matrix4 screenProjection_;
  math::Matrix4 viewProjection_;
  math::Matrix4 shortProjection_;
  bool projectionDirty_ = true;
  bool fixedProjection_ = false;
  String name_;
  float fov_ = kDefaultFov;
  float nearPlane_ = 0.5f;
  float farPlane_ = 10000.0f;
  float orthoSize_ = 1.0f;
  int32_t screenOrientation_ = 0;
  Frustum frustum_;
  Frustum projectionFrustum_;
  bool badProjectionReported_ = false;
  // The settings of the last projection that could be built, restored when new ones cannot.
  struct ProjectionSettings {
    float fov, nearPlane, farPlane, orthoSize, viewRatioOverride, window[4];
    bool orthographic;
  };
  ProjectionSettings lastGood_{kDefaultFov, 0.5f, 10000.0f, 1.0f, 0.0f, {-1.0f, -1.0f, 1.0f, 1.0f}, false};
};

// Installs the camera copiers of the driver and the painter.
void InstallCameraHooks();

}  // namespace kovo::scene
