// Voice mixing: the gains, ramps and end fades of voices rendered through the driver, and the
// geometry of distance, cone, panning and doppler.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux_mix_globals.h"
#include "libs/wux1.1/src/wux_voice_mixing.h"

namespace wux {
namespace {

using testing::AllocFailer;
using testing::DriverRig;

// Used for velocities in the doppler cases, where a single NaN component would otherwise spread
// through the dot products to the pitch.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The size is in samples, not bytes: 1024 mono frames give 1024 values, which QueueBuffer is then
// told are 2048 bytes.
std::vector<int16_t> Constant(int frames, int channels, int16_t value) {
  return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

// The left channel of a render.
std::vector<int> Left(const std::vector<int16_t>& out) {
  std::vector<int> left;
  // Output is interleaved stereo, so the left samples are the even indexes.
  for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
  return left;
}

// Each case queues 16-bit samples on voices, renders through the driver and compares exact
// integers. Gains are fixed point with 16384 for 1, and QueueBuffer takes its length in bytes: two
// per mono frame, four per stereo frame.
TEST(WuxMixing, VoicesRenderWithTheseGains) {
  struct Case {
    const char* name;
    std::function<void(DriverRig&, std::vector<std::vector<int16_t>>&)> run;
  };
  const std::vector<Case> cases = {
      {"a centred mono voice: both channels (s × 11585) >> 14, no ramp at first",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         data.push_back(Constant(1024, 1, 10000));
         DriverCallbackSource* v = rig.NewVoice(1);
         v->QueueBuffer(data[0].data(), 2048);
         v->Play();
         const std::vector<int16_t> out = rig.Render(512);
         // 11585 is 16384 × √½, the share each side gets from a centred voice. Here (10000 ×
         // 11585) >> 14 is 7070, and it holds from sample 0, so a voice's first gains are taken at
         // once.
         for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], (10000 * 11585) >> 14) << i;
         EXPECT_EQ(v->GetSnapshot().leftGain, 11585);
         EXPECT_EQ(v->GetSnapshot().rightGain, 11585);
       }},
      {"a gain change from 1 to 0.5 ramps over 132 frames",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         data.push_back(Constant(4096, 1, 16000));
         DriverCallbackSource* v = rig.NewVoice(1);
         v->QueueBuffer(data[0].data(), 8192);
         v->Play();
         // The first render gives the voice its starting gains. Without it the new gain would be
         // taken at once and there would be no ramp to check.
         rig.Render(256);
         v->SetGain(0.5f);
         const std::vector<int> left = Left(rig.Render(512));
         // The target is (11585 × 8192) >> 14 = 5792, so the difference is -5793, and integer
         // division by 132 truncates the step to -43.
         const int step = (((11585 * 8192) >> 14) - 11585) / 132;
         // The step is added before a frame is scaled, hence k + 1: frame 0 is already at gain
         // 11542.
         for (int k = 0; k < 132; ++k) ASSERT_EQ(left[k], ((11585 + (k + 1) * step) * 16000) >> 14) << k;
         // After 132 steps the gain is 11585 - 5676 = 5909, which gives a sample of 5770. The rest
         // of this render holds that level.
         for (int k = 132; k < 512; ++k) ASSERT_EQ(left[k], left[131]) << k;
       }},
      {"100 frames left of 512 asked: all fade to 0, then state 3",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         data.push_back(Constant(612, 1, 16000));
         DriverCallbackSource* v = rig.NewVoice(1);
         v->QueueBuffer(data[0].data(), 1024);        // 512 frames: sets the gains
         v->QueueBuffer(data[0].data() + 512, 200);   // 100 frames
         v->Play();
         // Uses up the first entry exactly, so the next render finds 100 frames for the 512 it
         // asks for.
         rig.Render(512);
         v->SetGain(0.5f);  // a ramp would be due; the fade takes every frame
         const std::vector<int> left = Left(rig.Render(512));
         EXPECT_LT(left[0], (11585 * 16000) >> 14);
         for (int k = 1; k < 100; ++k) ASSERT_LT(left[k], left[k - 1]) << k;
         // A fade over 100 frames from 11313 drops about 113 per frame, so the last one is close
         // to 0 and playback ends without a click.
         EXPECT_LT(left[99], 200);
         for (int k = 100; k < 512; ++k) ASSERT_EQ(left[k], 0) << k;
         EXPECT_EQ(v->GetState(), kSourceStopped);
       }},
      {"stereo at pitch 1 reads in place, one gain for both channels",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         std::vector<int16_t> d;
         // The two channels carry opposite signs, so swapped or mixed channels would show up at
         // once. The largest value is 5110, well inside 16 bits.
         for (int i = 0; i < 512; ++i) {
           d.push_back(static_cast<int16_t>(i * 10));
           d.push_back(static_cast<int16_t>(-i * 10));
         }
         data.push_back(d);
         DriverCallbackSource* v = rig.NewVoice(2);
         v->QueueBuffer(data[0].data(), 1024);  // 256 frames in each of two entries
         v->QueueBuffer(data[0].data() + 512, 1024);
         v->Play();
         // 300 frames take all 256 of the first entry and 44 of the second, so the comparison also
         // covers the step from one entry to the next.
         const std::vector<int16_t> out = rig.Render(300);
         for (int k = 0; k < 300; ++k) {
           // Output equals the source: a stereo voice is not panned and has the full gain of 16384
           // on both sides, unlike the 11585 of a centred mono voice.
           ASSERT_EQ(out[2 * k], k * 10) << k;
           ASSERT_EQ(out[2 * k + 1], -k * 10) << k;
         }
         // 300 frames × 4 bytes; bytes are counted across entries.
         EXPECT_EQ(v->GetBytesConsumed(), 1200);
       }},
      {"pitch 2 takes two source frames per output frame and fetches 2 × frames + 3",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         std::vector<int16_t> d;
         for (int i = 0; i < 2048; ++i) d.push_back(static_cast<int16_t>(i));
         data.push_back(d);
         DriverCallbackSource* v = rig.NewVoice(1);
         v->SetPitch(2.0f);
         v->QueueBuffer(data[0].data(), 4096);
         v->Play();
         const std::vector<int> left = Left(rig.Render(512));
         // Output frame k comes from source frame 2k, which holds the value 2k. Every position is
         // a whole frame, so no interpolation enters the result.
         for (int k = 0; k < 512; ++k) ASSERT_EQ(left[k], (2 * k * 11585) >> 14) << k;
         // For 512 frames this is 1028 × 4 = 4112 bytes.
         EXPECT_EQ(GetMixGlobals().workBufferBytes, (2 * 512 + 3 + 1) * 4);
         // 1024 mono frames of 2 bytes are 2048. The extra frames fetched ahead do not count as
         // consumed, or the next render would skip them.
         EXPECT_EQ(v->GetBytesConsumed(), 2 * 512 * 2);
       }},
      {"half speed interpolates between frames",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         std::vector<int16_t> d;
         for (int i = 0; i < 1024; ++i) d.push_back(static_cast<int16_t>(i * 16));
         data.push_back(d);
         // 22050 Hz against an output of 44100 moves half a source frame per output frame.
         DriverCallbackSource* v = rig.NewVoice(2, 22050);  // stereo: frames are pairs
         v->QueueBuffer(data[0].data(), 2048);
         v->Play();
         const std::vector<int16_t> out = rig.Render(256);
         for (int k = 0; k < 256; ++k) {
           // Frame k sits at source position k / 2: the left samples are 32 × frame.
           const int i = k / 2;
           // Odd frames lie midway, with a fraction of 8192 out of 16384. Frame 3 sits at 1.5, so
           // it is 32 + 16 = 48, between the left samples 32 and 64.
           const int expected = i * 32 + ((k % 2) * 8192 * 32 >> 14);
           ASSERT_EQ(out[2 * k], expected) << k;
         }
       }},
      {"one source frame left above one frame per step mixes nothing",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         data.push_back(Constant(4, 1, 16000));
         DriverCallbackSource* v = rig.NewVoice(1);
         v->SetPitch(1.5f);
         // Two bytes are a single mono frame, although the array holds four. At a step of 1.5
         // there is no second frame to interpolate towards, so the voice ends in silence rather
         // than reading past its data.
         v->QueueBuffer(data[0].data(), 2);
         v->Play();
         const std::vector<int16_t> out = rig.Render(64);
         for (int16_t s : out) ASSERT_EQ(s, 0);
         EXPECT_EQ(v->GetState(), kSourceStopped);
       }},
      {"a failed work buffer puts a resampled voice in state -1",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         data.push_back(Constant(1024, 1, 16000));
         // The rate of 22050 forces resampling, and with it the need for a work buffer.
         DriverCallbackSource* v = rig.NewVoice(1, 22050);
         v->QueueBuffer(data[0].data(), 2048);
         v->Play();
         {
           AllocFailer failer("GetWorkBuffer", 1);
           rig.Render(64);
         }
         EXPECT_EQ(v->GetState(), kSourceError);
         // The error state is final as far as Play is concerned: asking again after the failure
         // has passed does not restart the voice.
         v->Play();
         EXPECT_EQ(v->GetState(), kSourceError);
       }},
      {"enhanced voices resample; a relative voice at the origin does not",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>& data) {
         data.push_back(Constant(1024, 1, 16000));
         const int32_t on = 1;
         rig.Driver().Set3DParameter(kDriverEnhanced3D, &on);
         DriverCallbackSource* enhanced = rig.NewVoice(1);
         DriverCallbackSource* relative = rig.NewVoice(1);
         // Both voices have the same rate, pitch and samples, so this setting is the one
         // difference between them.
         relative->Set3DParameter(kSourceRelative, &on);
         for (DriverCallbackSource* v : {enhanced, relative}) {
           v->QueueBuffer(data[0].data(), 2048);
           v->Play();
         }
         {
           AllocFailer failer("GetWorkBuffer", 1);  // only a resampling mixer asks for it
           rig.Render(64);
         }
         EXPECT_EQ(enhanced->GetState(), kSourceError);
         // Still playing although the work buffer was failing, so this voice was mixed without
         // asking for one.
         EXPECT_EQ(relative->GetState(), kSourcePlaying);
       }},
      {"mixes saturate to 16 bits",
       [](DriverRig& rig, std::vector<std::vector<int16_t>>&) {
         // The value does not fit 16 bits. Plain truncation would wrap 40000 to -25536; the mix
         // has to stop at 32767 instead.
         testing::ConstantGenerator loud(40000);
         testing::ConstantGenerator quiet(-40000);
         rig.Buses().AttachDataGeneratorToBus(kBusMaster, &loud);
         EXPECT_EQ(rig.Render(16)[5], 32767);
         // The first generator must go before the second is attached, or the two would cancel to
         // 0.
         MiniBusManager::DetachDataGenerator(&loud);
         rig.Buses().AttachDataGeneratorToBus(kBusMaster, &quiet);
         EXPECT_EQ(rig.Render(16)[5], -32768);
         MiniBusManager::DetachDataGenerator(&quiet);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the rig so that it is destroyed after it: the voices are given pointers into
    // these samples.
    std::vector<std::vector<int16_t>> data;
    DriverRig rig;
    c.run(rig, data);
  }
}

// Fields other than the position keep the defaults of VoiceGeometry, and the expected gains below
// depend on them.
VoiceGeometry At(float x, float y, float z) {
  VoiceGeometry g;
  g.position[0] = x;
  g.position[1] = y;
  g.position[2] = z;
  return g;
}

TEST(WuxMixing, GeometryGivesTheseGains) {
  struct Case {
    const char* name;
    int32_t model;
    VoiceGeometry voice;
    // Expected gains in fixed point, 16384 for 1.
    int32_t distance, cone;
  };
  // Takes the geometry by value, so a case can change a few fields inside its own table row.
  auto with = [](VoiceGeometry g, std::function<void(VoiceGeometry&)> f) {
    f(g);
    return g;
  };
  // At distance 4 from a reference of 1 the inverse model gives 1 / (1 + 3) and the exponential
  // one 4⁻¹, both 4096. Linear at 6 gives 1 - 5/10, or 8192, and past the maximum it stays at 0. A
  // negative rolloff would give more than 1, for instance 1 / (1 - 0.5) = 2 at distance 1.5, so
  // the result is held at 16384.
  const Case cases[] = {
      {"inverse at 4", kDistanceInverseClamped, At(0, 0, -4), 4096, 16384},
      {"linear at 6 of 1..11", kDistanceLinearClamped, with(At(6, 0, 0), [](VoiceGeometry& g) { g.maxDistance = 11; }),
       8192, 16384},
      {"linear at 60 of 10..110, rolloff 0.5", kDistanceLinearClamped,
       with(At(60, 0, 0),
            [](VoiceGeometry& g) {
              g.referenceDistance = 10;
              g.maxDistance = 110;
              // The rolloff scales the loss: 1 - 0.5 × (60 - 10) / (110 - 10) = 0.75, which is
              // 12288.
              g.rolloff = 0.5f;
            }),
       12288, 16384},
      {"linear beyond the maximum", kDistanceLinearClamped,
       with(At(60, 0, 0), [](VoiceGeometry& g) { g.maxDistance = 11; }), 0, 16384},
      {"exponential at 4", kDistanceExponentialClamped, At(0, 4, 0), 4096, 16384},
      {"no model", kDistanceNone, At(0, 400, 0), 16384, 16384},
      {"maximum below the reference", kDistanceInverseClamped,
       with(At(0, 0, 4), [](VoiceGeometry& g) { g.maxDistance = 0.5f; }), 16384, 16384},
      {"negative rolloff stays at 1", kDistanceInverseClamped,
       with(At(0, 0, 1.5f), [](VoiceGeometry& g) { g.rolloff = -1.0f; }), 16384, 16384},
      {"negative rolloff, exponential", kDistanceExponentialClamped,
       with(At(0, 0, 4), [](VoiceGeometry& g) { g.rolloff = -1.0f; }), 16384, 16384},
      {"relative at the origin", kDistanceInverseClamped, with(At(0, 0, 0), [](VoiceGeometry& g) { g.relative = 1; }),
       16384, 16384},
      {"listener at the voice, with a cone", kDistanceInverseClamped,
       with(At(0, 0, 0),
            [](VoiceGeometry& g) {
              // At distance 0 there is no direction to the listener and so no angle to compare
              // with the cone; the gain stays full.
              g.direction[2] = 1.0f;
              g.innerConeAngle = 90.0f;
              g.outerConeAngle = 180.0f;
              g.outerConeGain = 0.25f;
            }),
       16384, 16384},
      {"behind a cone", kDistanceNone,
       with(At(0, 0, -2),
            [](VoiceGeometry& g) {
              g.direction[2] = -1.0f;  // facing away from the listener at the origin
              g.innerConeAngle = 90.0f;
              g.outerConeAngle = 180.0f;
              // The listener is 180 degrees off the voice's direction, outside the outer half
              // angle of 90, so the outer gain applies in full: 0.25 × 16384 = 4096.
              g.outerConeGain = 0.25f;
            }),
       16384, 4096},
      {"inside the inner cone", kDistanceNone,
       with(At(0, 0, -2),
            [](VoiceGeometry& g) {
              // From (0, 0, -2) the listener lies towards +z, so this voice faces it and the angle
              // is 0, inside the inner half angle of 45.
              g.direction[2] = 1.0f;
              g.innerConeAngle = 90.0f;
              g.outerConeAngle = 180.0f;
              g.outerConeGain = 0.25f;
            }),
       16384, 16384},
      {"between the cones", kDistanceNone,
       with(At(0, 0, -2),
            [](VoiceGeometry& g) {
              g.direction[0] = 1.0f;  // 90 degrees off: halfway from 45 to 90
              g.direction[2] = 1.0f;
              // Cone angles are full widths, so the halves are 0 and 90. The direction (1, 0, 1)
              // is 45 degrees from the line to the listener, half way between them, and the gain
              // is half way from 1 to the outer gain of 0: 8192.
              g.innerConeAngle = 0.0f;
              g.outerConeAngle = 180.0f;
              g.outerConeGain = 0.0f;
            }),
       16384, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixGlobals globals;
    globals.distanceModel = c.model;
    EXPECT_EQ(DistanceGain(c.voice, globals), c.distance);
    // The cone goes through angles in floating point, so one unit of rounding is allowed; the
    // distance gain has to match exactly.
    EXPECT_NEAR(ConeGain(c.voice, globals), c.cone, 1);
  }
}

TEST(WuxMixing, PanningIsFiniteAndKeepsPower) {
  MixGlobals globals;
  int32_t left;
  int32_t right;
  // Straight ahead, both sides get 11585, and the squares of the two add up to about 16384². That
  // keeps the power the same as for a voice fully to one side.
  PanGains(At(0, 0, -3), globals, &left, &right);
  EXPECT_EQ(left, 11585);
  EXPECT_EQ(right, 11585);
  PanGains(At(5, 0, 0), globals, &left, &right);
  EXPECT_EQ(right, 16384);
  EXPECT_EQ(left, 0);
  // A voice on the right axis of a tilted listener, where the unit projection rounds to 1.00000012.
  {
    MixGlobals tilted;
    // Hexadecimal floats give the exact bits. A rounded decimal could miss the one projection that
    // ends up just above 1.
    tilted.listenerUp[0] = -0x1.9f5e9p+0f;
    tilted.listenerUp[1] = -0x1.6af762p+1f;
    VoiceGeometry g = At(-0x1.2bc95p-1f, 0x1.57116p-2f, 0.0f);
    PanGains(g, tilted, &left, &right);
    // An arc cosine, or the square root of 1 - x, gives NaN for a projection above 1. Exact end
    // values show that it is held at 1.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 16384);
  }
  // Directions near the right and left axes and odd listener axes.
  const float lookAts[][3] = {{0, 0, -1}, {0, 0, -0.1f}, {0.3f, 0.1f, -7}};
  for (const auto& lookAt : lookAts) {
    // lookAt is a reference to an array, so sizeof gives all three floats and not the size of a
    // pointer.
    std::memcpy(globals.listenerLookAt, lookAt, sizeof(lookAt));
    globals.listenerUp[1] = 3.0f;
    for (int i = 1; i < 5000; ++i) {
      const float tiny = static_cast<float>(i) * 1e-7f;
      for (float side : {1.0f, -1.0f}) {
        // The offsets run from 1e-7 to about 5e-4, so the points crowd around each axis, where
        // rounding is most likely to push a projection past 1.
        VoiceGeometry g = At(side * (1.0f + tiny * 37.0f), tiny, -tiny);
        PanGains(g, globals, &left, &right);
        // The bounds also catch a NaN turned into an integer, which would typically land far
        // outside 0 to 16384.
        ASSERT_GE(left, 0);
        ASSERT_LE(left, 16384);
        ASSERT_GE(right, 0);
        ASSERT_LE(right, 16384);
        // The same point once more as a relative voice.
        g.relative = 1;
        PanGains(g, globals, &left, &right);
        ASSERT_LE(right, 16384);
      }
    }
  }
}

TEST(WuxMixing, DopplerFactors) {
  struct Case {
    const char* name;
    float position[3], velocity[3], listenerVelocity[3];
    float dopplerFactor;
    float expected;
  };
  // Towards the listener the factor is c / (c - v), with c = 343.3 and v = 34.33: 1 / 0.9. Moving
  // away it is 1 / 1.1, written here as 1 - 0.1 / 1.1. At 400 the divisor would be negative, so
  // the factor stays at 1, as it does when the direction or a velocity is unusable.
  const Case cases[] = {
      {"a tenth of the speed of sound toward the listener", {0, 0, -10}, {0, 0, 34.33f}, {0, 0, 0}, 1.0f, 1.0f / 0.9f},
      {"moving away", {0, 0, -10}, {0, 0, -34.33f}, {0, 0, 0}, 1.0f, 1.0f - 0.1f / 1.1f},
      {"still", {0, 0, -10}, {0, 0, 0}, {0, 0, 0}, 1.0f, 1.0f},
      {"doppler off", {0, 0, -10}, {0, 0, 34.33f}, {0, 0, 0}, 0.0f, 1.0f},
      {"faster than sound toward the listener", {0, 0, -10}, {0, 0, 400.0f}, {0, 0, 0}, 1.0f, 1.0f},
      {"at the listener", {0, 0, 0}, {0, 0, 30.0f}, {0, 0, 0}, 1.0f, 1.0f},
      {"NaN velocity", {0, 0, -10}, {kNaN, 0, 0}, {0, 0, 0}, 1.0f, 1.0f},
      {"NaN listener velocity", {0, 0, -10}, {0, 0, 0}, {kNaN, kNaN, kNaN}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixGlobals globals;
    globals.dopplerFactor = c.dopplerFactor;
    // This value is derived from the doppler factor and has to be set along with it. A factor of 0
    // turns doppler off, so the division is skipped and the plain speed kept.
    globals.speedOverDoppler = c.dopplerFactor > 0 ? 343.3f / c.dopplerFactor : 343.3f;
    std::memcpy(globals.listenerVelocity, c.listenerVelocity, sizeof(c.listenerVelocity));
    VoiceGeometry g = At(c.position[0], c.position[1], c.position[2]);
    std::memcpy(g.velocity, c.velocity, sizeof(c.velocity));
    const float factor = DopplerFactor(g, globals);
    EXPECT_TRUE(std::isfinite(factor));
    EXPECT_NEAR(factor, c.expected, 1e-4f);
  }
}

}  // namespace
}  // namespace wux
