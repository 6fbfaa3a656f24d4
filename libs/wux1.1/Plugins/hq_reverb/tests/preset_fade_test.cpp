/*
 * Tests what happens over time: how long a fade lasts, how far it gets in each block, when the
 * tail ends, and what the facade and its debug dump report meanwhile. Setting a preset changes
 * just the targets of the parameters; current values and coefficients move when a block is
 * processed. Most tests therefore set a preset, run a known number of silent blocks and then read
 * a snapshot.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "data/writers/fxb_writer.h"
#include "libs/wux1.1/Plugins/hq_reverb/tests/reverb_rig.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_json_writer.h"

namespace wux {
namespace {

using testing::PresetWith;
using testing::TestDir;

// 128 frames at this rate last exactly 1/256 s, so fades end on exact block counts.
constexpr float kExactRate = 32768.0f;

// Runs `count` full blocks in place. They are silent but still advance the fades and the tail, and
// they do not mark input as present; that is done through Activity.
void Blocks(HqReverbVariant& reverb, int count) {
  std::vector<int32_t> silence(2 * 128, 0);
  for (int i = 0; i < count; ++i) reverb.Process(silence.data(), silence.data(), 128);
}

TEST(HqReverbFade, DurationsFollowTheChange) {
  struct Case {
    const char* why;
    HqReverbParam param;
    float value;
    float fade;
    float duration;
  };
  // Density takes at least 50 s for each unit of change and the delays 200 s for each second of
  // change; the longer of this and the requested fade counts. Density 1 to 0.99 needs just 0.5 s,
  // so the fade of 1 s stays, while moving the late delay from 0.011 to 0.021 needs 2 s. A fade of
  // 0 overrides the minimum.
  const Case cases[] = {
      {"density 1 to 0 takes 50 s", kDensity, 0.0f, 1.0f, 50.0f},
      {"a small density change keeps the fade", kDensity, 0.99f, 1.0f, 1.0f},
      {"late delay by 0.01 s takes 2 s", kLateReverbDelay, 0.021f, 1.0f, 2.0f},
      {"reflection delay by 0.05 s takes 10 s", kEarlyReflectionDelay, 0.057f, 1.0f, 10.0f},
      {"a longer fade wins", kLateReverbDelay, 0.021f, 3.0f, 3.0f},
      {"other parameters take the fade", kWetGain, 1.0f, 1.0f, 1.0f},
      {"no fade", kDensity, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HqReverbPortable reverb;
    reverb.ApplyPreset(PresetWith({{c.param, c.value}}), c.fade);
    const FadedParam p = reverb.GetParam(c.param);
    EXPECT_NEAR(p.duration, c.duration, 1e-4f);
    EXPECT_EQ(p.target, c.value);
    // Without a fade the start is set to the target too. Even then the parameter is not done,
    // since no block has been processed yet.
    EXPECT_EQ(p.start, c.fade > 0.0f ? HqReverbParamDefault(c.param) : c.value);
    EXPECT_FALSE(p.done);
  }
}

TEST(HqReverbFade, ReachesItsTargetAfterTheExpectedBlocks) {
  HqReverbPortable reverb;
  ASSERT_EQ(reverb.Configure(kExactRate, 2, 0), 1);
  reverb.ApplyPreset(PresetWith({{kWetGain, 0.6f}}), 0.25f);  // 64 blocks
  Blocks(reverb, 32);
  // Half of the 64 blocks takes the wet gain from its default of 0.2 halfway to 0.6, which is 0.4.
  EXPECT_NEAR(reverb.GetParam(kWetGain).Current(), 0.4f, 1e-6f);
  EXPECT_EQ(reverb.GetCoefficients().wet, static_cast<int32_t>(reverb.GetParam(kWetGain).Current() * 4096));
  Blocks(reverb, 31);
  EXPECT_LT(reverb.GetParam(kWetGain).Current(), 0.6f);
  EXPECT_FALSE(reverb.GetParam(kWetGain).done);
  Blocks(reverb, 1);
  // Exact equality holds because at the end of its duration a parameter returns the target itself
  // and not an interpolated value.
  EXPECT_EQ(reverb.GetParam(kWetGain).Current(), 0.6f);
  EXPECT_TRUE(reverb.GetParam(kWetGain).done);
  EXPECT_EQ(reverb.GetCoefficients().wet, static_cast<int32_t>(0.6f * 4096));

  // A fade from the middle of another one starts where the first had got to.
  reverb.ApplyPreset(PresetWith({{kWetGain, 0.0f}}), 0.25f);
  Blocks(reverb, 16);
  reverb.ApplyPreset(PresetWith({{kWetGain, 1.0f}}), 0.25f);
  // After 16 of 64 blocks the second fade has covered a quarter of the way from 0.6 to 0, so the
  // third one starts at 0.45.
  EXPECT_NEAR(reverb.GetParam(kWetGain).start, 0.45f, 1e-6f);
}

TEST(HqReverbFade, ZeroFadeAppliesInTheNextBlock) {
  HqReverbPortable reverb;
  ASSERT_EQ(reverb.Configure(44100.0f, 2, 0), 1);
  Blocks(reverb, 1);
  const int32_t before = reverb.GetCoefficients().dry;
  reverb.ApplyPreset(PresetWith({{kDryGain, 0.25f}}), 0.0f);
  // The coefficients belong to the audio side, so setting a preset leaves them alone until the
  // next block.
  EXPECT_EQ(reverb.GetCoefficients().dry, before);
  Blocks(reverb, 1);
  EXPECT_EQ(reverb.GetCoefficients().dry, 1024);
  EXPECT_TRUE(reverb.GetParam(kDensity).done);
}

TEST(HqReverbTail, ReachesZeroAfterTheDecayTimeScaled) {
  struct Case {
    float decay;
    float seconds;  // decay × 1.6 + 0.5, or 0.5 without a decay
  };
  for (const Case& c : {Case{1.49f, 2.884f}, Case{4.0f, 6.9f}, Case{0.0f, 0.5f}}) {
    SCOPED_TRACE(c.decay);
    HqReverbPortable reverb;
    ASSERT_EQ(reverb.Configure(kExactRate, 2, 0), 1);
    reverb.ApplyPreset(PresetWith({{kDecayTime, c.decay}}), 0.0f);
    EXPECT_EQ(reverb.Activity(0), 0);
    EXPECT_EQ(reverb.Activity(1), 1);
    // The tail is 2 while input is marked as present. The next block lowers it to 1, and from
    // there it runs down to 0 over the given time.
    EXPECT_EQ(reverb.GetTail(), 2.0f);
    Blocks(reverb, 1);
    EXPECT_EQ(reverb.GetTail(), 1.0f);
    // A block lasts 1/256 s, so 2.884 s are 738 whole blocks. The tail must still sound after that
    // many, counting the one above, and have ended two blocks later.
    const int blocks = static_cast<int>(c.seconds * 256.0f);
    Blocks(reverb, blocks - 1);
    EXPECT_EQ(reverb.Activity(0), 1);
    Blocks(reverb, 2);
    EXPECT_EQ(reverb.Activity(0), 0);
    EXPECT_EQ(reverb.GetTail(), 0.0f);
  }
}

// The dump's keys in order, the preset and the bank file, as python3 reads them.
std::string PythonKeys(const std::string& json) {
  TestDir dir;
  // Failures come back as marker texts, so the comparison in the test fails and shows which step
  // went wrong. Invalid JSON makes python exit with an error, which pclose reports.
  if (!testing::WriteFile(dir / "dump.json", json)) return "<unwritten>";
  const std::string command =
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
      "print(','.join(d.keys())); print(','.join(d['parameters'].keys())); print(d['preset'], d['fxb_filename'], "
      "d['parameters']['wet_gain_current'], d['parameters']['wet_gain_target'])\" " + (dir / "dump.json");
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<no python>";
  std::string out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, got);
  return pclose(pipe) == 0 ? out : "<invalid>";
}

std::string Dump(hq_reverb& reverb) {
  std::ostringstream text;
  JsonWriter writer(text);
  EXPECT_EQ(reverb.DebugDump(&writer), 0);
  return text.str();
}

TEST(HqReverbDump, ParsesWithTheKeysInOrder) {
  std::string parameterKeys;
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) {
    parameterKeys += std::string(i ? "," : "") + HqReverbParamName(i) + "_current," + HqReverbParamName(i) + "_target";
  }
  hq_reverb reverb;
  EXPECT_EQ(reverb.DebugDump(nullptr), -1);
  // Before a bank is loaded the dump has placeholder texts for the preset and the file, and the
  // wet gain stands at its default.
  EXPECT_EQ(PythonKeys(Dump(reverb)), "type,version,preset,fxb_filename,parameters\n" + parameterKeys +
                                          "\nuser_defined none 0.2 0.2\n");

  TestDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "reverbs.fxb", testing::WriteGameFxb()));
  ASSERT_EQ(reverb.LoadBank((dir / "reverbs.fxb").c_str()), 1);
  // No block runs after this call, so the fade has not moved: the dump shows the wet gain at 0.2
  // with a target of 0.5.
  ASSERT_EQ(reverb.SetPreset("TUNNEL", 2.0f), 1);
  const std::string loaded = PythonKeys(Dump(reverb));
  ASSERT_GT(loaded.size(), 2u);
  // Takes the last line of the output. The search starts at size - 2 to skip the final newline,
  // which is why the size is tested first.
  EXPECT_EQ(loaded.substr(loaded.rfind('\n', loaded.size() - 2) + 1), "Tunnel " + (dir / "reverbs.fxb") + " 0.2 0.5\n");
  EXPECT_NE(Dump(reverb).find("\"type\":\"hq_reverb\""), std::string::npos);
}

TEST(HqReverb, PresetsThroughTheFacade) {
  TestDir dir;
  ASSERT_TRUE(testing::WriteFile(dir / "reverbs.fxb", testing::WriteGameFxb()));
  hq_reverb reverb;
  // Without a bank the name cannot be found, so the call answers 0.
  EXPECT_EQ(reverb.SetPreset("Tunnel", 0.0f), 0);  // no bank yet
  EXPECT_EQ(reverb.LoadBank((dir / "missing.fxb").c_str()), 0);
  ASSERT_EQ(reverb.LoadBank((dir / "reverbs.fxb").c_str()), 1);
  EXPECT_STREQ(reverb.GetBankFileName(), (dir / "reverbs.fxb").c_str());
  EXPECT_EQ(reverb.SetPreset("exterior", 0.0f), 1);
  // The name reported is the one spelled in the bank, not the one passed in.
  EXPECT_STREQ(reverb.GetPresetName(), "Exterior");
  EXPECT_EQ(reverb.Variant()->GetParam(kDecayTime).target, 0.8f);

  // An unknown name still applies the defaults.
  EXPECT_EQ(reverb.SetPreset("Cathedral", 0.0f), 0);
  EXPECT_STREQ(reverb.GetPresetName(), "");
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) {
    EXPECT_EQ(reverb.Variant()->GetParam(i).target, HqReverbParamDefault(i)) << HqReverbParamName(i);
  }
}

TEST(HqReverb, VariantChosenWhenMadeAndBlocksCutTo128Frames) {
  for (int32_t vector : {0, 1}) {
    SCOPED_TRACE(vector);
    ForceVectorUnit(vector);
    hq_reverb reverb;
    // The forced answer is needed just while the reverb is made, since the variant is chosen then.
    // Restoring detection at once keeps it from reaching other tests.
    ForceVectorUnit(-1);
    EXPECT_EQ(std::string(reverb.Variant()->Name()) == "C", vector == 0);
    EXPECT_EQ(reverb.Configure(0.0f, 2, 0), 0);
    EXPECT_EQ(reverb.Configure(-44100.0f, 2, 0), 0);
    EXPECT_EQ(reverb.Configure(44100.0f, 1, 0), 0);
    EXPECT_FALSE(reverb.Variant()->HasLines());
    EXPECT_EQ(reverb.Configure(44100.0f, 2, 1), 0);
    // The rate is stored even though the calls with one channel or with flag 1 were refused; the
    // two rates that are not positive left no trace.
    EXPECT_EQ(reverb.GetSampleRate(), 44100.0f);
    ASSERT_EQ(reverb.Configure(44100.0f, 2, 0), 1);
    EXPECT_TRUE(reverb.Variant()->HasLines());

    // 300 frames in one call advance the fades by three blocks: 128, 128 and 44 frames.
    reverb.Variant()->ApplyPreset(testing::PresetWith({{kWetGain, 1.0f}}), 1.0f);
    std::vector<int32_t> buffer(2 * 300, 0);
    reverb.Process(buffer.data(), buffer.data(), 300);
    // The last block counts with its real 44 frames. If it counted as a full one, the fade would
    // stand at 384 frames instead of 300.
    EXPECT_NEAR(reverb.Variant()->GetParam(kWetGain).elapsed, 300.0f / 44100.0f, 1e-6f);
  }
}

}  // namespace
}  // namespace wux
