/*
 * Checks how a tuning record becomes the typed fields of GlobalParams, by writing keys into a
 * record, loading it and comparing what the getters return. LoadedParams does the writing and
 * loading, and one table of cases serves two tests: it gives a key's converted value and the value
 * the field has when the key is missing. Other tests build the jump gravity curve straight from
 * its inputs, change a stored parameter and announce it by name, or resolve the default car from a
 * path. The last ones follow shared state: the online configuration is read during a load, and the
 * car tuning refers into the record only while that record lives.
 */
#include "game/race/global_params.h"

#include "game/cars/car_physics_specs.h"
#include "game/cars/car_record_factory.h"
#include "game/cars/car_tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "game/level/tests/level_test_support.h"
#include "libs/orlet/param.h"
#include "game/online/online_game_config.h"
#include "game/race/tests/race_records.h"

namespace {

using orlet::test::kTFloat;
using orlet::test::kTInt32;
using orlet::test::kTInt8;
using orlet::test::kTPath;
using orlet::test::kTString;
using orlet::test::kTVec4;
using race_test::KeyDef;
using race_test::LoadedRecord;
using race_test::ParamWriter;
using race_test::TuningRecord;
namespace element = race_test::element;
using GP = GlobalParams;

// Angles are written into the record in degrees and come back in radians, so an expected value of
// 30 * kDeg is about 0.5236.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// The schema the records here are loaded against. A test that writes a new key needs it listed
// here with the type it is written as: an Int32 value belongs to a kTInt32 key, and a list of
// float elements, such as a curve, to a kTVec4 key.
std::vector<KeyDef> TuningKeys() {
  std::vector<KeyDef> keys = {
      {"Gravity", kTFloat},
      {"PlanarGravityPercent", kTFloat},
      {"ExtraAdherenceWingForceCurve", kTVec4},
      {"CoinValue", kTInt32},
      {"NitroDelays", kTVec4},
      {"FixitTotalPoints", kTInt32},
      {"GoldenCarPartsTier5", kTInt32},
      {"FreemiumCoinPickupPS", kTString},
      {"MagnetDistance", kTFloat},
      {"LightSpeedEnableChangeLane", kTInt8},
      {"InvincibilitySlomoRatio", kTFloat},
      {"DriftEnterThresholdPercent", kTFloat},
      {"DriftMaxForcedAngle", kTFloat},
      {"DriftTorqueMultiplier", kTVec4},
      {"WreckedTimeBeforeRespawn", kTInt32},
      {"JumpSteeringMaxRoll", kTFloat},
      {"RampAngleToComputeDeltaGravity", kTFloat},
      {"MinDistanceToReachInJump", kTFloat},
      {"MaxDistanceToReachInJump", kTFloat},
      {"MinSpeedToReachMinJumpDistance", kTFloat},
      {"MaxSpeedToReachMaxJumpDistance", kTFloat},
      {"JumpHelperStrengthPercent", kTInt32},
      {"MaxAngSpeedToEnableJumpHelper", kTFloat},
      {"SpinMaxUpToAngularDeviationDegrees", kTFloat},
      {"SpinMaxTimeFromLastDriftStart", kTFloat},
      {"AINitroGainRate", kTFloat},
      {"TakedownMinSpeedFactor", kTFloat},
      {"Takedown_MicroPauseRatio", kTFloat},
      {"Takedown_ExtraEffectNode", kTString},
      {"perc_nitro", kTInt32},
      {"perc_fixit", kTInt32},
      {"perc_ep", kTInt32},
      {"perc_rage", kTInt32},
      {"SwitchingLane_kd", kTVec4},
      {"StabilizeCarMinSpeedKph", kTFloat},
      {"SideCollisionDamage", kTInt32},
      {"DraftingSafeTime", kTFloat},
      {"DraftingLevel", kTInt32},
      {"CarStatMinSpeedPercent", kTFloat},
      {"AccelerationUpgradesSlowdownFactor", kTFloat},
      {"DefaultCar", kTPath},
      {"NitroGainStuntSlide", kTFloat},
      {"NitroGainStuntTwoWheels", kTFloat},
      {"TutorialGarageCars", kTString},
      {"StuntJumpSpace", kTInt32},
      {"LightSpeedChunks", kTInt32},
      {"NitroTotalPoints", kTFloat},
      {"StuntWrongJumpDamage", kTInt32},
      {"JumpOffsetBefore", kTVec4},
      {"SlideParticleGood", kTString},
      {"Nitro_Best_Boost", kTFloat},
      {"postFX_nitro", kTPath},
      {"roadPS_speedNitro", kTString},
      {"flarePS_rage", kTString},
      {"Chase_BoostPoliceSpeedIncrease", kTFloat},
      {"Chase_PoliceDecoSpawn", kTFloat},
      {"Chase_PoliceDecoDespawn", kTFloat},
      {"Chase_LastCallTime", kTInt32},
      {"Balance_RedZone", kTFloat},
      {"Balance_StartPerfectSpot", kTFloat},
      {"qteMaxSpeedPoint", kTFloat},
      {"DistanceToFailMission", kTFloat},
      {"BossRespawnDistance", kTInt32},
      {"EndingMessageTime", kTInt32},
  };
  // Taken from the class's own array, so the schema and the index-to-key mapping tested below
  // cannot drift apart.
  for (const char* key : GP::kGearBoxTemplateKeys) keys.push_back({key, kTFloat});
  return keys;
}

// Binds the generic record loader to GlobalParams and the schema above. The callback fills the
// record before it is loaded, so a test sees only the finished result. Tests check params for null
// before using it, since a failed load would otherwise crash them instead of reporting a failure.
struct LoadedParams : LoadedRecord<GP> {
  explicit LoadedParams(const std::function<void(TuningRecord&)>& fill) : LoadedRecord<GP>("GlobalParams", TuningKeys(), fill) {}
};

// One row drives two tests: the first writes the value and looks for expected, the second loads a
// record without any keys and looks for absent. A row therefore has to state both numbers, even
// where the missing key simply leaves 0.
struct FieldCase {
  const char* key;
  ParamWriter written;
  // Returns float whatever the member's real type is, so integers, flags and floats share one
  // comparison. The integers used in the rows are small enough for a float to hold exactly.
  std::function<float(const GP&)> field;
  float expected;  // read back
  float absent;    // with the key absent
};

ParamWriter F(float v) { return ParamWriter().Float(v); }
ParamWriter I(int32_t v) { return ParamWriter().Int32(v); }

// The rows show the kinds of conversion side by side. Gravity changes sign, 9.5 to -9.5.
// Percentages are divided by 100, 40 to 0.4, but CarStatMinSpeedPercent stays 70. Angles go to
// radians, and SpinMaxTimeFromLastDriftStart is divided by 1000, 400 to 0.4. A missing key does
// not always mean 0: the planar gravity factor is then 1, and the spin deviation 0.174533, which
// is 10 degrees. The table is static, so both tests walk the same rows and it is built once.
const std::vector<FieldCase>& FieldCases() {
  static const std::vector<FieldCase> cases = {
      {"Gravity", F(9.5f), [](const GP& p) { return p.GetGravity(); }, -9.5f, 0.0f},
      {"PlanarGravityPercent", F(40), [](const GP& p) { return p.GetPlanarGravityFactor(); }, 0.4f, 1.0f},
      {"CoinValue", I(7), [](const GP& p) { return float(p.GetPickupParams().coinValue); }, 7, 0},
      {"NitroDelays", ParamWriter().Element(element::Floats({1500.7f, -3, 4e10f})),
       [](const GP& p) { return float(p.GetPickupParams().nitroDelays[0]); }, 1500, 0},
      {"FixitTotalPoints", I(-4), [](const GP& p) { return float(p.GetPickupParams().fixitTotalPoints); }, -4, 0},
      {"GoldenCarPartsTier5", I(55), [](const GP& p) { return float(p.GetPickupParams().goldenCarPartsTiers[4]); },
       55, 0},
      {"MagnetDistance", F(12), [](const GP& p) { return p.GetMagnetParams().magnetDistance; }, 12, 0},
      {"LightSpeedEnableChangeLane", ParamWriter().Int8(1),
       [](const GP& p) { return float(p.GetMagnetParams().lightSpeedEnableChangeLane); }, 1, 0},
      {"InvincibilitySlomoRatio", F(30), [](const GP& p) { return p.GetMagnetParams().invincibilitySlomoRatio; },
       0.3f, 0},
      {"DriftEnterThresholdPercent", F(65), [](const GP& p) { return p.GetDriftParams().enterThreshold; }, 0.65f, 0},
      {"DriftMaxForcedAngle", F(30), [](const GP& p) { return p.GetDriftParams().maxForcedAngle; }, 30 * kDeg, 0},
      {"WreckedTimeBeforeRespawn", I(2500), [](const GP& p) { return float(p.GetRespawnParams().wreckedTimeBeforeRespawn); },
       2500, 0},
      {"JumpSteeringMaxRoll", F(0.3f), [](const GP& p) { return p.GetJumpSteeringParams().maxRoll; }, 0.3f, 0},
      {"JumpHelperStrengthPercent", I(35), [](const GP& p) { return p.GetDrivingAssistParams().jumpHelperStrength; },
       0.35f, 0},
      {"MaxAngSpeedToEnableJumpHelper", F(90),
       [](const GP& p) { return p.GetDrivingAssistParams().maxAngSpeedToEnableJumpHelper; }, 90 * kDeg, 0},
      {"SpinMaxUpToAngularDeviationDegrees", F(20),
       [](const GP& p) { return p.GetDrivingAssistParams().spinMaxUpToAngularDeviation; }, 20 * kDeg, 0.174533f},
      {"SpinMaxTimeFromLastDriftStart", F(400),
       [](const GP& p) { return p.GetDrivingAssistParams().spinMaxTimeFromLastDriftStart; }, 0.4f, 0.25f},
      {"AINitroGainRate", F(60), [](const GP& p) { return p.GetAIParams().nitroGainRate; }, 60, 75},
      {"TakedownMinSpeedFactor", F(90), [](const GP& p) { return p.GetTakedownParams().minSpeedFactor; }, 0.9f, 0.8f},
      {"Takedown_MicroPauseRatio", F(20), [](const GP& p) { return p.GetTakedownParams().microPauseRatio; }, 0.2f, 0},
      {"perc_nitro", I(11), [](const GP& p) { return float(p.GetNitroPercent()); }, 11, 0},
      {"perc_fixit", I(12), [](const GP& p) { return float(p.GetFixitPercent()); }, 12, 0},
      {"perc_ep", I(13), [](const GP& p) { return float(p.GetEpPercent()); }, 13, 0},
      {"perc_rage", I(14), [](const GP& p) { return float(p.GetRagePercent()); }, 14, 0},
      {"StabilizeCarMinSpeedKph", F(33),
       [](const GP& p) {
         // The getter hands back three values through references, so the row needs locals to
         // receive them. Only the second one belongs to StabilizeCarMinSpeedKph; the other two are
         // ignored here.
         float a = 0, b = 0, c = 0;
         p.GetStabilizeCarParams(a, b, c);
         return b;
       },
       33, 0},
      {"SideCollisionDamage", I(-20), [](const GP& p) { return float(p.GetCollisionDamage().side); }, -20, 0},
      {"DraftingSafeTime", F(1.5f), [](const GP& p) { return p.GetDraftingParams().safeTime; }, 1.5f, 0},
      {"DraftingLevel", I(3), [](const GP& p) { return float(p.GetDraftingParams().level); }, 3, 0},
      {"CarStatMinSpeedPercent", F(70), [](const GP& p) { return p.GetCarStatParams().minSpeedPercent; }, 70, 0},
      {"StuntJumpSpace", I(90), [](const GP& p) { return float(p.GetStuntFx().jumpSpace); }, 90, 75},
      {"StuntWrongJumpDamage", I(-3), [](const GP& p) { return float(p.GetStuntFx().wrongJumpDamage); }, -3, 0},
      {"JumpOffsetBefore", ParamWriter().Element(element::Floats({1, 2, 3})),
       [](const GP& p) { return p.GetStuntFx().jumpOffsetBefore.z; }, 3, 0},
      {"Nitro_Best_Boost", F(1.25f), [](const GP& p) { return p.GetStuntFx().nitroBestBoost; }, 1.25f, 0},
      {"Chase_BoostPoliceSpeedIncrease", F(25), [](const GP& p) { return p.GetChaseParams().boostPoliceSpeedIncrease; },
       0.25f, 0},
      {"Chase_LastCallTime", I(1500), [](const GP& p) { return float(p.GetChaseParams().lastCallTime); }, 1500, 0},
      {"Balance_RedZone", F(0.2f), [](const GP& p) { return p.GetBalanceParams().redZone; }, 0.2f, 0},
      {"Balance_StartPerfectSpot", F(0.6f), [](const GP& p) { return p.GetBalanceParams().startPerfectSpot; }, 0.6f,
       0},
      {"qteMaxSpeedPoint", F(0.7f), [](const GP& p) { return p.GetQteParams().maxSpeedPoint; }, 0.7f, 0},
      {"DistanceToFailMission", F(250), [](const GP& p) { return p.GetMissionDistances().toFailMission; }, 250, 400},
      {"BossRespawnDistance", I(-12), [](const GP& p) { return float(p.GetBossParams().respawnDistance); }, -12, -5},
      {"EndingMessageTime", I(3000), [](const GP& p) { return float(p.GetEndingParams().messageTime); }, 3000, 0},
  };
  return cases;
}

// Writes all the rows into a single record before loading, so two keys mixed up with each other
// would show as a wrong value in at least one row. Keys that do not fit the float table, such as
// names, lists and curves, are added by hand and checked after the loop.
TEST(GlobalParamsRecord, EveryKeyKindIsReadWithItsConversion) {
  LoadedParams set([](TuningRecord& r) {
    for (const FieldCase& c : FieldCases()) r.Set(c.key, c.written);
    r.SetString("FreemiumCoinPickupPS", "coin_ps").SetString("Takedown_ExtraEffectNode", "node_fx");
    r.Set("AccelerationUpgradesSlowdownFactor", F(5).Float(10));
    // The curve's points are written with the larger x first, (100, 2) and then (0, 1). Evaluating
    // at 50 must still give the halfway value 1 + 0.5 * (2 - 1) = 1.5, so the order in the record
    // does not matter.
    r.Set("DriftTorqueMultiplier", ParamWriter().Element(element::Floats({100, 2})).Element(element::Floats({0, 1})));
  });
  ASSERT_TRUE(set.loaded);
  ASSERT_NE(set.params, nullptr);
  const GP& p = *set.params;
  // The tolerance is for conversions that cannot be exact in binary, such as 35 divided by 100.
  // For large whole values like 2500 it is smaller than the gap between neighbouring floats, so
  // those still have to match exactly.
  for (const FieldCase& c : FieldCases()) EXPECT_NEAR(c.field(p), c.expected, 1e-5f) << c.key;
  // The other two nitro delays: a negative component is 0, a huge one saturates.
  EXPECT_EQ(p.GetPickupParams().nitroDelays[1], 0u);
  // The delays are unsigned 32-bit integers written as floats. 4e10 is beyond their range and
  // stops at the largest value, while the 1500.7 of the table loses its fraction and becomes 1500.
  EXPECT_EQ(p.GetPickupParams().nitroDelays[2], 4294967295u);
  EXPECT_EQ(p.GetPickupParams().freemiumCoinPickupParticle.ToStdString(), "coin_ps");
  EXPECT_EQ(p.GetTakedownParams().extraEffectNode.ToStdString(), "node_fx");
  // The size is asserted first because the next two lines index the list. Each entry is converted
  // on its own, 5 to 0.05 and 10 to 0.1.
  ASSERT_EQ(p.GetCarStatParams().accelerationUpgradesSlowdown.size(), 2u);
  EXPECT_FLOAT_EQ(p.GetCarStatParams().accelerationUpgradesSlowdown[0], 0.05f);
  EXPECT_FLOAT_EQ(p.GetCarStatParams().accelerationUpgradesSlowdown[1], 0.1f);
  EXPECT_FLOAT_EQ(p.GetDriftParams().torqueMultiplier.Evaluate(50), 1.5f);
}

TEST(GlobalParamsRecord, EffectNamesAndPostEffectPaths) {
  LoadedParams set([](TuningRecord& r) {
    r.SetString("SlideParticleGood", "slide_ps").SetString("roadPS_speedNitro", "road_nitro");
    r.SetString("flarePS_rage", "flare_rage");
    // A path is split at its slash: "Fx/nitro" has two parts, with "nitro" at index 1. The count
    // is asserted below before that part is read.
    r.Set("postFX_nitro", ParamWriter().Element(element::Path("Fx/nitro")));
  });
  ASSERT_NE(set.params, nullptr);
  const GP& p = *set.params;
  EXPECT_EQ(p.GetStuntFx().slideParticleGood.ToStdString(), "slide_ps");
  EXPECT_EQ(p.GetPostFxSettings().roadSpeedNitro.ToStdString(), "road_nitro");
  EXPECT_EQ(p.GetFlareParticles().rage.ToStdString(), "flare_rage");
  const orlet::Path& nitro = p.GetPostFxSettings().nitro;
  ASSERT_EQ(nitro.GetCount(), 2u);
  EXPECT_EQ(nitro.GetPart(1).ToStdString(), "nitro");
  // Nothing written above feeds this effect, so its path has no parts at all.
  EXPECT_EQ(p.GetPostFxSettings().defaultFx.GetCount(), 0u);
}

// While loading, the despawn distance is raised to at least the spawn distance, otherwise a decoy
// could vanish as soon as it appears. With spawn 200, a despawn of 150 becomes 200 and one of 260
// stays 260; with both at 0 it remains 0. The rule holds for loading only, as the live editing
// test below shows.
TEST(GlobalParamsRecord, DecoyPoliceLeaveNoNearerThanTheyComeAtInit) {
  struct Case {
    float spawn, despawn, expected;
  };
  for (const Case& c : {Case{200, 150, 200}, Case{200, 260, 260}, Case{0, 0, 0}}) {
    LoadedParams set([&c](TuningRecord& r) {
      r.SetFloat("Chase_PoliceDecoSpawn", c.spawn).SetFloat("Chase_PoliceDecoDespawn", c.despawn);
    });
    ASSERT_NE(set.params, nullptr);
    EXPECT_EQ(set.params->GetChaseParams().policeDecoDespawn, c.expected) << c.spawn << " " << c.despawn;
  }
}

// Pins the values the object has before any key is read. Loading must leave a field alone when its
// key is missing rather than overwrite it with 0, so a changed default shows up here and not in
// the conversion test.
TEST(GlobalParamsRecord, AnEmptyRecordKeepsTheConstructionValues) {
  LoadedParams empty([](TuningRecord&) {});
  ASSERT_NE(empty.params, nullptr);
  const GP& p = *empty.params;
  for (const FieldCase& c : FieldCases()) EXPECT_NEAR(c.field(p), c.absent, 1e-6f) << c.key;
  const GP::AIParams& ai = p.GetAIParams();
  EXPECT_EQ(ai.teleportMinDistance, 200.0f);
  EXPECT_EQ(ai.teleportRecoverDistance, 30.0f);
  EXPECT_EQ(ai.nitroCurvatureThreshold, 30u);
  EXPECT_EQ(ai.nitroCurvatureLookahead, 3u);
  EXPECT_EQ(ai.collectibleTokenTime, 5u);
  const GP::TakedownParams& takedown = p.GetTakedownParams();
  EXPECT_EQ(takedown.deltaKm, 40.0f);
  EXPECT_FLOAT_EQ(takedown.speedRatio, 0.1f);
  EXPECT_EQ(takedown.delay, 100u);
  EXPECT_EQ(takedown.duration, 1000u);
  EXPECT_EQ(takedown.lutDelayOut, 100u);
  const GP::DrivingAssistParams& assist = p.GetDrivingAssistParams();
  EXPECT_EQ(assist.minSpeedToAssistGroundSpinKph, 80.0f);
  // Defaults are already in radians and must not be converted again: 0.349066 is 20 degrees and
  // 0.785398 is 45 degrees.
  EXPECT_FLOAT_EQ(assist.spinMaxAngularToSurfaceDeviation, 0.349066f);
  EXPECT_FLOAT_EQ(assist.spinMaxUpToAngularCorrectionSpeed, 0.785398f);
  EXPECT_FALSE(p.IsSecondSwitchOn());
  // The four bytes are compared together because their defaults differ: the first two start at 0
  // and the last two at 1.
  EXPECT_EQ(p.GetTuning().switches.bytes, (std::array<uint8_t, 4>{0, 0, 1, 1}));
  EXPECT_TRUE(p.GetCarStatParams().accelerationUpgradesSlowdown.empty());
  // Without keys the templates are empty lists, the same answer an index out of range gives, so a
  // caller cannot tell the two apart from the result.
  for (int32_t i = 0; i < 11; ++i) EXPECT_TRUE(p.GetGearBoxTemplate(i).empty());
  EXPECT_TRUE(p.GetDefaultCar()[0].IsEmpty());
  EXPECT_TRUE(p.GetTutorialGarageCars().empty());
  const GP::StuntFx& stunt = p.GetStuntFx();
  EXPECT_EQ(stunt.twisterRotations, 2u);
  EXPECT_EQ(stunt.threeSixtyHigh, 2u);
  EXPECT_EQ(stunt.barrelRollSpace, 100u);
  EXPECT_EQ(stunt.flipSpace, 15u);
  EXPECT_EQ(stunt.wrongJumpSpace, 50u);
  EXPECT_EQ(stunt.jumpGroup, 2000u);
  EXPECT_EQ(stunt.threeSixtyGroup, 2000u);
  EXPECT_FLOAT_EQ(p.GetChaseParams().policeFordMustangBossLength, 4.81f);
  EXPECT_FLOAT_EQ(p.GetChaseParams().policeLamborghiniCountachLength, 4.57f);
  const GP::BossParams& boss = p.GetBossParams();
  EXPECT_EQ(boss.maxHealth, 3.0f);
  EXPECT_EQ(boss.nitroSpeed, 120u);
  EXPECT_EQ(boss.nitroDurationFightStart, 20u);
  EXPECT_EQ(boss.respawnActivationDistance, 30u);
  EXPECT_EQ(boss.speedLossIfUnbreakableHit, 80u);
  EXPECT_EQ(p.GetMissionDistances().toActivateNitro, 5.0f);
}

// Gives each template a pair derived from its index, for example {3, 3.5} for index 3, so a
// template stored at the wrong place is noticed. Halves are exact in binary, which is why whole
// vectors can be compared for equality.
TEST(GlobalParamsRecord, GearBoxTemplatesByIndexAndOutOfRangeIsEmpty) {
  LoadedParams set([](TuningRecord& r) {
    for (size_t i = 0; i < GP::kGearBoxTemplateCount; ++i) {
      r.Set(GP::kGearBoxTemplateKeys[i], F(float(i)).Float(float(i) + 0.5f));
    }
  });
  ASSERT_NE(set.params, nullptr);
  for (int32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(set.params->GetGearBoxTemplate(i), (std::vector<float>{float(i), float(i) + 0.5f})) << i;
  }
  // The numbers in the key names run one ahead of the index: index 4 holds the key that says 5.
  // Code that builds an index from such a name has to subtract 1.
  EXPECT_STREQ(GP::kGearBoxTemplateKeys[4], "GearBoxTemplate-5-Medium");
  // The valid indexes are 0 to 10. A negative index, the first one past the end and a huge one
  // each have to give an empty list instead of reading outside the array.
  for (int32_t bad : {-1, 11, 1 << 30}) EXPECT_TRUE(set.params->GetGearBoxTemplate(bad).empty()) << bad;
}

// The inputs are the ramp angle in degrees, the shortest and longest jump distance, and the speeds
// in km/h that go with them. On flat ground a launch at 45 degrees covers v * v / g, so landing at
// distance d takes a pull of v * v / d. A key's y is that pull with the signed gravity added: at
// 72 km/h, or 20 m/s, it is 400 / 30 - 10 = 3.33.
TEST(DeltaGravityCurve, TheExampleJumpLandsAtItsDistance) {
  const kovo::math::Curve curve = GP::BuildDeltaGravityCurve({45, 30, 60, 72, 144}, -10.0f);
  ASSERT_EQ(curve.GetKeyCount(), 16u);
  EXPECT_EQ(curve.GetKey(0).x, 0.0f);
  EXPECT_EQ(curve.GetKey(0).y, 0.0f);
  // Key 0 is the fixed origin, so the formula starts at key 1. The other fifteen keys divide the
  // span from 72 to 500 km/h into 14 equal steps of about 30.57, which puts key 2 at about 102.57.
  for (size_t i = 1; i < 16; ++i) {
    const kovo::math::Curve::Key key = curve.GetKey(i);
    EXPECT_NEAR(key.x, 72.0f + (500.0f - 72.0f) * float(i - 1) / 14.0f, 1e-3f) << i;
    const float v = key.x / 3.6f;
    // Between the two speeds the distance grows linearly with speed, and above 144 km/h it stays
    // at 60. For key 2, v is about 28.49 m/s, d is 30 + 30 * 8.49 / 20 = 42.74, and y comes to
    // about 9.0.
    const float d = key.x >= 144.0f ? 60.0f : 30.0f + 30.0f * (v - 20.0f) / 20.0f;
    EXPECT_NEAR(key.y, -10.0f + v * v / d, 1e-3f) << i;
  }
  EXPECT_NEAR(curve.GetKey(1).y, -10.0f + 400.0f / 30.0f, 1e-4f);
}

// Whatever the inputs, the result must have sixteen finite keys whose x never decreases, since the
// curve is evaluated later without another look at them. The cases aim at the places where the
// formula would break: division by a zero speed range or distance, speeds in the wrong order or
// beyond the last key at 500, and values that are not numbers.
TEST(DeltaGravityCurve, DegenerateInputsGiveFiniteSortedKeys) {
  struct Case {
    const char* what;
    GP::JumpInputs inputs;
    float gravity;
  };
  const Case cases[] = {
      {"absent", {0, 0, 0, 0, 0}, 0.0f},
      {"equalSpeeds", {45, 30, 60, 100, 100}, -10.0f},
      {"zeroDistance", {45, 0, 0, 72, 144}, -10.0f},
      {"negativeDistance", {45, -5, -1, 72, 144}, -10.0f},
      {"invertedSpeeds", {45, 30, 60, 144, 72}, -10.0f},
      {"aboveTopSpeed", {45, 30, 60, 600, 700}, -10.0f},
      {"notANumber", {NAN, 30, INFINITY, NAN, 144}, NAN},
  };
  for (const Case& c : cases) {
    const kovo::math::Curve curve = GP::BuildDeltaGravityCurve(c.inputs, c.gravity);
    ASSERT_EQ(curve.GetKeyCount(), 16u) << c.what;
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_TRUE(std::isfinite(curve.GetKey(i).x) && std::isfinite(curve.GetKey(i).y)) << c.what << " key " << i;
      if (i > 0) {
        // Neighbouring keys may share the same x; only going backwards is ruled out. When the
        // lower speed lies above the top of the range, there may be no room left to spread the
        // keys.
        EXPECT_LE(curve.GetKey(i - 1).x, curve.GetKey(i).x) << c.what << " key " << i;
      }
    }
  }
  // Equal speeds: the minimum distance at the speed itself, the maximum above it.
  const kovo::math::Curve step = GP::BuildDeltaGravityCurve({45, 30, 60, 100, 100}, -10.0f);
  const float v = 100.0f / 3.6f;
  // With no range to interpolate over, the curve jumps from one distance to the other. Key 1 lies
  // at 100 km/h, or 27.78 m/s, and still uses 30, which gives 771.6 / 30 - 10 = 15.72.
  EXPECT_NEAR(step.GetKey(1).y, -10.0f + v * v / 30.0f, 1e-3f);
  const float top = 500.0f / 3.6f;
  // The last key lies at 500 km/h, above the common speed, and uses 60: 19290 / 60 - 10 is about
  // 311.5. The wider tolerance allows for rounding at this larger value.
  EXPECT_NEAR(step.GetKey(15).y, -10.0f + top * top / 60.0f, 1e-2f);
  // A distance that is not positive changes no gravity.
  EXPECT_EQ(GP::BuildDeltaGravityCurve({45, 0, 0, 72, 144}, -10.0f).GetKey(5).y, 0.0f);
}

// Runs the same numbers through a loaded record. Gravity is written as 10 and has to be negated
// before the curve is built: with -10 the first key is 13.33 - 10 = 3.33, whereas the positive
// value would give 23.33.
TEST(GlobalParamsRecord, TheRecordsCurveComesFromItsInputsAndGravity) {
  LoadedParams set([](TuningRecord& r) {
    r.SetFloat("Gravity", 10).SetFloat("RampAngleToComputeDeltaGravity", 45);
    r.SetFloat("MinDistanceToReachInJump", 30).SetFloat("MaxDistanceToReachInJump", 60);
    r.SetFloat("MinSpeedToReachMinJumpDistance", 72).SetFloat("MaxSpeedToReachMaxJumpDistance", 144);
  });
  ASSERT_NE(set.params, nullptr);
  const kovo::math::Curve& curve = set.params->GetDrivingAssistParams().deltaGravity;
  ASSERT_EQ(curve.GetKeyCount(), 16u);
  EXPECT_NEAR(curve.GetKey(1).y, 3.3333f, 1e-3f);
}

// After an edit, only certain fields are read again from the record, and only when the announced
// name matches. The match ignores case but needs the whole name, so "magnetdistance" works and
// "MagnetDistanceX" does nothing. CoinValue keeps its 7 although the stored parameter has changed.
// A field that is read again gets its usual conversion, 99 to 0.99 for the pause ratio.
TEST(GlobalParamsLive, OnlyTheLiveSetIsReread) {
  // The name announced and the key edited are separate columns because they can differ: the
  // balance fields answer to names with "Grind" in them, not to the keys they are loaded from.
  struct Case {
    const char* name;
    const char* key;  // the parameter changed in the record
    std::function<float(const GP&)> field;
    float after;
  };
  const std::vector<Case> cases = {
      {"magnetdistance", "MagnetDistance", [](const GP& p) { return p.GetMagnetParams().magnetDistance; }, 99},
      {"MagnetDistanceX", "MagnetDistance", [](const GP& p) { return p.GetMagnetParams().magnetDistance; }, 12},
      {"CoinValue", "CoinValue", [](const GP& p) { return float(p.GetPickupParams().coinValue); }, 7},
      {"TAKEDOWN_MICROPAUSERATIO", "Takedown_MicroPauseRatio",
       [](const GP& p) { return p.GetTakedownParams().microPauseRatio; }, 0.99f},
      {"SideCollisionDamage", "SideCollisionDamage", [](const GP& p) { return float(p.GetCollisionDamage().side); },
       99},
      {"", "MagnetDistance", [](const GP& p) { return p.GetMagnetParams().magnetDistance; }, 12},
      // Refreshed only under another name.
      {"Balance_Grind_RedZone", "Balance_RedZone", [](const GP& p) { return p.GetBalanceParams().redZone; }, 99},
      {"Balance_RedZone", "Balance_RedZone", [](const GP& p) { return p.GetBalanceParams().redZone; }, 0.2f},
      {"balance_grind_startperfectspot", "Balance_StartPerfectSpot",
       [](const GP& p) { return p.GetBalanceParams().startPerfectSpot; }, 99},
      // A live decoy distance is kept as it comes, below the spawn distance too.
      {"Chase_PoliceDecoDespawn", "Chase_PoliceDecoDespawn",
       [](const GP& p) { return p.GetChaseParams().policeDecoDespawn; }, 99},
      {"Chase_BoostPoliceSpeedIncrease", "Chase_BoostPoliceSpeedIncrease",
       [](const GP& p) { return p.GetChaseParams().boostPoliceSpeedIncrease; }, 0.25f},
      {"qteMaxSpeedPoint", "qteMaxSpeedPoint", [](const GP& p) { return p.GetQteParams().maxSpeedPoint; }, 99},
  };
  for (const Case& c : cases) {
    // A new record is loaded for each case, so an edit made by one row cannot show in the next.
    // Each starting value differs from the edited one, which makes "not read again" visible.
    LoadedParams set([](TuningRecord& r) {
      r.SetFloat("MagnetDistance", 12).Set("CoinValue", I(7)).SetFloat("Takedown_MicroPauseRatio", 20);
      r.Set("SideCollisionDamage", I(5)).SetFloat("Balance_RedZone", 0.2f).SetFloat("Balance_StartPerfectSpot", 0.6f);
      r.SetFloat("Chase_PoliceDecoSpawn", 200).SetFloat("Chase_PoliceDecoDespawn", 250);
      r.SetFloat("Chase_BoostPoliceSpeedIncrease", 25).SetFloat("qteMaxSpeedPoint", 0.7f);
    });
    ASSERT_NE(set.params, nullptr);
    // Live editing changes the stored parameter, then names it.
    orlet::Param* param = set.params->FindParam(kovo::String(c.key));
    ASSERT_NE(param, nullptr) << c.key;
    // The stream carries raw bytes, and 99 as an integer has other bytes than 99 as a float. The
    // two integer keys have to be written as such, or Read would take in a meaningless number.
    const bool integer = std::string(c.key) == "CoinValue" || std::string(c.key) == "SideCollisionDamage";
    // Keep this string alive as long as the stream below, which is given a pointer to its
    // characters. The const_cast is there only because the stream takes a non-const pointer; the
    // test does nothing but read from it.
    const std::string bytes = (integer ? I(99) : F(99)).Bytes();
    kovo::stream::MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(param->Read(stream, set.fixture.database)) << c.key;
    // Reading into the parameter changes only the record. The field follows in this call, if at
    // all. The row without a name passes a default-constructed String and expects nothing to
    // change.
    set.params->OnParamChanged(*c.name ? kovo::String(c.name) : kovo::String());
    EXPECT_NEAR(c.field(*set.params), c.after, 1e-6f) << c.name;
  }
}

// The result has two parts, the entity name at index 0 and the car name at index 1. If the path
// finds a car definition, both come from it. Otherwise they are cut from the path itself:
// "car_Foo/FooDef" gives entity "FooDef" and car "Foo", the text after the underscore in the first
// part. A path with one part leaves the entity name empty.
TEST(GlobalParamsStart, DefaultCarFromThePathOrItsDefinition) {
  struct Case {
    const char* what;
    std::optional<std::string> path;
    const char* entity;
    const char* car;
  };
  const Case cases[] = {
      {"definition", "cardef", "cardef", "bolt"},  // as the definition keeps it
      {"fromPath", "car_Foo/FooDef", "FooDef", "Foo"},
      {"noUnderscore", "Foo/FooDef", "FooDef", "Foo"},
      {"onePart", "car_Foo", "", "Foo"},
      // Only a car definition names the car.
      {"notADefinition", "car_other", "", "other"},
      {"absent", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    level_test::TestLevel level;
    level_test::RecordFixture fixture;
    fixture.library.AddClass("CarDef", 0, {{"CarName", kTString}});
    fixture.library.AddClass("OtherRecord", LevelEntityFactory::kPlainEntityKind, {{"CarName", kTString}});
    kovo::cars::AddCarRecordKeys(fixture.factory);
    TuningRecord record("GlobalParams", TuningKeys());
    if (c.path) record.Set("DefaultCar", ParamWriter().Element(element::Path(*c.path)));
    record.Set("TutorialGarageCars", ParamWriter().Str("a").Str("b"));
    level_test::FolderWriter extra("Top");
    // Both extra entities carry the same CarName. The path "car_other" does find a record, but not
    // a car definition, so the car must be "other" from the path; "bolt" would mean the wrong
    // class had been accepted.
    extra.AddEntity("CarDef", level_test::EntityWriter("cardef").Param(ParamWriter().Str("Bolt")));
    extra.AddEntity("OtherRecord", level_test::EntityWriter("car_other").Param(ParamWriter().Str("Bolt")));
    ASSERT_TRUE(record.Load(fixture, extra)) << c.what;
    GP* params = fixture.FindAs<GP>("tuning");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->GetDefaultCar()[0].ToStdString(), c.entity) << c.what;
    EXPECT_EQ(params->GetDefaultCar()[1].ToStdString(), c.car) << c.what;
    ASSERT_EQ(params->GetTutorialGarageCars().size(), 2u);
    EXPECT_EQ(params->GetTutorialGarageCars()[1].ToStdString(), "b");
  }
}

// Rewards come from two sources. The configuration fills most entries, and the two level keys set
// entries 6 and 7, where the level's 4 wins over the configured 50 for the slide. The near miss
// nitro reward of 3 lands in entries 10 and 11, but its 7 coins only in entry 10.
TEST(GlobalParamsRecord, StuntRewardsComeFromTheConfigurationAndTwoLevelKeys) {
  Json::Value root;
  root["stuntsIncomes"]["nearMiss"]["nitroReward"] = 3;
  root["stuntsIncomes"]["nearMiss"]["coinsReward"] = 7;
  root["stuntsIncomes"]["slide"]["nitroReward"] = 50;  // the level key holds
  OnlineGameConfig::SetRoot(root);
  LoadedParams set([](TuningRecord& r) { r.SetFloat("NitroGainStuntSlide", 4).SetFloat("NitroGainStuntTwoWheels", 6); });
  // The configuration is global, so it is emptied at once for the sake of later tests. Doing it
  // before the checks also shows that the rewards were stored during the load and are not looked
  // up again by the getter.
  OnlineGameConfig::SetRoot(Json::Value());
  ASSERT_NE(set.params, nullptr);
  const StuntRewards& rewards = set.params->GetStuntRewards();
  EXPECT_EQ(rewards.nitro, (std::array<float, 12>{0, 0, 0, 0, 0, 0, 4, 6, 0, 0, 3, 3}));
  EXPECT_EQ(rewards.coins, (std::array<float, 12>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}));
  // Without a configuration every configured reward is 0.
  LoadedParams none([](TuningRecord&) {});
  ASSERT_NE(none.params, nullptr);
  EXPECT_EQ(none.params->GetStuntRewards().coins, (std::array<float, 12>{}));
}

// The inner block is what ends the record's life. The checks inside need the record alive, those
// after it need it destroyed, and the tuning reference must not be used beyond the block because
// it refers to a member of the record.
TEST(GlobalParamsCars, TheRecordTunesTheCarsWhileItLives) {
  {
    LoadedParams set([](TuningRecord& r) {
      r.SetFloat("Gravity", 9.5f).SetFloat("NitroTotalPoints", 150).Set("LightSpeedChunks", I(4));
      r.Set("NitroDelays", ParamWriter().Element(element::Floats({100, 200, 300})));
      r.SetFloat("DriftEnterThresholdPercent", 65).SetFloat("PlanarGravityPercent", 40);
      r.SetFloat("RampAngleToComputeDeltaGravity", 20).SetFloat("MinDistanceToReachInJump", 30);
      r.SetFloat("MaxDistanceToReachInJump", 90).SetFloat("MinSpeedToReachMinJumpDistance", 60);
      r.SetFloat("MaxSpeedToReachMaxJumpDistance", 200);
      r.Set(GP::kGearBoxTemplateKeys[3], F(3.1f).Float(1.9f));
    });
    ASSERT_NE(set.params, nullptr);
    const kovo::cars::CarTuning& tuning = kovo::cars::GetCarTuning();
    // The addresses are compared, not the contents: the cars read the record's own tuning and not
    // a copy of it.
    EXPECT_EQ(&tuning, &set.params->GetCarTuning());
    EXPECT_FLOAT_EQ(tuning.gravity, -9.5f);
    EXPECT_FLOAT_EQ(tuning.driftEnterThresholdPercent, 0.65f);
    EXPECT_FLOAT_EQ(tuning.planarGravityPercent, 0.4f);
    EXPECT_EQ(tuning.gearTemplates[3], (std::vector<float>{3.1f, 1.9f}));
    // The car asks in m/s what the record's curve gives in km/h.
    const kovo::math::Curve& kmh = set.params->GetDrivingAssistParams().deltaGravity;
    // Multiplying by 3.6 turns m/s into km/h, so 10, 30 and 55 become 36, 108 and 198. With jump
    // speeds of 60 and 200 in the record, they fall below the range, inside it and just under its
    // upper end.
    for (float speed : {10.0f, 30.0f, 55.0f}) {
      EXPECT_NEAR(tuning.jumpGravityCurve.Evaluate(speed), kmh.Evaluate(speed * 3.6f), 1e-3f) << speed;
    }
    // A car's nitro ladder is built from it.
    const kovo::cars::CarPhysicsSpecs specs(nullptr, nullptr, {});
    EXPECT_FLOAT_EQ(specs.GetNitroParams().nitroTotalPoints, 150.0f);
    EXPECT_EQ(specs.GetNitroParams().lightSpeedChunks, 4u);
    // The third level's delay is the third component of NitroDelays, so the components map to the
    // levels in order.
    EXPECT_EQ(specs.GetNitroParams().levels[2].delay, 300u);
  }
  // Gone with the record: the cars fall back to their defaults.
  EXPECT_FLOAT_EQ(kovo::cars::GetCarTuning().gravity, -9.81f);
  EXPECT_EQ(kovo::cars::GetCarTuning().nitroTotalPoints, 0.0f);
}

TEST(GlobalParamsInstance, ClearedOnlyByTheInstanceItPointsAt) {
  race_test::ExpectInstanceClearedOnlyByItself<GP>();
}

}  // namespace
