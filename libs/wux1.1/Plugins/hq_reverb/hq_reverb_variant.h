#pragma once

// One implementation of the reverb as a bus effect: its faded parameters, its preset bank and its
// delay network. The portable variant runs 32-bit lines; the vector variant 16-bit lines through
// vector kernels. The game thread loads banks and sets presets, the audio thread configures and
// processes; the mutex guards the parameters and the bank, the per-sample work runs without it.

#include <atomic>
#include <cstdint>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_network.h"
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_preset.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"

namespace wux {

// A parameter moving linearly from its start to its target over its duration.
struct FadedParam {
  float start = 0.0f;
  float target = 0.0f;
  float elapsed = 0.0f;   // seconds
  float duration = 0.0f;  // seconds
  bool done = false;

  float Current() const {
    return elapsed < duration && duration > 0.0f ? start + elapsed * (target - start) / duration : target;
  }
};

// The frames handed to a variant at once: a fade advances at least every block.
inline constexpr int32_t kHqReverbBlockFrames = 128;

class HqReverbVariant : public BusEffect {
 public:
  HqReverbVariant();
  ~HqReverbVariant() override = default;
  HqReverbVariant(const HqReverbVariant&) = delete;
  HqReverbVariant& operator=(const HqReverbVariant&) = delete;

  // Stores the rate; with 2 channels and flag 0 sizes the delay lines and answers 1. A rate that
  // is not positive is refused (0, nothing stored).
  int32_t Configure(float sampleRate, int32_t channels, int32_t flag) override;
  // One block of at most kHqReverbBlockFrames frames; the output replaces the input (the buffers
  // may be the same).
  void Process(const int32_t* input, int32_t* output, int32_t frames) override;
  // 1 marks input as present; any other value answers whether the tail still sounds.
  int32_t Activity(int32_t value) override;
  // The variant, preset, bank file and every parameter's current and target value; -1 without a
  // writer.
  int32_t DebugDump(JsonWriter* writer) override;

  // Reads the bank file (aside, then swapped in); false, with an empty bank, when it fails.
  bool LoadBank(const char* fileName);
  // Finds the preset ignoring case and fades to it; an unknown name fades to the defaults and
  // answers false.
  bool SetPreset(const char* name, float fadeSeconds);
  // Fades every parameter to the preset's values over `fadeSeconds` (0 or less: at the next block).
  void ApplyPreset(const HqReverbPreset& preset, float fadeSeconds);

  // The version text of the debug dump.
  virtual const char* Name() const = 0;
  virtual bool HasLines() const = 0;
  virtual int32_t LineSize(int32_t line) const = 0;

  // Snapshots for tests and tools (taken under the mutex).
  FadedParam GetParam(int32_t param);
  int32_t GetPresetCount();
  const char* GetSelectedName();  // "" when none; valid until the next LoadBank
  const char* GetFileName();      // "" when none; valid until the next LoadBank
  // The coefficients and tail of the last processed block; audio thread.
  const HqReverbCoefficients& GetCoefficients() const { return coefficients_; }
  float GetTail() const { return tail_.load(std::memory_order_relaxed); }

 protected:
  virtual bool AllocateLines(float sampleRate) = 0;
  virtual void Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames) = 0;

 private:
  // Advances the fades by one block and recomputes the coefficients while anything moves.
  void StepParameters(int32_t frames);
  void ApplyPresetLocked(const HqReverbPreset& preset, float fadeSeconds);

  Mutex mutex_;
  FadedParam params_[kHqReverbParamCount];
  HqReverbBank bank_;
  bool coefficientsStale_ = true;  // the rate changed since they were made
  HqReverbCoefficients coefficients_;
  std::atomic<float> tail_{0.0f};
};

// 32-bit lines with power-of-two masks; clears its output until configured.
class HqReverbPortable final : public HqReverbVariant {
 public:
  const char* Name() const override { return "C"; }
  bool HasLines() const override { return network_.HasLines(); }
  int32_t LineSize(int32_t line) const override { return network_.LineSize(line); }

 protected:
  bool AllocateLines(float sampleRate) override { return network_.Allocate(sampleRate); }
  void Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames) override {
    network_.Render(c, input, output, frames);
  }

 private:
  PortableNetwork network_;
};

// 16-bit lines through the vector kernels; passes its input through until configured.
class HqReverbVector final : public HqReverbVariant {
 public:
  const char* Name() const override;
  bool HasLines() const override { return network_.HasLines(); }
  int32_t LineSize(int32_t line) const override { return network_.LineSize(line); }

 protected:
  bool AllocateLines(float sampleRate) override { return network_.Allocate(sampleRate); }
  void Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames) override {
    network_.Render(c, input, output, frames);
  }

 private:
  VectorNetwork network_;
};

// Whether the vector code paths are used: decided and cached by the first call (true where the
// processor has SSE2 or NEON), unless a test forced an answer.
bool HasVectorUnit();
// Forces HasVectorUnit's answer (0 or 1) for reverbs made from now on; -1 restores detection.
void ForceVectorUnit(int32_t answer);

}  // namespace wux
