/*
 * Runs a racing car each frame. Init builds the drive module, the wheel records, the physics body
 * and the impact detector from the car's specifications. Update then works in a fixed order: it
 * moves the speed limits, fills input_, steps the drive module into output_, and hands output_ to
 * the body through FeedBody. While physics drives the car, the body's transform is copied back
 * into the entity afterwards. Sounds, perks, parameters and curves come through the shared race
 * link, and code here falls back to neutral values when no link is installed.
 */
#include "game/cars/car_entity.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/app/debug_settings.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_services.h"
#include "game/cars/car_tuning.h"
#include "game/cars/emp_effect.h"
#include "game/cars/score_sink.h"
#include "game/level/game_level.h"
#include "game/level/physics_material.h"
#include "game/level/track_chunk.h"

namespace kovo::cars {

using math::Quaternion;
using math::Vec3;

namespace {

// One link serves all cars and is not owned here. It may be null, so a use has to check it first.
CarRaceLink* raceLink = nullptr;

// The key of the perk that gives free hits.
constexpr int32_t kFreeHitsPerk = 12;
// Init and FeedBody both set this linear threshold on the impact detector, so a different value
// set elsewhere is replaced on the next physics-driven frame.
constexpr float kImpactThreshold = 5.0f;
constexpr float kEpsilon = 1.1920929e-07f;

// A NaN passes through unchanged because both comparisons fail on it. Callers with doubtful input
// therefore test std::isfinite before they clamp.
float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Looks the state up in a bit mask in which bit n stands for state n + 1. The set bits are 0 to 5,
// 11 and 12, so states 1 to 6, 12 and 13 are air states. State 12 shifts by 11 and finds a 1,
// while state 7 shifts by 6 and finds a 0. The range test also keeps the shift below 32, since a
// larger one is undefined.
bool CarEntity::IsAirState(int32_t state) {
  if (state < 1 || state > 32) return false;
  return ((0x183Fu >> static_cast<uint32_t>(state - 1)) & 1u) != 0;
}

CarRaceLink* CarRaceLink::Get() { return raceLink; }
void CarRaceLink::Set(CarRaceLink* link) { raceLink = link; }

CarEntity::CarEntity(const orlet::RecordClass* recordClass) : RacerEntity(recordClass), velocityRing_(30) {
  for (int32_t i = 0; i < kWheelCount; ++i) wheels_[static_cast<size_t>(i)].index = i;
  RegisterLive();
}

CarEntity::~CarEntity() {
  UnregisterLive();
  DestroySensors();
  drive_.reset();
  body_.reset();
  impact_.reset();
  pulse_.reset();
  listeners_.clear();
  specs_.reset();
}

// Without a race link the fallback is the answer, so a caller's fallback has to be a value the car
// can run with.
float CarEntity::Param(const char* key, float fallback) const {
  return raceLink != nullptr ? raceLink->GetParam(key, fallback) : fallback;
}

// Only the player's car makes these sounds. For other cars, or without a race link, the answer is
// -1, which the handle members use for "no sound playing".
int32_t CarEntity::PlaySoundAtCar(const char* event) {
  if (!IsPlayer() || raceLink == nullptr) return -1;
  return raceLink->PlaySound(event, GetPosition());
}

// A handle of -1 returns at once, so the end event sounds once per started sound and not again on
// later calls. The handle is cleared even when no race link is there to stop the sound.
void CarEntity::StopSound(int32_t* handle, const char* endEvent) {
  if (*handle == -1) return;
  if (raceLink != nullptr) raceLink->StopSound(*handle);
  *handle = -1;
  if (endEvent != nullptr) PlaySoundAtCar(endEvent);
}

void CarEntity::CreatePulseEffect() {
  if (pulse_ == nullptr) pulse_ = std::make_unique<EmpEffect>(this);
}

// A negative frame step is drawn as 0, so the pulse never runs backwards.
void CarEntity::Render() {
  if (pulse_ != nullptr) pulse_->Draw(std::max(0, GetFrameStepMs()));
}

void CarEntity::FireElectricPulse() {
  if (pulse_ != nullptr) pulse_->SetActive(true);
}

bool CarEntity::IsPulseActive() const { return pulse_ != nullptr && pulse_->IsActive(); }

kovo::String CarEntity::GetClassName() const { return GetRacerClassKey(); }

// The perk value is limited to plus or minus one billion before the cast, because converting a
// float outside the int32_t range is undefined. A non-finite value, a null definition or a missing
// race link gives no free hits.
void CarEntity::SetCarDef(const CarDefEntity* def) {
  carDef_ = def;
  freeHits_ = 0;
  if (def != nullptr && raceLink != nullptr) {
    const float perk = raceLink->GetCarPerkValue(def, kFreeHitsPerk);
    freeHits_ = std::isfinite(perk) ? static_cast<int32_t>(Clamp(perk, -1e9f, 1e9f)) : 0;
  }
}

// The order matters: the drive module and wheel sizes need the specifications, and the impact
// detector needs the finished body. The call can succeed only once per car, because
// CreatePhysicsBody refuses when a body already exists.
bool CarEntity::Init(std::shared_ptr<const CarPhysicsSpecs> specs, const physics::ShapeDef* shapeDef) {
  if (specs == nullptr) return false;
  orlet::Entity::Init();
  specs_ = std::move(specs);
  drive_ = std::make_unique<CarDriveModule>(specs_, GetCarTuning());
  const ChassisDimensions& dims = specs_->GetChassisDimensions();
  for (int32_t i = 0; i < kWheelCount; ++i) {
    CarWheelRecord& wheel = wheels_[static_cast<size_t>(i)];
    // The record is replaced as a whole so that no spin angle or contact point from earlier use
    // survives. Indices 0 and 1 are the front wheels.
    wheel = CarWheelRecord{};
    wheel.index = i;
    wheel.radius = i < 2 ? dims.frontWheelRadius : dims.backWheelRadius;
    wheel.width = i < 2 ? dims.frontWheelWidth : dims.backWheelWidth;
  }
  if (!CreatePhysicsBody(shapeDef)) return false;
  // The detector is given the rigid body's pointer, so it can be made only after CreatePhysicsBody
  // has succeeded.
  impact_ = std::make_unique<ImpactDetector>(body_->GetBody());
  impact_->SetLinearThreshold(kImpactThreshold);
  SetUpdateEnabled(true);
  drafting_ = false;
  velocityRing_.SetMaxCount(kVelocityRing);
  sideAssist_ = true;
  return true;
}

// Works on a local body and stores it in body_ only after the whole setup. When Build fails, body_
// stays null and the half-made body is destroyed on return.
bool CarEntity::CreatePhysicsBody(const physics::ShapeDef* shapeDef) {
  if (specs_ == nullptr || body_ != nullptr) return false;
  GameLevel* level = GameLevel::GetCurrent();
  physics::PhysicsFactory* factory = level != nullptr ? level->GetPhysicsFactory() : nullptr;
  if (factory == nullptr) return false;
  // A caller may pass no shape; the specifications then name the one to look up.
  if (shapeDef == nullptr && physics::ShapeDefMgr::GetInstance() != nullptr) {
    shapeDef = physics::ShapeDefMgr::GetInstance()->Get(specs_->GetCollisionShapeName());
  }
  CarPhysicsParams params = CarPhysicsParams::FromSpecs(*specs_);
  const EngineParams& engine = specs_->GetEngineParams();
  auto body = std::make_unique<CarPhysicsBody>(GetCarTuning());
  if (!body->Build(*factory, shapeDef, params, GetPosition(), GetRotation())) return false;
  // Drivetrain 2 drives all wheels, 1 the front ones, anything else the rear ones.
  const int32_t others = body->GetParams().driveWheels & ~3;
  // Only the two lowest bits are replaced: 1 is the rear pair, 2 the front pair, 3 both. With
  // stored wheels of 5 and drivetrain 1, the kept part is 4 and the result is 6.
  body->SetDriveWheels(others | (engine.drivetrain == 2 ? 3 : engine.drivetrain == 1 ? 2 : 1));
  // The pointer is stored as a GameEntity, so code that reads the user data back must treat it as
  // that type and not as a CarEntity.
  body->GetBody()->SetUserData(static_cast<GameEntity*>(this));
  body->SetEngineLimits(static_cast<float>(engine.engineIdleRpm), static_cast<float>(engine.engineMaxRpm),
                        static_cast<float>(engine.engineMaxTorque));
  const CarTuning& tuning = GetCarTuning();
  static const std::vector<float> kNoTemplate;
  // A template index past the table selects an empty list rather than reading beyond the array.
  // That list is static because the reference has to stay valid after this expression.
  const std::vector<float>& gearTemplate =
      engine.gearBoxTemplate < CarTuning::kGearTemplateCount ? tuning.gearTemplates[engine.gearBoxTemplate] : kNoTemplate;
  body->GetGearbox().Setup(gearTemplate, engine.maxSpeedKmh, static_cast<float>(engine.engineIdleRpm),
                           static_cast<float>(engine.engineMaxRpm), static_cast<float>(engine.engineShiftUpRpm),
                           specs_->GetChassisDimensions().frontWheelRadius, static_cast<int32_t>(engine.gearShiftTime));
  body->SetSpeedLimits(params.maxSpeedKmh, params.minSpeedKmh);
  body_ = std::move(body);
  // The chassis entered the world before it had its owner, so the pairs it made then were
  // filtered as an unowned body's: register it again as the car's.
  if (physics::PhysicsWorld* world = body_->GetBody()->GetWorld()) world->ReregisterObject(body_->GetBody());
  msSinceCollision_ = 0;
  return true;
}

// Statistic 0 is the top speed and statistic 1 the acceleration. With services installed but no
// car definition, both stay 0 without a log line, and life and condition fall back to 100.
void CarEntity::ApplyCarStats() {
  float maxSpeed = 0.0f, acceleration = 0.0f;
  if (CarServices* services = GetCarServices(); services != nullptr && carDef_ != nullptr) {
    maxSpeed = services->ComputeCarStat(carDef_->GetName(), 0, 0, 3);
    acceleration = services->ComputeCarStat(carDef_->GetName(), 1, 0, 3);
  } else if (GetCarServices() == nullptr) {
    // The statistics come from the game configuration's car entries; without them the car stands.
    kovo::log::Print("CarEntity %s: no car statistics installed; top speed and acceleration are 0", GetName().c_str());
  }
  ApplySpeeds(maxSpeed, acceleration);
  SetLife(carDef_ != nullptr ? static_cast<int32_t>(carDef_->life) : 100);
  ResetCondition(carDef_ != nullptr ? carDef_->GetMaxCondition() : 100.0f);
}

// The acceleration statistic acts as the milliseconds needed to climb from minimum to maximum
// speed. With a maximum of 200, a minimum factor of 0.25 and a statistic of 3000, the minimum is
// 50 and the gain is 150 / 3000 = 0.05 km/h per millisecond. The "Percent" parameters are used as
// plain factors and are not divided by 100.
void CarEntity::ApplySpeeds(float maxSpeedKmh, float accelerationStatistic) {
  maxSpeed_ = std::isfinite(maxSpeedKmh) ? std::max(0.0f, maxSpeedKmh) : 0.0f;
  minSpeed_ = maxSpeed_ * Param("CarStatMinSpeedPercent", 0.0f);
  respawnSpeed_ = maxSpeed_ * Param("CarStatRespawnSpeedPercent", 0.0f);
  accelerationWaitMs_ = static_cast<int32_t>(Param("CarStatAcelerationWait", 0.0f));
  // A statistic of 0 (or a broken one) gives no acceleration rather than an infinite one.
  accelerationPerMs_ = accelerationStatistic > 0.0f && std::isfinite(accelerationStatistic)
                           ? (maxSpeed_ - minSpeed_) / accelerationStatistic
                           : 0.0f;
  accelerationElapsedMs_ = 0;
  accelerationWaitOver_ = true;
  // The car starts with its full limit available; the gain per millisecond matters only after
  // something lowers baseSpeed_.
  baseSpeed_ = maxSpeed_;
  // The stats members keep the values as computed here, apart from the working members of the same
  // names that are used while driving.
  statsMaxSpeed_ = maxSpeed_;
  statsMinSpeed_ = minSpeed_;
  statsRespawnSpeed_ = respawnSpeed_;
  statsAccelerationPerMs_ = accelerationPerMs_;
  pimpSpeed_ = pimpAcceleration_ = pimpNitro_ = 1.0f;
}

// Here minimum, respawn and maximum speed are all equal and the gain is 0, so the speed limit
// starts at the top and has nothing to climb. The acceleration statistic is accepted but not used.
void CarEntity::ApplyUpgradeStats(float maxSpeedKmh, float accelerationStatistic) {
  (void)accelerationStatistic;
  maxSpeed_ = std::isfinite(maxSpeedKmh) ? std::max(0.0f, maxSpeedKmh) : 0.0f;
  minSpeed_ = respawnSpeed_ = maxSpeed_;
  accelerationWaitMs_ = static_cast<int32_t>(Param("CarStatAcelerationWait", 0.0f));
  accelerationPerMs_ = 0.0f;
  accelerationElapsedMs_ = 0;
  accelerationWaitOver_ = true;
  baseSpeed_ = maxSpeed_;
  statsMaxSpeed_ = maxSpeed_;
  statsMinSpeed_ = statsRespawnSpeed_ = maxSpeed_;
  statsAccelerationPerMs_ = 0.0f;
  pimpSpeed_ = pimpAcceleration_ = pimpNitro_ = 1.0f;
  // The present span is its own fallback, so a missing parameter leaves the lane-change timing as
  // it was.
  normalSpan_ = Param("BossLaneChangingSpeed", normalSpan_);
}

void CarEntity::ApplyBossSettings() {
  float maxSpeed = 0.0f, acceleration = 0.0f;
  if (CarServices* services = GetCarServices(); services != nullptr && carDef_ != nullptr) {
    maxSpeed = services->ComputeCarStat(carDef_->GetName(), 0, 0, 3);
    acceleration = services->ComputeCarStat(carDef_->GetName(), 1, 0, 3);
  }
  ApplyUpgradeStats(maxSpeed, acceleration);
}

// While physics drives the car, FeedBody calls ApplySpeedLimits every frame, so the limit given to
// the body here holds only until that call.
void CarEntity::SetMaxSpeedOverride(float kmh) {
  if (body_ != nullptr) body_->SetSpeedLimits(kmh, -1.0f);
  if (drive_ != nullptr) drive_->SetMaxSpeed(kmh);
  output_.maxSpeedKmh = kmh;
}

// The throttle scales both limits. With a base of 200, a nitro extra of 40, a minimum of 50 and
// half throttle, the body gets 120 and 25. A locked throttle sets both to 0.
bool CarEntity::ApplySpeedLimits() {
  if (body_ == nullptr) return false;
  const float throttle = throttleLocked_ ? 0.0f : throttleInput_;
  body_->SetSpeedLimits((baseSpeed_ + nitroExtraSpeed_) * throttle, minSpeed_ * throttle);
  return true;
}

// Both lanes are set together because FillDriveInput reports a lane change whenever they differ.
void CarEntity::SetLane(int32_t lane) { position_.lane = target_.lane = lane; }

void CarEntity::SetLaneChangeSpans(float normal, float drifting, float extraLaneFactor) {
  normalSpan_ = normal;
  driftingSpan_ = drifting;
  extraLaneFactor_ = extraLaneFactor;
}

float CarEntity::GetLaneChangeSpan() const { return IsDrifting() ? driftingSpan_ : normalSpan_; }

void CarEntity::SetScriptedSteer(float steer, uint32_t holdMs) {
  scriptedSteer_ = steer;
  scriptedHoldMs_ = holdMs;
}

// A negative duration becomes 0 before the cast; as an unsigned value, -1 would be a hold of over
// four billion milliseconds.
void CarEntity::StartAutoDrift(float angle, int32_t durationMs) {
  SetScriptedSteer(std::isfinite(angle) ? angle : 0.0f, static_cast<uint32_t>(std::max(durationMs, 0)));
}

void CarEntity::StopAutoDrift() {
  ResetDrift();
  SetScriptedSteer(0.0f, 0);
}

void CarEntity::ResetDrift() {
  if (drive_ != nullptr) drive_->ResetDrift();
}

// Clearing the state lifts the damping but does not refill the condition; ResetCondition does
// that.
void CarEntity::SetOutOfFuel(bool out) {
  if (out) condition_ = 0.0f;
  SetDamped(out);
}

void CarEntity::SetAdditionalDriftFriction(float multiplier, float factor) {
  driftFrictionMultiplier_ = std::isfinite(multiplier) ? multiplier : 1.0f;
  driftFrictionFactor_ = std::isfinite(factor) ? Clamp(factor, 0.0f, 1.0f) : 0.0f;
}

// The offset eases to its target over 500 ms, stepped by Update. laneOffsetTarget_ holds the final
// value from the start.
void CarEntity::SetLaneOffset(float value) {
  laneOffset_.duration = 500;
  laneOffset_.SetTarget(value);
  laneOffsetTarget_ = value;
}

void CarEntity::SetShieldValue(int32_t value, float ratio) {
  shieldValue_ = value;
  shieldRatio_ = std::isfinite(ratio) ? Clamp(ratio, 0.0f, 1.0f) : 0.0f;
}

void CarEntity::ResetCondition(float condition) {
  condition_ = conditionMax_ = condition;
  conditionDrain_ = true;
  conditionTimer_ = 0;
}

// Moves made by other code are carried over to the rigid body. Update turns the push off while it
// copies the body's own transform into the entity; the sensors follow in both cases.
void CarEntity::OnTransformChanged(int32_t what) {
  (void)what;
  if (pushTransformToBody_ && body_ != nullptr && body_->GetBody() != nullptr) {
    body_->GetBody()->SetTransform(GetPosition(), GetRotation());
  }
  MoveSensors();
}

Vec3 CarEntity::GetVelocity() const {
  const physics::PhysicsRigidBody* rigid = GetRigidBody();
  return rigid != nullptr ? rigid->GetLinearVelocity() : Vec3{};
}

Quaternion CarEntity::GetAuxRotation() const { return laneRotation_; }

physics::PhysicsRigidBody* CarEntity::GetRigidBody() const { return body_ != nullptr ? body_->GetBody() : nullptr; }

// FeedBody writes the drive module's forced angle to the same body value on physics-driven frames,
// so a flag set here lasts only until then.
void CarEntity::SetBodyFlag(int32_t flag) {
  if (body_ != nullptr) body_->SetAutoDriveFlag(static_cast<float>(flag));
}

int32_t CarEntity::GetBodyFlag() const {
  return body_ != nullptr ? static_cast<int32_t>(body_->GetAutoDriveFlag()) : 0;
}

float CarEntity::GetBodyRollAngle() const { return body_ != nullptr ? body_->GetRollBlend().current : -1.0f; }

float CarEntity::GetBodyValueA() const { return body_ != nullptr ? body_->GetEngineRpm() : 0.0f; }

float CarEntity::GetBodyValueB() const { return body_ != nullptr ? body_->GetGripFactor() : 0.0f; }

float CarEntity::GetBodyValueC() const {
  // Without a wheel over the ground the body answers the largest float: the car is far above it.
  const float distance = body_ != nullptr ? body_->GetMeanGroundDistance() : 0.0f;
  return std::isfinite(distance) ? distance : 0.0f;
}

float CarEntity::GetSpeed() const { return body_ != nullptr ? body_->GetSpeedKmh() : 0.0f; }

bool CarEntity::IsSpeedHeld() const { return body_ != nullptr && body_->IsGearboxHeld(); }

bool CarEntity::IsAnyWheelSkidding() const {
  if (body_ == nullptr) return false;
  for (int32_t i = 0; i < static_cast<int32_t>(body_->GetWheelCount()); ++i) {
    if (body_->GetWheelSkid(i) < (CarPhysicsBody::IsFrontWheel(i) ? 0.35f : 0.7f)) return true;
  }
  return false;
}

float CarEntity::GetSpecsMaxSpeed() const { return specs_ != nullptr ? specs_->GetEngineParams().maxSpeedKmh : 0.0f; }

void CarEntity::GetCarDimensions(Vec3* size) const {
  *size = {};
  if (specs_ == nullptr) return;
  // The body's outer size (width, length, height), not its wheel layout.
  const ChassisDimensions& dims = specs_->GetChassisDimensions();
  *size = {dims.carWidth, dims.carLength, dims.carHeight};
}

void CarEntity::GetLinearVelocity(Vec3* velocity) const { *velocity = GetVelocity(); }

void CarEntity::GetAngularVelocity(Vec3* velocity) const {
  const physics::PhysicsRigidBody* rigid = GetRigidBody();
  *velocity = rigid != nullptr ? rigid->GetAngularVelocity() : Vec3{};
}

// Hands out a changeable ladder from a const car. The ladder belongs to drive_, so the pointer
// must not be kept beyond the drive module's life.
NitroLadder* CarEntity::GetNitroLadder() const {
  return drive_ != nullptr ? const_cast<NitroLadder*>(&drive_->GetNitroLadder()) : nullptr;
}

bool CarEntity::IsInGear() const { return drive_ != nullptr && drive_->GetNitroLadder().IsActive(); }

float CarEntity::GetGearShiftValue() const { return body_ != nullptr ? body_->GetGearbox().GetClutch() : 0.0f; }

bool CarEntity::GetGroundPlane(float plane[4]) const {
  if (body_ == nullptr) return false;
  // Without a hit (the car in the air) the flat plane through the car's origin.
  const GroundProbe& probe = body_->GetGroundProbe();
  const kovo::math::Vec3 normal = probe.object != nullptr ? probe.normal : kovo::math::Vec3{0.0f, 0.0f, 1.0f};
  const kovo::math::Vec3 point = probe.object != nullptr ? probe.point : GetPosition();
  // The plane satisfies normal · p + plane[3] = 0 for its points. Over flat ground with the point
  // at height 3 it is (0, 0, 1, -3).
  plane[0] = normal.x;
  plane[1] = normal.y;
  plane[2] = normal.z;
  plane[3] = -kovo::math::Dot(normal, point);
  return true;
}

void CarEntity::GetChassisOffset(Vec3* offset) const {
  *offset = specs_ != nullptr ? specs_->GetChassisDimensions().centreOfMass : Vec3{};
}

// This is not the opposite of AllWheelsInAir: with two wheels down, both answer false. Both read
// the records written by UpdateWheels, not the body itself.
bool CarEntity::AllWheelsOnGround() const {
  return std::all_of(wheels_.begin(), wheels_.end(), [](const CarWheelRecord& w) { return w.contact; });
}

bool CarEntity::AllWheelsInAir() const {
  return std::none_of(wheels_.begin(), wheels_.end(), [](const CarWheelRecord& w) { return w.contact; });
}

// While the nitro ladder is waiting, impacts are not reported. A car without a drive module
// reports none either, whereas GetImpactChanges still answers in that case.
bool CarEntity::HasImpact() const {
  if (impact_ == nullptr || drive_ == nullptr || drive_->GetNitroLadder().IsWaiting()) return false;
  return impact_->HasImpact();
}

bool CarEntity::GetImpactChanges(float* linear, float* angular) const {
  if (impact_ == nullptr || (drive_ != nullptr && drive_->GetNitroLadder().IsWaiting())) return false;
  return impact_->GetChanges(*linear, *angular);
}

// The dot product is the cosine of the tilt, so 0.5 means 60 degrees. A car tilted 45 degrees
// gives about 0.71 and is not flipped; one on its side gives 0 and is. Wheel contact or motion
// state 9 rules it out.
bool CarEntity::IsFlipped() const {
  if (!AllWheelsInAir() || motionState_ == 9) return false;
  const Vec3 up = Quaternion::Rotate(GetRotation(), Vec3::Up).Normalized();
  return math::Dot(up, Vec3::Up) < 0.5f;
}

// Leaving state 15 is handled apart: it neither ends drafting nor records a position, and going
// from 15 to 0 clears the recorded one. There is no test for an unchanged state, so setting the
// same state again still records the position and ends drafting.
void CarEntity::SetMotionState(int32_t state) {
  const int32_t old = motionState_;
  previousMotionState_ = old;
  motionState_ = state;
  if (state == 0 && old != 0 && IsPlayer()) {
    if (CarRaceLink* link = CarRaceLink::Get()) link->TellPoliceChase(CarRaceLink::ChaseEvent::kStuntEnded);
  }
  if (old != 15) {
    stateChangePosition_ = GetPosition();
    if (drafting_) EndDrafting();
  } else if (state == 0) {
    stateChangePosition_ = {};
  }
}

// Only values above 1 are remembered as the previous state. In the sequence 3, 1, 2 the previous
// value is still 3 at the end, because the 1 was skipped.
void CarEntity::SetStateB(int32_t value) {
  if (stateB_ > 1) previousStateB_ = stateB_;
  stateB_ = value;
}

// The tutorial is told before the equality test, so it also hears of repeated values, while the
// previous state changes only on a real change.
void CarEntity::SetStateC(int32_t value) {
  if (IsPlayer()) {
    if (CarRaceLink* link = CarRaceLink::Get()) link->OnTutorialStateChanged(value);
  }
  if (value == stateC_) return;
  previousStateC_ = stateC_;
  stateC_ = value;
}

void CarEntity::UpdateWheels(int32_t dtMs) {
  if (body_ == nullptr) return;
  for (int32_t i = 0; i < kWheelCount && static_cast<uint32_t>(i) < body_->GetWheelCount(); ++i) {
    const physics::PhysicsWheel& source = *body_->GetWheel(static_cast<uint32_t>(i));
    CarWheelRecord& wheel = wheels_[static_cast<size_t>(i)];
    wheel.contact = source.inContact;
    wheel.groundDistance = source.gap;
    wheel.contactNormal = source.contactNormal;
    wheel.contactPoint = source.contactPoint;
    wheel.groundMaterial = source.groundMaterial;
    wheel.suspensionLength = source.suspensionLength;
    wheel.position = body_->GetVisualWheelPosition(i);
    // The old contact point has to be read before it is overwritten, otherwise the distance rolled
    // would come out as 0.
    const Vec3 previous = wheel.previousContact;
    wheel.previousContact = source.contactPoint;
    wheel.steer = Quaternion::FromAxisAngle(Vec3::Up, -0.5f * source.steering);
    // With no time passed the wheel keeps its last rotation, and a radius of 0 would divide by
    // zero.
    if (dtMs != 0 && wheel.radius > 0.0f) {
      const Vec3 forward = Quaternion::Rotate(GetRotation(), Vec3::Forward);
      // The spin is the distance rolled along the car's forward axis divided by the radius. With a
      // radius of 0.5 and 0.25 rolled from angle 0, the angle becomes -0.5 and is wrapped to about
      // 5.78.
      wheel.spinAngle -= math::Dot(source.contactPoint - previous, forward) / wheel.radius;
      constexpr float kTwoPi = 6.2831855f;
      // A NaN would otherwise stay in the angle for good, since each frame adds to the last value.
      if (!std::isfinite(wheel.spinAngle)) wheel.spinAngle = 0.0f;
      wheel.spinAngle = std::fmod(wheel.spinAngle, kTwoPi);
      if (wheel.spinAngle < 0.0f) wheel.spinAngle += kTwoPi;
      wheel.spin = Quaternion::FromAxisAngle(Vec3::Right, wheel.spinAngle);
    }
    wheel.combined = Quaternion::Multiply(wheel.steer, wheel.spin);
  }
}

// The part above the enabled test runs for disabled cars too: landing, ages, the chunk test and
// the ending of sounds. Below it the order carries data: speed limits and lane following come
// first, then the drive input, the drive step and the body, and the body's transform is read last.
void CarEntity::Update() {
  const int32_t dt = GetFrameStepMs();
  GameEntity::Update();
  const bool inAir = AllWheelsInAir();
  // True for the single frame in which a wheel touches down after a frame with all four in the
  // air.
  justLanded_ = wasInAir_ && !inAir;
  wasInAir_ = inAir;
  ageMs_ += static_cast<uint32_t>(std::max(0, dt));
  UpdateLaneFrame();
  msSinceCollision_ += static_cast<uint32_t>(std::max(0, dt));
  // A car whose chunk has left the track is switched off. A negative chunk index skips the test.
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
      sequencer != nullptr && position_.chunk >= 0 && !sequencer->HasChunk(position_.chunk)) {
    SetEnabled(false);
  }
  if (IsPlayer() && drive_ != nullptr) {
    const NitroLadder& ladder = drive_->GetNitroLadder();
    if (nitroSound_ != -1 && ladder.GetLevel() == 0 && ladder.GetCount() == 0) {
      StopSound(&nitroSound_, "k_SND_Evt_Nitro_End");
    }
    if (lightSpeedSound_ != -1 && !ladder.IsWaiting()) StopSound(&lightSpeedSound_, "k_SND_Evt_Nitro_End");
    if (rageSound_ != -1 && !rageActive_) StopSound(&rageSound_, "k_SND_Evt_Rage_Mode_End");
    UpdateRampSound();
  } else {
    onRamp_ = false;
  }
  if (!HasFlag(orlet::DataEntity::FlagEnabled)) return;
  if (onAir_ > 0.0f && body_ != nullptr) {
    body_->SetSteeringInput(0.0f);
    body_->SetSteeringAngle(0.0f);
  }
  UpdateAirSound();
  laneOffset_.StepInOutQuad(dt);
  // Rage time starts to count only when the car reaches rageEndChunk_. The perk gives its length
  // in seconds, and the negated comparison makes a NaN length end the rage at once instead of
  // never.
  if (rageActive_ && position_.chunk >= rageEndChunk_) {
    rageElapsedMs_ += dt;
    const float perkMs = raceLink != nullptr ? raceLink->GetCarPerkValue(carDef_, 14) * 1000.0f : 0.0f;
    if (!(static_cast<float>(rageElapsedMs_) < perkMs)) {
      rageEndChunk_ = 0;
      rageElapsedMs_ = 0;
      rageActive_ = false;
    }
  }
  if (IsPlayer()) UpdateRandomPerks(dt);
  // When the ladder stops waiting, the boost fades from 1 to 0 over one second, and
  // UpdateSpeedLimit turns that blend into extra speed.
  if (lightSpeedPending_ && drive_ != nullptr && !drive_->GetNitroLadder().IsWaiting()) {
    boostBlend_.from = boostBlend_.current = 1.0f;
    boostBlend_.duration = 1000;
    boostBlend_.SetTarget(0.0f);
    lightSpeedPending_ = false;
  }
  if (IsPlayer()) UpdateNearMisses(dt);
  if (IsPlayer()) UpdateDrafting(dt);
  if (pulse_ != nullptr) pulse_->Update(dt);
  UpdateSpeedLimit(dt);
  if (physicsDriven_) FollowTrack(dt);
  msSinceHit_ += dt;
  // The drift is dropped before the drive step, so the step does not carry it on while the car is
  // airborne.
  if (AllWheelsInAir() && drive_ != nullptr) drive_->ResetDrift();
  FillDriveInput();
  if (drive_ != nullptr) drive_->Step(input_, output_, dt);
  UpdateNitroDriftExit(dt);
  FeedBody(dt);
  NotifyListeners();
  ProcessWreckRequest();
  if (physicsDriven_) {
    physics::PhysicsRigidBody* rigid = GetRigidBody();
    if (rigid != nullptr && rigid->IsAwake()) {
      // With the push on, SetPosition would send the new position back to the body together with
      // the old rotation. The flag stays off until both are copied.
      pushTransformToBody_ = false;
      SetPosition(rigid->GetPosition());
      SetRotation(rigid->GetRotation());
      pushTransformToBody_ = true;
    }
    invulnerableNow_ = IsInvulnerable() || boost_[2];
    // The cap of 1073741824 ms, about twelve days, keeps the timer from overflowing into negative
    // values on a long run.
    takedownTimerMs_ = std::min(takedownTimerMs_ + dt, 1 << 30);
    destroyTimerMs_ = std::min(destroyTimerMs_ + dt, 1 << 30);
  }
}

// The frame that ends the wait adds no speed; the climb starts on the next one. Only the base
// speed is held to the maximum. The nitro part is added on top, so a maximum of 200, a boost
// factor of 0.2 and a blend of 0.5 allow 220.
void CarEntity::UpdateSpeedLimit(int32_t dtMs) {
  if (accelerationWaitOver_) {
    float acceleration = accelerationPerMs_;
    if (drive_ != nullptr && drive_->GetNitroLadder().IsActive()) {
      acceleration *= Param("Nitro_AccelerationMultiplier", 1.0f);
    }
    baseSpeed_ += static_cast<float>(dtMs) * acceleration;
  } else {
    accelerationElapsedMs_ += dtMs;
    if (accelerationElapsedMs_ >= accelerationWaitMs_) accelerationWaitOver_ = true;
  }
  baseSpeed_ = Clamp(baseSpeed_, 0.0f, maxSpeed_);
  nitroExtraSpeed_ = boostBlend_.current * boostFactor_ * maxSpeed_;
  // The blend is stepped after its use, so the first boosted frame gets the full value.
  boostBlend_.Step(dtMs);
  hitFlash_.Step(dtMs);
  if (raceLink != nullptr && IsPlayer()) raceLink->ShowSpeed(baseSpeed_ + nitroExtraSpeed_);
}

void CarEntity::UpdateRampSound() {
  const bool ramp = body_ != nullptr &&
                    (body_->HasWheelOnRamp() || body_->HasWheelOnFlag2000() || body_->HasWheelOnFlag1000());
  if (!ramp) {
    onRamp_ = false;
    return;
  }
  // The sound plays once per ramp; onRamp_ is cleared only when no wheel is on such a surface.
  if (onRamp_) return;
  const bool slowMotion = raceLink != nullptr && raceLink->GetTimeScale() < 1.0f;
  PlaySoundAtCar(slowMotion ? "k_SND_Evt_Car_Take_Ramp_Slow" : "k_SND_Evt_Car_Take_Ramp");
  onRamp_ = true;
}

// PlaySoundAtCar answers -1 for cars other than the player's, so their handle stays -1 and there
// is nothing to fade out on landing.
void CarEntity::UpdateAirSound() {
  if (onAir_ > 0.0f) {
    if (airSound_ == -1) airSound_ = PlaySoundAtCar("k_SND_SFX_Air_Sound");
  } else if (airSound_ != -1) {
    if (raceLink != nullptr) raceLink->FadeOutSound(airSound_, 0.2f);
    airSound_ = -1;
  }
}

void CarEntity::ReleaseHeldSound(float fadeSeconds) {
  if (airSound_ == -1) return;
  if (raceLink != nullptr) raceLink->FadeOutSound(airSound_, fadeSeconds);
  airSound_ = -1;
}

void CarEntity::UpdateRandomPerks(int32_t dtMs) {
  if (raceLink == nullptr) return;
  // The online perks that fire rage and the electric pulse by chance, a check per period.
  struct RandomPerk {
    int32_t perk;
    const char* period;
    const char* chance;
    int32_t* timer;
    void (CarEntity::*start)();
  };
  const RandomPerk perks[] = {
      {1, "RageRandomActivationPerk_TimeBetweenChecks", "RageRandomActivationPerk_ChancePerCheck", &rageCheckMs_,
       &CarEntity::StartRage},
      {20, "PulseRandomActivationPerk_TimeBetweenChecks", "PulseRandomActivationPerk_ChancePerCheck", &pulseCheckMs_,
       &CarEntity::FireElectricPulse},
  };
  for (const RandomPerk& perk : perks) {
    if (!raceLink->CurrentCarHasPerk(perk.perk)) continue;
    *perk.timer -= dtMs;
    // The check comes once less than a frame's time remains. With a period of 2 s and 33 ms frames
    // it falls on the 60th frame, with 20 ms left, and the timer then restarts at the full period.
    if (*perk.timer >= dtMs) continue;
    const float periodMs = Param(perk.period, 0.0f) * 1000.0f;
    *perk.timer = std::isfinite(periodMs) ? static_cast<int32_t>(Clamp(periodMs, 0.0f, 1e9f)) : 0;
    // The draw lies in the range from 0 up to but not including 1, so a chance of 0 never starts
    // the perk and a chance of 1 always does. At 0.25, raw values below 16384 pass.
    const float draw = static_cast<float>(raceLink->Random() & 0xFFFFu) / 65536.0f;
    if (draw < Param(perk.chance, 0.0f)) (this->*perk.start)();
  }
}

void CarEntity::FillDriveInput() {
  input_.speedKmh = body_ != nullptr ? body_->GetSpeedKmh() : 0.0f;
  input_.wrecked = IsWrecked();
  input_.damped = IsDamped();
  input_.allWheelsInAir = IsInAir();
  // No maximum yet (before the statistics) reads as a ratio of 0.
  input_.speedRatio = maxSpeed_ > 0.0f ? std::fabs(input_.speedKmh) / maxSpeed_ : 0.0f;
  input_.groundDistance = body_ != nullptr ? body_->GetGroundProbe().distance : 0.0f;
  input_.chunkIndex = position_.chunk;
  input_.driftHoldTimeMs = static_cast<int32_t>(scriptedHoldMs_);
  input_.controlA = controlA_;
  input_.controlB = controlB_;
  // A scripted steer is used up by one frame: it is passed on once and then cleared. During a
  // drift it is thrown away, so it cannot start another drift when this one ends.
  if (IsDrifting()) {
    input_.steering = 0.0f;
    scriptedSteer_ = 0.0f;
  } else if (scriptedSteer_ == 0.0f) {
    input_.steering = 0.0f;
  } else {
    input_.steering = Clamp(scriptedSteer_, -1.0f, 1.0f);
    scriptedSteer_ = 0.0f;
  }
  input_.speedKmh = GetSpeed();
  input_.laneChange = laneChangeProgress_ > 0.0f || position_.lane != target_.lane;
  // A stopped car (the lost boss duel's end) comes to a halt under its damping: no throttle drives
  // it on.
  if (throttleLocked_ || stopped_) throttleInput_ = 0.0f;
  input_.throttle = Clamp(throttleInput_, -1.0f, 1.0f);
}

// Throttle and steering reach the body in every case; the forces, limits and friction below are
// set only while physics drives the car. All settings are made before PreStep.
void CarEntity::FeedBody(int32_t dtMs) {
  if (body_ == nullptr) return;
  body_->SetThrottle(output_.passThrough);
  body_->SetSteeringInput(1.0f);
  body_->SetSteeringAngle(steeringAngle_);
  if (!physicsDriven_) return;
  {
    // The forced angle is scaled by a quarter turn to a share from 0 to 1, and the curve is read
    // from 0 to 100. An angle of 0.785 gives 0.5 and reads the curve at 50. Without a race link
    // there is no assist force.
    const float forced = std::min(std::fabs(output_.forcedAngle) / 1.5707964f, 1.0f);
    const float multiplier =
        raceLink != nullptr ? raceLink->GetCurve("DriftTorqueMultiplier", forced * 100.0f, 0.0f) : 0.0f;
    body_->SetAssistForce(multiplier * static_cast<float>(specs_->GetEngineParams().torqueForDrift));
  }
  body_->SetBoostForce(output_.boostForce);
  body_->SetSideRollInfluence(wrecked_ ? 0.8f : specs_->GetRollInfluence());
  body_->SetForwardRollInfluence(wrecked_ ? 1.0f : specs_->GetFixedFactor());
  ApplySpeedLimits();
  // Assist and drag share out the drift amount: at 0.3 the assist is 0.3 and the drag 0.7.
  // ControlDriftSpeed reads this assist factor back later in the same call.
  body_->SetAssistFactor(output_.driftAmount);
  body_->SetAutoDriveFlag(output_.forcedAngle);
  body_->SetDragFactor(1.0f - output_.driftAmount);
  body_->SetRollTarget(output_.driftAngle);
  for (int32_t i = 0; i < kWheelCount; ++i) {
    float slip = 0.0f;
    // The wheels get a friction slip of 0 in a drift, where ControlDriftSpeed sets the velocity
    // directly. A surface without a known material also gives 0.
    if (!IsDrifting()) {
      const PhysicsMaterialRegistry* registry = PhysicsMaterialRegistry::GetInstance();
      const PhysicsMaterialDef* material =
          registry != nullptr ? registry->Find(wheels_[static_cast<size_t>(i)].groundMaterial) : nullptr;
      slip = (material != nullptr ? material->GetWheelFriction() : 0.0f) * specs_->EvaluateFriction(GetSpeed());
    }
    body_->SetWheelFrictionSlip(i, slip);
  }
  body_->PreStep(dtMs);
  ControlDriftSpeed(dtMs);
  ApplyExtraForces();
  if (impact_ != nullptr) {
    impact_->SetLinearThreshold(kImpactThreshold);
    impact_->Update();
  }
}

namespace {

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Steers a drift by setting the body's velocity instead of relying on tyre forces. It needs all
// wheels in contact; otherwise it only empties the ring.
void CarEntity::ControlDriftSpeed(int32_t dtMs) {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (rigid == nullptr) return;
  const bool drifting = IsDrifting() && body_->AllWheelsInContact();
  if (drifting) {
    // A maximum forced angle of 0 (or none) reads as no drift angle.
    const float maxForced = Param("DriftMaxForcedAngle", 0.0f);
    const float angleRatio = maxForced > 0.0f ? std::fabs(output_.driftAngle) / maxForced : 0.0f;
    const float curve =
        raceLink != nullptr ? raceLink->GetCurve("DriftAngleToTargetSpeed", angleRatio * 100.0f, 100.0f) : 100.0f;
    // Limits are in km/h and the body's velocity in metres per second, hence the 3.6. With a curve
    // value of 50 and a limit of 180, the target is 90 km/h, or 25 m/s.
    const float target = curve * 0.01f * (maxSpeed_ + nitroExtraSpeed_) / 3.6f;
    const Vec3 v = rigid->GetLinearVelocity();
    const float speed = v.Length();
    const float step = static_cast<float>(std::max(0, dtMs)) * accelerationPerMs_ / 3.6f;
    // The speed moves toward the target by at most one step and stops exactly on it, so it cannot
    // swing around the target.
    const float newSpeed = speed < target ? std::min(target, speed + step) : std::max(target, speed - step);
    const float f = body_->GetAssistFactor();
    const Vec3 d = Quaternion::Rotate(laneRotation_, Vec3::Forward).Normalized();
    // The assist factor blends the direction twice. At 0 the car follows the lane's forward
    // direction, at 1 it heads straight for firstAim_, and in between its present velocity also
    // has a share.
    const Vec3 m1 = (v.Normalized() * (1.0f - f) + (firstAim_ - GetPosition()).Normalized() * f).Normalized();
    const Vec3 m2 = (d * (1.0f - f) + m1 * f).Normalized();
    const Vec3 pushed = m2 * newSpeed;
    // A non-finite vector must stay out of the ring, since it would spoil every average until it
    // was pushed out again.
    if (IsFinite(pushed)) {
      velocityRing_.Push(pushed);
      rigid->SetLinearVelocity(velocityRing_.Average());
    }
    const float sign = steeringAngle_ > 0.0f ? 1.0f : steeringAngle_ < 0.0f ? -1.0f : 0.0f;
    const Vec3 up = Quaternion::Rotate(GetRotation(), Vec3::Up);
    const Vec3 turn = Quaternion::Rotate(Quaternion::FromAxisAngle(Vec3::Up, -std::fabs(output_.driftAngle) * sign), up);
    // The turn is the drift's spin rate: the spin about its axis is raised to it, never past it.
    // Added whole in every frame it would spin the car ever faster.
    const float rate = turn.Length();
    if (IsFinite(turn) && rate > 0.0f) {
      const Vec3 axis = turn * (1.0f / rate);
      const Vec3 spin = rigid->GetAngularVelocity();
      // A spin above the rate is left alone, and an opposing one is corrected by at most the rate.
      // With a rate of 1, a spin of 0.4 gains 0.6, 1.5 gains nothing, and -3 becomes -2.
      rigid->SetAngularVelocity(spin + axis * Clamp(rate - math::Dot(spin, axis), 0.0f, rate));
    }
  }
  // The ring smooths only a drift through a lane change.
  if (!(drifting && laneChangeProgress_ > 0.0f)) velocityRing_.Clear();
}

// The jump force takes precedence over the downforce, which needs all four wheels down and no
// drift. The drift-exit push is separate and can be added to either.
void CarEntity::ApplyExtraForces() {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (rigid == nullptr) return;
  const float speed = GetSpeed();
  const Vec3 up = Quaternion::Rotate(GetRotation(), Vec3::Up).Normalized();
  if (body_->IsJumpAssistActive()) {
    // The body gives an acceleration, so it is multiplied by the mass to make a force.
    rigid->ApplyCentralForce(body_->GetJumpGravity(speed / 3.6f) * rigid->GetMass());
  } else if (AllWheelsOnGround() && !IsDrifting()) {
    const float down =
        raceLink != nullptr ? raceLink->GetCurve("ExtraAdherenceWingForceCurve", speed, 0.0f) : 0.0f;
    if (std::isfinite(down)) rigid->ApplyCentralForce(up * -down);
  }
  if (nitroDriftExit_ && speed < output_.maxSpeedKmh && drive_ != nullptr) {
    // A maximum speed or wheel radius of 0 gives no push rather than an infinite one.
    const float radius = specs_->GetChassisDimensions().frontWheelRadius;
    const float speedRatio = output_.maxSpeedKmh > 0.0f ? std::min(speed / output_.maxSpeedKmh, 1.0f) : 0.0f;
    const float torque = radius > 0.0f ? drive_->GetNitroLadder().GetTorqueBonus() / radius : 0.0f;
    // Torque divided by wheel radius is a force. At 100 of 200 km/h, a bonus of 600, a radius of
    // 0.3, a multiplier of 1.5 and a full blend give 0.5 * 2000 * 1.5 = 1500. The blend lets the
    // push fade out.
    const float push =
        speedRatio * torque * Param("DriftExitWithNitroChassisForceMultiplier", 0.0f) * driftExitBlend_.current;
    const Vec3 forward = Quaternion::Rotate(GetRotation(), Vec3::Forward).Normalized();
    if (std::isfinite(push)) rigid->ApplyCentralForce(forward * push);
  }
}

// Starts on the frame the ladder becomes active during a drift; a ladder that was already active
// does not count. The push fades over one second and ends early on a wreck or an impact.
void CarEntity::UpdateNitroDriftExit(int32_t dtMs) {
  if (drive_ == nullptr) return;
  const bool ladderActive = drive_->GetNitroLadder().IsActive();
  if (!nitroDriftExit_ && ::DebugSettings::GetNitroDriftExit() && !wrecked_ && IsDrifting() && ladderActive &&
      !ladderActiveLastFrame_) {
    driftExitBlend_.Snap(1.0f);
    driftExitBlend_.duration = 1000;
    driftExitBlend_.SetTarget(0.0f);
    nitroDriftExit_ = true;
  }
  if (nitroDriftExit_) {
    driftExitBlend_.StepEaseOut(dtMs);
    if (!driftExitBlend_.active || wrecked_ || HasImpact()) nitroDriftExit_ = false;
  }
  // Stored last, because the start test above needs the value of the frame before.
  ladderActiveLastFrame_ = ladderActive;
}

ScoreKeeper* CarEntity::GetScoreKeeperIfPlayer() const {
  ScoreSink* sink = ScoreSink::Get();
  return IsPlayer() && sink != nullptr ? sink->GetKeeper() : nullptr;
}

// Direction 0 gives a negative amount, the other direction a positive one, and the size is the
// progress of the change.
float CarEntity::GetLaneChangeAmount() const {
  if (laneChangeProgress_ <= 0.0f) return 0.0f;
  return laneChangeDirection_ == 0 ? -laneChangeProgress_ : laneChangeProgress_;
}

float CarEntity::GetDriftAmount() const {
  if (!output_.drifting) return 0.0f;
  const float sign = output_.driftAngle > 0.0f ? 1.0f : output_.driftAngle < 0.0f ? -1.0f : 0.0f;
  return sign * output_.driftAmount;
}

// The share of the velocity that points to the car's right, from -1 to 1. Moving 30 forward and 40
// to the right gives a speed of 50 and a value of 0.8. A car at rest or with a broken velocity
// gives 0.
float CarEntity::GetSlideValue() const {
  const Vec3 velocity = GetVelocity();
  const float speed = velocity.Length();
  if (!(speed > kEpsilon) || !std::isfinite(speed)) return 0.0f;
  const Vec3 right = Quaternion::Rotate(GetRotation(), Vec3::Right);
  return Clamp(math::Dot(velocity, right) / speed, -1.0f, 1.0f);
}

// Gathers a snapshot by value, so the reader never holds pointers into the car. Without a drive
// module, body or definition, the parts that depend on them keep their defaults or read 0.
ChaseCarState CarEntity::GetChaseState() const {
  ChaseCarState state;
  state.currentTopSpeed = GetCurrentTopSpeed();
  state.maxSpeed = maxSpeed_;
  state.signedSpeed = GetSpeed();
  state.physicsTopSpeed = GetSpecsMaxSpeed();
  state.steering = steerInput_;
  state.laneChangeAmount = GetLaneChangeAmount();
  state.driftAmount = GetDriftAmount();
  state.slideValue = GetSlideValue();
  state.drifting = IsDrifting();
  state.inAir = AllWheelsInAir();
  state.wrecked = wrecked_;
  state.allWheelsOnGround = AllWheelsOnGround();
  state.drafting = drafting_;
  if (drive_ != nullptr) {
    const NitroLadder& ladder = drive_->GetNitroLadder();
    // Level and blend are held to 0 to 3 and 0 to 1, and a non-finite ramp reads as 0, so readers
    // can rely on those ranges.
    state.nitroLevel = std::clamp(ladder.GetLevel(), 0, 3);
    state.nitroBlend = std::isfinite(ladder.GetRamp()) ? Clamp(ladder.GetRamp(), 0.0f, 1.0f) : 0.0f;
  }
  state.rotation = GetRotation();
  state.landingState = landingState_;
  state.justLanded = justLanded_;
  state.linearVelocity = GetVelocity();
  // The crash recovery is the invulnerability a respawn starts.
  state.crashTimerRunning = !wrecked_ && IsInvulnerable();
  // How far the body is above the ground: the camera steadies its pitch while it is high.
  state.verticalPhysicsValue = body_ != nullptr ? body_->GetMeanGroundDistance() : 0.0f;
  state.verticalPushValue = onAir_;
  state.activeDriving = HasFlag(orlet::DataEntity::FlagEnabled) && !bodyHeld_;
  state.motionState = motionState_;
  if (carDef_ != nullptr) {
    state.additionalCameraDistance = carDef_->GetAdditionalCameraDistance();
    state.additionalCameraHeight = carDef_->GetAdditionalCameraHeight();
  }
  return state;
}

}  // namespace kovo::cars
