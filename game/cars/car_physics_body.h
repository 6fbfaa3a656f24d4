#pragma once

// The simulated car: a chassis rigid body on four raycast wheels with engine drive, brakes, a
// gearbox, speed limits, a ground probe and the driving assists that keep an arcade car on an
// endless track (jump and landing help, collision help, adhesion to ramp and magnet surfaces).
// The car feeds it controls and calls PreStep before the world steps; the world steps it as one
// of its vehicles. Wheels: 0 front left, 1 front right, 2 rear left, 3 rear right.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/ext/physics_vehicle.h"
#include "engine/ext/transitions.h"
#include "game/cars/gearbox.h"

namespace kovo::physics {
class PhysicsFactory;
class PhysicsShape;
class ShapeDef;
}  // namespace kovo::physics

namespace kovo::cars {

struct CarTuning;
class CarPhysicsSpecs;

// The block the car fills from its chassis and physics records and hands to Build.
struct CarPhysicsParams {
  int32_t driveWheels = 1;  // 1 rear, 2 front, 3 all
  float mass = 0.0f;
  float centreOfMassY = 0.0f;  // y of the chassis centre-of-mass vector (minus the front offset)
  float centreOfMassZ = 0.0f;
  float frontWheelRadius = 0.0f;
  float rearWheelRadius = 0.0f;
  float frictionSlip = 0.1f;
  float frontAxleWidth = 0.0f;
  float backAxleWidth = 0.0f;
  float wheelBase = 0.0f;
  float stiffness = 0.0f;
  float relaxationDamping = 0.0f;
  float compressionDamping = 0.0f;
  float maxTravel = 0.0f;
  float restLength = 0.0f;
  float visualTravelDown = 0.0f;
  float visualTravelUp = 0.0f;
  float maxSpeedKmh = 0.0f;
  float minSpeedKmh = 0.0f;

  // Whether a body can be built on these values: positive, finite mass, radii, travel, wheelbase
  // and axle widths, and every other value finite.
  bool IsUsable() const;
  // From a car's specification; the drive wheels stay 1 (the car rewrites them from its
  // drivetrain after Build).
  static CarPhysicsParams FromSpecs(const CarPhysicsSpecs& specs);
};

// Drops wheel hits on walls, keeps hits on car chassis, and gives no-wheels surfaces the unit
// normal along the reversed ray.
class CarRayFilter : public physics::PhysicsWheelRayListener {
 public:
  virtual ~CarRayFilter() = default;
  void OnWheelRayHit(const math::Vec3 ray[2], physics::PhysicsRayHit& hit) override;
  void FilterHit(const math::Vec3 ray[2], physics::PhysicsRayHit& hit) { OnWheelRayHit(ray, hit); }
};

struct GroundProbe {
  physics::PhysicsObject* object = nullptr;
  math::Vec3 point;
  math::Vec3 normal{0.0f, 0.0f, 1.0f};
  int32_t flags = 0;
  float distance = 0.0f;
};

// Surface flags of a hit's material word.
enum SurfaceFlags : int32_t {
  kSurfaceNoWheels = 0x100,
  kSurfaceNoRain = 0x200,
  kSurfaceRamp = 0x400,
  kSurfaceMagnet = 0x800,
  kSurfaceFlag1000 = 0x1000,
  kSurfaceFlag2000 = 0x2000,
};
inline constexpr int32_t kChassisMaterial = 31;
inline constexpr int32_t kPlayerChassisMaterial = 32;

class CarPhysicsBody : public physics::PhysicsVehicle {
 public:
  static constexpr int32_t kWheelCount = 4;
  static constexpr int32_t kRollHistory = 8;

  explicit CarPhysicsBody(const CarTuning& tuning);
  // Takes the vehicle and the chassis out of the world and destroys them; the body goes before the
  // factory's world does.
  ~CarPhysicsBody() override;

  // Builds the chassis on a copy of the shape definition (shifted about the centre of mass), adds
  // it and this vehicle to the factory's world and mounts the wheels. False, with nothing added,
  // for unusable parameters, a null or empty shape definition, a non-finite transform, or a body
  // built already.
  bool Build(physics::PhysicsFactory& factory, const physics::ShapeDef* shapeDef, const CarPhysicsParams& params,
             const math::Vec3& position, const math::Quaternion& rotation);
  bool IsBuilt() const { return chassis != nullptr; }

  // Before the world steps; stepMs is the frame step in whole milliseconds.
  void PreStep(int32_t stepMs);
  void Update(physics::PhysicsWorld* world, float seconds) override;
  void UpdateSuspension(float seconds) override { PhysicsVehicle::UpdateSuspension(seconds); }
  void UpdateFriction(float seconds) override;

  // Controls.
  void SetSteeringAngle(float angle) { steeringAngle_ = angle; }
  void SetSteeringInput(float value) { steeringInput_ = value; }
  void SetThrottle(float value) { throttle_ = value; }
  void SetBrake(float value) { brake_ = value; }
  void SetBoostForce(float force) { boostForce_ = force; }
  void SetDragFactor(float f) { dragFactor_ = f; }
  void SetAssistForce(float f) { assistForce_ = f; }
  void SetAssistFactor(float f) { assistFactor_ = f; }
  float GetAssistFactor() const { return assistFactor_; }
  void SetEngineLimits(float idleRpm, float maxRpm, float maxTorque);
  // A negative minimum keeps the stored one.
  void SetSpeedLimits(float maxKmh, float minKmh);
  void ClearSpeedHold() { speedHold_ = false; }
  bool IsSpeedHoldEngaged() const { return speedHold_; }
  void SetFreezeTime(float seconds) { freezeTime_ = seconds; }
  float GetFreezeTime() const { return freezeTime_; }
  void SetFreeze(const math::Vec3& direction, const math::Quaternion& rotation);
  void SetAutoDriveFlag(float value) { autoDrive_ = value; }
  float GetAutoDriveFlag() const { return autoDrive_; }
  void SetDriveWheels(int32_t wheels) { params_.driveWheels = wheels; }
  void SetWheelFrictionSlip(int32_t wheel, float value);
  void SetSideRollInfluence(float v);
  void SetForwardRollInfluence(float v);
  void SetRollTarget(float angle);
  // 1: grip recovers from 0.1 to 1 over 2000 ms; any other mode: full grip at once.
  void SetGripRecovery(int32_t mode);
  void SetWreckedMode(bool on);
  void SetHeavyDamping(bool on);
  // Whether the player's car reports itself wrecked (the race tells the body); the wrecked mode
  // starts the slow motion then.
  void SetPlayerWreckedQuery(std::function<bool()> query) { playerWrecked_ = std::move(query); }
  void StartCollisionHelper();
  void Reset();
  void Teleport(const math::Vec3& position, const math::Quaternion& rotation);
  void ResetGearbox(float speedKmh) { gearbox_.Reset(speedKmh, engineRpm_); }

  // Queries.
  bool GetWreckedMode() const { return wrecked_; }
  bool GetHeavyDamping() const { return heavyDamping_; }
  bool IsGearboxHeld() const { return gearboxHeld_; }
  bool IsJumpAssistActive() const { return jumpAssist_; }
  const GroundProbe& GetGroundProbe() const { return probe_; }
  bool AllWheelsInContact() const;
  static bool IsFrontWheel(int32_t i) { return i < 2; }
  float GetWheelSkid(int32_t i) const { return wheels_[i]->skid; }
  bool HasWheelOnRamp() const { return HasWheelOnFlag(kSurfaceRamp); }
  bool HasWheelOnFlag1000() const { return HasWheelOnFlag(kSurfaceFlag1000); }
  bool HasWheelOnFlag2000() const { return HasWheelOnFlag(kSurfaceFlag2000); }
  // Over the wheels whose ray hit something; the largest float when none.
  float GetMeanGroundDistance() const;
  float GetMinGroundDistance() const;
  math::Vec3 GetJumpGravity(float speedMs) const;
  math::Vec3 GetVisualWheelPosition(int32_t i) const;
  math::Vec3 GetCentreOfMassOffset() const { return centreOfMassOffset_; }
  Gearbox& GetGearbox() { return gearbox_; }
  const Gearbox& GetGearbox() const { return gearbox_; }
  float GetEngineRpm() const { return engineRpm_; }
  float GetGripFactor() const { return grip_.current; }
  const CarPhysicsParams& GetParams() const { return params_; }
  const SmoothedFloat& GetLandingHelper() const { return landingHelper_; }
  const SmoothedFloat& GetCollisionHelper() const { return collisionHelper_; }
  const SmoothedFloat& GetJumpHelper() const { return jumpHelper_; }
  const SmoothedFloat& GetRampHelper() const { return rampHelper_; }
  const SmoothedFloat& GetRollBlend() const { return rollBlend_; }
  math::Vec3 GetAdhesiveGravity() const { return adhesiveGravity_; }
  float GetMaxSpeedKmh() const { return maxSpeedKmh_; }
  float GetMinSpeedKmh() const { return minSpeedKmh_; }

  // The parts of the step, public for the car and for tests.
  float ComputeEngineRpm() const;
  float ComputeDriveForce(float ratio, bool shifting) const;
  void DistributeDriveAndBrake(float drive, float brake);
  static math::Vec3 ComputeDrag(const math::Vec3& velocity);
  void LimitSpeed();
  void AdhereToTrack(float seconds);
  void UpdateAssists(float seconds);
  void BalanceRollInfluence();
  void BlendDriveImpulses(float seconds);
  // The rotation and centre of the frame of two axles (a, b one axle, c, d the other). False, and
  // outputs untouched, when a frame vector is degenerate (coincident points).
  static bool ComputePoseFromFourPoints(const math::Vec3& a, const math::Vec3& b, const math::Vec3& c,
                                        const math::Vec3& d, math::Quaternion& rotation, math::Vec3& centre);
  // The unit rotation whose body forward is along forward and body up along up (both unit and
  // square to each other).
  static math::Quaternion FrameRotation(const math::Vec3& forward, const math::Vec3& up);

 private:
  bool HasWheelOnFlag(int32_t flag) const;
  void ApplyWheelSettings();
  void AddWheels();
  void ApplyRoll();
  void ApplyLandingAlignment();
  void SetChassisRotation(const math::Quaternion& rotation);
  void ClearAssistState();
  void BumpRandomFrontWheel();
  // Puts a chassis that a step left non-finite back to its last finite transform, at rest.
  void GuardFiniteState();
  void Destroy();

  const CarTuning& tuning_;
  physics::PhysicsFactory* factory_ = nullptr;
  physics::PhysicsWorld* world_ = nullptr;
  physics::PhysicsShape* shape_ = nullptr;
  std::shared_ptr<physics::ShapeDef> shapeDef_;

  math::Vec3 freezeDirection_;
  math::Quaternion freezeRotation_;
  bool wrecked_ = false;
  bool frictionEnabled_ = true;
  bool heavyDamping_ = false;
  bool preStepEnabled_ = true;
  float dragFactor_ = 0.0f;
  float sideRollInfluence_ = 0.0f;
  float forwardRollInfluence_ = 0.0f;
  float assistForce_ = 0.0f;
  math::Vec3 centreOfMassOffset_;
  float boostForce_ = 0.0f;
  CarPhysicsParams params_;
  Gearbox gearbox_;
  float engineRpm_ = 0.0f;
  float throttle_ = 0.0f;
  float brake_ = 0.0f;
  float idleRpm_ = 0.0f;
  float maxRpm_ = 0.0f;
  float maxTorque_ = 0.0f;
  float steeringAngle_ = 0.0f;
  float steeringInput_ = 0.0f;
  float maxSpeedKmh_ = 0.0f;
  float minSpeedKmh_ = 0.0f;
  int32_t rollWriteIndex_ = 0;
  float rollHistory_[kRollHistory] = {};
  bool rollHistoryValid_ = false;
  float visualTravelUp_ = 0.0f;
  float visualTravelDown_ = 0.0f;
  SmoothedFloat grip_{1.0f, 1000};
  SmoothedFloat rollBlend_;
  float rollTarget_ = 0.0f;
  GroundProbe probe_;
  bool gearboxHeld_ = false;
  bool jumpAssist_ = false;
  float landingApproachSpeed_ = 0.0f;
  float airTime_ = 0.0f;
  SmoothedFloat landingHelper_;
  SmoothedFloat collisionHelper_;
  SmoothedFloat jumpHelper_;
  SmoothedFloat rampHelper_;
  math::Vec3 adhesiveGravity_;
  float assistFactor_ = 0.0f;
  float autoDrive_ = 0.0f;
  bool landingAlignmentAllowed_ = true;
  bool speedHold_ = false;
  float freezeTime_ = 0.0f;
  CarRayFilter rayFilter_;
  int32_t stepMs_ = 0;
  math::Vec3 lastFinitePosition_;
  math::Quaternion lastFiniteRotation_;
  std::function<bool()> playerWrecked_;
};

}  // namespace kovo::cars
