/*
 * Does the arithmetic of placement and colour: 2D affine matrices, colour transforms, and the
 * quaternions and 4x4 matrices of 3D clips. In a composition the argument is the inner transform
 * and applies first. Matrix products are gathered in a local and stored at the end, because their
 * terms still need the old values; this also lets a matrix be multiplied by itself. An entry that
 * overflows becomes 0 on its own, while the other entries keep their results.
 */
#include "libs/flinta/geometry.h"

#include <algorithm>
#include <cstring>

namespace flinta {
namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

Rect Rect::transformedBounds(const Matrix& matrix) const {
  const Point corners[4] = {{x_min, y_min}, {x_max, y_min}, {x_max, y_max}, {x_min, y_max}};
  Rect result;
  for (int i = 0; i < 4; ++i) {
    const Point p = matrix.transform(corners[i]);
    if (i == 0) {
      // The first corner starts the box. Growing it from the default rectangle would draw in the
      // origin: corners between 10 and 20 would give 0 to 20. The order here is both x values,
      // then both y values.
      result = {p.x, p.x, p.y, p.y};
      continue;
    }
    result.x_min = std::min(result.x_min, p.x);
    result.x_max = std::max(result.x_max, p.x);
    result.y_min = std::min(result.y_min, p.y);
    result.y_max = std::max(result.y_max, p.y);
  }
  result.x_min = finiteOrZero(result.x_min);
  result.x_max = finiteOrZero(result.x_max);
  result.y_min = finiteOrZero(result.y_min);
  result.y_max = finiteOrZero(result.y_max);
  return result;
}

void Rect::setInterpolated(const Rect& a, const Rect& b, float t) {
  x_min = finiteOrZero(lerp(a.x_min, b.x_min, t));
  x_max = finiteOrZero(lerp(a.x_max, b.x_max, t));
  y_min = finiteOrZero(lerp(a.y_min, b.y_min, t));
  y_max = finiteOrZero(lerp(a.y_max, b.y_max, t));
}

bool Matrix::isIdentity() const { return *this == Matrix(); }

// Compares bytes, so 0 and -0 count as different and NaNs with the same bits as equal.
bool Matrix::operator==(const Matrix& other) const { return std::memcmp(m, other.m, sizeof(m)) == 0; }

Point Matrix::transform(const Point& p) const {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]};
}

void Matrix::concatenate(const Matrix& o) {
  Matrix r;
  r.m[0][0] = m[0][0] * o.m[0][0] + m[0][1] * o.m[1][0];
  r.m[1][0] = m[1][0] * o.m[0][0] + m[1][1] * o.m[1][0];
  r.m[0][1] = m[0][0] * o.m[0][1] + m[0][1] * o.m[1][1];
  r.m[1][1] = m[1][0] * o.m[0][1] + m[1][1] * o.m[1][1];
  r.m[0][2] = m[0][0] * o.m[0][2] + m[0][1] * o.m[1][2] + m[0][2];
  r.m[1][2] = m[1][0] * o.m[0][2] + m[1][1] * o.m[1][2] + m[1][2];
  for (auto& row : r.m) {
    for (float& v : row) v = finiteOrZero(v);
  }
  *this = r;
}

// The first column is the x axis scaled and turned, the second the y axis. Scales 2 and 3 at a
// quarter turn give about [0, -3] and [2, 0].
void Matrix::setScaleRotation(float xScale, float yScale, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  m[0][0] = finiteOrZero(xScale * c);
  m[0][1] = finiteOrZero(-yScale * s);
  m[1][0] = finiteOrZero(xScale * s);
  m[1][1] = finiteOrZero(yScale * c);
}

void Matrix::setInverse(const Matrix& source) {
  const Matrix s = source;  // source may be this matrix
  const float det = s.determinant();
  if (det == 0.0f || !std::isfinite(det)) {
    *this = Matrix();
    m[0][2] = finiteOrZero(-s.m[0][2]);
    m[1][2] = finiteOrZero(-s.m[1][2]);
    return;
  }
  const float inv = 1.0f / det;
  const float a = s.m[1][1] * inv;
  const float d = s.m[0][0] * inv;
  const float b = -s.m[0][1] * inv;
  const float c = -s.m[1][0] * inv;
  m[0][0] = finiteOrZero(a);
  m[1][1] = finiteOrZero(d);
  m[0][1] = finiteOrZero(b);
  m[1][0] = finiteOrZero(c);
  // Uses the linear part just inverted, so it must come after it. A scale of 2 with translation 10
  // inverts to a scale of 0.5 with translation -5.
  m[0][2] = finiteOrZero(-(m[0][0] * s.m[0][2] + m[0][1] * s.m[1][2]));
  m[1][2] = finiteOrZero(-(m[1][0] * s.m[0][2] + m[1][1] * s.m[1][2]));
}

float Matrix::xScale() const {
  const float scale = std::sqrt(m[0][0] * m[0][0] + m[1][0] * m[1][0]);
  // A mirror is credited to the x axis alone; yScale stays positive, so the pair can rebuild the
  // matrix.
  return determinant() < 0 ? -scale : scale;
}

float Matrix::yScale() const { return std::sqrt(m[0][1] * m[0][1] + m[1][1] * m[1][1]); }

float Matrix::rotation() const {
  const float sign = determinant() < 0 ? -1.0f : 1.0f;
  // The sign takes the mirror out of the first column before measuring its angle: a flip in x
  // gives angle 0 with x scale -1, not half a turn.
  return std::atan2(sign * m[1][0], sign * m[0][0]);
}

void Matrix::setInterpolated(const Matrix& a, const Matrix& b, float t) {
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) m[row][col] = finiteOrZero(lerp(a.m[row][col], b.m[row][col], t));
  }
}

void RGBA::setInterpolated(const RGBA& from, const RGBA& to, float t) {
  auto channel = [t](uint8_t x, uint8_t y) {
    // The 0.5 makes the later truncation round to nearest: half way from 0 to 255 is 127.5, stored
    // as 128. The difference is taken as int, so falling channels work too.
    const float v = finiteOrZero(x + (y - x) * t + 0.5f);
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  r = channel(from.r, to.r);
  g = channel(from.g, to.g);
  b = channel(from.b, to.b);
  a = channel(from.a, to.a);
}

bool CxForm::isIdentity() const { return *this == CxForm(); }

bool CxForm::operator==(const CxForm& other) const { return std::memcmp(m, other.m, sizeof(m)) == 0; }

void CxForm::concatenate(const CxForm& inner) {
  for (int i = 0; i < 4; ++i) {
    // The addend goes first because it needs the old multiplier. Outer (0.5, 10) over inner (2,
    // 20) gives addend 10 + 0.5 * 20 = 20 and multiplier 1.
    m[i][1] = finiteOrZero(m[i][1] + m[i][0] * inner.m[i][1]);
    m[i][0] = finiteOrZero(m[i][0] * inner.m[i][0]);
  }
}

RGBA CxForm::transform(const RGBA& color) const {
  const uint8_t in[4] = {color.r, color.g, color.b, color.a};
  uint8_t out[4];
  for (int i = 0; i < 4; ++i) {
    const float v = finiteOrZero(m[i][0] * in[i] + m[i][1]);
    // Truncates without rounding: a multiplier of 0.5 takes 255 to 127. The clamp must precede the
    // cast, since a float outside the byte's range has no defined conversion.
    out[i] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  }
  return {out[0], out[1], out[2], out[3]};
}

void CxForm::clamp() {
  for (auto& channel : m) {
    channel[0] = std::clamp(channel[0], 0.0f, 1.0f);
    channel[1] = std::clamp(channel[1], -255.0f, 255.0f);
  }
}

void vector3df::normalize() {
  const float len = length();
  // A zero vector is left as it is, which avoids a division by zero.
  if (len > 0) {
    x /= len;
    y /= len;
    z /= len;
  }
}

bool Quaternion::normalize() {
  const float squared = x * x + y * y + z * z + w * w;
  if (squared > 0.00001f) {
    const float scale = 1.0f / std::sqrt(squared);
    x *= scale;
    y *= scale;
    z *= scale;
    w *= scale;
    return true;
  }
  *this = Quaternion();
  return false;
}

Quaternion Quaternion::fromAxisAngle(const vector3df& axis, float degrees) {
  Quaternion q{axis.x, axis.y, axis.z, 0};
  if (!q.normalize()) return Quaternion();
  // A quaternion holds half the angle: 90 degrees about z gives z and w of about 0.7071 each.
  const float half = degrees * 0.5f * 3.14159265358979f / 180.0f;
  const float s = std::sin(half);
  return {q.x * s, q.y * s, q.z * s, std::cos(half)};
}

Matrix4 Matrix4::fromMatrix(const Matrix& matrix) {
  Matrix4 r;
  r.m[0][0] = matrix.m[0][0];
  r.m[0][1] = matrix.m[0][1];
  // The 2D translation moves from the third column to the fourth; the z row and column stay those
  // of the identity.
  r.m[0][3] = matrix.m[0][2];
  r.m[1][0] = matrix.m[1][0];
  r.m[1][1] = matrix.m[1][1];
  r.m[1][3] = matrix.m[1][2];
  return r;
}

void Matrix4::translate(float x, float y, float z) {
  // Multiplying by a translation on the right changes only the last column. After a scale of 2,
  // moving by 5 in x adds 10.
  for (auto& row : m) row[3] = finiteOrZero(row[3] + row[0] * x + row[1] * y + row[2] * z);
}

void Matrix4::rotate(Quaternion q) {
  // Works on the by-value copy, so the caller's quaternion is unchanged. One too short to
  // normalise becomes the identity and turns nothing.
  q.normalize();
  Matrix4 r;
  r.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
  r.m[0][1] = 2 * (q.x * q.y - q.z * q.w);
  r.m[0][2] = 2 * (q.x * q.z + q.y * q.w);
  r.m[1][0] = 2 * (q.x * q.y + q.z * q.w);
  r.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
  r.m[1][2] = 2 * (q.y * q.z - q.x * q.w);
  r.m[2][0] = 2 * (q.x * q.z - q.y * q.w);
  r.m[2][1] = 2 * (q.y * q.z + q.x * q.w);
  r.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
  multiply(r);
}

void Matrix4::multiply(const Matrix4& other) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * other.m[k][j];
      r.m[i][j] = finiteOrZero(sum);
    }
  }
  *this = r;
}

bool Matrix4::operator==(const Matrix4& other) const { return std::memcmp(m, other.m, sizeof(m)) == 0; }

namespace {

// The 3x3 minor of a 4x4 without the given row and column.
float minor3(const float a[4][4], int row, int col) {
  float s[3][3];
  for (int i = 0, si = 0; i < 4; ++i) {
    if (i == row) continue;
    for (int j = 0, sj = 0; j < 4; ++j) {
      if (j == col) continue;
      // si and sj count only the rows and columns kept: with row 1 left out, rows 0, 2 and 3 fill
      // 0, 1 and 2.
      s[si][sj++] = a[i][j];
    }
    ++si;
  }
  return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
         s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

}  // namespace

float Matrix4::determinant() const {
  float det = 0;
  // Expands along the first row with alternating signs.
  for (int j = 0; j < 4; ++j) det += ((j & 1) ? -1.0f : 1.0f) * m[0][j] * minor3(m, 0, j);
  return det;
}

Matrix4 Matrix4::inverse() const {
  const float det = determinant();
  if (det == 0.0f || !std::isfinite(det)) return Matrix4();
  const float inv = 1.0f / det;
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The adjugate is the transposed cofactor matrix.
      const float cofactor = (((i + j) & 1) ? -1.0f : 1.0f) * minor3(m, j, i);
      r.m[i][j] = finiteOrZero(cofactor * inv);
    }
  }
  return r;
}

}  // namespace flinta
