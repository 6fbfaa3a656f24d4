/*
 * Writes small bank files to a temporary directory and reads them back through the bank class,
 * covering loading, lookup by name and the conversion of stored program parameters to preset
 * values. The test banks start out valid and are then edited in one place, so each refusal can be
 * pinned to that edit. Lookup and loading share the bank's selection, so the tests also follow it:
 * a hit sets it, while a miss or a failed load leaves -1. The parameter conversion is tested
 * directly, without a file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_preset.h"
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "data/writers/fxb_writer.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"

namespace wux {
namespace {

using testing::FxbBank;
using testing::FxbProgram;
using testing::TestDir;
using testing::WriteFxb;

// Program i stores 0.1 * i in its first parameter, so programs can be told apart by value as well
// as by name. With up to eight programs the largest value is 0.7, which stays below the clamp at
// 1.
FxbBank BankOf(int count) {
  FxbBank bank;
  for (int i = 0; i < count; ++i) {
    FxbProgram program;
    program.name = "Preset " + std::to_string(i);
    program.params[0] = 0.1f * static_cast<float>(i);
    bank.programs.push_back(program);
  }
  return bank;
}

TEST(HqReverbBank, ReaderChecksEveryField) {
  struct Case {
    const char* why;
    FxbBank bank;
    bool loads;
    int32_t count;
  };
  // Applies a single change to an otherwise valid bank, so a case that fails to load fails for
  // that change alone. The truncated program, for instance, keeps the 156-byte header, one whole
  // 116-byte program and 60 bytes of the second.
  auto edited = [](int count, auto edit) {
    FxbBank bank = BankOf(count);
    edit(bank);
    return bank;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"no programs", BankOf(0), true, 0},
      {"one program", BankOf(1), true, 1},
      {"eight programs", BankOf(8), true, 8},
      {"version 2 is the newest read", edited(1, [](FxbBank& b) { b.version = 2; }), true, 1},
      {"version 3", edited(1, [](FxbBank& b) { b.version = 3; }), false, 0},
      {"a bank of programs of another kind", edited(1, [](FxbBank& b) { b.bankMagic = "FPCh"; }), false, 0},
      {"second program with 14 parameters", edited(2, [](FxbBank& b) { b.programs[1].paramCount = 14; }), false, 0},
      {"another plug-in's program", edited(2, [](FxbBank& b) { b.programs[0].pluginId = "hr2W"; }), false, 0},
      {"program magic", edited(1, [](FxbBank& b) { b.programs[0].magic = "FxCh"; }), false, 0},
      {"plug-in version 2", edited(1, [](FxbBank& b) { b.programs[0].pluginVersion = 2; }), false, 0},
      {"truncated program", edited(2, [](FxbBank& b) { b.truncateTo = 156 + 116 + 60; }), false, 0},
      {"truncated header", edited(0, [](FxbBank& b) { b.truncateTo = 20; }), false, 0},
      {"count past the file", edited(1, [](FxbBank& b) { b.programCount = 2; }), false, 0},
      {"huge count", edited(1, [](FxbBank& b) { b.programCount = 0x7fffffff; }), false, 0},
      {"negative count", edited(1, [](FxbBank& b) { b.programCount = -1 - 0x7fff; }), false, 0},
      {"a parameter that is not a number", edited(1, [&](FxbBank& b) { b.programs[0].params[3] = nan; }), false, 0},
      {"an infinite parameter", edited(1, [](FxbBank& b) { b.programs[0].params[14] = INFINITY; }), false, 0},
  };
  TestDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string path = dir / "bank.fxb";
    ASSERT_TRUE(testing::WriteFile(path, WriteFxb(c.bank)));
    // A new bank for each case, so that a count of 0 comes from this load and not from an earlier
    // one.
    HqReverbBank bank;
    EXPECT_EQ(bank.Load(path.c_str()), c.loads);
    EXPECT_EQ(bank.GetPresetCount(), c.count);
    // The file name is null after a failed load, and EXPECT_STREQ treats null and "" as different,
    // so null is turned into "" first.
    EXPECT_STREQ(bank.GetFileName() ? bank.GetFileName() : "", c.loads ? path.c_str() : "");
    if (c.count > 0) {
      // The last program is the one compared because it comes out right only if the reader stepped
      // over all earlier programs by the correct size.
      EXPECT_STREQ(bank.GetPreset(c.count - 1)->name, ("Preset " + std::to_string(c.count - 1)).c_str());
      EXPECT_FLOAT_EQ(bank.GetPreset(c.count - 1)->values[kDensity], 0.1f * static_cast<float>(c.count - 1));
    }
  }
}

TEST(HqReverbBank, FailedLoadEmptiesAGoodBank) {
  TestDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "good.fxb", WriteFxb(BankOf(3))));
  HqReverbBank bank;
  ASSERT_TRUE(bank.Load((dir / "good.fxb").c_str()));
  // The successful lookup comes before the failing load on purpose: it sets the selection to 1, so
  // the -1 expected afterwards shows that the load cleared it.
  HqReverbPreset preset;
  ASSERT_TRUE(bank.Find("preset 1", &preset));
  EXPECT_EQ(bank.GetSelected(), 1);
  EXPECT_FALSE(bank.Load((dir / "missing.fxb").c_str()));
  EXPECT_EQ(bank.GetPresetCount(), 0);
  EXPECT_EQ(bank.GetSelected(), -1);
  EXPECT_EQ(bank.GetFileName(), nullptr);
}

TEST(HqReverbBank, NamesAreFullTwentyEightBytesAndFoundIgnoringCase) {
  FxbBank written = BankOf(2);
  written.programs[0].name = "Exterior";
  // This name fills the 28-byte field completely and leaves no room for a terminator, so the
  // reader has to end the string itself.
  written.programs[1].name = "A name of exactly 28 bytes!!";
  TestDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "b.fxb", WriteFxb(written)));
  HqReverbBank bank;
  ASSERT_TRUE(bank.Load((dir / "b.fxb").c_str()));
  HqReverbPreset preset;
  EXPECT_TRUE(bank.Find("a NAME of exactly 28 bytes!!", &preset));
  EXPECT_STREQ(preset.name, "A name of exactly 28 bytes!!");
  EXPECT_TRUE(bank.Find("EXTERIOR", &preset));
  EXPECT_EQ(bank.GetSelected(), 0);
  // A prefix is not a match. The miss also drops the earlier selection and overwrites the caller's
  // preset with an empty name and the default values, rather than leaving the last hit in it.
  EXPECT_FALSE(bank.Find("Exterio", &preset));
  EXPECT_EQ(bank.GetSelected(), -1);
  EXPECT_STREQ(preset.name, "");
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) EXPECT_EQ(preset.values[i], HqReverbParamDefault(i));
}

TEST(HqReverbBank, ProgramParametersMapToPresetFields) {
  struct Case {
    int32_t index;
    float stored;
    int32_t field;  // -1: the decay-HF limit flag
    float expected;
  };
  // Most values are clamped to 0..1 and stored as they are. Decay time is scaled by 8 and the two
  // delays by 0.1, so 0.5 gives 4 s and 0.05 s. The HF reference is exponential, 750 * 32^x: 0.5
  // gives about 4242.64 and 1 gives 24000. The limit flag switches on at 0.5.
  const Case cases[] = {
      {0, 0.0f, kDensity, 0.0f},           {0, 0.5f, kDensity, 0.5f},
      {0, 1.0f, kDensity, 1.0f},           {0, 1.5f, kDensity, 1.0f},  // clamped
      {1, -0.25f, kDiffusion, 0.0f},       {2, 0.5f, kGainHf, 0.5f},
      {3, 0.0f, kHfReference, 750.0f},     {3, 0.5f, kHfReference, 4242.6407f},
      {3, 1.0f, kHfReference, 24000.0f},   {3, 2.0f, kHfReference, 24000.0f},
      {4, 0.0f, kDecayTime, 0.0f},         {4, 0.5f, kDecayTime, 4.0f},
      {4, 1.0f, kDecayTime, 8.0f},         {4, 3.0f, kDecayTime, 8.0f},
      {5, 0.5f, kDecayHfRatio, 0.5f},      {6, 0.49f, -1, 0.0f},
      {6, 0.5f, -1, 1.0f},                 {7, 0.5f, kAirAbsorptionGainHf, 0.5f},
      {8, 1.0f, kGain, 1.0f},              {9, 0.5f, kEarlyReflectionGain, 0.5f},
      {10, 0.0f, kEarlyReflectionDelay, 0.0f}, {10, 0.5f, kEarlyReflectionDelay, 0.05f},
      {10, 1.0f, kEarlyReflectionDelay, 0.1f}, {10, 7.0f, kEarlyReflectionDelay, 0.1f},
      {11, 0.5f, kLateReverbGain, 0.5f},   {12, 0.5f, kLateReverbDelay, 0.05f},
      {12, -1.0f, kLateReverbDelay, 0.0f}, {13, 0.5f, kDryGain, 0.5f},
      {14, 0.5f, kWetGain, 0.5f},          {14, 1e9f, kWetGain, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << " stored " << c.stored);
    HqReverbPreset preset;
    // Starting from 7, which is neither 0 nor 1, shows that the flag is really written in both of
    // its cases.
    preset.decayHfLimit = 7;
    ASSERT_TRUE(SetHqReverbProgramParameter(&preset, c.index, c.stored));
    const float value = c.field < 0 ? preset.decayHfLimit : preset.values[c.field];
    // The tolerance grows with the expected value: 0.001 up to 1, but 24 for the reference of
    // 24000.
    EXPECT_NEAR(value, c.expected, 1e-3f * std::max(1.0f, c.expected));
  }
  HqReverbPreset preset;
  // A value that is not a number and an index past the last parameter, 14, are both refused, and
  // the decay time keeps its default.
  EXPECT_FALSE(SetHqReverbProgramParameter(&preset, 4, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(SetHqReverbProgramParameter(&preset, 15, 0.5f));
  EXPECT_EQ(preset.values[kDecayTime], HqReverbParamDefault(kDecayTime));
}

}  // namespace
}  // namespace wux
