/*
 * Moves two kinds of camera around or towards an optional target. One derives its position from an
 * orbit of elevation, radius and yaw about the target; the other stays in place and turns to look
 * at it. Both Update methods first advance their smoothed values by the elapsed milliseconds and
 * then compute the pose from them.
 */
#include "engine/ext/orbit_cameras.h"

#include <cmath>

#include "engine/core/game_random.h"

namespace kovo {

using math::Quaternion;
using math::Vec3;

// FixedCamera

FixedCamera::FixedCamera(float distance, float height, float fov, float yaw, bool relativeToTarget,
                         CameraTarget* target, const Vec3& targetOffset, bool pitchFromTarget)
    : CameraController(fov),
      yaw_(yaw),
      target_(target),
      targetOffset_(targetOffset),
      distance_(distance),
      height_(height),
      relativeToTarget_(relativeToTarget),
      pitchFromTarget_(pitchFromTarget) {
  ComputeOrbit(distance, height);
}

String FixedCamera::GetName() const {
  static const String name("FixedCamera");
  return name;
}

// Turns a horizontal distance and a height into polar form: 3 and 4 give a radius of 5 and an
// elevation of about 0.93 radians. A distance near zero is replaced first, so both results come
// from the same substitute.
void FixedCamera::ComputeOrbit(float distance, float height) {
  const float d = math::NearlyEqual(distance, 0.0f) ? kMinimumDistance : distance;
  elevation_ = std::atan2(height, d);
  radius_ = std::sqrt(d * d + height * height);
}

void FixedCamera::SetOrbit(float distance, float height) { ComputeOrbit(distance, height); }

void FixedCamera::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  fov_.StepSmooth(ms);
  rotationSmoother_.Step(ms);
  swingEnvelope_.StepEaseOut(ms);
  // The swing lasts no longer than its envelope; once that stops, swingAllowed_ has to be set
  // again for another one.
  if (!swingEnvelope_.active) swingAllowed_ = false;
  if (swing_ && swingAllowed_) {
    // Half a sine wave over the envelope: the height is 0 at 0, peaks at height_ + kSwingLift at
    // 0.5 and returns to about 0 at 1.
    const double lift = std::sin(static_cast<double>(swingEnvelope_.current) * 3.1415927) *
                        (static_cast<double>(height_) + kSwingLift);
    ComputeOrbit(distance_, static_cast<float>(lift));
  }
  if (spin_) {
    // A quarter turn per second at full envelope: 500 ms add about 0.785 radians. The sum replaces
    // yaw_, so a yaw set elsewhere does not last while spinning.
    spinAngle_ += static_cast<float>(elapsedMs) * 0.001f * 1.5707964f * swingEnvelope_.current;
    yaw_ = spinAngle_;
  }
  const Vec3 targetPosition = target_ != nullptr ? target_->GetTargetPosition() : Vec3();
  const Quaternion targetRotation = target_ != nullptr ? target_->GetTargetRotation() : Quaternion();
  Quaternion turn = Then(RotationX(-elevation_), RotationZ(yaw_));
  if (relativeToTarget_) turn = Then(Then(RotationX(-elevation_), targetRotation), RotationZ(yaw_));
  rotationSmoother_.SetTarget(turn);
  if (pitchFromTarget_) rotationSmoother_.SetTarget(Then(RotationX(targetRotation.x), RotationZ(yaw_)));
  // Uses the smoothed rotation, not turn itself, so the camera swings round to a new yaw or
  // elevation, while target movement and radius changes apply at once.
  position_ = targetPosition + Quaternion::Rotate(targetRotation, targetOffset_) +
              Quaternion::Rotate(rotationSmoother_.current, -Vec3::Forward) * radius_;
}

// StaticCamera

StaticCamera::StaticCamera(const Vec3& position, float fov, CameraTarget* target, const Vec3& targetOffset,
                           int32_t zoomSpeed, float zoomInRatio)
    : CameraController(fov),
      position_(position),
      target_(target),
      targetOffset_(targetOffset),
      zoomInRatio_(zoomInRatio),
      zoomSpeed_(zoomSpeed) {
  // A zero step gives the camera its first rotation towards the target before any frame has run.
  Update(0);
}

String StaticCamera::GetName() const {
  static const String name("StaticCamera");
  return name;
}

// Field of view changes are immediate here; the requested blend time is ignored.
void StaticCamera::SetFov(float fov, uint32_t blendMs) {
  (void)blendMs;
  CameraController::SetFov(fov, 0);
}

void StaticCamera::SetAutoZoom(bool enabled, bool reset) {
  autoZoom_ = enabled;
  // Gives the automatic zoom its full kMaxZoomSteps again.
  if (reset) zoomCount_ = 0;
}

void StaticCamera::SetNoise(bool enabled, float amount) {
  noiseEnabled_ = enabled;
  noiseAmount_ = amount;
  // The noise is built on first use and kept when disabled, so enabling it again does not restart
  // it.
  if (enabled && noise_ == nullptr) {
    noise_ = std::make_unique<CameraNoise>(1.2f, 0.03f, 0.005f);
    noise_->Start(CameraNoise::kModePitchUp | CameraNoise::kModeYawRight, 0);
    noise_->SetAmount(amount);
  }
}

void StaticCamera::SetTracking(bool enabled) {
  tracking_ = enabled;
  if (enabled) {
    trackingWeight_.Snap(0.0f);
    // A zero point is the mark by which Update knows to capture a new aim and start another
    // catch-up.
    trackedPoint_ = Vec3();
  }
}

void StaticCamera::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  fov_.StepSmooth(ms);
  trackingWeight_.StepSmoother(ms);
  if (target_ == nullptr) return;

  const Vec3 aim = target_->GetTargetPosition() + Quaternion::Rotate(target_->GetTargetRotation(), targetOffset_);
  tracking_ = true;
  if (trackedPoint_ == Vec3()) {
    // A new catch-up: the weight rises to the live aim point over 300 to 349 ms.
    trackingWeight_.SetTarget(1.0f);
    trackingWeight_.duration =
        static_cast<int32_t>((GameRandom::Next31() >> 2) % kCatchUpSpreadMs + kCatchUpMinMs);
    trackedPoint_ = aim;
  }
  // At weight 0 the camera looks at the captured point, at 1 at the live aim; 0.25 lies a quarter
  // of the way. In the update that captures the point both are equal, so the view does not jump to
  // a different spot.
  const float w = trackingWeight_.current;
  const Vec3 look = aim * w + trackedPoint_ * (1.0f - w);
  LookRotation(look - position_, &rotation_);

  // Waits for the running blend to finish, so each zoom step is judged from a settled field of
  // view.
  if (autoZoom_ && !fov_.active) {
    const double size = target_->GetTargetSize();
    const double distance = (look - position_).Length();
    // A target of no size, or one on the camera, gives no ratio to zoom by.
    if (zoomCount_ < kMaxZoomSteps && size > 0.0 && distance > 0.0) {
      // With size 1, distance 10 and a field of view of 1 radian the ratio is about 0.183. If that
      // is below zoomInRatio_, the next field of view becomes about 0.276.
      const double ratio = size / (distance * std::tan(static_cast<double>(fov_.to) * 0.5));
      if (ratio < zoomInRatio_) {
        const double zoomed = size / (distance * 2.0 * std::atan(ratio));
        // A result outside this range leaves the field of view alone and uses up no zoom step.
        if (zoomed > 0.0 && zoomed < math::kPi) {
          fov_.SetTarget(static_cast<float>(zoomed));
          ++zoomCount_;
        }
      }
    }
  }

  // Applied last, so the shake affects neither the look point nor the distance used for zooming.
  if (noiseEnabled_ && noise_ != nullptr) rotation_ = Then(noise_->Update(ms), rotation_);
}

}  // namespace kovo
