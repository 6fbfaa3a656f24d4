/*
 * Tests the reverb's arithmetic at two levels. The first group turns presets into integer
 * coefficients and compares them with values worked out from the formulas, without any audio. The
 * second group makes whole reverbs, portable and vector, and renders noise or impulses through
 * them, looking at delays, levels, stability and sample-exact agreement between the two. A reverb
 * must be configured before it has delay lines, and a preset set without a fade takes effect in
 * the first rendered block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_network.h"
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "libs/wux1.1/Plugins/hq_reverb/tests/reverb_rig.h"

namespace wux {
namespace {

using testing::Impulse;
using testing::Noise;
using testing::PresetWith;
using testing::Render;

// The coefficients depend on just the preset's values and the rate, so these tests need neither a
// reverb nor its mutex.
HqReverbCoefficients CoefficientsOf(const HqReverbPreset& preset, float rate) {
  return ComputeHqReverbCoefficients(preset.values, rate);
}

TEST(HqReverbCoefficients, LineSizes) {
  for (float rate : {44100.0f, 48000.0f}) {
    SCOPED_TRACE(rate);
    // Portable sizes are powers of two because positions are wrapped with a mask. They come out
    // the same at both rates.
    const int32_t expected[kHqReverbLineCount] = {16384, 128, 256, 1024, 2048, 1024, 1024,
                                                  1024,  1024, 8192, 8192, 16384, 16384};
    for (int32_t line = 0; line < kHqReverbLineCount; ++line) {
      EXPECT_EQ(PortableLineSize(line, rate), expected[line]) << line;
      // The 16-bit lines: the longest delay plus at least 16 samples, in multiples of 16.
      const int32_t longest = static_cast<int32_t>(rate * HqReverbLineMaxSeconds(line));
      const int32_t vector = VectorLineSize(line, rate);
      EXPECT_EQ(vector % 16, 0) << line;
      // The two bounds follow from adding a margin and rounding down to a multiple of 16. With a
      // margin of 32 the result lies 17 to 32 samples above the longest delay; the main line's
      // margin is 57.
      EXPECT_GE(vector, longest + 17 + (line == kMainLine ? 24 : 0)) << line;
      EXPECT_LE(vector, longest + (line == kMainLine ? 57 : 32)) << line;
    }
  }
  // Worked through: the longest delay is 10419 samples, 10419 + 57 = 10476, and rounding down to a
  // multiple of 16 gives 10464.
  EXPECT_EQ(VectorLineSize(kMainLine, 44100.0f), (10419 + 57) / 16 * 16);
}

TEST(HqReverbCoefficients, FollowTheParameters) {
  struct Case {
    const char* why;
    HqReverbPreset preset;
    float rate;
    // A plain function pointer, so the lambdas in the table cannot capture anything. What a check
    // needs beyond the coefficients has to come from the rate or be computed inside it.
    void (*check)(const HqReverbCoefficients& c, float rate);
  };
  const Case cases[] = {
      {"gain_hf 1 filters nothing", PresetWith({{kGainHf, 1.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float) { EXPECT_EQ(c.lowPass, 0); }},
      {"gain_hf 0 is taken as 0.0001", PresetWith({{kGainHf, 0.0f}}), 48000.0f,
       [](const HqReverbCoefficients& c, float rate) {
         // At a gain of 0 the filter has to match the one for 0.0001. The coefficient is a
         // fraction of 16384, so a value above 16000 means almost everything above the reference
         // is removed.
         EXPECT_EQ(c.lowPass, CoefficientsOf(PresetWith({{kGainHf, 0.0001f}}), rate).lowPass);
         EXPECT_GT(c.lowPass, 16000);
       }},
      {"the default input filter", HqReverbPreset(), 44100.0f,
       [](const HqReverbCoefficients& c, float rate) {
         // The coefficient of a one-pole low-pass with the default HF gain of 0.89 at 5000 Hz,
         // worked out in double precision. It comes to about 0.17 and is truncated to a fraction
         // of 16384.
         const double cw = std::cos(2 * 3.14159265358979 * 5000.0 / rate), g = 0.89;
         const double a = (1 - g * cw - std::sqrt(2 * g * (1 - cw) - g * g * (1 - cw * cw))) / (1 - g);
         EXPECT_EQ(c.lowPass, static_cast<int32_t>(a * 16384));
       }},
      {"density 0: the short late lines", PresetWith({{kDensity, 0.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float rate) {
         const double seconds[4] = {0.0211, 0.0311, 0.0461, 0.068};
         for (int i = 0; i < 4; ++i) EXPECT_EQ(c.lateLengths[i], static_cast<int32_t>(rate * seconds[i])) << i;
       }},
      {"density 1: five times as long", PresetWith({{kDensity, 1.0f}}), 48000.0f,
       [](const HqReverbCoefficients& c, float rate) {
         // Each length is five times its value at density 0, for example 5 * 0.0211 = 0.1055 s.
         // One sample of tolerance covers the truncation of a product formed in single precision.
         const double seconds[4] = {0.1055, 0.1555, 0.2305, 0.34};
         for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.lateLengths[i], rate * seconds[i], 1.0) << i;
       }},
      {"taps behind the reflection delay", PresetWith({{kEarlyReflectionDelay, 0.1f}, {kLateReverbDelay, 0.1f}}),
       44100.0f,
       [](const HqReverbCoefficients& c, float) {
         EXPECT_EQ(c.reflectionTap, 4410);
         // Late taps count from the reflection tap and not from the input: 0.1 s + 0.1 s is 8820
         // samples. The last tap lies 0.03626563 s further on and must still fit in the main line,
         // since a position past its end would wrap round to other samples.
         EXPECT_EQ(c.lateTaps[0], 8820);
         EXPECT_EQ(c.lateTaps[3], static_cast<int32_t>(44100 * 0.23626563));
         EXPECT_LT(c.lateTaps[3], PortableLineSize(kMainLine, 44100.0f));
       }},
      {"a ratio of 1 damps nothing", PresetWith({{kDecayHfRatio, 1.0f}, {kAirAbsorptionGainHf, 1.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float) {
         for (int32_t d : c.damping) EXPECT_EQ(d, 0);
       }},
      {"a ratio of 2 damps nothing either", PresetWith({{kDecayHfRatio, 2.0f}, {kAirAbsorptionGainHf, 1.0f}}),
       48000.0f,
       [](const HqReverbCoefficients& c, float) {
         for (int32_t d : c.damping) EXPECT_EQ(d, 0);
       }},
      {"a ratio of 0.1 damps every line", PresetWith({{kDecayHfRatio, 0.1f}, {kAirAbsorptionGainHf, 1.0f}}),
       44100.0f,
       [](const HqReverbCoefficients& c, float) {
         for (int32_t d : c.damping) {
           EXPECT_GT(d, 0);
           // The upper limit is 0.98 of full scale, 4014 of 4096, so the damping filter's
           // coefficient stays below 1.
           EXPECT_LE(d, static_cast<int32_t>(0.98 * 4096));
         }
       }},
      // The damping gain compares with four times the line's decay gain: at 0.5 only the longest
      // line falls far enough.
      {"a ratio of 0.5 damps the longest line", PresetWith({{kDecayHfRatio, 0.5f}, {kAirAbsorptionGainHf, 1.0f}}),
       44100.0f,
       [](const HqReverbCoefficients& c, float) {
         EXPECT_EQ(c.damping[0], 0);
         EXPECT_GT(c.damping[3], 0);
       }},
      {"air absorption limits the ratio", PresetWith({{kDecayHfRatio, 1.5f}, {kAirAbsorptionGainHf, 0.5f}}),
       44100.0f,
       [](const HqReverbCoefficients& c, float) {
         // A ratio of 1.5 would damp nothing by itself, as the case with 2 shows, so damping on
         // every line has to come from the air absorption.
         for (int32_t d : c.damping) EXPECT_GT(d, 0);
       }},
      {"full diffusion", PresetWith({{kDiffusion, 1.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float) {
         // The scales differ: diffusionX is a fraction of 16384, so 8192 is 0.5, while the feed
         // and the mix are fractions of 4096. Without diffusion the same fields become 1.0, 0 and
         // 0, so the lines no longer feed into each other.
         EXPECT_EQ(c.diffusionX, 8192);
         EXPECT_EQ(c.allPassFeed, static_cast<int32_t>(0.6 * 4096));
         EXPECT_EQ(c.mix, 2048);
       }},
      {"no diffusion", PresetWith({{kDiffusion, 0.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float) {
         EXPECT_EQ(c.diffusionX, 16384);
         EXPECT_EQ(c.allPassFeed, 0);
         EXPECT_EQ(c.mix, 0);
       }},
      {"gains", PresetWith({{kGain, 0.5f}, {kEarlyReflectionGain, 0.5f}, {kLateReverbGain, 1.0f}, {kDiffusion, 0.0f}}),
       44100.0f,
       [](const HqReverbCoefficients& c, float) {
         // The overall gain multiplies both partial gains: 0.5 * 0.5 * 4096 = 1024 and 0.5 * 1.0 *
         // 4096 = 2048. It leaves the dry and wet levels at their defaults of 1.0 and 0.2.
         EXPECT_EQ(c.earlyGain, 1024);
         EXPECT_EQ(c.lateGain, 2048);
         EXPECT_EQ(c.dry, 4096);
         EXPECT_EQ(c.wet, static_cast<int32_t>(0.2f * 4096));
       }},
      {"decay gains", PresetWith({{kDecayTime, 2.0f}, {kDiffusion, 0.0f}, {kDensity, 0.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float) {
         // Every gain is 10^(-3 * length / decay time), which is a drop of 60 dB over the decay
         // time. For the first late line that is 10^(-0.03165), about 0.93.
         EXPECT_EQ(c.late[0], static_cast<int32_t>(std::pow(10.0, -3 * 0.0211 / 2.0) * 4096));
         EXPECT_EQ(c.allPass[3], static_cast<int32_t>(std::pow(10.0, -3 * 0.02 / 2.0) * 4096));
         // 0.1663 s is the sum of the four late lines at density 0: 0.0211 + 0.0311 + 0.0461 +
         // 0.068.
         const double d = std::pow(10.0, -3 * 0.1663 / 2.0);
         EXPECT_EQ(c.densityGain, static_cast<int32_t>(std::sqrt(1.059986 * (1 - d * d)) * 16384));
         // The early lines decay over the late reverb delay, 0.011 s by default, and not over the
         // decay time. This is why a late delay of 0 needs a case of its own below.
         EXPECT_EQ(c.early[0], static_cast<int32_t>(std::pow(10.0, -3 * 0.0015 / 0.011) * 16384));
       }},
      {"a decay time of 0 is floored at 0.1 s", PresetWith({{kDecayTime, 0.0f}, {kDecayHfRatio, 0.5f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float rate) {
         // The decay time is a divisor in the exponent, so 0 cannot be used as it stands. All
         // gains that depend on it must equal those for 0.1 s.
         const HqReverbCoefficients floor = CoefficientsOf(PresetWith({{kDecayTime, 0.1f}, {kDecayHfRatio, 0.5f}}), rate);
         EXPECT_EQ(c.densityGain, floor.densityGain);
         for (int i = 0; i < 4; ++i) {
           EXPECT_EQ(c.late[i], floor.late[i]);
           EXPECT_EQ(c.damping[i], floor.damping[i]);
           EXPECT_EQ(c.allPass[i], floor.allPass[i]);
         }
       }},
      {"no late delay silences the early feedback", PresetWith({{kLateReverbDelay, 0.0f}}), 44100.0f,
       [](const HqReverbCoefficients& c, float) {
         for (int32_t e : c.early) EXPECT_EQ(e, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.check(CoefficientsOf(c.preset, c.rate), c.rate);
  }
}

// Makes a configured reverb whose preset is applied without a fade, so its values hold from the
// first block rendered.
std::unique_ptr<HqReverbVariant> Make(bool vector, float rate, const HqReverbPreset& preset) {
  std::unique_ptr<HqReverbVariant> reverb;
  if (vector) reverb = std::make_unique<HqReverbVector>();
  else reverb = std::make_unique<HqReverbPortable>();
  EXPECT_EQ(reverb->Configure(rate, 2, 0), 1);
  reverb->ApplyPreset(preset, 0.0f);
  return reverb;
}

// Returns a frame index, not a sample index: the signal is interleaved stereo, so sample 9 belongs
// to frame 4. A silent signal gives -1.
int32_t FirstNonZero(const std::vector<int32_t>& signal) {
  for (size_t i = 0; i < signal.size(); ++i) {
    if (signal[i] != 0) return static_cast<int32_t>(i / 2);
  }
  return -1;
}

TEST(HqReverbProcessing, WithoutWetTheOutputIsTheScaledInput) {
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector);
    auto reverb = Make(vector, 44100.0f, PresetWith({{kWetGain, 0.0f}, {kDryGain, 0.5f}}));
    const std::vector<int32_t> input = Noise(5000, 1 << 20);
    const std::vector<int32_t> output = Render(*reverb, input, 100);
    // The dry gain of 0.5 is 2048 of 4096. An input of 2^20 times 2048 is 2^31, one more than 32
    // bits can hold, so the product is formed in 64 bits. The shift rounds down, also for negative
    // samples.
    for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(output[i], (int64_t{2048} * input[i]) >> 12) << i;
  }
}

TEST(HqReverbProcessing, ImpulseArrivesAtTheTaps) {
  struct Case {
    const char* why;
    HqReverbPreset preset;
    bool early;  // the first sound is the reflection tap, else the first late tap
  };
  const Case cases[] = {
      {"early reflections only", PresetWith({{kDryGain, 0.0f}, {kWetGain, 1.0f}, {kLateReverbGain, 0.0f},
                                             {kEarlyReflectionDelay, 0.02f}, {kGainHf, 1.0f}}), true},
      {"late reverb only", PresetWith({{kDryGain, 0.0f}, {kWetGain, 1.0f}, {kEarlyReflectionGain, 0.0f},
                                       {kEarlyReflectionDelay, 0.02f}, {kLateReverbDelay, 0.03f}}), false},
  };
  for (const Case& c : cases) {
    for (bool vector : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.why << (vector ? " vector" : " portable"));
      auto reverb = Make(vector, 44100.0f, c.preset);
      const std::vector<int32_t> output = Render(*reverb, Impulse(4096, 15000));
      const HqReverbCoefficients& k = reverb->GetCoefficients();
      // Nothing fades here, so the coefficients left by the last block are those that were in
      // force when the impulse arrived.
      EXPECT_EQ(FirstNonZero(output), c.early ? k.reflectionTap : k.lateTaps[0]);
      if (c.early) {
        // The delay is a float, and 0.02f lies slightly below 0.02. The product is therefore just
        // under 882 and truncates to 881; writing 0.02 as a double would expect the wrong tap.
        EXPECT_EQ(k.reflectionTap, static_cast<int32_t>(44100.0 * double{0.02f}));
        // The unfiltered impulse, summed from both channels, through the early gain.
        EXPECT_EQ(output[2 * k.reflectionTap], (int64_t{4096} * ((int64_t{30000} * k.earlyGain) >> 12)) >> 12);
      } else {
        EXPECT_NEAR(k.lateTaps[0], 44100 * 0.05, 1.0);
        // The first sound may be in either channel; the + 1 makes sure that the right one carries
        // the late tap as well.
        EXPECT_NE(output[2 * k.lateTaps[0] + 1], 0);
      }
    }
  }
}

TEST(HqReverbProcessing, FullScaleNoiseStaysBounded) {
  const HqReverbPreset longest = PresetWith({{kDecayTime, 8.0f}, {kDecayHfRatio, 1.0f}, {kGain, 1.0f},
                                             {kLateReverbGain, 1.0f}, {kEarlyReflectionGain, 1.0f}, {kWetGain, 1.0f},
                                             {kDiffusion, 1.0f}, {kDensity, 1.0f}, {kGainHf, 1.0f}});
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector);
    auto reverb = Make(vector, 44100.0f, longest);
    int64_t first = 0, last = 0;
    for (int second = 0; second < 60; ++second) {
      // A different seed for each second keeps the noise from repeating.
      const std::vector<int32_t> output = Render(*reverb, Noise(44100, 32767, second + 1));
      int64_t peak = 0;
      for (int32_t s : output) peak = std::max<int64_t>(peak, std::llabs(s));
      (second == 0 ? first : last) = peak;
    }
    // The feedback loses energy: the tail does not build up over a minute.
    EXPECT_GT(last, 0);
    // The first second still includes the build-up from empty lines, so later peaks may be higher,
    // but only within a factor of 16.
    EXPECT_LT(last, 16 * first);
    EXPECT_LT(last, int64_t{1} << 24);
    // Full-scale 32-bit input overflows nothing (the sanitizer build checks) and saturates.
    const std::vector<int32_t> loud = Render(*reverb, Noise(44100, std::numeric_limits<int32_t>::max(), 99));
    // Finding the exact 32-bit maximum in the output shows that a sum which is too large is
    // clamped instead of wrapping to a negative value.
    EXPECT_NE(std::find(loud.begin(), loud.end(), std::numeric_limits<int32_t>::max()), loud.end());
  }
}

TEST(HqReverbProcessing, VectorAgreesWithPortable) {
  const HqReverbPreset presets[] = {
      HqReverbPreset(),
      PresetWith({{kDecayTime, 4.0f}, {kDecayHfRatio, 0.5f}, {kWetGain, 1.0f}, {kDensity, 0.3f}, {kDiffusion, 0.5f}}),
      PresetWith({{kEarlyReflectionDelay, 0.0f}, {kLateReverbDelay, 0.0f}, {kWetGain, 1.0f}}),
  };
  for (float rate : {44100.0f, 48000.0f, 8000.0f}) {
    for (const HqReverbPreset& preset : presets) {
      SCOPED_TRACE(::testing::Message() << rate << " " << &preset - presets);
      auto portable = Make(false, rate, preset);
      auto vector = Make(true, rate, preset);
      // Fades move every coefficient while the signal runs.
      portable->ApplyPreset(PresetWith({{kDensity, 0.0f}, {kLateReverbDelay, 0.05f}}), 0.5f);
      // Both variants need the same fade and the same block length, because fades advance once per
      // block. With different blocks the coefficients would change at different samples and the
      // outputs would part.
      vector->ApplyPreset(PresetWith({{kDensity, 0.0f}, {kLateReverbDelay, 0.05f}}), 0.5f);
      // A level of 3000 is under a tenth of what the vector variant's 16-bit lines can hold, which
      // leaves room for the feedback to add up.
      const std::vector<int32_t> input = Noise(static_cast<int32_t>(rate), 3000, 7);
      const std::vector<int32_t> a = Render(*portable, input, 128);
      const std::vector<int32_t> b = Render(*vector, input, 128);
      int64_t worst = 0;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max<int64_t>(worst, std::llabs(int64_t{a[i]} - b[i]));
      // The two have to agree to the last bit. A tolerance would hide a difference in rounding
      // between the scalar and the vector arithmetic.
      EXPECT_EQ(worst, 0);
    }
  }
}

TEST(HqReverbProcessing, WithoutLines) {
  const std::vector<int32_t> input = Noise(300, 30000);
  HqReverbPortable portable;
  // Without lines the variants differ: the portable one writes silence, the vector one copies its
  // input. One channel is refused, so the vector variant goes on passing its input through.
  EXPECT_EQ(Render(portable, input), std::vector<int32_t>(input.size(), 0));
  HqReverbVector vector;
  EXPECT_EQ(Render(vector, input), input);
  // A refused set-up leaves them without lines.
  EXPECT_EQ(vector.Configure(44100.0f, 1, 0), 0);
  EXPECT_EQ(Render(vector, input), input);
}

}  // namespace
}  // namespace wux
