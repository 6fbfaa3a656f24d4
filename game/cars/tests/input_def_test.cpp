// The AI and tilt definitions read from level records, and the tilt definition's live changes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "game/cars/ai_input_def.h"
#include "game/cars/player_input.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "libs/orlet/param.h"

namespace kovo::cars::test {
namespace {

// The records hold angles in degrees and the blocks hold radians, so a written 30 is expected as
// about 0.5236.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// Loads a set with this one record and returns the parameters by value, because the set goes out
// of scope on return. A missing definition fails the test but still yields a value-initialized
// block, so the caller's checks run without touching a null pointer.
AiInputParams ReadAi(const std::vector<Field>& fields) {
  CarRecordSet set({{"AiInputDef", "ai", fields}});
  EXPECT_TRUE(set.loaded);
  AiInputDef* def = set.Get<AiInputDef>("ai");
  EXPECT_NE(def, nullptr);
  return def != nullptr ? def->GetParams() : AiInputParams{};
}

TEST(AiInputDefTest, ARecordWithoutParametersLeavesEveryValueZero) {
  const AiInputParams params = ReadAi({Text("unrelated", "x")});
  const AiInputParams zero{};
  // A bytewise comparison covers every field without naming one, so a field added later is checked
  // as well.
  EXPECT_EQ(std::memcmp(&params, &zero, sizeof(params)), 0);
}

// Each case loads a record with a single parameter. A value that lands in a neighbour's slot, or
// in two slots at once, therefore shows up. Speed percentages are divided by 100, so 110 becomes
// 1.1, while offsets, distances and gettingCloseSpeed_k are kept as written.
TEST(AiInputDefTest, EachParameterLandsInItsPlaceWithPercentagesDivided) {
  struct Case {
    const char* name;
    float written;
    size_t slot;  // index of the 32-bit value in the block
    float expected;
  };
  const std::vector<Case> cases = {
      {"gettingCloseSpeed_k", 0.25f, 2, 0.25f},          {"slowDownSpeedPercent", 50.0f, 4, 0.5f},
      {"behindAttackOffset", -8.0f, 5, -8.0f},           {"behindAttackMinDistance", 3.0f, 6, 3.0f},
      {"behindAttackSpeedPerc", 110.0f, 7, 1.1f},        {"behindGettingAwaySpeedPerc", 80.0f, 8, 0.8f},
      {"frontOvertakeSpeedPerc", 130.0f, 9, 1.3f},       {"frontAttackOffset", 12.0f, 10, 12.0f},
      {"frontAttackMinDistance", 4.0f, 11, 4.0f},        {"frontAttackSpeedPerc", 90.0f, 12, 0.9f},
      {"frontGettingAwaySpeedPerc", 70.0f, 13, 0.7f},    {"leftAttackOffset", 1.5f, 14, 1.5f},
      {"leftAttackMinDistance", 2.5f, 15, 2.5f},         {"leftGettingAwaySpeedPerc", 60.0f, 16, 0.6f},
      {"rightAttackOffset", 1.75f, 17, 1.75f},           {"rightAttackMinDistance", 2.75f, 18, 2.75f},
      {"rightGettingAwaySpeedPerc", 65.0f, 19, 0.65f},   {"stopLeftAttackOffset", -3.0f, 20, -3.0f},
      {"stopLeftAttackMinDistance", 6.0f, 21, 6.0f},     {"stopLeftGettingAwaySpeedPerc", 40.0f, 22, 0.4f},
      {"stopRightAttackOffset", -4.0f, 23, -4.0f},       {"stopRightAttackMinDistance", 7.0f, 24, 7.0f},
      {"stopRightGettingAwaySpeedPerc", 45.0f, 25, 0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AiInputParams params = ReadAi({Float(c.name, c.written)});
    // The block is viewed as 26 values of 32 bits, so it must be at least 104 bytes long. Adding
    // or moving a field before slot 25 shifts the slots in the table. Slots 0, 1 and 3 belong to
    // no case and are only checked for zero.
    float values[26];
    std::memcpy(values, &params, sizeof(values));
    for (size_t i = 0; i < 26; ++i) {
      if (i == c.slot) {
        EXPECT_FLOAT_EQ(values[i], c.expected);
      } else {
        EXPECT_EQ(values[i], 0.0f) << "slot " << i;
      }
    }
  }
}

TEST(AiInputDefTest, UnsignedCountsSaturateAtTheLargestInt) {
  struct Case {
    const char* why;
    // The record carries unsigned bits in a signed type: -1 is written for 4294967295 and INT_MIN
    // for 2147483648. Both exceed INT_MAX and must saturate to it; a plain cast to int would give
    // negative counts.
    int32_t bits;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"small", 7, 7}, {"largest int", INT_MAX, INT_MAX}, {"2^31", INT_MIN, INT_MAX}, {"2^32 - 1", -1, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const AiInputParams params = ReadAi(
        {UInt("numberOfChunks", c.bits), UInt("waitingForAttackTimeMill", c.bits), UInt("attackDuration", c.bits)});
    EXPECT_EQ(params.numberOfChunks, c.expected);
    EXPECT_EQ(params.waitingForAttackTimeMill, c.expected);
    EXPECT_EQ(params.attackDuration, c.expected);
  }
}

// The same rows are written for every scheme and only InputSchemeType differs, so a row that has
// no effect was skipped because of the scheme and not because it was absent.
std::vector<Field> TiltFields(int32_t scheme) {
  return {UInt("InputSchemeType", scheme),     UInt("Delay", 250),
          Float("MinInputTilt", 10.0f),        Float("MaxInputTilt", 30.0f),
          Float("TiltCameraLimit", 60.0f),     Float("TiltSensitivity", 25.0f),
          Vectors("SensitivityCurve", {{0, 0}, {50, 80}, {100, 100}}),
          Bool("AutoAccelerate", false)};
}

TEST(PlayerInputDefTest, TheSchemeChoosesTheRowsRead) {
  // A default-built block is the baseline: under scheme 1 the tilt fields must equal it exactly,
  // although the record holds other rows for them.
  const PlayerInputBlock defaults;
  {
    CarRecordSet set({{"PlayerInputDef", "tilt", TiltFields(0)}});
    ASSERT_TRUE(set.loaded);
    const PlayerInputBlock& b = set.Get<PlayerInputDef>("tilt")->GetBlock();
    EXPECT_EQ(b.delay, 0u) << "Delay only for scheme 1";
    EXPECT_FLOAT_EQ(b.minInputTilt, 10.0f * kDeg);
    EXPECT_FLOAT_EQ(b.maxInputTilt, 30.0f * kDeg);
    EXPECT_FLOAT_EQ(b.tiltCameraLimit, 60.0f * kDeg);
    EXPECT_FLOAT_EQ(b.tiltSensitivity, 0.25f);
    ASSERT_EQ(b.sensitivityCurve.GetKeyCount(), 3u);
    // Curve keys stay in percent as written, here (50, 80), while TiltSensitivity 25 is divided
    // down to 0.25.
    EXPECT_FLOAT_EQ(b.sensitivityCurve.GetKey(1).x, 50.0f);
    EXPECT_FLOAT_EQ(b.sensitivityCurve.GetKey(1).y, 80.0f);
    EXPECT_FALSE(b.autoAccelerate);
  }
  {
    CarRecordSet set({{"PlayerInputDef", "delayed", TiltFields(1)}});
    ASSERT_TRUE(set.loaded);
    const PlayerInputBlock& b = set.Get<PlayerInputDef>("delayed")->GetBlock();
    EXPECT_EQ(b.delay, 250u);
    EXPECT_EQ(b.minInputTilt, defaults.minInputTilt) << "tilt rows only for scheme 0";
    EXPECT_EQ(b.maxInputTilt, defaults.maxInputTilt);
    EXPECT_EQ(b.tiltSensitivity, defaults.tiltSensitivity);
    EXPECT_TRUE(b.sensitivityCurve.IsEmpty());
    EXPECT_FALSE(b.autoAccelerate) << "every scheme reads AutoAccelerate";
  }
}

// The full-tilt angle is the maximum tilt at sensitivity 0 and the minimum tilt at 1. A written
// 250 gives 2.5, clamped to 1, so the angle is 10 degrees; -20 clamps to 0 and gives 30. Two zero
// tilts would make the angle 0, so loading keeps the default tilts but still takes the sensitivity
// of 0.5.
TEST(PlayerInputDefTest, SensitivityIsClampedAndAZeroFullTiltIsRefused) {
  struct Case {
    const char* why;
    float minTilt, maxTilt, sensitivity;
    // The tilts above are degrees as in the record, but this angle is in radians, hence the kDeg
    // factors in the table.
    float expectedSensitivity, expectedFullTilt;
  };
  const std::vector<Case> cases = {
      {"above 100 clamps to 1", 10, 30, 250, 1.0f, 10 * kDeg},
      {"below 0 clamps to 0", 10, 30, -20, 0.0f, 30 * kDeg},
      {"both tilts 0 keep the defaults", 0, 0, 50, 0.5f, 30 * kDeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CarRecordSet set({{"PlayerInputDef", "tilt",
                       {UInt("InputSchemeType", 0), Float("MinInputTilt", c.minTilt), Float("MaxInputTilt", c.maxTilt),
                        Float("TiltSensitivity", c.sensitivity)}}});
    ASSERT_TRUE(set.loaded);
    const PlayerInputBlock& b = set.Get<PlayerInputDef>("tilt")->GetBlock();
    EXPECT_FLOAT_EQ(b.tiltSensitivity, c.expectedSensitivity);
    EXPECT_NEAR(b.FullTiltAngle(), c.expectedFullTilt, 1e-6f);
  }
}

// The tilt fields with one float parameter changed.
std::vector<Field> WithFloat(std::vector<Field> fields, const char* name, float value) {
  // The list was passed by value, so the caller's fields stay as they were. A name that is not in
  // the list changes nothing and adds nothing.
  for (Field& f : fields) {
    if (f.name == name) f = Float(name, value);
  }
  return fields;
}

// Takes one parameter's new value from a second record, as the live tuning server changes it.
void TakeParam(PlayerInputDef* def, PlayerInputDef* source, const char* name) {
  orlet::Param* param = def->FindParam(name);
  orlet::Param* changed = source->FindParam(name);
  // A fatal assertion leaves only this helper, not the calling test, but it keeps the swap below
  // from using a null pointer.
  ASSERT_NE(param, nullptr);
  ASSERT_NE(changed, nullptr);
  // Only the parameter's stored value changes here. The definition's block keeps its old value
  // until OnParamChanged is called with a matching name.
  param->Swap(*changed);
}

// A live change is stricter than loading: a sensitivity of 150 is ignored and 0.25 stays, where
// loading would clamp it to 1. Names match whatever their case.
TEST(PlayerInputDefTest, LiveChangesFollowTheirRulesAndReachTheController) {
  struct Case {
    const char* why;
    const char* name;  // the changed parameter as the server names it
    // The parameter whose value is really replaced. The last case makes it differ from the name
    // above: MinInputTilt already holds 15, but the notice is for Delay, so the block must stay at
    // 10 degrees.
    const char* param;
    float value;
    float PlayerInputBlock::*field;
    float expected;
  };
  const std::vector<Case> cases = {
      {"sensitivity 150 ignored", "TiltSensitivity", "TiltSensitivity", 150, &PlayerInputBlock::tiltSensitivity, 0.25f},
      {"sensitivity 100 is 1", "tiltsensitivity", "TiltSensitivity", 100, &PlayerInputBlock::tiltSensitivity, 1.0f},
      {"max tilt 0 ignored", "MAXINPUTTILT", "MaxInputTilt", 0, &PlayerInputBlock::maxInputTilt, 30 * kDeg},
      {"max tilt applied", "MaxInputTilt", "MaxInputTilt", 45, &PlayerInputBlock::maxInputTilt, 45 * kDeg},
      {"camera limit 0 ignored", "TiltCameraLimit", "TiltCameraLimit", 0, &PlayerInputBlock::tiltCameraLimit, 60 * kDeg},
      {"min tilt applied", "mininputtilt", "MinInputTilt", 15, &PlayerInputBlock::minInputTilt, 15 * kDeg},
      {"other names ignored", "Delay", "MinInputTilt", 15, &PlayerInputBlock::minInputTilt, 10 * kDeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CarRecordSet set({{"PlayerInputDef", "tilt", TiltFields(0)},
                      {"PlayerInputDef", "changed", WithFloat(TiltFields(0), c.param, c.value)}});
    ASSERT_TRUE(set.loaded);
    PlayerInputDef* def = set.Get<PlayerInputDef>("tilt");
    // The controller has to exist before the change. Built afterwards, it would get the new values
    // through its constructor and prove nothing about live updates.
    PlayerInputController controller(nullptr, AiInputParams{}, def->GetBlock());
    TakeParam(def, set.Get<PlayerInputDef>("changed"), c.param);
    def->OnParamChanged(kovo::String(c.name));
    EXPECT_NEAR(def->GetBlock().*c.field, c.expected, 1e-6f);
    EXPECT_NEAR(controller.GetInputDef().*c.field, c.expected, 1e-6f);
    // The full-tilt angle depends on both tilts and the sensitivity, so the controller must renew
    // it along with the changed field. With sensitivity 100 it falls to the 10 degree minimum.
    EXPECT_NEAR(controller.GetFullTiltAngle(), def->GetBlock().FullTiltAngle(), 1e-6f);
  }
}

TEST(PlayerInputDefTest, ALiveMinimumTiltThatZeroesTheFullTiltIsRefused) {
  // Sensitivity 1: the full-tilt angle is the minimum tilt itself.
  const std::vector<Field> fields = WithFloat(TiltFields(0), "TiltSensitivity", 100.0f);
  CarRecordSet set({{"PlayerInputDef", "tilt", fields},
                    {"PlayerInputDef", "changed", WithFloat(fields, "MinInputTilt", 0.0f)}});
  ASSERT_TRUE(set.loaded);
  PlayerInputDef* def = set.Get<PlayerInputDef>("tilt");
  PlayerInputController controller(nullptr, AiInputParams{}, def->GetBlock());
  TakeParam(def, set.Get<PlayerInputDef>("changed"), "MinInputTilt");
  def->OnParamChanged(kovo::String("MinInputTilt"));
  EXPECT_NEAR(def->GetBlock().minInputTilt, 10 * kDeg, 1e-6f);
  // Steering divides the tilt by this angle, so taking the new minimum of 0 would mean a division
  // by zero. The refusal must hold in the definition and in the controller alike.
  EXPECT_NEAR(controller.GetFullTiltAngle(), 10 * kDeg, 1e-6f);
}

}  // namespace
}  // namespace kovo::cars::test
