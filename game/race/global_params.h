#pragma once

// The level's global tuning record: pickups and perks, magnet and light speed, drift, respawn,
// jump steering and the driving assists, the AI's nitro, takedowns, traffic and pickup spawning,
// lane switching, collision damage, drafting, car statistics and the gearbox templates. Init
// reads every key into a typed field with its unit conversion; single keys of the live set are
// re-read while the level is edited live. One record per level; a level without one (the
// garage, a test level) leaves the instance null, and readers fall back to neutral values.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/interned_string.h"
#include "game/level/game_entity.h"
#include "game/race/stunt_rewards.h"
#include "libs/orlet/path.h"

class GlobalParams : public GameEntity {
 public:
  KOVO_TYPE(GlobalParams, GameEntity)

  struct PhysicsGlobals {
    float paraboloidDistance = 0.0f;
    float gravity = -10.0f;  // negative: downwards
    float planarGravityFactor = 1.0f;
    kovo::math::Curve extraAdherenceWingForce;
  };
  struct PickupParams {
    uint32_t coinValue = 0;
    std::array<uint32_t, 3> nitroDelays{};
    float nitroTotalPoints = 0.0f;
    int32_t fixitTotalPoints = 0;
    int32_t wrenchTotalPoints = 0;
    float fuelTotalPoints = 0.0f;
    float checkpointTotalPoints = 0.0f;
    int32_t rageChunks = 0;
    float rageDamageModifier = 0.0f;
    float rageDamageReduction = 0.0f;
    float rageActivationTimeBetweenChecks = 0.0f;
    float rageActivationChancePerCheck = 0.0f;
    float pulseActivationTimeBetweenChecks = 0.0f;
    float pulseActivationChancePerCheck = 0.0f;
    std::array<uint32_t, 5> goldenCarPartsTiers{};
    kovo::String freemiumCoinPickupParticle;
  };
  struct MagnetParams {
    float magnetDistance = 0.0f;
    float magnetAttractionFactor = 0.0f;
    uint32_t coinMultiplierFactor = 0;
    uint32_t lightSpeedChunks = 0;
    bool lightSpeedEnableChangeLane = false;
    float lightSpeedKph = 0.0f;
    float carPimpingExtraSpeed = 0.0f;
    float carPimpingExtraAccel = 0.0f;
    float carPimpingExtraNitroCapacity = 0.0f;
    uint32_t invincibilityDuration = 0;
    float invincibilitySlomoRatio = 0.0f;  // fraction
    uint32_t invincibilitySlomoDelay = 0;
    uint32_t invincibilitySlomoDuration = 0;
    float comboTimeExtenderRatio = 0.0f;  // fraction
  };
  struct DriftParams {
    uint32_t enterDelay = 0;
    uint32_t exitDelay = 0;
    float minSpeedKph = 0.0f;
    float enterThreshold = 0.0f;  // fraction
    float exitThreshold = 0.0f;   // fraction
    float maxForcedAngle = 0.0f;  // radians
    float exitWithNitroChassisForceMultiplier = 0.0f;
    float exitWithNitroWheelsFrictionMultiplier = 0.0f;
    kovo::math::Curve forcedAngle;
    kovo::math::Curve torqueMultiplier;
    kovo::math::Curve angleToTargetSpeed;
  };
  // Milliseconds.
  struct RespawnParams {
    uint32_t wreckedTimeBeforeRespawn = 0;
    uint32_t corruptedStateTimeBeforeRespawn = 0;
    uint32_t airTimeBeforeRespawn = 0;
    uint32_t stoppedTimeBeforeRespawn = 0;
    uint32_t invulnerabilityDuration = 0;
  };
  struct JumpSteeringParams {
    float wreckedMinRelativeSpeed = 0.0f;
    float yawSpeed = 0.0f;
    float barrelRollPitchCorrectionSpeedDegrees = 0.0f;
    float maxRoll = 0.0f;
  };
  struct DrivingAssistParams {
    // The change of gravity (y) by take-off speed (x, km/h) that lands a jump at its distance.
    kovo::math::Curve deltaGravity;
    float minSpeedToAssistJumpKph = 0.0f;
    float minHeightToConsiderAsJump = 0.0f;
    float jumpHelperStrength = 0.0f;           // fraction
    float maxAngSpeedToEnableJumpHelper = 0.0f;  // radians per second
    float minFallingSpeedToAssistLandingKmh = 0.0f;
    float landingHelperStrength = 0.0f;  // fraction
    uint32_t landingHelperDuration = 0;
    float minSpeedToAssistCollisionKph = 0.0f;
    float collisionHelperStrength = 0.0f;  // fraction
    uint32_t collisionHelperStrengthDuration = 0;
    float minSpeedToAssistRampKph = 0.0f;
    float minSpeedToAssistGroundSpinKph = 80.0f;
    float spinMaxAngularToSurfaceDeviation = 0.349066f;    // radians
    float spinMaxUpToAngularDeviation = 0.174533f;         // radians
    float spinMaxAngularToSurfaceCorrectionSpeed = 0.785398f;  // radians per second
    float spinMaxUpToAngularCorrectionSpeed = 0.785398f;       // radians per second
    float spinMaxTimeFromLastDriftStart = 0.25f;               // seconds
  };
  struct AIParams {
    float agresivityDistance = 0.0f;
    float teleportMinDistance = 200.0f;
    float teleportRecoverDistance = 30.0f;
    float nitroGainRate = 75.0f;
    uint32_t nitroCurvatureThreshold = 30;
    uint32_t nitroCurvatureLookahead = 3;
    uint32_t collectibleTokenTime = 5;
  };
  struct TakedownParams {
    float deltaKm = 40.0f;
    float minSpeedFactor = 0.8f;  // fraction
    float speedRatio = 0.1f;      // fraction
    uint32_t delay = 100;
    uint32_t duration = 1000;
    uint32_t cameraLookatTransition = 100;
    uint32_t cameraLookatDuration = 100;
    uint32_t lutDelayIn = 100;
    uint32_t lutDelayOut = 100;
    bool enableMicroPause = false;
    float microPauseRatio = 0.0f;  // fraction
    uint32_t microPauseDelay = 0;
    uint32_t microPauseDuration = 0;
    kovo::String extraEffect;
    kovo::String extraEffectNode;
  };
  struct SpawnParams {
    uint32_t chunksWithoutTraffic = 0;
    float minDistanceWithoutEntities = 0.0f;
    // Percentages, kept in this order.
    uint32_t fixitPercent = 0;
    uint32_t epPercent = 0;
    uint32_t nitroPercent = 0;
    uint32_t ragePercent = 0;
  };
  struct LaneSwitchParams {
    kovo::math::Curve kp;
    kovo::math::Curve ki;
    kovo::math::Curve kd;
    kovo::math::Curve angleLength;
    kovo::math::Curve predictionLength;
    float stabilizeMaxAngleVelocity = 0.0f;
    float stabilizeMinSpeedKph = 0.0f;
    float stabilizeMaxSteeringAngle = 0.0f;
  };
  struct CollisionDamage {
    int32_t frontal = 0;
    int32_t side = 0;
  };
  struct DraftingParams {
    float safeTime = 0.0f;
    float distance = 0.0f;
    float coinsPerSecond = 0.0f;
    float coinConversion = 0.0f;
    int32_t level = 0;
  };
  struct CarStatParams {
    float accelerationWait = 0.0f;
    float respawnSpeedPercent = 0.0f;
    float minSpeedPercent = 0.0f;
    std::vector<float> accelerationUpgradesSlowdown;  // fractions
  };
  // Set by no key: the first two start at 0, the last two at 1.
  struct RunSwitches {
    std::array<uint8_t, 4> bytes{0, 0, 1, 1};
  };

  // Every block, in record order.
  struct Tuning {
    PhysicsGlobals physics;
    PickupParams pickup;
    MagnetParams magnet;
    DriftParams drift;
    RespawnParams respawn;
    JumpSteeringParams jumpSteering;
    DrivingAssistParams assist;
    AIParams ai;
    TakedownParams takedown;
    SpawnParams spawn;
    LaneSwitchParams laneSwitch;
    CollisionDamage collisionDamage;
    // Read from the online configuration, but for the slide and two-wheels nitro (level keys).
    StuntRewards stuntRewards;
    DraftingParams drafting;
    CarStatParams carStat;
    RunSwitches switches;
  };

  // The inputs of the delta-gravity curve as the record gives them.
  struct JumpInputs {
    float rampAngleDegrees = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float minSpeedKph = 0.0f;
    float maxSpeedKph = 0.0f;
  };

  static constexpr size_t kGearBoxTemplateCount = 11;
  static const char* const kGearBoxTemplateKeys[kGearBoxTemplateCount];

  explicit GlobalParams(const orlet::RecordClass* recordClass);
  ~GlobalParams() override;

  // The level's record, or null when the level has none.
  static GlobalParams* GetInstance() { return s_instance; }

  void Init() override;
  // Resolves the default car and the tutorial garage cars.
  void Start() override;
  // Re-reads one key of the live set (letter case ignored); other names change nothing.
  void OnParamChanged(const kovo::String& name) override;

  // Sixteen keys: (0, 0), then take-off speeds from the minimum to 500 km/h in fourteen steps
  // against the gravity change y that lands a jump off a ramp of that angle at its distance
  // (from the minimum distance at the minimum speed to the maximum at the maximum speed).
  // gravity is negative. Equal speeds give the step of the limit; a distance that is not
  // positive gives y = 0.
  static kovo::math::Curve BuildDeltaGravityCurve(const JumpInputs& inputs, float gravity);

  const Tuning& GetTuning() const { return tuning_; }
  const PickupParams& GetPickupParams() const { return tuning_.pickup; }
  const MagnetParams& GetMagnetParams() const { return tuning_.magnet; }
  const DriftParams& GetDriftParams() const { return tuning_.drift; }
  const RespawnParams& GetRespawnParams() const { return tuning_.respawn; }
  const JumpSteeringParams& GetJumpSteeringParams() const { return tuning_.jumpSteering; }
  const DrivingAssistParams& GetDrivingAssistParams() const { return tuning_.assist; }
  const AIParams& GetAIParams() const { return tuning_.ai; }
  const TakedownParams& GetTakedownParams() const { return tuning_.takedown; }
  const DraftingParams& GetDraftingParams() const { return tuning_.drafting; }
  const CarStatParams& GetCarStatParams() const { return tuning_.carStat; }
  const CollisionDamage& GetCollisionDamage() const { return tuning_.collisionDamage; }
  const StuntRewards& GetStuntRewards() const { return tuning_.stuntRewards; }

  float GetParaboloidDistance() const { return tuning_.physics.paraboloidDistance; }
  float GetGravity() const { return tuning_.physics.gravity; }
  float GetPlanarGravityFactor() const { return tuning_.physics.planarGravityFactor; }
  float GetExtraAdherenceWingForce(float x) const { return tuning_.physics.extraAdherenceWingForce.Evaluate(x); }
  // The default car's entity name, then its car name.
  const std::array<kovo::String, 2>& GetDefaultCar() const { return defaultCar_; }
  const std::vector<kovo::String>& GetTutorialGarageCars() const { return tutorialGarageCars_; }
  uint32_t GetChunksWithoutTraffic() const { return tuning_.spawn.chunksWithoutTraffic; }
  float GetMinDistanceWithoutEntities() const { return tuning_.spawn.minDistanceWithoutEntities; }
  uint32_t GetFixitPercent() const { return tuning_.spawn.fixitPercent; }
  uint32_t GetEpPercent() const { return tuning_.spawn.epPercent; }
  uint32_t GetNitroPercent() const { return tuning_.spawn.nitroPercent; }
  uint32_t GetRagePercent() const { return tuning_.spawn.ragePercent; }
  // The five lane-switch curves at x: kp, ki, kd, angle length, prediction length.
  void GetSwitchingLanePid(float x, float& kp, float& ki, float& kd, float& angleLength, float& predictionLength) const;
  void GetStabilizeCarParams(float& maxAngleVelocity, float& minSpeedKph, float& maxSteeringAngle) const;
  // The template's gear list; an index outside 0..10 (it comes from car definitions) gives an
  // empty list.
  const std::vector<float>& GetGearBoxTemplate(int32_t index) const;
  bool IsSecondSwitchOn() const { return tuning_.switches.bytes[1] != 0; }

 private:
  void ReadDefaultCar();

  static GlobalParams* s_instance;

  Tuning tuning_;
  std::array<kovo::String, 2> defaultCar_;
  std::vector<kovo::String> tutorialGarageCars_;
  std::array<std::vector<float>, kGearBoxTemplateCount> gearBoxTemplates_;
};
