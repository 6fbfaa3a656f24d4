#pragma once

// Key splines over floats, vectors and rotations: keys at integer times in ascending order,
// evaluated at any time with one of five interpolation modes.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"

namespace kovo::ext {

// The level data's interpolation modes.
enum SplineMode : uint8_t {
  kSplineNearest = 0,
  kSplineLinear = 1,  // slerp for rotations
  kSplineCubic = 2,
  kSplineCatmullRom = 3,  // SQUAD for rotations
  kSplineKochanekBartels = 4,
};

template <typename T>
class KeySpline {
 public:
  struct Key {
    T value{};
    int32_t time = 0;
    float tension = 0.0f;
    float bias = 0.0f;
  };

  explicit KeySpline(uint8_t mode = kSplineLinear) : m_mode(mode) {}
  virtual ~KeySpline() = default;

  // Inserts a key in time order, after any key of the same time: two keys of one time make a
  // step, the curve reaching the first and leaving from the second.
  void AddKey(const T& value, int32_t time, float tension = 0.0f, float bias = 0.0f) {
    auto at = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                               [](int32_t t, const Key& key) { return t < key.time; });
    m_keys.insert(at, Key{value, time, tension, bias});
  }

  void SetMode(uint8_t mode) { m_mode = mode; }
  uint8_t GetMode() const { return m_mode; }
  const std::vector<Key>& GetKeys() const { return m_keys; }
  void Clear() { m_keys.clear(); }

  // Zero (the identity rotation) without keys; the end keys' values outside their times.
  virtual T Evaluate(int32_t time) const;

 private:
  std::vector<Key> m_keys;
  uint8_t m_mode;
};

template <typename T>
T KeySpline<T>::Evaluate(int32_t time) const {
  if (m_keys.empty()) return T{};
  if (m_keys.size() == 1 || time <= m_keys.front().time) return m_keys.front().value;
  if (time >= m_keys.back().time) return m_keys.back().value;

  const auto second = std::lower_bound(m_keys.begin(), m_keys.end(), time,
                                       [](const Key& key, int32_t t) { return key.time < t; });
  const size_t i2 = static_cast<size_t>(second - m_keys.begin());
  const size_t i1 = i2 - 1;
  const size_t i0 = i1 == 0 ? i1 : i1 - 1;
  const size_t i3 = i2 + 1 == m_keys.size() ? i2 : i2 + 1;
  const Key& k0 = m_keys[i0];
  const Key& k1 = m_keys[i1];
  const Key& k2 = m_keys[i2];
  const Key& k3 = m_keys[i3];
  // The first key not before the time follows one before it, so delta > 0; differences in 64
  // bits cannot overflow.
  const float delta = static_cast<float>(int64_t{k2.time} - k1.time);
  const float u = static_cast<float>(int64_t{time} - k1.time) / delta;
  const T& p0 = k0.value;
  const T& p1 = k1.value;
  const T& p2 = k2.value;
  const T& p3 = k3.value;

  switch (m_mode) {
    case kSplineNearest:
      return int64_t{time} - k1.time < int64_t{k2.time} - time ? p1 : p2;
    case kSplineLinear:
      if constexpr (std::is_same_v<T, math::Quaternion>) {
        return math::Quaternion::Slerp(p1, p2, u);
      } else {
        return p1 + (p2 - p1) * u;
      }
    case kSplineCubic: {
      const T a0 = p3 - p2 - p0 + p1;
      return p1 + (p2 - p0) * u + (p0 - p1 - a0) * (u * u) + a0 * (u * u * u);
    }
    case kSplineCatmullRom:
      if constexpr (std::is_same_v<T, math::Quaternion>) {
        const math::Quaternion q0 = p0;
        const math::Quaternion q1 = math::Dot(q0, p1) < 0.0f ? -p1 : p1;
        const math::Quaternion q2 = math::Dot(q1, p2) < 0.0f ? -p2 : p2;
        const math::Quaternion q3 = math::Dot(q2, p3) < 0.0f ? -p3 : p3;
        const math::Quaternion a = math::Quaternion::SquadControlPoint(q0, q1, q2);
        const math::Quaternion b = math::Quaternion::SquadControlPoint(q1, q2, q3);
        return math::Quaternion::Squad(q1, a, b, q2, u);
      } else {
        return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * (u * u) +
                (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * (u * u * u)) *
               0.5f;
      }
    case kSplineKochanekBartels: {
      const float tension = k1.tension + (k2.tension - k1.tension) * u;
      const float bias = k1.bias + (k2.bias - k1.bias) * u;
      const float o = 1.0f - tension;
      const float before = static_cast<float>(int64_t{k1.time} - k0.time);
      const float after = static_cast<float>(int64_t{k3.time} - k2.time);
      const T t1 = ((p1 - p0) * (o * (1.0f + bias)) + (p2 - p1) * (o * (1.0f - bias))) *
                   ((delta + before) / (4.0f * delta));
      const T t2 = ((p2 - p1) * (o * (1.0f + bias)) + (p3 - p2) * (o * (1.0f - bias))) *
                   ((delta + after) / (4.0f * delta));
      const float u2 = u * u;
      const float u3 = u2 * u;
      return p1 * (2.0f * u3 - 3.0f * u2 + 1.0f) + t1 * (u3 - 2.0f * u2 + u) + p2 * (3.0f * u2 - 2.0f * u3) +
             t2 * (u3 - u2);
    }
    default:
      return T{};
  }
}

// The key splines of the level data's points and rotations.
using Vec3Spline = KeySpline<math::Vec3>;
using QuatSpline = KeySpline<math::Quaternion>;

}  // namespace kovo::ext
