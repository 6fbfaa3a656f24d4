#pragma once

// The small vector and quaternion arithmetic of the particle code. Quaternions are stored
// (x, y, z, w). Rotate turns a vector by the inverse of the quaternion (about its axis by minus its
// angle, right-hand rule) and Unrotate by the quaternion itself, so that Unrotate undoes Rotate.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ps {

// A 3-vector of floats.
struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Vec3() = default;
  constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3& operator+=(const Vec3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
};

// A rotation quaternion (x, y, z, w).
struct Quat {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  Quat() = default;
  constexpr Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSquared(const Vec3& v) { return Dot(v, v); }
inline float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }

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

// v / |v| with the exact square root; v itself when its length is at most 2^-23.
inline Vec3 SafeNormalize(const Vec3& v) {
  const float length = Length(v);
  return length > 1.1920929e-7f ? v * (1.0f / length) : v;
}

// v + 2w (v x u) + 2 ((v x u) x u), u the vector part of q.
inline Vec3 Rotate(const Quat& q, const Vec3& v) {
  const Vec3 u(q.x, q.y, q.z);
  const Vec3 t = Cross(v, u);
  return v + t * (2.0f * q.w) + Cross(t, u) * 2.0f;
}

// v + 2w (u x v) + 2 (u x (u x v)).
inline Vec3 Unrotate(const Quat& q, const Vec3& v) {
  const Vec3 u(q.x, q.y, q.z);
  const Vec3 t = Cross(u, v);
  return v + t * (2.0f * q.w) + Cross(u, t) * 2.0f;
}

// The quaternion of the half-angle construction about a unit axis.
inline Quat AxisAngle(const Vec3& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// A local rotation l placed in a frame rotated by s.
inline Quat Compose(const Quat& l, const Quat& s) {
  return {l.x * s.w + l.w * s.x + l.y * s.z - l.z * s.y, l.y * s.w + l.w * s.y + l.z * s.x - l.x * s.z,
          l.z * s.w + l.w * s.z + l.x * s.y - l.y * s.x, l.w * s.w - l.x * s.x - l.y * s.y - l.z * s.z};
}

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
