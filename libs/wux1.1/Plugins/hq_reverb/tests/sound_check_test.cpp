#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "libs/wux1.1/Plugins/hq_reverb/tests/reverb_rig.h"
#include "libs/wux1.1/src/tests/test_dir.h"

// The reverb's sound measured by sox: the decay rate of an impulse response, the high band falling
// faster than the low one with HF damping, and the dry path.

namespace wux {
namespace {

using testing::PresetWith;
using testing::Render;
using testing::TestDir;

constexpr float kRate = 44100.0f;

std::string RunSox(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Writes 32-bit stereo frames as a WAV through sox; the WAV's path, "" on failure.
std::string WriteWav(const TestDir& dir, const std::string& name, const std::vector<int32_t>& signal) {
  const std::string raw = dir / (name + ".raw");
  const std::string wav = dir / (name + ".wav");
  FILE* file = std::fopen(raw.c_str(), "wb");
  if (!file) return "";
  const bool written = std::fwrite(signal.data(), sizeof(int32_t), signal.size(), file) == signal.size();
  if (std::fclose(file) != 0 || !written) return "";
  const std::string command = "sox -t raw -r 44100 -e signed -b 32 -c 2 -L " + raw + " " + wav;
  return std::system(command.c_str()) == 0 ? wav : "";
}

// A figure of `sox ... stats` (overall column), NaN when missing.
double Stat(const std::string& stats, const std::string& name) {
  const size_t at = stats.find(name);
  if (at == std::string::npos) return NAN;
  return std::strtod(stats.c_str() + at + name.size(), nullptr);
}

// RMS levels in dB of 50 ms windows from `from` to `to` seconds, after the effects `filter`.
std::vector<double> Levels(const std::string& wav, const std::string& filter, double from, double to) {
  std::vector<double> levels;
  for (double t = from; t < to; t += 0.05) {
    const std::string stats = RunSox("sox " + wav + " -n " + filter + " trim " + std::to_string(t) + " 0.05 stats");
    levels.push_back(Stat(stats, "RMS lev dB"));
  }
  return levels;
}

// The least-squares slope of the levels, dB per second.
double Slope(const std::vector<double>& levels) {
  const double n = static_cast<double>(levels.size());
  double sumT = 0, sumL = 0, sumTT = 0, sumTL = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    const double t = 0.05 * static_cast<double>(i);
    sumT += t;
    sumL += levels[i];
    sumTT += t * t;
    sumTL += t * levels[i];
  }
  return (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);
}

// The wet impulse response of the portable network.
std::vector<int32_t> ImpulseResponse(const HqReverbPreset& preset, double seconds) {
  HqReverbPortable reverb;
  EXPECT_EQ(reverb.Configure(kRate, 2, 0), 1);
  reverb.ApplyPreset(preset, 0.0f);
  return Render(reverb, testing::Impulse(static_cast<int32_t>(seconds * kRate), 1 << 24));
}

HqReverbPreset WetOnly(float decay, float hfRatio) {
  return PresetWith({{kDryGain, 0.0f}, {kWetGain, 1.0f}, {kDecayTime, decay}, {kDecayHfRatio, hfRatio},
                     {kAirAbsorptionGainHf, 1.0f}, {kGainHf, 1.0f}, {kEarlyReflectionGain, 0.0f}});
}

TEST(HqReverbSound, ImpulseFallsSixtyDecibelsPerDecayTime) {
  for (float decay : {1.49f, 4.0f}) {
    SCOPED_TRACE(decay);
    TestDir dir;
    const std::string wav = WriteWav(dir, "ir", ImpulseResponse(WetOnly(decay, 1.0f), 0.4 + decay));
    ASSERT_FALSE(wav.empty());
    // From after the build-up to 45 dB down, well above the 32-bit floor.
    const double slope = Slope(Levels(wav, "", 0.3, 0.3 + 0.75 * decay));
    EXPECT_NEAR(slope, -60.0 / decay, 0.05 * 60.0 / decay);  // within 5 %
  }
}

TEST(HqReverbSound, HighBandFallsFasterWithDamping) {
  struct Case {
    float hfRatio;
    double minExtraDbPerSecond;  // how much faster the high band falls, at least
    double maxExtraDbPerSecond;
  };
  // The damping compares the HF decay gain with four times the line's decay gain, so a ratio of
  // 0.5 damps only the longest line at full density: the high band falls a little faster.
  for (const Case& c : {Case{0.5f, 1.5, 1e9}, Case{0.1f, 5.0, 1e9}, Case{1.0f, -1.0, 1.0}}) {
    SCOPED_TRACE(c.hfRatio);
    TestDir dir;
    const std::string wav = WriteWav(dir, "ir", ImpulseResponse(WetOnly(1.49f, c.hfRatio), 1.6));
    ASSERT_FALSE(wav.empty());
    const double high = Slope(Levels(wav, "sinc 4k", 0.3, 1.2));
    const double low = Slope(Levels(wav, "sinc -1k", 0.3, 1.2));
    EXPECT_GE(low - high, c.minExtraDbPerSecond) << "low " << low << " high " << high;
    EXPECT_LE(low - high, c.maxExtraDbPerSecond) << "low " << low << " high " << high;
  }
}

TEST(HqReverbSound, DryPathIsTheScaledInput) {
  TestDir dir;
  HqReverbPortable reverb;
  ASSERT_EQ(reverb.Configure(kRate, 2, 0), 1);
  reverb.ApplyPreset(PresetWith({{kWetGain, 0.0f}, {kDryGain, 0.5f}}), 0.0f);
  const std::vector<int32_t> input = testing::Noise(22050, 1 << 28, 3);
  const std::string in = WriteWav(dir, "in", input);
  const std::string out = WriteWav(dir, "out", Render(reverb, input));
  ASSERT_FALSE(in.empty());
  ASSERT_FALSE(out.empty());
  const std::string inStats = RunSox("sox " + in + " -n stats");
  const std::string outStats = RunSox("sox " + out + " -n stats");
  const double gainDb = 20.0 * std::log10(0.5);
  for (const char* figure : {"RMS lev dB", "Pk lev dB", "RMS Pk dB"}) {
    SCOPED_TRACE(figure);
    EXPECT_NEAR(Stat(outStats, figure), Stat(inStats, figure) + gainDb, 0.01);
  }
}

}  // namespace
}  // namespace wux
