#pragma once

// A fresh engine per test on the offline driver, with no threads: the test runs the ticks with its
// own dt, and the clock of the emitter thread's step is the test's.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/offline_driver.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux::testing {

// Interleaved 16-bit PCM of a constant value.
inline std::vector<int16_t> ConstantPcm(int32_t frames, int32_t channels, int16_t value) {
  return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

// Interleaved 16-bit PCM whose samples count up (each sample tells where it came from).
inline std::vector<int16_t> RampPcm(int32_t frames, int32_t channels) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7) % 30011 - 15000);
  return pcm;
}

inline bool WritePcm(const std::string& path, const std::vector<int16_t>& pcm) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  return static_cast<bool>(out);
}

inline std::vector<int16_t> ReadPcm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// Holds the emitter map's read lock, as the facade does around a lookup.
class ReadGuardForTest {
 public:
  explicit ReadGuardForTest(WuxEngineCore* engine) : lock_(engine->Internal()->emitterLock) { lock_.ReadLock(); }
  ~ReadGuardForTest() { lock_.ReadUnlock(); }

 private:
  RWLock& lock_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WuxEngine::ReleaseEngine();
    engine = WuxEngineCore::Get();
    ASSERT_NE(engine, nullptr);
    engine->SetClock(&EngineTest::Now, this);
    ASSERT_TRUE(engine->InitializeWithDriver(&driver, false));
  }
  void TearDown() override { WuxEngine::ReleaseEngine(); }

  static double Now(void* self) { return static_cast<EngineTest*>(self)->now; }

  // A raw sound in memory (the engine copies nothing: the vector must outlive the source).
  DataHandle LoadMemory(const std::vector<int16_t>& pcm, int32_t channels, int32_t rate, int32_t group = 0) {
    MemoryBufferDescriptor descriptor;
    descriptor.data = pcm.data();
    descriptor.size = static_cast<int32_t>(pcm.size() * 2);
    descriptor.copy = true;
    AudioFormat format{channels, rate, 16, static_cast<int32_t>(pcm.size() / channels)};
    return engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &format, group);
  }

  DataHandle LoadFile(const std::string& path, int32_t channels, int32_t rate, int32_t frames) {
    AudioFormat format{channels, rate, 16, frames};
    return engine->LoadDataSource(kStreamCFile, path.c_str(), kDecoderRaw, &format, 0);
  }

  EmitterHandle Create(const DataHandle& source, const EmitterParams& params = EmitterParams(),
                       const EmitterOptions& options = EmitterOptions()) {
    return engine->CreateEmitterFor(source, params, options);
  }

  // One emitter tick of dt seconds, then that many frames rendered and kept.
  void Tick(float dt = 0.066f, int32_t rate = 44100) {
    engine->UpdateSources();
    engine->UpdateEmitters(dt);
    const auto frames = static_cast<int32_t>(dt * rate);
    std::vector<int32_t> out = driver.Render(frames);
    rendered.insert(rendered.end(), out.begin(), out.end());
  }

  OfflineSource* SourceOf(size_t index = 0) { return index < driver.sources.size() ? driver.sources[index] : nullptr; }

  OfflineDriver driver;
  WuxEngineCore* engine = nullptr;
  double now = 100.0;
  std::vector<int32_t> rendered;
  TestDir dir;
};

}  // namespace wux::testing
