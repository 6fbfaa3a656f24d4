#include "game/level/camera_pull_in.h"

#include <cmath>

#include "engine/ext/physics_world.h"
#include "engine/scene/camera.h"
#include "game/level/game_level.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// The collision filter of camera probes: the camera group against the static world.
constexpr uint16_t kProbeGroup = 8;
constexpr uint16_t kProbeMask = 1;

kovo::physics::PhysicsWorld* WorldOr(kovo::physics::PhysicsWorld* world) {
  if (world != nullptr) return world;
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsWorld() : nullptr;
}

// Restarts the pull factor from k0 towards its target: fast when pulling in, slow when letting out.
void RestartPull(kovo::EasedValue& pull, float k0) {
  pull.from = pull.current = k0;
  pull.elapsed = 0;
  pull.duration = pull.to < k0 ? kPullInMs : kLetOutMs;
  pull.active = k0 != pull.to;
}

void JumpTo(kovo::EasedValue& value, float v) {
  value.from = value.current = value.to = v;
  value.elapsed = 0;
  value.active = false;
}

Vec3 Blend(const Vec3& camera, const Vec3& target, float k) { return camera * k + target * (1.0f - k); }

// The fraction of the camera's distance from target that is clear up to the hit, measured along
// the viewing direction f; false when the camera stands level with the target point across the
// view or the result is not finite.
bool PullTarget(const Vec3& f, const Vec3& target, const Vec3& hit, const Vec3& camera, float* out) {
  const float depth = Dot(f, target - camera);
  if (std::fabs(depth) <= kovo::math::kFloatEpsilon) return false;
  const float k = Dot(f, target - hit) / depth;
  if (!std::isfinite(k)) return false;
  *out = std::fmin(std::fmax(k, kMinPull), 1.0f);
  return true;
}

// One frame's answer of the probes to the pull, which stood at k0 before the frame: a blocked view
// pulls the camera in to just before the hit and remembers where the pull stood free; a clear
// view lets it out to its full distance again.
void StepPull(kovo::EasedValue& pull, float& freePull, bool& hitLastFrame, float k0, bool blocked,
              const Quaternion& rotation, const Vec3& target, const Vec3& hit, const Vec3& fullCamera) {
  if (blocked) {
    freePull = pull.current;
    hitLastFrame = true;
    float k = 0.0f;
    if (PullTarget(Quaternion::Rotate(rotation, Vec3::Forward), target, hit, fullCamera, &k)) pull.to = k;
  } else {
    if (!hitLastFrame) freePull = 1.0f;
    hitLastFrame = false;
    pull.to = 1.0f;
  }
  RestartPull(pull, k0);
}

}  // namespace

CameraProbeFrame CurrentProbeFrame() {
  CameraProbeFrame frame;
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  if (camera == nullptr) return frame;
  if (camera->IsDirty()) camera->Update();
  frame.nearDistance = camera->GetNearPlane();
  frame.fov = camera->GetFov();
  const float ratio = camera->GetViewRatio();
  if (std::isfinite(ratio) && ratio > 0.0f) frame.aspect = ratio;
  return frame;
}

uint32_t CameraCollisionTest(kovo::physics::PhysicsWorld* world, const CameraProbeFrame& frame, const Vec3& position,
                             const Quaternion& rotation, const Vec3& target, Vec3* hit, uint32_t mask) {
  if (world == nullptr) return 0;
  // The near plane in the camera's frame: forward -Y, up +Z, right -X.
  const float n = frame.nearDistance;
  const float halfWidth = n * std::tan(frame.fov * 0.5f);
  const float halfHeight = frame.aspect > 0.0f ? halfWidth / frame.aspect : halfWidth;
  const Vec3 local[4] = {{halfWidth, -n, halfHeight}, {-halfWidth, -n, halfHeight}, {halfWidth, -n, -halfHeight},
                         {-halfWidth, -n, -halfHeight}};
  Vec3 c[4];
  for (int i = 0; i < 4; ++i) c[i] = position + Quaternion::Rotate(rotation, local[i]);
  const Vec3 probes[11] = {(c[0] + c[3]) * 0.5f, (c[0] + c[1]) * 0.5f, (c[2] + c[3]) * 0.5f, (c[0] + c[2]) * 0.5f,
                           (c[1] + c[3]) * 0.5f, c[0], c[2], c[1], c[3], c[1] + (c[0] - c[3]) * 0.5f,
                           c[2] + (c[3] - c[0]) * 0.5f};
  const Vec3 f = Quaternion::Rotate(rotation, Vec3::Forward);
  const float centreDepth = Dot(f, probes[0]);
  uint32_t result = 0;
  float best = 0.0f;
  for (uint32_t i = 0; i < 11; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    kovo::physics::PhysicsRayHit rayHit;
    if (!world->RayTest(target, probes[i], kProbeGroup, kProbeMask, rayHit, Vec3::Zero, Vec3::Zero)) continue;
    const float d = Dot(f, rayHit.point) - centreDepth;
    if (d <= 0.0f || d <= best) continue;
    best = d;
    if (hit != nullptr) *hit = rayHit.point;
    result |= 1u << i;
  }
  return result;
}

// FollowCameraEx

Vec3 FollowCameraEx::TargetPoint() const {
  return target_ != nullptr ? target_->GetTargetPosition() : position_;
}

void FollowCameraEx::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  nudge_.Update(ms);
  if (!testCollisions_ || target_ == nullptr) {
    nudge_.SetTarget(0.0f);
    FollowCamera::Update(elapsedMs);
    return;
  }
  pull_.Update(ms);
  const float k0 = pull_.current;
  const FollowCamera saved = *this;
  JumpTo(nudge_, nudge_.to);
  if (!hitLastFrame_) JumpTo(pull_, freePull_);

  FollowCamera::Update(elapsedMs);
  const Vec3 fullCamera = position_;
  const Vec3 target = TargetPoint();
  position_ = Blend(fullCamera, target, pull_.current);

  Vec3 hit;
  const CameraProbeFrame frame = hasProbeFrame_ ? probeFrame_ : CurrentProbeFrame();
  const uint32_t blocked =
      CameraCollisionTest(WorldOr(world_), frame, position_, GetRotation(), target, &hit, kFollowProbeMask);
  StepPull(pull_, freePull_, hitLastFrame_, k0, (blocked & kPullProbeMask) != 0, GetRotation(), target, hit,
           fullCamera);

  // The second run replaces the first: the follow state goes back to the start of the frame.
  static_cast<FollowCamera&>(*this) = saved;
  FollowCamera::Update(elapsedMs);
  position_ = Blend(position_, TargetPoint(), pull_.current);

  constexpr uint32_t kAbove = 1u << 9, kBelow = 1u << 10;
  const bool nudge = pull_.to == 1.0f && (blocked & (kAbove | kBelow)) != 0 &&
                     (blocked & (kAbove | kBelow)) != (kAbove | kBelow);
  if (nudge) {
    nudge_.duration = 1000;
    nudge_.SetTarget(nudge_.to + ((blocked & kAbove) != 0 ? -0.01f : 0.01f));
  } else {
    nudge_.duration = 3000;
    nudge_.SetTarget(0.0f);
  }
}

// FixedCameraEx

FixedCameraEx::FixedCameraEx(float distance, float height, float fov, float angle, bool relativeToTarget,
                             kovo::CameraTarget* target, const Vec3& targetOffset)
    : FixedCamera(distance, height, fov, angle, relativeToTarget, target, targetOffset, false),
      target_(target),
      targetOffset_(targetOffset) {}

void FixedCameraEx::SetTestCollisions(bool test) {
  testCollisions_ = test;
  if (!test) pull_.SetTarget(1.0f);
}

void FixedCameraEx::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  if (!testCollisions_ || target_ == nullptr) {
    pull_.Update(ms);
    FixedCamera::Update(elapsedMs);
    pulledPosition_ = Blend(FixedCamera::GetPosition(), target_ != nullptr ? target_->GetTargetPosition() : Vec3(),
                            target_ != nullptr ? pull_.current : 1.0f);
    return;
  }
  pull_.Update(ms);
  const float k0 = pull_.current;
  if (!hitLastFrame_) JumpTo(pull_, freePull_);
  FixedCamera::Update(elapsedMs);
  const Vec3 fullCamera = FixedCamera::GetPosition();
  const Vec3 target = target_->GetTargetPosition();
  const Vec3 probeFrom = Blend(fullCamera, target, pull_.current);

  Vec3 hit;
  const CameraProbeFrame frame = hasProbeFrame_ ? probeFrame_ : CurrentProbeFrame();
  const uint32_t blocked =
      CameraCollisionTest(WorldOr(world_), frame, probeFrom, GetRotation(), target, &hit, kFixedProbeMask);
  StepPull(pull_, freePull_, hitLastFrame_, k0, blocked != 0, GetRotation(), target, hit, fullCamera);
  pulledPosition_ = Blend(fullCamera, target, pull_.current);
}
