/*
 * Flies the car through a ramp stunt by setting its position and rotation directly in each flight
 * frame. In every class Start launches the car and announces the stunt to the score keeper, Update
 * takes the point on the arc from FlyFrame and derives the attitude from the flight's progress,
 * and End finishes through Land. Update asks for the landing by setting state_ to kStuntEnding.
 * Values that Start leaves in the shared StuntRecord, such as the pivot offset, are read by later
 * frames, so Start has to come first.
 */
#include "game/race/air_stunts.h"

#include <cmath>

#include "game/race/score_keeper.h"

using kovo::cars::StuntRecord;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kTwoPi = 2.0f * kovo::math::kPi;
constexpr float kDegree = 0.017453292f;
constexpr const char* kCorkscrewSound = "ev_corkscrew_jump_short";
constexpr float kLandingTilt = -0.1f;
constexpr float kFlipLandingTilt = -0.0075f;
constexpr float kLowArcShare = 0.75f;

// fmax and fmin prefer a number to a NaN, so a NaN progress gives 0 here.
float Clamp01(float value) { return std::fmin(1.0f, std::fmax(0.0f, value)); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The roll pivot: a quarter of the collision box's height above the path.
Vec3 RollPivot(kovo::cars::StuntCar* car) { return {0.0f, 0.0f, 0.25f * car->GetBodyExtents().z}; }

// The flight point moved by the roll about an axis above the path, turned by angle so far.
Vec3 PivotedPoint(const Vec3& point, const Vec3& pivot, float angle) {
  // At angle 0 and after each full turn the offset from the pivot is zero, so the car joins the
  // plain arc again. A half turn lifts the point by twice pivot.z: with a box 1.6 high the pivot
  // is 0.4 and the lift 0.8.
  return point + Vec3(pivot.x, pivot.y - pivot.z * std::sin(angle), pivot.z - pivot.z * std::cos(angle));
}

}  // namespace

void FlyingStunt::SettleOnWheels(const StuntRecord& record, float roll) {
  // Pitch and heading come from the lane under the car at this moment, so the car lines up with
  // the track where it lands; only the roll is the caller's choice.
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  car_->SetStuntRotation(StuntRotationOf({lane.x + record.rotationOffset.x, roll, lane.z + record.rotationOffset.z}));
}

// The plain jump.

void StuntJump::Start(StuntRecord& record) {
  // A refused launch leaves the jump time and the score untouched.
  if (!LaunchCar(record, {})) return;
  record.jumpTime = FlightTime(DefValue("JumpDistance"), record);
  if (ScoreKeeper* scores = Scores()) scores->OnNormalJump(record.rating);
}

void StuntJump::Update(uint32_t dtMs, StuntRecord& record) {
  Flight flight;
  if (!FlyFrame(dtMs, record, DefValue("JumpDistance"), DefValue("JumpHeigth"), &flight)) return;
  const float q = Clamp01(flight.progress);
  car_->SetStuntPosition(flight.point);
  Vec3 angles = StuntEulerOf(car_->GetLaneRotationNow()) + record.rotationOffset;
  // The pitch offset grows with the flight, 5 degrees at the middle and 10 at its end.
  angles.x += 10.0f * q * kDegree;
  Quaternion target = StuntRotationOf(angles);
  const Quaternion current = car_->GetStuntRotation();
  const float dot = kovo::math::Dot(current, target);
  Quaternion turned;
  if (dot <= -0.9999f) {
    // Opposite attitudes have no shorter arc: hold, then take the target from halfway on.
    turned = q < 0.5f ? current : target;
  } else {
    // A quaternion and its negative are the same attitude. Changing the sign makes the blend take
    // the shorter way round and keeps its sum away from zero before it is normalized.
    if (dot < 0.0f) target = -target;
    // The blend starts from the car's present rotation, not the launch rotation, so each frame
    // closes the share q of what is left and q = 1 reaches the target exactly.
    turned = Quaternion::Normalized(current * (1.0f - q) + target * q);
  }
  car_->SetStuntRotation(turned);
  // The wheels are also near the ground just after takeoff, so contact counts only from the middle
  // of the flight on.
  if (q >= 0.5f && car_->IsWheelNearGround(1.0f)) state_ = kovo::cars::kStuntEnding;
}

void StuntJump::End(StuntRecord& record) { Land(record, kLandingTilt); }

// The barrel roll.

void StuntBarrelRoll::Start(StuntRecord& record) {
  if (!kovo::cars::HasPassedTakeoffPoint(record, *car_)) return;
  // Decided once at the start: Update picks the arc's height from this flag in every frame, and a
  // change in flight would make the car jump to another arc.
  lowArc_ = IsLowArcChunk();
  LaunchCar(record, {});
  flightTime_ = FlightTime(DefValue("BarrelRollDistance"), record);
  if (ScoreKeeper* scores = Scores()) scores->OnBarrelRoll(record.rating);
  record.pivotOffset = RollPivot(car_);
  car_->PlayStuntSound(kCorkscrewSound);
}

void StuntBarrelRoll::Update(uint32_t dtMs, StuntRecord& record) {
  const float height = lowArc_ ? kLowArcShare * DefValue("JumpHeigth") : DefValue("BarrelRollHeigth");
  Flight flight;
  if (!FlyFrame(dtMs, record, DefValue("BarrelRollDistance"), height, &flight)) return;
  record.lastFlightPosition = flight.point;
  const float q = Clamp01(flight.progress);
  const Vec3 launch = StuntEulerOf(record.launchRotation);
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  const float turns = kTwoPi * static_cast<float>(StuntTuning::Get().barrelRollRotations);
  // From the launch roll through the turns to level.
  const float turned = direction_ * q * (turns + direction_ * launch.y);
  const Vec3 angles(Lerp(launch.x, lane.x + record.rotationOffset.x, q), launch.y - turned,
                    Lerp(launch.z, lane.z + record.rotationOffset.z, q));
  car_->SetStuntRotation(StuntRotationOf(angles));
  car_->SetStuntPosition(PivotedPoint(flight.point, record.pivotOffset, turned));
  // The unclamped progress is tested here because q would hide a negative value as 0.
  if ((q >= 0.5f && car_->IsOnGround()) || flight.progress < 0.0f) state_ = kovo::cars::kStuntEnding;
}

void StuntBarrelRoll::End(StuntRecord& record) {
  // A roll the flight left unfinished (its wheels met the ground early) is finished here.
  if (state_ == kovo::cars::kStuntEnding) SettleOnWheels(record, 0.0f);
  Land(record, kLandingTilt);
  record.lastFlightPosition = Vec3();
}

// The flip.

void StuntFlip::Start(StuntRecord& record) {
  Launch launch;
  launch.flatten = true;
  if (!LaunchCar(record, launch)) return;
  direction_ = -1.0f;
  flightTime_ = FlightTime(DefValue("FlipDistance"), record);
  if (ScoreKeeper* scores = Scores()) scores->OnFlip(record.rating);
}

void StuntFlip::Update(uint32_t dtMs, StuntRecord& record) {
  Flight flight;
  if (!FlyFrame(dtMs, record, DefValue("FlipDistance"), DefValue("FlipHeigth"), &flight)) return;
  const float q = Clamp01(flight.progress);
  const Vec3 launch = StuntEulerOf(record.launchRotation);
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  const float turns = kTwoPi * static_cast<float>(StuntTuning::Get().flipRotations);
  // Pitch blends to the lane's while the turns are added on top. With one rotation the middle of
  // the flight adds half a turn backwards in angle, and at q = 1 a whole number of turns leaves
  // just the lane's pitch.
  const Vec3 angles(Lerp(launch.x, lane.x, q) + direction_ * q * turns,
                    Lerp(launch.y, lane.y + record.rotationOffset.y, q),
                    Lerp(launch.z, lane.z + record.rotationOffset.z, q));
  car_->SetStuntPosition(flight.point);
  car_->SetStuntRotation(StuntRotationOf(angles));
  // Comparing floats exactly works because Clamp01 returns the bounds themselves for a progress
  // beyond them. In between, a low wheel does not end the flip, which would otherwise land partly
  // turned.
  if ((q == 1.0f || q == 0.0f) && car_->IsWheelNearGround(1.0f)) state_ = kovo::cars::kStuntEnding;
}

void StuntFlip::End(StuntRecord& record) { Land(record, kFlipLandingTilt); }

// The 360.

void StuntThreeSixty::Start(StuntRecord& record) {
  Launch launch;
  launch.project = false;
  if (!LaunchCar(record, launch)) return;
  direction_ = side_ == 1 ? 1.0f : -1.0f;
  flightTime_ = FlightTime(DefValue("ThreeSixtyDistance"), record);
  if (ScoreKeeper* scores = Scores()) scores->OnThreeSixty(record.rating);
  car_->PlayStuntSound(kCorkscrewSound);
}

void StuntThreeSixty::Update(uint32_t dtMs, StuntRecord& record) {
  Flight flight;
  if (!FlyFrame(dtMs, record, DefValue("ThreeSixtyDistance"), DefValue("ThreeSixtyHeigth"), &flight)) return;
  const float q = Clamp01(flight.progress);
  const Vec3 launch = StuntEulerOf(record.launchRotation);
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  const Vec3 angles(Lerp(launch.x, lane.x + record.rotationOffset.x, q),
                    Lerp(launch.y, lane.y + record.rotationOffset.y, q),
                    Lerp(launch.z, lane.z, q) + direction_ * q * kTwoPi);
  car_->SetStuntPosition(flight.point);
  car_->SetStuntRotation(StuntRotationOf(angles));
  if ((q == 1.0f || q == 0.0f) && car_->IsOnGround()) state_ = kovo::cars::kStuntEnding;
}

void StuntThreeSixty::End(StuntRecord& record) { Land(record, kLandingTilt); }

// The twister.

void StuntTwister::Start(StuntRecord& record) {
  if (!kovo::cars::HasPassedTakeoffPoint(record, *car_)) return;
  lowArc_ = IsLowArcChunk();
  LaunchCar(record, {});
  record.twisterTime = FlightTime(DefValue("TwisterDistance"), record);
  direction_ = side_ == 1 ? 1.0f : -1.0f;
  // twisterTime must be set by now. It is in milliseconds, and the factors 2 and 0.5 cancel: a
  // speed of 30 over 1500 ms spreads the lane change over a span of 45.
  const float span = record.launchVelocity.Length() * (2.0f * record.twisterTime / 1000.0f) * 0.5f;
  car_->ChangeStuntLane(side_ == 1 ? 1 : 0, span);
  if (ScoreKeeper* scores = Scores()) scores->OnTwister(record.rating);
  record.pivotOffset = RollPivot(car_);
  car_->PlayStuntSound(kCorkscrewSound);
}

void StuntTwister::Update(uint32_t dtMs, StuntRecord& record) {
  const float distance = DefValue("TwisterDistance");
  const float height = lowArc_ ? kLowArcShare * DefValue("JumpHeigth") : DefValue("TwisterHeigth");
  Flight flight;
  if (!FlyFrame(dtMs, record, distance, height, &flight)) return;
  // Measured in a straight line from the launch position, so climbing counts as well as forward
  // travel.
  const float flown = (flight.point - record.launchPosition).Length();
  const float aux = record.auxVector.Length();
  // A roll or end distance that is not positive counts as done: the twister must come down.
  const float rollDistance = distance * record.twisterPerc - aux;
  const float r = rollDistance > 0.0f ? Clamp01(flown / rollDistance) : 1.0f;
  const float endDistance = distance - aux;
  const bool passed = !(endDistance > 0.0f) || flown / endDistance >= 0.5f;
  const Vec3 launch = StuntEulerOf(record.launchRotation);
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  // The launch roll is not taken out as in the barrel roll: at r = 1 the car is back at it after
  // whole turns.
  const float turned = direction_ * r * kTwoPi * static_cast<float>(StuntTuning::Get().twisterRotations);
  const Vec3 angles(Lerp(launch.x, lane.x + record.rotationOffset.x, r), launch.y + turned,
                    Lerp(launch.z, lane.z + record.rotationOffset.z, r));
  car_->SetStuntRotation(StuntRotationOf(angles));
  car_->SetStuntPosition(PivotedPoint(flight.point, record.pivotOffset, turned));
  if (passed && car_->IsWheelNearGround(1.0f)) state_ = kovo::cars::kStuntEnding;
}

void StuntTwister::End(StuntRecord& record) {
  // The flight ends as its wheels near the ground, which may come before the roll's distance: the
  // car lands on its wheels all the same (its whole turns done, its launch roll kept).
  if (state_ == kovo::cars::kStuntEnding) SettleOnWheels(record, StuntEulerOf(record.launchRotation).y);
  Land(record, kLandingTilt);
  record.lastFlightPosition = Vec3();
}
