// Enhanced 3D: the geometry of targets, delays and filters, the fixed-point runner, and voices
// rendered through the driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux_enhanced3d.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux {
namespace {

// Checks enhanced 3D from the design up to the sound. DesignEnhanced turns a voice's geometry and
// the MixGlobals into two ear gains, a delay for one ear and four filters: 0 and 1 are the
// notches, 2 and 3 the distance filters, and an identity stands for a bypassed one. EnhancedRunner
// or Enhanced3DKernel then runs samples through the filters and a delay line of 128 entries, and
// the last tests hear the result through a DriverRig. Gains are fixed-point with 16384 as 1.
// Filter states and line contents must be handed on between calls, or the sound breaks at the
// seam.
bool IsIdentity(const Biquad& f) {
  return f.b0 == 1.0f && f.b1 == 0.0f && f.b2 == 0.0f && f.c1 == 0.0f && f.c2 == 0.0f;
}

// Sets the position only; the other members keep their defaults, so the place is in world
// coordinates unless the caller sets relative.
VoiceGeometry At(float x, float y, float z) {
  VoiceGeometry g;
  g.position[0] = x;
  g.position[1] = y;
  g.position[2] = z;
  return g;
}

TEST(Enhanced3D, GeometryGivesTheseTargetsDelaysAndFilters) {
  struct Case {
    const char* name;
    VoiceGeometry voice;
    int32_t rate;
    // left and right are gains with 16384 as 1; at the side they are 0.2 and sqrt(0.96), whose
    // squares add up to 1. delayedEar is 1 when the left ear hears later and 0 for the right one,
    // so a voice at the right has 1. delay is in frames.
    int32_t left, right, delayedEar, delay;
    // A frequency of 0 skips the checks of notch and distance values for that case.
    float notchFrequency, notchGain;
    // At 16 kHz half the rate is 8000 Hz, below the notch at 8001.6 Hz, so no such filter can be
    // made and an identity takes its place.
    bool notchIdentity;
  } cases[] = {
      // World (0, 0, −1) is straight ahead of the default listener.
      {"straight ahead", At(0, 0, -1), 44100, (int)(16384 * std::sqrt(0.5)), (int)(16384 * std::sqrt(0.5)), 1, 0,
       8001.6f, -40.0f, false},
      {"at the right", At(1, 0, 0), 44100, (int)(16384 * 0.2), (int)(16384 * std::sqrt(0.96)), 1, 24, 0, 0, false},
      {"at the left", At(-1, 0, 0), 44100, (int)(16384 * std::sqrt(0.96)), (int)(16384 * 0.2), 0, 24, 0, 0, false},
      {"ahead at 16 kHz: notches near 8 kHz are identities", At(0, 0, -1), 16000, (int)(16384 * std::sqrt(0.5)),
       (int)(16384 * std::sqrt(0.5)), 1, 0, 8001.6f, -40.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixGlobals globals;
    Biquad filters[4];
    // A marker in the filter's state; the design below has to leave it alone.
    filters[0].x1 = 5.0f;
    const EnhancedGeometry e = DesignEnhanced(c.voice, 16384, globals, c.rate, filters);
    EXPECT_NEAR(e.targetLeft, c.left, 1);
    EXPECT_NEAR(e.targetRight, c.right, 1);
    EXPECT_EQ(e.delayedEar, c.delayedEar);
    EXPECT_EQ(e.delay, c.delay);
    EXPECT_EQ(filters[0].x1, 5.0f);  // states carry over; only coefficients change
    if (c.notchFrequency > 0) {
      EXPECT_NEAR(e.notchFrequency[0], c.notchFrequency, 0.01f);
      EXPECT_NEAR(e.notchFrequency[1], c.notchFrequency, 0.01f);
      EXPECT_NEAR(e.notchGain[0], c.notchGain, 1e-4f);
      EXPECT_NEAR(e.notchBandwidth[0], 0.025f, 1e-6f);
      EXPECT_NEAR(e.distanceBandwidth[0], 12.0f, 1e-5f);  // q = 0 close by
    }
    EXPECT_EQ(IsIdentity(filters[0]), c.notchIdentity);
    EXPECT_EQ(IsIdentity(filters[1]), c.notchIdentity);
  }
}

TEST(Enhanced3D, BypassesPositiveNotchesAndNonFiniteDesigns) {
  MixGlobals globals;
  Biquad filters[4];
  globals.enhanced.notchDepth = -40.0f;  // a boost would be due: bypassed
  DesignEnhanced(At(0, 0, -1), 16384, globals, 44100, filters);
  EXPECT_TRUE(IsIdentity(filters[0]));
  EXPECT_TRUE(IsIdentity(filters[1]));
  // q below 0 to a fractional power is NaN: the distance filters become identities.
  globals = MixGlobals();
  globals.enhanced.distanceWidthSide = -10.0f;  // q = 1 − (1 + 5) = −5
  globals.enhanced.distanceWidthCurve = 1.5f;
  DesignEnhanced(At(0, 0, -1), 16384, globals, 44100, filters);
  EXPECT_TRUE(IsIdentity(filters[2]));
  // NaN parameters give finite, saturated results.
  globals = MixGlobals();
  // Each of the three NaNs shows in a different result below: the panning power in the gain, the
  // delay limit in the delay and the width in the notch.
  globals.enhanced.stereoPanningPower = std::numeric_limits<float>::quiet_NaN();
  globals.enhanced.stereoMaxDelayBack = std::numeric_limits<float>::quiet_NaN();
  globals.enhanced.notchWidth = std::numeric_limits<float>::quiet_NaN();
  const EnhancedGeometry e = DesignEnhanced(At(1, 0, 0), 16384, globals, 44100, filters);
  EXPECT_EQ(e.delay, 0);
  EXPECT_EQ(e.targetLeft, 0);
  EXPECT_TRUE(IsIdentity(filters[0]));
}

TEST(Enhanced3D, SourceDirectionWithZeroLengths) {
  MixGlobals globals;
  float r, u, f;
  EXPECT_TRUE(SourceDirection(At(0, 2, 0), globals, &r, &u, &f));
  // The distance of 2 is divided out: the direction has length 1.
  EXPECT_FLOAT_EQ(u, 1.0f);
  EXPECT_FALSE(SourceDirection(At(0, 0, 0), globals, &r, &u, &f));  // at the listener
  EXPECT_EQ(r, 0.0f);
  // With up parallel to the look-at direction no sideways axis can be formed, so there is no
  // direction even for a voice away from the listener; the outputs are 0.
  globals.listenerUp[0] = 0, globals.listenerUp[1] = 0, globals.listenerUp[2] = -1;  // up along look-at
  EXPECT_FALSE(SourceDirection(At(1, 0, 0), globals, &r, &u, &f));
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(f, 0.0f);
  VoiceGeometry relative = At(0, 0, 0);
  relative.relative = 1;
  // Fresh MixGlobals, as globals still has the unusable up vector from above.
  EXPECT_FALSE(SourceDirection(relative, MixGlobals(), &r, &u, &f));
  relative.position[0] = 3;
  EXPECT_TRUE(SourceDirection(relative, MixGlobals(), &r, &u, &f));
  EXPECT_FLOAT_EQ(r, 1.0f);
}

// Runs count frames of x, two output values each. The runner keeps its state, so a later call goes
// on where this one ended. The two gains differ, so that mixed-up ears would change the result.
std::vector<int32_t> RunFrames(EnhancedRunner& runner, const std::vector<int16_t>& x, size_t from, size_t count) {
  std::vector<int32_t> out(2 * count);
  for (size_t i = 0; i < count; ++i) runner.Frame(x[from + i], 16384, 12000, &out[2 * i]);
  return out;
}

TEST(Enhanced3D, StatesCarryOverBetweenCalls) {
  std::mt19937 random(3);
  std::vector<int16_t> x(512);
  for (int16_t& v : x) v = static_cast<int16_t>(random());
  MixGlobals globals;
  // Two sets with the same design. They must stay apart, since Store writes the filter states back
  // into them.
  Biquad once[4], twice[4];
  DesignEnhanced(At(0.7f, 0.2f, 0.3f), 16384, globals, 44100, once);
  DesignEnhanced(At(0.7f, 0.2f, 0.3f), 16384, globals, 44100, twice);
  int16_t lineA[128] = {}, lineB[128] = {};
  EnhancedRunner a;
  a.Load(once);
  a.delayLine = lineA;
  // 20 frames behind the write index 0, wrapped into the line: -20 & 127 = 108.
  a.read = (0 - 20) & 127;
  const std::vector<int32_t> whole = RunFrames(a, x, 0, 512);
  a.Store(once);
  std::vector<int32_t> halves;
  // Store hands back the filters but not the line's indices, so the loop carries these itself.
  int32_t write = 0, read = (0 - 20) & 127;
  for (int call = 0; call < 2; ++call) {
    // A new runner for each half: only what is loaded and set here can link the two calls.
    EnhancedRunner b;
    b.Load(twice);
    b.delayLine = lineB;
    b.write = write;
    b.read = read;
    const std::vector<int32_t> part = RunFrames(b, x, 256 * call, 256);
    halves.insert(halves.end(), part.begin(), part.end());
    b.Store(twice);
    write = b.write;
    read = b.read;
  }
  EXPECT_EQ(whole, halves);
  // Equal output could still hide a difference in what is left for the next call, so a filter
  // state is compared too.
  EXPECT_EQ(once[2].y1, twice[2].y1);
}

TEST(Enhanced3D, DelayReadWrapsBeforeTheWriteIndex) {
  // A delay larger than the write index reads from the end of the line, not before it.
  int16_t line[128] = {};
  EnhancedRunner runner;
  Biquad pass[4];
  // The filters pass samples unchanged, so the outputs can be compared with the plain inputs.
  for (Biquad& b : pass) b.b0 = 1.0f;
  pass[0].b0 = pass[1].b0 = 1.0f;
  runner.Load(pass);
  runner.delayLine = line;
  runner.write = 3;
  // 3 - 10 = -7 would lie before the array; the mask turns it into 121, near the end of the line.
  runner.read = (3 - 10) & 127;
  line[(3 - 10) & 127] = 400;
  int32_t out[2] = {};
  runner.Frame(1000, 16384, 16384, out);
  EXPECT_EQ(out[0], 400);   // the left ear takes the delayed sample
  EXPECT_EQ(out[1], 1000);  // the right one the current sample
}

// Renders a mono voice of noise at `position` with enhanced 3D on; returns left and right.
void RenderEnhanced(const float position[3], const std::vector<int16_t>& source, std::vector<int>* left,
                    std::vector<int>* right) {
  testing::DriverRig rig;
  const int32_t on = 1;
  // Switches the enhanced path on for the driver, before the voice is made and rendered.
  rig.Driver().Set3DParameter(kDriverEnhanced3D, &on);
  DriverCallbackSource* v = rig.NewVoice(1);
  v->Set3DParameter(kSourcePosition, position);
  // The size is in bytes, two for each sample.
  v->QueueBuffer(source.data(), static_cast<int>(source.size() * 2));
  v->Play();
  const std::vector<int16_t> out = rig.Render(4096);
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    left->push_back(out[i]);
    right->push_back(out[i + 1]);
  }
}

TEST(Enhanced3D, VoiceAtTheRightDelaysTheLeftEar) {
  std::mt19937 random(9);
  std::vector<int16_t> noise(8192);
  // The inner cast takes the low 16 bits as a signed number; dividing by 4 then keeps the noise
  // within ±8192, with headroom below 16-bit clipping.
  for (int16_t& v : noise) v = static_cast<int16_t>(static_cast<int16_t>(random()) / 4);
  const float right[3] = {1, 0, 0};
  std::vector<int> l, r;
  RenderEnhanced(right, noise, &l, &r);
  ASSERT_EQ(l.size(), 4096u);
  int bestLag = -100;
  double best = -1;
  // Tries shifts of the right ear against the left one. The sum of products is largest where the
  // two line up. With i from 100 to 3999, i - lag stays between 60 and 4039, inside the 4096
  // frames.
  for (int lag = -40; lag <= 40; ++lag) {
    double sum = 0;
    for (int i = 100; i < 4000; ++i) sum += static_cast<double>(l[i]) * r[i - lag];
    if (sum > best) best = sum, bestLag = lag;
  }
  // A positive lag means that the left ear hears later. 24 frames is the delay the geometry test
  // expects for this place.
  EXPECT_EQ(bestLag, 24);
  // Energies of both ears: the far one has a gain of 0.2 against about 0.98.
  double el = 0, er = 0;
  for (int i = 100; i < 4000; ++i) el += double(l[i]) * l[i], er += double(r[i]) * r[i];
  EXPECT_LT(el, er);
}

// Every enhanced value at extreme settings, on several geometries, with full-scale noise through the
// designs and the kernel on every path: the designs stay finite, the paths agree, and nothing
// undefined happens on the way (the sanitizer build halts on it).
TEST(Enhanced3D, ExtremeParametersStayDefinedOnEveryPath) {
  // Pointers to members let one loop set each of the 17 fields in turn. With 7 values and 4 places
  // that makes 476 designs, each run on three paths.
  float Enhanced3DParams::* const fields[] = {
      &Enhanced3DParams::stereoPanningPower,   &Enhanced3DParams::stereoMaxDelayFront,
      &Enhanced3DParams::stereoMaxDelayBack,   &Enhanced3DParams::notchDepth,
      &Enhanced3DParams::notchDepthSide,       &Enhanced3DParams::notchDepthBack,
      &Enhanced3DParams::notchDepthDistance,   &Enhanced3DParams::notchWidth,
      &Enhanced3DParams::notchWidthSide,       &Enhanced3DParams::notchWidthBack,
      &Enhanced3DParams::notchWidthDistance,   &Enhanced3DParams::distanceWidthMinimum,
      &Enhanced3DParams::distanceWidthMaximum, &Enhanced3DParams::distanceWidthCurve,
      &Enhanced3DParams::distanceWidthSide,    &Enhanced3DParams::distanceWidthBack,
      &Enhanced3DParams::distanceFrequency,
  };
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.0f, 0.5f};
  // The last place has coordinates whose squares are past the range of float, so its length can't
  // be computed plainly.
  const VoiceGeometry places[] = {At(0, 0, -1), At(1, 0, 0), At(-0.3f, 0.8f, 0.6f), At(1e30f, -1e30f, 3.0f)};
  std::mt19937 random(17);
  std::vector<int32_t> noise(300);
  // Samples sit at the two ends of the 16-bit range, 32765 to 32767 or -32768, to drive the
  // fixed-point sums as far as they go.
  for (int32_t& v : noise) v = random() & 1 ? 32767 - static_cast<int32_t>(random() % 3) : -32768;
  const KernelPath paths[] = {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2};
  for (float Enhanced3DParams::* field : fields) {
    for (const float value : values) {
      for (const VoiceGeometry& place : places) {
        // Rebuilt for each combination, so that one field at a time is extreme and the others have
        // their defaults.
        MixGlobals globals;
        globals.enhanced.*field = value;
        Biquad records[4];
        const EnhancedGeometry e = DesignEnhanced(place, 16384, globals, 44100, records);
        for (const Biquad& r : records) {
          ASSERT_TRUE(std::isfinite(r.b0) && std::isfinite(r.b1) && std::isfinite(r.b2) && std::isfinite(r.c1) &&
                      std::isfinite(r.c2));
        }
        ASSERT_GE(e.delay, 0);
        // The delay has to stay below the 128 entries of the line; otherwise the wrapped read
        // index would pick up newer samples.
        ASSERT_LE(e.delay, 120);
        // Saturated conversions: a target past 32 bits is the largest gain, not a wrapped one.
        ASSERT_GE(e.targetLeft, 0);
        ASSERT_GE(e.targetRight, 0);
        std::vector<int32_t> outputs[3];
        for (int p = 0; p < 3; ++p) {
          Biquad run[4];
          // Each path gets its own copy of the filters and an empty line, so that they start from
          // the same state.
          std::copy(records, records + 4, run);
          int16_t line[128] = {};
          EnhancedKernelParams block = PackEnhancedKernelParams(run, line, 0, -e.delay, e.delayedEar);
          outputs[p].assign(2 * noise.size(), 0);
          block.input = noise.data();
          block.output = outputs[p].data();
          block.frames = static_cast<int>(noise.size());
          // The gains start at 0 and rise by 1/300 of the target per frame; over the 300 frames of
          // noise they end near the target, so the ramp is covered as well.
          block.gains = {0, 0, e.targetLeft / 300, e.targetRight / 300};
          Enhanced3DKernel(&block, paths[p]);
          UnpackEnhancedKernelParams(block, run);
        }
        // Compared exactly, with the scalar path as the reference: the vector paths may not even
        // round differently.
        ASSERT_EQ(outputs[0], outputs[1]);
        ASSERT_EQ(outputs[0], outputs[2]);
      }
    }
  }
}

// Enhanced voices through gain changes, a moving source, pitch and the end of their data in odd-sized
// buffers: the output must not depend on the kernel path.
std::vector<int16_t> RenderMovingEnhanced(bool vectorUnit) {
  // A global switch, set before the rig exists and so in force for the whole rendering.
  ForceVectorUnitOff(!vectorUnit);
  std::mt19937 random(21);
  std::vector<int16_t> noise(9000);
  for (int16_t& v : noise) v = static_cast<int16_t>(static_cast<int16_t>(random()) / 4);
  std::vector<int16_t> all;
  {
    // The inner scope ends the rig before the switch is set back below.
    testing::DriverRig rig;
    const int32_t on = 1;
    rig.Driver().Set3DParameter(kDriverEnhanced3D, &on);
    DriverCallbackSource* a = rig.NewVoice(1);
    DriverCallbackSource* b = rig.NewVoice(1, 32000);
    // 5000 samples against 5010 frames rendered in total, so this voice runs out inside the last
    // buffer.
    a->QueueBuffer(noise.data(), 5000 * 2);
    // Starts at sample 2000 and ends at 8999, just inside the 9000. Its other rate and the pitch
    // set below make it go through resampling.
    b->QueueBuffer(noise.data() + 2000, 6999 * 2);
    a->Play();
    b->Play();
    b->SetPitch(1.3f);
    // Several sizes are no multiple of a vector's width, so the leftover frames at the end of a
    // buffer are covered too.
    const int sizes[] = {333, 512, 77, 1024, 16, 1000, 2048};
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const float t = static_cast<float>(i);
      // Goes round the listener by one radian per buffer.
      const float pa[3] = {std::cos(t), 0.2f, std::sin(t)};
      // Passes from x = -1 to 0.8 in front of the listener, so the delayed ear changes sides on
      // the way.
      const float pb[3] = {-1.0f + 0.3f * t, 0.0f, -0.5f};
      a->Set3DParameter(kSourcePosition, pa);
      b->Set3DParameter(kSourcePosition, pb);
      if (i == 2) a->SetGain(0.3f), b->SetGain(0.8f);
      const std::vector<int16_t> out = rig.Render(sizes[i]);
      all.insert(all.end(), out.begin(), out.end());
    }
  }
  // Set back, or later tests in the same process would keep running without the vector unit.
  ForceVectorUnitOff(false);
  return all;
}

TEST(Enhanced3D, VoicesGiveTheSameOutputOnEveryPath) {
  const std::vector<int16_t> scalar = RenderMovingEnhanced(false);
  const std::vector<int16_t> vector = RenderMovingEnhanced(true);
  ASSERT_EQ(scalar.size(), vector.size());
  EXPECT_EQ(scalar, vector);
  size_t nonZero = 0;
  for (int16_t v : scalar) nonZero += v != 0;
  // Two silent renderings would also be equal; at least half of the values must carry sound.
  EXPECT_GT(nonZero, scalar.size() / 2);
}

}  // namespace
}  // namespace wux
