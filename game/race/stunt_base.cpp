/*
 * Holds the shared tuning, turns stunt numbers into stunt objects and gives the flying stunts
 * their common launch, flight frame and landing. LaunchCar freezes velocity, rotation and position
 * in the StuntRecord, and FlyFrame then works from those launch values, through AdvanceOnLane for
 * the lane point and a parabola for the height. Land gives the body its velocity back and clears
 * the record's target and air time. The tuning and the mini-game pointers are single global copies
 * that all stunts share, so a change to either shows in stunts already running.
 */
#include "game/race/stunt_base.h"

#include <cmath>

#include "game/race/air_stunts.h"
#include "game/race/global_params.h"
#include "game/race/ground_stunts.h"
#include "game/race/score_keeper.h"
#include "game/race/balance_stunts.h"
#include "game/race/race_stunt_link.h"
#include "game/race/spline_stunt.h"
#include "game/race/swipe_stunts.h"

using kovo::cars::StuntRecord;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

StuntTuning stuntTuning;
StuntMiniGame stuntMiniGame;

// The landing's camera shake of the player's car.
constexpr float kShake[4] = {1.0f, 5.0f, -10.0f, 10.0f};
constexpr int32_t kShakeMs = 600;

// The early chunks (1 and 5 to 12) fly a low arc.
constexpr uint32_t kLowArcChunks = 0x1fe2u;

// A zero, NaN or infinite length gives the zero vector instead of a division that would spread
// NaN. Callers therefore can't count on a unit vector.
Vec3 SafeNormalized(const Vec3& v) {
  const float length = v.Length();
  return length > 0.0f && std::isfinite(length) ? v / length : Vec3();
}

}  // namespace

StuntMiniGame& StuntMiniGame::Get() { return stuntMiniGame; }

const StuntTuning& StuntTuning::Get() { return stuntTuning; }
void StuntTuning::Set(const StuntTuning& tuning) { stuntTuning = tuning; }

void StuntTuning::ReadFromGlobalParams() {
  // Filling a fresh object, not the global, means that a level without parameters falls back to
  // the neutral values and keeps nothing from the level before.
  StuntTuning tuning;
  if (const GlobalParams* params = GlobalParams::GetInstance(); params != nullptr) {
    const GlobalParams::StuntFx& fx = params->GetStuntFx();
    tuning.barrelRollRotations = fx.barrelRollRotations;
    tuning.flipRotations = fx.flipRotations;
    tuning.twisterRotations = fx.twisterRotations;
    tuning.wrongJumpOffset = fx.wrongJumpOffset;
    tuning.minWrongJumpOffset = fx.minWrongJumpOffset;
    tuning.wrongJumpSlowSpeedPercent = fx.wrongJumpSlowSpeedPercent;
    tuning.balanceNitroGain = params->GetTuning().balance.nitroGainInGame;
    tuning.balanceSpeedLoss = params->GetTuning().balance.speedLossInGame;
    tuning.slideCoins = fx.rewards.coins[6];
  }
  stuntTuning = tuning;
}

std::unique_ptr<kovo::cars::StuntBase> CreateStunt(int32_t type, kovo::cars::StuntCar* car) {
  using namespace kovo::cars;
  switch (type) {
    case kStuntJump:
      return std::make_unique<StuntJump>(car);
    case kStuntBarrelRollLeft:
      // Left and right variants share one class and differ only in the second constructor
      // argument.
      return std::make_unique<StuntBarrelRoll>(car, 1.0f);
    case kStuntBarrelRollRight:
      return std::make_unique<StuntBarrelRoll>(car, -1.0f);
    case kStuntFlip:
      return std::make_unique<StuntFlip>(car);
    case kStuntTwisterLeft:
      return std::make_unique<StuntTwister>(car, 0);
    case kStuntTwisterRight:
      return std::make_unique<StuntTwister>(car, 1);
    case kStuntThreeSixtyLeft:
      return std::make_unique<StuntThreeSixty>(car, 0);
    case kStuntThreeSixtyRight:
      return std::make_unique<StuntThreeSixty>(car, 1);
    case kStuntTunnel:
      return std::make_unique<StuntTunnel>(car);
    case kStuntSlide:
      return std::make_unique<StuntSlide>(car);
    case kStuntTwoWheels:
      return std::make_unique<StuntTwoWheels>(car);
    case kStuntSkateJump:
      return std::make_unique<StuntSkateJump>(car);
    case kStuntSpline:
      return std::make_unique<StuntSpline>(car);
    case kStuntWrongJump:
      return std::make_unique<StuntWrongJump>(car);
    case kStuntWaitingSwipe:
      return std::make_unique<StuntWaitingSwipe>(car);
    default:
      return nullptr;
  }
}

void InstallStunts() {
  kovo::cars::StuntFactory::SetMaker(&CreateStunt);
  RaceStuntLink::Install();
}

Vec3 StuntEulerOf(const Quaternion& rotation) {
  float heading = 0.0f, pitch = 0.0f, roll = 0.0f;
  Quaternion::ToEuler(rotation, &heading, &pitch, &roll);
  return {pitch, roll, heading};
}

Quaternion StuntRotationOf(const Vec3& angles) {
  // The exact inverse of the heading split, so that a lane's attitude split and rebuilt is the
  // same attitude on hills and curves alike.
  const Quaternion heading = Quaternion::FromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), angles.z);
  const Quaternion pitch = Quaternion::FromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), angles.x);
  const Quaternion roll = Quaternion::FromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), angles.y);
  return Quaternion::Multiply(heading, Quaternion::Multiply(pitch, roll));
}

bool FlyingStunt::LaunchCar(StuntRecord& record, const Launch& launch) {
  // Nothing has been written at this point, so a stunt still short of its takeoff point can simply
  // try again on a later call.
  if (launch.waitForTakeoff && !kovo::cars::HasPassedTakeoffPoint(record, *car_)) return false;
  const Vec3 lane = car_->GetLaneForward();
  Vec3 v = car_->GetStuntVelocity();
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) v = Vec3();
  if (launch.flatten) v.z = 0.0f;
  // 3.6 turns m/s into km/h: a car at 20 m/s is at 72 km/h and is raised to 150. The vertical part
  // is dropped before this test, so with flatten set only level speed counts.
  if (launch.minimumSpeed && v.Length() * 3.6f < kMinimumLaunchKmh) {
    car_->SetStuntSpeed(kMinimumLaunchKmh);
    // A car standing still leaves along its lane.
    const Vec3 direction = v.LengthSquared() > 0.0f ? SafeNormalized(v) : SafeNormalized(lane);
    v = direction * kMinimumLaunchSpeed;
  }
  const float laneSquared = kovo::math::Dot(lane, lane);
  // Dividing by the squared length makes the result independent of how long the lane vector is.
  // For lane (0, 2, 0) and v (3, 10, 0) the factor is 20 / 4 = 5, which gives (0, 10, 0).
  if (launch.project && laneSquared > 0.0f) v = lane * (kovo::math::Dot(lane, v) / laneSquared);
  record.launchVelocity = v;
  record.launchRotation = car_->GetStuntRotation();
  // The launch position is the record's target, not the car's current position, so the target must
  // still be set when a stunt launches.
  record.launchPosition = record.target;
  state_ = kovo::cars::kStuntUpdating;
  return true;
}

float FlyingStunt::FlightTime(float distance, const StuntRecord& record) {
  const float speed = record.launchVelocity.Length();
  // Written as a negation so that a NaN speed also ends here.
  if (!(speed > 0.0f)) return 0.0f;
  // The result is in milliseconds and covers half the distance: 50 m at 50 m/s take 1000 ms, and
  // this gives 500.
  const float time = distance * 500.0f / speed;
  return std::isfinite(time) ? time : 0.0f;
}

bool FlyingStunt::AdvanceOnLane(uint32_t dtMs, const StuntRecord& record, Vec3* point) {
  const Vec3 lane = car_->GetLaneForward();
  const float laneSquared = kovo::math::Dot(lane, lane);
  // The step uses the launch velocity, not the current one, so speed changes during the flight
  // don't alter it. A zero lane vector leaves the launch velocity unprojected.
  const Vec3 alongLane =
      laneSquared > 0.0f ? lane * (kovo::math::Dot(lane, record.launchVelocity) / laneSquared) : record.launchVelocity;
  const float seconds = static_cast<float>(dtMs) * 0.001f;
  *point = car_->GetStuntPosition();
  if (!car_->GetChunkPoint(alongLane.Length() * seconds, point)) return false;
  point->x += record.launchVelocity.x * seconds;
  point->y += record.launchVelocity.y * seconds;
  return true;
}

bool FlyingStunt::FlyFrame(uint32_t dtMs, StuntRecord& record, float distance, float height, Flight* flight,
                           bool syncWithBody) {
  if (dtMs == 0) return false;
  if (syncWithBody) car_->SyncWithCollisionBox();
  car_->SetGhostMode(false);
  Vec3 point;
  if (!AdvanceOnLane(dtMs, record, &point)) {
    // The chunk under the car is gone: nothing holds it up any more, so the flight ends here.
    state_ = kovo::cars::kStuntEnding;
    return false;
  }
  float progress = 1.5f;  // no distance: the flight is over at once
  if (distance > 0.0f && std::isfinite(distance)) progress = (point - record.launchPosition).Length() / distance;
  if (!std::isfinite(progress)) progress = 1.5f;
  progress = std::fmin(1.5f, std::fmax(0.0f, progress));
  flight->laneHeight = point.z;
  const float arc = 2.0f * progress - 1.0f;
  // The parabola is 0 above the launch height at progress 0 and 1 and peaks halfway. With launch z
  // 10 and height 4, progress 0.25 gives 13, 0.5 gives 14 and 1.5 gives -2; the lane height is the
  // floor, so the car can't sink below the road.
  point.z = std::fmax(record.launchPosition.z + height - height * arc * arc, flight->laneHeight);
  flight->point = point;
  flight->progress = progress;
  // The body's flight velocity, in the units the landing scales.
  velocity_ = (car_->GetStuntPosition() - point) / (static_cast<float>(dtMs) * 1000.0f);
  return true;
}

void FlyingStunt::Land(StuntRecord& record, float tilt) {
  velocity_.x = record.launchVelocity.x / 1.5f;
  velocity_.y = record.launchVelocity.y / 1.5f;
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  const float speed = velocity_.Length();
  // The tilt is added to a unit vector and the sum normalized again, so it turns the direction
  // without changing the speed. On level motion a tilt of -0.1 points about 6 degrees down.
  const Vec3 direction = SafeNormalized(SafeNormalized(velocity_) + Vec3(0.0f, 0.0f, tilt));
  // The factor 1.5 undoes the division above: a level launch at 45 m/s becomes 30 in velocity_ and
  // 45 again on the body, as long as z is negligible.
  const Vec3 linear = std::isfinite(speed) ? direction * (speed * 1.5f) : Vec3();
  car_->SetBodyVelocities(linear, Vec3());
  car_->OnStuntLanded(record.rating);
  car_->ClearStuntMotion();
  if (car_->IsPlayerCar()) car_->StartStuntShake(kShake[0], kShake[1], kShake[2], kShake[3], kShakeMs);
  record.target = Vec3();
  record.airTime = 0.0f;
  car_->SetOnAir(false);
}

ScoreKeeper* FlyingStunt::Scores() const { return car_->IsPlayerCar() ? ScoreKeeper::GetInstance() : nullptr; }

bool FlyingStunt::IsLowArcChunk() const {
  const int32_t index = car_->GetFirstChunkIndex();
  // The range test comes first because a negative or too large shift would be undefined. Index 5
  // shifts the mask to 0xff, whose low bit is set; index 3 gives 0x3fc, whose low bit is clear.
  return index >= 0 && index < 13 && ((kLowArcChunks >> static_cast<uint32_t>(index)) & 1u) != 0;
}
