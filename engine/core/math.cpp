/*
 * Converts rotations between axis-angle, Euler, matrix and quaternion form, blends them, and
 * builds, multiplies and inverts 4x4 transforms. Angles, axes or directions become quaternions,
 * Multiply chains these, and Matrix4::FromQuaternion turns the result into the block that
 * FromTransform scales and places. Rotate and Matrix4::FromQuaternion fix the sense of a turn, and
 * the signs in FromTo, FromMatrix and both Euler readers follow from it, so flipping a sign in one
 * breaks the round trip with the others. The functions share no state and need no call order, but
 * most of the quaternion conversions take unit length for granted without checking it.
 */
#include "engine/core/math.h"

#include <algorithm>

namespace kovo::math {

// --- vectors ---

float Vec3::Normalize() {
  const float length = Length();
  // A NaN length fails this test too, so the vector stays as it was and the caller gets the NaN
  // back.
  if (length > kFloatEpsilon) *this *= 1.0f / length;
  return length;
}

Vec3 Vec3::Normalized() const {
  Vec3 v = *this;
  v.Normalize();
  return v;
}

Vec3 Line3::GetDirection() const {
  // Widening before the subtraction keeps the difference of distant coordinates from being rounded
  // to float. With the much smaller tolerance below, a segment 1e-10 long still gives a unit
  // direction, where Vec3::Normalize would leave it alone.
  const double dx = static_cast<double>(end.x) - start.x;
  const double dy = static_cast<double>(end.y) - start.y;
  const double dz = static_cast<double>(end.z) - start.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (length <= kDoubleEpsilon) return {static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz)};
  return {static_cast<float>(dx / length), static_cast<float>(dy / length), static_cast<float>(dz / length)};
}

// --- quaternions ---

void Quaternion::Normalize() {
  const float length = Length();
  if (length <= kFloatEpsilon) return;
  const float inverse = 1.0f / length;
  x *= inverse;
  y *= inverse;
  z *= inverse;
  w *= inverse;
}

Quaternion Quaternion::Normalized(const Quaternion& q) {
  Quaternion r = q;
  r.Normalize();
  return r;
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
  const float lengthSquared = Dot(q, q);
  if (lengthSquared <= 0.0f) return Identity();
  // Dividing by the squared length makes this right for quaternions of other than unit length: (0,
  // 0, 0, 2) gives (0, 0, 0, 0.5). For unit ones Conjugate gives the same without the division.
  return Conjugate(q) * (1.0f / lengthSquared);
}

Quaternion Quaternion::Multiply(const Quaternion& a, const Quaternion& b) {
  // The terms are summed in this order so that results match the particle code's composition
  // bit for bit.
  return {b.x * a.w + b.w * a.x + b.y * a.z - b.z * a.y, b.y * a.w + b.w * a.y + b.z * a.x - b.x * a.z,
          b.z * a.w + b.w * a.z + b.x * a.y - b.y * a.x, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Vec3 Quaternion::Rotate(const Quaternion& q, const Vec3& v) {
  const Vec3 u(q.x, q.y, q.z);
  // The operand order v x u sets the sense of the turn. With q = (0, 0, 0.7071, 0.7071) and v =
  // (1, 0, 0), t is (0, -0.7071, 0), the w term adds (0, -1, 0) and the last term (-1, 0, 0), so
  // the result is (0, -1, 0).
  const Vec3 t = Cross(v, u);
  return v + t * (2.0f * q.w) + Cross(t, u) * 2.0f;
}

Quaternion Quaternion::FromAxisAngle(const Vec3& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

void Quaternion::ToAxisAngle(const Quaternion& q, float* angle, Vec3* axis) {
  // Rounding can leave w slightly outside [-1, 1], which would make both acos and the square root
  // below NaN. The angle lies in [0, 2 pi] and exceeds pi when w is negative. The identity gives
  // angle 0 with a zero axis, so callers cannot count on a unit axis.
  const float w = std::clamp(q.w, -1.0f, 1.0f);
  *angle = 2.0f * std::acos(w);
  const float s = std::sqrt(1.0f - w * w);
  *axis = s < kFloatEpsilon ? q.Axis() : q.Axis() / s;
}

Quaternion Quaternion::FromEuler(float ax, float ay, float az) {
  // Half angles, because a quaternion holds the sine and cosine of half its turn. With two of the
  // angles zero the products reduce to FromAxisAngle about the remaining axis.
  const float sx = std::sin(ax * 0.5f), cx = std::cos(ax * 0.5f);
  const float sy = std::sin(ay * 0.5f), cy = std::cos(ay * 0.5f);
  const float sz = std::sin(az * 0.5f), cz = std::cos(az * 0.5f);
  return {cx * sy * sz + sx * cy * cz, cx * sy * cz - sx * cy * sz, cx * cy * sz + sx * sy * cz,
          cx * cy * cz - sx * sy * sz};
}

Vec3 Quaternion::ToEulerClamped(const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  // For a unit quaternion this is the sine of the middle angle. Near +-1 both arguments of each
  // atan2 below shrink towards zero and the outer angles lose their meaning, so the last 0.8
  // degrees or so before a quarter turn go to the pole case.
  const float s = 2.0f * (x * z + y * w);
  if (std::fabs(s) < 0.9999f) {
    return {std::atan2(-2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y)), std::asin(s),
            std::atan2(-2.0f * (x * y - z * w), 1.0f - 2.0f * (y * y + z * z))};
  }
  // At a pole the x and z angles turn about the same line, so only their sum (upper pole) or
  // difference (lower pole) can be recovered, and the x angle takes it all. FromEuler(0.3, pi/2,
  // 0.2) comes back as (0.5, pi/2, 0), the same rotation.
  const float first = std::atan2(2.0f * (x * y + z * w), 1.0f - 2.0f * (x * x + z * z));
  return s > 0.0f ? Vec3(first, kHalfPi, 0.0f) : Vec3(-first, -kHalfPi, 0.0f);
}

void Quaternion::ToEuler(const Quaternion& q, float* a, float* b, float* c) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float s = -2.0f * (y * z - x * w);
  // The strict bounds keep asin inside its domain: a term rounded to just above 1 takes the pole
  // branch instead of giving NaN. Unlike ToEulerClamped, there is no margin before the pole.
  if (s > -1.0f && s < 1.0f) {
    *c = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
    *b = std::asin(s);
    *a = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
  } else if (s >= 1.0f) {
    *c = std::atan2(-2.0f * (x * z - w * y), 2.0f * (x * w + y * z));
    *b = kHalfPi;
    *a = 0.0f;
  } else {
    // At the lower pole the second term's sign turns, so it is negated inside the atan2 (negating
    // the whole angle would be off by a half turn). A NaN term also lands here and stays NaN.
    *c = std::atan2(-2.0f * (x * z - w * y), -2.0f * (x * w + y * z));
    *b = -kHalfPi;
    *a = 0.0f;
  }
}

Quaternion Quaternion::FromTo(const Vec3& from, const Vec3& to) {
  const float d = Dot(from, to);
  // Opposite directions whose dot product rounds above the threshold (unit vectors a rounding
  // off unit length) have no cross product to turn about either: they take the half turn too,
  // rather than normalising a zero vector part into no turn at all.
  const Vec3 cross = Cross(to, from);
  // The d < 0 condition matters: equal directions have a zero cross product as well, but must fall
  // through to the identity.
  if (d < -0.9999999f || (d < 0.0f && cross.Length() <= kFloatEpsilon)) {
    Vec3 axis = Cross(from, Vec3(1.0f, 0.0f, 0.0f));
    // The first axis vanishes when from lies along x, so y is crossed instead. For from = (1, 0,
    // 0) this gives (0, 0, 1), and w = 0 makes it a half turn.
    if (axis.Length() <= kFloatEpsilon) axis = Cross(from, Vec3(0.0f, 1.0f, 0.0f));
    axis.Normalize();
    return {axis.x, axis.y, axis.z, 0.0f};
  }
  // Rotate turns by conj(q) v q, so the vector part is to x from (not from x to) for the turn to
  // go from "from" towards "to".
  const Vec3 half = cross * 0.5f;
  // The vector part has length sin(angle) / 2 and w is (1 + cos(angle)) / 2, which are the sine
  // and cosine of the half angle, both times the latter, so normalising gives the rotation without
  // trigonometry. From x to y: d = 0, half = (0, 0, -0.5), w = 0.5, result (0, 0, -0.7071,
  // 0.7071).
  return Normalized({half.x, half.y, half.z, (1.0f + d) * 0.5f});
}

Quaternion Quaternion::FromMatrix(const float m[9]) {
  const auto at = [m](int i, int j) { return m[3 * i + j]; };
  const float trace = at(0, 0) + at(1, 1) + at(2, 2);
  // For a rotation matrix the trace is 4w^2 - 1, so a positive one means |w| > 0.5; s is then 2w
  // and above 1, which keeps the division well conditioned.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    const float t = 0.5f / s;
    return {(at(2, 1) - at(1, 2)) * t, (at(0, 2) - at(2, 0)) * t, (at(1, 0) - at(0, 1)) * t, s * 0.5f};
  }
  // Here w is small, so the largest diagonal element picks the largest of x, y and z, whose square
  // is at least 1/4. The cyclic order i, j, k keeps the sign of w right. A half turn about y has
  // the diagonal (-1, 1, -1): i = 1, s = 2, result (0, 1, 0, 0).
  int i = at(1, 1) > at(0, 0) ? 1 : 0;
  if (at(2, 2) > at(i, i)) i = 2;
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  const float s = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1.0f);
  const float t = 0.5f / s;
  float v[3];
  v[i] = s * 0.5f;
  v[j] = (at(j, i) + at(i, j)) * t;
  v[k] = (at(k, i) + at(i, k)) * t;
  return {v[0], v[1], v[2], (at(k, j) - at(j, k)) * t};
}

Quaternion Quaternion::FromMatrix(const Matrix4& matrix) {
  const float* m = matrix.m;
  // Skips the fourth column and the translation. Scale is not removed, so the rows must already
  // have unit length.
  const float block[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
  return FromMatrix(block);
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  const float d = Dot(a, b);
  // Close rotations would divide by a sine near zero. The linear blend is slightly short: at d =
  // 0.998 and t = 0.5 its length is about 0.9995.
  if (d > 0.998f) return a * (1.0f - t) + b * t;
  if (d >= 0.0f) {
    const float angle = std::acos(d);
    const float sine = std::sin(angle);
    return a * (std::sin((1.0f - t) * angle) / sine) + b * (std::sin(t * angle) / sine);
  }
  if (d <= -0.9999f) return t < 0.5f ? a : b;
  // Using -d and subtracting a blends from -a, the same rotation as a, along the shorter arc. For
  // d = -0.5 the arc is 60 degrees instead of 120. At t = 0 the result is therefore -a, not a,
  // which matters to code comparing components.
  const float angle = std::acos(-d);
  const float sine = std::sin(angle);
  return b * (std::sin(t * angle) / sine) - a * (std::sin((1.0f - t) * angle) / sine);
}

namespace {

// One arc step of Squad: linear when the rotations are within 0.999 of each other in either sense.
Quaternion SquadBlend(const Quaternion& p, const Quaternion& q, float t) {
  const float d = Dot(p, q);
  // Beyond this bound the sine drops under about 0.045. The test also keeps the argument of acos
  // within its domain.
  if (std::fabs(d) > 0.999f) return p * (1.0f - t) + q * t;
  const float angle = std::acos(d);
  const float sine = std::sin(angle);
  return p * (std::sin((1.0f - t) * angle) / sine) + q * (std::sin(t * angle) / sine);
}

// The logarithm of a unit quaternion with w clamped to [0, 1].
Vec3 Log(const Quaternion& q) {
  const float angle = std::acos(std::clamp(q.w, 0.0f, 1.0f));
  const float sine = std::sin(angle);
  // The sine is zero only for w at or above 1, where there is no turn. Otherwise the vector's
  // length is the half angle, at most pi/2 because of the clamp.
  return sine > 0.0f ? q.Axis() * (angle / sine) : Vec3();
}

}  // namespace

Quaternion Quaternion::Squad(const Quaternion& q1, const Quaternion& a1, const Quaternion& a2, const Quaternion& q2,
                             float s) {
  const Quaternion u = SquadBlend(q1, q2, s);
  const Quaternion v = SquadBlend(a1, a2, s);
  // The weight is 0 at both ends and peaks at 0.5 for s = 0.5, so the curve passes through q1 and
  // q2 and is only pulled towards a1 and a2 in between.
  return SquadBlend(u, v, 2.0f * s * (1.0f - s));
}

Quaternion Quaternion::SquadControlPoint(const Quaternion& previous, const Quaternion& current,
                                         const Quaternion& next) {
  // The conjugate serves as the inverse, so current must have unit length.
  const Quaternion inverse = Conjugate(current);
  const Vec3 l1 = Log(Multiply(inverse, previous));
  const Vec3 l2 = Log(Multiply(inverse, next));
  // Neighbours turned equally far to either side of current have logarithms that cancel; phi is
  // then 0, e is the identity and the control point is current itself.
  const Vec3 v = -(l1 + l2) * 0.25f;
  const float phi = v.Length();
  const Quaternion e = phi > 0.0f ? Quaternion(v.x * (std::sin(phi) / phi), v.y * (std::sin(phi) / phi),
                                               v.z * (std::sin(phi) / phi), std::cos(phi))
                                  : Quaternion(0.0f, 0.0f, 0.0f, std::cos(phi));
  return Multiply(current, e);
}

// --- matrices ---

Matrix4 Matrix4::Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      // Sums into a separate result, so a and b may be the same matrix. For matrices with last
      // column (0, 0, 0, 1), the translation of a comes out transformed by b and then moved by b's
      // own translation.
      for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + col];
      r.m[row * 4 + col] = sum;
    }
  }
  return r;
}

Matrix4 Matrix4::Transpose(const Matrix4& a) {
  Matrix4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) r.m[row * 4 + col] = a.m[col * 4 + row];
  }
  return r;
}

bool Matrix4::Invert() {
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  double inv[16];
  // The array inv receives the cofactors already transposed, which is why the determinant below
  // pairs a[1] with inv[4] and a[2] with inv[8].
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // The negated test also refuses a NaN determinant.
  if (!(std::fabs(det) > kDoubleEpsilon) || !std::isfinite(det)) return false;
  // The matrix is first written after the determinant test, so a refusal leaves it whole. A
  // uniform scale of 1e-5 has determinant 1e-15 and still inverts; 1e-6 gives 1e-18 and is
  // refused.
  const double scale = 1.0 / det;
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(inv[i] * scale);
  return true;
}

Matrix4 Matrix4::Inverse(const Matrix4& a) {
  Matrix4 r = a;
  // The success flag is dropped here; a caller that must recognise a singular matrix calls Invert
  // itself.
  r.Invert();
  return r;
}

Vec3 Matrix4::TransformPoint(const Vec3& p) const {
  // The fourth column is not read and nothing is divided by w, so a projection matrix needs other
  // handling.
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

Vec3 Matrix4::TransformVector(const Vec3& d) const {
  return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
          d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

Matrix4 Matrix4::FromQuaternion(const Quaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4 r;
  // Each of the first three rows is the image of one axis. For q = (0, 0, 0.7071, 0.7071) the
  // first row is (0, -1, 0), matching Rotate.
  const float values[16] = {1.0f - 2.0f * (y * y + z * z),
                            2.0f * (x * y - w * z),
                            2.0f * (x * z + w * y),
                            0.0f,
                            2.0f * (x * y + w * z),
                            1.0f - 2.0f * (x * x + z * z),
                            2.0f * (y * z - w * x),
                            0.0f,
                            2.0f * (x * z - w * y),
                            2.0f * (y * z + w * x),
                            1.0f - 2.0f * (x * x + y * y),
                            0.0f,
                            0.0f,
                            0.0f,
                            0.0f,
                            1.0f};
  std::memcpy(r.m, values, sizeof(values));
  return r;
}

Matrix4 Matrix4::FromTranslation(const Vec3& t) {
  Matrix4 r;
  r.SetTranslation(t);
  return r;
}

Matrix4 Matrix4::FromScale(const Vec3& s) {
  Matrix4 r;
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  return r;
}

Matrix4 Matrix4::FromTransform(const Vec3& translation, const Quaternion& rotation, const Vec3& scale) {
  Matrix4 r = FromQuaternion(rotation);
  const float rowScale[3] = {scale.x, scale.y, scale.z};
  for (int row = 0; row < 3; ++row) {
    // Scaling rows equals multiplying by the scale matrix on the left, so scale acts along the
    // local axes before the rotation. Scaling columns would apply it after the rotation and shear
    // the result for uneven scales.
    for (int col = 0; col < 3; ++col) r.m[row * 4 + col] *= rowScale[row];
  }
  r.SetTranslation(translation);
  return r;
}

}  // namespace kovo::math
