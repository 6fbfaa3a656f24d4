/*
 * Pins down the arithmetic of flinta's geometry value types: 2D and 4x4 matrices, rectangles,
 * colour transforms, quaternions and vectors. Ordinary inputs are compared with values worked out
 * by hand, while degenerate ones (zero scale, singular or overflowing matrices, zero-length axes)
 * must yield defined, finite results. Cases that share a check sit in tables, and the loop over
 * each table opens a SCOPED_TRACE so that a failure names its row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "libs/flinta/geometry.h"

namespace flinta {
namespace {

// The largest finite float, so multiplying it by itself or doubling it overflows to infinity.
constexpr float kHuge = std::numeric_limits<float>::max();

// Arguments run row by row, giving x' = a*x + b*y + tx and y' = c*x + d*y + ty.
Matrix makeMatrix(float a, float b, float tx, float c, float d, float ty) {
  Matrix m;
  m.m[0][0] = a;
  m.m[0][1] = b;
  m.m[0][2] = tx;
  m.m[1][0] = c;
  m.m[1][1] = d;
  m.m[1][2] = ty;
  return m;
}

bool allFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

TEST(MatrixMath, InverseRotationAndInterpolation) {
  const struct {
    const char* why;
    Matrix m;
    Matrix inverse;
  } inverses[] = {
      {"zero scale: identity with the translation negated", makeMatrix(0, 0, 5, 0, 0, -7), makeMatrix(1, 0, -5, 0, 1, 7)},
      {"scale and translation", makeMatrix(2, 0, 10, 0, 4, 8), makeMatrix(0.5f, 0, -5, 0, 0.25f, -2)},
      {"overflowing determinant: identity", makeMatrix(kHuge, kHuge, 1, -kHuge, kHuge, 2), makeMatrix(1, 0, -1, 0, 1, -2)},
  };
  for (const auto& c : inverses) {
    SCOPED_TRACE(c.why);
    Matrix inv;
    inv.setInverse(c.m);
    for (int r = 0; r < 2; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(inv.m[r][k], c.inverse.m[r][k]) << r << k;
    }
  }
  Matrix rotated;
  rotated.setScaleRotation(2, 3, 0.5f);
  EXPECT_NEAR(rotated.rotation(), 0.5f, 1e-6);
  EXPECT_FLOAT_EQ(rotated.m[0][0], 2 * std::cos(0.5f));
  EXPECT_FLOAT_EQ(rotated.m[0][1], -3 * std::sin(0.5f));
  Matrix mirrored = makeMatrix(-1, 0, 0, 0, 1, 0);
  EXPECT_NEAR(mirrored.rotation(), 0.0f, 1e-6) << "a mirrored matrix negates a first";

  // Reading back the scales and the angle that built a matrix, mirrored or not.
  const struct {
    // Negating both scales and adding half a turn builds the same matrix, so the rows keep yScale
    // positive and the angle within pi of 0 to have a single expected answer; a mirror shows up as
    // a negative xScale.
    float xScale, yScale, angle;
  } decompositions[] = {{2, 1, 1.5707964f}, {-2, 1, 1.5707964f}, {-0.5f, 3, -2.5f}, {1.5f, 0.25f, 3.0f}};
  for (const auto& c : decompositions) {
    SCOPED_TRACE(::testing::Message() << c.xScale << " " << c.yScale << " " << c.angle);
    Matrix built;
    built.setScaleRotation(c.xScale, c.yScale, c.angle);
    EXPECT_NEAR(built.xScale(), c.xScale, 1e-5);
    EXPECT_NEAR(built.yScale(), c.yScale, 1e-5);
    EXPECT_NEAR(built.rotation(), c.angle, 1e-5);
  }

  Matrix lerped;
  // Entries are handled one by one: the overflow in the first does not disturb the translation,
  // which still goes halfway from 0 to 4.
  lerped.setInterpolated(makeMatrix(-kHuge, 0, 0, 0, 1, 0), makeMatrix(kHuge, 0, 4, 0, 1, 0), 0.5f);
  EXPECT_EQ(lerped.m[0][0], 0.0f) << "overflow to infinity is stored as 0";
  EXPECT_EQ(lerped.m[0][2], 2.0f);
  Matrix product = makeMatrix(kHuge, 0, 0, 0, 1, 0);
  product.concatenate(makeMatrix(kHuge, 0, 0, 0, 1, 0));
  EXPECT_TRUE(allFinite(&product.m[0][0], 6));
}

TEST(RectMath, BoundsAndInterpolation) {
  const Rect r{0, 10, 0, 20};
  // Rect lists x_min, x_max, y_min, y_max. Here x' = 5 - y spans -15 to 5 for y from 0 to 20, and
  // y' = x spans 0 to 10.
  const Rect rotated = r.transformedBounds(makeMatrix(0, -1, 5, 1, 0, 0));
  EXPECT_EQ(rotated, (Rect{-15, 5, 0, 10}));
  Rect lerped;
  lerped.setInterpolated(Rect{-kHuge, 0, 0, 0}, Rect{kHuge, 10, 0, 0}, 0.5f);
  EXPECT_EQ(lerped, (Rect{0, 5, 0, 0}));
}

TEST(CxFormMath, ConcatenateTransformClamp) {
  CxForm outer, inner;
  outer.m[0][0] = 0.5f;
  outer.m[0][1] = 10;
  inner.m[0][0] = 0.5f;
  inner.m[0][1] = 20;
  // The argument applies first: the addend is 10 + 0.5 * 20 = 20, where the opposite order would
  // give 20 + 0.5 * 10 = 25.
  outer.concatenate(inner);
  EXPECT_FLOAT_EQ(outer.m[0][0], 0.25f);
  EXPECT_FLOAT_EQ(outer.m[0][1], 20);
  const struct {
    const char* why;
    float mult, add;
    uint8_t in, out;
  } channels[] = {
      {"200 by multiplier 2 clamps to 255", 2, 0, 200, 255},
      {"addend -300 clamps to 0", 1, -300, 200, 0},
      {"truncated", 0.5f, 0, 201, 100},
      {"identity", 1, 0, 77, 77},
  };
  for (const auto& c : channels) {
    SCOPED_TRACE(c.why);
    CxForm cx;
    cx.m[0][0] = c.mult;
    cx.m[0][1] = c.add;
    EXPECT_EQ(cx.transform(RGBA{c.in, 0, 0, 0}).r, c.out);
  }
  CxForm wild;
  wild.m[1][0] = 3;
  wild.m[1][1] = -400;
  wild.m[2][0] = -1;
  wild.clamp();
  EXPECT_EQ(wild.m[1][0], 1);
  EXPECT_EQ(wild.m[1][1], -255);
  EXPECT_EQ(wild.m[2][0], 0);
  CxForm overflow;
  overflow.m[3][0] = kHuge;
  // The object is also its own argument, and the infinite product is stored as 0.
  overflow.concatenate(overflow);
  EXPECT_EQ(overflow.m[3][0], 0.0f);
  RGBA mid;
  // Unlike the transform above, which cuts 100.5 to 100, interpolation rounds halves up: 127.5
  // becomes 128 and 0.5 becomes 1.
  mid.setInterpolated(RGBA{0, 0, 0, 0}, RGBA{255, 10, 1, 100}, 0.5f);
  EXPECT_EQ(mid, (RGBA{128, 5, 1, 50}));
}

TEST(Math3D, QuaternionsVectorsAndMatrix4) {
  Quaternion zero{0, 0, 0, 0};
  EXPECT_FALSE(zero.normalize());
  EXPECT_EQ(zero.w, 1.0f);
  // The axis has length 2 on purpose: only after scaling it to unit length is z the sine of the 45
  // degree half angle.
  const Quaternion q = Quaternion::fromAxisAngle({0, 0, 2}, 90);
  EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6);
  const Quaternion none = Quaternion::fromAxisAngle({0, 0, 0}, 90);
  EXPECT_EQ(none.w, 1.0f);
  vector3df v{3, 0, 4};
  v.normalize();
  EXPECT_FLOAT_EQ(v.z, 0.8f);

  Matrix4 m = Matrix4::fromMatrix(makeMatrix(2, 0, 5, 0, 3, 7));
  EXPECT_EQ(m.m[0][3], 5);
  EXPECT_EQ(m.m[1][3], 7);
  EXPECT_EQ(m.m[2][2], 1);
  // The translation acts before the existing transform, so it is scaled: 2 * 1 + 5 = 7 and 3 * 1 +
  // 7 = 10.
  m.translate(1, 1, 1);
  EXPECT_EQ(m.m[0][3], 7);
  EXPECT_EQ(m.m[1][3], 10);
  Matrix4 r;
  r.rotate(q);  // 90 degrees about z
  EXPECT_NEAR(r.m[0][1], -1, 1e-6);
  EXPECT_NEAR(r.m[1][0], 1, 1e-6);
  Matrix4 product = m;
  product.multiply(m.inverse());
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1 : 0, 1e-5);
  }
  // The rows alter a default Matrix4, which starts as the identity, so clearing m[2][2] alone
  // leaves row 2 all zero.
  const struct {
    const char* why;
    Matrix4 m;
  } singular[] = {
      {"zero row", [] { Matrix4 s; s.m[2][2] = 0; return s; }()},
      {"all zeros", [] { Matrix4 s; for (auto& row : s.m) for (float& x : row) x = 0; return s; }()},
      {"overflowing determinant", [] { Matrix4 s; for (int i = 0; i < 4; ++i) s.m[i][i] = kHuge; return s; }()},
  };
  for (const auto& c : singular) {
    SCOPED_TRACE(c.why);
    const Matrix4 inverse = c.m.inverse();
    EXPECT_EQ(inverse, Matrix4::identity());
  }
}

}  // namespace
}  // namespace flinta
