#pragma once

// Test rig of the output driver: a driver on a scripted audio device, generators with known
// output, and an allocation hook that fails chosen allocations. The tests render through the
// device's callback by hand, so nothing depends on a sound card or on timing.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux_driver_callback_source.h"
#include "libs/wux1.1/src/wux_driver_iphone_remoteio.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_minibus_system.h"
#include "host/audio_output.h"

namespace wux::testing {

// Fails allocations with a given label: the `skip` first ones pass, then `failures` fail.
struct AllocFailer {
  static std::string& Label() {
    static std::string label;
    return label;
  }
  static std::atomic<int>& Skip() {
    static std::atomic<int> skip{0};
    return skip;
  }
  static std::atomic<int>& Failures() {
    static std::atomic<int> failures{0};
    return failures;
  }
  static void* Alloc(size_t size, int, const char*, const char* label) {
    if (label && Label() == label && Failures() > 0) {
      if (Skip() > 0) {
        --Skip();
      } else {
        --Failures();
        return nullptr;
      }
    }
    return std::malloc(size);
  }
  static void Release(void* block) { std::free(block); }

  AllocFailer(const char* label, int failures, int skip = 0) {
    Label() = label;
    Skip() = skip;
    Failures() = failures;
    SetAllocHooks(&Alloc, &Release);
  }
  ~AllocFailer() {
    Failures() = 0;
    SetAllocHooks(nullptr, nullptr);
  }
};

// Adds a constant to both channels of every frame, and counts what it was asked for.
class ConstantGenerator : public DataGenerator {
 public:
  explicit ConstantGenerator(int32_t value) : value_(value) {}
  void Generate(int32_t* buffer, int frames, int) override {
    for (int i = 0; i < frames * 2; ++i) buffer[i] += value_;
    ++calls;
    frames_ += frames;
  }
  int calls = 0;
  int64_t Frames() const { return frames_; }

 private:
  int32_t value_;
  int64_t frames_ = 0;
};

// Adds f(n) to both channels of the n-th frame it ever generates.
class FunctionGenerator : public DataGenerator {
 public:
  explicit FunctionGenerator(std::function<int32_t(int64_t)> f) : f_(std::move(f)) {}
  void Generate(int32_t* buffer, int frames, int) override {
    for (int i = 0; i < frames; ++i, ++frame_) {
      const int32_t v = f_(frame_);
      buffer[2 * i] += v;
      buffer[2 * i + 1] += v;
    }
  }

 private:
  std::function<int32_t(int64_t)> f_;
  int64_t frame_ = 0;
};

// A driver on a scripted device; destroys voices, driver and bus graph in the engine's order.
class DriverRig {
 public:
  explicit DriverRig(const kovo::host::ScriptedAudioDevice::Script& script = {}) {
    auto device = std::make_unique<kovo::host::ScriptedAudioDevice>(script);
    device_ = device.get();
    driver_ = CreateDriver(std::move(device));
  }
  ~DriverRig() {
    if (!driver_) return;
    driver_->Shutdown();
    for (DriverSource* voice : voices_) driver_->DestroyDriverSource(voice);
    DestroyDriver(driver_);
    MiniBusManager::Destroy();
  }
  DriverRig(const DriverRig&) = delete;
  DriverRig& operator=(const DriverRig&) = delete;

  DriverCallback& Driver() { return *driver_; }
  kovo::host::ScriptedAudioDevice& Device() { return *device_; }
  MiniBusManager& Buses() { return *MiniBusManager::GetInstance(); }

  // One device callback of `frames` frames; empty when the device did not call back. The buffer
  // starts filled with a pattern, so untouched output shows.
  std::vector<int16_t> Render(int frames = 1024) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2u, kPattern);
    if (!device_->Render(out.data(), frames)) return {};
    return out;
  }

  // A voice made by the driver (kept for the teardown), formatted and attached to `bus`.
  DriverCallbackSource* NewVoice(int channels, int rate = 44100, int buffers = 4, const char* bus = "MASTER") {
    auto* voice = static_cast<DriverCallbackSource*>(driver_->CreateDriverSource());
    if (!voice) return nullptr;
    voices_.push_back(voice);
    DriverFormat format;
    format.channels = channels;
    format.sampleRate = rate;
    DriverBufferOptions options;
    options.count = buffers;
    voice->SetFormat(format, options);
    voice->AttachToBus(0, bus);
    return voice;
  }
  void DestroyVoice(DriverSource* voice) {
    for (size_t i = 0; i < voices_.size(); ++i) {
      if (voices_[i] == voice) voices_.erase(voices_.begin() + static_cast<long>(i));
    }
    driver_->DestroyDriverSource(voice);
  }

  static constexpr int16_t kPattern = 0x5555;

 private:
  kovo::host::ScriptedAudioDevice* device_ = nullptr;
  DriverCallback* driver_ = nullptr;
  std::vector<DriverSource*> voices_;
};

}  // namespace wux::testing
