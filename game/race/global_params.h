#pragma once

// The level's global tuning record: pickups and perks, magnet and light speed, drift, respawn,
// jump steering and the driving assists, the AI's nitro, takedowns, stunts with their rewards and
// effects, traffic and pickup spawning, lane switching, collision damage, post effects and flares,
// the police chase, the balance mini-game, drafting, car statistics, the boss, the end of a race
// and the gearbox templates. Init
// reads every key into a typed field with its unit conversion; single keys of the live set are
// re-read while the level is edited live. One record per level; a level without one (the
// garage, a test level) leaves the instance null, and readers fall back to neutral values.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/cars/car_tuning.h"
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
  // Stunt effect names and rules, the camera offsets around a stunt, the stunt rewards, the
  // nitro values and the HUD flash durations.
  struct StuntFx {
    kovo::String failedArialParticle;
    kovo::String failedArialAttachNode;
    kovo::String arialParticle;
    kovo::String arialAttachNode;
    kovo::String slideParticleGood;
    kovo::String slideParticleBad;
    kovo::String slideAttachNode;
    kovo::String smokeWheelsLandParticle;
    kovo::String takedownLeftParticle;
    kovo::String takedownRightParticle;
    kovo::String takedownLeftNode;
    kovo::String takedownRightNode;
    kovo::String draftingParticleStart;
    kovo::String draftingNodeStart;
    kovo::String draftingParticleConstant;
    kovo::String draftingNodeConstant;

    int32_t slideDamage = 0;
    int32_t slideCoins = 0;
    int32_t slideCoinsLate = 0;
    int32_t slideCoinsEarly = 0;
    int32_t twoWheelsDamage = 0;
    int32_t twoWheelsCoins = 0;
    int32_t twoWheelsCoinsLate = 0;
    int32_t twoWheelsCoinsEarly = 0;
    int32_t highFlyerMinAirTime = 0;
    int32_t unkeyedAfterHighFlyer = 0;  // set by no key
    uint32_t jumpHigh = 0;
    uint32_t jumpSpace = 75;
    float missingJumpFakeRotation = 0.0f;
    uint32_t jumpGroup = 2000;  // set by no key
    uint32_t twisterSpace = 75;
    uint32_t twisterHigh = 10;
    uint32_t twisterRotations = 2;
    uint32_t threeSixtySpace = 50;
    uint32_t threeSixtyHigh = 2;
    uint32_t threeSixtyGroup = 2000;  // set by no key
    uint32_t barrelRollSpace = 100;
    uint32_t barrelRollHigh = 10;
    uint32_t barrelRollRotations = 1;
    float missingBarrelRollFakeRotation = 0.0f;
    uint32_t flipSpace = 15;
    uint32_t flipHigh = 10;
    uint32_t flipRotations = 1;
    float missingFlipFakeRotation = 0.0f;
    uint32_t comboTime = 0;  // ms
    int32_t unkeyedAfterComboTime = 0;  // set by no key
    uint32_t wrongJumpSpace = 50;
    float wrongJumpHeight = 0.0f;
    int32_t wrongJumpDamage = 0;
    int32_t wrongJumpCoins = 0;

    kovo::math::Vec3 jumpOffsetBefore;
    kovo::math::Vec3 jumpOffsetAfter;
    kovo::math::Vec3 barrelRollOffsetBefore;
    kovo::math::Vec3 barrelRollOffsetAfter;
    kovo::math::Vec3 twisterOffsetBefore;
    kovo::math::Vec3 twisterOffsetAfter;
    kovo::math::Vec3 threeSixtyOffsetBefore;
    kovo::math::Vec3 threeSixtyOffsetAfter;
    kovo::math::Vec3 flipOffsetBefore;
    kovo::math::Vec3 flipOffsetAfter;
    kovo::math::Vec3 wrongJumpOffset;
    kovo::String nearMissEffect;
    kovo::String nearMissEffectAttachNode;
    float afterJumpPercentage = 0.0f;
    float beforeJumpPercentage = 0.0f;
    float afterMinError = 0.0f;
    float beforeMinError = 0.0f;
    kovo::math::Vec3 minWrongJumpOffset;
    float wrongJumpSlowSpeedPercent = 0.0f;

    // Read from the online configuration, but for the slide and two-wheels nitro (level keys).
    StuntRewards rewards;

    float nitroConsumption = 0.0f;
    float nitroConsumptionRatioJumps = 0.0f;
    float nitroCapacity = 0.0f;
    float nitroBestBoost = 0.0f;
    float nitroBestActivation = 0.0f;
    float nitroMedBoost = 0.0f;
    float nitroAccelerationMultiplier = 0.0f;
    float nitroGainCollectibleBig = 0.0f;
    float nitroGainCollectibleSmall = 0.0f;

    // Milliseconds.
    uint32_t outroFadeDuration = 0;
    uint32_t speedTrapFlashDuration = 0;
    uint32_t qteFlashDuration = 0;
  };
  // Particle effect and node names.
  struct EffectParticles {
    kovo::String ambientBeach;
    kovo::String ambientCliff;
    kovo::String ambientFinancial;
    kovo::String ambientHills;
    kovo::String ambientTunnel;
    kovo::String invincibilityParticles;
    kovo::String invincibilityEffectNode;
    kovo::String chaseEndParticles;
    kovo::String chaseEndParticlesNode;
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
  // Paths of the level's post-effect material entities, the road particles and the electric pulse.
  struct PostFxSettings {
    orlet::Path defaultFx;
    orlet::Path nitro;
    orlet::Path lightSpeed;
    orlet::Path quickFix;
    orlet::Path rage;
    orlet::Path wrench;
    orlet::Path emp;
    orlet::Path invincibility;
    orlet::Path missionEndWin;
    orlet::Path missionEndFail;
    kovo::String roadSpeedLeft;
    kovo::String roadSpeedRight;
    kovo::String roadSpeedNitro;
    float roadFrontPos = 0.0f;
    float roadHorizontalPos = 0.0f;
    float roadUpPos = 0.0f;
    float roadFrontPosNitro = 0.0f;
    float roadUpPosNitro = 0.0f;
    float electricPulseCountTime = 0.0f;
    kovo::String electricPulseNode;
    kovo::String electricPulseCount;
    kovo::String electricPulseShot;
  };
  // Particle effect names.
  struct FlareParticles {
    kovo::String nitroLow;
    kovo::String nitroMed;
    kovo::String nitroHigh;
    kovo::String lightSpeed;
    kovo::String rage;
    kovo::String bottomRage;
  };
  struct ChaseParams {
    float warnTrigger = 0.0f;
    float warnMax = 0.0f;
    float boostPoliceDistanceEnable = 0.0f;   // fraction
    float boostPoliceDistanceDisable = 0.0f;  // fraction
    float boostPoliceSpeedIncrease = 0.0f;    // fraction
    float sirenCloseDistance = 0.0f;
    float sirenFarDistance = 0.0f;
    float sirenFadeTime = 0.0f;
    float initialSirenTime = 0.0f;
    float policeDecoSpawn = 0.0f;
    float policeDecoDespawn = 0.0f;  // at least the spawn distance after Init
    float policeDecoFar = 0.0f;
    float policeDecoClose = 0.0f;
    uint32_t lastCallTime = 0;  // ms
    float lastCallThreshold = 0.0f;
    uint32_t resumeChaseTime = 0;         // ms
    uint32_t gracePeriodAfterWreck = 0;  // ms
    float nitroGain = 0.0f;
    float nitroGainExtra = 0.0f;
    float policeFordMondeoLength = 4.8f;
    float policeFordMustangBossLength = 4.81f;
    float policeLamborghiniCountachLength = 4.57f;
  };
  // The balance mini-game of slides and two-wheel stunts.
  struct BalanceParams {
    float slomoRatio = 0.0f;
    float maxTilting = 0.0f;
    uint32_t minPeriod = 0;  // ms
    uint32_t maxPeriod = 0;  // ms
    float minAttraction = 0.0f;
    float maxAttraction = 0.0f;
    float nitroGainInGame = 0.0f;
    float speedLossInGame = 0.0f;
    int32_t carLeaningDelay = 0;
    float carLeaningRandomNoise = 0.0f;
    float redZone = 0.0f;
    float startPerfectSpot = 0.0f;
    uint32_t grindDuration = 0;      // ms
    uint32_t twoWheelsDuration = 0;  // ms
  };
  struct QteParams {
    float speed = 0.0f;
    float maxSpeedPoint = 0.0f;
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
  struct ZoomParams {
    float duringMenu = 0.0f;
    float atGameplay = 0.0f;
  };
  struct MissionDistances {
    float toActivateNitro = 5.0f;
    float toFailMission = 400.0f;
  };
  struct BossParams {
    float maxHealth = 3.0f;
    uint32_t nitroSpeed = 120;
    uint32_t nitroDurationAfterPlayerHit = 10;
    uint32_t nitroDurationIfPlayerAhead = 10;
    uint32_t nitroDurationFightStart = 20;
    uint32_t playerSpeedLossAfterHittingBoss = 50;
    uint32_t playerSpeedLossAfterBossHit = 50;
    uint32_t laneChangingSpeed = 10;
    int32_t respawnDistance = -5;  // the only signed boss value
    uint32_t respawnActivationDistance = 30;
    uint32_t speedLossIfAheadOfPlayer = 80;
    uint32_t speedLossIfAheadOfPlayerDistance = 30;
    uint32_t speedLossIfBreakableHit = 80;
    uint32_t speedLossIfUnbreakableHit = 80;
  };
  // Milliseconds.
  struct EndingParams {
    uint32_t transitionTime = 0;
    uint32_t messageTime = 0;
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
    StuntFx stunt;
    EffectParticles particles;
    SpawnParams spawn;
    LaneSwitchParams laneSwitch;
    CollisionDamage collisionDamage;
    PostFxSettings postFx;
    FlareParticles flares;
    ChaseParams chase;
    BalanceParams balance;
    QteParams qte;
    DraftingParams drafting;
    CarStatParams carStat;
    RunSwitches switches;
    ZoomParams zoom;
    MissionDistances missionDistances;
    BossParams boss;
    EndingParams ending;
  };

  // The inputs of the delta-gravity curve as the record gives them.
  struct JumpInputs {
    float rampAngleDegrees = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float minSpeedKph = 0.0f;
    float maxSpeedKph = 0.0f;
  };

  // The kind of value a key of the table takes (how writers of tuning records encode it).
  enum class KeyKind : uint8_t { kFloat, kInt, kUInt, kBool, kString, kCurve, kPath, kVec3 };
  struct KeyInfo {
    const char* name;
    KeyKind kind;
  };
  // The keys Init reads through its table, in reading order.
  static std::vector<KeyInfo> ListKeys();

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
  const StuntRewards& GetStuntRewards() const { return tuning_.stunt.rewards; }
  const StuntFx& GetStuntFx() const { return tuning_.stunt; }
  const EffectParticles& GetEffectParticles() const { return tuning_.particles; }
  const PostFxSettings& GetPostFxSettings() const { return tuning_.postFx; }
  const FlareParticles& GetFlareParticles() const { return tuning_.flares; }
  const ChaseParams& GetChaseParams() const { return tuning_.chase; }
  const BalanceParams& GetBalanceParams() const { return tuning_.balance; }
  const QteParams& GetQteParams() const { return tuning_.qte; }
  const ZoomParams& GetZoomParams() const { return tuning_.zoom; }
  const MissionDistances& GetMissionDistances() const { return tuning_.missionDistances; }
  const BossParams& GetBossParams() const { return tuning_.boss; }
  const EndingParams& GetEndingParams() const { return tuning_.ending; }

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
  // The race intro's two switches, which the tutorials set: show the intro, and with boost.
  void SetRaceIntro(bool show, bool withBoost) {
    showIntro_ = show;
    introWithBoost_ = withBoost;
  }
  bool IsIntroShown() const { return showIntro_; }
  bool IsIntroWithBoost() const { return introWithBoost_; }
  // The values the car code reads, filled at Init and installed for the cars while this record
  // is the instance.
  const kovo::cars::CarTuning& GetCarTuning() const { return carTuning_; }

  // Lookups by key, for code that names its tuning by key. A key of the table above answers its
  // stored value (percentages as fractions, degrees as radians, as the blocks hold them; whole
  // numbers and flags as numbers); any other key the record's own number. False (value untouched)
  // when neither has the key.
  bool FindValue(const char* key, float* value) const;
  // A curve key evaluated at x: the stored curve, else the record's curve; false without one.
  bool EvaluateCurve(const char* key, float x, float* value) const;
  // Every number of a list key as the record holds it; false when the record has no such key.
  bool FindList(const char* key, std::vector<float>* values) const;

 private:
  void ReadDefaultCar();
  void FillCarTuning();

  static GlobalParams* s_instance;
  bool showIntro_ = true;
  bool introWithBoost_ = true;

  Tuning tuning_;
  std::array<kovo::String, 2> defaultCar_;
  std::vector<kovo::String> tutorialGarageCars_;
  std::array<std::vector<float>, kGearBoxTemplateCount> gearBoxTemplates_;
  kovo::cars::CarTuning carTuning_;
};
