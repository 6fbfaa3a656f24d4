#pragma once

// Helpers of the reverb's tests: presets built field by field, and rendering of whole signals
// through a variant in the mixer's way (128-frame blocks, output over the input).

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"

namespace wux::testing {

// The defaults with some fields changed.
inline HqReverbPreset PresetWith(std::initializer_list<std::pair<HqReverbParam, float>> fields) {
  HqReverbPreset preset;
  for (const auto& [param, value] : fields) preset.values[param] = value;
  return preset;
}

// Renders interleaved stereo `signal` in blocks of `block` frames, in place as the mixer does.
inline std::vector<int32_t> Render(HqReverbVariant& reverb, std::vector<int32_t> signal, int32_t block = 128) {
  const int32_t frames = static_cast<int32_t>(signal.size() / 2);
  for (int32_t done = 0; done < frames; done += block) {
    const int32_t n = std::min(block, frames - done);
    reverb.Process(signal.data() + 2 * done, signal.data() + 2 * done, n);
  }
  return signal;
}

// A stereo impulse of `amplitude` on both channels at frame 0, then silence.
inline std::vector<int32_t> Impulse(int32_t frames, int32_t amplitude) {
  std::vector<int32_t> signal(2 * static_cast<size_t>(frames), 0);
  signal[0] = signal[1] = amplitude;
  return signal;
}

// Deterministic noise in [-amplitude, amplitude] (a 64-bit LCG).
inline std::vector<int32_t> Noise(int32_t frames, int64_t amplitude, uint64_t seed = 1) {
  std::vector<int32_t> signal(2 * static_cast<size_t>(frames));
  for (int32_t& s : signal) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const int64_t unit = static_cast<int64_t>(seed >> 33) - (int64_t{1} << 30);  // about +-2^30
    s = static_cast<int32_t>(unit * amplitude / (int64_t{1} << 30));
  }
  return signal;
}

}  // namespace wux::testing
