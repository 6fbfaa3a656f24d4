#pragma once

// Camera controllers: each computes, once per update, a camera pose and a horizontal field of
// view, which the camera manager blends into the scene camera. This file holds the interface, the
// look rotation, the target interface and the direct, cinematic and follow cameras.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "engine/stream/type_id.h"

namespace kovo::stream {
class IStream;
}
namespace kovo::scene {
class Camera;
class Model;
}  // namespace kovo::scene

namespace kovo {

inline constexpr float kDefaultCameraFov = 0.7853982f;

// The Hamilton product a (x) b: the rotation that turns by a first and then by b.
inline math::Quaternion Then(const math::Quaternion& a, const math::Quaternion& b) {
  return math::Quaternion::Multiply(b, a);
}
// Rotations about the x, y and z axes.
math::Quaternion RotationX(float angle);
math::Quaternion RotationY(float angle);
math::Quaternion RotationZ(float angle);

// The rotation that turns the forward axis into the direction without roll (the turned up axis
// stays in the vertical plane through the direction). A direction of zero length or along the up
// axis has no such rotation: then *rotation is left as it is and the result is false.
bool LookRotation(const math::Vec3& direction, math::Quaternion* rotation);

// The clocks the cameras measure timed effects with: the game clock (stops while paused) and the
// wall clock. The game installs its own; tests install fakes. Null restores the defaults (a game
// clock that stays at 0, the system's wall clock).
using GameClockSource = uint64_t (*)();
using WallClockSource = int64_t (*)();
void SetCameraClocks(GameClockSource gameClock, WallClockSource wallClock);
uint64_t GetCameraGameClockMs();
int64_t GetCameraWallClockMs();

// What a camera follows or looks at; game entities implement it.
class CameraTarget {
 public:
  virtual ~CameraTarget() = default;
  virtual math::Vec3 GetTargetPosition() const = 0;
  virtual math::Quaternion GetTargetRotation() const = 0;
  // The orientation a chase camera follows (for a car, its driving direction).
  virtual math::Quaternion GetTargetHeading() const = 0;
  // Half the length of the target's scale vector.
  virtual float GetTargetSize() const = 0;
  // How fast the target moves (units per second); still targets answer zero.
  virtual math::Vec3 GetTargetVelocity() const { return {}; }
};

class CameraController {
 public:
  KOVO_TYPE_ROOT(CameraController)

  explicit CameraController(float fov = kDefaultCameraFov) : fov_(fov, 0), defaultFov_(fov) {}
  virtual ~CameraController() = default;

  virtual math::Vec3 GetPosition() const = 0;
  virtual math::Quaternion GetRotation() const = 0;
  virtual float GetFov() const { return fov_.current; }
  // Blends to fov over blendMs; 0 jumps there and keeps the previous blend duration.
  virtual void SetFov(float fov, uint32_t blendMs);
  virtual String GetName() const;
  virtual void Update(uint32_t elapsedMs);
  virtual void SaveState(stream::IStream& stream) const { (void)stream; }
  virtual void LoadState(stream::IStream& stream) { (void)stream; }
  // Puts the field of view back to its construction value at once. The camera manager calls it
  // whenever it pushes the controller; a controller with more to start afresh extends it.
  virtual void ResetFov();

  const SmoothedFloat& GetFovTransition() const { return fov_; }

 protected:
  SmoothedFloat fov_;
  float defaultFov_;
};

// A pose set from outside.
class DirectCamera : public CameraController {
 public:
  static constexpr uint32_t kStateSize = 28;

  DirectCamera(const math::Vec3& position, const math::Quaternion& rotation, float fov = kDefaultCameraFov)
      : CameraController(fov), position_(position), rotation_(rotation) {}

  math::Vec3 GetPosition() const override { return position_; }
  math::Quaternion GetRotation() const override { return rotation_; }
  String GetName() const override;
  // The position (12 bytes) then the rotation (16 bytes).
  void SaveState(stream::IStream& stream) const override;
  // Changes the pose only when all 28 bytes were read.
  void LoadState(stream::IStream& stream) override;

  void SetPosition(const math::Vec3& position) { position_ = position; }
  void SetRotation(const math::Quaternion& rotation) { rotation_ = rotation; }

 private:
  math::Vec3 position_;
  math::Quaternion rotation_;
};

// A model file's camera, placed in the world by a transform.
class CinematicCamera : public CameraController {
 public:
  // The model's first camera, when its file has any.
  explicit CinematicCamera(scene::Model* model);
  // For tests and callers that hold the camera itself.
  explicit CinematicCamera(scene::Camera* modelCamera) : modelCamera_(modelCamera) {}

  math::Vec3 GetPosition() const override;
  math::Quaternion GetRotation() const override;
  float GetFov() const override;
  String GetName() const override;

  void SetTransform(const math::Vec3& position, const math::Quaternion& rotation) {
    position_ = position;
    rotation_ = rotation;
  }

 private:
  scene::Camera* modelCamera_ = nullptr;
  math::Vec3 position_;
  math::Quaternion rotation_;
};

// The chase camera: behind a target along its heading, with delayed height and side motion,
// height clamps and a temporary look-at of another target.
class FollowCamera : public CameraController {
 public:
  KOVO_TYPE(FollowCamera, CameraController)

  explicit FollowCamera(CameraTarget* target);
  FollowCamera(float distance, float height, float fov, CameraTarget* target, const math::Vec3& focusOffset);

  math::Vec3 GetPosition() const override { return position_; }
  math::Quaternion GetRotation() const override;
  String GetName() const override;
  void Update(uint32_t elapsedMs) override;

  void SetOffsets(float distance, float height, float sideOffset, float lookAhead, float lookSide);
  void SetDelayTimes(float horizontalMs, float verticalMs);
  // Ramps both delays in (or out) over a second.
  void SetDelaysEnabled(bool enabled);
  void SetHeightLimits(float minimum, float maximum) {
    minHeight_ = minimum;
    maxHeight_ = maximum;
  }
  void SetTarget(CameraTarget* target) { target_ = target; }
  void SetFocusOffset(const math::Vec3& offset) { focusOffset_ = offset; }
  void SetUserRotation(const math::Quaternion& rotation) { userRotation_ = rotation; }
  // Settings the level's chase cameras write: keep the horizon level, the alternative look
  // mode, free rotation by the player with its reset time, the yaw and pitch corrections
  // (identity when none) and the snap that places the camera without lag on the next update.
  void SetKeepHorizon(bool keep) { keepHorizon_ = keep; }
  bool GetKeepHorizon() const { return keepHorizon_; }
  void SetLookMode(bool alternative) { lookMode_ = alternative; }
  bool GetLookMode() const { return lookMode_; }
  void SetFreeRotation(bool allowed, float resetMs) {
    freeRotationAllowed_ = allowed;
    freeRotationResetTime_ = resetMs;
  }
  bool IsFreeRotationAllowed() const { return freeRotationAllowed_; }
  float GetFreeRotationResetTime() const { return freeRotationResetTime_; }
  void SetYawCorrection(const math::Quaternion& rotation) { yawCorrection_ = rotation; }
  void SetPitchCorrection(const math::Quaternion& rotation) { pitchCorrection_ = rotation; }
  void Snap() { firstUpdate_ = true; }
  bool IsSnapping() const { return firstUpdate_; }
  CameraTarget* GetFollowTarget() const { return target_; }
  const math::Vec3& GetFocusOffset() const { return focusOffset_; }
  float GetDistance() const { return distance_; }
  float GetHeight() const { return height_; }
  float GetSideOffset() const { return sideOffset_; }
  // The point the last update aimed at.
  const math::Vec3& GetLookAtPoint() const { return lookAt_; }
  // The rotation of the last update before the corrections.
  const math::Quaternion& GetFollowRotation() const { return baseRotation_; }

  // Turns towards lookTarget over blendMs (null: eases back to the follow view). A timed look-at
  // releases by itself holdMs after it has blended in.
  void StartLookAt(CameraTarget* lookTarget, uint32_t holdMs, uint32_t blendMs, bool timed);
  bool IsLookAtActive() const;
  // Measure the look-at's hold on the wall clock instead of the game clock.
  void SetUseWallClock(bool use) { useWallClock_ = use; }
  // Measure it with a counter the owner advances.
  void SetExternalClock(bool external) { externalClock_ = external; }
  void SetExternalElapsed(uint64_t ms) { externalElapsed_ = ms; }

  const math::Vec3& GetLastPosition() const { return lastPosition_; }
  const SmoothedFloat& GetLookWeight() const { return lookWeight_; }
  const SmoothedFloat& GetDelayWeight() const { return delayWeight_; }

 protected:
  uint64_t GetLookElapsed() const;
  uint64_t Now() const;
  void StepLookAt(uint32_t elapsedMs);

  math::Vec3 position_;
  math::Quaternion baseRotation_;
  math::Quaternion userRotation_;
  math::Quaternion lookCorrection_;
  bool delaysEnabled_ = false;
  float horizontalDelay_ = 0.0f;
  float verticalDelay_ = 0.0f;
  float distance_ = 10.0f;
  float height_ = 4.0f;
  float sideOffset_ = 0.0f;
  float lookAhead_ = 0.0f;
  float lookSide_ = 0.0f;
  float maxHeight_ = 100000.0f;
  float minHeight_ = -100000.0f;
  CameraTarget* target_ = nullptr;
  math::Vec3 focusOffset_;
  bool keepHorizon_ = false;
  bool lookMode_ = false;
  math::Quaternion yawCorrection_;
  math::Quaternion pitchCorrection_;
  math::Vec3 lookAt_;
  bool freeRotationAllowed_ = false;
  float freeRotationResetTime_ = 0.0f;
  bool firstUpdate_ = true;
  math::Vec3 lastPosition_;
  SmoothedFloat lookWeight_;
  math::Quaternion lookFrom_;
  math::Quaternion lookTo_;
  bool timed_ = false;
  CameraTarget* lookTarget_ = nullptr;
  bool useWallClock_ = false;
  uint64_t startTime_ = 0;
  bool externalClock_ = false;
  uint64_t externalElapsed_ = 0;
  uint32_t holdTime_ = 0;
  SmoothedFloat horizontalSmoother_{0.0f, 1000};
  SmoothedFloat verticalSmoother_{0.0f, 1000};
  SmoothedFloat delayWeight_{0.0f, 100};
};

}  // namespace kovo
