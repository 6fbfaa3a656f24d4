#pragma once

// Two more camera controllers: an orbit around a target that can swing up over it and spin around
// it, and a fixed-position camera that tracks a target with a short catch-up, an automatic zoom
// and an optional hand-held wobble.

#include <cstdint>
#include <memory>

#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_shake.h"

namespace kovo {

class FixedCamera : public CameraController {
 public:
  // A distance nearly 0 is taken as 2.3841858e-07 so that the elevation stays defined.
  static constexpr float kMinimumDistance = 2.3841858e-07f;
  static constexpr float kSwingLift = 10.0f;

  FixedCamera(float distance, float height, float fov, float yaw, bool relativeToTarget, CameraTarget* target,
              const math::Vec3& targetOffset, bool pitchFromTarget);

  math::Vec3 GetPosition() const override { return position_; }
  math::Quaternion GetRotation() const override { return rotationSmoother_.current; }
  String GetName() const override;
  void Update(uint32_t elapsedMs) override;

  // New radius and elevation; the swing keeps using the construction distance and height.
  void SetOrbit(float distance, float height);
  void SetYaw(float yaw) { yaw_ = yaw; }
  void SetRelativeToTarget(bool relative) { relativeToTarget_ = relative; }
  void SetTarget(CameraTarget* target) { target_ = target; }
  void SetTargetOffset(const math::Vec3& offset) { targetOffset_ = offset; }
  // 0 ends the current turn at once.
  void SetRotationDuration(int32_t ms) { rotationSmoother_.SetDuration(ms); }
  // The owner drives swing and spin through the envelope.
  void SetSwing(bool swing) { swing_ = swing; }
  void SetSpin(bool spin) { spin_ = spin; }
  void SetSwingAllowed(bool allowed) { swingAllowed_ = allowed; }
  SmoothedFloat& GetSwingEnvelope() { return swingEnvelope_; }

  float GetYaw() const { return yaw_; }
  float GetRadius() const { return radius_; }
  float GetElevation() const { return elevation_; }
  bool IsSwingAllowed() const { return swingAllowed_; }

 private:
  void ComputeOrbit(float distance, float height);

  float yaw_;
  CameraTarget* target_;
  math::Vec3 targetOffset_;
  float distance_;
  float height_;
  float radius_ = 0.0f;
  float elevation_ = 0.0f;
  math::Vec3 position_;
  EasedQuaternion rotationSmoother_;
  bool relativeToTarget_;
  bool swingAllowed_ = true;
  bool pitchFromTarget_;
  bool swing_ = false;
  bool spin_ = false;
  SmoothedFloat swingEnvelope_{0.0f, 1000};
  float spinAngle_ = 0.0f;
};

class StaticCamera : public CameraController {
 public:
  static constexpr uint32_t kMaxZoomSteps = 2;
  static constexpr uint32_t kCatchUpMinMs = 300;
  static constexpr uint32_t kCatchUpSpreadMs = 50;

  // Ends with an update of 0 ms.
  StaticCamera(const math::Vec3& position, float fov, CameraTarget* target, const math::Vec3& targetOffset,
               int32_t zoomSpeed, float zoomInRatio);

  math::Vec3 GetPosition() const override { return position_; }
  math::Quaternion GetRotation() const override { return rotation_; }
  // Sets the field of view at once, whatever the blend time.
  void SetFov(float fov, uint32_t blendMs) override;
  String GetName() const override;
  void Update(uint32_t elapsedMs) override;

  void SetPosition(const math::Vec3& position) { position_ = position; }
  void SetTarget(CameraTarget* target) { target_ = target; }
  void SetTargetOffset(const math::Vec3& offset) { targetOffset_ = offset; }
  // reset: the zoom may take its steps again.
  void SetAutoZoom(bool enabled, bool reset);
  // The first enabling call makes the noise with this amount; later calls keep that amount.
  void SetNoise(bool enabled, float amount);
  // Enabling starts a new catch-up with the next update.
  void SetTracking(bool enabled);
  // The three settings under the names the crash camera uses: the relative flag is the automatic
  // zoom (reset: its steps count again), vibration mode 1 the noise of that intensity, look mode 1
  // a new catch-up that takes the target's current aim point.
  void SetRelative(bool relative, bool reset) { SetAutoZoom(relative, reset); }
  void SetVibration(int32_t mode, float intensity) { SetNoise(mode == 1, intensity); }
  void SetLookMode(int32_t mode) { SetTracking(mode == 1); }

  const SmoothedFloat& GetTrackingWeight() const { return trackingWeight_; }
  uint32_t GetZoomCount() const { return zoomCount_; }
  // The "ZoomSpeed" the event camera was built with, kept for its owner: the automatic zoom's
  // transition takes the field of view's own duration.
  int32_t GetZoomSpeed() const { return zoomSpeed_; }
  const CameraNoise* GetNoise() const { return noise_.get(); }

 private:
  math::Vec3 position_;
  math::Quaternion rotation_;
  CameraTarget* target_;
  math::Vec3 targetOffset_;
  bool autoZoom_ = false;
  float zoomInRatio_;
  int32_t zoomSpeed_;
  uint32_t zoomCount_ = 0;
  bool noiseEnabled_ = false;
  float noiseAmount_ = 0.0f;
  std::unique_ptr<CameraNoise> noise_;
  bool tracking_ = false;
  SmoothedFloat trackingWeight_{0.0f, 200};
  math::Vec3 trackedPoint_;
};

}  // namespace kovo
