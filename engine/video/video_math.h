#pragma once

// The small value types of the video layer: 3-vectors and 4x4 matrices stored row after row with
// the translation in elements 12 to 14 (points are row vectors).

#include <cstring>

namespace kovo::video {

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static Matrix4 Identity() { return Matrix4(); }
  bool operator==(const Matrix4& other) const { return std::memcmp(m, other.m, sizeof(m)) == 0; }
};

}  // namespace kovo::video
