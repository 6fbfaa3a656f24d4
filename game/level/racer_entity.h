#pragma once

// The abstract interface of everything that races on the track. Callers outside the car code
// (controllers, the chunk sequencer, breakables, cameras, the race code, scripts) hold a racer
// through it. It carries the racer's place on the track, its lane-change state and a few shared
// values the concrete racer keeps up to date; every operation is supplied by the concrete racer
// (CarEntity, completed by the drawn car).

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "game/level/game_entity.h"

namespace kovo::physics {
class PhysicsObject;
class PhysicsRigidBody;
struct PhysicsContactInfo;
struct PhysicsContactManifold;
}  // namespace kovo::physics

namespace kovo::cars {
class NitroLadder;
}  // namespace kovo::cars

class RacerEntity;
class ScoreKeeper;

// A place on the track: the chunk (by global index), the lane slot, the segment of that lane's
// path, the parameter within the segment and the distance covered on the chunk.
struct TrackPosition {
  int32_t chunk = -1;  // -1: not on the track yet
  int32_t reserved = -1;
  int32_t lane = 4;
  int32_t segment = 0;
  float t = 0.0f;
  float distance = 0.0f;
};

// Why a car was wrecked.
enum WreckReason : int32_t {
  kWreckNone = 0,
  kWreckCrash = 1,    // crashed into something
  kWreckFlipped = 2,  // flipped or landed on its roof
  kWreckPushed = 3,   // pushed by another racer
};

// Told about a racer's wreck and the events of its update. Held by pointer, not owned; a
// listener may remove itself (or another) from inside any call.
class RacerWreckListener {
 public:
  virtual ~RacerWreckListener() = default;
  virtual void OnWrecked(RacerEntity* racer, int32_t reason) { (void)racer, (void)reason; }
  virtual void OnDriftChanged(RacerEntity* racer, bool drifting) { (void)racer, (void)drifting; }
  virtual void OnBodyHoldChanged(RacerEntity* racer, bool held) { (void)racer, (void)held; }
  virtual void OnTakedown(RacerEntity* racer, RacerEntity* victim) { (void)racer, (void)victim; }
  virtual void OnHitTraffic(RacerEntity* racer) { (void)racer; }
  virtual void OnHitByPlayer(RacerEntity* racer) { (void)racer; }
  virtual void OnCollision(RacerEntity* racer) { (void)racer; }
};

class RacerEntity : public GameEntity {
 public:
  KOVO_TYPE(RacerEntity, GameEntity)
  RacerEntity* CastTo(kovo::TypeId id) override { return IsKindOf(id) ? this : nullptr; }

  // The class key racers answer as their class name; the collision code recognises them by it.
  static const kovo::String& GetRacerClassKey();

  explicit RacerEntity(const orlet::RecordClass* recordClass);
  ~RacerEntity() override;

  kovo::math::Quaternion GetRotationValue() const override = 0;

  // Driving inputs.
  virtual void SetControlInputB(float value) = 0;
  virtual void SetSteerInput(float value) = 0;
  virtual void SetControlInputA(float value) = 0;
  virtual void SetThrottleInput(float value) = 0;

  // Nitro, rage and boosts.
  virtual void StartNitro() = 0;
  virtual void StopNitro() = 0;
  virtual void StopRage() = 0;
  virtual void StartLightSpeed() = 0;
  virtual void UseFixit() = 0;
  virtual void UseWrench() = 0;
  virtual void FireElectricPulse() = 0;
  virtual void StartRage() = 0;
  virtual void StartInvulnerability(float ms) = 0;
  virtual bool IsRageActive() const = 0;
  virtual bool IsPulseActive() const = 0;
  virtual void SetNodeVisible(const kovo::String& nodeName, bool visible) = 0;
  virtual bool HasBoostFlagA() const = 0;
  virtual bool HasBoostFlagB() const = 0;
  virtual bool HasBoostFlagC() const = 0;
  virtual bool HasBoostFlagD() const = 0;
  virtual bool HasBoostFlagE() const = 0;
  virtual bool HasBoostFlagF() const = 0;
  virtual void GiveBoostFlagsAB() = 0;
  virtual void GiveBoostFlagD() = 0;
  virtual void GiveBoostFlagE() = 0;
  virtual void GiveBoostFlagF() = 0;
  virtual void SetThrottleLocked(bool locked) = 0;

  // Damage, condition and life.
  virtual void SetWrecked(bool wrecked) = 0;
  virtual void SetDamped(bool damped) = 0;
  virtual void SetShieldValue(int32_t value, float ratio) = 0;
  virtual int32_t GetShieldValue() const = 0;
  virtual void SetRacerFlagA(bool value) = 0;
  virtual bool GetRacerFlagA() const = 0;
  virtual void SetBodyContactFlag(bool value) = 0;
  virtual bool GetBodyContactFlag() const = 0;
  virtual void SetKnocksRacers(bool value) = 0;
  virtual bool GetKnocksRacers() const = 0;
  virtual void SetLife(int32_t life) = 0;
  virtual void ResetCondition(float condition) = 0;
  virtual int32_t GetLife() const = 0;
  virtual int32_t GetLifeMax() const = 0;
  virtual void AddRepairPoints(int32_t points) = 0;
  // A share of the nitro capacity (percent; negative fills the tank); force adds while nitro burns.
  virtual void AddNitro(float percent, bool force) = 0;
  // Lowers the speed limit by a fraction of the maximum speed.
  virtual void ApplySpeedLoss(float fraction) = 0;
  virtual float GetConditionMax() const = 0;
  virtual float GetCondition() const = 0;
  virtual void SetCondition(float condition) = 0;

  // Speeds (km/h).
  virtual float GetMaxSpeed() const = 0;
  virtual float GetMinSpeed() const = 0;
  virtual float GetBaseSpeed() const = 0;
  virtual void SetBaseSpeed(float speed) = 0;

  // Pickups and race effects.
  virtual void CollectNitroPickup() = 0;
  virtual void CollectBigNitroPickup() = 0;
  virtual void CollectSmallNitroPickup() = 0;
  virtual void CollectFixitPickup() = 0;
  virtual void CollectPulsePickup() = 0;
  virtual void CollectWrenchPickup() = 0;
  virtual void CollectRagePickup() = 0;
  virtual void AddFuelPickup() = 0;
  virtual void OnSpecialPickup() = 0;
  virtual void CountPickup(int32_t kind) = 0;
  virtual void ApplyHitSpeedLoss() = 0;
  virtual void AddEnergy(int32_t energy) = 0;
  virtual void AddCash(int32_t cash) = 0;

  // Track, lanes and motion. Angles are the lane's Euler angles.
  virtual void GetTrackPoint(kovo::math::Vec3* point) const = 0;
  virtual void GetTrackPathRotation(kovo::math::Quaternion* rotation) const = 0;
  // The world point distance ahead (behind when negative) on a lane, crossing chunks; false
  // when the track does not reach there.
  virtual bool GetPointAhead(kovo::math::Vec3* point, int32_t lane, float distance, int32_t* chunk) const = 0;
  virtual bool GetPointAheadOnCurrentChunk(kovo::math::Vec3* point, float distance) const = 0;
  virtual float GetLaneChangeProgress() const = 0;
  virtual void GetLaneDirection(kovo::math::Vec3* angles) = 0;
  virtual void GetLaneRotation(kovo::math::Quaternion* rotation) const = 0;
  // The lane angles at the car's position on a lane of its chunk; false without that lane.
  virtual bool ComputeLaneFrame(int32_t lane, kovo::math::Vec3* angles, int32_t* segment, float* t) = 0;
  virtual float GetTrackProgress() const = 0;
  virtual void AdvanceOnTrack(float distance) = 0;
  // direction 0 towards lower lanes, 1 towards higher; false when refused.
  virtual bool ChangeLane(int32_t direction, float span, bool force) = 0;
  virtual void CreateSensors() = 0;
  virtual float GetLaneSideRatio() const = 0;
  virtual void RestartAmbientEffect() = 0;
  virtual void StopAmbientEffects() = 0;

  // The car's contact filters, called by the level collision filter.
  virtual bool EvaluatePairBroad(kovo::physics::PhysicsObject* body, kovo::physics::PhysicsObject* partner) = 0;
  virtual bool EvaluatePairNarrow(kovo::physics::PhysicsObject* bodyA, kovo::physics::PhysicsObject* bodyB) = 0;

  // Inputs and driving state.
  virtual float GetSteerInput() const = 0;
  virtual float GetThrottleInput() const = 0;
  virtual float GetControlInputA() const = 0;
  virtual float GetSteeringAngle() const = 0;
  virtual bool IsBrakingOrDrifting() const = 0;
  virtual bool IsReversing() const = 0;
  virtual bool IsDrifting() const = 0;
  virtual bool IsInAir() const = 0;
  virtual bool IsWrecked() const = 0;
  virtual bool IsDamped() const = 0;
  virtual void ToggleConditionDrain() = 0;
  virtual bool IsConditionDrainOn() const = 0;
  virtual void GetWreckReason(int32_t* reason) const = 0;
  virtual bool IsFlipped() const = 0;
  virtual bool AllWheelsOnGround() const = 0;
  virtual bool AllWheelsInAir() const = 0;
  virtual bool HasImpact() const = 0;
  virtual bool GetImpactChanges(float* linear, float* angular) const = 0;

  // The physics body.
  virtual float GetBodyValueA() const = 0;
  virtual float GetBodyRollAngle() const = 0;
  virtual float GetBodyValueB() const = 0;
  virtual float GetSpeed() const = 0;
  virtual float GetSpecsMaxSpeed() const = 0;
  virtual float GetBodyValueC() const = 0;
  virtual float GetNitroCapacity() const = 0;
  virtual float GetNitroAmount() const = 0;
  virtual void GetCarDimensions(kovo::math::Vec3* size) const = 0;
  virtual void GetLinearVelocity(kovo::math::Vec3* velocity) const = 0;
  virtual void GetAngularVelocity(kovo::math::Vec3* velocity) const = 0;
  // Null without a drive module.
  virtual kovo::cars::NitroLadder* GetNitroLadder() const = 0;
  virtual void GetChassisOffset(kovo::math::Vec3* offset) const = 0;
  virtual int32_t GetHitsLeft() const = 0;
  virtual bool IsDrafting() const = 0;

  // Wrecks, takedowns and collisions.
  virtual void AddWreckListener(RacerWreckListener* listener) = 0;
  virtual void RemoveWreckListener(RacerWreckListener* listener) = 0;
  virtual void SetInvincible(bool invincible) = 0;
  virtual void MarkHitByPlayer() = 0;
  virtual void MarkHitTraffic() = 0;
  // The car's "destroy" voice line (a breakable it broke).
  virtual void PlayDestroyVoice() = 0;
  // The partner the wreck listeners hear of as taken down at the car's next update (a breakable's
  // explosion names the car itself).
  virtual void SetTakedownPartner(RacerEntity* partner) = 0;
  // The race's score keeper for the player's car, null otherwise.
  virtual ScoreKeeper* GetScoreKeeperIfPlayer() const = 0;
  // Puts the car back on the track at a position with the lane's rotation and a speed (km/h).
  virtual void Respawn(const kovo::math::Vec3& position, float speed, int32_t invulnerableMs) = 0;
  virtual void OnCollision(kovo::physics::PhysicsContactInfo& contact) = 0;
  // A contact of one of the car's sensors or bodies (a or b) with an entity's object, from the
  // level's contact pass; contact holds the pair's points (null when they are not known).
  virtual void OnSensorContact(GameEntity* entity, kovo::physics::PhysicsObject* a, kovo::physics::PhysicsObject* b,
                               const kovo::physics::PhysicsContactManifold* contact) = 0;
  virtual kovo::physics::PhysicsRigidBody* GetRigidBody() const = 0;
  virtual void SetBodyFlag(int32_t flag) = 0;
  virtual int32_t GetBodyFlag() const = 0;
  virtual void ApplyCarPimping() = 0;

  // What the level's frame asks of the focused car (the drawn car answers; a racer without a
  // drawn body answers these defaults): the radial blur's suppression, gear and boost, and the
  // ground plane the shadow pass darkens.
  virtual bool IsRadialBlurSuppressed() const { return false; }
  virtual bool IsInGear() const { return true; }
  // The vehicle simulation's value that fades the blur while out of gear.
  virtual float GetGearShiftValue() const { return 0.0f; }
  virtual float GetCurrentBoost() const { return 0.0f; }
  // The plane n·x + d = 0 under the car as (nx, ny, nz, d); false when there is none.
  virtual bool GetGroundPlane(float plane[4]) const {
    (void)plane;
    return false;
  }
  // The car's drawn model, for the level's reflection and particle passes; null without one.
  virtual kovo::scene::Model* GetRenderModel() const { return nullptr; }

  // The shared racer state, kept up to date by the concrete racer.
  TrackPosition& GetTrackPosition() { return position_; }
  const TrackPosition& GetTrackPosition() const { return position_; }
  TrackPosition& GetTargetPosition() { return target_; }
  const TrackPosition& GetTargetPosition() const { return target_; }
  int32_t GetLaneChangeDirection() const { return laneChangeDirection_; }
  // The track distance of the running lane change; 0 when none runs.
  float GetActiveLaneChangeSpan() const { return laneChangeSpan_; }
  bool IsLaneSwapped() const { return laneSwapped_; }
  bool IsPlayer() const { return player_; }
  void SetPlayer(bool player) { player_ = player; }
  float GetOnAir() const { return onAir_; }
  void SetOnAir(float value) { onAir_ = value; }
  // Chunks passed and the chunk counters since the race start.
  int32_t GetChunksPassed() const { return chunksPassed_; }
  int32_t GetChunkCounter() const { return chunkCounter_; }
  float GetProgressBase() const { return progressBase_; }
  float GetProgressOnChunk() const { return progressOnChunk_; }

 protected:
  TrackPosition position_;
  TrackPosition target_;
  int32_t laneChangeDirection_ = 0;  // 0 towards lower lanes, 1 towards higher
  float laneChangeProgress_ = 0.0f;
  float laneChangePreviousProgress_ = 0.0f;
  float laneChangeSpan_ = 0.0f;  // 0: no change in progress
  bool laneChangeStarted_ = false;
  bool laneSwapped_ = false;
  // The track progress is the sum of the two.
  float progressBase_ = 0.0f;
  float progressOnChunk_ = 0.0f;
  int32_t chunksPassed_ = 0;
  int32_t chunkCounter_ = 0;
  float onAir_ = 0.0f;
  bool player_ = false;
  // Used by the drawn car.
  kovo::SmoothedFloat visualBlendA_{0.0f, 1000};
  kovo::SmoothedFloat visualBlendB_{0.0f, 1000};
  float visualValueA_ = -1.0f;
  float visualValueB_ = -1.0f;
};
