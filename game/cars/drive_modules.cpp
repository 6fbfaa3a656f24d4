/*
 * Turns a car's driving input into steering, drift, speed limits and a nitro torque bonus, step by
 * step. CarDriveModule::Step feeds the drift controller first, since its state decides whether the
 * steering comes from the drift or straight from the input, then advances the nitro ladder and the
 * smoothed top speed. A wrecked or damped car skips all that and has its ladder reset. The impact
 * detector works apart from this, comparing a body's velocities from one update to the next.
 */
#include "game/cars/drive_modules.h"

#include <cmath>

#include "engine/ext/physics_object.h"
#include "game/cars/car_tuning.h"

namespace kovo::cars {

namespace {
constexpr float kMaxDriftGroundDistance = 1.5f;


// A ramp from 0 to 1 over ms; 0 ms completes it at once.
void StartRamp(SmoothedFloat& ramp, int32_t ms) {
  // Fields are set directly so that the ramp restarts from 0 even if it already stood at 1.
  ramp.from = 0.0f;
  ramp.to = 1.0f;
  ramp.duration = ms;
  ramp.elapsed = 0;
  ramp.active = ms > 0;
  ramp.current = ms > 0 ? 0.0f : 1.0f;
}
}  // namespace

DriftController::DriftController(const CarTuning& tuning) : tuning_(tuning) { hold_.to = 1.0f; }

void DriftController::SetInput(float steering, int32_t holdTimeMs, float speedKmh, float groundDistance) {
  steering_ = steering;
  holdTimeMs_ = holdTimeMs;
  speedKmh_ = speedKmh;
  groundDistance_ = groundDistance;
}

// With an amount of 0.5, a forced angle of -0.4 and a maximum of 30, the result is -6.
float DriftController::GetAngle() const { return GetAmount() * forcedAngle_.current * tuning_.driftMaxForcedAngle; }

void DriftController::Reset() {
  left_ = right_ = false;
  enter_.Snap(0.0f);
  forcedAngle_.Snap(0.0f);
  hold_.Snap(0.0f);
  hold_.to = 1.0f;
  state_ = kIdle;
}

// Runs one cycle: idle, entering, holding, leaving, exiting, idle. Steering and speed are tested
// in idle alone, so a drift that has begun runs through its ramps even if the wheel is released.
void DriftController::Update(int32_t dtMs) {
  updated_ = true;
  steeringCopy_[0] = steeringCopy_[1] = steering_;
  sign_ = steering_ > 0.0f ? 1 : steering_ < 0.0f ? -1 : 0;
  switch (state_) {
    case kIdle:
      if (std::fabs(steering_) > tuning_.driftEnterThresholdPercent && speedKmh_ > tuning_.driftMinSpeedKmh &&
          groundDistance_ < kMaxDriftGroundDistance) {
        left_ = steering_ < 0.0f;
        right_ = !left_;
        enter_.duration = tuning_.driftEnterDelayMs;
        enter_.SetTarget(1.0f);
        // An empty angle curve forces no angle.
        const math::Curve& curve = tuning_.driftForcedAngleCurve;
        const float angle = curve.IsEmpty() ? 0.0f : curve.Evaluate(std::fabs(steering_) * 100.0f);
        // The curve is read in percent and the sign is turned against the steering: at 0.5 it is
        // read at 50, and a value of 80 there gives -0.8.
        forcedAngle_.Snap(-(angle * 0.01f * static_cast<float>(sign_)));
        state_ = kEntering;
      }
      break;
    case kEntering:
      if (!enter_.active) {
        StartRamp(hold_, holdTimeMs_);
        // A hold of 0 still lasts one step.
        hold_.active = true;
        hold_.current = 0.0f;
        state_ = kHolding;
      }
      break;
    case kHolding:
      if (!hold_.active) state_ = kLeaving;
      break;
    case kLeaving:
      left_ = right_ = false;
      enter_.duration = tuning_.driftExitDelayMs;
      enter_.SetTarget(0.0f);
      state_ = kExiting;
      break;
    case kExiting:
      if (!enter_.active) state_ = kIdle;
      break;
    default:
      state_ = kIdle;
      break;
  }
  // Stepped after the switch, so a ramp started above already moves by dtMs in this update.
  enter_.StepEaseOut(dtMs);
  forcedAngle_.StepEaseOut(dtMs);
  hold_.Step(dtMs);
}

NitroLadder::NitroLadder(const NitroParams& params) {
  for (int32_t i = 0; i < kLevels; ++i) {
    entries_[i].firstValue = params.nitroTotalPoints;
    entries_[i].threshold = params.lightSpeedChunks;
    entries_[i].delayMs = params.levels[i].delay;
    entries_[i].torqueBonus = params.levels[i].torqueDelta;
  }
}

// Leaves waiting_ and points_ as they are; a ladder that is waiting stops waiting at the next
// Step, because its count is then 0.
void NitroLadder::Reset() {
  ramp_.Snap(0.0f);
  count_ = level_ = 0;
}

void NitroLadder::Refill(float points) {
  count_ = kLevels;
  points_ = points;
}

void NitroLadder::Arm() {
  waiting_ = true;
  count_ = kLevels;
}

void NitroLadder::Start(int32_t chunkIndex) {
  // The negative test must come before the cast, as -1 unsigned would pass any threshold. With a
  // threshold of 3, chunks 0 to 2 keep waiting and chunk 3 starts.
  if (!waiting_ || chunkIndex < 0 || static_cast<uint32_t>(chunkIndex) < entries_[0].threshold) return;
  waiting_ = false;
  count_ = level_ = 0;
  ramp_.Snap(0.0f);
}

void NitroLadder::Step(int32_t dtMs) {
  ramp_.Step(dtMs);
  // Climbs one level per finished ramp until count_ is reached. A delay of 0 completes its ramp at
  // once, but the next level still waits for the next Step.
  if (!ramp_.active && level_ < count_) {
    ++level_;
    StartRamp(ramp_, static_cast<int32_t>(entries_[level_ - 1].delayMs));
  }
  if (waiting_) {
    waiting_ = count_ > 0;
  } else if (count_ > 0) {
    points_ = entries_[0].firstValue;
    if (points_ < 0.0f) Reset();
  }
}

float NitroLadder::GetTorqueBonus() const {
  if (level_ <= 0) return 0.0f;
  const float b1 = entries_[level_ - 1].torqueBonus;
  const float b0 = level_ > 1 ? entries_[level_ - 2].torqueBonus : 0.0f;
  // Blends from the level below to the current one: bonuses of 10 and 30 with the ramp at 0.25
  // give 15. Level 1 rises from 0.
  return b0 + (b1 - b0) * ramp_.current;
}

void ImpactDetector::Reset() {
  impact_ = false;
  firstSample_ = true;
}

void ImpactDetector::Update() {
  if (body_ == nullptr) return;
  const math::Vec3 linear = body_->GetLinearVelocity();
  const math::Vec3 angular = body_->GetAngularVelocity();
  // The first sample after a reset has nothing to be compared with, so it is stored and reports no
  // impact.
  if (firstSample_) {
    firstSample_ = false;
    previousLinear_ = linear;
    previousAngular_ = angular;
    linearChange_ = angularChange_ = math::Vec3::Zero;
    impact_ = false;
    return;
  }
  linearChange_ = previousLinear_ - linear;
  angularChange_ = previousAngular_ - angular;
  previousLinear_ = linear;
  previousAngular_ = angular;
  // Either change is enough. Squared lengths are compared with squared thresholds, which spares
  // the square roots.
  impact_ = linearChange_.LengthSquared() > linearThresholdSquared_ ||
            angularChange_.LengthSquared() > angularThresholdSquared_;
}

bool ImpactDetector::GetChanges(float& linear, float& angular) const {
  linear = linearChange_.Length();
  angular = angularChange_.Length();
  return impact_;
}

CarDriveModule::CarDriveModule(std::shared_ptr<const CarPhysicsSpecs> specs, const CarTuning& tuning)
    : tuning_(tuning),
      drift_(tuning),
      ladder_(specs != nullptr ? specs->GetNitroParams() : NitroParams()),
      specs_(std::move(specs)) {}

void CarDriveModule::RefillNitro() { ladder_.Refill(tuning_.nitroTotalPoints); }

void CarDriveModule::Step(const DrivingInput& in, DrivingOutput& out, int32_t dtMs) {
  const EngineParams engine = specs_ != nullptr ? specs_->GetEngineParams() : EngineParams();
  const bool wasDrifting = drifting_;
  out = DrivingOutput();
  // The ramps are bypassed here and the speed limits come straight from the engine: a maximum of
  // 200 with 25 percent gives a minimum of 50. A drift that was running is reported as changed.
  if (in.wrecked || in.damped) {
    out.driftingChanged = wasDrifting;
    drifting_ = false;
    out.maxSpeedKmh = engine.maxSpeedKmh;
    out.minSpeedKmh = engine.maxSpeedKmh * engine.minSpeedPerc / 100.0f;
    ladder_.Reset();
    return;
  }
  drift_.SetInput(in.steering, in.driftHoldTimeMs, in.speedKmh, in.groundDistance);
  drift_.Update(dtMs);
  drifting_ = drift_.IsDrifting();
  out.drifting = drifting_;
  out.driftingChanged = drifting_ != wasDrifting;
  if (drifting_) {
    out.passThrough = 1.0f;
    out.steering[0] = out.steering[1] = drift_.GetSteeringCopy();
    out.driftAmount = drift_.GetAmount();
    out.forcedAngle = drift_.GetForcedAngle();
    out.driftAngle = drift_.GetAngle();
  } else {
    out.passThrough = in.throttle;
    out.steering[0] = out.steering[1] = in.steering;
  }
  ladder_.Start(in.chunkIndex);
  ladder_.Step(dtMs);
  maxSpeed_.SetTarget(engine.maxSpeedKmh);
  maxSpeed_.Step(dtMs);
  out.maxSpeedKmh = maxSpeed_.current;
  out.minSpeedKmh = maxSpeed_.current * engine.minSpeedPerc / 100.0f;
  out.throttle = in.allWheelsInAir ? 2.0f * in.controlB : 0.0f;
}

}  // namespace kovo::cars
