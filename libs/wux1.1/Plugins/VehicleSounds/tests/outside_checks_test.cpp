// Checks against outside tools: segments made by sox, mpcenc and oggenc play the same tone, and
// sox measures the rendered output's pitch, channel levels and Doppler shift.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/tests/vs_rig.h"
#include "libs/wux1.1/src/tests/native_music_fixture.h"

namespace {

using namespace vs_test;

// Standard input comes from /dev/null so that a tool that asks a question cannot hang the test.
// Only exit status 0 counts as success.
bool RunTool(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0; }

// Standard error is merged in because sox prints its stat and stats reports there. If the pipe
// can't be opened the result is empty, Field then gives NaN, and the EXPECT_NEAR on it fails.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// The number after `label` in a sox report, NaN when absent.
double Field(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return std::nan("");
  // The two reports differ in form: stat writes "Rough   frequency:   440", stats writes "RMS lev
  // dB   -9.03" without a colon. The search therefore stops at a colon, which is stepped over, or
  // at the first character of the number itself.
  const size_t colon = report.find_first_of(":0123456789-", at + label.size());
  return std::atof(report.c_str() + (report[colon] == ':' ? colon + 1 : colon));
}

// A file that can't be opened gives an empty vector, which the codec test asserts against before
// it renders.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the interleaved samples in host byte order, four bytes each, matching the "-e signed -b
// 32 -c 2" given to sox. The stream closes on return, so sox finds the file complete.
void WriteRaw32(const std::string& path, const std::vector<int32_t>& stereo) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * 4));
}

// Measures channel 0 of interleaved samples: a stride of 2 looks at the left channel of stereo
// output. Positions are kept in frames, not in vector indices.
double Frequency(const std::vector<int32_t>& samples, size_t stride, int32_t rate) {
  int64_t first = -1, last = -1, crossings = 0;
  for (size_t i = stride; i < samples.size(); i += stride) {
    // Strictly below zero, then at or above it: a sample of exactly 0 on the way up is counted
    // once, not twice.
    if (samples[i - stride] < 0 && samples[i] >= 0) {
      if (first < 0) first = static_cast<int64_t>(i / stride);
      last = static_cast<int64_t>(i / stride);
      ++crossings;
    }
  }
  // n crossings enclose n - 1 periods. For example, 441 crossings spread over 44100 frames at
  // 44100 Hz give 440 Hz. With fewer than two crossings there is no period to measure, and the
  // result is 0.
  return crossings > 1 ? static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first) : 0.0;
}

// Summed in double because squares of 32-bit samples would soon overflow an integer sum.
double Rms(const std::vector<int32_t>& samples) {
  double sum = 0.0;
  for (int32_t v : samples) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Renders `blocks` × 512 frames of a fresh instance at this state; the stereo output.
std::vector<int32_t> RenderStereo(VsRig& rig, const Package& package, const wux::vs::VehicleState& state,
                                  int32_t blocks, const wux::MixGlobals& globals = {},
                                  const wux::vs::PositionalBlock* position = nullptr) {
  wux::vs::VehicleSounds sounds;
  // A failed load returns an empty vector, so callers see it as a wrong size or a missing
  // measurement.
  if (!sounds.Init(rig.Write(package).c_str(), "v8", position, nullptr)) return {};
  sounds.Play(false);
  // One snapshot serves the whole render, so RPM and emitter stay as given for the blocks that
  // follow.
  sounds.Update(&state);
  std::vector<int32_t> all;
  for (int32_t b = 0; b < blocks; ++b) {
    std::vector<int32_t> stereo;
    rig.Block(sounds, 512, 44100, &stereo, globals);
    all.insert(all.end(), stereo.begin(), stereo.end());
  }
  return all;
}

TEST(VehicleSoundOutsideChecks, EveryCodecPlaysTheSameTone) {
  VsRig rig;
  const std::string tone = rig.dir / "tone.wav";
  // One second holds exactly 440 cycles. At volume 0.5 the peak is half of 16-bit full scale,
  // which the level check below relies on.
  ASSERT_TRUE(RunTool("sox -n -r 44100 -c 1 -b 16 " + tone + " synth 1 sine 440 vol 0.5"));
  struct Case {
    const char* why;
    int32_t codec;
    std::string command;  // makes `file` from the tone
    std::string file;
    double levelTolerance;  // dB
    bool inNativeContainer = false;  // the file's samples go into a one-segment ".wxn"
  };
  // The lossless cases must keep the level within 0.05 dB, the lossy ones get more room. The WAV
  // PCM case uses the tone file itself, so its command is just "true".
  const std::vector<Case> cases = {
      {"raw 16-bit mono", 0, "sox " + tone + " -t raw -e signed -b 16 -c 1 " + (rig.dir / "tone.raw"), rig.dir / "tone.raw", 0.05},
      {"WAV PCM", 1, "true", tone, 0.05},
      {"WAV IMA ADPCM", 2, "sox " + tone + " -e ima-adpcm " + (rig.dir / "ima.wav"), rig.dir / "ima.wav", 0.3},
      {"WAV MS ADPCM", 3, "sox " + tone + " -e ms-adpcm " + (rig.dir / "ms.wav"), rig.dir / "ms.wav", 0.3},
      {"Musepack SV8", 4, "mpcenc --silent --quality 5 " + tone + " " + (rig.dir / "tone.mpc"), rig.dir / "tone.mpc", 0.5},
      {"Ogg Vorbis", 5, "oggenc -Q -q 3 -o " + (rig.dir / "tone.ogg") + " " + tone, rig.dir / "tone.ogg", 0.5},
      {"the native container, PCM", 6, "sox " + tone + " -t raw -e signed -b 16 -c 1 " + (rig.dir / "native.raw"),
       rig.dir / "native.raw", 0.05, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    // A tool that is not installed fails here and ends the test, so the cases behind it do not
    // run.
    ASSERT_TRUE(RunTool(k.command));
    Package p = SimplePackage({});
    p.segments[0].codec = k.codec;
    p.segments[0].data = ReadBytes(k.file);
    // The frame count is given explicitly because the size of compressed data does not tell it.
    p.segments[0].sampleCount = 44100;
    if (k.inNativeContainer) {
      wux::testing::Music music;
      music.rate = 44100;
      // Two bytes per mono 16-bit frame: 88200 bytes of raw tone make one segment of 44100 frames.
      // The segment's data is then replaced by the container file built around those samples.
      music.segmentFrames = {static_cast<int32_t>(p.segments[0].data.size() / 2)};
      music.playlists = {{{0}}};
      music.states = {"tone"};
      const std::string samples(p.segments[0].data.begin(), p.segments[0].data.end());
      const std::string file = music.Write(1, 2, samples, {static_cast<int32_t>(samples.size())});
      p.segments[0].data.assign(file.begin(), file.end());
    }
    ASSERT_FALSE(p.segments[0].data.empty());
    // The first 20 blocks are skipped: the voice's rise and the codec's start.
    std::vector<int32_t> out = RenderStereo(rig, p, VsRig::State(3000), 60);
    // 60 blocks of 512 stereo frames are 61440 values. This also catches the empty result of a
    // failed load before the erase below.
    ASSERT_EQ(out.size(), 60u * 1024u);
    out.erase(out.begin(), out.begin() + 20 * 1024);
    EXPECT_NEAR(Frequency(out, 2, 44100), 440.0, 4.4);
    // Each channel carries the mono tone at sqrt(0.5): RMS 0.5 × 32767 / sqrt(2) × sqrt(0.5).
    std::vector<int32_t> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    // The reference comes to 0.25 × 32767, about 8192: the output is on a 16-bit scale although it
    // is held in 32-bit integers.
    EXPECT_NEAR(20.0 * std::log10(Rms(left) / (0.5 * 32767.0 * 0.5)), 0.0, k.levelTolerance);
  }
}

// The layer's voice plays its segment at the original pitch at 3000 RPM, so pitch scales with rpm
// / 3000. At 6000 RPM the 40960 output frames use up about 81920 segment frames, so the one-second
// segment repeats; its 440 whole cycles let it join without a jump.
TEST(VehicleSoundOutsideChecks, SoxReadsThePitchOfAnRpmSweep) {
  VsRig rig;
  const Package p = SimplePackage(Sine(440.0, 44100, 44100));
  for (int32_t rpm : {2000, 3000, 4500, 6000}) {
    const std::vector<int32_t> out = RenderStereo(rig, p, VsRig::State(rpm), 80);
    const std::string raw = rig.dir / "sweep.raw";
    WriteRaw32(raw, out);
    const std::string report = Capture("sox -t raw -r 44100 -e signed -b 32 -c 2 " + raw + " -n remix 1 stat");
    // 2000 RPM gives 293.3 Hz and 6000 RPM gives 880 Hz.
    const double expected = 440.0 * rpm / 3000.0;
    EXPECT_NEAR(Field(report, "Rough   frequency"), expected, expected * 0.01) << rpm << "\n" << report;
  }
}

// `channel` counts from 1, as in sox's remix. Samples on a 16-bit scale read as 32-bit come out
// about 96 dB low, so only differences between two results mean anything, not a single level.
double ChannelRmsDb(VsRig& rig, const std::vector<int32_t>& stereo, int channel) {
  const std::string raw = rig.dir / "level.raw";
  WriteRaw32(raw, stereo);
  const std::string report =
      Capture("sox -t raw -r 44100 -e signed -b 32 -c 2 " + raw + " -n remix " + std::to_string(channel) + " stats");
  return Field(report, "RMS lev dB");
}

TEST(VehicleSoundOutsideChecks, ChannelLevelsFollowThePanLawAndTheDistanceModel) {
  VsRig rig;
  const Package p = SimplePackage(Sine(440.0, 44100, 44100));
  // Around the listener at 5 m: the level ratio of the channels follows the pan law.
  for (double degrees : {0.0, 30.0, 60.0, 120.0, 200.0, 300.0}) {
    wux::vs::VehicleState state = VsRig::State(3000);
    // 0° is straight ahead on -z and growing angles turn towards +x, the right side.
    const double a = degrees * 3.14159265358979 / 180.0;
    state.emitterPosition[0] = static_cast<float>(5.0 * std::sin(a));
    state.emitterPosition[2] = static_cast<float>(-5.0 * std::cos(a));
    const std::vector<int32_t> out = RenderStereo(rig, p, state, 40);
    // The squares of the two gains add up to 1. At 30° right is sqrt(0.75) = 0.866 and left is
    // 0.5, so left minus right is -4.77 dB.
    const double right = std::sqrt(0.5 * std::sin(a) + 0.5);
    const double left = std::sqrt(1.0 - right * right);
    // Near silence the ratio in dB runs away and the tolerance means nothing. The angles listed
    // stay clear of this; their smallest gain is about 0.26, at 60°, 120° and 300°.
    if (left < 0.05 || right < 0.05) continue;
    EXPECT_NEAR(ChannelRmsDb(rig, out, 1) - ChannelRmsDb(rig, out, 2), 20.0 * std::log10(left / right), 0.1) << degrees;
  }
  // Linear model, reference 10, maximum 110: −6.02 dB at 60 against 10.
  wux::MixGlobals globals;
  globals.distanceModel = wux::kDistanceLinearClamped;
  wux::vs::PositionalBlock position;
  position.params.referenceDistance = 10.0f;
  position.params.maxDistance = 110.0f;
  double levels[2];
  for (int i = 0; i < 2; ++i) {
    wux::vs::VehicleState state = VsRig::State(3000);
    // Both positions lie straight ahead, so the pan is equal and channel 1 alone shows the effect
    // of distance.
    state.emitterPosition[2] = i == 0 ? -10.0f : -60.0f;
    levels[i] = ChannelRmsDb(rig, RenderStereo(rig, p, state, 40, globals, &position), 1);
  }
  // At 60 the gain is 1 - (60 - 10) / (110 - 10) = 0.5, which is -6.02 dB; at the reference
  // distance it is 1.
  EXPECT_NEAR(levels[1] - levels[0], -6.02, 0.1);
}

TEST(VehicleSoundOutsideChecks, AnApproachingEmitterReadsTheDopplerRatio) {
  VsRig rig;
  const Package p = SimplePackage(Sine(440.0, 44100, 44100));
  wux::vs::VehicleState state = VsRig::State(3000);
  state.emitterPosition[2] = -100.0f;
  state.emitterVelocity[2] = 34.33f;  // towards the listener at the origin
  const std::vector<int32_t> out = RenderStereo(rig, p, state, 80);
  const std::string raw = rig.dir / "doppler.raw";
  WriteRaw32(raw, out);
  // The speed is a tenth of 343.3, the speed of sound used here, so the ratio is 10 / 9 and 440 Hz
  // reads as 488.9 Hz. With the sign of the velocity reversed it would drop to 400 Hz.
  const double expected = 440.0 * 343.3 / (343.3 - 34.33);
  const std::string report = Capture("sox -t raw -r 44100 -e signed -b 32 -c 2 " + raw + " -n remix 1 stat");
  EXPECT_NEAR(Field(report, "Rough   frequency"), expected, expected * 0.01) << report;
}

}  // namespace
