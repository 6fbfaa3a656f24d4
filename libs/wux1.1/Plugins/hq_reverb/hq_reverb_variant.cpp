/*
 * Holds the reverb's control side: presets become fades, and fades become the coefficients a block
 * is rendered with. LoadBank replaces the bank, SetPreset or ApplyPreset gives every parameter a
 * new target, and Process advances the fades by one block before rendering. Configure supplies the
 * sample rate and the delay lines, without which the fades do not advance. The mutex guards the
 * bank, the fades and the rate, while the tail level is an atomic used without it.
 */
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "libs/wux1.1/src/wux_json_writer.h"

namespace wux {
namespace {

// -1 leaves the choice to the build; 0 or 1 overrides it.
std::atomic<int32_t> g_forcedVectorUnit{-1};

// Density and the delays reshape the network: they move slowly, seconds per unit of change.
constexpr float kDensitySecondsPerUnit = 50.0f;
// A delay change of 0.01 s takes at least 2 s, so the tap slides by no more than 5 ms per second.
constexpr float kDelaySecondsPerSecond = 200.0f;

// The tail lasts this long beyond the decay time, as a factor and an offset in seconds.
constexpr float kTailDecayFactor = 1.6f;
// The default decay time of 1.49 s gives 1.49 * 1.6 + 0.5 = 2.884 s.
constexpr float kTailExtraSeconds = 0.5f;

}  // namespace

bool HasVectorUnit() {
  const int32_t forced = g_forcedVectorUnit.load();
  if (forced >= 0) return forced != 0;
#if defined(__SSE2__) || defined(__ARM_NEON)
  static const bool answer = true;
#else
  static const bool answer = false;
#endif
  return answer;
}

// Any positive answer is stored as 1 and any negative one as -1.
void ForceVectorUnit(int32_t answer) { g_forcedVectorUnit.store(answer < 0 ? -1 : answer != 0); }

const char* HqReverbVector::Name() const {
#if defined(__ARM_NEON)
  return "NEON";
#elif defined(__SSE2__)
  return "SSE2";
#else
  return "C4";
#endif
}

HqReverbVariant::HqReverbVariant() {
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) {
    params_[i].start = params_[i].target = HqReverbParamDefault(i);
  }
}

int32_t HqReverbVariant::Configure(float sampleRate, int32_t channels, int32_t flag) {
  // The rate divides the filter frequency and the block time, and sizes the lines.
  if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return 0;
  {
    // The rate is stored before the channel check, so a refused layout still changes it. Marking
    // the coefficients stale makes the next block derive them again even when nothing fades.
    MutexLock lock(mutex_);
    sampleRate_ = sampleRate;
    coefficientsStale_ = true;
  }
  if (channels != 2 || flag != 0) return 0;
  return AllocateLines(sampleRate) ? 1 : 0;
}

void HqReverbVariant::StepParameters(int32_t frames) {
  MutexLock lock(mutex_);
  // These four stand for all fourteen. A preset restarts every fade together, diffusion runs for
  // the plain fade time like the rest, and only density and the delays can run longer.
  const bool moving = !params_[kDensity].done || !params_[kDiffusion].done || !params_[kEarlyReflectionDelay].done ||
                      !params_[kLateReverbDelay].done;
  const float blockTime = static_cast<float>(frames) / sampleRate_;
  if (moving) {
    // A fade that finishes here still counts as moving for this block, so the coefficients are
    // derived once more from its end value. A fade of zero length finishes on its first block in
    // the same way.
    for (FadedParam& p : params_) {
      if (p.elapsed < p.duration) p.elapsed += blockTime;
      if (p.elapsed >= p.duration) p.done = true;
    }
  }
  float current[kHqReverbParamCount];
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) current[i] = params_[i].Current();
  if (moving || coefficientsStale_) {
    coefficients_ = ComputeHqReverbCoefficients(current, sampleRate_);
    coefficientsStale_ = false;
  }
  const float decay = current[kDecayTime];
  const float tailSeconds = decay > 0.0f ? decay * kTailDecayFactor + kTailExtraSeconds : kTailExtraSeconds;
  const float tail = tail_.load(std::memory_order_relaxed);
  // Activity sets 2, which drops to 1 on the next block and then falls linearly to 0. With a 2.884
  // s tail, a block of 0.01 s takes off about 0.0035.
  tail_.store(tail > 1.0f ? 1.0f : std::max(0.0f, tail - blockTime / tailSeconds), std::memory_order_relaxed);
}

void HqReverbVariant::Process(const int32_t* input, int32_t* output, int32_t frames) {
  if (!input || !output || frames <= 0) return;
  if (HasLines()) StepParameters(frames);
  // The mutex was released when StepParameters returned, so threads setting presets do not wait
  // for the rendering.
  Render(coefficients_, input, output, frames);
}

// A value of 1 restarts the tail; other values only ask whether some of it is left.
int32_t HqReverbVariant::Activity(int32_t value) {
  if (value == 1) {
    tail_.store(2.0f, std::memory_order_relaxed);
    return 1;
  }
  return GetTail() > 0.0f ? 1 : 0;
}

bool HqReverbVariant::LoadBank(const char* fileName) {
  HqReverbBank loaded;
  const bool ok = loaded.Load(fileName);
  // The file is read before the lock is taken. The lock is also released before the local bank,
  // now holding the old presets, is destroyed. A failed load swaps in an empty bank.
  MutexLock lock(mutex_);
  bank_.Swap(loaded);
  return ok;
}

bool HqReverbVariant::SetPreset(const char* name, float fadeSeconds) {
  HqReverbPreset preset;
  MutexLock lock(mutex_);
  // When the name is not found, the preset holds the defaults, and these are applied with the same
  // fade.
  const bool found = bank_.Find(name, &preset);
  ApplyPresetLocked(preset, fadeSeconds);
  return found;
}

void HqReverbVariant::ApplyPreset(const HqReverbPreset& preset, float fadeSeconds) {
  MutexLock lock(mutex_);
  ApplyPresetLocked(preset, fadeSeconds);
}

void HqReverbVariant::ApplyPresetLocked(const HqReverbPreset& preset, float fadeSeconds) {
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) {
    FadedParam& p = params_[i];
    const float value = preset.values[i];
    if (fadeSeconds > 0.0f) {
      float duration = fadeSeconds;
      const float change = std::fabs(p.target - value);
      // A density change of 0.5 takes at least 25 s, however short the requested fade.
      if (i == kDensity) duration = std::max(duration, kDensitySecondsPerUnit * change);
      if (i == kEarlyReflectionDelay || i == kLateReverbDelay) {
        duration = std::max(duration, kDelaySecondsPerSecond * change);
      }
      // Must come before the target, duration and elapsed time are overwritten, so that a fade
      // interrupted midway continues from the value it had reached.
      p.start = p.Current();
      p.duration = duration;
    } else {
      p.start = value;
      p.duration = 0.0f;
    }
    p.target = value;
    p.elapsed = 0.0f;
    // Cleared even for an immediate change, since this is what makes the next block recompute the
    // coefficients.
    p.done = false;
  }
}

FadedParam HqReverbVariant::GetParam(int32_t param) {
  MutexLock lock(mutex_);
  return param >= 0 && param < kHqReverbParamCount ? params_[param] : FadedParam();
}

int32_t HqReverbVariant::GetPresetCount() {
  MutexLock lock(mutex_);
  return bank_.GetPresetCount();
}

// The pointer leads into the bank, so it must not be kept across a LoadBank, which frees that
// storage.
const char* HqReverbVariant::GetSelectedName() {
  MutexLock lock(mutex_);
  const HqReverbPreset* preset = bank_.GetPreset(bank_.GetSelected());
  return preset ? preset->name : "";
}

const char* HqReverbVariant::GetFileName() {
  MutexLock lock(mutex_);
  return bank_.GetFileName() ? bank_.GetFileName() : "";
}

int32_t HqReverbVariant::DebugDump(JsonWriter* writer) {
  if (!writer) return -1;
  // Held for the whole dump, so the preset name and the values belong to the same moment.
  MutexLock lock(mutex_);
  const HqReverbPreset* preset = bank_.GetPreset(bank_.GetSelected());
  writer->BeginObject();
  writer->WriteStringValue("type", "hq_reverb");
  writer->WriteStringValue("version", Name());
  writer->WriteStringValue("preset", preset ? preset->name : "user_defined");
  writer->WriteStringValue("fxb_filename", bank_.GetFileName() ? bank_.GetFileName() : "none");
  writer->BeginObject("parameters");
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) {
    const std::string name = HqReverbParamName(i);
    const float current = params_[i].Current();
    writer->WriteFloat((name + "_current").c_str(), &current);
    writer->WriteFloat((name + "_target").c_str(), &params_[i].target);
  }
  writer->End();
  writer->End();
  return 0;
}

}  // namespace wux
