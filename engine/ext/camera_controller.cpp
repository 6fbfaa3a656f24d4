/*
 * Works out the camera poses and fields of view that the camera manager reads after it has updated
 * a controller. The direct camera hands back a pose set from outside, and the cinematic one
 * combines a model camera with a placement when asked. The follow camera does its work in Update
 * and keeps the result for its getters; its look-at step runs before the new position and base
 * rotation are computed. Timed look-ats read process-wide clock functions that can be replaced.
 */
#include "engine/ext/camera_controller.h"

#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/ext/camera_manager.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/stream/stream.h"

namespace kovo {

using math::Quaternion;
using math::Vec3;

namespace {

uint64_t StoppedGameClock() { return 0; }

// Neither pointer is ever null, since SetCameraClocks puts the default in place of a null source;
// the getters call them unchecked.
GameClockSource g_gameClock = StoppedGameClock;
WallClockSource g_wallClock = GetLogicTimeMs;

// The model camera's turn into the engine's axes: a quarter turn about x, then half a turn about z.
constexpr Quaternion kModelCameraTilt{0.70710677f, 0.0f, 0.0f, 0.70710677f};
constexpr Quaternion kModelCameraTurn{0.0f, 0.0f, 1.0f, -4.371139e-08f};

}  // namespace

Quaternion RotationX(float angle) { return {std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f)}; }
Quaternion RotationY(float angle) { return {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)}; }
Quaternion RotationZ(float angle) { return {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)}; }

bool LookRotation(const Vec3& direction, Quaternion* rotation) {
  Vec3 d = direction;
  if (d.Normalize() <= math::kFloatEpsilon) return false;
  Vec3 side = Cross(Vec3::Up.Normalized(), d);
  if (side.Normalize() <= math::kFloatEpsilon) return false;
  const Vec3 up = Cross(d, side);
  // The direction goes in negated because side, d and up have determinant -1, a mirror image that
  // no quaternion can express; with -d it is +1. Side and d are perpendicular unit vectors, so up
  // needs no normalizing.
  const float rows[9] = {side.x, side.y, side.z, -d.x, -d.y, -d.z, up.x, up.y, up.z};
  *rotation = Quaternion::FromMatrix(rows);
  return true;
}

void SetCameraClocks(GameClockSource gameClock, WallClockSource wallClock) {
  g_gameClock = gameClock != nullptr ? gameClock : StoppedGameClock;
  g_wallClock = wallClock != nullptr ? wallClock : GetLogicTimeMs;
}
uint64_t GetCameraGameClockMs() { return g_gameClock(); }
int64_t GetCameraWallClockMs() { return g_wallClock(); }

// CameraController

void CameraController::SetFov(float fov, uint32_t blendMs) {
  if (blendMs != 0) {
    fov_.duration = static_cast<int32_t>(blendMs);
    fov_.SetTarget(fov);
    return;
  }
  // Start, current and target get the same value, so nothing of an earlier blend is left to run.
  // defaultFov_ stays, and ResetFov still returns to it.
  fov_.elapsed = 0;
  fov_.from = fov_.current = fov_.to = fov;
  fov_.active = false;
}

String CameraController::GetName() const {
  static const String name("CameraController");
  return name;
}

void CameraController::Update(uint32_t elapsedMs) { fov_.StepSmooth(static_cast<int32_t>(elapsedMs)); }

void CameraController::ResetFov() { fov_.Snap(defaultFov_); }

// DirectCamera

String DirectCamera::GetName() const {
  static const String name("DirectCamera");
  return name;
}

void DirectCamera::SaveState(stream::IStream& stream) const {
  stream::IWriteStream* writable = TypeCast<stream::IWriteStream>(&stream);
  if (writable == nullptr) {
    log::Print("DirectCamera: the state stream cannot be written\n");
    return;
  }
  writable->Write(&position_, sizeof(position_));
  writable->Write(&rotation_, sizeof(rotation_));
}

void DirectCamera::LoadState(stream::IStream& stream) {
  Vec3 position;
  Quaternion rotation;
  if (stream.Read(&position, sizeof(position)) != static_cast<int32_t>(sizeof(position))) return;
  if (stream.Read(&rotation, sizeof(rotation)) != static_cast<int32_t>(sizeof(rotation))) return;
  position_ = position;
  rotation_ = rotation;
}

// CinematicCamera

CinematicCamera::CinematicCamera(scene::Model* model)
    : modelCamera_(model != nullptr && model->GetCameraCount() > 0 ? model->GetCamera(0) : nullptr) {}

Vec3 CinematicCamera::GetPosition() const {
  const Vec3 local = modelCamera_ != nullptr ? modelCamera_->GetPosition() : Vec3();
  return Quaternion::Rotate(rotation_, local) + position_;
}

Quaternion CinematicCamera::GetRotation() const {
  const Quaternion local = modelCamera_ != nullptr ? modelCamera_->GetRotation() : Quaternion();
  // The fixed axis turns come first, then the model camera's own rotation, and the placement in
  // the world last; quaternion products do not commute, so the nesting must stay.
  return Then(Then(Then(kModelCameraTurn, kModelCameraTilt), local), rotation_);
}

// Without a manager or a scene camera the default is returned. Without a model camera the
// controller's own field of view is used unconverted. Otherwise the tangent of half the angle is
// scaled by the view ratio: 1.5708 at a ratio of 2 becomes 2 * atan(1 * 2), about 2.214.
float CinematicCamera::GetFov() const {
  const CameraManager* manager = CameraManager::GetInstance();
  if (manager == nullptr) return kDefaultCameraFov;
  const scene::Camera* sceneCamera = manager->GetCamera();
  const float fov = modelCamera_ != nullptr ? modelCamera_->GetFov() : fov_.current;
  if (modelCamera_ == nullptr || sceneCamera == nullptr) return sceneCamera != nullptr ? fov : kDefaultCameraFov;
  // The model camera's field of view is vertical; the manager wants the horizontal one.
  const float horizontal = 2.0f * std::atan(std::tan(fov * 0.5f) * sceneCamera->GetViewRatio());
  return horizontal < 0.0f ? kDefaultCameraFov : horizontal;
}

String CinematicCamera::GetName() const {
  static const String name("CinematicCamera");
  return name;
}

// FollowCamera

FollowCamera::FollowCamera(CameraTarget* target) : target_(target), startTime_(GetCameraGameClockMs()) {}

FollowCamera::FollowCamera(float distance, float height, float fov, CameraTarget* target, const Vec3& focusOffset)
    : CameraController(fov),
      distance_(distance),
      height_(height),
      target_(target),
      focusOffset_(focusOffset),
      startTime_(GetCameraGameClockMs()) {}

String FollowCamera::GetName() const {
  static const String name("FollowCamera");
  return name;
}

Quaternion FollowCamera::GetRotation() const {
  // The look-at correction is innermost: StepLookAt builds it as the wanted rotation followed by
  // the inverse of the base rotation, which the base rotation applied next is there to cancel. The
  // pitch and yaw corrections still act on top.
  return Then(Then(Then(Then(lookCorrection_, baseRotation_), userRotation_), pitchCorrection_), yawCorrection_);
}

void FollowCamera::SetOffsets(float distance, float height, float sideOffset, float lookAhead, float lookSide) {
  distance_ = distance;
  height_ = height;
  sideOffset_ = sideOffset;
  lookAhead_ = lookAhead;
  lookSide_ = lookSide;
}

void FollowCamera::SetDelayTimes(float horizontalMs, float verticalMs) {
  horizontalDelay_ = horizontalMs;
  verticalDelay_ = verticalMs;
}

void FollowCamera::SetDelaysEnabled(bool enabled) {
  if (enabled == delaysEnabled_) return;
  delayWeight_.from = delayWeight_.current = enabled ? 0.0f : 1.0f;
  delayWeight_.to = enabled ? 1.0f : 0.0f;
  delayWeight_.duration = 1000;
  delayWeight_.elapsed = 0;
  delayWeight_.active = true;
  delaysEnabled_ = enabled;
}

uint64_t FollowCamera::Now() const {
  return useWallClock_ ? static_cast<uint64_t>(GetCameraWallClockMs()) : GetCameraGameClockMs();
}

uint64_t FollowCamera::GetLookElapsed() const {
  if (externalClock_) return externalElapsed_;
  const uint64_t now = Now();
  // A clock that reads earlier than the start counts as zero elapsed; the unsigned difference
  // would otherwise wrap to a huge value.
  return now > startTime_ ? now - startTime_ : 0;
}

bool FollowCamera::IsLookAtActive() const {
  if (lookWeight_.active || timed_) return true;
  // Summed in 64 bits because two 32-bit times could wrap. An untimed look-at with a blend of 500
  // ms and a hold of 2000 ms counts as active until 2500 ms have passed.
  const uint64_t span = static_cast<uint64_t>(static_cast<uint32_t>(lookWeight_.duration)) + holdTime_;
  return GetLookElapsed() < span;
}

void FollowCamera::StartLookAt(CameraTarget* lookTarget, uint32_t holdMs, uint32_t blendMs, bool timed) {
  if (lookTarget == lookTarget_) return;
  const Quaternion current = GetRotation();
  lookWeight_.duration = static_cast<int32_t>(blendMs);
  if (blendMs == 0) lookWeight_.Finish();
  if (lookTarget != nullptr) {
    lookWeight_.from = lookWeight_.current = 0.0f;
    lookWeight_.to = 1.0f;
    lookWeight_.elapsed = 0;
    lookWeight_.active = true;
    timed_ = timed;
    holdTime_ = holdMs;
    if (externalClock_) {
      externalElapsed_ = 0;
    } else {
      startTime_ = Now();
    }
  } else {
    lookWeight_.SetTarget(0.0f);
    timed_ = false;
    holdTime_ = 0;
  }
  // Both ends start at the rotation shown now. If the direction to the target gives no look
  // rotation, lookTo_ keeps this value and the view has nowhere to swing to.
  lookFrom_ = lookTo_ = current;
  lookTarget_ = lookTarget;
}

void FollowCamera::StepLookAt(uint32_t elapsedMs) {
  const bool wasActive = lookWeight_.StepSmooth(static_cast<int32_t>(elapsedMs));
  if (!wasActive && !IsLookAtActive()) {
    lookTarget_ = nullptr;
    return;
  }
  bool releasing = false;
  if (timed_) {
    const uint64_t span = static_cast<uint64_t>(static_cast<uint32_t>(lookWeight_.duration)) + holdTime_;
    if (GetLookElapsed() >= span) {
      lookWeight_.SetTarget(0.0f);
      timed_ = false;
      releasing = true;
    }
  }
  if (!releasing && lookTarget_ != nullptr) LookRotation(lookTarget_->GetTargetPosition() - position_, &lookTo_);
  const Quaternion q = Quaternion::Slerp(lookFrom_, lookTo_, lookWeight_.current);
  // The blended rotation is already a complete view, so the rotation set by SetUserRotation is
  // cleared and does not add to it.
  userRotation_ = Quaternion();
  lookCorrection_ = Then(q, Quaternion::Conjugate(baseRotation_));
}

void FollowCamera::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  fov_.StepSmooth(ms);
  if (target_ == nullptr) return;
  StepLookAt(elapsedMs);
  delayWeight_.StepSmoother(ms);
  horizontalSmoother_.StepSmoother(ms);
  verticalSmoother_.StepSmoother(ms);

  Vec3 p = target_->GetTargetPosition();
  const Quaternion heading = target_->GetTargetHeading();
  // Snapping starts the smoothers at the target; with delays on, the camera would otherwise glide
  // in from their initial 0.
  if (firstUpdate_) {
    horizontalSmoother_.Snap(p.y);
    verticalSmoother_.Snap(p.z);
    firstUpdate_ = false;
  }
  // The horizontal smoother follows y and the vertical one z, while x is not delayed. The delays
  // scale with the ramp weight: 400 ms at weight 0.5 gives 200 ms, and weight 0 finishes the
  // smoother at once.
  horizontalSmoother_.duration = static_cast<int32_t>(delayWeight_.current * horizontalDelay_);
  if (horizontalSmoother_.duration == 0) horizontalSmoother_.Finish();
  verticalSmoother_.duration = static_cast<int32_t>(delayWeight_.current * verticalDelay_);
  if (verticalSmoother_.duration == 0) verticalSmoother_.Finish();
  horizontalSmoother_.SetTarget(p.y);
  verticalSmoother_.SetTarget(p.z);
  p.y = horizontalSmoother_.current;
  p.z = verticalSmoother_.current;

  float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
  math::Quaternion::ToEuler(heading, &yaw, &pitch, &roll);
  // Only the yaw is kept, so a target that pitches or rolls does not tilt the camera's offsets.
  const Quaternion turn = RotationZ(yaw);
  const Vec3 front = Quaternion::Rotate(turn, Vec3::Forward);
  const Vec3 right = Quaternion::Rotate(turn, Vec3::Right);
  const Vec3 up = Quaternion::Rotate(turn, Vec3::Up);

  Vec3 camera = p + up * height_ + right * sideOffset_ - front * distance_;
  // The minimum is applied last and wins when the limits cross: with a maximum of 5 and a minimum
  // of 8, a height of 6 becomes 5 and then 8. The rotation is computed after the clamp, so the
  // camera still aims at the focus.
  camera.z = std::fmax(std::fmin(camera.z, maxHeight_), minHeight_);
  const Vec3 focus = p + Vec3(focusOffset_.x * up.x, focusOffset_.y * up.y, focusOffset_.z * up.z) +
                     front * lookAhead_ + right * lookSide_;
  // With the focus straight above or below the camera the call fails, and the previous base
  // rotation stays.
  LookRotation(focus - camera, &baseRotation_);
  lookAt_ = focus;
  position_ = camera;
  lastPosition_ = camera;
}

}  // namespace kovo
