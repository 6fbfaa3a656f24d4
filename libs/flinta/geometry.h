#pragma once

// The player's 2D value types (points, rectangles, affine matrices, colour transforms, colours)
// and the small 3D kit of clips with 3D data. Every operation that stores a float into a matrix,
// colour transform or rectangle stores a non-finite result (infinity, NaN) as 0.

#include <cmath>
#include <cstdint>

namespace flinta {

// x when finite, else 0.
inline float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

struct Point {
  float x = 0;
  float y = 0;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Matrix;

// In pixels.
struct Rect {
  float x_min = 0;
  float x_max = 0;
  float y_min = 0;
  float y_max = 0;

  // The bounding box of this rectangle's four corners mapped by m.
  Rect transformedBounds(const Matrix& m) const;
  void setInterpolated(const Rect& a, const Rect& b, float t);
  bool operator==(const Rect& other) const = default;
};

// Rows [a, b, tx] and [c, d, ty]: (x, y) maps to (a x + b y + tx, c x + d y + ty).
struct Matrix {
  float m[2][3] = {{1, 0, 0}, {0, 1, 0}};

  static Matrix identity() { return Matrix(); }
  bool isIdentity() const;
  Point transform(const Point& p) const;
  // this = this * other: other applies first.
  void concatenate(const Matrix& other);
  // Keeps the translation.
  void setScaleRotation(float xScale, float yScale, float radians);
  // The inverse of m; a singular m gives the identity with the translation negated.
  void setInverse(const Matrix& m);
  float determinant() const { return m[0][0] * m[1][1] - m[0][1] * m[1][0]; }
  // The decomposition that setScaleRotation builds: the x scale is the length of the first column,
  // negative for a mirrored matrix (negative determinant); the y scale the length of the second;
  // the angle that of the first column divided by the signed x scale.
  float xScale() const;
  float yScale() const;
  float rotation() const;
  void setInterpolated(const Matrix& a, const Matrix& b, float t);
  bool operator==(const Matrix& other) const;
};

struct RGBA {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;

  void setInterpolated(const RGBA& from, const RGBA& to, float t);
  bool operator==(const RGBA& other) const = default;
};

// Per channel (red, green, blue, alpha) a multiplier (1 keeps the channel) and an addend in colour
// units: channel' = mult * channel + add.
struct CxForm {
  float m[4][2] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};

  static CxForm identity() { return CxForm(); }
  bool isIdentity() const;
  // This transform applied after inner.
  void concatenate(const CxForm& inner);
  RGBA transform(const RGBA& color) const;
  // Multipliers to 0..1, addends to -255..255.
  void clamp();
  bool operator==(const CxForm& other) const;
};

struct vector3df {
  float x = 0;
  float y = 0;
  float z = 0;
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  void normalize();
};

struct Quaternion {
  float x = 0;
  float y = 0;
  float z = 0;
  float w = 1;

  // Unit length when the squared length exceeds 0.00001; else the identity and false.
  bool normalize();
  // Rotation by degrees about an axis; a zero axis gives the identity.
  static Quaternion fromAxisAngle(const vector3df& axis, float degrees);
};

// Row-major 4x4.
struct Matrix4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static Matrix4 identity() { return Matrix4(); }
  static Matrix4 fromMatrix(const Matrix& matrix);
  // this = this * translation.
  void translate(float x, float y, float z);
  // this = this * rotation(q); q is normalised first.
  void rotate(Quaternion q);
  // this = this * other.
  void multiply(const Matrix4& other);
  float determinant() const;
  // The inverse by cofactors; a determinant of 0 or not finite gives the identity.
  Matrix4 inverse() const;
  bool operator==(const Matrix4& other) const;
};

}  // namespace flinta
