#pragma once

// The follow and fixed cameras of the level with obstacle handling: when level geometry stands
// between the target and the camera, the camera is pulled in towards the target, and lets out
// again once the view is free. Both share one probe test over the level's physics world.

#include <cstdint>

#include "engine/ext/camera_controller.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/ext/transitions.h"

namespace kovo::physics {
class PhysicsWorld;
}

// The near plane of the probes, in the camera's frame (forward -Y, up +Z, right -X).
struct CameraProbeFrame {
  float nearDistance = 0.5f;
  float fov = kovo::kDefaultCameraFov;  // horizontal, radians
  float aspect = 1.0f;                  // width / height
};

// Eleven probe points on and around the near plane of a camera at position and rotation; ray
// tests from target to each probe whose bit is set in mask, in bit order. A hit counts only in
// front of the near-plane centre along the viewing direction, and only when it lies farther in
// front than every earlier counted hit: its bit is set and *hit takes it. Bits 0 to 8 are the
// plane's centre, edge middles and corners; 9 and 10 lie half a plane height above and below.
// No world gives 0.
uint32_t CameraCollisionTest(kovo::physics::PhysicsWorld* world, const CameraProbeFrame& frame,
                             const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation,
                             const kovo::math::Vec3& target, kovo::math::Vec3* hit, uint32_t mask);

// The probe frame of the current level's scene camera (defaults without one).
CameraProbeFrame CurrentProbeFrame();

// The probe mask of the follow camera and the probes that pull it in.
inline constexpr uint32_t kFollowProbeMask = 0x7FF;
inline constexpr uint32_t kPullProbeMask = 0x1FF;
inline constexpr uint32_t kFixedProbeMask = 0x1F;

// How the pull factor moves: fast in, slow out, never closer than kMinPull of the distance.
inline constexpr int32_t kPullInMs = 300;
inline constexpr int32_t kLetOutMs = 3000;
inline constexpr float kMinPull = 0.001f;

class FollowCameraEx : public kovo::FollowCamera {
 public:
  KOVO_TYPE(FollowCameraEx, kovo::FollowCamera)

  explicit FollowCameraEx(kovo::CameraTarget* target) : FollowCamera(target) {}
  FollowCameraEx(float distance, float height, float fov, kovo::CameraTarget* target,
                 const kovo::math::Vec3& focusOffset)
      : FollowCamera(distance, height, fov, target, focusOffset) {}

  void Update(uint32_t elapsedMs) override;

  void SetTestCollisions(bool test) { testCollisions_ = test; }
  bool GetTestCollisions() const { return testCollisions_; }
  // The world the probes test; null: the current level's.
  void SetWorld(kovo::physics::PhysicsWorld* world) { world_ = world; }
  void SetProbeFrame(const CameraProbeFrame& frame) { probeFrame_ = frame; hasProbeFrame_ = true; }

  const kovo::EasedValue& GetPullFactor() const { return pull_; }
  // Stepped and retargeted but not applied to the pose.
  const kovo::EasedValue& GetNudge() const { return nudge_; }

 private:
  kovo::math::Vec3 TargetPoint() const;

  bool testCollisions_ = false;
  kovo::EasedValue pull_{1.0f, 1.0f, 1.0f, 0, 0, false};
  float freePull_ = 1.0f;
  bool hitLastFrame_ = false;
  kovo::EasedValue nudge_{0.0f, 0.0f, 0.0f, 1000, 0, false};
  kovo::physics::PhysicsWorld* world_ = nullptr;
  CameraProbeFrame probeFrame_;
  bool hasProbeFrame_ = false;
};

class FixedCameraEx : public kovo::FixedCamera {
 public:
  FixedCameraEx(float distance, float height, float fov, float angle, bool relativeToTarget,
                kovo::CameraTarget* target, const kovo::math::Vec3& targetOffset);

  kovo::math::Vec3 GetPosition() const override { return pulledPosition_; }
  void Update(uint32_t elapsedMs) override;

  // Off also lets the camera out to its full distance.
  void SetTestCollisions(bool test);
  bool GetTestCollisions() const { return testCollisions_; }
  void SetWorld(kovo::physics::PhysicsWorld* world) { world_ = world; }
  void SetProbeFrame(const CameraProbeFrame& frame) { probeFrame_ = frame; hasProbeFrame_ = true; }
  const kovo::EasedValue& GetPullFactor() const { return pull_; }

 private:
  kovo::CameraTarget* target_;
  kovo::math::Vec3 targetOffset_;
  bool testCollisions_ = false;
  kovo::EasedValue pull_{1.0f, 1.0f, 1.0f, 0, 0, false};
  float freePull_ = 1.0f;
  bool hitLastFrame_ = false;
  kovo::physics::PhysicsWorld* world_ = nullptr;
  CameraProbeFrame probeFrame_;
  bool hasProbeFrame_ = false;
  kovo::math::Vec3 pulledPosition_;
};
