#pragma once

// The shared definition record of traffic cars: models, the collision shape and its centre of
// mass, the driving speed, the crash timing and effects, the alert and pass-by values and the
// takedown window. Many traffic cars point at one definition; it is read once at Init.

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/level/game_entity.h"

class TrafficCarDef : public GameEntity {
 public:
  KOVO_TYPE(TrafficCarDef, GameEntity)

  // The sound played when the player overtakes the car, with where and how fast that counts.
  struct PassBy {
    kovo::String sound;
    float radiusSquared = 0.0f;
    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    float minPlayerSpeed = 0.0f;
  };

  explicit TrafficCarDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

  // Reads the keys in their fixed order; an absent centre-of-mass key stops the reading there,
  // leaving every later value at its default.
  void Init() override;

  const kovo::String& GetModel() const { return model_; }
  bool GetUseMultiMaterials() const { return useMultiMaterials_; }
  const MaterialList& GetMaterials() const { return materials_; }
  const kovo::String& GetReflectedModel() const { return reflectedModel_; }
  const MaterialList& GetReflectedMaterials() const { return reflectedMaterials_; }
  const kovo::String& GetShapeDefName() const { return shapeDefName_; }
  float GetMass() const { return mass_; }
  // km/h; negative: a share of the player's speed.
  float GetSpeed() const { return speed_; }
  float GetSpeedPercentage() const { return speedPercentage_; }
  float GetFriction() const { return friction_; }
  bool GetIgnorePlayer() const { return ignorePlayer_; }
  uint32_t GetTimeAfterCrash() const { return timeAfterCrash_; }
  uint32_t GetBlinkingTime() const { return blinkingTime_; }
  bool GetUnbreakable() const { return unbreakable_; }
  int32_t GetUnbreakableCollision() const { return unbreakableCollision_; }
  bool GetLandable() const { return landable_; }
  int32_t GetFrontalCollision() const { return frontalCollision_; }
  int32_t GetSideCollision() const { return sideCollision_; }
  int32_t GetRearCollision() const { return rearCollision_; }
  float GetRearSlowPercentage() const { return rearSlowPercentage_; }
  // Metres.
  float GetWheelBase() const { return wheelBase_; }
  // Metres, in car space: (0, -front, up).
  const kovo::math::Vec3& GetCenterOfMassOffset() const { return centerOfMassOffset_; }
  const kovo::String& GetHitEffectFrontBack() const { return hitEffectFrontBack_; }
  const kovo::String& GetHitEffectSides() const { return hitEffectSides_; }
  float GetAlertArcRadiusSquared() const { return alertArcRadiusSquared_; }
  float GetAlertArcCosine() const { return alertArcCosine_; }
  uint32_t GetAlertFlashTime() const { return alertFlashTime_; }
  bool GetAlertStartWithLightsOn() const { return alertStartWithLightsOn_; }
  // Null when the sound is "none" (in any letter case).
  const PassBy* GetPassBy() const { return passBy_.get(); }
  float GetWheelDiameter() const { return wheelDiameter_; }
  uint32_t GetFrontalDeceleration() const { return frontalDeceleration_; }
  uint32_t GetFrontalDecelerationTime() const { return frontalDecelerationTime_; }
  float GetTakedownSpeedPerc() const { return takedownSpeedPerc_; }
  float GetTakedownSpeedDistance() const { return takedownSpeedDistance_; }
  uint32_t GetTakedownTime() const { return takedownTime_; }

 private:
  void ReadEffectsAndAfter();

  kovo::String model_;
  bool useMultiMaterials_ = false;
  MaterialList materials_;
  kovo::String reflectedModel_;
  bool reflectedUseMultiMaterials_ = false;
  MaterialList reflectedMaterials_;
  kovo::String shapeDefName_;
  float mass_ = 0.0f;
  float speed_ = 0.0f;
  float speedPercentage_ = 0.0f;
  float friction_ = 0.0f;
  bool ignorePlayer_ = false;
  uint32_t timeAfterCrash_ = 0;
  uint32_t blinkingTime_ = 0;
  bool unbreakable_ = false;
  int32_t unbreakableCollision_ = 0;
  bool landable_ = false;
  int32_t frontalCollision_ = 0;
  int32_t sideCollision_ = 0;
  int32_t rearCollision_ = 0;
  float rearSlowPercentage_ = 0.0f;
  float wheelBase_ = 0.0f;
  kovo::math::Vec3 centerOfMassOffset_;
  kovo::String hitEffectFrontBack_;
  kovo::String hitEffectSides_;
  float alertArcRadiusSquared_ = 0.0f;
  float alertArcCosine_ = 0.0f;
  uint32_t alertFlashTime_ = 0;
  bool alertStartWithLightsOn_ = false;
  std::unique_ptr<PassBy> passBy_;
  float wheelDiameter_ = 0.0f;
  uint32_t frontalDeceleration_ = 0;
  uint32_t frontalDecelerationTime_ = 0;
  float takedownSpeedPerc_ = 0.0f;
  float takedownSpeedDistance_ = 0.0f;
  uint32_t takedownTime_ = 0;
};
