#include "game/race/global_params.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

#include "game/race/online_game_config.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

GlobalParams* GlobalParams::s_instance = nullptr;

const char* const GlobalParams::kGearBoxTemplateKeys[kGearBoxTemplateCount] = {
    "GearBoxTemplate-1",        "GearBoxTemplate-2-Short", "GearBoxTemplate-2-Medium", "GearBoxTemplate-2-Long",
    "GearBoxTemplate-5-Medium", "GearBoxTemplate-6-Short", "GearBoxTemplate-6-Medium", "GearBoxTemplate-6-Long",
    "GearBoxTemplate-7-Short",  "GearBoxTemplate-7-Medium", "GearBoxTemplate-7-Long"};

namespace {

using kovo::String;
using Tuning = GlobalParams::Tuning;

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// What happens to a value after it is read.
enum class Convert : uint8_t {
  kNone,
  kPercent,      // x 0.01
  kDegToRad,     // degrees (or per second) to radians
  kMsToSeconds,  // x 0.001
  kUIntPercent,  // a whole-number percentage read as unsigned, stored as a float fraction
};

using FieldRef = std::variant<float*, int32_t*, uint32_t*, bool*, String*, kovo::math::Curve*, orlet::Path*>;

struct KeyEntry {
  const char* key;
  FieldRef (*field)(Tuning&);
  Convert convert;
  bool live;
};

#define KEY(name, member, convert, live) \
  KeyEntry { name, [](Tuning& t) { return FieldRef(&t.member); }, Convert::convert, live }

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

    KEY("NitroGainStuntSlide", stuntRewards.nitro[StuntRewards::kNitroSlide], kNone, false),
    KEY("NitroGainStuntTwoWheels", stuntRewards.nitro[StuntRewards::kNitroTwoWheels], kNone, false),

    KEY("DraftingCoinsPerSecond", drafting.coinsPerSecond, kNone, false),
    KEY("DraftingCoinConversion", drafting.coinConversion, kNone, false),
    KEY("DraftingDistance", drafting.distance, kNone, false),
    KEY("DraftingSafeTime", drafting.safeTime, kNone, false),
    KEY("DraftingLevel", drafting.level, kNone, false),

    KEY("CarStatAcelerationWait", carStat.accelerationWait, kNone, false),
    KEY("CarStatRespawnSpeedPercent", carStat.respawnSpeedPercent, kNone, false),
    KEY("CarStatMinSpeedPercent", carStat.minSpeedPercent, kNone, false),
};

#undef KEY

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
  std::visit(
      [&](auto* field) {
        using Field = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, float>) {
          if (entry.convert == Convert::kUIntPercent) {
            uint32_t percent = 0;
            if (record.GetParamUInt(key, percent)) *field = Converted(static_cast<float>(percent), entry.convert);
          } else if (record.GetParamFloat(key, *field)) {
            *field = Converted(*field, entry.convert);
          }
        } else if constexpr (std::is_same_v<Field, int32_t>) {
          record.GetParamInt(key, *field);
        } else if constexpr (std::is_same_v<Field, uint32_t>) {
          record.GetParamUInt(key, *field);
        } else if constexpr (std::is_same_v<Field, bool>) {
          record.GetParamBool(key, *field);
        } else if constexpr (std::is_same_v<Field, String>) {
          record.GetParamString(key, *field);
        } else if constexpr (std::is_same_v<Field, kovo::math::Curve>) {
          GameEntity::ReadCurveParam(record, key, *field);
        } else {
          record.GetParamPath(key, *field);
        }
      },
      entry.field(tuning));
}

// A float truncated towards zero into 0..UINT32_MAX; NaN is 0.
uint32_t SaturatedUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Every element of a float parameter, in order.
template <class Each>
void ForEachFloat(const GameEntity& record, const String& key, Each each) {
  const orlet::Param* param = record.FindParam(key);
  if (param == nullptr) return;
  for (uint32_t i = 0; i < param->GetCount(); ++i) {
    float value = 0.0f;
    if (record.GetParamFloat(key, value, i)) each(value);
  }
}

}  // namespace

GlobalParams::GlobalParams(const orlet::RecordClass* recordClass) : GameEntity(recordClass) { s_instance = this; }

GlobalParams::~GlobalParams() {
  // A second record (a library and a level, or a reload) may have taken the pointer over.
  if (s_instance == this) s_instance = nullptr;
}

void GlobalParams::Init() {
  GameEntity::Init();

  kovo::math::Vec3 nitroDelays;
  if (GetParamVec3(String("NitroDelays"), nitroDelays)) {
    tuning_.pickup.nitroDelays = {SaturatedUnsigned(nitroDelays.x), SaturatedUnsigned(nitroDelays.y),
                                  SaturatedUnsigned(nitroDelays.z)};
  }
  float gravity = 0.0f;
  GetParamFloat(String("Gravity"), gravity);
  tuning_.physics.gravity = -gravity;

  for (const KeyEntry& entry : kKeys) ReadKey(*this, entry, tuning_);
  tuning_.stuntRewards.ReadFrom(OnlineGameConfig::GetRoot());

  JumpInputs jump;
  GetParamFloat(String("RampAngleToComputeDeltaGravity"), jump.rampAngleDegrees);
  GetParamFloat(String("MinDistanceToReachInJump"), jump.minDistance);
  GetParamFloat(String("MaxDistanceToReachInJump"), jump.maxDistance);
  GetParamFloat(String("MinSpeedToReachMinJumpDistance"), jump.minSpeedKph);
  GetParamFloat(String("MaxSpeedToReachMaxJumpDistance"), jump.maxSpeedKph);
  tuning_.assist.deltaGravity = BuildDeltaGravityCurve(jump, tuning_.physics.gravity);

  std::vector<float>& slowdown = tuning_.carStat.accelerationUpgradesSlowdown;
  ForEachFloat(*this, String("AccelerationUpgradesSlowdownFactor"),
               [&slowdown](float value) { slowdown.push_back(value / 100.0f); });
  for (size_t i = 0; i < kGearBoxTemplateCount; ++i) {
    std::vector<float>& gears = gearBoxTemplates_[i];
    gears.clear();
    ForEachFloat(*this, String(kGearBoxTemplateKeys[i]), [&gears](float value) { gears.push_back(value); });
  }
}

kovo::math::Curve GlobalParams::BuildDeltaGravityCurve(const JumpInputs& inputs, float gravity) {
  constexpr float kTopSpeed = 138.88889f;  // 500 km/h in m/s
  const float theta = FiniteOrZero(inputs.rampAngleDegrees) * kDegToRad;
  const float minDistance = FiniteOrZero(inputs.minDistance);
  const float maxDistance = FiniteOrZero(inputs.maxDistance);
  const float vmin = FiniteOrZero(inputs.minSpeedKph) / 3.6f;
  const float vmax = FiniteOrZero(inputs.maxSpeedKph) / 3.6f;
  const float g = FiniteOrZero(gravity);
  const float rangeFactor = 2.0f * std::sin(theta) * std::cos(theta);

  kovo::math::Curve curve;
  curve.AddKey(0.0f, 0.0f);
  for (int i = 0; i <= 14; ++i) {
    const float v = vmin + (kTopSpeed - vmin) * static_cast<float>(i) / 14.0f;
    const float launch = v < vmin ? vmin : v;
    float f = 0.0f;
    if (vmax != vmin) {
      f = std::fmin(std::fmax((launch - vmin) / (vmax - vmin), 0.0f), 1.0f);
    } else {
      f = launch > vmin ? 1.0f : 0.0f;  // the step the ratio tends to
    }
    const float distance = minDistance + (maxDistance - minDistance) * f;
    float y = distance > 0.0f ? g + launch * launch * rangeFactor / distance : 0.0f;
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
  if (cars == nullptr || !HasParamElement(key, 0)) return;
  for (uint32_t i = 0; i < cars->GetCount(); ++i) {
    String name;
    if (GetParamString(key, name, i)) tutorialGarageCars_.push_back(name);
  }
}

void GlobalParams::ReadDefaultCar() {
  orlet::Path path;
  if (!GetParamPath(String("DefaultCar"), path)) return;
  // A car definition record names its car; until the car definitions are in, any resolved
  // record carrying "CarName" is taken as one.
  orlet::Database* database = orlet::Database::GetInstance();
  orlet::DataEntity* found = database != nullptr ? database->FindEntityByPath(path) : nullptr;
  String carName;
  if (found != nullptr && found->GetParamString(String("CarName"), carName)) {
    defaultCar_ = {found->GetName(), carName};
    return;
  }
  // From the path itself: the second part, and the first part after its first "_".
  const String first = path.GetCount() > 0 ? path.GetPart(0) : String("");
  const String second = path.GetCount() > 1 ? path.GetPart(1) : String("");
  const std::string_view text = first.IsNull() ? std::string_view() : first.View();
  const size_t underscore = text.find('_');
  const std::string tail(underscore == std::string_view::npos ? text : text.substr(underscore + 1));
  defaultCar_ = {second.IsNull() ? String("") : second, String(tail.c_str())};
}

void GlobalParams::OnParamChanged(const kovo::String& name) {
  if (name.IsNull()) return;
  for (const KeyEntry& entry : kKeys) {
    if (entry.live && name == entry.key) {
      ReadKey(*this, entry, tuning_);
      return;
    }
  }
}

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

const std::vector<float>& GlobalParams::GetGearBoxTemplate(int32_t index) const {
  static const std::vector<float> kNone;
  if (index < 0 || static_cast<size_t>(index) >= kGearBoxTemplateCount) return kNone;
  return gearBoxTemplates_[static_cast<size_t>(index)];
}
