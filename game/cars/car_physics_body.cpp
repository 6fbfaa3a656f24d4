/*
 * Simulates a car as a rigid chassis on four ray-cast wheels, with driving assists layered over
 * the base vehicle. Build creates the chassis, registers it with the world and adds the wheels,
 * and Destroy undoes this. PreStep prepares a step: gravity, engine speed, gear, wheel forces and
 * a downward probe. Update then limits the speed, runs the base vehicle update and corrects the
 * result for ramps, magnetic road, jumps and landings. The assists share decaying helper values
 * and read the probe and step length that PreStep stored, so PreStep has to come first. A last
 * check in Update restores the latest finite pose if the state has become NaN or infinite.
 */
#include "game/cars/car_physics_body.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/game_random.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "game/app/game.h"
#include "game/cars/car_physics_specs.h"
#include "game/cars/car_tuning.h"

namespace kovo::cars {

using math::Quaternion;
using math::Vec3;
using physics::PhysicsRigidBody;
using physics::PhysicsWheel;

namespace {
constexpr float kEpsilon = math::kFloatEpsilon;
constexpr float kKmhPerMs = 3.6f;
constexpr uint16_t kChassisGroup = 2;
constexpr uint16_t kChassisMask = 0x147;
constexpr uint16_t kRayGroup = 2;
constexpr uint16_t kRayMask = 1;
constexpr float kProbeLength = 30.0f;
constexpr float kMaxSuspensionForce = 250000.0f;
// Share of the car's own top speed allowed in reverse: a 200 km/h car backs up at 40 km/h at most.
constexpr float kReverseShare = 0.2f;
constexpr float kShiftingShare = 0.2f;
// In radians per second. A chassis turning this fast or faster does not step its gearbox, so a
// tumbling car keeps its gear.
constexpr float kMaxGearSpin = 3.1415927f;
constexpr float kDampedLinear = 0.7f;
constexpr float kDampedAngular = 0.6f;
// Compression ratio above which AdhereToTrack lifts a wheel's corner of the car on ramps and
// magnetic road.
constexpr float kRampCompression = 0.3f;
constexpr float kHelperScale = 0.3f;
constexpr int32_t kRollBlendMs = 300;
constexpr int32_t kGripRecoveryMs = 2000;
constexpr float kRecoveryGrip = 0.1f;
constexpr float kMinJumpAirTime = 0.1f;
constexpr int32_t kJumpHelperMs = 200;
constexpr int32_t kRampHelperMs = 200;
// Material ids from here up are not road. Wheel rays ignore them too, apart from the two chassis
// materials.
constexpr int32_t kWallFirst = 20;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }
// A road surface: a ground material id (the mask keeps the low id bits apart from the flags).
bool IsRoad(int32_t flags) { return (flags & 0xFC) < kWallFirst; }
int32_t MaterialId(int32_t flags) { return flags & 0xFF; }
// Rounds to the nearest millisecond instead of cutting off: 0.0166 s gives 17, not 16.
int32_t ToMs(float seconds) { return static_cast<int32_t>(std::lround(seconds * 1000.0f)); }

// A unit vector, or false when v is too short to give a direction.
bool Direction(const Vec3& v, Vec3& out) {
  // The length is taken before out is written, so v and out may be the same vector. The negated
  // comparison also rejects NaN, and out stays untouched when the result is false.
  const float length = v.Length();
  if (!(length > kEpsilon) || !std::isfinite(length)) return false;
  out = v / length;
  return true;
}

// Starts the helper at full value and lets it fade to zero over the duration. A zero or negative
// duration switches it off at once instead of leaving a value that would not fade.
void SetHelper(SmoothedFloat& helper, float value, int32_t durationMs) {
  helper.from = helper.current = value;
  helper.to = 0.0f;
  helper.duration = durationMs;
  helper.elapsed = 0;
  helper.active = durationMs > 0 && value != 0.0f;
  if (durationMs <= 0) helper.from = helper.current = 0.0f;
}

void Clear(SmoothedFloat& value) {
  value.from = value.current = value.to = 0.0f;
  value.elapsed = 0;
  value.active = false;
}

// The right-hand rotation vector (axis times angle, the angle in [-pi, pi)) of a unit quaternion.
Vec3 RotationVector(const Quaternion& q) {
  float angle = 0.0f;
  Vec3 axis;
  Quaternion::ToAxisAngle(q, &angle, &axis);
  // A rotation by nothing has no usable axis and gives the zero vector. Otherwise the wrap below
  // picks the short way round: an angle of 3.5 becomes about -2.78, so the result is the axis
  // times 2.78.
  if (!Direction(axis, axis)) return Vec3::Zero;
  while (angle >= math::kPi) angle -= 2.0f * math::kPi;
  while (angle < -math::kPi) angle += 2.0f * math::kPi;
  // FromAxisAngle (axis, angle) turns by minus the angle about the axis.
  return axis * -angle;
}
}  // namespace

// Every value must be finite, but only mass, radii, travel, wheel base and axle widths must be
// above zero. A top speed of zero passes, which is why UpdateAssists tests for it before dividing.
bool CarPhysicsParams::IsUsable() const {
  const float values[] = {mass,      centreOfMassY,      centreOfMassZ, frontWheelRadius, rearWheelRadius,
                          frictionSlip, frontAxleWidth, backAxleWidth, wheelBase,        stiffness,
                          relaxationDamping, compressionDamping, maxTravel, restLength, visualTravelDown,
                          visualTravelUp, maxSpeedKmh, minSpeedKmh};
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return Positive(mass) && Positive(frontWheelRadius) && Positive(rearWheelRadius) && Positive(maxTravel) &&
         Positive(wheelBase) && Positive(frontAxleWidth) && Positive(backAxleWidth);
}

CarPhysicsParams CarPhysicsParams::FromSpecs(const CarPhysicsSpecs& specs) {
  const ChassisDimensions& d = specs.GetChassisDimensions();
  const SuspensionParams& s = specs.GetSuspensionParams();
  const EngineParams& e = specs.GetEngineParams();
  CarPhysicsParams p;
  // Selects the rear pair in DistributeDriveAndBrake.
  p.driveWheels = 1;
  p.mass = d.mass;
  p.centreOfMassY = d.centreOfMass.y;
  p.centreOfMassZ = d.centreOfMass.z;
  p.frontWheelRadius = d.frontWheelRadius;
  p.rearWheelRadius = d.backWheelRadius;
  p.frontAxleWidth = d.frontAxleWidth;
  p.backAxleWidth = d.backAxleWidth;
  p.wheelBase = d.wheelBase;
  p.stiffness = s.stiffness;
  // Critical damping of one wheel's spring carrying a quarter of the mass. Stiffness 40000 and
  // mass 1600 give 2 * sqrt(40000 * 400) = 8000, which the two multipliers then scale. The lower
  // bound of zero keeps a negative stiffness from turning the root into NaN.
  const float critical = 2.0f * std::sqrt(std::max(0.0f, s.stiffness * d.mass * 0.25f));
  p.relaxationDamping = critical * specs.GetDampRelaxMultiplier();
  p.compressionDamping = critical * specs.GetDampCompressMultiplier();
  p.maxTravel = s.maxTravel;
  p.restLength = s.heightOffset;
  p.visualTravelDown = s.visualMaxTravelDown;
  p.visualTravelUp = s.visualMaxTravelUp;
  p.maxSpeedKmh = e.maxSpeedKmh;
  // The minimum is a percentage of the top speed: 40 percent of 200 km/h gives 80 km/h.
  p.minSpeedKmh = e.maxSpeedKmh * e.minSpeedPerc / 100.0f;
  return p;
}

// Filters what a wheel can stand on. Clearing the hit object discards the hit, so walls do not
// carry a wheel, while the chassis of other cars still can.
void CarRayFilter::OnWheelRayHit(const Vec3 ray[2], physics::PhysicsRayHit& hit) {
  const int32_t id = MaterialId(hit.material);
  if (id >= kWallFirst && id != kChassisMaterial && id != kPlayerChassisMaterial) {
    hit.object = nullptr;
    return;
  }
  // The suspension and the friction directions need a unit normal.
  if ((hit.material & kSurfaceNoWheels) != 0) {
    // On surfaces with this flag the hit normal is replaced by the direction from the ray's end
    // back to its start. A ray of no length keeps the normal it had.
    Vec3 up;
    if (Direction(ray[0] - ray[1], up)) hit.normal = up;
  }
}

CarPhysicsBody::CarPhysicsBody(const CarTuning& tuning) : tuning_(tuning) {
  // A starting value for use before Build, which replaces it with the gravity of the world the car
  // joins.
  adhesiveGravity_ = Vec3(0.0f, 0.0f, tuning.gravity);
  SetRayListener(&rayFilter_);
  SetRayCollisionFilter(kRayGroup, kRayMask);
}

CarPhysicsBody::~CarPhysicsBody() { Destroy(); }

// Takes things down in reverse order of use: the action leaves the world, then the chassis goes,
// then the shape it was built on, and last the definition. The pointers are cleared on the way, so
// a second call, such as the one from the destructor, finds nothing left to release.
void CarPhysicsBody::Destroy() {
  // The world may have gone before the body (the level's teardown): leave it alone then.
  if (world_ != nullptr && factory_ != nullptr && factory_->GetLevelWorld() == world_) world_->RemoveAction(this);
  if (chassis != nullptr && factory_ != nullptr) {
    if (chassis->GetWorld() != nullptr) chassis->GetWorld()->RemoveObject(chassis);
    factory_->DestroyRigidBody(chassis);
  }
  chassis = nullptr;
  if (shape_ != nullptr && factory_ != nullptr) factory_->DestroyShape(shape_);
  shape_ = nullptr;
  shapeDef_.reset();
  world_ = nullptr;
}

// All checks come before the first assignment, so a refused call leaves the body as it was. It
// also refuses while a chassis exists; Destroy has to run first. The rotation need not have unit
// length, but it must not be zero, because it is normalised below.
bool CarPhysicsBody::Build(physics::PhysicsFactory& factory, const physics::ShapeDef* shapeDef,
                           const CarPhysicsParams& params, const Vec3& position, const Quaternion& rotation) {
  if (chassis != nullptr || !params.IsUsable() || shapeDef == nullptr || shapeDef->GetShapeCount() == 0 ||
      !Finite(position) || !Finite(rotation) || !(rotation.Length() > kEpsilon)) {
    return false;
  }
  params_ = params;
  visualTravelUp_ = params.visualTravelUp;
  visualTravelDown_ = params.visualTravelDown;
  centreOfMassOffset_ = Vec3::Forward * params.centreOfMassY + Vec3::Up * params.centreOfMassZ;
  // The cached definition is shared by every car of that shape: shift a copy.
  physics::ShapeDef::CopyTo(shapeDef_, *shapeDef);
  // Moving the shapes back by the offset puts the centre of mass at the origin of the collision
  // shape. The same offset goes to the body further down, and the two must stay equal or the shape
  // would sit beside the car.
  for (uint32_t i = 0; i < shapeDef_->GetShapeCount(); ++i) shapeDef_->GetShape(i)->position -= centreOfMassOffset_;
  shapeDef_->UpdateBounds();
  factory_ = &factory;
  world_ = factory.GetWorld();
  shape_ = factory.CreateShape(shapeDef_.get(), kChassisMaterial);
  PhysicsRigidBody* body = factory.CreateRigidBody(shape_);
  body->SetCollisionFilter(kChassisGroup, kChassisMask);
  body->SetMotionType(PhysicsRigidBody::kDynamic);
  body->SetFriction(1.0f);
  body->SetMass(params.mass);
  body->SetCenterOfMassOffset(centreOfMassOffset_);
  const Quaternion unit = Quaternion::Normalized(rotation);
  body->SetTransform(position, unit);
  world_->AddObject(body);
  chassis = body;
  world_->AddAction(this);
  // Keeps the physics engine from putting a standing car to sleep, which would leave it deaf to
  // engine forces.
  body->SetDeactivationAllowed(false);
  // The wheels must exist before their settings are applied, since ApplyWheelSettings indexes all
  // four of them.
  AddWheels();
  ApplyWheelSettings();
  // Gives GuardFiniteState a valid pose to return to from the very first step.
  lastFinitePosition_ = position;
  lastFiniteRotation_ = unit;
  adhesiveGravity_ = world_->GetGravity();
  return true;
}

// Adds the wheels in the order front left, front right, rear left, rear right. Other methods
// depend on it: 0 and 1 are the front axle, 2 and 3 the rear, even numbers left. Points are
// relative to the centre of mass, so a wheel base of 2.6 with the centre 0.1 forward puts the
// axles at 1.2 and -1.4.
void CarPhysicsBody::AddWheels() {
  const float lf = params_.wheelBase / 2.0f - params_.centreOfMassY;
  const float lr = -params_.wheelBase / 2.0f - params_.centreOfMassY;
  const float hf = 2.0f * params_.frontWheelRadius - params_.centreOfMassZ;
  const float hr = 2.0f * params_.rearWheelRadius - params_.centreOfMassZ;
  const Vec3 front = Vec3::Right * (params_.frontAxleWidth / 2.0f);
  const Vec3 back = Vec3::Right * (params_.backAxleWidth / 2.0f);
  const Vec3 points[kWheelCount] = {Vec3::Forward * lf - front + Vec3::Up * hf, Vec3::Forward * lf + front + Vec3::Up * hf,
                                    Vec3::Forward * lr - back + Vec3::Up * hr, Vec3::Forward * lr + back + Vec3::Up * hr};
  for (const Vec3& point : points) AddWheel(point, -Vec3::Up, -Vec3::Right, 0.0f, 0.0f);
}

// Writes the raw friction from the parameters, without the grip factor that SetWheelFrictionSlip
// applies.
void CarPhysicsBody::ApplyWheelSettings() {
  for (int32_t i = 0; i < kWheelCount; ++i) {
    PhysicsWheel& wheel = *wheels_[i];
    wheel.radius = IsFrontWheel(i) ? params_.frontWheelRadius : params_.rearWheelRadius;
    wheel.stiffness = params_.stiffness;
    wheel.compressionDamping = params_.compressionDamping;
    wheel.relaxationDamping = params_.relaxationDamping;
    wheel.frictionSlip = params_.frictionSlip;
    wheel.sideRollInfluence = 0.1f;
    wheel.forwardRollInfluence = 1.0f;
    wheel.restLength = params_.restLength;
    wheel.travel = params_.maxTravel;
    wheel.maxSuspensionForce = kMaxSuspensionForce;
  }
}

void CarPhysicsBody::SetEngineLimits(float idleRpm, float maxRpm, float maxTorque) {
  idleRpm_ = idleRpm;
  maxRpm_ = maxRpm;
  maxTorque_ = maxTorque;
}

void CarPhysicsBody::SetSpeedLimits(float maxKmh, float minKmh) {
  maxSpeedKmh_ = maxKmh;
  // A negative minimum means keep the present one, so a caller can change the maximum alone.
  if (minKmh >= 0.0f) minSpeedKmh_ = minKmh;
}

// Stores the pose and direction but does not start a freeze; Update uses them while freezeTime_ is
// above zero.
void CarPhysicsBody::SetFreeze(const Vec3& direction, const Quaternion& rotation) {
  freezeDirection_ = direction;
  freezeRotation_ = rotation;
}

void CarPhysicsBody::SetWheelFrictionSlip(int32_t wheel, float value) {
  if (wheel < 0 || wheel >= static_cast<int32_t>(wheels_.size())) return;
  // The grip factor is taken at the moment of the call. While grip recovers from 0.1 to 1, a value
  // of 2 is stored as 0.2 at the start, and the caller has to set it again for the wheel to follow
  // the recovery.
  wheels_[wheel]->frictionSlip = value * grip_.current;
}

// The member keeps the requested value, because BalanceRollInfluence rewrites the wheels' own
// fields from it during the friction step.
void CarPhysicsBody::SetSideRollInfluence(float v) {
  sideRollInfluence_ = v;
  for (PhysicsWheel* wheel : wheels_) wheel->sideRollInfluence = v;
}

void CarPhysicsBody::SetForwardRollInfluence(float v) {
  forwardRollInfluence_ = v;
  for (PhysicsWheel* wheel : wheels_) wheel->forwardRollInfluence = v;
}

// The blend starts when the target leaves zero. Changing one non-zero angle for another keeps the
// running blend, so the car does not swing back to its unrolled pose first. A target of zero stops
// the roll in Update.
void CarPhysicsBody::SetRollTarget(float angle) {
  if (rollTarget_ == 0.0f && angle != 0.0f) {
    rollBlend_ = SmoothedFloat();
    rollBlend_.to = 1.0f;
    rollBlend_.duration = kRollBlendMs;
    rollBlend_.active = true;
  }
  rollTarget_ = angle;
}

// Mode 1 drops grip to a tenth and lets it climb back to full over two seconds, stepped by Update.
// Any other mode restores full grip at once.
void CarPhysicsBody::SetGripRecovery(int32_t mode) {
  if (mode == 1) {
    grip_.from = grip_.current = kRecoveryGrip;
    grip_.to = 1.0f;
    grip_.duration = kGripRecoveryMs;
    grip_.elapsed = 0;
    grip_.active = true;
  } else {
    grip_.from = grip_.current = grip_.to = 1.0f;
    grip_.duration = 0;
    grip_.elapsed = 0;
    grip_.active = false;
  }
}

// Shares the chassis damping with SetWreckedMode, so whichever changed last sets it. Either mode
// also turns off the speed limit and the assists in Update.
void CarPhysicsBody::SetHeavyDamping(bool on) {
  if (heavyDamping_ == on) return;
  heavyDamping_ = on;
  if (chassis != nullptr) chassis->SetDamping(on ? kDampedLinear : 0.0f, on ? kDampedAngular : 0.0f);
}

void CarPhysicsBody::SetWreckedMode(bool on) {
  if (wrecked_ == on) return;
  wrecked_ = on;
  if (chassis != nullptr) chassis->SetDamping(on ? kDampedLinear : 0.0f, on ? kDampedAngular : 0.0f);
  // The callback may be empty, so it is tested before it is called. Slow motion starts when it
  // reports that the wreck concerns the player.
  if (on && playerWrecked_ && playerWrecked_()) {
    if (Game* game = Game::Get()) game->StartSlowMotion(0.2f, 0, 3000);
  }
  BumpRandomFrontWheel();
}

void CarPhysicsBody::BumpRandomFrontWheel() {
  if (chassis == nullptr || wheels_.size() < 2) return;
  // The lowest random bit picks wheel 0 or 1, the front pair. A wheel off the ground gets no bump,
  // and the second random draw is then not taken.
  const PhysicsWheel& wheel = *wheels_[GameRandom::Step() & 1];
  if (wheel.groundObject == nullptr) return;
  const uint32_t draw = GameRandom::Step();
  // A mass of 1400 gives 3500 plus a random 0 to 999. Clearing the top bit before the remainder
  // keeps the random part from depending on a sign.
  const float strength = chassis->GetMass() * 2.5f + static_cast<float>((draw & 0x7FFFFFFF) % 1000);
  // The impulse acts at the contact point, given relative to the centre of mass, so it tips the
  // car as well as lifting it.
  chassis->ApplyImpulse(Vec3::Up * strength, wheel.contactPoint - chassis->GetCenterOfMassPosition());
}

void CarPhysicsBody::StartCollisionHelper() {
  // A helper that is still fading is not restarted, so a run of contacts cannot hold it at full
  // strength. The roll target below is dropped in either case.
  if (std::fabs(speed_) >= tuning_.minSpeedToAssistCollisionKmh && !collisionHelper_.active) {
    SetHelper(collisionHelper_, tuning_.collisionHelperStrengthPercent * kHelperScale,
              tuning_.collisionHelperDurationMs);
  }
  rollTarget_ = 0.0f;
}

// Update calls this in every wrecked or heavily damped step outside a freeze. It drops flags and
// roll history but leaves the four helper values alone; Reset clears those.
void CarPhysicsBody::ClearAssistState() {
  jumpAssist_ = false;
  gearboxHeld_ = false;
  rollHistoryValid_ = false;
  speedHold_ = false;
  landingAlignmentAllowed_ = true;
}

void CarPhysicsBody::Reset() {
  wrecked_ = false;
  speedHold_ = false;
  rollHistoryValid_ = false;
  gearboxHeld_ = false;
  jumpAssist_ = false;
  landingAlignmentAllowed_ = true;
  grip_.from = grip_.current = grip_.to = 1.0f;
  grip_.elapsed = 0;
  grip_.active = false;
  Clear(landingHelper_);
  Clear(collisionHelper_);
  Clear(jumpHelper_);
  Clear(rampHelper_);
  // Returns the game to full rate, ending the slow motion that a wreck may have started.
  if (Game* game = Game::Get()) game->StartSlowMotion(1.0f, 0, 0);
}

// Applies the same pose checks as Build and ignores a bad pose. The stored finite pose moves
// along, otherwise a later recovery would throw the car back to where it stood before. Velocities
// are not changed.
void CarPhysicsBody::Teleport(const Vec3& position, const Quaternion& rotation) {
  if (chassis == nullptr || !Finite(position) || !Finite(rotation) || !(rotation.Length() > kEpsilon)) return;
  const Quaternion unit = Quaternion::Normalized(rotation);
  chassis->SetTransform(position, unit);
  lastFinitePosition_ = position;
  lastFiniteRotation_ = unit;
  // Wheels marked this way are left out when ComputeEngineRpm looks for the fastest wheel.
  for (PhysicsWheel* wheel : wheels_) wheel->ownerFlag = true;
}

bool CarPhysicsBody::AllWheelsInContact() const {
  // The test for no wheels is needed because all_of is true for an empty range.
  return !wheels_.empty() &&
         std::all_of(wheels_.begin(), wheels_.end(), [](const PhysicsWheel* w) { return w->groundObject != nullptr; });
}

bool CarPhysicsBody::HasWheelOnFlag(int32_t flag) const {
  return std::any_of(wheels_.begin(), wheels_.end(), [flag](const PhysicsWheel* w) {
    return w->groundObject != nullptr && (w->groundMaterial & flag) != 0;
  });
}

// Averages over the wheels whose ray found ground: gaps of 0.2 and 0.4 with two misses give 0.3.
// With no hit at all the result is FLT_MAX, which UpdateAssists then reads as a high jump.
float CarPhysicsBody::GetMeanGroundDistance() const {
  float sum = 0.0f;
  int32_t count = 0;
  for (const PhysicsWheel* wheel : wheels_) {
    if (!wheel->rayHit) continue;
    sum += wheel->gap;
    ++count;
  }
  return count > 0 ? sum / static_cast<float>(count) : FLT_MAX;
}

float CarPhysicsBody::GetMinGroundDistance() const {
  float least = FLT_MAX;
  for (const PhysicsWheel* wheel : wheels_) {
    if (wheel->rayHit) least = std::min(least, wheel->gap);
  }
  return least;
}

Vec3 CarPhysicsBody::GetJumpGravity(float speedMs) const {
  const math::Curve& curve = tuning_.jumpGravityCurve;
  // Points straight down, with the curve giving its size at this speed. An empty curve gives a
  // zero vector, so no jump gravity.
  return -Vec3::Up * (curve.IsEmpty() ? 0.0f : curve.Evaluate(speedMs));
}

// Places the drawn wheel along its suspension, within the visual limits instead of the physical
// ones. With rest length 0.3, radius 0.35, travel 0.2 and visual limits 0.05 up and 0.04 down, the
// offset stays between 0.05 and 0.14. A suspension length of 0.9 asks for 0.25 and is drawn at
// 0.65 + 0.14 = 0.79.
Vec3 CarPhysicsBody::GetVisualWheelPosition(int32_t i) const {
  if (i < 0 || i >= static_cast<int32_t>(wheels_.size())) return Vec3::Zero;
  const PhysicsWheel& wheel = *wheels_[i];
  const float reach = wheel.restLength + wheel.radius;
  const float low = wheel.travel / 2.0f - visualTravelUp_;
  const float high = wheel.travel / 2.0f + visualTravelDown_;
  // std::clamp needs its bounds in order, hence the max for limits that would cross.
  const float offset = std::clamp(wheel.suspensionLength - reach, low, std::max(low, high));
  return centreOfMassOffset_ + wheel.connectionPoint + wheel.directionChassis * (reach + offset);
}

// Works back from the fastest counted wheel through the gear ratio: 600 wheel rpm at ratio 10
// gives 6000, scaled by the wheel's radius against wheel 0. With no wheel to count, the last
// engine speed is kept. The result does not fall below idle.
float CarPhysicsBody::ComputeEngineRpm() const {
  if (wheels_.empty()) return engineRpm_;
  const float r0 = wheels_[0]->radius;
  const float ratio = gearbox_.GetRatio();
  bool found = false;
  float rpm = 0.0f;
  for (const PhysicsWheel* wheel : wheels_) {
    if (wheel->groundObject == nullptr || wheel->ownerFlag || !(r0 > 0.0f)) continue;
    const float value = ratio * wheel->rpm * (wheel->radius / r0);
    // The first value is taken as it is, so a negative speed from a car rolling backwards is not
    // replaced by the initial zero.
    rpm = found ? std::max(rpm, value) : value;
    found = true;
  }
  return std::max(found ? rpm : engineRpm_, idleRpm_);
}

// Gives a torque that DistributeDriveAndBrake turns into wheel forces. An active assist replaces
// engine, brake and boost altogether. Otherwise ratio 10, throttle 0.5 and torque 400 give 2000,
// or 400 during a gear shift.
float CarPhysicsBody::ComputeDriveForce(float ratio, bool shifting) const {
  if (assistFactor_ > 0.0f) return assistFactor_ * assistForce_;
  float force = brake_ != 0.0f ? 0.0f : ratio * throttle_ * maxTorque_;
  // Boost needs both front wheels on the ground, and it is added even when braking has cut the
  // engine's part.
  if (wheels_.size() >= 2 && wheels_[0]->groundObject != nullptr && wheels_[1]->groundObject != nullptr) {
    force += boostForce_;
  }
  if (throttle_ > 0.0f && shifting) force *= kShiftingShare;
  return force;
}

// Engine forces are zeroed first, so an undriven axle does not keep the force of an earlier step.
// A torque of 2100 on a pair with radius 0.35 gives 0.5 * 2100 / 0.35 = 3000 per wheel.
void CarPhysicsBody::DistributeDriveAndBrake(float drive, float brake) {
  if (wheels_.size() < static_cast<size_t>(kWheelCount)) return;
  for (PhysicsWheel* wheel : wheels_) {
    wheel->brake = brake * 0.25f;
    wheel->engineForce = 0.0f;
  }
  const float rf = wheels_[0]->radius, rr = wheels_[2]->radius;
  auto drivePair = [&](int32_t first, float force, float radius) {
    if (!(radius > 0.0f)) return;
    wheels_[first]->engineForce = wheels_[first + 1]->engineForce = 0.5f * force / radius;
  };
  switch (params_.driveWheels & 3) {
    case 1:
      drivePair(2, drive, rr);
      break;
    case 2:
      drivePair(0, drive, rf);
      break;
    case 3: {
      // Sharing by radius and then dividing by radius cancels out, so all four wheels push with
      // the same force even when front and rear differ in size.
      const float rearShare = rr / (rf + rr), frontShare = rf / (rf + rr);
      if (rearShare > 0.0f) drivePair(2, rearShare * drive, rr);
      if (frontShare > 0.0f) drivePair(0, frontShare * drive, rf);
      break;
    }
    default:
      break;
  }
}

// Returns a deceleration against the motion, which the caller multiplies by mass. It is zero below
// 0.5 m/s, then a tenth of the speed, capped from 100 km/h up: 20 m/s gives 2, 60 m/s gives 2.78.
Vec3 CarPhysicsBody::ComputeDrag(const Vec3& velocity) {
  Vec3 v = velocity;
  if (std::isnan(v.z)) v.z = 0.0f;
  const float s = v.Length();
  if (!(s >= 0.5f) || !std::isfinite(s)) return Vec3::Zero;
  const float magnitude = s > 27.777779f ? 2.777778f : s * 0.1f;
  return v * (-magnitude / s);
}

// The order matters: engine speed comes from the wheels in the present gear, the gearbox shifts on
// that speed, and the drive force uses the ratio that results.
void CarPhysicsBody::PreStep(int32_t stepMs) {
  if (!preStepEnabled_ || chassis == nullptr) return;
  stepMs_ = stepMs;
  // Gravity along the road's normal only (mostly), so a banked piece does not slide the car off.
  Vec3 gravity = adhesiveGravity_;
  if (AllWheelsInContact()) {
    Vec3 normalSum;
    for (const PhysicsWheel* wheel : wheels_) normalSum += wheel->contactNormal;
    Vec3 n, down;
    // With a gravity of 10 on a 60 degree bank, 5 presses into the road and planarGravityPercent
    // scales the 8.7 that pulls along it. If the wheel normals cancel out, gravity stays whole.
    if (Direction(normalSum, n) && Direction(gravity, down)) {
      const Vec3 alongNormal = n * (gravity.Length() * math::Dot(down, n));
      gravity = alongNormal + (gravity - alongNormal) * tuning_.planarGravityPercent;
    }
  }
  chassis->SetGravity(gravity);

  engineRpm_ = ComputeEngineRpm();
  if (chassis->GetAngularVelocity().Length() < kMaxGearSpin && !IsGearboxHeld()) {
    gearbox_.Step(stepMs, boostForce_ != 0.0f, throttle_ < 0.0f, brake_ != 0.0f, engineRpm_);
  }
  const float drive = ComputeDriveForce(gearbox_.GetRatio(), gearbox_.IsShifting());
  DistributeDriveAndBrake(drive, brake_ * (chassis->GetMass() * 0.5f));
  for (int32_t i = 0; i < static_cast<int32_t>(wheels_.size()); ++i) {
    if (IsFrontWheel(i)) wheels_[i]->steering = steeringAngle_;
  }
  if (dragFactor_ > 0.0f) {
    chassis->ApplyCentralForce(ComputeDrag(chassis->GetLinearVelocity()) * (chassis->GetMass() * dragFactor_));
  }
  const Vec3 from = chassis->GetCenterOfMassPosition();
  const Vec3 to = from - Vec3::Up * kProbeLength;
  physics::PhysicsRayHit hit;
  if (world_ != nullptr && world_->RayTest(from, to, kRayGroup, kRayMask, hit, Vec3::Zero, Vec3::Zero)) {
    probe_ = {hit.object, hit.point, hit.normal, hit.material, hit.distance};
  } else {
    // A miss is stored as a level surface at full probe length with no object. The assists test
    // the object before they use the normal.
    probe_ = {nullptr, to, Vec3::Up, 0, kProbeLength};
  }
}

// Expects unit vectors at right angles to each other. Both callers square them up first, since the
// cross product would otherwise be short and the rows would not form a rotation.
Quaternion CarPhysicsBody::FrameRotation(const Vec3& forward, const Vec3& up) {
  // Rows: the images of the local axes -Right, -Forward and Up.
  const Vec3 right = math::Cross(forward, up);
  const float m[9] = {-right.x, -right.y, -right.z, -forward.x, -forward.y, -forward.z, up.x, up.y, up.z};
  return Quaternion::Normalized(Quaternion::FromMatrix(m));
}

// Points a and b span one axle, c and d the other. The averaged axle directions give the side, the
// line between axle midpoints the length, and their cross product the up direction. Coinciding
// points give no direction and return false, with both outputs untouched.
bool CarPhysicsBody::ComputePoseFromFourPoints(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                                               Quaternion& rotation, Vec3& centre) {
  Vec3 ab, cd, s, f, u;
  if (!Direction(b - a, ab) || !Direction(d - c, cd) || !Direction((ab + cd) / 2.0f, s) ||
      !Direction((a + b) / 2.0f - (c + d) / 2.0f, f) || !Direction(math::Cross(s, f), u)) {
    return false;
  }
  const float m[9] = {s.x, s.y, s.z, f.x, f.y, f.z, u.x, u.y, u.z};
  const Quaternion q = Quaternion::FromMatrix(m);
  if (!Finite(q) || !(q.Length() > kEpsilon)) return false;
  rotation = Quaternion::Normalized(q);
  centre = ((a + b) / 2.0f + (c + d) / 2.0f) / 2.0f;
  return true;
}

// Does not test for a missing chassis; Update does that before any path that leads here. An
// unusable rotation is ignored, so the present one stays.
void CarPhysicsBody::SetChassisRotation(const Quaternion& rotation) {
  if (!Finite(rotation) || !(rotation.Length() > kEpsilon)) return;
  chassis->SetRotation(Quaternion::Normalized(rotation));
}

void CarPhysicsBody::Update(physics::PhysicsWorld* world, float seconds) {
  if (chassis == nullptr || world == nullptr) return;
  // A frozen car is driven by hand: fixed direction, fixed rotation, no spin, and its speed turned
  // from km/h to m/s, so 90 becomes 25. Returning early skips the suspension, friction and
  // assists.
  if (freezeTime_ > 0.0f) {
    freezeTime_ -= seconds;
    chassis->SetAngularVelocity(Vec3::Zero);
    chassis->SetLinearVelocity(freezeDirection_ * (speed_ * 0.2777778f));
    SetChassisRotation(freezeRotation_);
    GuardFiniteState();
    return;
  }
  const int32_t ms = ToMs(seconds);
  rollBlend_.StepEaseOut(ms);
  if (rollTarget_ != 0.0f) ApplyRoll();
  // The speed is limited before the vehicle update so that the wheels work with the capped
  // velocity. The track and jump assists come after it, because they read the wheel contacts it
  // leaves behind.
  const bool assisted = !wrecked_ && !heavyDamping_;
  if (assisted) LimitSpeed();
  PhysicsVehicle::Update(world, seconds);
  if (assisted) {
    AdhereToTrack(seconds);
    UpdateAssists(seconds);
  } else {
    ClearAssistState();
  }
  grip_.Step(ms);
  GuardFiniteState();
}

// Builds a frame from the direction of travel and the part of the body's up vector at right angles
// to it, then leans that frame by the target angle about the travel direction. The blend value
// eases the car into it.
void CarPhysicsBody::ApplyRoll() {
  Vec3 f, u, s, up;
  const Quaternion current = chassis->GetRotation();
  if (!Direction(chassis->GetLinearVelocity(), f) || !Direction(Quaternion::Rotate(current, Vec3::Up), u) ||
      !Direction(math::Cross(u, f), s) || !Direction(math::Cross(f, s), up)) {
    return;  // no travel frame this step (standing still, or moving along the body's up axis)
  }
  const Quaternion frame = FrameRotation(f, up);
  const Quaternion target = Quaternion::Multiply(Quaternion::FromAxisAngle(f, rollTarget_), frame);
  SetChassisRotation(Quaternion::Slerp(current, target, rollBlend_.current));
  // Leftover spin would turn the car away from the pose just set.
  chassis->SetAngularVelocity(Vec3::Zero);
}

void CarPhysicsBody::LimitSpeed() {
  const bool reversing = AllWheelsInContact() && throttle_ < 0.0f && brake_ == 0.0f;
  // Reversing is capped by the car's own parameters, not by the limit from SetSpeedLimits.
  const float cap = reversing ? params_.maxSpeedKmh * kReverseShare : maxSpeedKmh_;
  Vec3 v = chassis->GetLinearVelocity();
  // A velocity that is not finite cannot be scaled; GuardFiniteState deals with it at the end of
  // Update.
  if (!Finite(v)) return;
  const float measured = v.Length();
  // A velocity too short to scale keeps its length (a car stopped dead against a wall).
  if (!(measured > kEpsilon)) {
    if (measured > cap / kKmhPerMs) speedHold_ = true;
    return;
  }
  bool changed = false;
  if (measured > cap / kKmhPerMs) {
    speedHold_ = true;
    v *= (cap / kKmhPerMs) / measured;
    changed = true;
  }
  // The minimum speed applies once the car has reached its cap, and until the hold is cleared.
  // With a minimum of 72 km/h, or 20 m/s, a held car slowed to 15 m/s is scaled up by a third.
  if (speedHold_ && measured < minSpeedKmh_ / kKmhPerMs) {
    v *= (minSpeedKmh_ / kKmhPerMs) / measured;
    changed = true;
  }
  if (changed) chassis->SetLinearVelocity(v);
}

// Seats the car on ramps and magnetic road by comparing two poses: one from the wheel mounts as
// they are, one with the mounts of over-compressed wheels pushed back out. The chassis is then
// moved and turned by the difference. It also records how fast a ramp rolls the car, to hand that
// spin on at take-off.
void CarPhysicsBody::AdhereToTrack(float seconds) {
  if (std::fabs(speed_) < tuning_.minSpeedToAssistRampKmh || wheels_.size() != static_cast<size_t>(kWheelCount)) {
    rollHistoryValid_ = false;
    return;
  }
  Quaternion rotation0, rotation1;
  Vec3 centre0, centre1;
  Vec3 points[kWheelCount];
  for (int32_t i = 0; i < kWheelCount; ++i) points[i] = wheels_[i]->hardPoint;
  const bool pose0 = ComputePoseFromFourPoints(points[3], points[2], points[1], points[0], rotation0, centre0);
  int32_t typeA = 0, typeB = 0;
  float rates[kWheelCount] = {0, 0, 0, 0};
  for (int32_t i = 0; i < kWheelCount; ++i) {
    const PhysicsWheel& wheel = *wheels_[i];
    const int32_t flags = wheel.groundMaterial;
    if (wheel.groundObject == nullptr || !IsRoad(flags) || (flags & (kSurfaceRamp | kSurfaceMagnet)) == 0) continue;
    // Magnet wins when a surface has both flags, so a wheel is counted under one type.
    if ((flags & kSurfaceMagnet) != 0) {
      ++typeB;
    } else {
      ++typeA;
    }
    if (wheel.compressionRatio > kRampCompression) {
      // The factor is negative, so the mount moves against the suspension direction, away from the
      // road. A ratio of 0.5 with a travel of 0.2 gives a shift of 0.04.
      const Vec3 move = wheel.direction * ((kRampCompression - wheel.compressionRatio) * wheel.travel);
      points[i] += move;
      const float lateral = std::fabs(wheel.connectionPoint.x * Vec3::Right.x);
      // The shift seen as a roll angle about the car's centre line, per second: 0.04 at 0.8 from
      // the middle is about 0.05 radians, or 3 per second at 60 steps.
      if (lateral > kEpsilon && seconds > 0.0f) rates[i] = std::atan(move.Length() / lateral) / seconds;
    }
  }
  // One wheel on a ramp is enough to seat the car, while magnetic road needs all four.
  const bool seat = typeA > 0 || typeB == kWheelCount;
  if (seat && pose0 && ComputePoseFromFourPoints(points[3], points[2], points[1], points[0], rotation1, centre1)) {
    const Quaternion delta = Quaternion::Normalized(Quaternion::Multiply(rotation1, Quaternion::Conjugate(rotation0)));
    const Vec3 offset = chassis->GetCenterOfMassOffset();
    const Vec3 centre = chassis->GetCenterOfMassPosition() + (centre1 - centre0);
    const Quaternion turned = Quaternion::Normalized(Quaternion::Multiply(delta, chassis->GetRotation()));
    if (Finite(centre) && Finite(turned)) {
      // The target is a position of the centre of mass, so the offset is taken out while the
      // transform is set and put back straight after.
      chassis->SetCenterOfMassOffset(Vec3::Zero);
      chassis->SetTransform(centre, turned);
      chassis->SetCenterOfMassOffset(offset);
      // The velocity turns with the body, so the car follows the ramp without losing speed.
      chassis->SetLinearVelocity(Quaternion::Rotate(delta, chassis->GetLinearVelocity()));
    }
  }
  if (typeA > 0) {
    Vec3 axis, w = chassis->GetAngularVelocity(), wDirection;
    if (Direction(Quaternion::Rotate(chassis->GetRotation(), Vec3::Right), axis)) {
      // Keeps the part of the spin about the car's side axis and drops the rest, so the car can
      // pitch with the ramp but does not roll or yaw on it.
      const float along = Direction(w, wDirection) ? w.Length() * math::Dot(wDirection, axis) : 0.0f;
      chassis->SetAngularVelocity(axis * along);
    }
    if (typeA == kWheelCount) {
      // A new run starts from zeros, because the mean at take-off divides by the full history
      // length. Samples not yet filled in then count as no roll.
      if (!rollHistoryValid_) std::fill(std::begin(rollHistory_), std::end(rollHistory_), 0.0f);
      // Mean of the left wheels minus mean of the right ones, so a lift equal on both sides gives
      // no roll.
      rollHistory_[rollWriteIndex_] = (rates[0] + rates[2]) / 2.0f - (rates[1] + rates[3]) / 2.0f;
      rollWriteIndex_ = (rollWriteIndex_ + 1) % kRollHistory;
      rollHistoryValid_ = true;
    }
  } else if (!seat && rollHistoryValid_) {
    // On leaving the ramp with a wheel in the air, the mean roll rate is added as spin about the
    // car's length. Clearing the flag afterwards makes this happen once per run; a car with all
    // wheels down gets no spin.
    if (!AllWheelsInContact()) {
      float mean = 0.0f;
      for (float sample : rollHistory_) mean += sample;
      mean /= static_cast<float>(kRollHistory);
      const Vec3 forward = Quaternion::Rotate(chassis->GetRotation(), Vec3::Forward);
      chassis->SetAngularVelocity(chassis->GetAngularVelocity() + forward * mean);
    }
    rollHistoryValid_ = false;
  }
}

void CarPhysicsBody::UpdateAssists(float seconds) {
  int32_t airborne = 0, sticky = 0, onRamp = 0;
  for (const PhysicsWheel* wheel : wheels_) {
    if (wheel->gap != 0.0f) ++airborne;
    if (wheel->gap == 0.0f && wheel->groundObject != nullptr && (wheel->groundMaterial & kSurfaceMagnet) != 0) ++sticky;
    if (wheel->groundObject != nullptr && (wheel->groundMaterial & kSurfaceRamp) != 0) ++onRamp;
  }
  const int32_t wheelCount = static_cast<int32_t>(wheels_.size());
  const bool highJump = airborne == wheelCount && GetMeanGroundDistance() > tuning_.minHeightToConsiderAsJump;
  // Reset by a wheel on a ramp and by nothing else here, so it measures time since the last ramp
  // contact, including time spent driving on flat road.
  airTime_ = onRamp > 0 ? 0.0f : airTime_ + seconds;
  const float speed = std::fabs(speed_);
  // A low hop gets the assist: at least one wheel up, but not all of them beyond the height that
  // counts as a jump.
  if (!highJump && airborne > 0 && airTime_ > kMinJumpAirTime && speed >= tuning_.minSpeedToAssistJumpKmh) {
    SetHelper(jumpHelper_, kHelperScale, kJumpHelperMs);
    jumpAssist_ = true;
  } else if (onRamp > 0) {
    Clear(jumpHelper_);
  }
  if (speed < tuning_.minSpeedToAssistRampKmh || sticky == 0) {
    rampHelper_.SetTarget(0.0f);
  } else {
    const float spin = std::min(1.0f, chassis->GetAngularVelocity().Length() / 2.0f);
    // Grows with spin up to 2 radians per second and halves at full steering. A spin of 1 gives
    // 0.15 with the wheel straight and 0.075 at full lock.
    rampHelper_.from = rampHelper_.current = rampHelper_.to =
        kHelperScale * spin * (0.5f + 0.5f * (1.0f - std::fabs(steeringInput_)));
    rampHelper_.duration = kRampHelperMs;
    rampHelper_.active = false;
  }
  const Vec3 worldGravity = world_ != nullptr ? world_->GetGravity() : Vec3(0.0f, 0.0f, tuning_.gravity);
  // A record without a maximum speed gives no adhesion.
  if (sticky == 0 || !(params_.maxSpeedKmh > 0.0f)) {
    adhesiveGravity_ = worldGravity;
  } else {
    // Magnetic road swings gravity towards the car's own underside as speed rises. At half the top
    // speed both directions count equally, and at full speed only the car's own down is left.
    // Rolling backwards clamps to zero, which is plain world gravity. PreStep applies the result
    // on a later step.
    const float k = std::clamp(speed_ / params_.maxSpeedKmh, 0.0f, 1.0f);
    const Vec3 bodyUp = Quaternion::Rotate(chassis->GetRotation(), Vec3::Up);
    adhesiveGravity_ = worldGravity * (1.0f - k) - bodyUp * (k * worldGravity.Length());
  }

  const Vec3 n = probe_.object != nullptr && IsRoad(probe_.flags) ? probe_.normal : Vec3::Up;
  const Vec3 bodyUp = Quaternion::Rotate(chassis->GetRotation(), Vec3::Up);
  // Measured along the surface normal. An overturned car would give a negative height and counts
  // as zero.
  const float h = std::max(0.0f, GetMinGroundDistance() * math::Dot(bodyUp, n));
  Vec3 v = chassis->GetLinearVelocity();
  const float vn = math::Dot(v, n);
  // True when the car would cover the remaining height within this step. Falling at 12 m/s for
  // 1/60 s covers 0.2, so a height of 0.1 qualifies.
  if (jumpAssist_ && seconds > 0.0f && h < std::fabs(vn) * seconds) {
    if (landingApproachSpeed_ == 0.0f) landingApproachSpeed_ = std::fabs(vn);
    const float minFall = tuning_.minFallingSpeedToAssistLandingKmh / kKmhPerMs;
    if (vn < 0.0f && std::fabs(vn) > minFall) {
      // Slows the fall so that the car just reaches the ground: a height of 0.1 in 1/60 s allows 6
      // m/s, so 12 is cut to 6. The minimum fall speed keeps it from hovering as the height nears
      // zero.
      const float cut = std::max(h / seconds, minFall);
      v += n * (-cut - vn);
      if (Finite(v)) chassis->SetLinearVelocity(v);
    }
    // Touchdown ends the jump assist and starts the landing helper, which can already align the
    // car in this same step.
    if (GetWheelsInContact() > 0) {
      jumpAssist_ = false;
      SetHelper(landingHelper_, tuning_.landingHelperStrengthPercent * kHelperScale, tuning_.landingHelperDurationMs);
      landingApproachSpeed_ = 0.0f;
    }
  }
  for (SmoothedFloat* helper : {&landingHelper_, &collisionHelper_, &jumpHelper_, &rampHelper_}) {
    helper->Step(stepMs_);
  }
  if (landingHelper_.current > 0.0f && landingAlignmentAllowed_) ApplyLandingAlignment();
}

// Turns the car towards its direction of travel along the ground, with its up axis on the surface
// normal, by changing spin and not pose. At a strength of 0.3, 70 percent of the present spin
// stays, and an error of 0.5 radians adds 0.15 radians per second.
void CarPhysicsBody::ApplyLandingAlignment() {
  const Vec3 n = probe_.object != nullptr && IsRoad(probe_.flags) ? probe_.normal : Vec3::Up;
  const Vec3 v = chassis->GetLinearVelocity();
  Vec3 t, up;
  // A vertical fall has no travel direction along the ground: no alignment this step.
  if (!Direction(v - n * math::Dot(v, n), t) || !Direction(n, up)) return;
  const Quaternion target = FrameRotation(t, up);
  const Quaternion current = Quaternion::Normalized(chassis->GetRotation());
  const Quaternion delta = Quaternion::Normalized(Quaternion::Multiply(target, Quaternion::Conjugate(current)));
  if (!Finite(delta)) return;
  const float s = landingHelper_.current;
  const Vec3 w = chassis->GetAngularVelocity() * (1.0f - s) + RotationVector(delta) * s;
  if (Finite(w)) chassis->SetAngularVelocity(w);
}

// The base step comes first, because the two calls after it rework the impulses it leaves in the
// arrays.
void CarPhysicsBody::UpdateFriction(float seconds) {
  if (!frictionEnabled_) return;
  PhysicsVehicle::UpdateFriction(seconds);
  BalanceRollInfluence();
  BlendDriveImpulses(seconds);
}

// Evens out the impulses across each axle and lowers roll influence where the load is uneven. The
// copies are needed because the shares must come from the values before averaging, which would
// make both sides equal.
void CarPhysicsBody::BalanceRollInfluence() {
  if (wheels_.size() != static_cast<size_t>(kWheelCount)) return;
  float side[kWheelCount], forward[kWheelCount];
  for (int32_t i = 0; i < kWheelCount; ++i) {
    side[i] = sideImpulses_[i];
    forward[i] = forwardImpulses_[i];
  }
  for (int32_t axle = 0; axle < kWheelCount; axle += 2) {
    sideImpulses_[axle] = sideImpulses_[axle + 1] = (side[axle] + side[axle + 1]) / 2.0f;
    forwardImpulses_[axle] = forwardImpulses_[axle + 1] = (forward[axle] + forward[axle + 1]) / 2.0f;
  }
  // Measures imbalance from 0 to 1: 300 out of 400 gives 0.5 and halves the influence, while an
  // even split gives 0 and leaves it whole. Callers skip sums near zero, which would make the
  // division meaningless.
  auto share = [](float first, float sum) { return std::clamp(std::fabs(2.0f * first / sum - 1.0f), 0.0f, 1.0f); };
  auto setInfluence = [](float& field, float value) {
    if (!std::isnan(value)) field = value;
  };
  if (sideRollInfluence_ > 0.0f) {
    for (int32_t axle = 0; axle < kWheelCount; axle += 2) {
      const float sum = side[axle] + side[axle + 1];
      if (!(std::fabs(sum) > 0.01f)) continue;
      const float value = sideRollInfluence_ * (1.0f - share(side[axle], sum));
      setInfluence(wheels_[axle]->sideRollInfluence, value);
      setInfluence(wheels_[axle + 1]->sideRollInfluence, value);
    }
  }
  if (forwardRollInfluence_ > 0.0f) {
    // Pairs front and rear wheels of the same side: 0 with 2, then 1 with 3.
    for (int32_t left = 0; left < 2; ++left) {
      const float sum = forward[left] + forward[left + 2];
      if (!(std::fabs(sum) > 0.01f)) continue;
      const float value = forwardRollInfluence_ * (1.0f - share(forward[left], sum));
      setInfluence(wheels_[left]->forwardRollInfluence, value);
      setInfluence(wheels_[left + 2]->forwardRollInfluence, value);
    }
  }
  for (PhysicsWheel* wheel : wheels_) {
    // A wheel in the air must not tip the car, whatever the passes above have set.
    if (wheel->groundObject != nullptr) continue;
    wheel->sideRollInfluence = wheel->forwardRollInfluence = 0.0f;
  }
}

// Moves the tyre impulses towards those of the assisted drive by the assist factor: at 0.25 a
// quarter of the gap is closed, at 1 the old impulse is replaced.
void CarPhysicsBody::BlendDriveImpulses(float seconds) {
  const float u = assistFactor_;
  if (u == 0.0f) return;
  Vec3 e;
  const bool moving = Direction(chassis->GetLinearVelocity(), e);
  for (size_t i = 0; i < wheels_.size(); ++i) {
    const PhysicsWheel& wheel = *wheels_[i];
    Vec3 force = forwardDirections_[i] * (wheel.engineForce * seconds);
    // Removes the part of the force along the travel direction, so what remains bends the car's
    // path without speeding it up.
    if (moving) force -= e * math::Dot(e, force);
    // The scale runs from the wheel's skid value to its friction slip: 0.4 and 2 with a factor of
    // 0.5 give 1.2.
    const float t = wheel.skid + (wheel.frictionSlip - wheel.skid) * u;
    forwardImpulses_[i] += u * (math::Dot(forwardDirections_[i], force) * t - forwardImpulses_[i]);
    sideImpulses_[i] += u * (math::Dot(axleDirections_[i], force) * t - sideImpulses_[i]);
  }
}

// One NaN or infinite value would spread through every later step. The pose is stored when
// position, rotation and both velocities are all finite; otherwise the car goes back to the last
// stored pose and stands still.
void CarPhysicsBody::GuardFiniteState() {
  const Vec3 position = chassis->GetPosition();
  const Quaternion rotation = chassis->GetRotation();
  if (Finite(position) && Finite(rotation) && Finite(chassis->GetLinearVelocity()) &&
      Finite(chassis->GetAngularVelocity())) {
    lastFinitePosition_ = position;
    lastFiniteRotation_ = rotation;
    return;
  }
  chassis->SetTransform(lastFinitePosition_, lastFiniteRotation_);
  chassis->SetLinearVelocity(Vec3::Zero);
  chassis->SetAngularVelocity(Vec3::Zero);
}

}  // namespace kovo::cars
