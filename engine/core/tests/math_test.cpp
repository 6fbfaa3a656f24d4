#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/tests/math_glm.h"

namespace kovo::math {
namespace {

using testing::FromGlm;
using testing::GlmRotate;
using testing::ToGlm;

constexpr float kTolerance = 2e-5f;

void ExpectNear(const Vec3& expected, const Vec3& actual, float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectNear(const Quaternion& expected, const Quaternion& actual, float tolerance = kTolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
  EXPECT_NEAR(expected.w, actual.w, tolerance);
}

// The same rotation: q and -q turn vectors alike.
void ExpectSameRotation(const Quaternion& expected, const Quaternion& actual, float tolerance = kTolerance) {
  if (Dot(expected, actual) < 0.0f) {
    ExpectNear(-expected, actual, tolerance);
  } else {
    ExpectNear(expected, actual, tolerance);
  }
}

void ExpectNear(const Matrix4& expected, const Matrix4& actual, float tolerance = kTolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "element " << i;
}

// Fixed-seed sources of test values, so that every run checks the same cases.
class RandomCases {
 public:
  explicit RandomCases(unsigned seed) : m_engine(seed) {}
  float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_engine); }
  Vec3 Vector(float range = 10.0f) { return {Uniform(-range, range), Uniform(-range, range), Uniform(-range, range)}; }
  Quaternion Rotation() {
    Vec3 axis = Vector(1.0f);
    if (axis.Normalize() <= kFloatEpsilon) axis = Vec3::Up;
    return Quaternion::FromAxisAngle(axis, Uniform(-kPi, kPi));
  }
  Matrix4 Transform() { return Matrix4::FromTransform(Vector(), Rotation(), Vector(2.0f) + Vec3(3.0f, 3.0f, 3.0f)); }

 private:
  std::mt19937 m_engine;
};

// --- the nearly-equal rule ---

TEST(NearlyEqualTest, ToleranceIsAbsoluteUpToOneAndRelativeAbove) {
  struct Case {
    const char* why;
    float a, b;
    bool equal;
  };
  const float e = kFloatEpsilon;
  const Case cases[] = {
      {"identical", 0.5f, 0.5f, true},
      {"zero and epsilon", 0.0f, e, true},
      {"zero and just past epsilon", 0.0f, 1.5f * e, false},
      {"small numbers use the absolute 2^-23", 1e-9f, 1e-9f + 0.9f * e, true},
      {"one and its next float", 1.0f, std::nextafter(1.0f, 2.0f), true},
      // Floats near 1000 lie 2^-14 apart and the tolerance there is 1000 * 2^-23, about 2 steps.
      {"1000 and the next float", 1000.0f, std::nextafter(1000.0f, 2000.0f), true},
      {"1000 and three floats on", 1000.0f, 1000.0f + 3.0f / 16384.0f, false},
      {"the larger magnitude scales, whatever its sign", -1000.0f, std::nextafter(-1000.0f, -2000.0f), true},
      {"opposite signs", 0.5f, -0.5f, false},
      {"far apart", 1.0f, 2.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.equal, NearlyEqual(c.a, c.b)) << c.why;
    EXPECT_EQ(c.equal, NearlyEqual(c.b, c.a)) << c.why << " (swapped)";
  }
}

TEST(NearlyEqualTest, VectorsAndQuaternionsCompareEachComponent) {
  EXPECT_TRUE(NearlyEqual(Vec3(1, 2, 3), Vec3(1, 2, 3 + 1e-7f)));
  EXPECT_FALSE(NearlyEqual(Vec3(1, 2, 3), Vec3(1, 2.001f, 3)));
  EXPECT_TRUE(NearlyEqual(Quaternion(), Quaternion(0, 0, 1e-8f, 1)));
  EXPECT_FALSE(NearlyEqual(Quaternion(), Quaternion(0, 0, 0, -1)));
}

// --- vectors ---

TEST(Vec3Test, AxisConstantsAreTheEngineWorldAxes) {
  EXPECT_EQ(Vec3(-1, 0, 0), Vec3::Right);
  EXPECT_EQ(Vec3(0, 0, 1), Vec3::Up);
  EXPECT_EQ(Vec3(0, -1, 0), Vec3::Forward);
  // Right, forward and up form a right-handed frame in that order.
  EXPECT_EQ(Vec3::Up, Cross(Vec3::Right, Vec3::Forward));
}

TEST(Vec3Test, ArithmeticMatchesGlm) {
  RandomCases random(1);
  for (int i = 0; i < 50; ++i) {
    const Vec3 a = random.Vector(), b = random.Vector();
    const float s = random.Uniform(-3, 3);
    ExpectNear(FromGlm(ToGlm(a) + ToGlm(b)), a + b);
    ExpectNear(FromGlm(ToGlm(a) - ToGlm(b)), a - b);
    ExpectNear(FromGlm(ToGlm(a) * s), a * s);
    ExpectNear(FromGlm(ToGlm(a) * s), s * a);
    ExpectNear(FromGlm(glm::cross(ToGlm(a), ToGlm(b))), Cross(a, b), 1e-4f);
    EXPECT_NEAR(glm::dot(ToGlm(a), ToGlm(b)), Dot(a, b), 1e-4f);
    EXPECT_NEAR(glm::length(ToGlm(a)), a.Length(), 1e-5f);
    EXPECT_NEAR(glm::distance(ToGlm(a), ToGlm(b)), Distance(a, b), 1e-4f);
  }
}

TEST(Vec3Test, NormalizeLeavesNearZeroVectorsAlone) {
  struct Case {
    const char* why;
    Vec3 v;
    bool changes;
  };
  const Case cases[] = {
      {"zero", {0, 0, 0}, false},
      {"length exactly 2^-23", {kFloatEpsilon, 0, 0}, false},
      {"length just under 2^-23", {0, 0.9f * kFloatEpsilon, 0}, false},
      {"length 1e-6 is normalised", {0, 0, 1e-6f}, true},
      {"ordinary", {3, -4, 12}, true},
      {"already unit", {0, 1, 0}, true},
  };
  for (const Case& c : cases) {
    Vec3 v = c.v;
    const float length = v.Normalize();
    EXPECT_FLOAT_EQ(c.v.Length(), length) << c.why;
    if (c.changes) {
      EXPECT_NEAR(1.0f, v.Length(), 1e-6f) << c.why;
      ExpectNear(FromGlm(glm::normalize(ToGlm(c.v))), v);
    } else {
      EXPECT_EQ(c.v, v) << c.why;
    }
    EXPECT_EQ(v, c.v.Normalized()) << c.why;
  }
}

TEST(Line3Test, DirectionIsUnitOrTheRawDifference) {
  ExpectNear(Vec3(0.6f, 0, -0.8f), Line3{{1, 1, 1}, {4, 1, -3}}.GetDirection(), 1e-7f);
  EXPECT_EQ(Vec3(0, 0, 0), (Line3{{5, 5, 5}, {5, 5, 5}}.GetDirection()));
  // Tiny but above 2^-52: still a unit vector (the float squared length would underflow).
  ExpectNear(Vec3(1, 0, 0), Line3{{0, 0, 0}, {1e-10f, 0, 0}}.GetDirection(), 1e-7f);
  // At or below 2^-52 the difference comes back as it is.
  EXPECT_EQ(Vec3(1e-17f, 0, 0), (Line3{{0, 0, 0}, {1e-17f, 0, 0}}.GetDirection()));
}

// --- quaternions ---

TEST(QuaternionTest, DefaultIsIdentityAndRotatesNothing) {
  EXPECT_EQ(Quaternion(0, 0, 0, 1), Quaternion());
  EXPECT_EQ(Quaternion(), Quaternion::Identity());
  EXPECT_EQ(Vec3(1, -2, 3), Quaternion::Rotate(Quaternion(), Vec3(1, -2, 3)));
}

TEST(QuaternionTest, RotateTurnsByMinusTheAngleAboutTheAxis) {
  // The engine rule conj(q) v q: a quaternion about +Z by h turns (1, 0, 0) by -h.
  struct Case {
    const char* why;
    Vec3 axis;
    float angle;
    Vec3 v;
    Vec3 expected;
  };
  const float h = kHalfPi;
  const Case cases[] = {
      {"quarter turn about z", {0, 0, 1}, h, {1, 0, 0}, {0, -1, 0}},
      {"quarter turn about z, y axis", {0, 0, 1}, h, {0, 1, 0}, {1, 0, 0}},
      {"quarter turn about x", {1, 0, 0}, h, {0, 1, 0}, {0, 0, -1}},
      {"quarter turn about y", {0, 1, 0}, h, {0, 0, 1}, {-1, 0, 0}},
      {"half turn about z", {0, 0, 1}, kPi, {1, 2, 3}, {-1, -2, 3}},
      {"half turn about x", {1, 0, 0}, kPi, {1, 2, 3}, {1, -2, -3}},
      {"the axis itself stays", {0, 0, 1}, 1.0f, {0, 0, 5}, {0, 0, 5}},
      {"zero angle", {0, 1, 0}, 0.0f, {4, 5, 6}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    const Quaternion q = Quaternion::FromAxisAngle(c.axis, c.angle);
    ExpectNear(c.expected, Quaternion::Rotate(q, c.v), 1e-6f);
    Vec3 out;
    Quaternion::RotateVector(&out, q, c.v);
    EXPECT_EQ(Quaternion::Rotate(q, c.v), out) << c.why;
  }
  // (1, 0, 0) by (0, 0, sin(h/2), cos(h/2)) for an arbitrary h: the angle -h about Z.
  const float angle = 0.7f;
  const Vec3 turned = Quaternion::Rotate({0, 0, std::sin(angle / 2), std::cos(angle / 2)}, {1, 0, 0});
  EXPECT_NEAR(-angle, std::atan2(turned.y, turned.x), 1e-6f);
}

TEST(QuaternionTest, RotateMatchesGlmWithTheConjugate) {
  RandomCases random(2);
  for (int i = 0; i < 100; ++i) {
    const Quaternion q = random.Rotation();
    const Vec3 v = random.Vector();
    ExpectNear(GlmRotate(q, v), Quaternion::Rotate(q, v), 1e-4f);
  }
}

TEST(QuaternionTest, MultiplyAppliesTheSecondArgumentFirst) {
  RandomCases random(3);
  for (int i = 0; i < 100; ++i) {
    const Quaternion a = random.Rotation(), b = random.Rotation();
    const Vec3 v = random.Vector();
    const Quaternion ab = Quaternion::Multiply(a, b);
    ExpectNear(FromGlm(ToGlm(b) * ToGlm(a)), ab);
    ExpectNear(Quaternion::Rotate(a, Quaternion::Rotate(b, v)), Quaternion::Rotate(ab, v), 1e-4f);
  }
  // Order matters: a quarter turn about x then about z differs from the other order.
  const Quaternion x = Quaternion::FromAxisAngle({1, 0, 0}, kHalfPi);
  const Quaternion z = Quaternion::FromAxisAngle({0, 0, 1}, kHalfPi);
  // (0, 1, 0) about z by -90 degrees gives (1, 0, 0), which x leaves alone.
  ExpectNear(Vec3(1, 0, 0), Quaternion::Rotate(Quaternion::Multiply(x, z), {0, 1, 0}), 1e-6f);
  // About x first: (0, 0, -1), which z leaves alone.
  ExpectNear(Vec3(0, 0, -1), Quaternion::Rotate(Quaternion::Multiply(z, x), {0, 1, 0}), 1e-6f);
}

TEST(QuaternionTest, ConjugateAndInverseUndoTheRotation) {
  RandomCases random(4);
  for (int i = 0; i < 20; ++i) {
    const Quaternion q = random.Rotation();
    const Vec3 v = random.Vector();
    ExpectNear(v, Quaternion::Rotate(Quaternion::Conjugate(q), Quaternion::Rotate(q, v)), 1e-4f);
    const Quaternion scaled = q * 3.0f;
    ExpectNear(FromGlm(glm::inverse(ToGlm(scaled))), Quaternion::Inverse(scaled));
    ExpectNear(Quaternion(), Quaternion::Multiply(Quaternion::Inverse(scaled), scaled));
  }
  EXPECT_EQ(Quaternion(), Quaternion::Inverse(Quaternion(0, 0, 0, 0)));
}

TEST(QuaternionTest, FromMatrixRecoversTheRotationInEveryBranch) {
  // Each case picks a branch: positive trace, or the largest diagonal element x, y or z.
  struct Case {
    const char* why;
    Quaternion q;
  };
  const float r = std::sqrt(0.5f);
  const Case cases[] = {
      {"identity, trace 3", {0, 0, 0, 1}},
      {"half turn about x", {1, 0, 0, 0}},
      {"half turn about y", {0, 1, 0, 0}},
      {"half turn about z", {0, 0, 1, 0}},
      {"half turn about a diagonal", {r, r, 0, 0}},
      {"three-quarter turn about z, trace -1", Quaternion::FromAxisAngle({0, 0, 1}, 3 * kHalfPi)},
      {"nearly a half turn about y", Quaternion::FromAxisAngle({0, 1, 0}, 3.1f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ExpectSameRotation(c.q, Quaternion::FromMatrix(Matrix4::FromQuaternion(c.q)), 1e-6f);
  }
  RandomCases random(5);
  for (int i = 0; i < 200; ++i) {
    const Quaternion q = random.Rotation();
    const Matrix4 m = Matrix4::FromQuaternion(q);
    const Quaternion back = Quaternion::FromMatrix(m);
    ExpectSameRotation(q, back, 1e-5f);
    ExpectSameRotation(FromGlm(glm::conjugate(glm::quat_cast(ToGlm(m)))), back, 1e-5f);
    // The 3x3 form reads the same block.
    const float block[9] = {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
    EXPECT_EQ(back, Quaternion::FromMatrix(block));
  }
}

// The heading split's rotation: about y by c first, then x by b, then z by a.
Quaternion FromHeadingAngles(float a, float b, float c) {
  return Quaternion::Multiply(Quaternion::FromAxisAngle({0, 0, 1}, a),
                              Quaternion::Multiply(Quaternion::FromAxisAngle({1, 0, 0}, b),
                                                   Quaternion::FromAxisAngle({0, 1, 0}, c)));
}

TEST(QuaternionTest, FromEulerIsTheProductOfTheThreeAxisRotations) {
  RandomCases random(6);
  for (int i = 0; i < 100; ++i) {
    const Vec3 angles = random.Vector(kPi);
    const glm::quat expected = glm::angleAxis(angles.x, glm::vec3(1, 0, 0)) *
                               glm::angleAxis(angles.y, glm::vec3(0, 1, 0)) *
                               glm::angleAxis(angles.z, glm::vec3(0, 0, 1));
    const Quaternion q = Quaternion::FromEuler(angles);
    ExpectNear(FromGlm(expected), q, 1e-6f);
    EXPECT_EQ(q, Quaternion::FromEuler(angles.x, angles.y, angles.z));
    // In the engine's order: about x first, then y, then z.
    const Vec3 v = random.Vector();
    const Vec3 stepwise = Quaternion::Rotate(
        Quaternion::FromAxisAngle({0, 0, 1}, angles.z),
        Quaternion::Rotate(Quaternion::FromAxisAngle({0, 1, 0}, angles.y),
                           Quaternion::Rotate(Quaternion::FromAxisAngle({1, 0, 0}, angles.x), v)));
    ExpectNear(stepwise, Quaternion::Rotate(q, v), 1e-4f);
  }
}

TEST(QuaternionTest, ToEulerClampedUndoesFromEuler) {
  RandomCases random(7);
  for (int i = 0; i < 200; ++i) {
    const Vec3 angles(random.Uniform(-3.1f, 3.1f), random.Uniform(-1.55f, 1.55f), random.Uniform(-3.1f, 3.1f));
    ExpectNear(angles, Quaternion::ToEulerClamped(Quaternion::FromEuler(angles)), 2e-4f);
  }
  // At the poles (middle term at 0.9999 or beyond) the middle angle is +-pi/2, the third 0 and
  // the first carries the whole remaining turn.
  struct Case {
    const char* why;
    Vec3 angles;
    Vec3 expected;
  };
  const Case cases[] = {
      {"upper pole", {0.4f, kHalfPi, 0.0f}, {0.4f, kHalfPi, 0.0f}},
      {"upper pole, third angle folds into the first", {0.4f, kHalfPi, 0.3f}, {0.7f, kHalfPi, 0.0f}},
      {"lower pole", {0.4f, -kHalfPi, 0.0f}, {0.4f, -kHalfPi, 0.0f}},
      {"lower pole, third angle folds into the first", {0.4f, -kHalfPi, 0.3f}, {0.1f, -kHalfPi, 0.0f}},
      {"just inside the clamp", {0.0f, 1.557f, 0.0f}, {0.0f, kHalfPi, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Vec3 angles = Quaternion::ToEulerClamped(Quaternion::FromEuler(c.angles));
    ExpectNear(c.expected, angles, 1e-5f);
  }
}

TEST(QuaternionTest, ToEulerSplitsHeadingPitchAndRoll) {
  RandomCases random(8);
  for (int i = 0; i < 200; ++i) {
    const float a = random.Uniform(-3.1f, 3.1f), b = random.Uniform(-1.55f, 1.55f), c = random.Uniform(-3.1f, 3.1f);
    float outA, outB, outC;
    Quaternion::ToEuler(FromHeadingAngles(a, b, c), &outA, &outB, &outC);
    EXPECT_NEAR(a, outA, 2e-4f);
    EXPECT_NEAR(b, outB, 2e-4f);
    EXPECT_NEAR(c, outC, 2e-4f);
  }
  // A plain turn about z is all heading, the first angle.
  float a, b, c;
  Quaternion::ToEuler(Quaternion::FromAxisAngle({0, 0, 1}, 0.8f), &a, &b, &c);
  EXPECT_NEAR(0.8f, a, 1e-6f);
  EXPECT_EQ(0.0f, b);
  EXPECT_EQ(0.0f, c);
}

TEST(QuaternionTest, ToEulerAtThePolesRebuildsTheSameRotation) {
  // Pitch of exactly +-90 degrees, scaled a little so that the pitch term reaches +-1 and the
  // pole branch runs; heading comes back 0 and the roll carries the rest.
  struct Case {
    const char* why;
    float a, b, c;
    float expectedC;
  };
  const Case cases[] = {
      {"upper pole", 0.3f, kHalfPi, 0.5f, 0.2f},
      {"upper pole, negative heading", -0.7f, kHalfPi, 0.2f, 0.9f},
      {"lower pole", 0.3f, -kHalfPi, 0.5f, 0.8f},
      {"lower pole, negative heading", -0.7f, -kHalfPi, 0.2f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Quaternion q = FromHeadingAngles(c.a, c.b, c.c) * 1.000001f;
    const float pitchTerm = -2.0f * (q.y * q.z - q.x * q.w);
    ASSERT_GE(std::fabs(pitchTerm), 1.0f);
    float a, b, cc;
    Quaternion::ToEuler(q, &a, &b, &cc);
    EXPECT_EQ(0.0f, a);
    EXPECT_EQ(c.b > 0 ? kHalfPi : -kHalfPi, b);
    EXPECT_NEAR(c.expectedC, cc, 1e-5f);
    ExpectSameRotation(Quaternion::Normalized(q), FromHeadingAngles(a, b, cc), 1e-5f);
  }
}

TEST(QuaternionTest, AxisAngleRoundTripsAndMatchesGlm) {
  RandomCases random(9);
  for (int i = 0; i < 100; ++i) {
    Vec3 axis = random.Vector(1.0f);
    axis.Normalize();
    const float angle = random.Uniform(0.01f, 2 * kPi - 0.01f);
    const Quaternion q = Quaternion::FromAxisAngle(axis, angle);
    ExpectNear(FromGlm(glm::angleAxis(angle, ToGlm(axis))), q, 1e-6f);
    float outAngle;
    Vec3 outAxis;
    Quaternion::ToAxisAngle(q, &outAngle, &outAxis);
    EXPECT_NEAR(angle, outAngle, 1e-3f);
    ExpectNear(axis, outAxis, 1e-3f);
  }
  // The identity has no axis: (x, y, z) comes back as it is.
  float angle;
  Vec3 axis(9, 9, 9);
  Quaternion::ToAxisAngle(Quaternion(), &angle, &axis);
  EXPECT_EQ(0.0f, angle);
  EXPECT_EQ(Vec3(0, 0, 0), axis);
  // A w just past 1 is clamped rather than giving NaN.
  Quaternion::ToAxisAngle(Quaternion(0, 0, 0, 1.0000001f), &angle, &axis);
  EXPECT_EQ(0.0f, angle);
}

TEST(QuaternionTest, SlerpFollowsTheGreatArc) {
  RandomCases random(20);
  for (int i = 0; i < 200; ++i) {
    const Quaternion a = random.Rotation(), b = random.Rotation();
    const float d = Dot(a, b);
    if (std::fabs(d) > 0.998f) continue;
    const float t = random.Uniform(0, 1);
    const Quaternion result = Quaternion::Slerp(a, b, t);
    const Quaternion expected = FromGlm(glm::slerp(ToGlm(a), ToGlm(b), t));
    // GLM takes the shorter arc by negating b; the engine negates a, so the sign differs.
    ExpectNear(d >= 0 ? expected : -expected, result, 1e-4f);
    EXPECT_NEAR(1.0f, result.Length(), 1e-4f);
  }
}

TEST(QuaternionTest, SlerpEdgeCases) {
  const Quaternion a = Quaternion::FromAxisAngle({0, 0, 1}, 0.3f);
  const Quaternion b = Quaternion::FromAxisAngle({1, 0, 0}, 1.2f);
  // The ends of the arc.
  ExpectNear(a, Quaternion::Slerp(a, b, 0), 1e-6f);
  ExpectNear(b, Quaternion::Slerp(a, b, 1), 1e-6f);
  // The shorter arc towards -b: the same rotations at the ends, a's sign flipped.
  ExpectSameRotation(a, Quaternion::Slerp(a, -b, 0), 1e-6f);
  ExpectSameRotation(b, Quaternion::Slerp(a, -b, 1), 1e-6f);
  ExpectSameRotation(Quaternion::Slerp(a, b, 0.4f), Quaternion::Slerp(a, -b, 0.4f), 1e-6f);

  // Nearly equal rotations blend linearly, without normalising.
  const Quaternion near = Quaternion::FromAxisAngle({0, 0, 1}, 0.31f);
  ASSERT_GT(Dot(a, near), 0.998f);
  EXPECT_EQ(a * 0.75f + near * 0.25f, Quaternion::Slerp(a, near, 0.25f));
  const Quaternion twice = a * 2.0f;  // not unit: the linear blend keeps the length
  EXPECT_EQ(twice * 0.5f + twice * 0.5f, Quaternion::Slerp(twice, twice, 0.5f));

  // Opposite quaternions (dot <= -0.9999) give a below 0.5 and b from 0.5 on.
  const Quaternion opposite = -a;
  EXPECT_EQ(a, Quaternion::Slerp(a, opposite, 0.0f));
  EXPECT_EQ(a, Quaternion::Slerp(a, opposite, 0.4999f));
  EXPECT_EQ(opposite, Quaternion::Slerp(a, opposite, 0.5f));
  EXPECT_EQ(opposite, Quaternion::Slerp(a, opposite, 1.0f));
}

TEST(QuaternionTest, SquadMatchesGlm) {
  RandomCases random(21);
  int checked = 0;
  for (int i = 0; i < 400 && checked < 100; ++i) {
    const Quaternion q1 = random.Rotation(), q2 = random.Rotation(), a1 = random.Rotation(), a2 = random.Rotation();
    const float s = random.Uniform(0, 1);
    const Quaternion u = Quaternion::Slerp(q1, q2, s);
    const Quaternion v = Quaternion::Slerp(a1, a2, s);
    // Keep to arcs the two agree on: GLM has no linear step for nearly opposite pairs.
    if (std::fabs(Dot(q1, q2)) > 0.999f || std::fabs(Dot(a1, a2)) > 0.999f || Dot(q1, q2) < 0 ||
        Dot(a1, a2) < 0 || std::fabs(Dot(u, v)) > 0.99f) {
      continue;
    }
    ++checked;
    ExpectNear(FromGlm(glm::squad(ToGlm(q1), ToGlm(q2), ToGlm(a1), ToGlm(a2), s)),
               Quaternion::Squad(q1, a1, a2, q2, s), 1e-4f);
  }
  EXPECT_GT(checked, 20);
  // No shorter-arc flip: at s = 0 and 1 the end keys come back with their own signs.
  const Quaternion q1 = Quaternion::FromAxisAngle({0, 0, 1}, 0.2f);
  const Quaternion q2 = -Quaternion::FromAxisAngle({0, 1, 0}, 0.9f);
  ExpectNear(q1, Quaternion::Squad(q1, q1, q2, q2, 0.0f), 1e-6f);
  ExpectNear(q2, Quaternion::Squad(q1, q1, q2, q2, 1.0f), 1e-6f);
  // Nearly opposite keys (dot below -0.999) blend linearly, so halfway between them lies near
  // zero; an arc between them would keep unit length.
  const Quaternion nearlyOpposite = -Quaternion::FromAxisAngle({0, 0, 1}, 0.05f);
  ASSERT_LT(Dot(Quaternion(), nearlyOpposite), -0.999f);
  EXPECT_LT(Quaternion::Squad(Quaternion(), Quaternion(), nearlyOpposite, nearlyOpposite, 0.5f).Length(), 0.05f);
}

TEST(QuaternionTest, SquadControlPointMatchesGlmIntermediate) {
  RandomCases random(22);
  for (int i = 0; i < 100; ++i) {
    // Neighbouring keys of a smooth path: each within a fraction of a turn of the current one.
    const Quaternion current = random.Rotation();
    const Quaternion previous = Quaternion::Multiply(current, Quaternion::FromAxisAngle(random.Vector(1).Normalized(), 0.5f));
    const Quaternion next = Quaternion::Multiply(Quaternion::FromAxisAngle(random.Vector(1).Normalized(), 0.7f), current);
    ExpectNear(FromGlm(glm::intermediate(ToGlm(previous), ToGlm(current), ToGlm(next))),
               Quaternion::SquadControlPoint(previous, current, next), 1e-4f);
  }
  // Keys on one great arc: the control point is the current key itself.
  const Quaternion c = Quaternion::FromAxisAngle({0, 0, 1}, 0.5f);
  ExpectNear(c, Quaternion::SquadControlPoint(Quaternion::FromAxisAngle({0, 0, 1}, 0.2f), c,
                                              Quaternion::FromAxisAngle({0, 0, 1}, 0.8f)),
             1e-6f);
  // A neighbour on the far side (relative w < 0) has its w clamped to 0: its logarithm is the
  // quarter-turn one, (x, y, z) * pi / 2, whatever the neighbour's real angle.
  const Quaternion farPrevious = -Quaternion::FromAxisAngle({0, 0, 1}, 0.5f);
  const float phi = std::sin(0.25f) * kPi / 8.0f;
  ExpectNear(Quaternion::FromAxisAngle({0, 0, 1}, 2.0f * phi),
             Quaternion::SquadControlPoint(farPrevious, Quaternion(), Quaternion()), 1e-6f);
  // Equal keys: the logarithms are zero and the current key comes back.
  EXPECT_EQ(Quaternion::Multiply(c, Quaternion()), Quaternion::SquadControlPoint(c, c, c));
}

TEST(EasingTest, CurvesOverTheUnitInterval) {
  struct Case {
    float t, outQuad, inOutQuad, outPow8;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f},
      {0.25f, 0.4375f, 0.125f, 1.0f - 0.75f * 0.75f * 0.75f * 0.75f * 0.75f * 0.75f * 0.75f * 0.75f},
      {0.5f, 0.75f, 0.5f, 1.0f - 1.0f / 256.0f},
      {0.75f, 0.9375f, 0.875f, 1.0f - 1.0f / 65536.0f},
      {1.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.outQuad, EaseOutQuad(c.t)) << c.t;
    EXPECT_FLOAT_EQ(c.inOutQuad, EaseInOutQuad(c.t)) << c.t;
    EXPECT_FLOAT_EQ(c.outPow8, EaseOutPow8(c.t)) << c.t;
  }
}

// --- matrices ---

TEST(Matrix4Test, RowVectorsAndMultiplyOrderAgreeWithGlmTransposed) {
  RandomCases random(10);
  for (int i = 0; i < 50; ++i) {
    const Matrix4 a = random.Transform(), b = random.Transform();
    const Vec3 p = random.Vector();
    ExpectNear(FromGlm(ToGlm(b) * ToGlm(a)), a * b, 1e-3f);
    const glm::vec4 point = ToGlm(a) * glm::vec4(ToGlm(p), 1.0f);
    ExpectNear(Vec3(point.x, point.y, point.z), a.TransformPoint(p), 1e-3f);
    const glm::vec4 direction = ToGlm(a) * glm::vec4(ToGlm(p), 0.0f);
    ExpectNear(Vec3(direction.x, direction.y, direction.z), a.TransformVector(p), 1e-3f);
    // a * b applies a first.
    ExpectNear(b.TransformPoint(a.TransformPoint(p)), (a * b).TransformPoint(p), 1e-2f);
  }
}

TEST(Matrix4Test, TranslationSitsInTheFourthRow) {
  const Matrix4 t = Matrix4::FromTranslation({1, 2, 3});
  EXPECT_EQ(1.0f, t.m[12]);
  EXPECT_EQ(2.0f, t.m[13]);
  EXPECT_EQ(3.0f, t.m[14]);
  EXPECT_EQ(Vec3(1, 2, 3), t.GetTranslation());
  EXPECT_EQ(Vec3(2, 2, 3), t.TransformPoint({1, 0, 0}));
  EXPECT_EQ(Vec3(1, 0, 0), t.TransformVector({1, 0, 0}));
  EXPECT_EQ(Matrix4::Identity(), Matrix4());
}

TEST(Matrix4Test, FromQuaternionTurnsVectorsAsRotateDoes) {
  RandomCases random(11);
  for (int i = 0; i < 50; ++i) {
    const Quaternion q = random.Rotation();
    const Vec3 v = random.Vector();
    const Matrix4 m = Matrix4::FromQuaternion(q);
    ExpectNear(Quaternion::Rotate(q, v), m.TransformVector(v), 1e-4f);
    // GLM's matrix of the conjugate is, read as rows, the engine's matrix.
    ExpectNear(FromGlm(glm::mat4_cast(glm::conjugate(ToGlm(q)))), m);
  }
}

TEST(Matrix4Test, FromTransformScalesThenRotatesThenTranslates) {
  RandomCases random(12);
  for (int i = 0; i < 30; ++i) {
    const Vec3 t = random.Vector(), s = random.Vector(3.0f), p = random.Vector();
    const Quaternion q = random.Rotation();
    const Vec3 scaled(p.x * s.x, p.y * s.y, p.z * s.z);
    ExpectNear(Quaternion::Rotate(q, scaled) + t, Matrix4::FromTransform(t, q, s).TransformPoint(p), 1e-3f);
    ExpectNear(Matrix4::FromScale(s) * Matrix4::FromQuaternion(q) * Matrix4::FromTranslation(t),
               Matrix4::FromTransform(t, q, s), 1e-4f);
  }
}

TEST(Matrix4Test, InvertMatchesGlm) {
  RandomCases random(13);
  for (int i = 0; i < 50; ++i) {
    const Matrix4 a = random.Transform();
    Matrix4 inverse = a;
    ASSERT_TRUE(inverse.Invert());
    ExpectNear(FromGlm(glm::inverse(ToGlm(a))), inverse, 1e-4f);
    ExpectNear(Matrix4::Identity(), a * inverse, 1e-4f);
    EXPECT_EQ(inverse, Matrix4::Inverse(a));
  }
  // A general (projective) matrix as well.
  Matrix4 general;
  const float values[16] = {2, 0, 1, 0.5f, 1, 3, 0, 0, 0, 1, 4, 1, 1, 2, 3, 1};
  std::memcpy(general.m, values, sizeof(values));
  Matrix4 inverse = general;
  ASSERT_TRUE(inverse.Invert());
  ExpectNear(FromGlm(glm::inverse(ToGlm(general))), inverse, 1e-5f);
}

TEST(Matrix4Test, InvertRefusesSingularMatricesAndLeavesThemUnchanged) {
  struct Case {
    const char* why;
    float values[16];
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"all zero", {0}},
      {"a zero scale", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
      {"two equal rows", {1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"determinant 1e-18, under 2^-52", {1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1e-6f, 0, 0, 0, 0, 1}},
      {"not a number", {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Matrix4 m;
    std::memcpy(m.m, c.values, sizeof(m.m));
    const Matrix4 before = m;
    EXPECT_FALSE(m.Invert()) << c.why;
    EXPECT_EQ(before, m) << c.why;
    EXPECT_EQ(before, Matrix4::Inverse(before)) << c.why;
  }
  // Small but regular: determinant 1e-12 is well above 2^-52 and inverts.
  Matrix4 small = Matrix4::FromScale({1e-4f, 1e-4f, 1e-4f});
  EXPECT_TRUE(small.Invert());
  EXPECT_NEAR(1e4f, small.m[0], 1e-1f);
}

}  // namespace
}  // namespace kovo::math
