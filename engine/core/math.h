#pragma once

// The engine's vector, rotation and matrix types, shared by every layer.
//
// The world is Z-up. Matrices are 4x4 floats stored row after row; points are row vectors
// multiplied on the left (p' = p * M), so the translation sits in elements 12 to 14 and a world
// matrix is local * parent. A quaternion (x, y, z, w) turns a vector v into conj(q) v q, which
// makes the Hamilton product a (x) b turn by a first and then by b; Quaternion::Multiply (a, b)
// is therefore b (x) a, the rotation that applies b first and then a.

#include <cmath>
#include <cstring>

namespace kovo::math {

// 2^-23: the float tolerance of the nearly-equal rule and of the zero-length tests.
inline constexpr float kFloatEpsilon = 1.1920929e-07f;
// 2^-52: the tolerance of the double-precision zero tests (matrix determinant, line length).
inline constexpr double kDoubleEpsilon = 2.220446049250313e-16;
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kHalfPi = 1.5707964f;

// The tolerance by which a and b may differ and still count as equal: 2^-23 times the larger
// magnitude when that is above 1, else 2^-23.
inline float NearlyEqualTolerance(float a, float b) {
  const float larger = std::fmax(std::fabs(a), std::fabs(b));
  return larger > 1.0f ? kFloatEpsilon * larger : kFloatEpsilon;
}
inline bool NearlyEqual(float a, float b) { return std::fabs(a - b) <= NearlyEqualTolerance(a, b); }

// Easing curves over t in [0, 1].
inline float EaseOutQuad(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }
inline float EaseInOutQuad(float t) {
  const float u = 2.0f * t;
  return u < 1.0f ? 0.5f * u * u : -0.5f * ((u - 2.0f) * (u - 2.0f) - 2.0f);
}
// 1 - (1 - t)^8: the strong ease-out of the rotation and eased-value transitions.
inline float EaseOutPow8(float t) {
  const float d = 1.0f - t;
  const float d2 = d * d;
  const float d4 = d2 * d2;
  return 1.0f - d4 * d4;
}

// A point or direction of three floats.
struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;

  Vec3() = default;
  constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  // The world axes.
  static const Vec3 Right;    // (-1, 0, 0)
  static const Vec3 Up;       // (0, 0, 1)
  static const Vec3 Forward;  // (0, -1, 0): where a camera with the identity rotation looks
  static const Vec3 Zero;

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator-=(const Vec3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vec3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  // Exact comparison; see NearlyEqual for the tolerant one.
  constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vec3& o) const { return !(*this == o); }

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }
  // Divides the vector by its length and returns that length; a vector of length at most 2^-23
  // is left unchanged.
  float Normalize();
  // The unit vector, or the vector itself when its length is at most 2^-23.
  Vec3 Normalized() const;

  const float* Data() const { return &x; }
  float* Data() { return &x; }
};

inline constexpr Vec3 Vec3::Right{-1.0f, 0.0f, 0.0f};
inline constexpr Vec3 Vec3::Up{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 Vec3::Forward{0.0f, -1.0f, 0.0f};
inline constexpr Vec3 Vec3::Zero{0.0f, 0.0f, 0.0f};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }
constexpr float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSquared(const Vec3& v) { return v.LengthSquared(); }
inline float Length(const Vec3& v) { return v.Length(); }
inline float Distance(const Vec3& a, const Vec3& b) { return (b - a).Length(); }
constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
// Component-wise nearly-equal rule.
inline bool NearlyEqual(const Vec3& a, const Vec3& b) {
  return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z);
}

// A segment from start to end.
struct Line3 {
  Vec3 start, end;
  // The unit vector from start to end, computed in double precision; a difference no longer than
  // 2^-52 comes back unnormalised.
  Vec3 GetDirection() const;
};

struct Matrix4;

// A rotation quaternion (x, y, z, w); the default is the identity (0, 0, 0, 1).
struct Quaternion {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

  Quaternion() = default;
  constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  static constexpr Quaternion Identity() { return {}; }

  constexpr bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  constexpr bool operator!=(const Quaternion& o) const { return !(*this == o); }
  constexpr Quaternion operator+(const Quaternion& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  constexpr Quaternion operator-(const Quaternion& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
  constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
  constexpr Quaternion operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
  constexpr Vec3 Axis() const { return {x, y, z}; }

  float Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  // Scales to unit length; a quaternion of length at most 2^-23 is left unchanged.
  void Normalize();
  static Quaternion Normalized(const Quaternion& q);
  static constexpr Quaternion Conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
  // The conjugate divided by the squared length; a zero quaternion gives the identity.
  static Quaternion Inverse(const Quaternion& q);

  // The rotation that applies b first and then a (the Hamilton product b (x) a).
  static Quaternion Multiply(const Quaternion& a, const Quaternion& b);
  // v turned by q: v + 2w (v x u) + 2 ((v x u) x u) with u = (x, y, z), that is conj(q) v q.
  static Vec3 Rotate(const Quaternion& q, const Vec3& v);
  static void RotateVector(Vec3* out, const Quaternion& q, const Vec3& v) { *out = Rotate(q, v); }

  // Half-angle construction about a unit axis; Rotate then turns by minus the angle about it
  // (right-hand rule).
  static Quaternion FromAxisAngle(const Vec3& axis, float angle);
  // The angle (2 acos w, w clamped to [-1, 1]) and the unit axis; the axis is (x, y, z) unchanged
  // when sin of the half angle is below 2^-23.
  static void ToAxisAngle(const Quaternion& q, float* angle, Vec3* axis);

  // The rotation FromAxisAngle (x axis, ax), then the y one by ay, then the z one by az (radians):
  // Multiply (z, Multiply (y, x)), built directly from the half angles.
  static Quaternion FromEuler(float ax, float ay, float az);
  static Quaternion FromEuler(const Vec3& angles) { return FromEuler(angles.x, angles.y, angles.z); }
  // The inverse of FromEuler as angles (x, y, z); where the middle term reaches +-0.9999 the
  // middle angle is +-pi/2 and the third 0.
  static Vec3 ToEulerClamped(const Quaternion& q);
  // The heading split: the angles of Multiply (z (a), Multiply (x (b), y (c))), each factor made by
  // FromAxisAngle, so that a is the heading about the up axis. Where the x term reaches +-1, b is
  // +-pi/2, a is 0 and c carries the rest of the turn.
  static void ToEuler(const Quaternion& q, float* a, float* b, float* c);

  // The shortest-arc rotation that Rotate uses to turn the unit direction from onto the unit
  // direction to. Opposite directions turn half a turn about an axis square to from.
  static Quaternion FromTo(const Vec3& from, const Vec3& to);

  // The quaternion of a 3x3 rotation matrix stored row after row (m[i][j] at 3i + j): the trace
  // method with the largest-diagonal fallback.
  static Quaternion FromMatrix(const float m[9]);
  // The same for the upper-left 3x3 block of a row-major 4x4 matrix.
  static Quaternion FromMatrix(const Matrix4& matrix);

  // Interpolation from a (t = 0) to b (t = 1): linear without normalising when dot(a, b) > 0.998,
  // the great arc down to 0, the shorter arc for negative dot products, and for nearly opposite
  // rotations (dot <= -0.9999) a below t = 0.5 and b from there on.
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  // Spherical quadrangle interpolation of q1, q2 with inner control points a1, a2; no shorter-arc
  // flipping and no normalisation.
  static Quaternion Squad(const Quaternion& q1, const Quaternion& a1, const Quaternion& a2, const Quaternion& q2,
                          float s);
  // The inner squad control quaternion at current, between previous and next.
  static Quaternion SquadControlPoint(const Quaternion& previous, const Quaternion& current, const Quaternion& next);
};

// The four-component dot product.
constexpr float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Component-wise nearly-equal rule.
inline bool NearlyEqual(const Quaternion& a, const Quaternion& b) {
  return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y) && NearlyEqual(a.z, b.z) && NearlyEqual(a.w, b.w);
}

// A 4x4 float matrix stored row after row, translation in elements 12 to 14; the default is the
// identity.
struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4 Identity() { return Matrix4(); }
  // Bitwise comparison, so that -0.0 and 0.0 differ.
  bool operator==(const Matrix4& other) const { return std::memcmp(m, other.m, sizeof(m)) == 0; }
  bool operator!=(const Matrix4& other) const { return !(*this == other); }
  float& At(int row, int column) { return m[row * 4 + column]; }
  float At(int row, int column) const { return m[row * 4 + column]; }

  // a * b: the transform that applies a first and then b.
  static Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
  Matrix4 operator*(const Matrix4& b) const { return Multiply(*this, b); }
  static Matrix4 Transpose(const Matrix4& a);

  // Inverts in place by cofactors with the determinant in double precision. A matrix whose
  // |determinant| is at most 2^-52 is left unchanged and the result is false.
  bool Invert();
  // The inverse, or the matrix itself when it cannot be inverted.
  static Matrix4 Inverse(const Matrix4& a);

  // p * M with w = 1: the point moved by the translation.
  Vec3 TransformPoint(const Vec3& p) const;
  // d * M with w = 0: the direction, translation ignored.
  Vec3 TransformVector(const Vec3& d) const;

  Vec3 GetTranslation() const { return {m[12], m[13], m[14]}; }
  void SetTranslation(const Vec3& t) {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
  }

  // The rotation matrix of a unit quaternion (not normalised first), zero translation, so that
  // TransformVector (v) equals Quaternion::Rotate (q, v).
  static Matrix4 FromQuaternion(const Quaternion& q);
  static Matrix4 FromTranslation(const Vec3& t);
  static Matrix4 FromScale(const Vec3& s);
  // Scale first, then rotation, then translation.
  static Matrix4 FromTransform(const Vec3& translation, const Quaternion& rotation,
                               const Vec3& scale = Vec3(1.0f, 1.0f, 1.0f));
};

}  // namespace kovo::math
