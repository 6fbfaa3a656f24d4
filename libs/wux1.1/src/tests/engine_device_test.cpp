// The engine started as the game starts it (Initialize, which makes the real output driver and
// both update threads) plays a raw tone into SDL's disk audio back end; the file must hold it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

// Sets an environment variable for one test and restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A stereo tone that is never silent (a sine around an offset), so silence in the output is the
// device's, never the tone's.
std::vector<int16_t> OffsetTone(int32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * M_PI * 440.0 * i / 44100.0;
    pcm[2 * i] = static_cast<int16_t>(std::lround(8000.0 + 4000.0 * std::sin(phase)));
    pcm[2 * i + 1] = static_cast<int16_t>(std::lround(-8000.0 + 3000.0 * std::sin(1.5 * phase)));
  }
  return pcm;
}

TEST(WuxEngineOnDevice, PlaysARawToneIntoTheDiskBackEnd) {
  testing::TestDir dir;
  const std::string output = dir / "out.raw";
  ScopedEnv audioDriver("SDL_AUDIODRIVER", "disk");
  ScopedEnv audioFile("SDL_DISKAUDIOFILE", output);
  const std::vector<int16_t> tone = OffsetTone(22050);
  WuxEngine::ReleaseEngine();
  WuxEngineCore* engine = WuxEngineCore::Get();
  ASSERT_NE(engine, nullptr);
  engine->Initialize();
  ASSERT_TRUE(engine->HasDriver()) << "the disk audio back end did not open";
  MemoryBufferDescriptor descriptor{tone.data(), static_cast<int32_t>(tone.size() * 2), true, false};
  const AudioFormat format{2, 44100, 16, static_cast<int32_t>(tone.size() / 2)};
  DataHandle source = engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &format, 0);
  ASSERT_TRUE(source.IsValid());
  EmitterHandle voice = engine->CreateEmitterFor(source, EmitterParams());
  ASSERT_TRUE(voice.IsValid());
  engine->Play(voice, false, 0.0f);
  // Bounded: the sound lasts half a second of device time.
  bool done = false;
  for (int i = 0; i < 3000 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done = engine->IsDone(voice);
  }
  EXPECT_TRUE(done);
  voice = EmitterHandle();
  source = DataHandle();
  WuxEngine::ReleaseEngine();  // closes the device: the file is complete

  // The device writes silence while paused or starved: drop the silent frames and the rest is the
  // tone in order. Compared loosely: the voice's start and end fades and any underrun are the
  // mixer's own.
  const std::vector<int16_t> played = testing::ReadPcm(output);
  ASSERT_FALSE(played.empty());
  std::vector<int16_t> sound;
  for (size_t i = 0; i + 1 < played.size(); i += 2) {
    if (played[i] != 0 || played[i + 1] != 0) {
      sound.push_back(played[i]);
      sound.push_back(played[i + 1]);
    }
  }
  const size_t toneFrames = tone.size() / 2;
  const size_t soundFrames = sound.size() / 2;
  EXPECT_GE(soundFrames, toneFrames * 95 / 100);
  EXPECT_LE(soundFrames, toneFrames);
  // The tone's frames, in order, found in the sound (within 2 LSB).
  size_t matched = 0;
  size_t j = 0;
  for (size_t i = 0; i < toneFrames && j < soundFrames; ++i) {
    const bool same = std::abs(sound[2 * j] - tone[2 * i]) <= 2 && std::abs(sound[2 * j + 1] - tone[2 * i + 1]) <= 2;
    if (same) {
      ++matched;
      ++j;
    }
  }
  EXPECT_GE(matched, toneFrames * 95 / 100) << "of " << toneFrames << " tone frames, " << soundFrames << " sounded";
}

}  // namespace
}  // namespace wux
