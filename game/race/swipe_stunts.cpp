/*
 * Flies the wait for a player's swipe and the failed jump that follows when the swipe comes too
 * late. StuntWaitingSwipe flies the plain jump arc and works out a time window on each frame; once
 * the air time exceeds it, StuntWrongJump is named as the next stunt. The two share the
 * StuntRecord: the window and fall height written by the wait shape the wrong jump's arc. The
 * wrong jump turns the car towards a random tilt, then lands it with a late rating and a loss of
 * speed.
 */
#include "game/race/swipe_stunts.h"

#include <cmath>

using kovo::cars::StuntRecord;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kLandingTilt = -0.1f;
constexpr int32_t kTwoWheelsRamp = 8;

float Clamp01(float value) { return std::fmin(1.0f, std::fmax(0.0f, value)); }

// One tilt component of a wrong jump in degrees: a draw between the minimum and the maximum; the
// minimum alone when the range is empty.
float WrongJumpTilt(uint32_t draw, float maximum, float minimum) {
  const float range = maximum - minimum;
  if (!(range > 0.0f)) return minimum;
  // With minimum 5 and maximum 15 the range is 10, so a draw of 127 gives 7 + 5 = 12. The maximum
  // itself is never reached.
  return std::fmod(static_cast<float>(draw), range) + minimum;
}

}  // namespace

// Waiting for the swipe.

void StuntWaitingSwipe::Start(StuntRecord& record) {
  Launch launch;
  // A slow car keeps its own speed here, where the default launch would raise it to 150 km/h.
  launch.minimumSpeed = false;
  if (!LaunchCar(record, launch)) return;
  record.jumpTime = FlightTime(DefValue("JumpDistance"), record);
  record.fallProgress = 0.0f;
}

float StuntWaitingSwipe::WindowDistance(int32_t armedKind) const {
  switch (armedKind) {
    case 1:
    case 2:
    case 3:
    case 7:
      return DefValue("WrongJumpDistance");
    case 4:
      return 1.15f * DefValue("FlipDistance");
    case 8:
      return 0.5f * DefValue("WrongJumpDistance");
    default:
      // No distance means a window of 0, so the wrong jump follows as soon as there is any air
      // time.
      return 0.0f;
  }
}

void StuntWaitingSwipe::Update(uint32_t dtMs, StuntRecord& record) {
  if (dtMs == 0) return;
  // The car keeps its launch attitude during the whole wait.
  car_->SetStuntPosition(record.launchPosition);
  car_->SetStuntRotation(record.launchRotation);
  Flight flight;
  if (!FlyFrame(dtMs, record, DefValue("JumpDistance"), DefValue("JumpHeigth"), &flight, false)) return;
  const float q = Clamp01(flight.progress);
  // Ground contact ends the wait only at either end of the arc; a touch in between is ignored.
  if ((q == 1.0f || q == 0.0f) && car_->IsOnGround()) {
    state_ = kovo::cars::kStuntEnding;
  } else {
    car_->SetStuntPosition(flight.point);
  }
  const float topSpeed = car_->GetTopSpeed();
  const float speedShare = topSpeed > 0.0f ? car_->GetStuntVelocity().Length() * 3.6f / topSpeed : 0.0f;
  // The window shrinks with the car's share of its top speed. For a distance of 50 m and a launch
  // at 50 m/s the flight time is 500 ms; at 180 km/h of a possible 200 the share is 0.9 and the
  // window 450 ms.
  float window = FlightTime(WindowDistance(car_->GetArmedStunt()), record) * speedShare;
  if (!std::isfinite(window) || window < 0.0f) window = 0.0f;
  record.swipeWindow = window;
  if (record.airTime > record.swipeWindow) {
    nextStunt_ = kovo::cars::kStuntWrongJump;
    landNormally_ = false;
    record.fallHeight = record.auxVector.z - DefValue("WrongJumpHeigth");
    record.fallProgress = q < 1.0f ? q : 0.999f;
  }
}

void StuntWaitingSwipe::End(StuntRecord& record) {
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  // When the wrong jump follows, the air time and target must survive: its Start takes the target
  // as launch position and its Update measures the fall by the air time.
  if (!landNormally_) return;
  car_->SetBodyVelocities(velocity_ * 1.5f, Vec3());
  car_->ClearStuntMotion();
  if (car_->IsPlayerCar()) car_->StartStuntShake(1.0f, 5.0f, -10.0f, 10.0f, 600);
  record.airTime = 0.0f;
  record.target = Vec3();
}

// The wrong jump.

void StuntWrongJump::Start(StuntRecord& record) {
  if (car_->GetArmedStunt() == kTwoWheelsRamp) {
    car_->SetGhostMode(true);
    state_ = kovo::cars::kStuntEnding;
    car_->SetArmedStunt(0);
    return;
  }
  // One sign is drawn for all three axes, so the whole tilt is mirrored, not each component by
  // itself.
  const float sign = (car_->StuntRandom() & 1u) != 0 ? 1.0f : -1.0f;
  const StuntTuning& tuning = StuntTuning::Get();
  const Vec3& maximum = tuning.wrongJumpOffset;
  const Vec3& minimum = tuning.minWrongJumpOffset;
  const float x = WrongJumpTilt(car_->StuntRandom(), maximum.x, minimum.x);
  const float y = WrongJumpTilt(car_->StuntRandom(), maximum.y, minimum.y);
  const float z = WrongJumpTilt(car_->StuntRandom(), maximum.z, minimum.z);
  record.rotationOffset = Vec3(x, y, z) * (sign * kDegree);
  const Vec3 lane = car_->GetLaneForward();
  const Vec3 v = car_->GetStuntVelocity();
  const float laneSquared = kovo::math::Dot(lane, lane);
  // Only the motion along the lane is kept, as in LaunchCar, but without a takeoff test or a
  // minimum speed.
  record.launchVelocity = laneSquared > 0.0f ? lane * (kovo::math::Dot(lane, v) / laneSquared) : v;
  if (!std::isfinite(record.launchVelocity.Length())) record.launchVelocity = Vec3();
  record.launchRotation = car_->GetStuntRotation();
  record.launchPosition = record.target;
  car_->OnStuntResult(false);
  state_ = kovo::cars::kStuntUpdating;
}

void StuntWrongJump::Update(uint32_t dtMs, StuntRecord& record) {
  if (dtMs == 0) return;
  car_->SetGhostMode(false);
  Vec3 point;
  if (!AdvanceOnLane(dtMs, record, &point)) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  const float laneHeight = point.z;
  const float rise = car_->GetDefValue("WrongJumpHeigth", 0.0f);
  const float window = record.swipeWindow;
  float q = 0.0f;
  float height = laneHeight;
  if (window > 0.0f) {
    // This arc peaks at t = 0, rise above the launch height, and is fallHeight below the launch
    // height at t = window. With rise 2, fallHeight 1 and window 400, k is -3 / 160000 and t = 400
    // gives 2 - 3 = -1.
    float k = -(rise + record.fallHeight) / (window * window);
    // For a very flat curve the fall height is left out, and the arc returns to the launch height
    // at t = window.
    if (std::fabs(k) < 1e-05f) k = -rise / (window * window);
    const float t = record.airTime - kFallDelayMs - window;
    height = record.launchPosition.z + rise + k * t * t;
    // The turn is half done at the peak of the arc and complete one window later.
    q = Clamp01((record.airTime - kFallDelayMs) / (2.0f * window));
  } else {
    // No window: the car drops onto the lane at once and is fully turned once it has been in the
    // air at all.
    q = record.airTime > kFallDelayMs ? 1.0f : 0.0f;
  }
  if (!std::isfinite(height)) height = laneHeight;
  point.z = std::fmax(height, laneHeight);
  // The tilt is added to the lane's rotation of this frame, so the target attitude follows curves
  // and slopes during the fall.
  const Quaternion target = StuntRotationOf(StuntEulerOf(car_->GetLaneRotationNow()) + record.rotationOffset);
  const Quaternion turned = Quaternion::Slerp(record.launchRotation, target, q);
  // Between q = 0 and 0.75 a wheel near the ground doesn't count, which lets the car turn most of
  // the way before it may land. On ending, the position and rotation of the previous frame stay.
  if (((q == 0.0f || q > 0.75f) && car_->IsWheelNearGround(1.5f)) || car_->GetArmedStunt() == kTwoWheelsRamp) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  car_->SetStuntPosition(point);
  car_->SetStuntRotation(turned);
}

void StuntWrongJump::End(StuntRecord& record) {
  state_ = kovo::cars::kStuntEnding;
  // The rating must be set before Land, which passes it on to OnStuntLanded.
  record.rating = kovo::cars::kRatingLate;
  Land(record, kLandingTilt);
  car_->ApplyStuntSpeedLoss(StuntTuning::Get().wrongJumpSlowSpeedPercent);
}
