#pragma once

// The 30-frames-per-second clock the intro, the outro and the cinematics step their movies on:
// frame k starts at floor(k x 33.333333333333336) ms with its low three bits cleared, so frame
// times are whole multiples of 8 ms and the lengths repeat 32, 32, 32, 32, 32, 40.

#include <cstdint>

namespace kovo::states {

inline uint32_t ThirtyFrameStartMs(uint32_t frame) {
  const double start = static_cast<double>(frame) * 33.333333333333336;
  return static_cast<uint32_t>(static_cast<uint64_t>(start) & ~uint64_t{7});
}

// Frame k's length: T(k + 1) - T(k).
inline uint32_t ThirtyFrameLengthMs(uint32_t frame) {
  return ThirtyFrameStartMs(frame + 1) - ThirtyFrameStartMs(frame);
}

}  // namespace kovo::states
