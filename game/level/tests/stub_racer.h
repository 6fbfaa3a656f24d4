/*
 * Supplies a concrete RacerEntity with no car, track or physics body behind it, for code that
 * needs a racer to exist but not to drive. The class adds no state of its own: setters and
 * notifications end in empty bodies, so what a test passes to them does not come back from the
 * getters. Functions that report through a pointer leave its target untouched. A test derives from
 * the class, overrides the few answers its code reads and inherits the rest.
 */
#pragma once

// A racer that answers every racer operation with a neutral value (false, 0, null; the pair
// filters keep every pair), for tests of code that holds racers: override what the test needs.

#include "game/level/racer_entity.h"

namespace level_test {

// Each member marked override is checked against RacerEntity, so a changed signature in the base
// stops the tests compiling here instead of leaving a stub that nothing calls.
class StubRacer : public RacerEntity {
 public:
  // The null default lets a test declare a racer as a plain local variable, without loading any
  // records first.
  explicit StubRacer(const orlet::RecordClass* recordClass = nullptr) : RacerEntity(recordClass) {}

  // The one answer taken from the entity itself: it forwards to GetRotation(), so a rotation given
  // to the entity shows here too.
  kovo::math::Quaternion GetRotationValue() const override { return GetRotation(); }
  void SetControlInputB(float) override {}
  void SetSteerInput(float) override {}
  void SetControlInputA(float) override {}
  void SetThrottleInput(float) override {}
  void StartNitro() override {}
  void StopNitro() override {}
  void StopRage() override {}
  void StartLightSpeed() override {}
  void UseFixit() override {}
  void UseWrench() override {}
  void FireElectricPulse() override {}
  void StartRage() override {}
  void StartInvulnerability(float) override {}
  bool IsRageActive() const override { return false; }
  bool IsPulseActive() const override { return false; }
  void SetNodeVisible(const kovo::String&, bool) override {}
  bool HasBoostFlagA() const override { return false; }
  bool HasBoostFlagB() const override { return false; }
  bool HasBoostFlagC() const override { return false; }
  bool HasBoostFlagD() const override { return false; }
  bool HasBoostFlagE() const override { return false; }
  bool HasBoostFlagF() const override { return false; }
  void GiveBoostFlagsAB() override {}
  void GiveBoostFlagD() override {}
  void GiveBoostFlagE() override {}
  void GiveBoostFlagF() override {}
  void SetThrottleLocked(bool) override {}
  void SetWrecked(bool) override {}
  void SetDamped(bool) override {}
  void SetShieldValue(int32_t, float) override {}
  int32_t GetShieldValue() const override { return 0; }
  void SetRacerFlagA(bool) override {}
  bool GetRacerFlagA() const override { return false; }
  void SetBodyContactFlag(bool) override {}
  bool GetBodyContactFlag() const override { return false; }
  void SetKnocksRacers(bool) override {}
  bool GetKnocksRacers() const override { return false; }
  // The value is dropped: after SetLife(3), GetLife() still returns 0. A test that needs a life
  // count overrides the getter.
  void SetLife(int32_t) override {}
  void ResetCondition(float) override {}
  int32_t GetLife() const override { return 0; }
  // The maximum is 0 as well, so code that divides life by it needs an override first; an integer
  // division by zero is undefined.
  int32_t GetLifeMax() const override { return 0; }
  void AddRepairPoints(int32_t) override {}
  void AddNitro(float, bool) override {}
  void ApplySpeedLoss(float) override {}
  // With condition and maximum both 0, a ratio of the two is 0/0, which is NaN in floating point
  // and fails every ordered comparison.
  float GetConditionMax() const override { return 0; }
  float GetCondition() const override { return 0; }
  void SetCondition(float) override {}
  float GetMaxSpeed() const override { return 0; }
  float GetMinSpeed() const override { return 0; }
  float GetBaseSpeed() const override { return 0; }
  void SetBaseSpeed(float) override {}
  void CollectNitroPickup() override {}
  void CollectBigNitroPickup() override {}
  void CollectSmallNitroPickup() override {}
  void CollectFixitPickup() override {}
  void CollectPulsePickup() override {}
  void CollectWrenchPickup() override {}
  void CollectRagePickup() override {}
  void AddFuelPickup() override {}
  void OnSpecialPickup() override {}
  void CountPickup(int32_t) override {}
  void ApplyHitSpeedLoss() override {}
  void AddEnergy(int32_t) override {}
  void AddCash(int32_t) override {}
  // Nothing is written, so the caller's vector keeps its earlier content; initialise it before the
  // call if the test reads it afterwards.
  void GetTrackPoint(kovo::math::Vec3*) const override {}
  void GetTrackPathRotation(kovo::math::Quaternion*) const override {}
  // False comes with both outputs unwritten, the point and the integer alike, so a caller may use
  // them only after a true result.
  bool GetPointAhead(kovo::math::Vec3*, int32_t, float, int32_t*) const override { return false; }
  bool GetPointAheadOnCurrentChunk(kovo::math::Vec3*, float) const override { return false; }
  float GetLaneChangeProgress() const override { return 0; }
  void GetLaneDirection(kovo::math::Vec3*) override {}
  void GetLaneRotation(kovo::math::Quaternion*) const override {}
  bool ComputeLaneFrame(int32_t, kovo::math::Vec3*, int32_t*, float*) override { return false; }
  float GetTrackProgress() const override { return 0; }
  void AdvanceOnTrack(float) override {}
  // A lane change is refused every time, so code that retries until it succeeds would loop without
  // end on this stub.
  bool ChangeLane(int32_t, float, bool) override { return false; }
  void CreateSensors() override {}
  float GetLaneSideRatio() const override { return 0; }
  void RestartAmbientEffect() override {}
  void StopAmbientEffects() override {}
  bool EvaluatePairBroad(kovo::physics::PhysicsObject*, kovo::physics::PhysicsObject*) override { return true; }
  bool EvaluatePairNarrow(kovo::physics::PhysicsObject*, kovo::physics::PhysicsObject*) override { return true; }
  float GetSteerInput() const override { return 0; }
  float GetThrottleInput() const override { return 0; }
  float GetControlInputA() const override { return 0; }
  float GetSteeringAngle() const override { return 0; }
  bool IsBrakingOrDrifting() const override { return false; }
  bool IsReversing() const override { return false; }
  bool IsDrifting() const override { return false; }
  bool IsInAir() const override { return false; }
  bool IsWrecked() const override { return false; }
  bool IsDamped() const override { return false; }
  void ToggleConditionDrain() override {}
  bool IsConditionDrainOn() const override { return false; }
  void GetWreckReason(int32_t*) const override {}
  bool IsFlipped() const override { return false; }
  // Both wheel questions answer false, and so does IsInAir(). Together they describe a car with
  // some wheels down and some up, so a test for a landed or a flying car has to override the
  // matching one.
  bool AllWheelsOnGround() const override { return false; }
  bool AllWheelsInAir() const override { return false; }
  bool HasImpact() const override { return false; }
  bool GetImpactChanges(float*, float*) const override { return false; }
  float GetBodyValueA() const override { return 0; }
  float GetBodyRollAngle() const override { return 0; }
  float GetBodyValueB() const override { return 0; }
  float GetSpeed() const override { return 0; }
  float GetSpecsMaxSpeed() const override { return 0; }
  float GetBodyValueC() const override { return 0; }
  float GetNitroCapacity() const override { return 0; }
  float GetNitroAmount() const override { return 0; }
  void GetCarDimensions(kovo::math::Vec3*) const override {}
  void GetLinearVelocity(kovo::math::Vec3*) const override {}
  void GetAngularVelocity(kovo::math::Vec3*) const override {}
  // Null, like the score keeper and the rigid body below: code under test has to check these
  // pointers or the test has to supply an object.
  kovo::cars::NitroLadder* GetNitroLadder() const override { return nullptr; }
  void GetChassisOffset(kovo::math::Vec3*) const override {}
  int32_t GetHitsLeft() const override { return 0; }
  bool IsDrafting() const override { return false; }
  // The listener is not kept, so it gets no callback from this racer and removing it is equally
  // without effect.
  void AddWreckListener(RacerWreckListener*) override {}
  void RemoveWreckListener(RacerWreckListener*) override {}
  void SetInvincible(bool) override {}
  void MarkHitByPlayer() override {}
  void MarkHitTraffic() override {}
  void PlayDestroyVoice() override {}
  void SetTakedownPartner(RacerEntity*) override {}
  ScoreKeeper* GetScoreKeeperIfPlayer() const override { return nullptr; }
  // The entity does not move: its position and rotation stay as they were before the call.
  void Respawn(const kovo::math::Vec3&, float, int32_t) override {}
  void OnCollision(kovo::physics::PhysicsContactInfo&) override {}
  void OnSensorContact(GameEntity*, kovo::physics::PhysicsObject*, kovo::physics::PhysicsObject*,
                       const kovo::physics::PhysicsContactManifold*) override {}
  // Code that recognises a car by its body in a contact needs a real one here; a derived racer can
  // return a body the test made with the physics factory.
  kovo::physics::PhysicsRigidBody* GetRigidBody() const override { return nullptr; }
  void SetBodyFlag(int32_t) override {}
  int32_t GetBodyFlag() const override { return 0; }
  void ApplyCarPimping() override {}
};

}  // namespace level_test
