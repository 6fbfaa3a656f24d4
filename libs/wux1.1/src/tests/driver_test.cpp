// The output driver on a scripted device: device scripts and engine updates against the buffers
// rendered (full, faded, silent), the fake fills and the calls reaching the device.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux_driver_callback_template.h"

namespace wux {
namespace {

using kovo::host::ScriptedAudioDevice;
using testing::AllocFailer;
using testing::ConstantGenerator;
using testing::DriverRig;

// Constant signal the scenarios feed to the master bus. Classify compares a full buffer with it
// for equality, so the mix must pass 10000 through unchanged; it is well below the 16-bit limit of
// 32767, so nothing clips.
constexpr int32_t kLevel = 10000;

// What one rendered buffer of the constant generator looks like.
enum class Heard { kNone, kFull, kFadeIn, kFadeOut, kSilent, kOther };

const char* Name(Heard heard) {
  switch (heard) {
    case Heard::kNone: return "none";
    case Heard::kFull: return "full";
    case Heard::kFadeIn: return "fade-in";
    case Heard::kFadeOut: return "fade-out";
    case Heard::kSilent: return "silent";
    default: return "other";
  }
}

// Sorts one interleaved stereo buffer into a Heard value. The full test looks at both channels,
// while the two fade tests look at the left channel only and ask for a monotonic ramp with the
// right ends, so a ramp that stops halfway or wobbles ends up as kOther.
Heard Classify(const std::vector<int16_t>& out) {
  if (out.empty()) return Heard::kNone;
  const size_t frames = out.size() / 2;
  bool silent = true;
  for (int16_t s : out) silent = silent && s == 0;
  if (silent) return Heard::kSilent;
  // The resampler starts one frame behind, from silence: skip the first frames.
  bool full = true;
  // Eight samples are four stereo frames. At 48000 Hz the first output is 0 and the second about
  // 9187, since it lies 15052/16384 of the way from silence to 10000; from the third on the level
  // is exact.
  for (size_t i = 8; i < out.size(); ++i) full = full && out[i] == kLevel;
  if (full) return Heard::kFull;
  bool rising = true;
  bool falling = true;
  for (size_t i = 1; i < frames; ++i) {
    rising = rising && out[2 * i] >= out[2 * (i - 1)];
    falling = falling && out[2 * i] <= out[2 * (i - 1)];
  }
  // A fade-in has to begin at exactly 0 and end above 9000. The end test is needed because the
  // comparison above allows equal neighbours, so a nearly flat buffer also counts as rising.
  if (rising && out[0] == 0 && out[2 * (frames - 1)] > kLevel * 9 / 10) return Heard::kFadeIn;
  // Sample 16 is the left channel of frame 8, past the resampler's first frames. The ramp must
  // still be above 9000 there and below 1000 in the last frame.
  if (falling && out[16] > kLevel * 9 / 10 && out[2 * (frames - 1)] < kLevel / 10) return Heard::kFadeOut;
  return Heard::kOther;
}

// kSuspend, kResume and kFake call the driver as the engine would; kRemove, kAdd and the two kFail
// operations act on the scripted device behind it.
enum class Op { kRender, kFake, kSuspend, kResume, kRemove, kAdd, kFailOpens, kFailResumes };

// One action of a scenario. Which fields count depends on op, so build steps with Render, Fake and
// Do, which fill the unused ones with neutral values.
struct Step {
  Op op;
  float seconds = 0.0f;  // kFake
  Heard expect = Heard::kNone;  // kRender
  int count = 0;  // kFailOpens, kFailResumes; the expected fake-fill frames for kFake (-1: none)
};

Step Render(Heard expect) { return Step{Op::kRender, 0.0f, expect, 0}; }
// Without a frame count the step only advances time: the default of -1 turns off the check on
// generated frames, whereas 0 would demand that none were generated.
Step Fake(float seconds, int frames = -1) { return Step{Op::kFake, seconds, Heard::kNone, frames}; }
Step Do(Op op, int count = 0) { return Step{op, 0.0f, Heard::kNone, count}; }

// The three totals cover the whole life of the rig, including the open tried while DriverRig is
// constructed. A scenario that merely plays therefore expects one open and one resume.
struct Scenario {
  const char* name;
  ScriptedAudioDevice::Script script;
  std::vector<Step> steps;
  int opens, failedOpens, resumes;  // device calls at the end
};

// Takes the list by value and returns it extended, so calls to Repeat and Then can be nested
// inside the scenario table.
std::vector<Step> Repeat(std::vector<Step> steps, int times, Step step) {
  for (int i = 0; i < times; ++i) steps.push_back(step);
  return steps;
}
std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The fail counts are how many of the next opens or resumes fail before one succeeds. A rate of 0
// stands for a device that does not know its rate. Stop-time callbacks are switched on so that the
// silentStopRenders check at the end of each scenario has something to compare.
ScriptedAudioDevice::Script Script(int rate, int failOpens = 0, int failResumes = 0) {
  ScriptedAudioDevice::Script s;
  s.defaultRate = rate;
  s.failOpens = failOpens;
  s.failResumes = failResumes;
  s.renderDuringStop = true;
  return s;
}

TEST(WuxDriverScenarios, DeviceScriptsAndUpdatesGiveTheseBuffers) {
  // Expected fake-fill frames are the seconds times 44100, rounded up to a multiple of 16: 0.01 s
  // is 441 frames and gives 448, 0.5 s is 22050 and gives 22064. A huge time is held to one
  // second, 44100, which gives 44112. A first successful start is heard at full level, while a
  // restart after a removal fades in.
  const std::vector<Scenario> scenarios = {
      {"plays at once", Script(44100), {Render(Heard::kFull), Render(Heard::kFull)}, 1, 0, 1},
      {"48000 Hz resamples", Script(48000), {Render(Heard::kFull), Render(Heard::kFull)}, 1, 0, 1},
      {"22050 Hz opens at 44100", Script(22050), {Render(Heard::kFull)}, 1, 0, 1},
      {"unknown rate opens at 44100", Script(0), {Render(Heard::kFull)}, 1, 0, 1},
      {"suspend then resume: fade out, silent, fade in",
       Script(44100),
       {Render(Heard::kFull), Do(Op::kSuspend), Render(Heard::kFadeOut), Render(Heard::kSilent), Do(Op::kResume),
        Render(Heard::kSilent), Render(Heard::kFadeIn), Render(Heard::kFull)},
       1, 0, 1},
      {"suspend then resume at 48000 refills from scratch",
       Script(48000),
       {Render(Heard::kFull), Do(Op::kSuspend), Render(Heard::kFadeOut), Do(Op::kResume), Render(Heard::kSilent),
        Render(Heard::kFadeIn), Render(Heard::kFull)},
       1, 0, 1},
      {"removal then a new device: restart on the third 0.5 s period",
       Script(44100),
       {Render(Heard::kFull), Do(Op::kRemove), Render(Heard::kNone), Do(Op::kAdd), Fake(0.5f, 22064),
        Fake(0.5f, 22064), Render(Heard::kNone), Fake(0.5f, 22064), Render(Heard::kFadeIn), Render(Heard::kFull),
        Fake(0.5f)},
       2, 0, 2},
      {"a fake fill of 0.01 s after the end renders 448 frames",
       Script(44100),
       {Do(Op::kRemove), Do(Op::kAdd), Fake(0.01f, 448)},
       1, 0, 1},
      {"no fake fill while the device plays", Script(44100), {Fake(0.01f), Fake(0.5f), Render(Heard::kFull)}, 1, 0, 1},
      {"a failed open is retried once per second",
       Script(44100, 1),
       {Render(Heard::kNone), Fake(0.6f), Render(Heard::kNone), Fake(0.6f), Render(Heard::kFull)},
       1, 1, 1},
      {"five failed starts: no more",
       Script(44100, 100),
       Repeat({}, 12, Fake(1.0f)),
       0, 7, 0},
      {"the count of failed starts restarts after a success",
       Script(44100, 3),
       Then(Repeat({}, 3, Fake(1.0f)),
            Then({Render(Heard::kFull), Do(Op::kRemove), Do(Op::kFailOpens, 4), Do(Op::kAdd)},
                 Then(Repeat({}, 3, Fake(0.5f)), Then(Repeat({}, 4, Fake(1.0f)), {Render(Heard::kFadeIn)})))),
       2, 7, 2},
      {"a failed resume after the restart is retried",
       Script(44100),
       Then({Do(Op::kRemove), Do(Op::kFailResumes, 1), Do(Op::kAdd)},
            Then(Repeat({}, 3, Fake(0.5f)), {Render(Heard::kNone), Fake(1.0f), Render(Heard::kFadeIn)})),
       2, 0, 2},
      {"negative, NaN and huge times",
       Script(44100, 1),
       {Fake(-1.0f), Fake(std::numeric_limits<float>::quiet_NaN()), Fake(-std::numeric_limits<float>::infinity()),
        Fake(std::numeric_limits<float>::infinity()), Render(Heard::kNone), Fake(1e9f), Render(Heard::kFull)},
       1, 1, 1},
      {"huge times fake-fill one second at most",
       Script(44100),
       {Do(Op::kRemove), Do(Op::kAdd), Fake(1e9f, 44112)},
       1, 0, 1},
      {"resume during the interruption then the end: restart at once",
       Script(44100),
       {Render(Heard::kFull), Do(Op::kRemove), Do(Op::kResume), Do(Op::kResume), Do(Op::kAdd),
        Render(Heard::kFadeIn)},
       2, 0, 2},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    DriverRig rig(scenario.script);
    ConstantGenerator generator(kLevel);
    // Attached straight to the master bus, so the buffers depend on the driver and not on a voice.
    rig.Buses().AttachDataGeneratorToBus(kBusMaster, &generator);
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.op) {
        case Op::kRender: {
          const Heard heard = Classify(rig.Render());
          EXPECT_EQ(heard, step.expect) << Name(heard) << " instead of " << Name(step.expect);
          break;
        }
        case Op::kFake: {
          // The generator counts the frames it is asked for, so the difference across the call is
          // the length of the fake fill, even though its output reaches no device.
          const int64_t before = generator.Frames();
          rig.Driver()._FakeFillBuffer(step.seconds);
          if (step.count >= 0) {
            EXPECT_EQ(generator.Frames() - before, step.count);
          }
          break;
        }
        // Suspend and Resume alone leave the device running: the suspend scenarios still expect a
        // single resume at the end, and the silence comes from the rendered buffers.
        case Op::kSuspend: rig.Driver().Suspend(); break;
        case Op::kResume: rig.Driver().Resume(); break;
        case Op::kRemove: rig.Device().Remove(); break;
        case Op::kAdd: rig.Device().Add(); break;
        // Changes the script of the live device, so it applies from the next open. In the scenario
        // with 7 failed opens, three fail at first, counting the one during construction; after
        // the removal four more fail, one at the third 0.5 s period and three at one-second
        // retries, and the next succeeds.
        case Op::kFailOpens: rig.Device().GetScript().failOpens = step.count; break;
        case Op::kFailResumes: rig.Device().GetScript().failResumes = step.count; break;
      }
    }
    const auto& counts = rig.Device().GetCounts();
    EXPECT_EQ(counts.opens, scenario.opens);
    EXPECT_EQ(counts.failedOpens, scenario.failedOpens);
    EXPECT_EQ(counts.resumes, scenario.resumes);
    // Every callback that ran while the device was being stopped answered silence at once.
    EXPECT_EQ(counts.silentStopRenders, counts.stopRenders);
    // The generator is declared after the rig and so is destroyed before it. Detaching it here
    // keeps the bus graph from holding a dead pointer while the rig shuts down.
    rig.Buses().DetachDataGenerator(&generator);
  }
}

TEST(WuxDriver, DeviceRatesSetTheBufferDurationAndTheStep) {
  struct Case {
    int deviceRate;
    int obtainedFrames;
    int openedRate;
    int32_t duration;  // Q14 seconds
  };
  // Durations are frames / 44100 × 16384 with the fraction dropped, whatever the device rate: 2048
  // frames give 760.87, stored as 760.
  const Case cases[] = {
      {44100, 1024, 44100, 380},  // 1024 / 44100 s
      {48000, 1024, 48000, 380},  // one device buffer's frames at 44100
      {22050, 1024, 44100, 380},
      {44100, 512, 44100, 190},
      {96000, 2048, 96000, 760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceRate);
    ScriptedAudioDevice::Script script;
    script.defaultRate = c.deviceRate;
    script.obtainedFrames = c.obtainedFrames;
    DriverRig rig(script);
    EXPECT_EQ(rig.Device().GetCounts().openedRate, c.openedRate);
    EXPECT_EQ(GetMixTiming().ioBufferDuration, c.duration);
    // The mix rate stays at 44100 even when the device opens at 48000 or 96000; only the
    // resampling step changes.
    EXPECT_EQ(GetMixTiming().outputRate, 44100);
  }
}

TEST(WuxDriver, AtFortyEightKilohertzEachCallbackTakesAbout940EngineFrames) {
  ScriptedAudioDevice::Script script;
  script.defaultRate = 48000;
  DriverRig rig(script);
  ConstantGenerator generator(kLevel);
  rig.Buses().AttachDataGeneratorToBus(kBusMaster, &generator);
  constexpr int kCallbacks = 100;
  for (int i = 0; i < kCallbacks; ++i) rig.Render();
  // 1024 × 15052 / 16384 = 940.75 engine frames per callback, pulled in whole 1024-frame buffers.
  const int64_t needed = static_cast<int64_t>(kCallbacks) * 1024 * 15052 / 16384;
  // For 100 callbacks needed is 94075 frames. Whole buffers make that at least 92 × 1024 = 94208,
  // and the upper bound leaves room for less than two buffers beyond the need.
  EXPECT_GE(generator.Frames(), needed);
  EXPECT_LT(generator.Frames(), needed + 2 * 1024);
  rig.Buses().DetachDataGenerator(&generator);
}

TEST(WuxDriver, ResamplerInterpolatesOneEngineFrameBehind) {
  for (int rate : {48000, 96000, 44800}) {
    SCOPED_TRACE(rate);
    ScriptedAudioDevice::Script script;
    script.defaultRate = rate;
    DriverRig rig(script);
    auto signal = [](int64_t n) { return static_cast<int32_t>(12000.0 * std::sin(0.013 * static_cast<double>(n))); };
    testing::FunctionGenerator generator(signal);
    rig.Buses().AttachDataGeneratorToBus(kBusMaster, &generator);
    // 722534400 is 44100 × 16384, so this is the Q14 step in engine frames per output frame,
    // rounded down: 15052 at 48000, 7526 at 96000 and 16128 at 44800.
    const int64_t step = 722534400 / rate;
    // Runs on across callbacks, so a resampler that lost its position or its last frame between
    // two buffers would drift from the reference.
    int64_t k = 0;
    int worst = 0;
    for (int callback = 0; callback < 20; ++callback) {
      const std::vector<int16_t> out = rig.Render(1024);
      ASSERT_FALSE(out.empty());
      for (int i = 0; i < 1024; ++i, ++k) {
        const int64_t position = k * step;
        const int64_t index = position >> 14;
        const double fraction = static_cast<double>(position & 16383) / 16384.0;
        // Engine frame 0 has no predecessor, so interpolation starts from silence. At 48000,
        // output 2 has position 30104: index 1 and fraction 0.837, so it lies between signal(0) =
        // 0 and signal(1) = 155, at about 129.8.
        const double previous = index == 0 ? 0.0 : signal(index - 1);
        const double expected = previous + fraction * (signal(index) - previous);
        // Rounding the difference up makes the limit strict: an error of 1.0 counts as 1, but 1.01
        // already counts as 2 and fails.
        worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(out[2 * i] - expected))));
        ASSERT_EQ(out[2 * i], out[2 * i + 1]);
      }
    }
    EXPECT_LE(worst, 1);
    rig.Buses().DetachDataGenerator(&generator);
  }
}

TEST(WuxDriver, FailedAllocationsGiveSilenceAndAreRetried) {
  struct Case {
    const char* label;
    int rate;
    Heard first;
  };
  const Case cases[] = {
      {"_FillBuffer", 44100, Heard::kSilent},            // the mix buffer
      {"_FillBuffer", 48000, Heard::kSilent},            // the resample buffer
      {"_InitializeBusBuffers", 44100, Heard::kSilent},  // the bus buffers: nothing reaches the master
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.rate));
    ScriptedAudioDevice::Script script;
    script.defaultRate = c.rate;
    DriverRig rig(script);
    ConstantGenerator generator(kLevel);
    rig.Buses().AttachDataGeneratorToBus(kBusMaster, &generator);
    {
      // Installed after the rig is built and limited to one failure, so it hits the first matching
      // allocation of this render. The scope ends before the next render, which then allocates
      // normally and must be at full level without a fade.
      AllocFailer failer(c.label, 1);
      EXPECT_EQ(Classify(rig.Render()), c.first);
    }
    EXPECT_EQ(Classify(rig.Render()), Heard::kFull);
    rig.Buses().DetachDataGenerator(&generator);
  }
}

TEST(WuxDriver, FailedFakeFillBufferSkipsThatFill) {
  DriverRig rig;
  ConstantGenerator generator(kLevel);
  rig.Buses().AttachDataGeneratorToBus(kBusMaster, &generator);
  // A fake fill renders nothing while the device plays, so the device is removed and added again
  // first. The two 0.01 s updates stay far short of the third 0.5 s period at which the driver
  // would restart it.
  rig.Device().Remove();
  rig.Device().Add();
  {
    AllocFailer failer("_FakeFillBuffer", 1);
    rig.Driver()._FakeFillBuffer(0.01f);
    EXPECT_EQ(generator.Frames(), 0);
  }
  rig.Driver()._FakeFillBuffer(0.01f);
  // 448 frames is one fill of 0.01 s: the fill that failed is dropped, not made up for later.
  EXPECT_EQ(generator.Frames(), 448);
  rig.Buses().DetachDataGenerator(&generator);
}

TEST(WuxDriver, ShutdownStopsTheDeviceAndVoicesCannotBeMade) {
  ScriptedAudioDevice::Script script;
  script.renderDuringStop = true;
  DriverRig rig(script);
  EXPECT_TRUE(rig.Driver().IsRunning());
  // The rig's destructor calls Shutdown again, so a second call has to be harmless.
  rig.Driver().Shutdown();
  EXPECT_FALSE(rig.Driver().IsRunning());
  EXPECT_EQ(rig.Device().GetCounts().closes, 1);
  EXPECT_EQ(rig.Device().GetCounts().silentStopRenders, rig.Device().GetCounts().stopRenders);
  EXPECT_EQ(rig.Driver().CreateDriverSource(), nullptr);
  // An empty result means that the closed device did not call back at all, which differs from a
  // callback answered with silence.
  EXPECT_TRUE(rig.Render().empty());
}

}  // namespace
}  // namespace wux
