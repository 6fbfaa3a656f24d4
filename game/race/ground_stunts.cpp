/*
 * Moves the car by hand through two stunts, frame by frame, in place of free physics. For both,
 * Start launches the car and fixes the run's starting values, Update places and turns the car
 * until it sets state_ to kStuntEnding, and End gives the car back with a body velocity. The
 * tunnel run derives its position from the distance covered since launch, while the skate jump
 * takes its point from FlyFrame and its turn from a smoothed value. velocity_ carries the motion
 * from Update to End.
 */
#include "game/race/ground_stunts.h"

#include <cmath>

#include "game/race/score_keeper.h"

using kovo::cars::StuntRecord;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kDegree = kovo::math::kPi / 180.0f;
constexpr int32_t kTunnelCameraMode = 2;
constexpr int32_t kChaseCameraMode = 0;

}  // namespace

// The tunnel run.

void StuntTunnel::Start(StuntRecord& record) {
  Launch launch;
  launch.project = false;
  if (!LaunchCar(record, launch)) return;
  const int32_t lane = car_->GetLaneSlot();
  // The lane has to be read before SetStuntLane(4) below changes it. From any lane but 3 or 5 the
  // angles and mirror_ keep their values, which are zero on a new object and hold the run to the
  // floor.
  if (lane == 3) {
    startAngle_ = 240.0f, endAngle_ = -60.0f, mirror_ = 1.0f;
  } else if (lane == 5) {
    startAngle_ = -60.0f, endAngle_ = 240.0f, mirror_ = -1.0f;
  }
  car_->SwitchCarCamera(kTunnelCameraMode, 750);
  currentAngle_ = startAngle_;
  record.previousProgress = 0.0f;
  car_->SetStuntLane(4);
  if (ScoreKeeper* scores = Scores()) scores->OnTunnel(record.rating);
}

void StuntTunnel::Update(uint32_t dtMs, StuntRecord& record) {
  if (dtMs == 0) return;
  car_->SyncWithCollisionBox();
  car_->SetGhostMode(false);
  Vec3 point;
  // When the lane cannot be followed further, the stunt ends with the velocity_ of the last placed
  // frame.
  if (!AdvanceOnLane(dtMs, record, &point)) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  // Progress is the straight-line distance from the launch point over kRunLength, held within 0
  // and 1. After 25 m it is 0.25, which from lane 3 gives 240 - 0.25 * 300 = 165 degrees.
  const float progress = std::fmin(1.0f, std::fmax(0.0f, (point - record.launchPosition).Length() / kRunLength));
  currentAngle_ = startAngle_ + progress * (endAngle_ - startAngle_);
  // The car's place on the tunnel's section, across the lane; its wheels face the wall.
  const float angle = currentAngle_ * kDegree;
  // From lane 3 the section starts at 240 degrees with side 4.75 and up about -0.29, passes 90
  // degrees with side 0.5 and up 6.8, and ends at -60 degrees with side -3.75.
  const float side = mirror_ != 0.0f ? (-8.5f * std::cos(angle) + 0.5f) * mirror_ : 0.0f;
  const float up = mirror_ != 0.0f ? 3.8f * std::sin(angle) + 3.0f : 0.0f;
  Vec3 across = kovo::math::Cross(car_->GetLaneForward(), Vec3::Up);
  across.Normalize();
  const Vec3 position = point + across * side + Vec3::Up * up;
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  car_->SetStuntRotation(StuntRotationOf(Vec3(lane.x, std::atan2(side, up), lane.z)));
  // Must come before SetStuntPosition, which would replace the old position it is measured from.
  // The early return on a zero dtMs keeps the divisor above zero.
  velocity_ = (position - car_->GetStuntPosition()) / (static_cast<float>(dtMs) * 0.001f);
  car_->SetStuntPosition(position);
  record.previousProgress = progress;
  if (progress >= 0.5f && !cameraSwitched_) {
    cameraSwitched_ = true;
    car_->SwitchCarCamera(kChaseCameraMode, 1500);
  }
  if (progress >= 1.0f) state_ = kovo::cars::kStuntEnding;
}

void StuntTunnel::End(StuntRecord& record) {
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  car_->SetBodyVelocities(velocity_ * 1.5f, Vec3());
  // The starting angle tells which side the car came from, and it leaves on the other. The exact
  // comparison works because startAngle_ is only ever assigned these constants; a floor run
  // matches neither and stays in lane 4.
  if (startAngle_ == 240.0f) car_->SetStuntLane(5);
  if (startAngle_ == -60.0f) car_->SetStuntLane(3);
  car_->SwitchCarCamera(kChaseCameraMode, 500);
  record.target = Vec3();
  record.airTime = 0.0f;
}

// The skate jump.

float StuntSkateJump::Distance(const StuntRecord& record) const {
  // Start and Update both take the distance from here, so the flight time and the path are worked
  // out from the same length.
  return record.customJump ? record.customDistance : DefValue("SkartJumpDistance");
}

void StuntSkateJump::Start(StuntRecord& record) {
  // A script starts it where the car is: there is no takeoff point to wait for.
  Launch launch;
  launch.project = false;
  launch.waitForTakeoff = false;
  LaunchCar(record, launch);
  record.launchPosition = car_->GetStuntPosition();
  flightTime_ = FlightTime(Distance(record), record);
  arc_ = kovo::SmoothedFloat(0.0f, static_cast<int32_t>(std::fmin(2.0f * flightTime_, 2147483647.0f)));
  arc_.SetTarget(1.0f);
}

void StuntSkateJump::Update(uint32_t dtMs, StuntRecord& record) {
  if (dtMs == 0) return;
  // Stepped before FlyFrame, so the turn goes on even in a frame where FlyFrame returns false.
  arc_.StepSmooth(static_cast<int32_t>(dtMs));
  const float height = record.customJump ? record.customHeight : DefValue("SkartJumpHeigth");
  Flight flight;
  if (!FlyFrame(dtMs, record, Distance(record), height, &flight)) return;
  const Vec3 turn(DefValue("SkartJumpRotationOffset_X"), DefValue("SkartJumpRotationOffset_Y"),
                  DefValue("SkartJumpRotationOffset_Z"));
  const Vec3 angles = StuntEulerOf(car_->GetLaneRotationNow()) + record.rotationOffset + turn * arc_.current;
  car_->SetStuntPosition(flight.point);
  // The smoothed value acts twice: at 0.5 the target angles hold half of the configured turn, and
  // the Slerp goes half of the way towards them.
  car_->SetStuntRotation(Quaternion::Slerp(record.launchRotation, StuntRotationOf(angles), arc_.current));
  // The ground test waits for the second half, since the wheels are also near the ground at
  // takeoff and would end the jump at once.
  if (flight.progress >= 0.5f && car_->IsWheelNearGround(2.0f)) state_ = kovo::cars::kStuntEnding;
}

void StuntSkateJump::End(StuntRecord& record) {
  // Undoes in advance the factor 1.5 applied below, so x and y leave with their launch values: 30
  // becomes 20, then 30 again. The z part is left as it was and does get the factor.
  velocity_.x = record.launchVelocity.x / 1.5f;
  velocity_.y = record.launchVelocity.y / 1.5f;
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  car_->SetBodyVelocities(velocity_ * 1.5f, Vec3());
  car_->OnStuntLanded(record.rating);
  car_->ClearStuntMotion();
  if (car_->IsPlayerCar()) car_->StartStuntShake(1.0f, 5.0f, -10.0f, 10.0f, 600);
  car_->SetOnAir(false);
  record.target = Vec3();
}
