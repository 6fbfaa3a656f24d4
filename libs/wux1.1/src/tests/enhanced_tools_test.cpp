// Enhanced voices measured from outside: sox makes the sines, the driver renders them through the
// enhanced path, and sox's `stats` reads the RMS level of each ear from the written WAV.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "data/writers/wav_writer.h"

namespace wux {
namespace {

using testing::TestDir;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// A 16-bit mono sine of sox at `frequency` Hz, 44100 Hz, half scale.
std::vector<int16_t> SoxSine(const TestDir& dir, double frequency) {
  const std::string path = dir / "sine.raw";
  if (!Shell("sox -D -n -r 44100 -c 1 -b 16 -e signed " + path + " synth 1 sine " + std::to_string(frequency) +
             " vol 0.5")) {
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Renders `source` as an enhanced voice at `position` and writes frames 4096..16383 as a stereo WAV.
std::string RenderToWav(const TestDir& dir, const std::vector<int16_t>& source, const float position[3],
                        const std::string& name) {
  testing::DriverRig rig;
  const int32_t on = 1;
  rig.Driver().Set3DParameter(kDriverEnhanced3D, &on);
  DriverCallbackSource* v = rig.NewVoice(1);
  v->Set3DParameter(kSourcePosition, position);
  v->QueueBuffer(source.data(), static_cast<int>(source.size() * 2));
  v->Play();
  const std::vector<int16_t> out = rig.Render(16384);
  const std::vector<int16_t> kept(out.begin() + 2 * 4096, out.end());
  const std::string path = dir / name;
  std::ofstream(path, std::ios::binary) << testing::WritePcm16Wav(2, 44100, kept);
  return path;
}

// The RMS level sox `stats` reports ("RMS lev dB") for channel `channel` (1 or 2) of a WAV, as an
// amplitude relative to full scale; -1 when sox gives none.
double SoxRms(const std::string& wav, int channel) {
  const std::string report = Capture("sox " + wav + " -n remix " + std::to_string(channel) + " stats");
  const std::string label = "RMS lev dB";
  const size_t at = report.find(label);
  if (at == std::string::npos) return -1.0;
  char* end = nullptr;
  const double decibels = std::strtod(report.c_str() + at + label.size(), &end);
  if (end == report.c_str() + at + label.size()) return -1.0;
  return std::pow(10.0, decibels / 20.0);
}

TEST(Enhanced3DAgainstSox, VoiceAtTheRightGivesThePanLawsEarLevels) {
  TestDir dir;
  const std::vector<int16_t> sine = SoxSine(dir, 1000.0);
  ASSERT_FALSE(sine.empty());
  const float right[3] = {1, 0, 0};
  const std::string wav = RenderToWav(dir, sine, right, "right.wav");
  const double left = SoxRms(wav, 1), rightLevel = SoxRms(wav, 2);
  ASSERT_GT(rightLevel, 0.0);
  // 0.2 : sqrt(0.96) within 1 %; the two ears' notches and band-passes differ a little at 1 kHz.
  EXPECT_NEAR(left / rightLevel, 0.2 / std::sqrt(0.96), 0.01 * 0.2 / std::sqrt(0.96));  // measured within 0.03 %
}

TEST(Enhanced3DAgainstSox, StraightAheadTheNotchCentreIsFortyDecibelsDown) {
  TestDir dir;
  const float ahead[3] = {0, 0, -1};  // the default listener looks along −z
  const std::vector<int16_t> reference = SoxSine(dir, 1000.0);
  ASSERT_FALSE(reference.empty());
  const std::string referenceWav = RenderToWav(dir, reference, ahead, "reference.wav");
  const std::vector<int16_t> centre = SoxSine(dir, 8001.6);
  const std::string centreWav = RenderToWav(dir, centre, ahead, "centre.wav");
  for (int channel : {1, 2}) {
    SCOPED_TRACE(channel);
    const double level = SoxRms(referenceWav, channel);
    const double notched = SoxRms(centreWav, channel);
    ASSERT_GT(level, 0.0);
    ASSERT_GE(notched, 0.0);
    EXPECT_NEAR(20.0 * std::log10(std::max(notched, 1e-9) / level), -40.0, 1.0);  // measured −40.2 dB
  }
}

}  // namespace
}  // namespace wux
