// The driver on SDL2's audio device: the dummy back end renders in real time, the disk back end
// writes what the device plays to a file as fast as it can, which is compared with fixtures made
// by sox.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/tests/test_dir.h"

namespace wux {
namespace {

using testing::TestDir;

// Sets environment variables for one test and restores them.
class Environment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Capture(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Waits (bounded) until the voice has played everything queued.
bool WaitUntilDry(DriverSource* voice) {
  for (int i = 0; i < 3000; ++i) {
    if (voice->GetState() == kSourceStopped) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Plays `fixture` (raw 16-bit, `channels`) once on a disk device writing to `output`; the driver
// is gone when this returns, so the file is complete.
void PlayOnDisk(const std::string& output, const std::vector<int16_t>& fixture, int channels, float pitch) {
  Environment env;
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILE", output);
  env.Set("SDL_DISKAUDIODELAY", "0");
  DriverCallback* driver = CreateDriver();
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(driver->IsRunning()) << "the disk audio driver did not open";
  DriverSource* voice = driver->CreateDriverSource();
  ASSERT_NE(voice, nullptr);
  DriverFormat format{channels, 44100, 16, 0};
  voice->SetFormat(format, DriverBufferOptions{0, 1});
  voice->SetPitch(pitch);
  voice->QueueBuffer(fixture.data(), static_cast<int>(fixture.size() * 2));
  voice->AttachToBus(0, "MASTER");
  voice->Play();
  EXPECT_TRUE(WaitUntilDry(voice));
  driver->Shutdown();
  driver->DestroyDriverSource(voice);
  DestroyDriver(driver);
  MiniBusManager::Destroy();
}

// The index of the first nonzero sample, or the size.
size_t FirstSound(const std::vector<int16_t>& samples) {
  return static_cast<size_t>(std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }) -
                             samples.begin());
}

TEST(WuxAudioDevice, DiskOutputEqualsTheFixtures) {
  TestDir dir;
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 -e signed " + (dir / "tone.raw") + " synth 2 sine 440 sine 660"));
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 1 -b 16 -e signed " + (dir / "mono.raw") + " synth 2 sine 440"));
  ASSERT_TRUE(Shell("sox -t raw -r 44100 -c 2 -b 16 -e signed " + (dir / "tone.raw") + " -t raw -r 22050 " + (dir / "half.raw") +
                  " downsample 2"));
  const std::vector<int16_t> tone = ReadSamples(dir / "tone.raw");
  const std::vector<int16_t> mono = ReadSamples(dir / "mono.raw");
  const std::vector<int16_t> half = ReadSamples(dir / "half.raw");
  ASSERT_EQ(tone.size(), 2u * 88200u);
  struct Case {
    const char* name;
    const std::vector<int16_t>* fixture;
    int channels;
    float pitch;
    std::vector<int16_t> expected;  // stereo
  };
  std::vector<int16_t> centred;
  for (int16_t s : mono) {
    centred.push_back(static_cast<int16_t>((s * 11585) >> 14));
    centred.push_back(static_cast<int16_t>((s * 11585) >> 14));
  }
  const std::vector<Case> cases = {
      {"stereo at pitch 1", &tone, 2, 1.0f, tone},
      {"stereo at pitch 2", &tone, 2, 2.0f, half},
      {"mono, centred", &mono, 1, 1.0f, centred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir / "out.raw";
    PlayOnDisk(output, *c.fixture, c.channels, c.pitch);
    const std::vector<int16_t> played = ReadSamples(output);
    const size_t first = FirstSound(played) / 2 * 2;  // the frame where the voice starts
    const size_t lead = FirstSound(c.expected) / 2 * 2;
    ASSERT_GE(first, lead);
    const size_t start = first - lead;
    const size_t compared = c.expected.size() - 2 * 132;  // the end fade is the mixer's own
    ASSERT_GE(played.size(), start + c.expected.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < compared; ++i) mismatches += played[start + i] != c.expected[i];
    EXPECT_EQ(mismatches, 0u);
    // The fade ends in silence.
    for (size_t i = c.expected.size(); i < c.expected.size() + 64; ++i) ASSERT_EQ(played[start + i], 0) << i;
  }
}

TEST(WuxAudioDevice, DiskOutputAt48000IsResampled) {
  TestDir dir;
  ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 -e signed " + (dir / "khz.raw") + " synth 1 sine 1000 vol 0.5"));
  const std::vector<int16_t> fixture = ReadSamples(dir / "khz.raw");
  Environment env;
  env.Set("KOVO_AUDIO_RATE", "48000");
  PlayOnDisk(dir / "out.raw", fixture, 2, 1.0f);
  const std::vector<int16_t> played = ReadSamples(dir / "out.raw");
  // The sound lasts 48000/44100 times the fixture's frames.
  size_t first = FirstSound(played) / 2;
  size_t last = played.size() / 2;
  while (last > first && played[2 * (last - 1)] == 0 && played[2 * (last - 1) + 1] == 0) --last;
  const double expectedFrames = fixture.size() / 2 * 48000.0 / 44100.0;
  EXPECT_NEAR(static_cast<double>(last - first), expectedFrames, 4.0);
  // sox finds the tone's frequency in the sound, without the silence around it.
  {
    std::ofstream sound(dir / "sound.raw", std::ios::binary);
    sound.write(reinterpret_cast<const char*>(played.data() + 2 * first),
                static_cast<std::streamsize>((last - first) * 4));
  }
  const std::string stat =
      Capture("sox -t raw -r 48000 -c 2 -b 16 -e signed " + (dir / "sound.raw") + " -n remix 1 stat");
  const size_t at = stat.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << stat;
  const double frequency = std::atof(stat.c_str() + at + 18);
  EXPECT_NEAR(frequency, 1000.0, 30.0) << stat;
  // Every sample within 1 LSB of a double-precision interpolation one engine frame behind at the
  // step 15052, with the fixture starting at some engine buffer.
  const int64_t step = 15052;
  auto engine = [&](int64_t n, int64_t origin, int channel) -> double {
    const int64_t i = n - origin;
    if (i < 0 || i >= static_cast<int64_t>(fixture.size() / 2)) return 0.0;
    return fixture[2 * i + channel];
  };
  int64_t origin = -1;
  for (int64_t candidate = 0; candidate < static_cast<int64_t>(played.size() / 2) && origin < 0; candidate += 1024) {
    // The fixture's first frame is silent; the second one shows where it starts.
    const int64_t frame = (((candidate + 1) << 14) + step - 1) / step;  // first output past engine frame c + 1
    bool fits = true;
    for (int64_t k = frame; k < frame + 64 && fits; ++k) {
      const int64_t position = k * step;
      const int64_t i = position >> 14;
      const double f = static_cast<double>(position & 16383) / 16384.0;
      const double expected = engine(i - 1, candidate, 0) + f * (engine(i, candidate, 0) - engine(i - 1, candidate, 0));
      fits = std::fabs(played[2 * k] - expected) <= 1.0;
    }
    if (fits && played[2 * frame] != 0) origin = candidate;
  }
  ASSERT_GE(origin, 0);
  int worst = 0;
  for (int64_t k = 0; k < static_cast<int64_t>(played.size() / 2); ++k) {
    const int64_t position = k * step;
    const int64_t i = position >> 14;
    const double f = static_cast<double>(position & 16383) / 16384.0;
    for (int channel = 0; channel < 2; ++channel) {
      const double expected =
          engine(i - 1, origin, channel) + f * (engine(i, origin, channel) - engine(i - 1, origin, channel));
      // The mixer's own end fade is not the fixture's.
      if (i - origin >= static_cast<int64_t>(fixture.size() / 2) - 132) continue;
      worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(played[2 * k + channel] - expected))));
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(WuxAudioDevice, DummyDeviceRendersInRealTime) {
  Environment env;
  env.Set("SDL_AUDIODRIVER", "dummy");
  DriverCallback* driver = CreateDriver();
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(driver->IsRunning());
  EXPECT_EQ(GetMixTiming().ioBufferDuration, 380);
  DriverSource* voice = driver->CreateDriverSource();
  static const std::vector<int16_t> data(2 * 4410, 1000);  // 0.1 s
  voice->SetFormat(DriverFormat{2, 44100, 16, 0}, DriverBufferOptions{0, 2});
  voice->QueueBuffer(data.data(), static_cast<int>(data.size() * 2));
  voice->AttachToBus(0, "AUX1");
  voice->Play();
  EXPECT_TRUE(WaitUntilDry(voice));
  EXPECT_EQ(voice->GetBytesConsumed(), static_cast<int>(data.size() * 2));
  driver->Shutdown();
  driver->DestroyDriverSource(voice);
  DestroyDriver(driver);
  MiniBusManager::Destroy();
}

TEST(WuxAudioDevice, RateSettingReplacesTheDevicesRate) {
  struct Case {
    const char* setting;  // null: unset
    int deviceRate;
    int chosen;
  };
  const Case cases[] = {
      {nullptr, 48000, 48000}, {nullptr, 0, 44100},    {"48000", 0, 48000},  {"22050", 48000, 22050},
      {"fast", 48000, 48000},  {"480000", 0, 44100},   {"", 32000, 32000},   {"48000x", 0, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    Environment env;
    if (c.setting) {
      env.Set(kovo::host::kAudioRateVariable, c.setting);
    } else {
      env.Set(kovo::host::kAudioRateVariable, "");
      unsetenv(kovo::host::kAudioRateVariable);
    }
    EXPECT_EQ(kovo::host::ChooseAudioRate(c.deviceRate), c.chosen);
  }
}

}  // namespace
}  // namespace wux
