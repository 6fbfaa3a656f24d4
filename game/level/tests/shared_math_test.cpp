// The shared math of the world objects, checked against Bullet's linear math, GLM and glibc.

#include <gtest/gtest.h>

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>
#include <strings.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/game_random.h"
#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/core/tests/math_glm.h"
#include "engine/ext/key_spline.h"
#include "engine/ext/transitions.h"
#include "engine/ext/vector_averager.h"
#include "engine/scene/model.h"
#include "libs/orlet/movie.h"

#include <glm/gtx/spline.hpp>

namespace {

using kovo::math::Curve;
using kovo::math::Matrix4;
using kovo::math::Quaternion;
using kovo::math::Vec3;
using kovo::math::testing::ToGlm;

// Four normal draws, normalised, spread evenly over all rotations. C++ leaves the order of the
// four argument draws open, so tests can't count on particular values.
Quaternion RandomUnit(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  return Quaternion::Normalized(Quaternion(n(rng), n(rng), n(rng), n(rng)));
}
btQuaternion ToBullet(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }

// Compares component by component, so q and -q differ here although they are the same rotation.
// Callers settle the sign first where it is ambiguous.
void ExpectQuat(const Quaternion& a, const Quaternion& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

TEST(SharedMathBullet, QuaternionRoutinesAgreeWithBullet) {
  std::mt19937 rng(26);
  std::uniform_real_distribution<float> u(-5.0f, 5.0f);
  for (int i = 0; i < 200; ++i) {
    const Quaternion a = RandomUnit(rng);
    const Quaternion b = RandomUnit(rng);
    const Vec3 v(u(rng), u(rng), u(rng));

    // Multiply(a, b) matches Bullet's b * a: the operands are in the opposite order.
    const btQuaternion product = ToBullet(b) * ToBullet(a);
    ExpectQuat(Quaternion::Multiply(a, b), Quaternion(product.x(), product.y(), product.z(), product.w()), 1e-5f);

    // Rotate turns the other way from Bullet's quatRotate, hence the conjugate. For a quarter turn
    // about z, (0, 0, 0.7071, 0.7071), Bullet takes (1, 0, 0) to (0, 1, 0) and Rotate gives (0,
    // -1, 0).
    const btVector3 turned = quatRotate(ToBullet(Quaternion::Conjugate(a)), btVector3(v.x, v.y, v.z));
    const Vec3 ours = Quaternion::Rotate(a, v);
    EXPECT_NEAR(ours.x, turned.x(), 1e-4f);
    EXPECT_NEAR(ours.y, turned.y(), 1e-4f);
    EXPECT_NEAR(ours.z, turned.z(), 1e-4f);

    // Matrix4::FromQuaternion is Bullet's rotation matrix, row i column j at 4i + j.
    btMatrix3x3 basis;
    basis.setRotation(ToBullet(a));
    const Matrix4 m = Matrix4::FromQuaternion(a);
    float rows[9];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(m.m[4 * r + c], basis[r][c], 1e-5f);
        rows[3 * r + c] = basis[r][c];
      }
    }
    btQuaternion back;
    basis.getRotation(back);
    Quaternion fromMatrix = Quaternion::FromMatrix(rows);
    if (fromMatrix.w * back.w() + fromMatrix.x * back.x() < 0.0f && std::fabs(back.w()) > 1e-3f) fromMatrix = -fromMatrix;
    // A matrix fixes a quaternion only up to its sign. The dot product over all four components
    // decides: (0, 0, 0, -1) against (0, 0, 0, 1) gives -1, and the flip makes them equal.
    if (kovo::math::Dot(fromMatrix, Quaternion(back.x(), back.y(), back.z(), back.w())) < 0.0f) fromMatrix = -fromMatrix;
    ExpectQuat(fromMatrix, Quaternion(back.x(), back.y(), back.z(), back.w()), 1e-4f);

    // Near w = 1 or -1 the axis comes from dividing by a small sine of the half angle, about 0.14
    // at w = 0.99, which magnifies rounding errors; those draws are skipped.
    if (std::fabs(a.w) < 0.99f) {
      float angle = 0.0f;
      Vec3 axis;
      Quaternion::ToAxisAngle(a, &angle, &axis);
      const btQuaternion bullet = ToBullet(a);
      EXPECT_NEAR(angle, bullet.getAngle(), 1e-4f);
      const btVector3 bulletAxis = bullet.getAxis();
      EXPECT_NEAR(axis.x, bulletAxis.x(), 1e-3f);
      EXPECT_NEAR(axis.y, bulletAxis.y(), 1e-3f);
      EXPECT_NEAR(axis.z, bulletAxis.z(), 1e-3f);
    }
  }
}

TEST(SharedMathGlm, SlerpInItsArcBranchAndInvertAgreeWithGlm) {
  std::mt19937 rng(126);
  std::uniform_real_distribution<float> s(0.0f, 1.0f);
  int compared = 0;
  while (compared < 100) {
    const Quaternion a = RandomUnit(rng);
    const Quaternion b = RandomUnit(rng);
    const float d = kovo::math::Dot(a, b);
    // Only pairs for which both libraries use the same arc formula are compared. Below 0 GLM
    // negates the second quaternion and this Slerp the first, which gives opposite signs; above
    // 0.998 this Slerp blends linearly while GLM follows the arc almost up to 1.
    if (d < 0.0f || d > 0.998f) continue;
    ++compared;
    const float t = s(rng);
    const glm::quat expected = glm::slerp(ToGlm(a), ToGlm(b), t);
    ExpectQuat(Quaternion::Slerp(a, b, t), Quaternion(expected.x, expected.y, expected.z, expected.w), 2e-4f);
  }
  std::uniform_real_distribution<float> e(-1.0f, 1.0f);
  for (int i = 0; i < 100; ++i) {
    Matrix4 m;
    for (float& v : m.m) v = e(rng);
    for (int k = 0; k < 4; ++k) m.m[5 * k] += 4.0f;  // diagonally dominant: well conditioned
    const glm::mat4 inverse = glm::inverse(ToGlm(m));
    Matrix4 ours = m;
    ASSERT_TRUE(ours.Invert());
    const float* g = glm::value_ptr(inverse);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(ours.m[k], g[k], 1e-4f);
  }
  // With one diagonal entry cleared there is no inverse. Invert works in place, so a failure has
  // to leave the matrix exactly as it was, which the copy checks.
  Matrix4 singular;
  singular.m[5] = 0.0f;
  const Matrix4 before = singular;
  EXPECT_FALSE(singular.Invert());
  EXPECT_EQ(singular, before);
}

// Slerp's four branches written out.
Quaternion SlerpByBranch(const Quaternion& q1, const Quaternion& q2, float s) {
  const float d = kovo::math::Dot(q1, q2);
  // Close together, sin(a) would be a small divisor, so the blend is linear and the result is not
  // normalised again.
  if (d > 0.998f) return q1 * (1.0f - s) + q2 * s;
  if (d >= 0.0f) {
    const float a = std::acos(d);
    return q1 * (std::sin((1.0f - s) * a) / std::sin(a)) + q2 * (std::sin(s * a) / std::sin(a));
  }
  // Nearly opposite quaternions also make sin(a) vanish, so the result steps from q1 to q2 at the
  // middle.
  if (d <= -0.9999f) return s < 0.5f ? q1 : q2;
  const float a = std::acos(-d);
  // For a negative dot product q1 is the one negated: at s = 0 this gives -q1, the same rotation
  // with the other sign, and at s = 1 it gives q2.
  return q2 * (std::sin(s * a) / std::sin(a)) - q1 * (std::sin((1.0f - s) * a) / std::sin(a));
}

TEST(SharedMathQuaternion, SlerpBranchesByDotProduct) {
  for (const float dot : {0.9995f, 0.5f, -0.5f, -0.99995f}) {
    // Two unit quaternions about z whose dot product is dot.
    const float half = std::acos(dot);
    const Quaternion q1(0, 0, 0, 1);
    const Quaternion q2(0, 0, std::sin(half), std::cos(half));
    // These two lie on either side of the step in the nearly opposite branch.
    for (const float s : {0.49f, 0.5f}) {
      SCOPED_TRACE(std::to_string(dot) + " at " + std::to_string(s));
      ExpectQuat(Quaternion::Slerp(q1, q2, s), SlerpByBranch(q1, q2, s), 2e-5f);
    }
  }
  const Quaternion q1(0, 0, 0, 1);
  const Quaternion opposite(0, 0, 0, -1);
  EXPECT_EQ(Quaternion::Slerp(q1, opposite, 0.49f), q1);
  EXPECT_EQ(Quaternion::Slerp(q1, opposite, 0.5f), opposite);
}

TEST(SharedMathQuaternion, SquadBlendsLinearlyOnlyAboveAbsoluteDot0999) {
  auto blend = [](const Quaternion& p, const Quaternion& q, float t) {
    const float d = kovo::math::Dot(p, q);
    // The cutoff uses the absolute value, so nearly opposite quaternions are blended linearly too.
    // Nothing is normalised: at a dot product of -0.9995 and t = 0.3 the w parts give 0.7 - 0.3 *
    // 0.9995, about 0.4.
    if (std::fabs(d) > 0.999f) return p * (1.0f - t) + q * t;
    const float a = std::acos(d);
    return p * (std::sin((1.0f - t) * a) / std::sin(a)) + q * (std::sin(t * a) / std::sin(a));
  };
  for (const float dot : {0.9995f, 0.998f, -0.9995f}) {
    SCOPED_TRACE(dot);
    const float half = std::acos(dot);
    const Quaternion q1(0, 0, 0, 1);
    const Quaternion q2(0, 0, std::sin(half), std::cos(half));
    const Quaternion a1 = Quaternion::Normalized(Quaternion(0.1f, 0, 0.02f, 1));
    const Quaternion a2 = Quaternion::Normalized(Quaternion(0, 0.1f, 0.03f, 1));
    const float s = 0.3f;
    // The outer weight is 0 at both ends, so the curve meets q1 and q2 there; at s = 0.3 it is 2 *
    // 0.3 * 0.7 = 0.42.
    const Quaternion expected = blend(blend(q1, q2, s), blend(a1, a2, s), 2.0f * s * (1.0f - s));
    ExpectQuat(Quaternion::Squad(q1, a1, a2, q2, s), expected, 1e-5f);
  }
}

TEST(SharedMathQuaternion, ToEulerBranches) {
  struct Case {
    const char* why;
    Quaternion q;
    float a, b, c;
  };
  // With y and z at 0 the sine of the second angle is 2xw: 2 * 0.6 * 0.8 = 0.96 between the poles.
  // At the upper pole 2 * 0.70711 * 0.70711 is just over 1, where a plain asin would give NaN, yet
  // the answer has to be half pi.
  const Case cases[] = {
      {"identity", Quaternion(0, 0, 0, 1), 0, 0, 0},
      {"a heading about up", Quaternion(0, 0, std::sin(0.3f), std::cos(0.3f)), 0.6f, 0, 0},
      {"the upper pole", Quaternion(0.70711f, 0, 0, 0.70711f), 0, kovo::math::kHalfPi, 0},
      {"between the poles", Quaternion(0.6f, 0, 0, 0.8f), 0, std::asin(0.96f), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    float a = 9, b = 9, cc = 9;
    Quaternion::ToEuler(c.q, &a, &b, &cc);
    EXPECT_NEAR(a, c.a, 1e-5f);
    EXPECT_NEAR(b, c.b, 1e-5f);
    EXPECT_NEAR(cc, c.c, 1e-5f);
  }
  float a = 9, b = 9, c = 9;
  Quaternion::ToEuler(Quaternion(-0.70711f, 0, 0, 0.70711f), &a, &b, &c);
  EXPECT_FLOAT_EQ(b, -kovo::math::kHalfPi);
  EXPECT_EQ(a, 0.0f);
}

TEST(SharedMathCurve, EvaluateAcrossTheKeys) {
  Curve curve;
  // Keys are added out of order and end up sorted as (0, 0), (2, 20), (2, 40), (4, 0). x = 1 lies
  // between the values 0 and 20 and gives 10; x = 3 lies between 40 and 0 and gives 20.
  curve.AddKey(2.0f, 20.0f);
  curve.AddKey(0.0f, 0.0f);
  curve.AddKey(2.0f, 40.0f);  // a duplicate x goes after the existing key
  curve.AddKey(4.0f, 0.0f);
  struct Case {
    const char* why;
    float x, y;
  };
  const Case cases[] = {
      {"below the first key", -3.0f, 0.0f},   {"on the first key", 0.0f, 0.0f},
      {"between keys", 1.0f, 10.0f},          {"on the duplicate x: the last with that x", 2.0f, 40.0f},
      {"after the duplicate", 3.0f, 20.0f},   {"on the last key", 4.0f, 0.0f},
      {"above the last key", 9.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(curve.Evaluate(c.x), c.y) << c.why;
  EXPECT_EQ(Curve().Evaluate(1.0f), 0.0f) << "an empty curve answers 0";
}

TEST(SharedMathTransitions, LinearEasedAndRotationSteps) {
  kovo::SmoothedFloat linear(0.0f, 100);
  linear.SetTarget(10.0f);
  ASSERT_TRUE(linear.active);
  EXPECT_TRUE(linear.Step(0));
  EXPECT_FLOAT_EQ(linear.current, 0.0f);
  linear.Step(50);
  EXPECT_FLOAT_EQ(linear.current, 5.0f);
  linear.Step(50);
  EXPECT_FLOAT_EQ(linear.current, 10.0f);
  EXPECT_FALSE(linear.active);
  EXPECT_FALSE(linear.Step(10));
  linear.SetTarget(10.0f + 1e-7f);
  EXPECT_FALSE(linear.active) << "a target within eps does not restart";
  kovo::SmoothedFloat jump(3.0f, 0);
  jump.SetTargetValue(8.0f);
  EXPECT_FLOAT_EQ(jump.current, 8.0f);
  EXPECT_FALSE(jump.active);

  kovo::SmoothedFloat inOut(0.0f, 100);
  inOut.SetTarget(1.0f);
  // Steps add up: 25 of 100 gives 2 * 0.25^2 = 0.125, and 50 more reach 0.75, which gives 1 - 2 *
  // 0.25^2 = 0.875.
  inOut.StepInOutQuad(25);
  EXPECT_FLOAT_EQ(inOut.current, 0.125f);
  inOut.StepInOutQuad(50);
  EXPECT_FLOAT_EQ(inOut.current, 0.875f);

  kovo::EasedValue eased;
  eased.duration = 100;
  eased.SetTarget(2.0f);
  eased.Update(50);
  // The easing is 1 - (1 - t)^8, so at half time the value is already 2 * (1 - 1/256), about
  // 1.992.
  EXPECT_FLOAT_EQ(eased.current, 2.0f * (1.0f - std::pow(0.5f, 8.0f)));
  eased.Update(50);
  EXPECT_FLOAT_EQ(eased.current, 2.0f);
  EXPECT_FALSE(eased.Update(1));

  kovo::SmoothedQuaternion turn;
  const Quaternion to(0, 0, std::sin(0.4f), std::cos(0.4f));
  turn.Init(Quaternion(), to, 200);
  ASSERT_TRUE(turn.active);
  turn.Step(100);
  ExpectQuat(turn.current, Quaternion::Slerp(Quaternion(), to, 1.0f - std::pow(0.5f, 8.0f)), 1e-6f);
  turn.Step(100);
  EXPECT_EQ(turn.current, to);
  kovo::SmoothedQuaternion still;
  still.Init(to, Quaternion(to.x, to.y, to.z, to.w + 1e-8f), 200);
  EXPECT_FALSE(still.active) << "components within eps";
}

TEST(SharedMathAverager, FillsWrapsAndIgnoresAZeroMaximum) {
  kovo::VectorAverager averager(3);
  EXPECT_EQ(averager.Average(), Vec3());
  averager.Push(Vec3(3, 0, 0));
  averager.Push(Vec3(0, 3, 0));
  EXPECT_EQ(averager.Average(), Vec3(1.5f, 1.5f, 0));
  averager.Push(Vec3(0, 0, 3));
  averager.Push(Vec3(0, 0, 6));  // overwrites the oldest
  EXPECT_EQ(averager.GetCount(), 3u);
  EXPECT_EQ(averager.GetWriteIndex(), 1u);
  // The fourth push replaced (3, 0, 0) in slot 0, so the sum is (0, 3, 9), divided by 3.
  EXPECT_EQ(averager.Average(), Vec3(0, 1, 3));
  kovo::VectorAverager none(0);
  none.Push(Vec3(1, 1, 1));
  EXPECT_EQ(none.GetCount(), 0u);
  EXPECT_EQ(none.Average(), Vec3());
}

TEST(SharedMathSplines, KindsEndsAndTies) {
  using kovo::ext::Vec3Spline;
  Vec3Spline empty(1);
  EXPECT_EQ(empty.Evaluate(5), Vec3());
  // Kind 5 is past the known kinds: its ends and a single key still answer, but between two keys
  // it gives the zero vector.
  for (uint8_t kind = 0; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    Vec3Spline one(kind);
    one.AddKey(Vec3(1, 2, 3), 10);
    EXPECT_EQ(one.Evaluate(-100), Vec3(1, 2, 3));
    EXPECT_EQ(one.Evaluate(100), Vec3(1, 2, 3));
    Vec3Spline two(kind);
    two.AddKey(Vec3(0, 0, 0), 0);
    two.AddKey(Vec3(10, 0, 0), 10);
    EXPECT_EQ(two.Evaluate(-1), Vec3(0, 0, 0));
    EXPECT_EQ(two.Evaluate(11), Vec3(10, 0, 0));
    const float middle = two.Evaluate(5).x;
    switch (kind) {
      case 0: EXPECT_EQ(middle, 10.0f) << "a tie takes the later key"; break;
      case 1: case 2: case 3: case 4: EXPECT_NEAR(middle, 5.0f, 1e-5f); break;
      default: EXPECT_EQ(two.Evaluate(5), Vec3()) << "an unknown kind"; break;
    }
  }
  // Kinds 3 and 4 against GLM over four keys.
  const float p[4] = {0.0f, 2.0f, 3.0f, 7.0f};
  Vec3Spline catmull(3), kochanek(4);
  for (int i = 0; i < 4; ++i) {
    catmull.AddKey(Vec3(p[i], 0, 0), i * 10);
    kochanek.AddKey(Vec3(p[i], 0, 0), i * 10);
  }
  for (int t = 11; t < 20; t += 2) {
    const float s = static_cast<float>(t - 10) / 10.0f;
    EXPECT_NEAR(catmull.Evaluate(t).x, glm::catmullRom(glm::vec1(p[0]), glm::vec1(p[1]), glm::vec1(p[2]), glm::vec1(p[3]), s).x, 1e-4f);
    // On evenly spaced keys both tangents are averages of the neighbouring differences: m1 = 0.5 *
    // (2 + 1) = 1.5 and m2 = 0.5 * (1 + 4) = 2.5. These are also the Catmull-Rom tangents, so
    // kinds 3 and 4 trace the same curve here.
    const float m1 = 0.5f * ((p[1] - p[0]) + (p[2] - p[1]));
    const float m2 = 0.5f * ((p[2] - p[1]) + (p[3] - p[2]));
    EXPECT_NEAR(kochanek.Evaluate(t).x, glm::hermite(glm::vec1(p[1]), glm::vec1(m1), glm::vec1(p[2]), glm::vec1(m2), s).x, 1e-4f);
  }
}

TEST(SharedMathSplines, RotationSquadFlipsSignsToTheShorterArc) {
  using kovo::ext::QuatSpline;
  const Quaternion k0(0, 0, 0, 1);
  const Quaternion k1 = -Quaternion(0, 0, std::sin(0.2f), std::cos(0.2f));  // the far sign
  const Quaternion k2(0, 0, std::sin(0.4f), std::cos(0.4f));
  QuatSpline spline(3);
  spline.AddKey(k0, 0);
  spline.AddKey(k1, 10);
  spline.AddKey(k2, 20);
  // The spline is expected to use the middle key with the sign nearer k0. The last key has no
  // successor, so it stands in for its own next key in a2.
  const Quaternion q1 = -k1;
  const Quaternion a1 = Quaternion::SquadControlPoint(k0, q1, k2);
  const Quaternion a2 = Quaternion::SquadControlPoint(q1, k2, k2);
  ExpectQuat(spline.Evaluate(15), Quaternion::Squad(q1, a1, a2, k2, 0.5f), 1e-6f);
  EXPECT_EQ(QuatSpline(9).Evaluate(0), Quaternion()) << "no keys: identity";
}

TEST(SharedMathRandom, HandWorkedSteps) {
  // w with its top bit set: the right shift is arithmetic, which shows in the new word's top bits.
  kovo::GameRandom::SetState({0x12345678, 0x0badf00d, 0x7fff0001, static_cast<int64_t>(0x8000000000000abcull)});
  EXPECT_EQ(kovo::GameRandom::Draw(), 0x21371b52u);
  const kovo::GameRandom::State after = kovo::GameRandom::GetState();
  EXPECT_EQ(after.x, 0x0badf00d);
  EXPECT_EQ(after.z, static_cast<int64_t>(0x8000000000000abcull));
  // A logical shift would make this 0x8000109121371b52. Draw returns just the low 31 bits, which
  // are the same either way, so only the state shows the difference.
  EXPECT_EQ(static_cast<uint64_t>(after.w), 0x7ffff09121371b52ull);
  // A draw whose low 31 bits are all ones is discarded and the next one taken.
  kovo::GameRandom::SetState({0, 5, 9, static_cast<int64_t>(0xaaaaaaaaaaaaaaaaull)});
  // With x = 0 the first step is w ^ (w >> 19), and for this w its low 45 bits are all ones, so it
  // is dropped. The next step starts from x = 5, which contributes 0x282d; the dropped word
  // contributes 0x54000000.
  EXPECT_EQ(kovo::GameRandom::Draw(), 0x5400282du);
}

TEST(SharedMathAnimation, AdvanceLoopsCarriesTheFractionAndSetFrameClamps) {
  kovo::scene::AnimationPlayer player(nullptr, 1);
  player.startFrame = 10;
  player.endFrame = 20;
  player.frame = 18;
  // The speed is 16.16 fixed point, 0x10000 for one frame per ms, and the fraction keeps the low
  // 16 bits: 0x8000 is half a frame.
  player.speed = 0x18000;  // 1.5 frames per ms
  player.Advance(3);       // 4.5 frames: 22.5 wraps to 12
  EXPECT_EQ(player.frame, 12);
  EXPECT_EQ(player.fraction, 0x8000);
  EXPECT_EQ(player.loopCount, 1);
  EXPECT_EQ(player.reachedEnd, 1);
  player.Advance(1);  // 1.5 + 0.5 carried
  EXPECT_EQ(player.frame, 14);
  EXPECT_EQ(player.previousFrame, 12);

  kovo::scene::AnimationPlayer empty(nullptr, 1);
  empty.startFrame = empty.endFrame = 5;
  empty.frame = 5;
  empty.Advance(3);
  EXPECT_EQ(empty.frame, 5) << "an empty range goes to its start";

  kovo::scene::AnimationPlayer once(nullptr, 1);
  once.endFrame = 10;
  once.loop = 0;
  once.Advance(30);
  EXPECT_EQ(once.frame, 10);
  EXPECT_EQ(once.playing, 0);

  player.SetFrame(99);
  EXPECT_EQ(player.frame, 20);
  EXPECT_EQ(player.previousFrame, 14);
  player.SetFrame(20);
  EXPECT_EQ(player.previousFrame, 14) << "the current frame changes nothing";
  player.SetFrame(-4);
  EXPECT_EQ(player.frame, 10);
}

TEST(SharedMathMovie, SetFrameClampsAndRemembersThePreviousFrame) {
  orlet::Movie movie;
  orlet::MovieClock& clock = movie.GetClock();
  clock.start = 5;
  clock.end = 50;
  clock.current = 7;
  clock.SetFrame(80);
  EXPECT_EQ(clock.current, 50);
  EXPECT_EQ(clock.previous, 7);
  // A repeat of the current frame leaves previous alone, so it still holds 7.
  clock.SetFrame(50);
  EXPECT_EQ(clock.previous, 7);
  clock.SetFrame(0);
  EXPECT_EQ(clock.current, 5);
  EXPECT_EQ(clock.previous, 50);
}

TEST(SharedMathStrings, FindNoCaseCases) {
  struct Case {
    const char* text;
    const char* needle;
    int32_t start;
    int32_t found;
  };
  // The found index counts from the beginning of the text, not from start. A null needle answers 0
  // even with start at 2, and a match that begins before start is missed: "AtLaS" lies at 5, so a
  // search from 6 gives -1.
  const Case cases[] = {
      {"Road_ATLAS_01", "atlas", 0, 5}, {"Road_ATLAS_01", "AtLaS", 6, -1}, {"abc", "", 0, 0},
      {"abc", nullptr, 2, 0},           {"", "a", 0, -1},                  {"abc", "c", 3, -1},
      {"abc", "C", 2, 2},               {"abc", "abcd", 0, -1},            {"aaA", "AA", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kovo::String(c.text).FindNoCase(c.needle, c.start), c.found) << c.text << " / " << (c.needle ? c.needle : "null");
  }
}

TEST(SharedMathStrings, FindNoCaseAgreesWithStrcasestr) {
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> letter(0, 5);
  // A small alphabet and needles of one to three letters make matches frequent. Needles are never
  // empty, so that case is left to the table above.
  const char alphabet[] = "aAbB_z";
  for (int i = 0; i < 2000; ++i) {
    std::string text, needle;
    const int length = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < length; ++k) text += alphabet[letter(rng)];
    const int needleLength = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < needleLength; ++k) needle += alphabet[letter(rng)];
    const int32_t start = static_cast<int32_t>(rng() % static_cast<unsigned>(length));
    const char* hit = strcasestr(text.c_str() + start, needle.c_str());
    const int32_t expected = hit != nullptr ? static_cast<int32_t>(hit - text.c_str()) : -1;
    ASSERT_EQ(kovo::String(text.c_str()).FindNoCase(needle.c_str(), start), expected) << text << " " << needle << " " << start;
  }
}

}  // namespace
