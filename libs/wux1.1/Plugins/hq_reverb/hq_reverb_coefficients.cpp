/*
 * Turns a preset's values and the sample rate into the integer gains, filter coefficients and
 * delay lengths that the reverb networks run on. The tables of delay seconds serve both the line
 * sizes and the read offsets, so a changed delay has to stay within its line's longest time. Gains
 * are in Q11, Q12 or Q14, and each format must match the shift that Render applies to it.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_network.h"

namespace wux {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The last late tap at density 1 lies 0.0211 × 5 × 11/32 = 0.0363 s in, which leaves 0.2 s for the
// two delays together.
constexpr double kMainLineSeconds = 0.23626563;  // longest reflection delay + late delay + late tap
constexpr double kEarlySeconds[4] = {0.0015, 0.0045, 0.0135, 0.0405};
constexpr double kAllPassSeconds[4] = {0.0151, 0.0167, 0.0183, 0.0200};
constexpr double kLateSeconds[4] = {0.0211, 0.0311, 0.0461, 0.068};  // at density 0; five times at 1
constexpr double kLateTapSpacing[4] = {0.0, 1.0 / 32, 1.0 / 8, 11.0 / 32};
constexpr double kLateTapBase = 0.0211;

// The gain that makes a signal circulating through `seconds` of delay fall 60 dB in `decay`.
double Decay(double seconds, double decay) { return decay > 0.0 ? std::pow(10.0, -3.0 * seconds / decay) : 0.0; }

// The one-pole low-pass coefficient giving gain `g` at the frequency whose cosine is `cw`.
double LowPass(double g, double cw) {
  // Close to 1 the division by 1 - g below would blow up; a coefficient of 0 lets the signal
  // through unfiltered.
  if (g >= 0.9999) return 0.0;
  // Here g is the squared magnitude of one stage, and the smaller root of the quadratic is the
  // stable pole: g = 0.25 at cw = 0 gives 0.451.
  const double root = std::sqrt(std::max(0.0, 2.0 * g * (1.0 - cw) - g * g * (1.0 - cw * cw)));
  return (1.0 - g * cw - root) / (1.0 - g);
}

// Truncates v × 2^bits to an integer; non-finite values become 0, large ones saturate.
int32_t Fixed(double v, int bits) {
  const double scaled = v * std::ldexp(1.0, bits);
  if (!std::isfinite(scaled)) return 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(scaled, -kMax, kMax));
}

int32_t Samples(double seconds, float sampleRate) { return Fixed(seconds * sampleRate, 0); }

int32_t PowerOfTwoAbove(int64_t n) {
  // Strictly above n, so 128 gives 256: a read n samples back must not land on the slot being
  // written.
  int64_t size = 1;
  while (size <= n) size <<= 1;
  return static_cast<int32_t>(size);
}

}  // namespace

double HqReverbLineMaxSeconds(int32_t line) {
  if (line == kMainLine) return kMainLineSeconds;
  if (line >= kEarlyLine0 && line < kEarlyLine0 + 4) return kEarlySeconds[line - kEarlyLine0];
  if (line >= kAllPassLine0 && line < kAllPassLine0 + 4) return kAllPassSeconds[line - kAllPassLine0];
  // Density 1 stretches a late line by 1 + 4 × 1, hence the factor 5.
  if (line >= kLateLine0 && line < kLateLine0 + 4) return kLateSeconds[line - kLateLine0] * 5.0;
  return 0.0;
}

int32_t PortableLineSize(int32_t line, float sampleRate) {
  const int64_t longest = Samples(HqReverbLineMaxSeconds(line), sampleRate) + (line == kMainLine ? 9 : 0);
  return PowerOfTwoAbove(longest);
}

int32_t VectorLineSize(int32_t line, float sampleRate) {
  const int64_t margin = line == kMainLine ? 57 : 32;
  // Rounding down to a multiple of 16 still leaves at least 17 samples beyond the longest delay,
  // enough for a run of 16 frames. It also makes each line a multiple of 32 bytes long, which
  // keeps the lines behind it aligned.
  return static_cast<int32_t>((Samples(HqReverbLineMaxSeconds(line), sampleRate) + margin) & ~int64_t{15});
}

int32_t EarlyOffset(int32_t index, float sampleRate) { return Samples(kEarlySeconds[index & 3], sampleRate); }

int32_t AllPassOffset(int32_t index, float sampleRate) { return Samples(kAllPassSeconds[index & 3], sampleRate); }

HqReverbCoefficients ComputeHqReverbCoefficients(const float* values, float sampleRate) {
  HqReverbCoefficients c;
  const double rate = sampleRate;
  const double density = values[kDensity];
  const double diffusion = values[kDiffusion];
  const double decay = std::max<double>(values[kDecayTime], kMinCoefficientDecaySeconds);
  const double reflectionDelay = values[kEarlyReflectionDelay];
  const double lateDelay = values[kLateReverbDelay];
  const double cw = std::cos(2.0 * kPi * values[kHfReference] / rate);

  // Two such stages in a row turn the squared magnitude into the plain gain. The floor matters
  // because a gain of 0 would give a coefficient of 1, with which a stage repeats its old state
  // and ignores the input.
  c.lowPass = Fixed(LowPass(std::max<double>(values[kGainHf], 0.0001), cw), 14);
  c.reflectionTap = Samples(reflectionDelay, sampleRate);
  const double tapLength = kLateTapBase * (1.0 + 4.0 * density);
  for (int i = 0; i < 4; ++i) {
    c.lateTaps[i] = Samples(reflectionDelay + lateDelay + kLateTapSpacing[i] * tapLength, sampleRate);
    // The early echoes fall 60 dB within the late delay: with 0.045 s the first line gets 10^-0.1,
    // or 13014 in Q14. A late delay of 0 gives gain 0.
    c.early[i] = Fixed(Decay(kEarlySeconds[i], lateDelay), 14);
    c.allPass[i] = Fixed(Decay(kAllPassSeconds[i], decay), 12);
  }
  c.earlyGain = Fixed(double{values[kGain]} * values[kEarlyReflectionGain], 12);

  const double cube = diffusion * diffusion * diffusion;
  const double x = 1.0 - 0.5 * cube;
  c.diffusionX = Fixed(x, 14);
  c.allPassFeed = Fixed(0.6 * cube, 12);
  // x is the main weight of the late mixing and this the weight of the other three signals
  // relative to x. Diffusion 1 gives x = 0.5 and mix = 1.0 (2048); diffusion 0 gives x = 1 and no
  // mixing. The factor x itself goes into lateGain and late[].
  c.mix = Fixed(std::sqrt((1.0 - x * x) / 3.0) / x, 11);
  const int64_t lateReverbGain = Fixed(values[kLateReverbGain], 14);
  const int64_t gain = Fixed(values[kGain], 12);
  c.lateGain = static_cast<int32_t>((c.diffusionX * ((lateReverbGain * gain) >> 14)) >> 14);

  const double densityDecay = Decay(0.1663 * (1.0 + density), decay);
  // A longer decay lets more energy circulate, so less input is fed to the late lines; very short
  // decays reach the cap of 1.0.
  c.densityGain = std::min(16384, Fixed(std::sqrt(1.059986 * (1.0 - densityDecay * densityDecay)), 14));

  // High frequencies decay faster by the ratio, further limited by the air absorption.
  double ratio = values[kDecayHfRatio];
  const double air = values[kAirAbsorptionGainHf];
  // At exactly 1 the logarithm is 0 and the limit would divide by it. A gain of 0.994 with a decay
  // of 10 s limits the ratio to about 0.33.
  if (air < 1.0) {
    const double limit = 1.0 / ((std::log10(air) * 343.3 * decay / -60.0) * 20.0);
    ratio = std::min(ratio, std::max(0.1, limit));
  }
  for (int i = 0; i < 4; ++i) {
    const double length = kLateSeconds[i] * (1.0 + 4.0 * density);
    c.lateLengths[i] = Samples(length, sampleRate);
    const int32_t lineDecay = Fixed(Decay(length, decay), 12);
    c.late[i] = static_cast<int32_t>((int64_t{c.diffusionX} * lineDecay) >> 14);
    // A coefficient of 0 leaves the line undamped, which is the result for ratios of 1 and above.
    c.damping[i] = 0;
    // A line whose decay gain rounds to 0 carries nothing to damp.
    if (ratio < 1.0 && lineDecay > 0) {
      const double h = Decay(length, ratio * decay);
      double g = std::max(0.1, h / (lineDecay * 0.00006104));
      g = g * g;
      if (g < 0.9999) c.damping[i] = Fixed(std::min(0.98, LowPass(g, cw)), 12);
    }
  }
  c.dry = Fixed(values[kDryGain], 12);
  c.wet = Fixed(values[kWetGain], 12);
  return c;
}

}  // namespace wux
