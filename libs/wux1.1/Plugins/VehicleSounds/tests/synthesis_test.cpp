/*
 * Checks how vehicle sounds turn RPM, load and gear into gains and into the variant that plays.
 * The first tests call envelopes and RPM windows directly and compare single values. GearRig and
 * TurboRig then drive one sound whose voices have no decoder, so only the choice of slot and
 * variant is seen: one update sets the gear or level that the next is judged against. The two
 * tests on whole packages alternate Update and Block and measure jumps in the joined output, which
 * shows whether gain changes and swaps ramp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/tests/vs_rig.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_sounds.h"

namespace {

using namespace vs_test;
using namespace wux::vs;

constexpr float kPi = 3.14159265f;

// Each point is {curve, x, y}, and its curve shapes the segment from that point to the next one.
// The points must rise in x. The input is RPM here; a test that needs another input overwrites it.
VSEnvelope Curve(std::vector<VSEnvelopePoint> points) {
  VSEnvelope e;
  e.input = kInputRpm;
  e.target = kTargetGain;
  e.points = std::move(points);
  return e;
}

// Outside the points the nearest end value holds, while an envelope with a single point gives 0
// whatever its y is. The cosine segment eases in: a quarter of the way from 0 to 1 it gives (1 -
// cos 45°) / 2, about 0.146, where the linear one gives 0.25.
TEST(VehicleSoundSynthesis, EnvelopeEvaluation) {
  struct Case {
    const char* why;
    std::vector<VSEnvelopePoint> points;
    float x;
    float y;
  };
  const std::vector<Case> cases = {
      {"linear middle", {{0, 0, 0}, {0, 10, 1}}, 2.5f, 0.25f},
      {"below the first point", {{0, 5, 0.3f}, {0, 10, 1}}, 1.0f, 0.3f},
      {"beyond the last point", {{0, 0, 0}, {0, 10, 0.8f}}, 50.0f, 0.8f},
      {"at the last point", {{0, 0, 0}, {0, 10, 0.8f}}, 10.0f, 0.8f},
      {"one point gives 0", {{0, 0, 0.7f}}, 3.0f, 0.0f},
      {"cosine quarter", {{1, 0, 0}, {0, 10, 1}}, 2.5f, (1.0f - std::cos(0.25f * kPi)) / 2.0f},
      {"cosine flat", {{1, 0, 0.4f}, {0, 10, 0.4f}}, 5.0f, 0.4f},
      {"second segment", {{0, 0, 0}, {0, 10, 1}, {0, 20, 0}}, 15.0f, 0.5f},
      {"an unknown curve holds its start value", {{-1, 0, 0}, {0, 10, 1}}, 5.0f, 0.0f},
      {"curve 2 holds, not the next segment run backwards", {{2, 0, 0.3f}, {0, 10, 1}, {0, 20, 0}}, 5.0f, 0.3f},
      {"curve 3 holds, not the next segment run backwards", {{3, 0, 1}, {0, 10, 0}, {0, 20, 0.5f}}, 5.0f, 1.0f},
      {"a held segment ends at the next point", {{2, 0, 0.3f}, {0, 10, 1}, {0, 20, 0}}, 15.0f, 0.5f},
  };
  for (const Case& k : cases) EXPECT_NEAR(Curve(k.points).Evaluate(k.x), k.y, 1e-5) << k.why;
}

TEST(VehicleSoundSynthesis, EvaluateWithDipBothWays) {
  // Falls to 0.2 at 20 and rises again.
  const VSEnvelope e = Curve({{0, 0, 1.0f}, {0, 10, 0.6f}, {0, 20, 0.2f}, {0, 30, 0.8f}, {0, 40, 1.0f}});
  struct Case {
    const char* why;
    float x, previous, value, lowest;
  };
  // The lowest value covers the current value and the points crossed since the previous input, not
  // the value at the previous input. From 5 to 25 the point at 20 is crossed, so 0.2 is reported
  // although the result is 0.5. From 22 to 25 no point is crossed: the curve was at 0.32 for 22,
  // yet the expected lowest is 0.5.
  const std::vector<Case> cases = {
      {"rising input passes the dip", 25.0f, 5.0f, 0.5f, 0.2f},
      {"falling input passes the dip", 15.0f, 35.0f, 0.4f, 0.2f},
      {"no movement", 25.0f, 25.0f, 0.5f, 0.5f},
      {"within one segment", 25.0f, 22.0f, 0.5f, 0.5f},
      {"at the first point", 0.0f, 0.0f, 1.0f, 1.0f},
  };
  for (const Case& k : cases) {
    // Starts outside the range of the curve, so a call that leaves the output unwritten fails the
    // check.
    float lowest = -1.0f;
    EXPECT_NEAR(e.EvaluateWithDip(k.x, k.previous, &lowest), k.value, 1e-5) << k.why;
    EXPECT_NEAR(lowest, k.lowest, 1e-5) << k.why;
  }
  const VSEnvelope held = Curve({{2, 0, 0.3f}, {0, 10, 1.0f}});
  float lowest = 0.0f;
  EXPECT_FLOAT_EQ(held.EvaluateWithDip(5.0f, 5.0f, &lowest), 0.3f);
  EXPECT_FLOAT_EQ(held.Evaluate(5.0f), 0.3f) << "both evaluations hold the segment alike";
}

// The window rises from 1000 to 2000 and falls from 5000 to 6000, which puts 1500 and 5500 exactly
// halfway through the fades.
VoiceDescription Silent(int32_t kind) {
  VoiceDescription d;
  d.ownerKind = kind;
  d.segment.codec = 99;  // no decoder: the voice makes no sound but keeps its states
  d.segment.sampleRate = 44100;
  d.windowMinimum = 1000;
  d.fadeInEnd = 2000;
  d.fadeOutStart = 5000;
  d.windowMaximum = 6000;
  return d;
}

TEST(VehicleSoundSynthesis, RpmWindows) {
  struct Case {
    const char* why;
    int32_t inCurve, outCurve, rpm;
    float gain;
  };
  // Curve 0 is linear, 1 a quarter sine, 2 silence for the length of the fade, and other numbers
  // act like 1. Halfway through, the quarter sine gives sin 45°, about 0.707, against 0.5 for the
  // linear fade.
  const std::vector<Case> cases = {
      {"below the window", 0, 0, 900, 0.0f},
      {"linear fade-in", 0, 0, 1500, 0.5f},
      {"full gain exactly at the fade-in end", 0, 0, 2000, 1.0f},
      {"inside", 1, 1, 3000, 1.0f},
      {"quarter sine in", 1, 0, 1500, std::sin(0.25f * kPi)},
      {"silent fade-in", 2, 0, 1500, 0.0f},
      {"linear fade-out", 0, 0, 5500, 0.5f},
      {"quarter sine out", 0, 1, 5500, std::cos(0.25f * kPi)},
      {"silent fade-out", 0, 2, 5500, 0.0f},
      {"above the window", 0, 0, 6500, 0.0f},
      {"an unknown curve is the quarter sine", 7, 0, 1500, std::sin(0.25f * kPi)},
  };
  for (const Case& k : cases) {
    VoiceDescription d = Silent(kOwnerRpmVoice);
    d.fadeInCurve = k.inCurve;
    d.fadeOutCurve = k.outCurve;
    VSRpmVoice voice(d);
    EXPECT_NEAR(voice.WindowGain(k.rpm, 1.0f), k.gain, 1e-5) << k.why;
  }
  // A fade between equal ends must stay level; weighting both ends by 0.707 at the middle would
  // give 0.424 instead.
  EXPECT_FLOAT_EQ(QuarterSineFade(0.3f, 0.3f, 0.5f), 0.3f);
  // Window edges at the ends of the int32 range.
  VoiceDescription wide = Silent(kOwnerRpmVoice);
  // Distances inside this window do not fit in int32: 1400897543 lies 3438901633 above the
  // minimum. The gain therefore has to be worked out in a wider type. That RPM is also the middle
  // of the fade-out from 654311440 to 2147483647, hence 0.5.
  wide.windowMinimum = -2038004090;
  wide.fadeInEnd = -2000000000;
  wide.fadeOutStart = 654311440;
  wide.windowMaximum = 2147483647;
  VSRpmVoice extreme(wide);
  EXPECT_FLOAT_EQ(extreme.WindowGain(3000, 1.0f), 1.0f);
  EXPECT_NEAR(extreme.WindowGain(1400897543, 1.0f), 0.5f, 1e-3);
}

// A gear-shift sound with n silent variants driven block by block.
struct GearRig {
  // The state keeps raw pointers to the rig's own scratch and input, so a rig must stay where it
  // was built; a copy would still point into the first one. Both vectors are initialised before
  // this body runs, although they are declared after the state.
  explicit GearRig(int32_t variants, int32_t depth = 0, uint32_t seed = 1)
      : sound(1, "shift", 1.0f, variants, depth, 0, 1, seed) {
    for (int32_t i = 0; i < variants; ++i) sound.AddSound(Silent(kOwnerGearShift));
    state.state = 1;
    state.frames = 64;
    state.scratch = scratch.data();
    state.input = &input;
  }
  int32_t Shift(int32_t gear) { return sound.Update(state, gear); }

  VSGearShiftSound sound;
  SoundState state;
  std::vector<int32_t> scratch = std::vector<int32_t>(64);
  std::vector<int16_t> input;
};

TEST(VehicleSoundSynthesis, GearShiftRule) {
  struct Case {
    const char* why;
    int32_t from, to;
    int32_t direction;
  };
  const std::vector<Case> cases = {
      {"neutral to first", 0, 1, 1},  {"first to neutral", 1, 0, 0}, {"neutral to second", 0, 2, 0},
      {"second to third", 2, 3, 1},   {"third to second", 3, 2, -1}, {"no change", 3, 3, 0},
      {"first to reverse -1", 1, -1, -1},
  };
  // A new sound behaves as if in neutral, so cases from 0 need no preparation. The others pass
  // through 0 and 1 first, which leaves the wanted gear as the last one seen.
  for (const Case& k : cases) {
    GearRig rig(2);
    if (k.from != 0) {
      rig.Shift(0);
      rig.Shift(1);
      if (k.from != 1) rig.Shift(k.from);
    }
    EXPECT_EQ(rig.Shift(k.to), k.direction) << k.why;
    // A slot is expected even for direction 0 when the case began in gear, because the earlier
    // shift from neutral to first already started a sound. Only neutral to second leaves the sound
    // without a slot.
    EXPECT_EQ(rig.sound.GetCurrentSlot() >= 0, k.direction != 0 || k.from != 0) << k.why;
  }
}

// The last `depth` variants are barred from the next draw. With four variants and depth 3 just one
// is left after three draws, the tightest setting that can still be met.
TEST(VehicleSoundSynthesis, NoRepeatWithinTheDepth) {
  for (int32_t depth : {1, 2, 3}) {
    for (uint32_t seed : {1u, 77u, 123456u}) {
      GearRig rig(4, depth, seed);
      std::deque<int32_t> recent;
      std::vector<int32_t> seen(4, 0);
      for (int i = 0; i < 1000; ++i) {
        const int32_t v = rig.sound.Draw();
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        for (int32_t r : recent) ASSERT_NE(r, v) << "depth " << depth << " draw " << i;
        recent.push_back(v);
        if (static_cast<int32_t>(recent.size()) > depth) recent.pop_front();
        ++seen[static_cast<size_t>(v)];
      }
      // Barring recent variants must not starve one of them: each has to turn up within the 1000
      // draws.
      for (int32_t count : seen) EXPECT_GT(count, 0);
    }
  }
}

// The state advances before it is used, and the unsigned product wraps at 2^32. Seed 5 gives
// 1222621274 first, and modulo 3 that is variant 2. With depth 0 nothing is barred, so the
// remainder is the variant itself.
TEST(VehicleSoundSynthesis, ADrawIsTheLcgStateModuloTheAvailableCount) {
  GearRig rig(3, 0, 5);
  uint32_t state = 5;
  for (int i = 0; i < 20; ++i) {
    state = state * 1103515245u + 12345u;
    EXPECT_EQ(rig.sound.Draw(), static_cast<int32_t>(state % 3));
  }
}

TEST(VehicleSoundSynthesis, ShiftWhileSoundingMovesToAnotherSlot) {
  GearRig rig(1);
  rig.Shift(0);
  rig.Shift(1);
  const int32_t first = rig.sound.GetCurrentSlot();
  ASSERT_GE(first, 0);
  rig.Shift(2);  // the only variant is still sounding: the spare takes it
  const int32_t second = rig.sound.GetCurrentSlot();
  EXPECT_NE(second, first);
  // Slot and variant are separate numbers: the spare slot reports variant 0 because it has taken
  // over that variant.
  EXPECT_EQ(rig.sound.GetSlotVariant(second), 0);
}

// A turbo dump fed by one load envelope: level = load.
struct TurboRig {
  TurboRig() : sound(2, "dump", 1.0f, 2, {0.0f, 0.5f, 1.0f}, 0.1f, 0.2f, 7) {
    VSEnvelope e = Curve({{0, 0.0f, 0.0f}, {0, 1.0f, 1.0f}});
    // Curve sets RPM as the input. At the constant 3000 RPM of these tests it would hold the level
    // at 1, and no fall would ever be seen.
    e.input = kInputLoad;
    sound.GetEnvelopes().push_back(e);
    for (int i = 0; i < 2; ++i) sound.AddSound(Silent(kOwnerTurboDump));
    state.state = 1;
    state.frames = 64;
    state.scratch = scratch.data();
    state.input = &input;
  }
  VSTurboDumpSound sound;
  SoundState state;
  std::vector<int32_t> scratch = std::vector<int32_t>(64);
  std::vector<int16_t> input;
};

TEST(VehicleSoundSynthesis, TurboDumpTriggersOnLiftOff) {
  struct Case {
    const char* why;
    float before, after;
    bool triggers;
  };
  const std::vector<Case> cases = {
      {"level falls below half load", 0.9f, 0.3f, true},
      {"level falls but the load stays at 0.5", 0.9f, 0.5f, false},
      {"fall smaller than the minimum drop", 0.45f, 0.3f, false},
      {"level below the minimum level", 0.09f, 0.0f, false},
      {"rising", 0.3f, 0.9f, false},
  };
  for (const Case& k : cases) {
    TurboRig rig;
    rig.sound.Update(rig.state, 3000, k.before);
    // The first update has no earlier level to fall from, so it must only record one.
    ASSERT_LT(rig.sound.GetCurrentSlot(), 0) << k.why;
    rig.sound.Update(rig.state, 3000, k.after);
    EXPECT_EQ(rig.sound.GetCurrentSlot() >= 0, k.triggers) << k.why;
  }
}

TEST(VehicleSoundSynthesis, TurboVariantFollowsTheThresholds) {
  // Normalised level (previous − 0.1) / 0.9: threshold[1] = 0.5 splits the two variants.
  struct Case {
    float before;
    int32_t variant;
  };
  // The level before the fall selects the variant, not the level after it. 0.4 normalises to 0.33,
  // below 0.5, and takes variant 0; 0.95 normalises to 0.94 and takes variant 1.
  for (const Case& k : {Case{0.4f, 0}, Case{0.95f, 1}}) {
    TurboRig rig;
    rig.sound.Update(rig.state, 3000, k.before);
    rig.sound.Update(rig.state, 3000, 0.0f);
    ASSERT_GE(rig.sound.GetCurrentSlot(), 0);
    EXPECT_EQ(rig.sound.GetSlotVariant(rig.sound.GetCurrentSlot()), k.variant) << k.before;
  }
}

TEST(VehicleSoundSynthesis, LayerGainZeroStopsAndRestartsItsVoices) {
  VsRig rig;
  Package p = SimplePackage(std::vector<int16_t>(44100, 10000));
  // Gain 0 between 3000 and 4000 RPM.
  p.configurations[0].layers[0].envelopes.push_back(
      {"g", 0, 0, {{0, 0, 1}, {0, 2999, 1}, {0, 3000, 0}, {0, 4000, 0}, {0, 4001, 1}}});
  auto sounds = rig.Make(p);
  ASSERT_NE(sounds, nullptr);
  sounds->Play(false);
  std::vector<int32_t> all;
  for (int32_t rpm : {2000, 2000, 3500, 3500, 5000, 5000}) {
    const VehicleState state = VsRig::State(rpm);
    sounds->Update(&state);
    rig.now += 1.0;  // no extrapolation between the blocks
    const std::vector<int32_t> mono = rig.Block(*sounds, 512);
    all.insert(all.end(), mono.begin(), mono.end());
  }
  // Each RPM lasts two blocks of 512 samples. Index 1000 is in the second block at 2000 RPM, 2047
  // is the last sample at 3500 RPM, and 3000 is in the second block at 5000 RPM.
  EXPECT_NE(all[1000], 0);
  EXPECT_EQ(all[2047], 0);  // faded out within the block
  EXPECT_NE(all[3000], 0);  // back
  int32_t largest = 0;
  for (size_t i = 1; i < all.size(); ++i) largest = std::max(largest, std::abs(all[i] - all[i - 1]));
  // Integer division makes the bound 75 + 2 = 77: a full-scale change of 10000 spread over a ramp
  // of 132 samples, plus room for rounding.
  EXPECT_LE(largest, 10000 * 16384 / 132 / 16384 + 2);
}

}  // namespace

namespace {

TEST(VehicleSoundSynthesis, AShiftOverASoundingVariantSwapsWithoutAClick) {
  VsRig rig;
  Package p;
  // A constant segment turns the output into a picture of the gain. At 44100 samples it also
  // outlasts the 11 blocks of 256, so no zero can come from the end of the data.
  p.segments.push_back(RawSegment(1, std::vector<int16_t>(44100, 8000)));
  Configuration c;
  c.sounds.push_back({0, 5, "shift", 1.0f, {{1, true, 1.0f}}, 0.0f});
  c.soundVoices.push_back({"only", 5, 1, 0});
  p.configurations.push_back(c);
  auto sounds = rig.Make(p);
  ASSERT_NE(sounds, nullptr);
  sounds->Play(false);
  std::vector<int32_t> all;
  for (int32_t gear : {0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2}) {
    const VehicleState state = VsRig::State(3000, gear);
    sounds->Update(&state);
    const std::vector<int32_t> mono = rig.Block(*sounds, 256);
    all.insert(all.end(), mono.begin(), mono.end());
  }
  // The first variant starts at full gain from its first sample; from then on every change ramps.
  size_t first = 0;
  while (first < all.size() && all[first] == 0) ++first;
  // The first block is in neutral and silent; the shift to first gear comes with the second block,
  // at sample 256.
  ASSERT_EQ(first, 256u);
  EXPECT_EQ(all[first], 8000);
  int32_t largest = 0;
  // The scan starts behind the first sounding sample, as the jump from 0 to 8000 there is
  // intended.
  for (size_t i = first + 1; i < all.size(); ++i) largest = std::max(largest, std::abs(all[i] - all[i - 1]));
  EXPECT_LE(largest, 8000 / 132 + 2);
  // Gear 2 arrives with block 5. 200 samples later the ramp of 132 samples is over, and the new
  // variant has not yet begun to sound.
  EXPECT_EQ(all[5 * 256 + 200], 0);     // the old variant faded out
  EXPECT_EQ(all.back(), 8000);          // the new one plays from the spare slot
}

}  // namespace
