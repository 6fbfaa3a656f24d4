/*
 * Carries a car along an authored path, mixing that motion with a step along the lane. Start finds
 * the path position nearest the launch position, each Update moves it on at the launch speed and
 * places the car between lane and path, and End gives the body a share of the last measured
 * velocity. The blend weight, path position and last car position persist between frames, and the
 * path position is copied into the record as well. A missing path or lane point ends the stunt.
 */
#include "game/race/spline_stunt.h"

#include <cmath>

#include <algorithm>

#include "engine/ext/spline_path.h"
#include "game/level/chunk_lane.h"

using kovo::cars::StuntRecord;
using kovo::math::Quaternion;
using kovo::math::Vec3;

kovo::ext::SplinePath* StuntSpline::Path(const StuntRecord& record) const {
  if (record.splinePath == nullptr) return nullptr;
  kovo::ext::SplinePath* path = record.splinePath->GetPath();
  // A path without segments counts as none, so callers need one null test, and they end the stunt
  // on it.
  return path != nullptr && path->GetSegmentCount() > 0 ? path : nullptr;
}

bool StuntSpline::AdvanceAlong(kovo::ext::SplinePath& path, float distance, int32_t* segment, float* fraction) {
  // An infinite distance would never run down in the loop below, so a non-finite one counts as 0.
  float remaining = std::isfinite(distance) ? distance : 0.0f;
  while (remaining > 0.0f) {
    float covered = 0.0f;
    const bool atEnd = path.Advance(*segment, *fraction, remaining, segment, fraction, &covered);
    if (atEnd) return true;
    // A pass over zero-length segments moves nothing: there is nothing more to gain this frame.
    if (!(covered > 0.0f)) return false;
    remaining -= covered;
  }
  return false;
}

Vec3 StuntSpline::PointOn(const kovo::ext::SplinePath& path, int32_t segment, float fraction) {
  const std::vector<Vec3>& points = path.GetPoints();
  if (points.empty()) return {};
  const int32_t last = static_cast<int32_t>(points.size()) - 1;
  // With four points, segment 7 is read as segment 2, from point 2 to point 3; with a single point
  // both ends are point 0.
  const int32_t from = std::clamp(segment, 0, std::max(last - 1, 0));
  const int32_t to = std::min(from + 1, last);
  const float t = std::clamp(fraction, 0.0f, 1.0f);
  return points[static_cast<size_t>(from)] * (1.0f - t) + points[static_cast<size_t>(to)] * t;
}

void StuntSpline::Start(StuntRecord& record) {
  // A script starts it where the car is: there is no takeoff point to wait for.
  Launch launch;
  launch.project = false;
  launch.waitForTakeoff = false;
  LaunchCar(record, launch);
  // The first frame's velocity is measured from here, not from the origin.
  lastPosition_ = car_->GetStuntPosition();
  endVelocity_ = record.launchVelocity;
  kovo::ext::SplinePath* path = Path(record);
  if (path == nullptr) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  path->FindClosestPoint(record.launchPosition, &segment_, &segmentFraction_);
  record.splineSegment = segment_;
  record.splineFraction = segmentFraction_;
  blend_ = kovo::SmoothedFloat(0.0f, std::max(record.splineBlendTime, 0));
  blend_.SetTarget(1.0f);
  car_->PlayStuntSound("ev_corkscrew_jump_long");
}

void StuntSpline::Update(uint32_t dtMs, StuntRecord& record) {
  if (dtMs == 0) return;
  kovo::ext::SplinePath* path = Path(record);
  if (path == nullptr) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  car_->SyncWithCollisionBox();
  car_->SetGhostMode(true);
  const float seconds = static_cast<float>(dtMs) * 0.001f;
  Vec3 lane;
  if (!AdvanceOnLane(dtMs, record, &lane)) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  // The height follows the car's own vertical velocity and replaces the one AdvanceOnLane found.
  lane.z = car_->GetStuntPosition().z + seconds * car_->GetStuntVelocity().z;

  // A launch speed of 50 m/s and a 20 ms frame ask for 1 m of path.
  const bool atEnd = AdvanceAlong(*path, record.launchVelocity.Length() * seconds, &segment_, &segmentFraction_);
  const Vec3 onPath = PointOn(*path, segment_, segmentFraction_);
  const float b = blend_.current;
  // At b = 0.25 the car is placed a quarter of the way from the lane point to the path point.
  const Vec3 position = onPath * b + lane * (1.0f - b);
  blend_.Step(static_cast<int32_t>(dtMs));

  endVelocity_ = (position - lastPosition_) / seconds;
  lastPosition_ = position;
  Quaternion along;
  path->GetRotation(&along, segment_, segmentFraction_);
  car_->SetStuntRotation(Quaternion::Slerp(car_->GetStuntRotation(), along, b));
  car_->SetStuntPosition(position);

  if (atEnd || (segment_ > path->GetSegmentCount() - 1 && car_->IsWheelNearGround(kLandingHeight))) {
    state_ = kovo::cars::kStuntEnding;
  }
  record.splineSegment = segment_;
  record.splineFraction = segmentFraction_;
}

void StuntSpline::End(StuntRecord& record) {
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  const bool finite = std::isfinite(endVelocity_.x) && std::isfinite(endVelocity_.y) && std::isfinite(endVelocity_.z);
  // An end velocity of 30 m/s leaves the body 20 m/s; a non-finite one leaves it at rest, so no
  // NaN reaches the body.
  car_->SetBodyVelocities(finite ? endVelocity_ * kLandingVelocityShare : Vec3(), Vec3());
  car_->OnStuntLanded(record.rating);
  car_->ClearStuntMotion();
  if (car_->IsPlayerCar()) car_->StartStuntShake(1.0f, 5.0f, -10.0f, 10.0f, 600);
  car_->SetOnAir(false);
  record.target = Vec3();
}
