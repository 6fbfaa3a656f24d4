#pragma once

// The car game object: the racer that owns the car's physics body, drive module and impact
// detector, follows its lane through the chain of track chunks, changes lanes, keeps its speed
// limits, nitro, rage and light speed, handles its collisions and wrecks and tells its wreck
// listeners. It is still abstract: the drawn car supplies the visuals operations (a test car in
// the tests). The race code installs a CarRaceLink for the neighbours above this library.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/transitions.h"
#include "engine/ext/vector_averager.h"
#include "game/cars/drive_modules.h"
#include "game/level/chase_camera_car.h"
#include "game/level/racer_entity.h"

namespace kovo::physics {
class PhysicsCollisionObject;
class PhysicsFactory;
class PhysicsShape;
class PhysicsWorld;
class ShapeDef;
}  // namespace kovo::physics

namespace kovo::ext {
class SplinePath;
}  // namespace kovo::ext

class ChunkLane;
class PlayerDamager;
class TrackChunk;

namespace kovo::cars {

class CarDefEntity;
class CarPhysicsBody;
class EmpEffect;
class CarPhysicsSpecs;

// One wheel as the drawn car reads it.
struct CarWheelRecord {
  math::Vec3 position;
  math::Quaternion spin;
  math::Quaternion steer;
  math::Quaternion combined;
  float spinAngle = 0.0f;
  math::Vec3 previousContact;
  float suspensionLength = 0.0f;
  bool contact = false;
  float groundDistance = 0.0f;
  math::Vec3 contactNormal;
  math::Vec3 contactPoint;
  int32_t groundMaterial = -1;
  float radius = 0.0f;
  float width = 0.0f;
  int32_t index = 0;
};

// What cameras follow of a car: its position, rotation, driving direction and velocity.
class CarCameraTarget : public kovo::CameraTarget {
 public:
  explicit CarCameraTarget(const RacerEntity& car) : car_(car) {}
  math::Vec3 GetTargetPosition() const override { return car_.GetPosition(); }
  math::Quaternion GetTargetRotation() const override { return car_.GetRotation(); }
  math::Quaternion GetTargetHeading() const override { return car_.GetRotation(); }
  float GetTargetSize() const override { return 0.5f * car_.GetScale().Length(); }
  math::Vec3 GetTargetVelocity() const override { return car_.GetVelocity(); }

 private:
  const RacerEntity& car_;
};

class CarEntity : public RacerEntity, public ChaseCameraCar {
 public:
  KOVO_TYPE(CarEntity, RacerEntity)
  CarEntity* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  static constexpr int32_t kWheelCount = 4;
  static constexpr int32_t kHeadingRing = 50;
  static constexpr int32_t kVelocityRing = 15;
  static constexpr int32_t kYawStabiliserDelayMs = 2000;
  static constexpr uint32_t kLaneChangeMinAgeMs = 500;
  static constexpr int32_t kFirstLane = 0;
  static constexpr int32_t kLastLane = 7;

  explicit CarEntity(const orlet::RecordClass* recordClass);
  // Sensors, drive module, body, detector, pulse, near misses, wheels, specs, in that order.
  ~CarEntity() override;

  // Set-up.
  void SetCarDef(const CarDefEntity* def);
  const CarDefEntity* GetCarDef() const { return carDef_; }
  // The car's set-up on its specification; false (nothing built) without one. The entity's own
  // Init stays callable beside it.
  using RacerEntity::Init;
  bool Init(std::shared_ptr<const CarPhysicsSpecs> specs, const physics::ShapeDef* shapeDef = nullptr);
  // The body at the entity's place, on the shape definition of the specification's collision
  // shape name (or the given one, when not null). False when it cannot be built.
  bool CreatePhysicsBody(const physics::ShapeDef* shapeDef = nullptr);
  void ApplyCarStats();
  // Statistics from one upgrade record: maximum speed and the acceleration statistic.
  void ApplyUpgradeStats(float maxSpeedKmh, float accelerationStatistic);
  // Speeds straight from numbers (the statistics of ApplyCarStats).
  void ApplySpeeds(float maxSpeedKmh, float accelerationStatistic);
  void SetMaxSpeedOverride(float kmh);
  // Hands the body the speed limits of the car's throttle, as each update does before the physics
  // step: a car placed between two updates keeps the speed it was given (false without a body).
  bool ApplySpeedLimits();
  void SetLane(int32_t lane);
  void SetLaneChangeSpans(float normal, float drifting, float extraLaneFactor);
  float GetLaneChangeSpan() const;
  void SetCruiseSpeed(float kmh) { cruiseSpeedMs_ = kmh / 3.6f; }
  void SetScriptedSteer(float steer, uint32_t holdMs);
  // The level scripts' drift: the steering override (a non-finite angle gives none) and the hold
  // time (a negative one is none) that the drive module gets until the drift is stopped, which
  // ends the module's drift and clears both.
  void StartAutoDrift(float angle, int32_t durationMs);
  void StopAutoDrift();
  void ResetDrift();
  float GetScriptedSteer() const { return scriptedSteer_; }
  uint32_t GetScriptedHoldMs() const { return scriptedHoldMs_; }
  // A stopped car is slowed by the body's heavy damping (as a damped one is) and the race's
  // stopped check waits for it; a respawn releases it.
  void SetStopped(bool stopped);
  bool IsStopped() const { return stopped_; }
  // Fuel is the condition gauge. Out of fuel empties it and damps the car; a fuel pickup (or
  // false) lifts the damping. A refill sets the fuel to its maximum.
  void SetOutOfFuel(bool out);
  void RefillFuel() { SetCondition(GetConditionMax()); }
  float GetFuel() const { return condition_; }
  float GetMaxFuel() const { return conditionMax_; }
  // The scripts' extra friction of a drift: a multiplier (non-finite: 1) and a factor within
  // 0..1 (the script's per cent over 100; non-finite: 0).
  void SetAdditionalDriftFriction(float multiplier, float factor);
  float GetAdditionalDriftFrictionMultiplier() const { return driftFrictionMultiplier_; }
  float GetAdditionalDriftFrictionFactor() const { return driftFrictionFactor_; }
  void SetPhysicsDriven(bool driven) { physicsDriven_ = driven; }
  // Whether the car follows its lane path (its track following runs).
  bool IsPhysicsDriven() const { return physicsDriven_; }
  void SetLaneOffset(float value);
  // How far a positive lane offset may shift the car and keep it in the road's lanes: the
  // sideways distance, at the car's place, from the central lane to the outermost lane of the
  // car's chunk on that side (0 without a chunk, a central lane or a lane on that side).
  float GetPositiveOffsetReach() const;
  // The lane offset the car is eased towards.
  float GetLaneOffsetTarget() const { return laneOffsetTarget_; }

  // GameEntity.
  kovo::String GetClassName() const override;
  void Update() override;
  // Draws the electric pulse, when one runs, with the frame step.
  void Render() override;
  void OnTransformChanged(int32_t what) override;
  kovo::math::Quaternion GetRotationValue() const override { return GetRotation(); }
  kovo::math::Vec3 GetVelocity() const override;
  kovo::math::Quaternion GetAuxRotation() const override;

  // RacerEntity: inputs.
  void SetControlInputB(float value) override { controlB_ = value; }
  void SetSteerInput(float value) override {
    steerInput_ = value;
    steeringAngle_ = 0.0f;
  }
  void SetControlInputA(float value) override { controlA_ = value; }
  void SetThrottleInput(float value) override { throttleInput_ = value; }
  float GetSteerInput() const override { return steerInput_; }
  float GetThrottleInput() const override { return throttleInput_; }
  float GetControlInputA() const override { return controlA_; }
  float GetSteeringAngle() const override { return steeringAngle_; }
  void SetThrottleLocked(bool locked) override { throttleLocked_ = locked; }
  bool IsThrottleLocked() const { return throttleLocked_; }
  bool IsBrakingOrDrifting() const override { return output_.brake > 0.0f || output_.drifting; }
  bool IsReversing() const override { return output_.passThrough < 0.0f; }
  bool IsDrifting() const override { return output_.drifting; }

  // Nitro, rage and boosts.
  void StartNitro() override;
  void StopNitro() override;
  void StopRage() override;
  void StartLightSpeed() override;
  void UseFixit() override;
  void UseWrench() override;
  void FireElectricPulse() override;
  void StartRage() override;
  void StartInvulnerability(float ms) override;
  bool IsRageActive() const override { return rageActive_; }
  bool IsPulseActive() const override;
  // The electric pulse of this car (the player's car makes one); the drawn car dresses it with
  // its model's node, particles and models.
  virtual void CreatePulseEffect();
  EmpEffect* GetPulseEffect() const { return pulse_.get(); }
  void SetNodeVisible(const kovo::String&, bool) override {}
  bool HasBoostFlagA() const override { return boost_[0]; }
  bool HasBoostFlagB() const override { return boost_[1]; }
  bool HasBoostFlagC() const override { return boost_[2]; }
  bool HasBoostFlagD() const override { return boost_[3]; }
  bool HasBoostFlagE() const override { return boost_[4]; }
  bool HasBoostFlagF() const override { return boost_[5]; }
  void GiveBoostFlagsAB() override { boost_[0] = boost_[1] = true; }
  void GiveBoostFlagD() override { boost_[3] = true; }
  void GiveBoostFlagE() override { boost_[4] = true; }
  void GiveBoostFlagF() override {
    boost_[5] = true;
    AddNitro(-1.0f, true);
  }
  void SetBoostFlagC(bool value) { boost_[2] = value; }
  // The run's boosts by name, as the race gave them at the start (full nitro the sixth flag,
  // invincibility the second, double bills the fourth, the combo extender the fifth).
  bool HasFullNitroBoost() const { return boost_[5]; }
  bool HasInvincibilityBoost() const { return boost_[1]; }
  bool HasDoubleBillsBoost() const { return boost_[3]; }
  bool HasComboExtenderBoost() const { return boost_[4]; }
  void SetBoostFlagA(bool value) { boost_[0] = value; }
  void AddNitro(float percent, bool force) override;
  void ApplySpeedLoss(float fraction) override;
  float GetNitroCapacity() const override;
  float GetNitroAmount() const override { return static_cast<float>(nitroAmount_); }
  void ApplyCarPimping() override;
  // Burns nitro for a frame (the drawn car calls it while the ladder is active).
  void UpdateNitro(int32_t dtMs);
  bool IsNitroActive() const { return nitroActive_; }
  bool IsNitroDriftExitOn() const { return nitroDriftExit_; }
  float GetBoostBlend() const { return boostBlend_.current; }
  float GetBoostBlendTarget() const { return boostBlend_.to; }
  // The flash of a rear hit on traffic: 0 to 1 over a second from the hit.
  const kovo::SmoothedFloat& GetHitFlash() const { return hitFlash_; }
  // The factor StartNitro chose ("Nitro_Med_Boost" or "Nitro_Best_Boost"), 0 without nitro.
  float GetBoostFactor() const { return boostFactor_; }
  // The level's radial-blur queries: "in gear" is the nitro ladder climbing, the gear-change
  // value is the body's clutch (0 right after an upshift, easing back to 1), the boost is the
  // factor nitro started with and the ground plane runs through the body's ground probe.
  bool IsInGear() const override;
  float GetGearShiftValue() const override;
  float GetCurrentBoost() const override { return boostFactor_; }
  bool GetGroundPlane(float plane[4]) const override;
  int32_t GetFreeHits() const { return freeHits_; }
  int32_t GetRageEndChunk() const { return rageEndChunk_; }
  bool IsLightSpeedPending() const { return lightSpeedPending_; }

  // Pickups and race effects.
  // The Collect* pickups act on the score keeper's car (the player's), whichever car calls them.
  void CollectNitroPickup() override;
  void CollectBigNitroPickup() override;
  void CollectSmallNitroPickup() override;
  void CollectFixitPickup() override;
  void CollectPulsePickup() override;
  void CollectWrenchPickup() override;
  void CollectRagePickup() override;
  void AddFuelPickup() override;
  void OnSpecialPickup() override {}
  void CountPickup(int32_t kind) override;
  void ApplyHitSpeedLoss() override { ApplySpeedLoss(0.2f); }
  void AddEnergy(int32_t amount) override;
  void AddCash(int32_t amount) override;

  // Damage, condition and life.
  void SetWrecked(bool wrecked) override;
  void SetDamped(bool damped) override;
  void SetShieldValue(int32_t value, float ratio) override;
  int32_t GetShieldValue() const override { return shieldValue_; }
  float GetShieldRatio() const { return shieldRatio_; }
  void SetRacerFlagA(bool value) override { racerFlags_[0] = value; }
  bool GetRacerFlagA() const override { return racerFlags_[0]; }
  void SetBodyContactFlag(bool value) override { racerFlags_[1] = value; }
  bool GetBodyContactFlag() const override { return racerFlags_[1]; }
  void SetKnocksRacers(bool value) override { racerFlags_[2] = value; }
  bool GetKnocksRacers() const override { return racerFlags_[2]; }
  void SetLife(int32_t life) override { life_ = lifeMax_ = life; }
  void ResetCondition(float condition) override;
  int32_t GetLife() const override { return life_; }
  int32_t GetLifeMax() const override { return lifeMax_; }
  // Repairs (or, negative, damages) the car within 0 .. its maximum life.
  void AddRepairPoints(int32_t points) override;
  float GetConditionMax() const override { return conditionMax_; }
  float GetCondition() const override { return condition_; }
  void SetCondition(float condition) override { condition_ = condition; }
  bool IsInAir() const override { return AllWheelsInAir(); }
  bool IsWrecked() const override { return wrecked_; }
  bool IsDamped() const override { return damped_; }
  void ToggleConditionDrain() override { conditionDrain_ = !conditionDrain_; }
  bool IsConditionDrainOn() const override { return conditionDrain_; }
  void GetWreckReason(int32_t* reason) const override { *reason = wreckReason_; }
  bool IsFlipped() const override;
  bool AllWheelsOnGround() const override;
  bool AllWheelsInAir() const override;
  bool HasImpact() const override;
  bool GetImpactChanges(float* linear, float* angular) const override;

  // Speeds (km/h).
  float GetMaxSpeed() const override { return maxSpeed_; }
  float GetMinSpeed() const override { return minSpeed_; }
  float GetBaseSpeed() const override { return baseSpeed_; }
  void SetBaseSpeed(float speed) override { baseSpeed_ = speed; }
  float GetRespawnSpeed() const { return respawnSpeed_; }
  float GetAccelerationPerMs() const { return accelerationPerMs_; }
  float GetNitroExtraSpeed() const { return nitroExtraSpeed_; }

  // Track, lanes and motion.
  void GetTrackPoint(kovo::math::Vec3* point) const override;
  void GetTrackPathRotation(kovo::math::Quaternion* rotation) const override;
  bool GetPointAhead(kovo::math::Vec3* point, int32_t lane, float distance, int32_t* chunk) const override;
  bool GetPointAheadOnCurrentChunk(kovo::math::Vec3* point, float distance) const override;
  // The lane path's rotation distance along the lane from the car's own segment and parameter, in
  // the frame of the chunk reached; false without the lane on the car's chunk.
  bool GetLaneRotationAhead(kovo::math::Quaternion* rotation, int32_t lane, float distance, int32_t* chunk) const;
  // Outside a lane change: the body's closest point on its lane's path becomes the car's segment
  // and parameter. False (nothing changed) during a change or without the lane.
  bool SnapToLanePath();
  float GetLaneChangeProgress() const override { return laneChangeProgress_; }
  void GetLaneDirection(kovo::math::Vec3* angles) override;
  void GetLaneRotation(kovo::math::Quaternion* rotation) const override { *rotation = laneRotation_; }
  bool ComputeLaneFrame(int32_t lane, kovo::math::Vec3* angles, int32_t* segment, float* t) override;
  float GetTrackProgress() const override { return progressBase_ + progressOnChunk_; }
  void AdvanceOnTrack(float distance) override { AdvanceOnTrackCrossed(distance); }
  // AdvanceOnTrack; true when a chunk was crossed.
  bool AdvanceOnTrackCrossed(float distance);
  bool ChangeLane(int32_t direction, float span, bool force) override;
  // Holds the car on a lane (an attacking AI's): unforced changes that lead away from it are
  // refused until ReleaseLane.
  void HoldLane(int32_t lane) { heldLane_ = lane; }
  void ReleaseLane() { heldLane_ = -1; }
  int32_t GetHeldLane() const { return heldLane_; }
  // The boss's settings: its speeds from its statistics with minimum = respawn = maximum and the
  // boss's lane-change span.
  void ApplyBossSettings();
  // The near-miss and drafting sensors, for the player's car.
  void CreateSensors() override;
  float GetLaneSideRatio() const override;
  float GetChunkDistance() const { return chunkDistance_; }

  // Collision rules and handling.
  bool EvaluatePairBroad(kovo::physics::PhysicsObject* body, kovo::physics::PhysicsObject* partner) override;
  bool EvaluatePairNarrow(kovo::physics::PhysicsObject* bodyA, kovo::physics::PhysicsObject* bodyB) override;
  void OnCollision(kovo::physics::PhysicsContactInfo& contact) override;
  void OnSensorContact(GameEntity* entity, kovo::physics::PhysicsObject* a, kovo::physics::PhysicsObject* b,
                       const kovo::physics::PhysicsContactManifold* contact) override;

  // The physics body.
  // The body's engine speed (rpm), grip factor and mean ground distance; 0 without a body.
  float GetBodyValueA() const override;
  float GetBodyRollAngle() const override;
  float GetBodyValueB() const override;
  float GetSpeed() const override;
  // The race HUD shows the held speed in place of the current one while the body's gearbox is
  // held (and during stunts): the speed the car's drive keeps it at, its base speed and the
  // nitro's extra (km/h).
  bool IsSpeedHeld() const;
  float GetHeldSpeed() const { return GetCurrentTopSpeed(); }
  // A tyre has lost its grip: a front wheel's skid factor below 0.35 or a rear wheel's below 0.7.
  bool IsAnyWheelSkidding() const;
  // The throttle the drive output hands on to the body this frame.
  float GetThrottleOutput() const { return output_.passThrough; }
  // Milliseconds since the car's last takedown.
  int32_t GetTakedownTimerMs() const { return takedownTimerMs_; }
  float GetSpecsMaxSpeed() const override;
  float GetBodyValueC() const override;
  void GetCarDimensions(kovo::math::Vec3* size) const override;
  void GetLinearVelocity(kovo::math::Vec3* velocity) const override;
  void GetAngularVelocity(kovo::math::Vec3* velocity) const override;
  NitroLadder* GetNitroLadder() const override;
  void GetChassisOffset(kovo::math::Vec3* offset) const override;
  int32_t GetHitsLeft() const override { return hitsToWreck_ - hitsTaken_; }
  bool IsDrafting() const override { return drafting_; }
  kovo::physics::PhysicsRigidBody* GetRigidBody() const override;
  void SetBodyFlag(int32_t flag) override;
  int32_t GetBodyFlag() const override;
  CarPhysicsBody* GetBody() const { return body_.get(); }
  CarDriveModule* GetDriveModule() const { return drive_.get(); }
  const DrivingInput& GetDriveInput() const { return input_; }
  const DrivingOutput& GetDriveOutput() const { return output_; }

  // Wrecks and listeners.
  void AddWreckListener(RacerWreckListener* listener) override;
  void RemoveWreckListener(RacerWreckListener* listener) override;
  void MarkHitByPlayer() override { hitByPlayer_ = true; }
  void MarkHitTraffic() override { hitTraffic_ = true; }
  // The run's score keeper (through its installed score sink) for the player's car, else null.
  ScoreKeeper* GetScoreKeeperIfPlayer() const override;
  void Respawn(const kovo::math::Vec3& position, float speed, int32_t invulnerableMs) override;
  void ApplyImpulseUp(float relativeSpeed);
  bool IsInvulnerable() const;
  bool IsInvulnerableNow() const { return invulnerableNow_; }
  // The engine clock (ms) invulnerability may run on; null restores the monotonic clock.
  static void SetEngineClock(int64_t (*clock)());
  // Chooses the engine clock (true) or the application's game clock for invulnerability.
  void SetInvulnerabilityClock(bool engineClock) { engineClock_ = engineClock; }
  void SetInvulnerabilityPaused(bool paused);
  void RequestWreck(int32_t reason);
  bool IsWreckRequested() const { return wreckRequest_; }
  void SetTakedownVictim(CarEntity* victim);
  CarEntity* GetTakedownVictim() const { return takedownVictim_; }
  // A racer that is not a car leaves the partner as it is.
  void SetTakedownPartner(RacerEntity* partner) override;
  // What hits take off the speed: 1, or for the player's own car the entry of its acceleration
  // upgrade level in "AccelerationUpgradesSlowdownFactor".
  float GetSpeedLossFactor() const;
  // How a knock against another car is placed: parallel forward axes, the side angle (degrees,
  // from the lane direction to the direction from the other car), a side or a rear knock.
  struct KnockAngles {
    bool parallel = false;
    float degrees = 0.0f;
    bool side = false;
    bool behind = false;
  };
  KnockAngles MeasureKnock(const CarEntity& other) const;
  // The "takedown" line on the third takedown within 3000 ms of each other (player's car).
  void PlayTakedownVoice();
  // The "destroy" line, by chance, at the latest on the fourth call (player's car).
  void PlayDestroyVoice() override;
  // Ends drafting, awarding its count times the chain multiplier to the score keeper.
  void EndDrafting();
  // Clears drafting without an award.
  void ResetDrafting();
  // Step 14 of the update (the player's car): drafting behind the traffic the sensor touches.
  void UpdateDrafting(int32_t dtMs);
  int32_t GetDraftingChain() const { return draftChain_; }
  float GetDraftingCoins() const { return draftCoins_; }
  float GetDraftingTime() const { return draftTimeMs_; }

  // Near misses: an entity that touched the near-miss sensor and left it without touching the
  // car counts once the near-miss delay has passed.
  struct NearMiss {
    GameEntity* entity = nullptr;  // cleared when the entity is destroyed
    bool wasTouching = false, touching = false, hit = false, pending = false;
    bool obstacle = false, breakableTraffic = false, unbreakableTraffic = false;
    float elapsedMs = 0.0f;
  };
  const std::vector<NearMiss>& GetNearMisses() const { return nearMisses_; }
  void UpdateNearMisses(int32_t dtMs);
  void ClearNearMisses() { nearMisses_.clear(); }
  kovo::physics::PhysicsCollisionObject* GetNearMissSensor() const { return sensors_[0].object; }
  kovo::physics::PhysicsCollisionObject* GetDraftingSensor() const { return sensors_[1].object; }
  // The sensors' rotation in car space.
  static const kovo::math::Quaternion kSensorRotation;

  // Motion states. The in-air and stunt states (1 to 6, 12, 13) get no steering.
  static bool IsAirState(int32_t state);
  void SetMotionState(int32_t state);
  int32_t GetMotionState() const { return motionState_; }
  int32_t GetPreviousMotionState() const { return previousMotionState_; }
  const kovo::math::Vec3& GetStateChangePosition() const { return stateChangePosition_; }
  void SetStateB(int32_t value);
  int32_t GetStateB() const { return stateB_; }
  void SetStateC(int32_t value);
  int32_t GetStateC() const { return stateC_; }

  const std::array<CarWheelRecord, kWheelCount>& GetWheelRecords() const { return wheels_; }
  const CarWheelRecord& GetWheelRecord(int32_t i) const { return wheels_[static_cast<size_t>(i)]; }
  void UpdateWheels(int32_t dtMs);
  uint32_t GetAge() const { return ageMs_; }
  int32_t GetYawStabiliserTimer() const { return yawTimerMs_; }
  const float* GetHeadingErrors() const { return headingErrors_; }
  float GetUnclampedSteering() const { return unclampedSteering_; }
  size_t GetVelocityRingSize() const { return velocityRing_.GetCount(); }
  const kovo::math::Vec3& GetLaneAngles() const { return laneAngles_; }
  float GetLaneChangeSign() const { return laneChangeSign_; }
  // Whether a lane change runs (its span is set).
  bool IsChangingLane() const { return std::fabs(laneChangeSpan_) > 1.1920929e-07f || laneChangeProgress_ > 0.0f; }
  bool IsLaneChangeStarted() const { return laneChangeStarted_; }

  // The heading error of an aim point X seen from Y along the car's forward axis (radians).
  float GetHeadingError(const kovo::math::Vec3& aim, const kovo::math::Vec3& from, const kovo::math::Vec3& direction,
                        float aimLength) const;

  // What the chase camera reads of the car each frame; the drawn car may refine the values it
  // owns (slide, landing state).
  ChaseCarState GetChaseState() const override;
  kovo::CameraTarget* GetCameraTarget() override { return &cameraTarget_; }
  // The speed the car is allowed at the moment (km/h): its base speed with the nitro's extra.
  float GetCurrentTopSpeed() const { return baseSpeed_ + nitroExtraSpeed_; }
  // Lane-change progress signed by its direction: negative towards the lower lanes.
  float GetLaneChangeAmount() const;
  // The drift's strength signed by its direction.
  float GetDriftAmount() const;
  // The share of the car's velocity along its right axis, in [-1, 1].
  virtual float GetSlideValue() const;
  // 0 on the ground, 1 in the air; the stunt code sets it.
  void SetLandingState(int32_t state) { landingState_ = state; }
  int32_t GetLandingState() const { return landingState_; }
  // True on the update the car touches the ground again after all its wheels were off it.
  bool HasJustLanded() const { return justLanded_; }
  // The level entity the car was spawned at; setting one keeps the previous as the second.
  void SetSpawnEntity(GameEntity* entity) {
    secondSpawnEntity_ = spawnEntity_;
    spawnEntity_ = entity;
  }
  GameEntity* GetSpawnEntity() const { return spawnEntity_; }
  GameEntity* GetSecondSpawnEntity() const { return secondSpawnEntity_; }
  // The body value the race gives the car after a respawn (0.5).
  void SetRespawnBodyValue(float value) { respawnBodyValue_ = value; }
  float GetRespawnBodyValue() const { return respawnBodyValue_; }

  // The end of a run, in the order the missions make the calls: the held air sound fades out
  // and is forgotten; the nitro ends (StopNitro); the loops under the car stop; the engine sound's
  // model starts over; the slide's effects end; the ambiance particles hear of the end; the
  // ambiance loop stops (sound 23); traffic stops playing its pass-by sounds at the car; the
  // car's running particle effects stop.
  void ReleaseHeldSound(float fadeSeconds);
  virtual void StopLoopSound() = 0;
  virtual void ResetSoundController() = 0;
  virtual void ResetSlide() = 0;
  virtual void SetAmbianceParticles(bool on, const char* name) = 0;
  // The scenery's ambiance loop of a background kind (22 the garage, 23 none).
  virtual void PlayCarSound(int32_t type) = 0;
  void SetPassByEffects(bool on) { passByEffects_ = on; }
  bool ArePassByEffectsOn() const { return passByEffects_; }
  virtual void StopEffectController() = 0;

  // The visuals operations the drawn car supplies.
  virtual void SetDraftingBlend(float blend) = 0;
  virtual void OnNearMiss(int32_t kind, const kovo::math::Vec3& position) = 0;
  virtual void OnLandedOnTraffic(bool landed) = 0;
  virtual bool IsInTunnelBackground() const = 0;
  virtual void ClearStuntPath() = 0;
  virtual void OnDraftingStarted(int32_t kind) = 0;
  virtual void OnTakedownSide(bool takedown, bool firstSide) = 0;
  virtual bool CanChangeLane(int32_t direction) = 0;

 protected:
  // For the drawn car's tests and replays: the age and the drive module's drifting output.
  void SetAge(uint32_t ms) { ageMs_ = ms; }
  void SetDrifting(bool drifting) { output_.drifting = drifting; }
  // Step 21 of the update on its own.
  void StepNitroDriftExit(int32_t dtMs) { UpdateNitroDriftExit(dtMs); }

  // The damage flag of an obstacle partner, or null.
  static PlayerDamager* DamagerOf(GameEntity* entity);
  // Classifies a traffic hit: 0 nothing, 1 crash, 2 landed on it, 3 bounce, 4 heavy crash,
  // 6 and 7 takedowns from the first and the second side, 8 a rear hit with a speed loss.
  int32_t ClassifyTrafficHit(GameEntity* traffic, const kovo::math::Vec3& contactPoint, bool mark);
  void OnTrafficOutcome(GameEntity* traffic, int32_t outcome);
  // Classifies a wall or obstacle hit: 0 no effect, 1 crash, 2 bounce off.
  int32_t ClassifyObstacleHit(GameEntity* other, int32_t flags, const kovo::math::Vec3& normal, bool mark);
  // The chunk the car is on (through the running sequencer), or null.
  TrackChunk* GetCurrentChunk() const;
  ChunkLane* GetChunkLane(const TrackChunk* chunk, int32_t lane) const;

 private:
  struct TrackFrame {
    kovo::math::Vec3 angles;
    kovo::math::Quaternion rotation;
  };

  bool LaneFrameAt(const TrackChunk* chunk, int32_t lane, TrackFrame* frame, int32_t* segment, float* t) const;
  bool ProjectOnLane(const TrackChunk* chunk, int32_t lane, const kovo::math::Vec3& world, int32_t* segment,
                     float* t) const;
  void UpdateLaneFrame();
  bool LeadsAwayFromHeldLane(int32_t direction) const;
  // A walk along a lane across chunks: where it ends.
  struct LaneWalk {
    kovo::ext::SplinePath* path = nullptr;
    int32_t segment = 0;
    float t = 0.0f;
    int32_t chunk = 0;
  };
  // Walks distance along lane from the car's closest point on it, or from its own segment and
  // parameter; false without the lane on the car's chunk.
  bool WalkLaneAhead(int32_t lane, float distance, bool fromOwnPlace, LaneWalk* walk) const;
  void UpdateSpeedLimit(int32_t dtMs);
  // Steps 5, 7 and 10 of the update: the ramp sound, the air sound and the random perks.
  void UpdateRampSound();
  void UpdateAirSound();
  void UpdateRandomPerks(int32_t dtMs);
  void FollowTrack(int32_t dtMs);
  void SteerToTrack(const kovo::math::Vec3& position, const kovo::math::Vec3& trackPoint,
                    const kovo::math::Vec3& velocity, const kovo::math::Vec3& direction, int32_t dtMs);
  // Step 12 of the steering controller: moves the car towards the lane-change line.
  void SteerLaneChange(const kovo::math::Vec3& position, const kovo::math::Vec3& trackPoint,
                       const kovo::math::Vec3& direction, const kovo::math::Quaternion& turned);
  void ControlDriftSpeed(int32_t dtMs);
  void ApplyExtraForces();
  void FillDriveInput();
  void FeedBody(int32_t dtMs);
  void UpdateNitroDriftExit(int32_t dtMs);
  void NotifyListeners();
  void ProcessWreckRequest();
  void Bounce(bool force);
  // A contact with another racer (surface kinds 31 and 32).
  void OnRacerContact(RacerEntity& other, const kovo::math::Vec3& contactPoint);
  // Knocking another racer's car (with the knocks-racers byte); false when it is not knocked.
  bool KnockRacer(CarEntity& other, const kovo::math::Vec3& contactPoint);
  int64_t InvulnerabilityElapsed() const;
  void RestartInvulnerabilityClock();
  int64_t Now() const;
  void DestroySensors();
  void MoveSensors();
  static void ForgetEntity(GameEntity* entity);
  // Every live car, so that an entity being destroyed is cleared from what cars hold of it.
  static std::vector<CarEntity*>& LiveCars();
  void RegisterLive();
  void UnregisterLive();
  template <typename Call>
  void ForEachListener(Call call);
  float Param(const char* key, float fallback) const;
  int32_t PlaySoundAtCar(const char* event);
  void StopSound(int32_t* handle, const char* endEvent);

  // Set-up.
  const CarDefEntity* carDef_ = nullptr;
  std::shared_ptr<const CarPhysicsSpecs> specs_;
  std::unique_ptr<CarDriveModule> drive_;
  std::unique_ptr<CarPhysicsBody> body_;
  std::unique_ptr<ImpactDetector> impact_;
  std::unique_ptr<EmpEffect> pulse_;
  bool pushTransformToBody_ = true;
  bool physicsDriven_ = true;

  // Inputs.
  float controlA_ = 0.0f, controlB_ = 0.0f, steerInput_ = 0.0f, throttleInput_ = 0.0f;
  float scriptedSteer_ = 0.0f;
  uint32_t scriptedHoldMs_ = 0;
  DrivingInput input_;
  DrivingOutput output_;
  bool throttleLocked_ = false;
  float steeringAngle_ = 0.0f;

  // Lanes.
  kovo::math::Vec3 laneAngles_;
  kovo::math::Quaternion laneRotation_;
  int32_t laneChangeStartLane_ = 4;
  float laneChangeSign_ = 0.0f;
  kovo::math::Vec3 laneChangeStart_, laneChangeEnd_;
  float laneChangeAngle_ = 0.0f;
  float normalSpan_ = 0.0f, driftingSpan_ = 0.0f, extraLaneFactor_ = 0.0f;
  float cruiseSpeedMs_ = 0.0f;
  kovo::SmoothedFloat laneOffset_{0.0f, 500};
  float laneOffsetTarget_ = 0.0f;
  uint32_t ageMs_ = 0;
  float chunkDistance_ = 0.0f;
  float secondChunkDistance_ = 0.0f;

  // Speeds.
  float maxSpeed_ = 0.0f, minSpeed_ = 0.0f, respawnSpeed_ = 0.0f, baseSpeed_ = 0.0f;
  float nitroExtraSpeed_ = 0.0f, accelerationPerMs_ = 0.0f;
  int32_t accelerationWaitMs_ = 0, accelerationElapsedMs_ = 0;
  bool accelerationWaitOver_ = true;
  float statsMaxSpeed_ = 0.0f, statsMinSpeed_ = 0.0f, statsRespawnSpeed_ = 0.0f, statsAccelerationPerMs_ = 0.0f;
  float pimpSpeed_ = 1.0f, pimpAcceleration_ = 1.0f, pimpNitro_ = 1.0f;

  // Nitro and rage.
  double nitroAmount_ = 0.0;
  bool nitroActive_ = false;
  float boostFactor_ = 0.0f;
  kovo::SmoothedFloat boostBlend_;
  kovo::SmoothedFloat hitFlash_;
  int32_t freeHits_ = 0;
  bool lightSpeedPending_ = false;
  bool rageActive_ = false;
  int32_t rageEndChunk_ = 0;
  int32_t rageElapsedMs_ = 0;
  bool drafting_ = false;
  int32_t nitroSound_ = -1, lightSpeedSound_ = -1, rageSound_ = -1;
  bool nitroDriftExit_ = false;
  kovo::SmoothedFloat driftExitBlend_;
  bool ladderActiveLastFrame_ = false;

  // Life and condition.
  int32_t life_ = 100, lifeMax_ = 100;
  float condition_ = 100.0f, conditionMax_ = 100.0f;
  int32_t conditionTimer_ = 0;
  bool conditionDrain_ = true;
  bool damped_ = false;
  bool stopped_ = false;
  bool wrecked_ = false;
  float driftFrictionMultiplier_ = 1.0f, driftFrictionFactor_ = 0.0f;
  bool bodyHeld_ = false;
  int32_t shieldValue_ = 0;
  float shieldRatio_ = 0.0f;

  // States.
  int32_t motionState_ = 0, previousMotionState_ = 0;
  int32_t stateB_ = 0, previousStateB_ = 0;
  int32_t stateC_ = 0, previousStateC_ = 0;
  kovo::math::Vec3 stateChangePosition_;

  // Invulnerability.
  int64_t invulnerableMs_ = 0;
  bool engineClock_ = false;
  int64_t invulnerableStartMs_ = 0;
  bool invulnerablePaused_ = false;
  int64_t pausedElapsedMs_ = 0;
  bool invulnerableNow_ = false;

  // Collisions.
  bool wreckRequest_ = false;
  int32_t wreckReason_ = 0;
  CarEntity* takedownVictim_ = nullptr;
  int64_t msSinceHit_ = 0;
  uint32_t msSinceCollision_ = 0;
  int32_t hitsToWreck_ = 1, hitsTaken_ = 0;
  bool collided_ = false, hitByPlayer_ = false, hitTraffic_ = false;
  std::vector<RacerWreckListener*> listeners_;
  std::array<bool, 3> racerFlags_{};
  std::array<bool, 6> boost_{};

  struct Sensor {
    std::unique_ptr<physics::ShapeDef> def;
    physics::PhysicsShape* shape = nullptr;
    physics::PhysicsCollisionObject* object = nullptr;
    physics::PhysicsFactory* factory = nullptr;
  };
  std::array<Sensor, 2> sensors_;
  std::vector<NearMiss> nearMisses_;
  bool draftingUnbreakable_ = false, draftingBreakable_ = false;

  std::array<CarWheelRecord, kWheelCount> wheels_{};
  kovo::VectorAverager velocityRing_;

  // Voice lines.
  int32_t takedownCount_ = 0;
  int32_t takedownTimerMs_ = 3000;
  int32_t takedownVoice_ = -1;
  int32_t destroyMisses_ = 0;
  int32_t destroyTimerMs_ = 0;
  int32_t destroyVoice_ = -1;

  // Track following.
  float headingErrors_[kHeadingRing] = {};
  uint32_t headingFrame_ = 0;
  int32_t yawTimerMs_ = 0;
  bool sideAssist_ = true;
  float unclampedSteering_ = 0.0f;
  kovo::math::Vec3 firstAim_;

  // Random perks, air and ramp sounds.
  int32_t rageCheckMs_ = 0, pulseCheckMs_ = 0;
  int32_t airSound_ = -1;
  bool onRamp_ = false;
  bool passByEffects_ = true;

  // Drafting.
  float draftCoins_ = 0.0f;
  int32_t draftCount_ = 0;
  int32_t draftCoinConversion_ = 0;
  bool draftTouching_ = false, draftWas_ = false, draftReentered_ = false;
  float draftTimeMs_ = 0.0f, draftSinceContactMs_ = 0.0f;
  int32_t draftChain_ = 1;
  int32_t draftLoop_ = -1;

  int32_t heldLane_ = -1;
  // Set while the narrow rule runs the world's contact pair test (which may call it again).
  bool inPairTest_ = false;

  // Chase camera.
  CarCameraTarget cameraTarget_{*this};
  int32_t landingState_ = 0;
  bool wasInAir_ = false;
  bool justLanded_ = false;
  GameEntity* spawnEntity_ = nullptr;
  GameEntity* secondSpawnEntity_ = nullptr;
  float respawnBodyValue_ = 0.0f;
};

}  // namespace kovo::cars
