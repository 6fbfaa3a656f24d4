// The positional generator: distance, cone, Doppler and pan of its own listener and emitter, the
// plain stereo path with its gain ramp, and the enhanced-3D path.

#include "libs/wux1.1/src/wux_positional_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "libs/wux1.1/src/wux_enhanced3d.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux {
namespace {

// Checks a positional voice's gains, pitch ratio and rendered samples against hand-worked values
// or a separate double-precision model. A small subclass fills in Generate with nothing and
// exposes the position, parameter, emitter and listener state, so a test sets the geometry
// directly and calls one stage without a running engine. Settings shared by voices come in through
// MixGlobals, and gains come back as integers scaled by 16384. The rendering tests pass mono
// frames in and read interleaved left and right samples. The generator keeps its last gains
// between blocks, so block order matters unless the output is reset or a new object is used.
class Positional : public PositionalGenerator {
 public:
  void Generate(int32_t*, int32_t, int32_t) override {}
  void Place(float x, float y, float z) {
    emitter_.position[0] = x;
    emitter_.position[1] = y;
    emitter_.position[2] = z;
  }
  Source3DParams& Params() { return params_; }
  EmitterBlock& Emitter() { return emitter_; }
  ListenerBlock& Listener() { return listener_; }
};

// Fixed-point 1.0 with 14 fractional bits, so an expected gain of 0.5 is compared as 8192.
constexpr int32_t kUnity = 16384;

TEST(PositionalGenerator, DistanceModels) {
  struct Case {
    const char* why;
    int32_t model;
    float distance;
    double gain;
  };
  const std::vector<Case> cases = {
      {"linear inside the reference", kDistanceLinearClamped, 5.0f, 1.0},
      {"linear at the reference", kDistanceLinearClamped, 10.0f, 1.0},
      {"linear half way", kDistanceLinearClamped, 60.0f, 0.5},
      {"linear at the maximum", kDistanceLinearClamped, 110.0f, 0.0},
      {"linear beyond", kDistanceLinearClamped, 500.0f, 0.0},
      {"inverse at 20", kDistanceInverseClamped, 20.0f, 10.0 / 20.0},
      {"inverse clamped at the maximum", kDistanceInverseClamped, 400.0f, 10.0 / 110.0},
      {"exponential at 40", kDistanceExponentialClamped, 40.0f, 0.25},
      {"none", kDistanceNone, 60.0f, 1.0},
  };
  for (const Case& k : cases) {
    Positional g;
    // With these distances and a rolloff of 1, linear at 60 gives 1 - (60 - 10) / (110 - 10) =
    // 0.5, inverse at 20 gives 10 / (10 + (20 - 10)) = 0.5, and exponential at 40 gives 10 / 40 =
    // 0.25. Inverse at 400 is first clamped to 110, hence 10 / 110.
    g.Params().referenceDistance = 10.0f;
    g.Params().maxDistance = 110.0f;
    g.Params().rolloff = k.model == kDistanceExponentialClamped ? 1.0f : 1.0f;
    g.Place(k.distance, 0.0f, 0.0f);
    MixGlobals globals;
    globals.distanceModel = k.model;
    // The margin of 1.5 units leaves room for the conversion to an integer: 10 / 110 of 16384 is
    // 1489.45, which has no exact value.
    EXPECT_NEAR(g.GetDistanceGain(globals), k.gain * kUnity, 1.5) << k.why;
  }
}

TEST(PositionalGenerator, ConeGains) {
  struct Case {
    const char* why;
    float inner, outer, direction[3];
    double gain;
  };
  // The listener is at the origin, the emitter at (0, 0, -10).
  const std::vector<Case> cases = {
      {"inner 360 whatever the direction", 360.0f, 360.0f, {0, 0, -1}, 1.0},
      {"facing the listener", 60.0f, 120.0f, {0, 0, 1}, 1.0},
      {"facing away", 60.0f, 120.0f, {0, 0, -1}, 0.25},
      {"half way between the cones", 60.0f, 120.0f, {std::sin(0.785398f), 0, std::cos(0.785398f)}, 0.625},
      {"no direction", 60.0f, 120.0f, {0, 0, 0}, 1.0},
  };
  // Cone angles are full widths, so 60 and 120 mean 30 and 60 degrees either side of the axis. The
  // halfway case points 45 degrees off the line to the listener, midway between them, and gives 1
  // + (0.25 - 1) × 0.5 = 0.625. A zero direction has no axis to measure from and keeps full gain.
  for (const Case& k : cases) {
    Positional g;
    g.Params().innerConeAngle = k.inner;
    g.Params().outerConeAngle = k.outer;
    g.Params().outerConeGain = 0.25f;
    g.Place(0.0f, 0.0f, -10.0f);
    for (int i = 0; i < 3; ++i) g.Emitter().direction[i] = k.direction[i];
    EXPECT_NEAR(g.GetConeGain(MixGlobals{}), k.gain * kUnity, 2.0) << k.why;
  }
}

TEST(PositionalGenerator, DopplerRatios) {
  struct Case {
    const char* why;
    float emitterVelocity, listenerVelocity;  // along +x; the emitter is at x = -100
    float factor;
    double ratio;
  };
  const std::vector<Case> cases = {
      {"at rest", 0.0f, 0.0f, 1.0f, 1.0},
      {"approaching at 34.33 m/s", 34.33f, 0.0f, 1.0f, 343.3 / (343.3 - 34.33)},
      {"receding", -34.33f, 0.0f, 1.0f, 343.3 / (343.3 + 34.33)},
      {"listener moving away", 0.0f, 34.33f, 1.0f, (343.3 - 34.33) / 343.3},
      {"at the speed of sound over the factor", 343.3f / 2.0f, 0.0f, 2.0f, 1.0},
      {"just below it saturates at 2.9", 343.3f / 2.0f - 1.0f, 0.0f, 2.0f, 2.9},
      {"factor 0", 100.0f, 0.0f, 0.0f, 1.0},
  };
  // The emitter sits on the negative side, so a positive velocity takes it towards the listener
  // and takes the listener away from it. The ratio is (c - listener) / (c - emitter): 343.3 /
  // 308.97 is about 1.111 when the emitter approaches, and 308.97 / 343.3 is 0.9 when the listener
  // leaves.
  for (const Case& k : cases) {
    Positional g;
    g.Place(-100.0f, 0.0f, 0.0f);
    g.Emitter().velocity[0] = k.emitterVelocity;
    g.Listener().velocity[0] = k.listenerVelocity;
    MixGlobals globals;
    globals.dopplerFactor = k.factor;
    // The speed limit is stored apart from the factor, so both must be set together. Factor 2
    // gives 171.65: an emitter at exactly that speed would divide by zero and is expected to give
    // 1.0, while 170.65 would give about 171 and is held at 2.9. The condition keeps factor 0 out
    // of the division.
    globals.speedOverDoppler = k.factor > 0.0f ? 343.3f / k.factor : 343.3f;
    EXPECT_NEAR(g.GetDopplerRatio(globals), k.ratio, 2e-3) << k.why;
  }
}

TEST(PositionalGenerator, PanAndDirection) {
  struct Case {
    const char* why;
    float position[3];
    double left, right;
    float direction[3];
  };
  // Equal-power centre: both sides at the square root of one half, about 11585 units, so the
  // squares of the two gains add up to 1.
  const double h = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"at the listener", {0, 0, 0}, h, h, {0, 0, 0}},
      {"ahead", {0, 0, -5}, h, h, {0, 0, 1}},
      {"right", {5, 0, 0}, 0.0, 1.0, {1, 0, 0}},
      {"left", {-5, 0, 0}, 1.0, 0.0, {-1, 0, 0}},
      {"above", {0, 5, 0}, h, h, {0, 1, 0}},
  };
  for (const Case& k : cases) {
    Positional g;
    g.Place(k.position[0], k.position[1], k.position[2]);
    int32_t left = 0, right = 0;
    g.GetPanGains(MixGlobals{}, &left, &right);
    EXPECT_NEAR(left, k.left * kUnity, 2.0) << k.why;
    EXPECT_NEAR(right, k.right * kUnity, 2.0) << k.why;
    float d[3];
    // The reported direction has z reversed against the position: an emitter at z = -5 is ahead
    // and reads +1. At the listener's own position there is nothing to normalise, so zeros are
    // expected along with a centred pan.
    g.GetListenerDirection(&d[0], &d[1], &d[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], k.direction[i], 1e-5) << k.why << " axis " << i;
  }
}

TEST(PositionalGenerator, StereoPathRampsAfterTheFirstBlock) {
  Positional g;
  g.Params().referenceDistance = 10.0f;
  // At 5, inside the reference distance of 10, the distance gain is 1, so the pan alone changes in
  // this test.
  g.Place(5.0f, 0.0f, 0.0f);  // right: left gain 0, right 1
  const std::vector<int32_t> mono(64, 1000);
  std::vector<int32_t> stereo(128, 0);
  g.MixStereo(mono.data(), stereo.data(), 64, kUnity, MixGlobals{}, 32);
  EXPECT_EQ(stereo[0], 0);
  EXPECT_EQ(stereo[1], 1000);  // the first block applies at once
  g.Place(-5.0f, 0.0f, 0.0f);
  std::fill(stereo.begin(), stereo.end(), 0);
  g.MixStereo(mono.data(), stereo.data(), 64, kUnity, MixGlobals{}, 32);
  // Left rises from 0 to 1000 over 32 frames, about 31 a frame, so each step survives the
  // conversion to integers and strict comparisons hold. Right falls in the same way.
  for (int i = 1; i < 32; ++i) {
    EXPECT_GT(stereo[2 * i], stereo[2 * i - 2]);
    EXPECT_LT(stereo[2 * i + 1], stereo[2 * i - 1]);
  }
  EXPECT_EQ(stereo[2 * 31], 1000);  // the ramp lands on the new gains
  EXPECT_EQ(stereo[2 * 31 + 1], 0);
  EXPECT_EQ(stereo[2 * 63], 1000);
  // Forgets the previous gains, so the next block counts as a first one: frame 0 is at 1000
  // straight away although the emitter has just jumped to the other side.
  g.ResetOutput();
  g.Place(5.0f, 0.0f, 0.0f);
  std::fill(stereo.begin(), stereo.end(), 0);
  g.MixStereo(mono.data(), stereo.data(), 64, kUnity, MixGlobals{}, 32);
  EXPECT_EQ(stereo[1], 1000);
}

TEST(PositionalGenerator, EnhancedDelayAndGainsAtTheSides) {
  // Both sides are run because the delayed ear changes with the sign of x.
  for (float side : {1.0f, -1.0f}) {
    Positional g;
    g.Params().referenceDistance = 10.0f;
    g.Place(side * 3.0f, 0.0f, 0.0f);
    MixGlobals globals;
    globals.enhanced3D = 1;
    ASSERT_TRUE(g.UsesEnhanced3D(globals));
    // An impulse: the far ear hears it rate × 0.001 × B samples later.
    std::vector<int32_t> mono(256, 0);
    mono[10] = 16000;
    std::vector<int32_t> stereo(512, 0);
    g.MixEnhanced3D(mono.data(), stereo.data(), 256, kUnity, 44100, globals, 0);
    // Same formula as the delay under test, rounded to whole samples and read from the default
    // settings, so a changed default moves the expectation with it.
    const int expectedDelay = static_cast<int>(std::lround(44100 * 0.001 * globals.enhanced.stereoMaxDelayBack));
    // Finds the frame with the largest magnitude in one channel, the earliest on a tie. A silent
    // channel gives 0, which is 10 frames from the impulse and so fails the near-ear check.
    auto peak = [&](int channel) {
      int at = 0;
      for (int i = 0; i < 256; ++i) {
        if (std::abs(stereo[2 * i + channel]) > std::abs(stereo[2 * at + channel])) at = i;
      }
      return at;
    };
    // Samples are interleaved with left at 0 and right at 1, so a positive x makes channel 1 the
    // near ear.
    const int nearEar = side > 0 ? 1 : 0;
    const int farEar = 1 - nearEar;
    // The filters spread the impulse and can shift its peak a little, hence the three-frame
    // margin.
    EXPECT_LE(std::abs(peak(nearEar) - 10), 3) << side;
    EXPECT_LE(std::abs(peak(farEar) - (10 + expectedDelay)), 3) << side << " near " << peak(nearEar) << " far " << peak(farEar);
    // A distance of 3 is inside the reference, so the far ear's gain depends on panning alone: the
    // square root of 1 minus the panning power.
    const int32_t farGain = side > 0 ? g.GetLastLeftGain() : g.GetLastRightGain();
    EXPECT_NEAR(farGain, kUnity * std::sqrt(1.0 - globals.enhanced.stereoPanningPower), 2.0) << side;
  }
}

TEST(PositionalGenerator, EnhancedValuesOutOfRangeGiveFiniteOutput) {
  Positional g;
  g.Place(3.0f, 1.0f, 2.0f);
  MixGlobals globals;
  globals.enhanced3D = 1;
  globals.enhanced.stereoPanningPower = 5.0f;   // sqrt of a negative value
  globals.enhanced.distanceWidthSide = 40.0f;   // a negative base of the width curve (NaN: pass-through)
  globals.enhanced.distanceWidthCurve = 0.5f;
  std::vector<int32_t> mono(512);
  for (int i = 0; i < 512; ++i) mono[static_cast<size_t>(i)] = static_cast<int32_t>(20000 * std::sin(i * 0.3));
  std::vector<int32_t> stereo(1024, 0);
  g.MixEnhanced3D(mono.data(), stereo.data(), 512, kUnity, 44100, globals, 132);
  // A panning power of 5 asks for the square root of -4. Whatever replaces that result must still
  // be a usable gain, not negative.
  EXPECT_GE(g.GetLastLeftGain(), 0);
  EXPECT_GE(g.GetLastRightGain(), 0);
  int64_t energy = 0;
  // Dividing each square by 1024 keeps the sum of 1024 samples inside 64 bits even for full-range
  // values. Samples under 32 in magnitude add nothing, so the check below needs some real signal.
  for (int32_t v : stereo) energy += static_cast<int64_t>(v) * v / 1024;
  EXPECT_GT(energy, 0);
}

// A double-precision biquad of the same coefficients, for the fixed-point filters.
struct DoubleBiquad {
  // The feedback coefficients c1 and c2 are added, so their signs must already be reversed from
  // the usual subtracting form. The history starts at zero, which lets callers give the five
  // coefficients alone.
  double b0, b1, b2, c1, c2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
    // The older value must be moved before the newer one is overwritten, or both history slots
    // would hold the same sample.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

TEST(PositionalGenerator, EnhancedFiltersMatchADoublePrecisionBiquad) {
  Positional g;
  g.Place(0.0f, 0.0f, -4.0f);  // ahead: no delay, equal gains
  MixGlobals globals;
  globals.enhanced3D = 1;
  const int frames = 4096;
  std::vector<int32_t> mono(frames);
  // At 44100 Hz the two tones lie near 4900 Hz and 350 Hz, so the comparison covers a high and a
  // low part of the filters' response.
  for (int i = 0; i < frames; ++i) mono[static_cast<size_t>(i)] = static_cast<int32_t>(12000 * std::sin(i * 0.7) + 6000 * std::sin(i * 0.05));
  std::vector<int32_t> stereo(2 * frames, 0);
  // Coefficients as designed for this block: design once on a copy.
  Positional designer = g;
  std::vector<int32_t> scratch(2 * 16, 0);
  designer.MixEnhanced3D(mono.data(), scratch.data(), 16, kUnity, 44100, globals, 0);
  g.MixEnhanced3D(mono.data(), stereo.data(), frames, kUnity, 44100, globals, 0);
  // Recompute in double: notch then band-pass, gain g / 4 × 4 (the notch stage's quarter scale).
  Biquad filters[4];
  // The geometry must describe the same place as the one given to the generator above, or the
  // reference would use coefficients for another direction.
  DesignEnhanced([&] {
    VoiceGeometry v;
    v.position[2] = -4.0f;
    v.mono = false;
    return v;
  }(), kUnity, globals, 44100, filters);
  DoubleBiquad notch{filters[0].b0, filters[0].b1, filters[0].b2, filters[0].c1, filters[0].c2};
  DoubleBiquad band{filters[2].b0, filters[2].b1, filters[2].b2, filters[2].c1, filters[2].c2};
  // Read after the render, because the generator updates it while mixing. Dividing by 16384 turns
  // it back into a real factor.
  const double gain = g.GetLastLeftGain() / 16384.0;
  double error = 0.0, signal = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double expected = band.Run(notch.Run(mono[static_cast<size_t>(i)])) * gain;
    const double got = stereo[2 * static_cast<size_t>(i)];
    error += (got - expected) * (got - expected);
    signal += expected * expected;
  }
  ASSERT_GT(signal, 0.0);
  // A limit of -50 dB means the error power is under 1/100000 of the signal, or about 0.3 per cent
  // in amplitude, which leaves room for fixed-point rounding.
  EXPECT_LT(10.0 * std::log10(error / signal), -50.0);
}

// Three blocks with the emitter moving (gain ramps inside the blocks, the delay changing) and samples
// past 16 bits (the history keeps them whole): the output must not depend on the kernel path.
std::vector<int32_t> RenderMovingEnhanced(bool vectorUnit) {
  // The switch outlives this call, so it is put back before returning. Otherwise later tests would
  // run with the scalar choice.
  ForceVectorUnitOff(!vectorUnit);
  Positional g;
  MixGlobals globals;
  globals.enhanced3D = 1;
  std::vector<int32_t> all;
  // The x position goes from right to left and back, so the delayed ear swaps between blocks while
  // the history carries on.
  const float places[][3] = {{2.0f, 0.0f, 1.0f}, {-1.0f, 0.5f, -2.0f}, {0.3f, 0.0f, 3.0f}};
  // 517 is not a multiple of 4 or 8, which leaves frames over after whole vectors, and 64 is
  // shorter than the 132 passed as the ramp length.
  const int32_t sizes[] = {300, 517, 64};
  for (int block = 0; block < 3; ++block) {
    g.Place(places[block][0], places[block][1], places[block][2]);
    std::vector<int32_t> mono(static_cast<size_t>(sizes[block]));
    for (size_t i = 0; i < mono.size(); ++i) {
      mono[i] = static_cast<int32_t>(60000 * std::sin(static_cast<double>(i + 7 * block) * 0.37));
    }
    std::vector<int32_t> stereo(2 * mono.size(), 0);
    g.MixEnhanced3D(mono.data(), stereo.data(), sizes[block], kUnity, 44100, globals, 132);
    all.insert(all.end(), stereo.begin(), stereo.end());
  }
  ForceVectorUnitOff(false);
  return all;
}

TEST(PositionalGenerator, EnhancedOutputIsTheSameOnEveryKernelPath) {
  const std::vector<int32_t> scalar = RenderMovingEnhanced(false);
  const std::vector<int32_t> vector = RenderMovingEnhanced(true);
  // Equality is exact, sample for sample: the kernels must round alike, not just come close.
  EXPECT_EQ(scalar, vector);
  int32_t peak = 0;
  for (int32_t v : scalar) peak = std::max(peak, std::abs(v));
  // Two silent renders would also be equal, so a real level is required as well.
  EXPECT_GT(peak, 1000);
}

}  // namespace
}  // namespace wux
