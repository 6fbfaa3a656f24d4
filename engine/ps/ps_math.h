#pragma once

// The particle code's vectors and rotations are the engine's (kovo::math), with its rotation
// rule: Quat::Rotate turns a vector by conj(q) v q, about the axis by minus the angle. What stays
// here are the particle code's own numeric helpers.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/math.h"

namespace ps {

using Vec3 = kovo::math::Vec3;
using Quat = kovo::math::Quaternion;
using kovo::math::Cross;
using kovo::math::Dot;
using kovo::math::Length;
using kovo::math::LengthSquared;

inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}
inline float BitsToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// 1 / sqrt(x) by the bit-trick estimate and one Newton step.
inline float FastInverseSqrt(float x) {
  const float y0 = BitsToFloat(0x5F3759DFu - (FloatBits(x) >> 1));
  return y0 * (1.5f - 0.5f * x * y0 * y0);
}
inline Vec3 FastNormalize(const Vec3& v) { return v * FastInverseSqrt(LengthSquared(v)); }

// Bitwise equality, so that -0.0 and 0.0 differ.
inline bool SameBits(const float* a, const float* b, size_t count) {
  return std::memcmp(a, b, count * sizeof(float)) == 0;
}

// A float truncated toward zero into 32 bits; values beyond the range saturate and NaN gives 0.
inline int32_t TruncateToInt32(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483520.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace ps
