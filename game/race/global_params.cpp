/*
 * Loads the game-wide tuning record into typed fields and serves it to the race code. A table,
 * kKeys, pairs each plainly read key with a Tuning field, a conversion and the name a live edit
 * refreshes it under; reading, live refresh, key listing and lookup by name all run over that one
 * table. Init reads the table, builds the values that need more than a plain read, and last copies
 * a subset into the car tuning that the cars use. Start resolves the default car and the garage
 * names. s_instance follows the newest record.
 */
#include "game/race/global_params.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "game/cars/car_def_entity.h"
#include "game/online/online_game_config.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

// Points to the record constructed last; it is not an owning pointer.
GlobalParams* GlobalParams::s_instance = nullptr;

// The position in this list is the template index used by gearBoxTemplates_, by the car tuning's
// gearTemplates and by GetGearBoxTemplate, so reordering the names changes which gears a car gets.
// The index is not the number in the name: index 4 is "GearBoxTemplate-5-Medium".
const char* const GlobalParams::kGearBoxTemplateKeys[kGearBoxTemplateCount] = {
    "GearBoxTemplate-1",        "GearBoxTemplate-2-Short", "GearBoxTemplate-2-Medium", "GearBoxTemplate-2-Long",
    "GearBoxTemplate-5-Medium", "GearBoxTemplate-6-Short", "GearBoxTemplate-6-Medium", "GearBoxTemplate-6-Long",
    "GearBoxTemplate-7-Short",  "GearBoxTemplate-7-Medium", "GearBoxTemplate-7-Long"};

namespace {

using kovo::String;
using Tuning = GlobalParams::Tuning;

// Shares its name with Convert::kDegToRad. The KEY macros put Convert:: in front of their
// argument, so table rows name the enumerator and plain code gets this factor.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// What happens to a value after it is read.
enum class Convert : uint8_t {
  // Also the right choice for every field that is not a float, since ReadKey converts only float
  // fields and would ignore another value.
  kNone,
  kPercent,      // x 0.01
  kDegToRad,     // degrees (or per second) to radians
  kMsToSeconds,  // x 0.001
  // Same arithmetic as kPercent, but the record is asked for an unsigned value instead of a float:
  // 75 is stored as 0.75. ListKeys reports such a key as unsigned for the same reason.
  kUIntPercent,  // a whole-number percentage read as unsigned, stored as a float fraction
};

using FieldRef = std::variant<float*, int32_t*, uint32_t*, bool*, String*, kovo::math::Curve*, orlet::Path*,
                              kovo::math::Vec3*>;

// One row of the key table. To add a plainly read key, add its Tuning field and one row; Init,
// ListKeys, FindValue and EvaluateCurve then pick it up.
struct KeyEntry {
  const char* key;
  // Returns a typed pointer to the row's field inside the Tuning it is given. A function is used
  // rather than an offset or member pointer because the fields sit in nested structs and arrays
  // and differ in type. It works on any Tuning, such as the scratch one in ListKeys.
  FieldRef (*field)(Tuning&);
  Convert convert;
  // The name a live edit refreshes the key under; null when the key is not refreshed.
  const char* refreshName;
};

// The lambda captures nothing, so it converts to the plain function pointer KeyEntry holds and the
// table needs no allocation. With live true the key is refreshed under its own name; with false
// refreshName is null and OnParamChanged passes the row by.
#define KEY(name, member, convert, live) \
  KeyEntry { name, [](Tuning& t) { return FieldRef(&t.member); }, Convert::convert, (live) ? name : nullptr }
// A key refreshed only under another name.
#define KEY_REFRESHED_AS(name, member, convert, alias) \
  KeyEntry { name, [](Tuning& t) { return FieldRef(&t.member); }, Convert::convert, alias }

// Every plainly read key, in the order Init reads them.
const KeyEntry kKeys[] = {
    KEY("ParaboloidDistance", physics.paraboloidDistance, kNone, false),
    KEY("PlanarGravityPercent", physics.planarGravityFactor, kPercent, false),
    KEY("ExtraAdherenceWingForceCurve", physics.extraAdherenceWingForce, kNone, false),

    KEY("CoinValue", pickup.coinValue, kNone, false),
    KEY("NitroTotalPoints", pickup.nitroTotalPoints, kNone, false),
    KEY("FixitTotalPoints", pickup.fixitTotalPoints, kNone, false),
    KEY("WrenchTotalPoints", pickup.wrenchTotalPoints, kNone, false),
    KEY("FuelTotalPoints", pickup.fuelTotalPoints, kNone, false),
    KEY("CheckpointTotalPoints", pickup.checkpointTotalPoints, kNone, false),
    KEY("RageChunks", pickup.rageChunks, kNone, false),
    KEY("RageDamageModifier", pickup.rageDamageModifier, kNone, false),
    KEY("RageDamageReduction", pickup.rageDamageReduction, kNone, false),
    KEY("RageRandomActivationPerk_TimeBetweenChecks", pickup.rageActivationTimeBetweenChecks, kNone, false),
    KEY("RageRandomActivationPerk_ChancePerCheck", pickup.rageActivationChancePerCheck, kNone, false),
    KEY("PulseRandomActivationPerk_TimeBetweenChecks", pickup.pulseActivationTimeBetweenChecks, kNone, false),
    KEY("PulseRandomActivationPerk_ChancePerCheck", pickup.pulseActivationChancePerCheck, kNone, false),
    KEY("GoldenCarPartsTier1", pickup.goldenCarPartsTiers[0], kNone, false),
    KEY("GoldenCarPartsTier2", pickup.goldenCarPartsTiers[1], kNone, false),
    KEY("GoldenCarPartsTier3", pickup.goldenCarPartsTiers[2], kNone, false),
    KEY("GoldenCarPartsTier4", pickup.goldenCarPartsTiers[3], kNone, false),
    KEY("GoldenCarPartsTier5", pickup.goldenCarPartsTiers[4], kNone, false),
    KEY("FreemiumCoinPickupPS", pickup.freemiumCoinPickupParticle, kNone, false),

    KEY("MagnetDistance", magnet.magnetDistance, kNone, true),
    KEY("MagnetAttractionFactor", magnet.magnetAttractionFactor, kNone, true),
    KEY("CoinMultiplierFactor", magnet.coinMultiplierFactor, kNone, false),
    KEY("LightSpeedChunks", magnet.lightSpeedChunks, kNone, false),
    KEY("LightSpeedEnableChangeLane", magnet.lightSpeedEnableChangeLane, kNone, false),
    KEY("LightSpeedKpH", magnet.lightSpeedKph, kNone, false),
    KEY("CarPimpingExtraSpeed", magnet.carPimpingExtraSpeed, kNone, false),
    KEY("CarPimpingExtraAccel", magnet.carPimpingExtraAccel, kNone, false),
    KEY("CarPimpingExtraNitroCapacity", magnet.carPimpingExtraNitroCapacity, kNone, false),
    KEY("InvincibilityDuration", magnet.invincibilityDuration, kNone, false),
    KEY("InvincibilitySlomoRatio", magnet.invincibilitySlomoRatio, kPercent, false),
    KEY("InvincibilitySlomoDelay", magnet.invincibilitySlomoDelay, kNone, false),
    KEY("InvincibilitySlomoDuration", magnet.invincibilitySlomoDuration, kNone, false),
    KEY("ComboTimeExtenderRatio", magnet.comboTimeExtenderRatio, kPercent, false),

    KEY("DriftEnterDelay", drift.enterDelay, kNone, false),
    KEY("DriftExitDelay", drift.exitDelay, kNone, false),
    KEY("DriftMinSpeedKpH", drift.minSpeedKph, kNone, false),
    KEY("DriftEnterThresholdPercent", drift.enterThreshold, kPercent, false),
    KEY("DriftExitThresholdPercent", drift.exitThreshold, kPercent, false),
    KEY("DriftMaxForcedAngle", drift.maxForcedAngle, kDegToRad, false),
    KEY("DriftExitWithNitroChassisForceMultiplier", drift.exitWithNitroChassisForceMultiplier, kNone, false),
    KEY("DriftExitWithNitroWheelsFrictionMultiplier", drift.exitWithNitroWheelsFrictionMultiplier, kNone, false),
    KEY("DriftForcedAngleCurve", drift.forcedAngle, kNone, false),
    KEY("DriftTorqueMultiplier", drift.torqueMultiplier, kNone, false),
    KEY("DriftAngleToTargetSpeed", drift.angleToTargetSpeed, kNone, false),

    KEY("WreckedTimeBeforeRespawn", respawn.wreckedTimeBeforeRespawn, kNone, false),
    KEY("CorruptedStateTimeBeforeRespawn", respawn.corruptedStateTimeBeforeRespawn, kNone, false),
    KEY("AirTimeBeforeRespawn", respawn.airTimeBeforeRespawn, kNone, false),
    KEY("StoppedTimeBeforeRespawn", respawn.stoppedTimeBeforeRespawn, kNone, false),
    KEY("InvulnerabilityDuration", respawn.invulnerabilityDuration, kNone, false),

    KEY("WreckedMinRelativeSpeed", jumpSteering.wreckedMinRelativeSpeed, kNone, false),
    KEY("JumpSteeringYawSpeed", jumpSteering.yawSpeed, kNone, false),
    KEY("BarrelRollPitchCorrectionSpeedDegrees", jumpSteering.barrelRollPitchCorrectionSpeedDegrees, kNone, false),
    KEY("JumpSteeringMaxRoll", jumpSteering.maxRoll, kNone, false),

    KEY("MinSpeedToAssistJumpKpH", assist.minSpeedToAssistJumpKph, kNone, false),
    KEY("MinHeightToConsiderAsJump", assist.minHeightToConsiderAsJump, kNone, false),
    KEY("JumpHelperStrengthPercent", assist.jumpHelperStrength, kUIntPercent, false),
    KEY("MaxAngSpeedToEnableJumpHelper", assist.maxAngSpeedToEnableJumpHelper, kDegToRad, false),
    KEY("MinFallingSpeedToAssistLandingKmH", assist.minFallingSpeedToAssistLandingKmh, kNone, false),
    KEY("LandingHelperStrengthPercent", assist.landingHelperStrength, kUIntPercent, false),
    KEY("LandingHelperDuration", assist.landingHelperDuration, kNone, false),
    KEY("MinSpeedToAssistCollisionKpH", assist.minSpeedToAssistCollisionKph, kNone, false),
    KEY("CollisionHelperStrengthPercent", assist.collisionHelperStrength, kUIntPercent, false),
    KEY("CollisionHelperStrengthDuration", assist.collisionHelperStrengthDuration, kNone, false),
    KEY("MinSpeedToAssistRampKpH", assist.minSpeedToAssistRampKph, kNone, false),
    KEY("MinSpeedToAssistGroundSpinKpH", assist.minSpeedToAssistGroundSpinKph, kNone, false),
    KEY("SpinMaxAngularToSurfaceDeviationDegrees", assist.spinMaxAngularToSurfaceDeviation, kDegToRad, false),
    KEY("SpinMaxUpToAngularDeviationDegrees", assist.spinMaxUpToAngularDeviation, kDegToRad, false),
    KEY("SpinMaxAngularToSurfaceCorrectionSpeed", assist.spinMaxAngularToSurfaceCorrectionSpeed, kDegToRad, false),
    KEY("SpinMaxUpToAngularCorrectionSpeed", assist.spinMaxUpToAngularCorrectionSpeed, kDegToRad, false),
    KEY("SpinMaxTimeFromLastDriftStart", assist.spinMaxTimeFromLastDriftStart, kMsToSeconds, false),

    KEY("AIAgresivityDistance", ai.agresivityDistance, kNone, false),
    KEY("AITeleportMinDistance", ai.teleportMinDistance, kNone, false),
    KEY("AITeleportRecoverDistance", ai.teleportRecoverDistance, kNone, false),
    KEY("AINitroGainRate", ai.nitroGainRate, kNone, false),
    KEY("AINitroCurvatureThreshold", ai.nitroCurvatureThreshold, kNone, false),
    KEY("AINitroCurvatureLookahead", ai.nitroCurvatureLookahead, kNone, false),
    KEY("AICollectibleTokenTime", ai.collectibleTokenTime, kNone, false),

    KEY("TakedownDeltaKm", takedown.deltaKm, kNone, false),
    KEY("TakedownMinSpeedFactor", takedown.minSpeedFactor, kPercent, false),
    KEY("TakedownSpeedRatio", takedown.speedRatio, kPercent, false),
    KEY("TakedownDelay", takedown.delay, kNone, false),
    KEY("TakedownDuration", takedown.duration, kNone, false),
    KEY("TakedownCameraLookatTransition", takedown.cameraLookatTransition, kNone, false),
    KEY("TakedownCameraLookatDuration", takedown.cameraLookatDuration, kNone, false),
    KEY("TakedownLUTDelayIn", takedown.lutDelayIn, kNone, false),
    KEY("TakedownLUTDelayOut", takedown.lutDelayOut, kNone, false),
    KEY("Takedown_EnableMicroPause", takedown.enableMicroPause, kNone, true),
    KEY("Takedown_MicroPauseRatio", takedown.microPauseRatio, kPercent, true),
    KEY("Takedown_MicroPauseDelay", takedown.microPauseDelay, kNone, true),
    KEY("Takedown_MicroPauseDuration", takedown.microPauseDuration, kNone, true),
    KEY("Takedown_ExtraEffect", takedown.extraEffect, kNone, false),
    KEY("Takedown_ExtraEffectNode", takedown.extraEffectNode, kNone, false),

    KEY("FailedArialParticle", stunt.failedArialParticle, kNone, true),
    KEY("FailedArialAttachNode", stunt.failedArialAttachNode, kNone, true),
    KEY("ArialParticle", stunt.arialParticle, kNone, true),
    KEY("ArialAttachNode", stunt.arialAttachNode, kNone, true),
    KEY_REFRESHED_AS("SlideParticleGood", stunt.slideParticleGood, kNone, "SlideParticle"),
    KEY("SlideParticleBad", stunt.slideParticleBad, kNone, false),
    KEY("SlideAttachNode", stunt.slideAttachNode, kNone, true),
    KEY("SmokeWheelsLandParticle", stunt.smokeWheelsLandParticle, kNone, true),
    KEY("TakedownLeftParticle", stunt.takedownLeftParticle, kNone, false),
    KEY("TakedownRightParticle", stunt.takedownRightParticle, kNone, false),
    KEY("TakedownLeftNode", stunt.takedownLeftNode, kNone, false),
    KEY("TakedownRightNode", stunt.takedownRightNode, kNone, false),
    KEY("DraftingParticleStart", stunt.draftingParticleStart, kNone, false),
    KEY("DraftingNodeStart", stunt.draftingNodeStart, kNone, false),
    KEY("DraftingParticleConstant", stunt.draftingParticleConstant, kNone, false),
    KEY("DraftingNodeConstant", stunt.draftingNodeConstant, kNone, false),

    KEY("StuntSlideDamage", stunt.slideDamage, kNone, true),
    KEY("StuntSlideCoins", stunt.slideCoins, kNone, true),
    KEY("StuntSlideCoinsLate", stunt.slideCoinsLate, kNone, true),
    KEY("StuntSlideCoinsEarly", stunt.slideCoinsEarly, kNone, true),
    KEY("StuntTwoWheelsDamage", stunt.twoWheelsDamage, kNone, false),
    KEY("StuntTwoWheelsCoins", stunt.twoWheelsCoins, kNone, false),
    KEY("StuntTwoWheelsCoinsLate", stunt.twoWheelsCoinsLate, kNone, false),
    KEY("StuntTwoWheelsCoinsEarly", stunt.twoWheelsCoinsEarly, kNone, false),
    KEY("StuntHighFlyerMinAirTime", stunt.highFlyerMinAirTime, kNone, true),
    KEY("StuntJumpHigh", stunt.jumpHigh, kNone, true),
    KEY("StuntJumpSpace", stunt.jumpSpace, kNone, true),
    KEY("MissingJumpFakeRotation", stunt.missingJumpFakeRotation, kNone, true),
    KEY("StuntTwisterSpace", stunt.twisterSpace, kNone, true),
    KEY("StuntTwisterHigh", stunt.twisterHigh, kNone, true),
    KEY("StungTwisterRotations", stunt.twisterRotations, kNone, true),
    KEY("StuntThreeSixtySpace", stunt.threeSixtySpace, kNone, true),
    KEY("StuntThreeSixtyHigh", stunt.threeSixtyHigh, kNone, true),
    KEY("StuntBarrelRollSpace", stunt.barrelRollSpace, kNone, true),
    KEY("StuntBarrelRollHigh", stunt.barrelRollHigh, kNone, true),
    KEY("StuntBarrelRollRotations", stunt.barrelRollRotations, kNone, true),
    KEY("MissingBarrelRollFakeRotation", stunt.missingBarrelRollFakeRotation, kNone, true),
    KEY("StuntFlipSpace", stunt.flipSpace, kNone, true),
    KEY("StuntFlipHigh", stunt.flipHigh, kNone, true),
    KEY("StuntFlipRotations", stunt.flipRotations, kNone, true),
    KEY("MissingFlipFakeRotation", stunt.missingFlipFakeRotation, kNone, true),
    KEY("StuntComboTime", stunt.comboTime, kNone, true),
    KEY("StuntWrongJumpSpace", stunt.wrongJumpSpace, kNone, true),
    KEY("StuntWrongJumpHeight", stunt.wrongJumpHeight, kNone, true),
    KEY("StuntWrongJumpDamage", stunt.wrongJumpDamage, kNone, true),
    KEY("StuntWrongJumpCoins", stunt.wrongJumpCoins, kNone, true),

    KEY("JumpOffsetBefore", stunt.jumpOffsetBefore, kNone, true),
    KEY("JumpOffsetAfter", stunt.jumpOffsetAfter, kNone, true),
    KEY("BarrelRollOffsetBefore", stunt.barrelRollOffsetBefore, kNone, true),
    KEY("BarrelRollOffsetAfter", stunt.barrelRollOffsetAfter, kNone, true),
    KEY("TwisterOffsetBefore", stunt.twisterOffsetBefore, kNone, true),
    KEY("TwisterOffsetAfter", stunt.twisterOffsetAfter, kNone, true),
    KEY("ThreeSixtyOffsetBefore", stunt.threeSixtyOffsetBefore, kNone, true),
    KEY("ThreeSixtyOffsetAfter", stunt.threeSixtyOffsetAfter, kNone, true),
    KEY("FlipOffsetBefore", stunt.flipOffsetBefore, kNone, true),
    KEY("FlipOffsetAfter", stunt.flipOffsetAfter, kNone, true),
    KEY("WrongJumpOffset", stunt.wrongJumpOffset, kNone, true),
    KEY("NearMissEffect", stunt.nearMissEffect, kNone, true),
    KEY("NearMissEffectAttachNode", stunt.nearMissEffectAttachNode, kNone, true),
    KEY("AfterJumpPercentage", stunt.afterJumpPercentage, kNone, true),
    KEY("BeforeJumpPercentage", stunt.beforeJumpPercentage, kNone, true),
    KEY("AfterMinError", stunt.afterMinError, kNone, true),
    KEY("BeforeMinError", stunt.beforeMinError, kNone, true),
    KEY("MinWrongJumpOffset", stunt.minWrongJumpOffset, kNone, true),
    KEY("WrongJumpSlowSpeedPercent", stunt.wrongJumpSlowSpeedPercent, kNone, true),

    KEY("NitroGainStuntSlide", stunt.rewards.nitro[StuntRewards::kNitroSlide], kNone, false),
    KEY("NitroGainStuntTwoWheels", stunt.rewards.nitro[StuntRewards::kNitroTwoWheels], kNone, false),

    KEY("NitroConsumption", stunt.nitroConsumption, kNone, true),
    KEY("NitroConsumptionRatioJumps", stunt.nitroConsumptionRatioJumps, kNone, false),
    KEY("NitroCapacity", stunt.nitroCapacity, kNone, true),
    KEY("Nitro_Best_Boost", stunt.nitroBestBoost, kNone, true),
    KEY("Nitro_Best_Activation", stunt.nitroBestActivation, kNone, true),
    KEY("Nitro_Med_Boost", stunt.nitroMedBoost, kNone, true),
    KEY("Nitro_AccelerationMultiplier", stunt.nitroAccelerationMultiplier, kNone, true),
    KEY("NitroGainCollectibleBig", stunt.nitroGainCollectibleBig, kNone, true),
    KEY("NitroGainCollectibleSmall", stunt.nitroGainCollectibleSmall, kNone, true),

    KEY("OutroFadeDuration", stunt.outroFadeDuration, kNone, false),
    KEY("SpeedTrapFlashDuration", stunt.speedTrapFlashDuration, kNone, true),
    KEY("QTEFlashDuration", stunt.qteFlashDuration, kNone, true),

    KEY("AmbientParticles_Beach", particles.ambientBeach, kNone, false),
    KEY("AmbientParticles_Hills", particles.ambientHills, kNone, false),
    KEY("AmbientParticles_Financial", particles.ambientFinancial, kNone, false),
    KEY("AmbientParticles_Cliff", particles.ambientCliff, kNone, false),
    KEY("AmbientParticles_Tunnel", particles.ambientTunnel, kNone, false),
    KEY("InvincibilityParticles", particles.invincibilityParticles, kNone, false),
    KEY("InvincibilityEffectNode", particles.invincibilityEffectNode, kNone, false),
    KEY("ChaseEndParticles", particles.chaseEndParticles, kNone, false),
    KEY("ChaseEndParticlesNode", particles.chaseEndParticlesNode, kNone, false),

    KEY("ChunksWithoutTraffic", spawn.chunksWithoutTraffic, kNone, false),
    KEY("MinDistanceWithoutEntities", spawn.minDistanceWithoutEntities, kNone, false),
    KEY("perc_nitro", spawn.nitroPercent, kNone, false),
    KEY("perc_fixit", spawn.fixitPercent, kNone, false),
    KEY("perc_ep", spawn.epPercent, kNone, false),
    KEY("perc_rage", spawn.ragePercent, kNone, false),

    KEY("SwitchingLane_kp", laneSwitch.kp, kNone, true),
    KEY("SwitchingLane_ki", laneSwitch.ki, kNone, true),
    KEY("SwitchingLane_kd", laneSwitch.kd, kNone, true),
    KEY("SwitchingLane_angle_len", laneSwitch.angleLength, kNone, true),
    KEY("SwitchingLane_prediction_len", laneSwitch.predictionLength, kNone, true),
    KEY("StabilizeCarMaxAngleVelocity", laneSwitch.stabilizeMaxAngleVelocity, kNone, true),
    KEY("StabilizeCarMinSpeedKph", laneSwitch.stabilizeMinSpeedKph, kNone, true),
    KEY("StabilizeCarMaxSteeringAngle", laneSwitch.stabilizeMaxSteeringAngle, kNone, true),

    KEY("FrontalCollisionDamage", collisionDamage.frontal, kNone, true),
    KEY("SideCollisionDamage", collisionDamage.side, kNone, true),

    KEY("postFX_default", postFx.defaultFx, kNone, false),
    KEY("postFX_nitro", postFx.nitro, kNone, false),
    KEY("postFX_lightSpeed", postFx.lightSpeed, kNone, false),
    KEY("postFX_quickFix", postFx.quickFix, kNone, false),
    KEY("postFX_rage", postFx.rage, kNone, false),
    KEY("postFX_wrench", postFx.wrench, kNone, false),
    KEY("postFX_emp", postFx.emp, kNone, false),
    KEY("postFX_Invincibility", postFx.invincibility, kNone, false),
    KEY("postFX_missionendWin", postFx.missionEndWin, kNone, false),
    KEY("postFX_missionendFail", postFx.missionEndFail, kNone, false),
    KEY("roadPS_speedLeft", postFx.roadSpeedLeft, kNone, true),
    KEY("roadPS_speedRight", postFx.roadSpeedRight, kNone, true),
    KEY("roadPS_speedNitro", postFx.roadSpeedNitro, kNone, true),
    KEY("road_frontPos", postFx.roadFrontPos, kNone, true),
    KEY("road_horizontalPos", postFx.roadHorizontalPos, kNone, true),
    KEY("road_upPos", postFx.roadUpPos, kNone, true),
    KEY("road_frontPosNitro", postFx.roadFrontPosNitro, kNone, true),
    KEY("road_upPosNitro", postFx.roadUpPosNitro, kNone, true),
    KEY("electricPulseCountTime", postFx.electricPulseCountTime, kNone, true),
    KEY("electricPulseNode", postFx.electricPulseNode, kNone, true),
    KEY("electricPulseCount", postFx.electricPulseCount, kNone, true),
    KEY("electricPulseShot", postFx.electricPulseShot, kNone, true),

    KEY("flarePS_nitro_low", flares.nitroLow, kNone, false),
    KEY("flarePS_nitro_med", flares.nitroMed, kNone, false),
    KEY("flarePS_nitro_high", flares.nitroHigh, kNone, false),
    KEY("flarePS_lightSpeed", flares.lightSpeed, kNone, false),
    KEY("flarePS_rage", flares.rage, kNone, false),
    KEY("bottomPS_rage", flares.bottomRage, kNone, false),

    KEY("Chase_WarnTrigger", chase.warnTrigger, kNone, false),
    KEY("Chase_WarnMax", chase.warnMax, kNone, false),
    KEY("Chase_BoostPoliceDistanceEnable", chase.boostPoliceDistanceEnable, kPercent, false),
    KEY("Chase_BoostPoliceDistanceDisable", chase.boostPoliceDistanceDisable, kPercent, false),
    KEY("Chase_BoostPoliceSpeedIncrease", chase.boostPoliceSpeedIncrease, kPercent, false),
    KEY("Chase_SirenCloseDistance", chase.sirenCloseDistance, kNone, false),
    KEY("Chase_SirenFarDistance", chase.sirenFarDistance, kNone, false),
    KEY("Chase_SirenFadeTime", chase.sirenFadeTime, kNone, false),
    KEY("Chase_InitialSirenTime", chase.initialSirenTime, kNone, false),
    KEY("Chase_PoliceDecoSpawn", chase.policeDecoSpawn, kNone, true),
    KEY("Chase_PoliceDecoDespawn", chase.policeDecoDespawn, kNone, true),
    KEY("Chase_PoliceDecoFar", chase.policeDecoFar, kNone, true),
    KEY("Chase_PoliceDecoClose", chase.policeDecoClose, kNone, true),
    KEY("Chase_LastCallTime", chase.lastCallTime, kNone, true),
    KEY("Chase_LastCallThreshold", chase.lastCallThreshold, kNone, true),
    KEY("Chase_ResumeChaseTime", chase.resumeChaseTime, kNone, true),
    KEY("Chase_GracePeriodAfterWreck", chase.gracePeriodAfterWreck, kNone, true),
    KEY("Chase_NitroGain", chase.nitroGain, kNone, true),
    KEY("Chase_NitroGainExtra", chase.nitroGainExtra, kNone, true),
    KEY("PoliceFordMondeoLength", chase.policeFordMondeoLength, kNone, true),
    KEY("PoliceFordMustangBossLength", chase.policeFordMustangBossLength, kNone, true),
    KEY("PoliceLamborghiniCountachLength", chase.policeLamborghiniCountachLength, kNone, true),

    KEY("Balance_SlomoRatio", balance.slomoRatio, kNone, true),
    KEY("Balance_MaxTilting", balance.maxTilting, kNone, true),
    KEY("Balance_MinPeriod", balance.minPeriod, kNone, true),
    KEY("Balance_MaxPeriod", balance.maxPeriod, kNone, true),
    KEY("Balance_MinAttraction", balance.minAttraction, kNone, true),
    KEY("Balance_MaxAttraction", balance.maxAttraction, kNone, true),
    KEY("Balance_NitroGainInGame", balance.nitroGainInGame, kNone, false),
    KEY("Balance_SpeedLossInGame", balance.speedLossInGame, kNone, false),
    KEY("Balance_CarLeaningDelay", balance.carLeaningDelay, kNone, false),
    KEY("Balance_CarLeaningRandomNoise", balance.carLeaningRandomNoise, kNone, false),
    KEY_REFRESHED_AS("Balance_StartPerfectSpot", balance.startPerfectSpot, kNone, "Balance_Grind_StartPerfectSpot"),
    KEY_REFRESHED_AS("Balance_RedZone", balance.redZone, kNone, "Balance_Grind_RedZone"),
    KEY("Balance_Grind_Duration", balance.grindDuration, kNone, true),
    KEY("Balance_2Wheels_Duration", balance.twoWheelsDuration, kNone, true),

    KEY("qteSpeed", qte.speed, kNone, true),
    KEY("qteMaxSpeedPoint", qte.maxSpeedPoint, kNone, true),

    KEY("DraftingCoinsPerSecond", drafting.coinsPerSecond, kNone, false),
    KEY("DraftingCoinConversion", drafting.coinConversion, kNone, false),
    KEY("DraftingDistance", drafting.distance, kNone, false),
    KEY("DraftingSafeTime", drafting.safeTime, kNone, false),
    KEY("DraftingLevel", drafting.level, kNone, false),

    KEY("CarStatAcelerationWait", carStat.accelerationWait, kNone, false),
    KEY("CarStatRespawnSpeedPercent", carStat.respawnSpeedPercent, kNone, false),
    KEY("CarStatMinSpeedPercent", carStat.minSpeedPercent, kNone, false),

    KEY("ZoomDuringMenu", zoom.duringMenu, kNone, true),
    KEY("ZoomAtGameplay", zoom.atGameplay, kNone, true),
    KEY("DistanceToActivateNitro", missionDistances.toActivateNitro, kNone, true),
    KEY("DistanceToFailMission", missionDistances.toFailMission, kNone, true),
    KEY("BossMaxHealth", boss.maxHealth, kNone, true),
    KEY("BossNitroSpeed", boss.nitroSpeed, kNone, true),
    KEY("BossNitroDurationAfterPlayerHit", boss.nitroDurationAfterPlayerHit, kNone, true),
    KEY("BossNitroDurationIfPlayerAhead", boss.nitroDurationIfPlayerAhead, kNone, true),
    KEY("BossNitroDurationFightStart", boss.nitroDurationFightStart, kNone, true),
    KEY("PlayerSpeedLossAfterHitingBoss", boss.playerSpeedLossAfterHittingBoss, kNone, true),
    KEY("PlayerSpeedLossAfterBossHit", boss.playerSpeedLossAfterBossHit, kNone, true),
    KEY("BossLaneChangingSpeed", boss.laneChangingSpeed, kNone, true),
    KEY("BossRespawnDistance", boss.respawnDistance, kNone, true),
    KEY("BossRespawnActivationDistance", boss.respawnActivationDistance, kNone, true),
    KEY("BossSpeedLossIfAheadOfPlayer", boss.speedLossIfAheadOfPlayer, kNone, true),
    KEY("BossSpeedLossIfAheadOfPlayerDistance", boss.speedLossIfAheadOfPlayerDistance, kNone, true),
    KEY("BossSpeedLossIfBreakableHit", boss.speedLossIfBreakableHit, kNone, true),
    KEY("BossSpeedLossIfUnbreakableHit", boss.speedLossIfUnbreakableHit, kNone, true),
    KEY("EndingTransitionTime", ending.transitionTime, kNone, false),
    KEY("EndingMessageTime", ending.messageTime, kNone, false),
};

#undef KEY
#undef KEY_REFRESHED_AS

// Turns a record value into its stored form: 35 percent becomes 0.35, 90 degrees about 1.5708, and
// 250 ms becomes 0.25 s. It must run exactly once per read, because applying it to a stored value
// would scale that value twice.
float Converted(float value, Convert convert) {
  switch (convert) {
    case Convert::kPercent:
    case Convert::kUIntPercent:
      return value * 0.01f;
    case Convert::kDegToRad:
      return value * kDegToRad;
    case Convert::kMsToSeconds:
      return value * 0.001f;
    case Convert::kNone:
      break;
  }
  return value;
}

// Reads one key into its field; a missing key leaves the field as it is, and only a read value
// is converted (the construction values are already in stored form).
void ReadKey(const GameEntity& record, const KeyEntry& entry, Tuning& tuning) {
  const String key(entry.key);
  // The visit picks the branch from the field's type, so the type of the Tuning member decides
  // which getter the record is asked through. Changing a member from int32_t to float changes how
  // its key is read.
  std::visit(
      [&](auto* field) {
        using Field = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, float>) {
          // The field is a float but the record holds an unsigned number, so the value goes
          // through a local of the getter's type before it is scaled.
          if (entry.convert == Convert::kUIntPercent) {
            uint32_t percent = 0;
            // Writing only on success keeps the construction value, which is already a fraction,
            // from being scaled again.
            if (record.GetParamUInt(key, percent)) *field = Converted(static_cast<float>(percent), entry.convert);
          } else if (record.GetParamFloat(key, *field)) {
            *field = Converted(*field, entry.convert);
          }
        } else if constexpr (std::is_same_v<Field, int32_t>) {
          // From here on entry.convert is not looked at; these types are stored as they are read.
          record.GetParamInt(key, *field);
        } else if constexpr (std::is_same_v<Field, uint32_t>) {
          record.GetParamUInt(key, *field);
        } else if constexpr (std::is_same_v<Field, bool>) {
          record.GetParamBool(key, *field);
        } else if constexpr (std::is_same_v<Field, String>) {
          record.GetParamString(key, *field);
        } else if constexpr (std::is_same_v<Field, kovo::math::Curve>) {
          GameEntity::ReadCurveParam(record, key, *field);
        } else if constexpr (std::is_same_v<Field, kovo::math::Vec3>) {
          record.GetParamVec3(key, *field);
        } else {
          // The remaining alternative of FieldRef is orlet::Path. A type added to FieldRef needs
          // its own branch above, or it would end up here.
          record.GetParamPath(key, *field);
        }
      },
      entry.field(tuning));
}

// A float truncated towards zero into 0..UINT32_MAX; NaN is 0.
uint32_t SaturatedUnsigned(float value) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also returns
  // 0 along with zero and negative values.
  if (!(value > 0.0f)) return 0;
  // 4294967296 is 2^32, the first float too large for uint32_t; casting it or anything above it
  // would be undefined. Smaller values drop their fraction, so 2.9 gives 2.
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// Keeps a NaN or infinite jump input from spreading through every key of the computed gravity
// curve.
float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Every element of a float parameter, in order.
template <class Each>
void ForEachFloat(const GameEntity& record, const String& key, Each each) {
  const orlet::Param* param = record.FindParam(key);
  // A missing parameter counts as an empty list: the callback is not run.
  if (param == nullptr) return;
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    float value = 0.0f;
    // An element that cannot be read as a float is skipped, so the values handed on close up. With
    // three elements of which the second fails, the callback sees the first and the third.
    if (record.GetParamFloat(key, value, i)) each(value);
  }
}

}  // namespace

// Lists the table's keys in table order with the kind of value the record is expected to hold.
// Keys that Init and Start read by hand, such as "Gravity", "NitroDelays", the gear box templates
// and "DefaultCar", are not part of it.
std::vector<GlobalParams::KeyInfo> GlobalParams::ListKeys() {
  std::vector<KeyInfo> keys;
  keys.reserve(std::size(kKeys));
  // The accessors need an object to point into. Only the pointer types matter here, so a
  // default-made Tuning serves and its values are never read.
  Tuning scratch;
  for (const KeyEntry& entry : kKeys) {
    const KeyKind kind = std::visit(
        [&entry](auto* field) {
          using Field = std::remove_pointer_t<decltype(field)>;
          if constexpr (std::is_same_v<Field, float>) {
            // The kind describes the record's side, not the field's: a kUIntPercent field is a
            // float in Tuning but is read as an unsigned number.
            return entry.convert == Convert::kUIntPercent ? KeyKind::kUInt : KeyKind::kFloat;
          } else if constexpr (std::is_same_v<Field, int32_t>) {
            return KeyKind::kInt;
          } else if constexpr (std::is_same_v<Field, uint32_t>) {
            return KeyKind::kUInt;
          } else if constexpr (std::is_same_v<Field, bool>) {
            return KeyKind::kBool;
          } else if constexpr (std::is_same_v<Field, String>) {
            return KeyKind::kString;
          } else if constexpr (std::is_same_v<Field, kovo::math::Curve>) {
            return KeyKind::kCurve;
          } else if constexpr (std::is_same_v<Field, kovo::math::Vec3>) {
            return KeyKind::kVec3;
          } else {
            // Everything without a branch above is reported as a path, so a new FieldRef type must
            // be added here as well as in ReadKey.
            return KeyKind::kPath;
          }
        },
        entry.field(scratch));
    keys.push_back({entry.key, kind});
  }
  return keys;
}

// The record made last becomes the current one even while an earlier one still exists.
GlobalParams::GlobalParams(const orlet::RecordClass* recordClass) : GameEntity(recordClass) { s_instance = this; }

GlobalParams::~GlobalParams() {
  // A second record (a library and a level, or a reload) may have taken the pointer over.
  if (s_instance == this) s_instance = nullptr;
  // The cars read their tuning through a registered pointer into this object. The addresses are
  // compared so that the registration is dropped only when it is ours; another record's tuning
  // stays in place.
  if (&kovo::cars::GetCarTuning() == &carTuning_) kovo::cars::SetCarTuning(nullptr);
}

// The order of steps matters: gravity and the table come before the jump curve, which uses the
// gravity, and FillCarTuning comes last because it copies the finished results. The lists are
// cleared before they are filled, so running Init again does not double them.
void GlobalParams::Init() {
  GameEntity::Init();

  kovo::math::Vec3 nitroDelays;
  // All three delays are replaced together or not at all; without the key the construction values
  // stay. The record holds them as one vector of floats, hence the saturating conversion to
  // unsigned.
  if (GetParamVec3(String("NitroDelays"), nitroDelays)) {
    tuning_.pickup.nitroDelays = {SaturatedUnsigned(nitroDelays.x), SaturatedUnsigned(nitroDelays.y),
                                  SaturatedUnsigned(nitroDelays.z)};
  }
  float gravity = 0.0f;
  // Read into a local that starts at 0, so a record without the key ends with zero gravity and not
  // with the construction value.
  GetParamFloat(String("Gravity"), gravity);
  // The record gives the strength of gravity as a positive number and the game stores it as a
  // signed downward value: 9.8 becomes -9.8. BuildDeltaGravityCurve relies on this sign.
  tuning_.physics.gravity = -gravity;

  for (const KeyEntry& entry : kKeys) ReadKey(*this, entry, tuning_);
  // Runs after the table because both write to stunt.rewards: whatever the online configuration
  // sets replaces the two nitro gains just read from the record.
  tuning_.stunt.rewards.ReadFrom(OnlineGameConfig::GetRoot());
  // The decoy police leave no nearer than they come; a live edit of either is kept as it comes.
  ChaseParams& chase = tuning_.chase;
  // With a spawn distance of 300 and a despawn distance of 200, the despawn distance is raised to
  // 300.
  if (chase.policeDecoDespawn < chase.policeDecoSpawn) chase.policeDecoDespawn = chase.policeDecoSpawn;

  // These five inputs are used only to build the curve and are not kept in the tuning. They have
  // no table rows either, so a live edit of one does not rebuild the curve.
  JumpInputs jump;
  GetParamFloat(String("RampAngleToComputeDeltaGravity"), jump.rampAngleDegrees);
  GetParamFloat(String("MinDistanceToReachInJump"), jump.minDistance);
  GetParamFloat(String("MaxDistanceToReachInJump"), jump.maxDistance);
  GetParamFloat(String("MinSpeedToReachMinJumpDistance"), jump.minSpeedKph);
  GetParamFloat(String("MaxSpeedToReachMaxJumpDistance"), jump.maxSpeedKph);
  tuning_.assist.deltaGravity = BuildDeltaGravityCurve(jump, tuning_.physics.gravity);

  std::vector<float>& slowdown = tuning_.carStat.accelerationUpgradesSlowdown;
  slowdown.clear();
  // The record holds percentages and the tuning holds fractions: an element of 50 is stored as
  // 0.5.
  ForEachFloat(*this, String("AccelerationUpgradesSlowdownFactor"),
               [&slowdown](float value) { slowdown.push_back(value / 100.0f); });
  // Each template is a list of any length under its own key. A key that is missing leaves an empty
  // vector, not the gears of an earlier read.
  for (size_t i = 0; i < kGearBoxTemplateCount; ++i) {
    std::vector<float>& gears = gearBoxTemplates_[i];
    gears.clear();
    ForEachFloat(*this, String(kGearBoxTemplateKeys[i]), [&gears](float value) { gears.push_back(value); });
  }
  FillCarTuning();
}

// Copies the part of the tuning the car code uses into its own structure. These are copies, so a
// later change to tuning_ does not reach the cars by itself. None of the table keys copied here is
// marked live; if one were made live, OnParamChanged would also have to run this again.
void GlobalParams::FillCarTuning() {
  kovo::cars::CarTuning& car = carTuning_;
  car.gravity = tuning_.physics.gravity;
  for (size_t i = 0; i < kGearBoxTemplateCount; ++i) car.gearTemplates[i] = gearBoxTemplates_[i];
  car.nitroTotalPoints = tuning_.pickup.nitroTotalPoints;
  for (size_t i = 0; i < 3; ++i) car.nitroDelays[i] = tuning_.pickup.nitroDelays[i];
  car.lightSpeedChunks = tuning_.magnet.lightSpeedChunks;
  const DriftParams& drift = tuning_.drift;
  // The record's delays are unsigned and the car's are signed. Without the cap a delay of
  // 3000000000 would turn negative; with it the car gets 2147483647.
  car.driftEnterDelayMs = static_cast<int32_t>(std::min<uint32_t>(drift.enterDelay, INT32_MAX));
  car.driftExitDelayMs = static_cast<int32_t>(std::min<uint32_t>(drift.exitDelay, INT32_MAX));
  car.driftMinSpeedKmh = drift.minSpeedKph;
  // Despite the name of the car's field this is a fraction: the table already scaled it by 0.01,
  // so 20 in the record arrives here as 0.2. planarGravityPercent and the two helper strengths
  // below are the same.
  car.driftEnterThresholdPercent = drift.enterThreshold;
  // Already in radians, converted from the record's degrees when the table was read.
  car.driftMaxForcedAngle = drift.maxForcedAngle;
  car.driftForcedAngleCurve = drift.forcedAngle;
  car.planarGravityPercent = tuning_.physics.planarGravityFactor;
  const DrivingAssistParams& assist = tuning_.assist;
  car.minSpeedToAssistRampKmh = assist.minSpeedToAssistRampKph;
  car.minSpeedToAssistJumpKmh = assist.minSpeedToAssistJumpKph;
  car.minHeightToConsiderAsJump = assist.minHeightToConsiderAsJump;
  car.minFallingSpeedToAssistLandingKmh = assist.minFallingSpeedToAssistLandingKmh;
  car.landingHelperStrengthPercent = assist.landingHelperStrength;
  car.landingHelperDurationMs = static_cast<int32_t>(std::min<uint32_t>(assist.landingHelperDuration, INT32_MAX));
  car.minSpeedToAssistCollisionKmh = assist.minSpeedToAssistCollisionKph;
  car.collisionHelperStrengthPercent = assist.collisionHelperStrength;
  car.collisionHelperDurationMs =
      static_cast<int32_t>(std::min<uint32_t>(assist.collisionHelperStrengthDuration, INT32_MAX));
  // The car looks the jump gravity up by its speed in m/s; the record's curve runs in km/h.
  car.jumpGravityCurve.Clear();
  // Copied key by key because only the x axis changes unit; the gravity on the y axis is left
  // alone. The target is cleared first so that another Init does not add a second set of keys.
  const kovo::math::Curve& delta = assist.deltaGravity;
  for (size_t i = 0; i < delta.GetKeyCount(); ++i) {
    // A key at 360 km/h is stored at 100 m/s.
    car.jumpGravityCurve.AddKey(delta.GetKey(i).x / 3.6f, delta.GetKey(i).y);
  }
  // Only the current record registers its tuning. An older record that is initialised late still
  // fills its own copy but does not take the cars over from the newer one.
  if (s_instance == this) kovo::cars::SetCarTuning(&carTuning_);
}

// Builds, over speed in km/h, the extra gravity that makes a jump from the given ramp cover a
// chosen distance. Up to the minimum speed the aim is the minimum distance, from the maximum speed
// on it is the maximum distance, and in between it grows linearly. The result has 16 keys: one at
// zero and 15 evenly spaced from the minimum speed to 500 km/h.
kovo::math::Curve GlobalParams::BuildDeltaGravityCurve(const JumpInputs& inputs, float gravity) {
  constexpr float kTopSpeed = 138.88889f;  // 500 km/h in m/s
  const float theta = FiniteOrZero(inputs.rampAngleDegrees) * kDegToRad;
  const float minDistance = FiniteOrZero(inputs.minDistance);
  const float maxDistance = FiniteOrZero(inputs.maxDistance);
  // Speeds are worked in m/s, because the range formula below needs them in the same units as
  // gravity, and go back to km/h only when a key is added.
  const float vmin = FiniteOrZero(inputs.minSpeedKph) / 3.6f;
  const float vmax = FiniteOrZero(inputs.maxSpeedKph) / 3.6f;
  const float g = FiniteOrZero(gravity);
  // This is sin(2 theta), the angle term of the projectile range formula, distance = v * v * sin(2
  // theta) / gravity. At 45 degrees it is 1, and on a flat ramp it is 0.
  const float rangeFactor = 2.0f * std::sin(theta) * std::cos(theta);

  kovo::math::Curve curve;
  // A standing car gets no extra gravity.
  curve.AddKey(0.0f, 0.0f);
  for (int i = 0; i <= 14; ++i) {
    // Fourteen equal steps give fifteen samples. With a minimum speed of 100 km/h they lie about
    // 28.6 km/h apart: 100, 128.6 and so on up to 500.
    const float v = vmin + (kTopSpeed - vmin) * static_cast<float>(i) / 14.0f;
    // v can fall below vmin when the configured minimum is above the 500 km/h end, since the
    // samples then run downwards. The launch speed is held at the minimum in that case, while the
    // key still uses v.
    const float launch = v < vmin ? vmin : v;
    float f = 0.0f;
    // Equal speeds would divide by zero, so they are handled apart.
    if (vmax != vmin) {
      // Clamped to 0..1 so the distance never leaves the two configured ends. With speeds of 100
      // and 200 km/h, 150 km/h gives 0.5 and 300 km/h gives 1.
      f = std::fmin(std::fmax((launch - vmin) / (vmax - vmin), 0.0f), 1.0f);
    } else {
      f = launch > vmin ? 1.0f : 0.0f;  // the step the ratio tends to
    }
    // With distances of 20 and 60, a ratio of 0.5 aims for 40.
    const float distance = minDistance + (maxDistance - minDistance) * f;
    // The range formula solved for gravity gives the pull needed, and adding the negative world
    // gravity leaves the difference. For a launch at 20 m/s at 45 degrees over a distance of 40,
    // 400 / 40 is 10, and with gravity at -9.8 the key is 0.2. A negative result means the jump
    // needs less pull than the world has. A distance of zero or less gives no correction, which
    // also avoids the division.
    float y = distance > 0.0f ? g + launch * launch * rangeFactor / distance : 0.0f;
    // Finite inputs can still overflow when very large speeds are squared; such a key falls back
    // to no correction.
    if (!std::isfinite(y)) y = 0.0f;
    curve.AddKey(v * 3.6f, y);
  }
  return curve;
}

void GlobalParams::Start() {
  GameEntity::Start();
  ReadDefaultCar();
  const String key("TutorialGarageCars");
  const orlet::Param* cars = FindParam(key);
  // The key may be absent or present without elements; either way the list of garage cars is left
  // alone.
  if (cars == nullptr || !HasParamElement(key, 0)) return;
  for (uint32_t i = 0; i < cars->GetCount(); ++i) {
    String name;
    // Elements that cannot be read as strings are skipped, so a position in the list need not
    // match the position in the record.
    if (GetParamString(key, name, i)) tutorialGarageCars_.push_back(name);
  }
}

// Stores the default car as a pair of the definition's entity name and the car's name. The
// definition is looked up in the database first; if that fails, both names are taken from the text
// of the path. Without the "DefaultCar" key the pair keeps the value it had.
void GlobalParams::ReadDefaultCar() {
  orlet::Path path;
  if (!GetParamPath(String("DefaultCar"), path)) return;
  // A car definition names its car; a path that resolves to nothing else is taken apart.
  orlet::Database* database = orlet::Database::GetInstance();
  // The database may not exist; the lookup then counts as finding nothing and the path text is
  // used.
  orlet::DataEntity* found = database != nullptr ? database->FindEntityByPath(path) : nullptr;
  // An entity of another type is treated like no entity, since only a car definition carries a car
  // name.
  if (const auto* definition = kovo::TypeCast<kovo::cars::CarDefEntity>(found)) {
    defaultCar_ = {found->GetName(), definition->carName};
    return;
  }
  // From the path itself: the second part, and the first part after its first "_".
  const String first = path.GetCount() > 0 ? path.GetPart(0) : String("");
  const String second = path.GetCount() > 1 ? path.GetPart(1) : String("");
  const std::string_view text = first.IsNull() ? std::string_view() : first.View();
  const size_t underscore = text.find('_');
  // For a first part of "Cars_Red_Fast" this gives "Red_Fast", since only the first underscore
  // splits; a part without an underscore is used whole. The copy into a std::string supplies the
  // terminating zero that c_str needs and a view does not promise.
  const std::string tail(underscore == std::string_view::npos ? text : text.substr(underscore + 1));
  // The order matches the branch above: entity name first, car name second. The path parts
  // "Cars_Red" and "Entry" give "Entry" and "Red".
  defaultCar_ = {second.IsNull() ? String("") : second, String(tail.c_str())};
}

// Applies a live edit by reading the one affected key again. Only the field itself changes: the
// values Init derives, such as the jump gravity curve, the lists and the car tuning, stay as they
// were. A name that no row refreshes under is ignored.
void GlobalParams::OnParamChanged(const kovo::String& name) {
  if (name.IsNull()) return;
  for (const KeyEntry& entry : kKeys) {
    // The match is on refreshName, not on key, so a row with an alias answers to the alias alone.
    if (entry.refreshName != nullptr && name == entry.refreshName) {
      // The raw value is fetched from the record again and converted afresh, so repeated edits do
      // not build up scaling. A percentage of 50 gives 0.5 each time.
      ReadKey(*this, entry, tuning_);
      return;
    }
  }
}

// Evaluates the five lane-switch curves at the same x, so the gains and the two lengths belong
// together. The curves are live keys; a caller that keeps the results does not see later edits.
void GlobalParams::GetSwitchingLanePid(float x, float& kp, float& ki, float& kd, float& angleLength,
                                       float& predictionLength) const {
  const LaneSwitchParams& lane = tuning_.laneSwitch;
  kp = lane.kp.Evaluate(x);
  ki = lane.ki.Evaluate(x);
  kd = lane.kd.Evaluate(x);
  angleLength = lane.angleLength.Evaluate(x);
  predictionLength = lane.predictionLength.Evaluate(x);
}

void GlobalParams::GetStabilizeCarParams(float& maxAngleVelocity, float& minSpeedKph, float& maxSteeringAngle) const {
  maxAngleVelocity = tuning_.laneSwitch.stabilizeMaxAngleVelocity;
  minSpeedKph = tuning_.laneSwitch.stabilizeMinSpeedKph;
  maxSteeringAngle = tuning_.laneSwitch.stabilizeMaxSteeringAngle;
}

// Returns a reference into this record, valid only while the record lives and until Init fills the
// list again. A template whose key was missing is an empty vector, just like an index out of
// range, so callers have to handle an empty list.
const std::vector<float>& GlobalParams::GetGearBoxTemplate(int32_t index) const {
  // Static, so the reference returned for a bad index stays valid after the call. It hides
  // Convert::kNone in name only and has nothing to do with it.
  static const std::vector<float> kNone;
  // The sign is tested before the cast, since a negative index would otherwise become a huge
  // unsigned one.
  if (index < 0 || static_cast<size_t>(index) >= kGearBoxTemplateCount) return kNone;
  return gearBoxTemplates_[static_cast<size_t>(index)];
}

namespace {

// The table's entry of a key, or null.
const KeyEntry* FindKeyEntry(const char* key) {
  // Built once, on the first call, and shared by all records. The views and pointers stay valid
  // because the key literals and kKeys live as long as the program. Rows are found by key only; a
  // refresh alias is not known here. The key must not be null, as it is turned into a string view;
  // both callers check that first.
  static const std::unordered_map<std::string_view, const KeyEntry*> byKey = [] {
    std::unordered_map<std::string_view, const KeyEntry*> map;
    // emplace keeps the first row if a key were listed twice, while Init would let the last one
    // win, so keys should stay unique.
    for (const KeyEntry& entry : kKeys) map.emplace(entry.key, &entry);
    return map;
  }();
  const auto found = byKey.find(key);
  return found != byKey.end() ? found->second : nullptr;
}

}  // namespace

// Looks a number up by its record key. A key in the table gives the stored value, after conversion
// and even if the record lacks the key: "TakedownSpeedRatio" at 50 gives 0.5. Any other key gives
// the record's raw number, so "Gravity" comes back with the record's sign and not the negated one
// in the tuning.
bool GlobalParams::FindValue(const char* key, float* value) const {
  if (key == nullptr) return false;
  if (const KeyEntry* entry = FindKeyEntry(key)) {
    // The accessors take a Tuning they may write to. The cast only satisfies that signature; the
    // visitor below reads the field and changes nothing.
    Tuning& tuning = const_cast<Tuning&>(tuning_);
    const bool numeric = std::visit(
        [value](auto* field) {
          using Field = std::remove_pointer_t<decltype(field)>;
          if constexpr (std::is_same_v<Field, float> || std::is_same_v<Field, int32_t> ||
                        std::is_same_v<Field, uint32_t>) {
            *value = static_cast<float>(*field);
            // Integers go through a float, which is exact only up to 16777216 in size; larger ones
            // may be rounded.
            return true;
          } else if constexpr (std::is_same_v<Field, bool>) {
            *value = *field ? 1.0f : 0.0f;
            return true;
          } else {
            return false;
          }
        },
        entry->field(tuning));
    // A table key that holds a string, curve, path or vector falls through to the record's own
    // float read.
    if (numeric) return true;
  }
  return GetParamFloat(String(key), *value);
}

// Evaluates a curve by its record key, taking the stored curve for a table key and reading the
// record for any other. On false the output value is left unwritten.
bool GlobalParams::EvaluateCurve(const char* key, float x, float* value) const {
  if (key == nullptr) return false;
  if (const KeyEntry* entry = FindKeyEntry(key)) {
    Tuning& tuning = const_cast<Tuning&>(tuning_);
    const FieldRef field = entry->field(tuning);
    if (auto* const* curve = std::get_if<kovo::math::Curve*>(&field); curve != nullptr) {
      // An empty curve has nothing to evaluate. The record is not tried again here, since the
      // stored curve was read from the same key.
      if ((*curve)->GetKeyCount() == 0) return false;
      *value = (*curve)->Evaluate(x);
      return true;
    }
  }
  // Reached by keys outside the table and by table keys that are not curves. The curve is read
  // anew on every call, so a key that is asked for often is cheaper as a table row.
  kovo::math::Curve curve;
  GameEntity::ReadCurveParam(*this, String(key), curve);
  if (curve.GetKeyCount() == 0) return false;
  *value = curve.Evaluate(x);
  return true;
}

// Gives the raw elements of a list, without the scaling Init applies: an
// "AccelerationUpgradesSlowdownFactor" element of 50 is 50 here and 0.5 in the tuning. True means
// only that the parameter exists; the list may still be empty if no element reads as a float.
bool GlobalParams::FindList(const char* key, std::vector<float>* values) const {
  if (key == nullptr || FindParam(String(key)) == nullptr) return false;
  // Cleared only once the parameter is known to exist, so a failed lookup leaves the caller's list
  // as it was.
  values->clear();
  ForEachFloat(*this, String(key), [values](float value) { values->push_back(value); });
  return true;
}
