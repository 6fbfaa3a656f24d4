/*
 * Drives whole plugin instances through the rig and checks their states, how they follow RPM and
 * what they render. Play, Stop, Pause and Resume only file a request, Update hands in a vehicle
 * snapshot and returns a status, and the next rendered block carries the request out. Tests
 * therefore alternate these calls with Block. Time comes from rig.now, which tests move by hand to
 * set the gap between snapshots and which rendering moves too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/tests/vs_rig.h"

namespace {

using namespace vs_test;
using wux::vs::VehicleSounds;

// The default length is one second, 440 whole cycles.
std::vector<int16_t> Tone(int32_t count = 44100) { return Sine(440.0, 44100, count); }

// Adds a start sound with id 9 whose voice plays segment 2. `duration` is in seconds and
// independent of the number of samples, so the two can be made to differ.
Package WithStartSound(const std::vector<int16_t>& layerSamples, const std::vector<int16_t>& startSamples,
                       float duration) {
  Package p = SimplePackage(layerSamples);
  p.segments.push_back(RawSegment(2, startSamples));
  Sound start;
  start.kind = 2;
  start.id = 9;
  start.duration = duration;
  p.configurations[0].sounds.push_back(start);
  p.configurations[0].soundVoices.push_back({"start", 9, 2, 0});
  return p;
}

// An instance in current state 0 (idle), 1 (playing) or 3 (paused).
void Reach(VsRig& rig, VehicleSounds& sounds, int32_t state) {
  if (state == 0) return;
  // The current state changes only when a block is rendered, so a block follows each request.
  // Pausing has to begin from the playing state, which is why 3 passes through 1.
  sounds.Play(false);
  const wux::vs::VehicleState running = VsRig::State(3000);
  sounds.Update(&running);
  rig.Block(sounds, 256);
  if (state == 3) {
    sounds.Pause();
    rig.Block(sounds, 256);
  }
}

TEST(VehicleSoundsPlugin, RequestsAndStatus) {
  struct Case {
    const char* why;
    int32_t current;
    std::function<void(VehicleSounds&)> request;
    bool startSound;
    // The request on file right after the call. No block runs before the check, so these are
    // pending requests, not completed ones.
    int32_t requested;
    // Depends on both the current and the requested state: a requested pause reads 3 while still
    // playing and 4 once paused. Play reads 1 with a start sound and 2 without one.
    int32_t status;
  };
  const std::vector<Case> cases = {
      {"idle, play", 0, [](VehicleSounds& s) { s.Play(false); }, false, 1, 2},
      {"idle, play with start sound", 0, [](VehicleSounds& s) { s.Play(true); }, true, 1, 1},
      {"idle, play(1) without start sound", 0, [](VehicleSounds& s) { s.Play(true); }, false, 1, 2},
      {"idle, stop keeps 0", 0, [](VehicleSounds& s) { s.Stop(); }, false, 0, 0},
      {"idle, pause keeps 0", 0, [](VehicleSounds& s) { s.Pause(); }, false, 0, 0},
      {"idle, resume keeps 0", 0, [](VehicleSounds& s) { s.Resume(); }, false, 0, 0},
      {"playing, stop", 1, [](VehicleSounds& s) { s.Stop(); }, false, 2, 5},
      {"playing, pause", 1, [](VehicleSounds& s) { s.Pause(); }, false, 3, 3},
      {"playing, resume", 1, [](VehicleSounds& s) { s.Resume(); }, false, 1, 2},
      {"playing, play", 1, [](VehicleSounds& s) { s.Play(true); }, false, 1, 2},
      {"paused, resume", 3, [](VehicleSounds& s) { s.Resume(); }, false, 1, 2},
      {"paused, play", 3, [](VehicleSounds& s) { s.Play(false); }, false, 1, 2},
      {"paused, stop", 3, [](VehicleSounds& s) { s.Stop(); }, false, 2, 5},
      {"paused, pause", 3, [](VehicleSounds& s) { s.Pause(); }, false, 3, 4},
      {"paused, stop then pause takes the pause back", 3,
       [](VehicleSounds& s) {
         // No block runs between the two calls, so the stop has not taken effect and the instance
         // is still paused, with status 4 and not 3.
         s.Stop();
         s.Pause();
       },
       false, 3, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    VsRig rig;
    auto sounds = rig.Make(k.startSound ? WithStartSound(Tone(), Tone(), 0.5f) : SimplePackage(Tone()));
    ASSERT_NE(sounds, nullptr);
    Reach(rig, *sounds, k.current);
    // Makes sure the case really starts from the state it names.
    ASSERT_EQ(sounds->GetInternal()->GetCurrentState(), k.current);
    k.request(*sounds);
    EXPECT_EQ(sounds->GetInternal()->GetRequestedState(), k.requested);
    // Update without a snapshot still returns the status.
    EXPECT_EQ(sounds->Update(nullptr), k.status);
  }
}

TEST(VehicleSoundsPlugin, StopCompletesIntoAReset) {
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Tone()));
  ASSERT_NE(sounds, nullptr);
  Reach(rig, *sounds, 1);
  sounds->SetVolume(0.3f);
  sounds->Stop();
  // This block completes the stop and resets the instance, leaving both states at 0.
  rig.Block(*sounds, 256);
  EXPECT_EQ(sounds->GetInternal()->GetRequestedState(), 0);
  EXPECT_EQ(sounds->GetInternal()->GetCurrentState(), 0);
  EXPECT_EQ(sounds->Update(nullptr), 0);
  // Nothing sounds before the next Update.
  sounds->Play(false);
  // Playing has been requested, but no snapshot has come since the reset, so the block must
  // consist of zeros.
  const std::vector<int32_t> mono = rig.Block(*sounds, 256);
  for (int32_t v : mono) ASSERT_EQ(v, 0);
}

TEST(VehicleSoundsPlugin, UpdateWithoutObjectOrOnAFailedLoad) {
  struct Stand : VehicleSounds {
    // Hands the base class a null object, so Update has nothing to work on.
    Stand() : VehicleSounds(nullptr) {}
  } stand;
  const wux::vs::VehicleState state = VsRig::State(1000);
  EXPECT_EQ(stand.Update(&state), wux::vs::kStatusNoObject);
  VsRig rig;
  VehicleSounds failed;
  // After a failed load Play has no effect, and the status stays 0 even with a valid snapshot.
  EXPECT_FALSE(failed.Init((rig.dir / "missing.wxvs").c_str(), "v8", nullptr, nullptr));
  failed.Play(true);
  EXPECT_EQ(failed.Update(&state), 0);
}

TEST(VehicleSoundsPlugin, NameLengthsAreCheckedBeforeTheFile) {
  VsRig rig;
  const std::string path = rig.Write(SimplePackage(Tone()));
  struct Case {
    std::string package;
    std::string configuration;
    bool ok;
  };
  // The first case loads the same file as the third, so the refusal there is due to the
  // configuration argument alone.
  const std::vector<Case> cases = {
      {path, "v8", true},
      {std::string(256, 'a'), "v8", false},
      {path, std::string(32, 'c'), false},
  };
  for (const Case& k : cases) {
    VehicleSounds sounds;
    EXPECT_EQ(sounds.Init(k.package.c_str(), k.configuration.c_str(), nullptr, nullptr), k.ok) << k.package.size();
  }
}

TEST(VehicleSoundsPlugin, LoadOnTheSharedThread) {
  VsRig rig;
  VehicleSounds sounds;
  wux::vs::BufferOptions options;
  options.loadOnThread = 1;
  ASSERT_TRUE(sounds.Init(rig.Write(SimplePackage(Tone())).c_str(), "v8", nullptr, &options));
  // Init succeeds before anything is loaded: with loadOnThread set it only queues the work.
  // RunSharedPass does the loading here, called by hand so that the test does not depend on
  // timing.
  EXPECT_FALSE(sounds.GetInternal()->IsLoaded());
  VehicleSounds::RunSharedPass();
  EXPECT_TRUE(sounds.GetInternal()->IsLoaded());
}

TEST(VehicleSoundsPlugin, VehicleState) {
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Tone()));
  ASSERT_NE(sounds, nullptr);
  auto* internal = sounds->GetInternal();
  sounds->Play(false);
  // The first block after a reset takes the snapshot as it is, load 0.5; RPM is clamped.
  struct Clamp {
    int32_t rpm;
    int32_t stored;
  };
  // The configuration covers 800 to 7000 RPM, so 500 is raised to 800 and 9000 is cut to 7000.
  for (const Clamp& k : {Clamp{500, 800}, Clamp{9000, 7000}, Clamp{3000, 3000}}) {
    wux::vs::VehicleState state = VsRig::State(k.rpm);
    sounds->Stop();
    // This block completes the stop. Without it the Play below would replace the request, and
    // there would be no reset to start the next case from.
    rig.Block(*sounds, 64);
    sounds->Play(false);
    sounds->Update(&state);
    rig.Block(*sounds, 64);
    EXPECT_EQ(internal->GetBlockRpm(), k.stored) << k.rpm;
    EXPECT_FLOAT_EQ(internal->GetLoad(), 0.5f);
  }
  // The trend moves beyond ±300 RPM per second only.
  struct Trend {
    int32_t delta;  // RPM over 0.1 s
    int32_t trend;
  };
  // The last snapshot above was at 3000 RPM, so the first step is a true change of 50.
  int32_t rpm = 3000;
  // 50 RPM in 0.1 s is 500 per second and sets the trend to 1; 20 is only 200 per second and
  // leaves it. The same holds downwards, and 40, or 400 per second, turns it up again.
  for (const Trend& k : {Trend{50, 1}, Trend{20, 1}, Trend{-50, -1}, Trend{-20, -1}, Trend{40, 1}}) {
    rig.now += 0.1;
    rpm += k.delta;
    wux::vs::VehicleState state = VsRig::State(rpm);
    sounds->Update(&state);
    EXPECT_EQ(internal->GetTrend(), k.trend) << k.delta;
  }
}

TEST(VehicleSoundsPlugin, ExtrapolationIgnoresThePausedTime) {
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Tone()));
  ASSERT_NE(sounds, nullptr);
  auto* internal = sounds->GetInternal();
  sounds->Play(false);
  wux::vs::VehicleState state = VsRig::State(3000);
  sounds->Update(&state);
  rig.now += 0.1;
  state.rpm = 3100;
  sounds->Update(&state);
  rig.Block(*sounds, 64);
  sounds->Pause();
  rig.Block(*sounds, 64);
  // If the pause counted towards the snapshot period, 0.05 s out of some 30.1 s would add almost
  // nothing and the block would stay near 3200.
  rig.now += 30.0;
  sounds->Resume();
  state.rpm = 3200;
  sounds->Update(&state);
  rig.now += 0.05;
  rig.Block(*sounds, 64);
  // Half a snapshot period on: 3200 + 100 × 0.5, not 30 s of extrapolation.
  EXPECT_NEAR(internal->GetBlockRpm(), 3250, 2);
}

// The extrapolated change is cut to whole RPM before it is added: slowing from 3101 to 3000 RPM,
// a quarter period on gives 3000 - 25, not 2974.
TEST(VehicleSoundsPlugin, ExtrapolationCutsTheChangeToWholeRpm) {
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Tone()));
  ASSERT_NE(sounds, nullptr);
  auto* internal = sounds->GetInternal();
  sounds->Play(false);
  // 8, 0.5 and 0.125 are exact in binary, so the fraction is exactly a quarter. The change is -101
  // × 0.25 = -25.25, cut to -25; cutting the sum 2974.75 instead would give 2974.
  rig.now = 8.0;
  wux::vs::VehicleState state = VsRig::State(3101);
  sounds->Update(&state);
  rig.now += 0.5;
  state.rpm = 3000;
  sounds->Update(&state);
  rig.now += 0.125;
  rig.Block(*sounds, 64);
  EXPECT_EQ(internal->GetBlockRpm(), 2975);
}

TEST(VehicleSoundsPlugin, StalledUpdatesStayInRange) {
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Tone()));
  ASSERT_NE(sounds, nullptr);
  auto* internal = sounds->GetInternal();
  sounds->Play(false);
  wux::vs::VehicleState state = VsRig::State(3000);
  sounds->Update(&state);
  rig.now += 0.1;
  state.rpm = 4000;
  sounds->Update(&state);
  // At 1000 RPM per 0.1 s this extrapolates to about 1e10 RPM, more than an int32_t holds. The
  // value has to be limited before it becomes an integer; the result is the maximum of 7000.
  rig.now += 1.0e6;  // the game stopped calling Update while audio runs
  rig.Block(*sounds, 64);
  EXPECT_EQ(internal->GetBlockRpm(), 7000);
  // Two blocks at one clock reading: no rate, the load stays finite.
  const double frozen = rig.now;
  // Rendering moves the clock, so it is set back to make the next block start at the same time as
  // this one.
  rig.Block(*sounds, 64);
  rig.now = frozen;
  rig.Block(*sounds, 64);
  EXPECT_TRUE(std::isfinite(internal->GetLoad()));
  EXPECT_GE(internal->GetLoad(), 0.0f);
  EXPECT_LE(internal->GetLoad(), 1.0f);
}

TEST(VehicleSoundsPlugin, AcceleratingRaisesTheLoad) {
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Tone()));
  ASSERT_NE(sounds, nullptr);
  sounds->Play(false);
  int32_t rpm = 2000;
  wux::vs::VehicleState state = VsRig::State(rpm);
  sounds->Update(&state);
  // A snapshot before every block keeps the RPM rising throughout. It ends at 3000, well below the
  // maximum, so clamping does not flatten the climb. A reset leaves the load at 0.5, hence the
  // comparison.
  for (int i = 0; i < 10; ++i) {
    rpm += 100;
    state.rpm = rpm;
    sounds->Update(&state);
    rig.Block(*sounds, 1024);
  }
  EXPECT_GT(sounds->GetInternal()->GetLoad(), 0.5f);
}

// Rough frequency by upward zero crossings.
double Frequency(const std::vector<int32_t>& samples, int32_t rate) {
  int32_t first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = static_cast<int32_t>(i);
      last = static_cast<int32_t>(i);
      ++crossings;
    }
  }
  // n crossings span n - 1 periods. At 220 Hz, 40 blocks of 512 frames hold only about 102
  // periods, so being off by one would use up the whole 1% tolerance. Fewer than two crossings
  // give 0.
  return crossings > 1 ? static_cast<double>(crossings - 1) * rate / (last - first) : 0.0;
}

TEST(VehicleSoundsPlugin, PitchFollowsRpm) {
  for (int32_t rpm : {1500, 3000, 4500, 6000}) {
    VsRig rig;
    auto sounds = rig.Make(SimplePackage(Tone()));
    ASSERT_NE(sounds, nullptr);
    sounds->Play(false);
    const wux::vs::VehicleState state = VsRig::State(rpm);
    sounds->Update(&state);
    // 1500 RPM should read 220 Hz and 6000 RPM 880 Hz.
    const std::vector<int32_t> mono = rig.Render(*sounds, 40, 512);
    EXPECT_NEAR(Frequency(mono, 44100), 440.0 * rpm / 3000.0, 440.0 * rpm / 3000.0 * 0.01) << rpm;
  }
}

TEST(VehicleSoundsPlugin, StartSoundHoldsTheLayersUntilItsEnd) {
  VsRig rig;
  // A silent start sound of 2.5 s lasting 2 s, then a constant layer.
  auto sounds = rig.Make(WithStartSound(std::vector<int16_t>(44100, 8000), std::vector<int16_t>(110250, 0), 2.0f));
  ASSERT_NE(sounds, nullptr);
  sounds->Play(true);
  const wux::vs::VehicleState state = VsRig::State(3000);
  EXPECT_EQ(sounds->Update(&state), 1);
  // 180 blocks of 512 frames are 92160, about 2.09 s, just enough to pass the 2 s hold.
  const std::vector<int32_t> mono = rig.Render(*sounds, 180, 512);
  size_t first = 0;
  while (first < mono.size() && mono[first] == 0) ++first;
  // The layer comes in 1 ms before the end: 1.999 × 44100 = 88155.9, cut to 88155. If the hold
  // followed the samples and not the duration, it would last until about 110250, past the end of
  // this render.
  EXPECT_EQ(first, static_cast<size_t>((2.0 - 0.001) * 44100));
  EXPECT_EQ(sounds->Update(&state), 2);
}

}  // namespace
