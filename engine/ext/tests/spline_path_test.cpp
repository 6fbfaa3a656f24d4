/*
 * Checks key splines first, then the paths sampled from them, then what a path draws. Spline
 * values are compared with GLM's functions or with Hermite tangents worked out by hand. Path
 * queries are compared with tables of expected results and with independent searches written here,
 * from a coarse scan to a step-by-step replay. The path's nearest-point search remembers a group
 * of segments between calls, so the order of queries is part of what is checked and a replay must
 * see the same queries in the same order. Drawing is observed through a recording driver that
 * keeps the jobs and geometries it was asked for.
 */
#include "engine/ext/spline_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/spline.hpp>

#include "engine/ext/key_spline.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::ext {
namespace {

using math::Quaternion;
using math::Vec3;

::testing::AssertionResult Near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
  // Each axis is compared by itself, so two points may lie up to about 1.7 tolerances apart and
  // still pass. A NaN in either point makes a comparison false and so counts as a failure.
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

// The mode-by-mode cases of the key splines against GLM's own spline functions.
struct GlmCase {
  const char* why;
  float keys[4];
  // Fraction of the way from keys[1] to keys[2], the inner segment. The keys are put at times 0,
  // 1000, 2000 and 3000, so 0.25 means time 1250.
  float u;
};

constexpr GlmCase kGlmCases[] = {
    {"start of the segment", {0.0f, 1.0f, 3.0f, 2.0f}, 0.0f},
    {"quarter", {0.0f, 1.0f, 3.0f, 2.0f}, 0.25f},
    {"half", {-5.0f, 2.0f, 2.5f, 10.0f}, 0.5f},
    {"near the end", {1.0f, -1.0f, 4.0f, 4.0f}, 0.875f},
    {"flat keys", {7.0f, 7.0f, 7.0f, 7.0f}, 0.3f},
};

// GLM's splines take vector types: floats go through vec1.
float GlmCatmullRom(float a, float b, float c, float d, float u) {
  return glm::catmullRom(glm::vec1(a), glm::vec1(b), glm::vec1(c), glm::vec1(d), u).x;
}
// Takes each key followed by its own tangent, the order glm::hermite expects. The tangents are for
// a parameter running from 0 to 1 over the segment, not for a time.
float GlmHermite(float a, float ta, float b, float tb, float u) {
  return glm::hermite(glm::vec1(a), glm::vec1(ta), glm::vec1(b), glm::vec1(tb), u).x;
}

// The difference counted in float epsilons, relative to b once b is larger than 1 and absolute
// below that. With b = 4 a limit of 8 allows about 3.8e-6; with b near 0 it still allows about
// 9.5e-7, where a purely relative measure would blow up.
float Ulps(float a, float b) { return std::fabs(a - b) / std::numeric_limits<float>::epsilon() / std::max(1.0f, std::fabs(b)); }

// Two outside references guard the same segment: glm::catmullRom for both modes, and glm::hermite
// with explicit tangents for the Kochanek-Bartels one.
TEST(KeySplineTest, CatmullRomAndKochanekBartelsMatchGlm) {
  for (const GlmCase& c : kGlmCases) {
    SCOPED_TRACE(c.why);
    KeySpline<float> catmull(kSplineCatmullRom);
    KeySpline<float> kb(kSplineKochanekBartels);
    KeySpline<Vec3> catmullVec(kSplineCatmullRom);
    for (int i = 0; i < 4; ++i) {
      catmull.AddKey(c.keys[i], i * 1000);
      kb.AddKey(c.keys[i], i * 1000);
      // The three components differ in sign and size, so a spline that mixed up or dropped one
      // would not match.
      catmullVec.AddKey({c.keys[i], -c.keys[i], 2.0f * c.keys[i]}, i * 1000);
    }
    // The inner segment starts at key 1, time 1000, and has a key on either side, so both tangents
    // come from real neighbours and no end rule is involved.
    const int32_t time = 1000 + static_cast<int32_t>(c.u * 1000.0f);
    const float expected = GlmCatmullRom(c.keys[0], c.keys[1], c.keys[2], c.keys[3], c.u);
    EXPECT_LE(Ulps(catmull.Evaluate(time), expected), 8.0f);
    const glm::vec3 expectedVec = glm::catmullRom(glm::vec3(c.keys[0], -c.keys[0], 2 * c.keys[0]),
                                                  glm::vec3(c.keys[1], -c.keys[1], 2 * c.keys[1]),
                                                  glm::vec3(c.keys[2], -c.keys[2], 2 * c.keys[2]),
                                                  glm::vec3(c.keys[3], -c.keys[3], 2 * c.keys[3]), c.u);
    const Vec3 got = catmullVec.Evaluate(time);
    EXPECT_LE(Ulps(got.x, expectedVec.x), 8.0f);
    EXPECT_LE(Ulps(got.y, expectedVec.y), 8.0f);
    EXPECT_LE(Ulps(got.z, expectedVec.z), 8.0f);
    // Tension and bias 0 on evenly spaced inner keys: the tangents are half the neighbours' span.
    EXPECT_LE(Ulps(kb.Evaluate(time), expected), 8.0f);
    // For the "quarter" keys 0, 1, 3, 2 this gives t1 = 0.5 * (3 - 0) = 1.5 and t2 = 0.5 * (2 - 1)
    // = 0.5.
    const float t1 = 0.5f * (c.keys[2] - c.keys[0]);
    const float t2 = 0.5f * (c.keys[3] - c.keys[1]);
    EXPECT_LE(Ulps(kb.Evaluate(time), GlmHermite(c.keys[1], t1, c.keys[2], t2, c.u)), 8.0f);
  }
}

TEST(KeySplineTest, KochanekBartelsWithTensionAndBiasMatchesHermite) {
  KeySpline<float> spline(kSplineKochanekBartels);
  const float keys[4] = {0.0f, 2.0f, 3.0f, 7.0f};
  const int32_t times[4] = {0, 500, 1500, 1700};  // uneven spacing weighs the tangents by time
  // The last two arguments are tension 0.25 and bias -0.5, the same for every key.
  for (int i = 0; i < 4; ++i) spline.AddKey(keys[i], times[i], 0.25f, -0.5f);
  // One minus the tension. The factors 0.5 and 1.5 below are one plus and one minus the bias: the
  // first weighs the step into a key, the second the step out of it.
  const float o = 0.75f;
  const float delta = 1000.0f;
  // The last factor adds the lengths of the segments on both sides of the key and divides by four
  // times the inner one. Here (0.75 + 1.125) * 1500 / 4000 = 0.703125. With equal spacing it
  // becomes 2 / 4, which gives back the plain half span of the neighbours.
  const float t1 = (o * 0.5f * (keys[1] - keys[0]) + o * 1.5f * (keys[2] - keys[1])) * (delta + 500.0f) / (4 * delta);
  // The same for key 2, whose outer neighbour is only 200 away: (0.375 + 4.5) * 1200 / 4000 =
  // 1.4625.
  const float t2 = (o * 0.5f * (keys[2] - keys[1]) + o * 1.5f * (keys[3] - keys[2])) * (delta + 200.0f) / (4 * delta);
  for (float u : {0.1f, 0.5f, 0.9f}) {
    SCOPED_TRACE(u);
    // The inner segment runs from time 500 to 1500, so the samples fall at 600, 1000 and 1400. The
    // limit is twice that of the evenly spaced case because the tangents themselves carry more
    // rounding.
    EXPECT_LE(Ulps(spline.Evaluate(500 + static_cast<int32_t>(u * 1000)), GlmHermite(keys[1], t1, keys[2], t2, u)),
              16.0f);
  }
}

TEST(KeySplineTest, InnerKeysAreHitInEveryModeAndNearestTiesGoLater) {
  for (uint8_t mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(int(mode));
    KeySpline<Vec3> spline(mode);
    const Vec3 keys[4] = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 4, 4}};
    for (int i = 0; i < 4; ++i) spline.AddKey(keys[i], i * 1000);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(spline.Evaluate(i * 1000), keys[i]));
    // Times outside the keys are held at the nearest end key, with no extrapolation, whatever the
    // mode.
    EXPECT_TRUE(Near(spline.Evaluate(-50), keys[0]));
    EXPECT_TRUE(Near(spline.Evaluate(99999), keys[3]));
  }
  KeySpline<float> nearest(kSplineNearest);
  nearest.AddKey(1.0f, 0);
  nearest.AddKey(2.0f, 1000);
  EXPECT_EQ(nearest.Evaluate(499), 1.0f);
  // 500 is exactly halfway between the keys at 0 and 1000, and the tie goes to the later one; 499
  // still belongs to the first.
  EXPECT_EQ(nearest.Evaluate(500), 2.0f);
  KeySpline<float> unknown(9);
  unknown.AddKey(1.0f, 0);
  unknown.AddKey(2.0f, 1000);
  // An unknown mode answers with the type's neutral value even though keys exist. A spline without
  // keys does the same, which for a rotation is the identity and not four zeros.
  EXPECT_EQ(unknown.Evaluate(500), 0.0f);
  EXPECT_EQ(KeySpline<Quaternion>().Evaluate(5), Quaternion::Identity());
}

// Keys are added as 2000, 0, 1000. Evaluation halfway between neighbours only gives 1.5 and 2.5 if
// insertion sorted them, since a spline kept in call order would pair the wrong keys.
TEST(KeySplineTest, KeysGoInTimeOrder) {
  KeySpline<float> spline(kSplineLinear);
  spline.AddKey(3.0f, 2000);
  spline.AddKey(1.0f, 0);
  spline.AddKey(2.0f, 1000);
  ASSERT_EQ(spline.GetKeys().size(), 3u);
  EXPECT_FLOAT_EQ(spline.Evaluate(500), 1.5f);
  EXPECT_FLOAT_EQ(spline.Evaluate(1500), 2.5f);
}

TEST(KeySplineTest, TwoKeysOfOneTimeMakeAStep) {
  // The later key of a shared time goes after the earlier: the curve reaches the first and
  // leaves from the second.
  KeySpline<float> spline(kSplineLinear);
  spline.AddKey(0.0f, 0);
  spline.AddKey(1.0f, 1000);
  spline.AddKey(6.0f, 2000);
  // Added last but stored between the other key at 1000 and the one at 2000, giving the values 0,
  // 1, 5, 6 in order. At 1500 the curve is therefore halfway from 5 to 6, while at 1000 itself it
  // still gives 1.
  spline.AddKey(5.0f, 1000);
  ASSERT_EQ(spline.GetKeys().size(), 4u);
  EXPECT_FLOAT_EQ(spline.Evaluate(500), 0.5f);
  EXPECT_FLOAT_EQ(spline.Evaluate(1000), 1.0f);
  EXPECT_FLOAT_EQ(spline.Evaluate(1500), 5.5f);
  KeySpline<float> nearest(kSplineNearest);
  nearest.AddKey(2.0f, 0);
  nearest.AddKey(3.0f, 0);
  nearest.AddKey(4.0f, 1000);
  EXPECT_FLOAT_EQ(nearest.Evaluate(0), 2.0f) << "at the first time: the first key";
  // Past the shared time the second key at 0 takes over: 400 is nearer to it than to the key at
  // 1000, so the answer is 3.
  EXPECT_FLOAT_EQ(nearest.Evaluate(400), 3.0f);
}

TEST(KeySplineTest, RotationsSlerpAndSquadStayUnitAndHitTheirKeys) {
  // The third key turns about another axis, so the blend in the middle segment cannot be reduced
  // to interpolating one angle.
  const Quaternion keys[4] = {Quaternion::FromAxisAngle(Vec3::Up, 0.0f), Quaternion::FromAxisAngle(Vec3::Up, 0.5f),
                              Quaternion::FromAxisAngle({1, 0, 0}, 0.7f), Quaternion::FromAxisAngle(Vec3::Up, 1.5f)};
  for (uint8_t mode : {kSplineLinear, kSplineCatmullRom}) {
    KeySpline<Quaternion> spline(mode);
    for (int i = 0; i < 4; ++i) spline.AddKey(keys[i], i * 1000);
    EXPECT_TRUE(math::NearlyEqual(spline.Evaluate(1000), keys[1]));
    // Sampled halfway through the inner segment, where a blend of components without renormalising
    // would be shorter than 1.
    EXPECT_NEAR(std::sqrt(math::Dot(spline.Evaluate(1500), spline.Evaluate(1500))), 1.0f, 1e-3f);
  }
  KeySpline<Quaternion> linear(kSplineLinear);
  linear.AddKey(keys[0], 0);
  linear.AddKey(keys[1], 1000);
  // Halfway between turns of 0 and 0.5 about the same axis, which is a turn of 0.25.
  EXPECT_TRUE(math::NearlyEqual(linear.Evaluate(500), Quaternion::Slerp(keys[0], keys[1], 0.5f)));
}

// An L-shaped path: 10 along x, then 10 along y.
SplinePath MakeL(int32_t subdivisions = 0, float width = 0.0f) {
  // Empty rotations and values leave the path to its defaults. Subdivisions is the number of extra
  // samples put into each segment, and 0 keeps the points as given.
  return SplinePath({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {}, {}, width, kSplineLinear, subdivisions, 0.0f, 0.0f,
                    0x5555FF55);
}

// Sample times are cut to whole thousandths of a key step: a third of the way is time 333, which
// gives x = 3.33 and not 3.3333. The tolerance of 1e-5 is tight enough to tell the two apart. Two
// extra samples in each of two segments make 2 * 3 + 1 = 7 points.
TEST(SplinePathTest, ResamplesAtThousandthsOfKeyTime) {
  SplinePath keep = MakeL(0);
  EXPECT_EQ(keep.GetPoints().size(), 3u);
  SplinePath two = MakeL(2);
  // Times 333, 666, 1000, 1333, 1666, 2000 on the linear spline.
  const std::vector<Vec3> expected = {{0, 0, 0},  {3.33f, 0, 0},  {6.66f, 0, 0},  {10, 0, 0},
                                      {10, 3.33f, 0}, {10, 6.66f, 0}, {10, 10, 0}};
  ASSERT_EQ(two.GetPoints().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Near(two.GetPoints()[i], expected[i], 1e-5f)) << i;
  // Compared exactly: the last sample has to be the last point itself, not a rounded neighbour of
  // it.
  EXPECT_EQ(two.GetPoints().back(), Vec3(10, 10, 0));
}

// Subdivisions plus one is the divisor of a segment's sample step, so negative counts are treated
// as no resampling and keep the 3 points. Counts above kMaxSubdivisions are cut to it, which
// bounds the memory a path can ask for.
TEST(SplinePathTest, LevelDataSampleCountsAreBounded) {
  struct Case {
    const char* why;
    int32_t subdivisions;
    size_t points;
  } cases[] = {
      {"minus one would divide by zero", -1, 3},
      {"other negatives would wrap", -7, 3},
      {"huge counts are cut", 2000000000, 2 * (SplinePath::kMaxSubdivisions + 1) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SplinePath path = MakeL(c.subdivisions);
    EXPECT_EQ(path.GetPoints().size(), c.points);
    EXPECT_EQ(path.GetPoints().back(), Vec3(10, 10, 0));
  }
}

// One extra sample per segment gives the points (0, 0), (5, 0), (10, 0), (10, 5), (10, 10). Every
// segment is then 5 long, so the middle of segment 1 has the value 5 + 2.5 = 7.5.
TEST(SplinePathTest, ValuesDefaultToDistanceAndTangentsAreUnit) {
  SplinePath path = MakeL(1);
  EXPECT_FLOAT_EQ(path.GetValue(0, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(path.GetValue(2, 0.0f), 10.0f);
  EXPECT_FLOAT_EQ(path.GetValue(3, 1.0f), 20.0f);
  EXPECT_FLOAT_EQ(path.GetValue(1, 0.5f), 7.5f);
  EXPECT_TRUE(Near(path.GetTangents().front(), {1, 0, 0}));
  EXPECT_TRUE(Near(path.GetTangents().back(), {0, 1, 0}));
  // Point 2 is the corner, where the tangent is the unit vector between the two directions. The
  // end points have one neighbour and take the direction of their only segment.
  EXPECT_TRUE(Near(path.GetTangents()[2], Vec3(1, 1, 0).Normalized()));
  Vec3 tangent;
  path.GetTangent(&tangent, 1, 1.0f);
  EXPECT_TRUE(Near(tangent, Vec3(1, 1, 0).Normalized()));
}

// A path with fewer than two points is filled up to two, so there is at least one segment to clamp
// to. Rotations or values whose count differs from the points are dropped, and the rotations then
// read as identity.
TEST(SplinePathTest, BadInputGivesAPathThatAnswersEveryQuery) {
  struct Case {
    const char* why;
    std::vector<Vec3> points;
    std::vector<Quaternion> rotations;
    std::vector<float> values;
    Vec3 expectedFirst;
  } cases[] = {
      {"no points", {}, {}, {}, {0, 0, 0}},
      {"one point", {{3, 4, 5}}, {Quaternion::Identity()}, {2.0f}, {3, 4, 5}},
      {"short rotations and long values are ignored", {{0, 0, 0}, {1, 0, 0}}, {Quaternion::Identity()}, {1, 2, 3},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SplinePath path(c.points, c.rotations, c.values, 0.0f, kSplineCatmullRom, 3, 0.0f, 0.0f, 0);
    ASSERT_GE(path.GetPoints().size(), 2u);
    EXPECT_EQ(path.GetPoints().front(), c.expectedFirst);
    Vec3 position;
    Quaternion rotation;
    // The segment indices lie below, inside and above the range, and the t values passed with them
    // leave 0 to 1 on both sides, so index and parameter are both clamped.
    for (int32_t segment : {-5, 0, 1, 1000}) {
      path.GetPosition(&position, segment, 7.0f);
      path.GetTangent(&position, segment, -1.0f);
      path.GetRotation(&rotation, segment, 0.5f);
      EXPECT_EQ(rotation, Quaternion::Identity());
      EXPECT_TRUE(std::isfinite(path.GetValue(segment, 2.0f)));
      // Neither start value can be a valid answer, so an output that Advance left unwritten fails
      // the range check.
      int32_t outSegment = -9;
      float outT = -9.0f;
      path.Advance(segment, 0.5f, 3.0f, &outSegment, &outT);
      EXPECT_GE(outSegment, 0);
      EXPECT_LE(outSegment, path.GetSegmentCount() - 1);
    }
    int32_t segment = -1;
    float t = -1.0f;
    float distance = 0.0f;
    path.FindClosestPoint({1, 1, 1}, &segment, &t, &distance);
    // A path made from one point or none has only a segment of length 0, which the search skips,
    // so kNoDistance is a proper answer here.
    EXPECT_TRUE(std::isfinite(distance) || distance == SplinePath::kNoDistance);
  }
}

// Brute force over every segment, for comparison with the grouped search.
float BruteDistance(const SplinePath& path, const Vec3& position) {
  // Samples 1001 places on each segment, so the result is never below the true distance apart from
  // rounding, and lies above it by a small part of the sample spacing. It suits a comparison with
  // tolerance only.
  float best = SplinePath::kNoDistance;
  for (int32_t i = 0; i < path.GetSegmentCount(); ++i) {
    for (int step = 0; step <= 1000; ++step) {
      Vec3 q;
      path.GetPosition(&q, i, step / 1000.0f);
      best = std::min(best, math::Distance(q, position));
    }
  }
  return best;
}

TEST(SplinePathTest, NearestPointMatchesABruteScanAcrossGroups) {
  std::vector<Vec3> points;
  // 40 points make 39 segments, which fall into 8 groups. The queries are spread so that the
  // answer often lies outside the group remembered from the query before.
  for (int i = 0; i < 40; ++i) points.push_back({static_cast<float>(i), std::sin(i * 0.4f) * 5.0f, 0.0f});
  // Negative values must not shrink the group spheres below their segments.
  std::vector<float> values(points.size(), -100.0f);
  SplinePath path(points, {}, values, 0.0f, kSplineLinear, 0, 0.0f, 0.0f, 0);
  const Vec3 queries[] = {{0, 0, 0}, {39, 2, 0}, {20, 8, 1}, {5, -6, 0}, {-3, 0, 0}, {25, 0, 30}, {12.5f, 3, 0}};
  for (const Vec3& q : queries) {
    int32_t segment = -1;
    float t = -1.0f;
    float distance = 0.0f;
    const Vec3 found = path.FindClosestPoint(q, &segment, &t, &distance);
    EXPECT_NEAR(distance, BruteDistance(path, q), 0.02f) << q.x << " " << q.y;
    EXPECT_NEAR(math::Distance(found, q), distance, 1e-3f);
    ASSERT_GE(segment, 0);
    Vec3 at;
    // Segment and t must lead back to the returned point: callers that keep the pair and ask for
    // the position later have to arrive at the same place.
    path.GetPosition(&at, segment, t);
    EXPECT_TRUE(Near(at, found));
  }
}

// The nearest distance over every segment, each segment's nearest point found as the search finds it.
float ExhaustiveDistance(const SplinePath& path, const Vec3& position) {
  const std::vector<Vec3>& points = path.GetPoints();
  const std::vector<float>& lengths = path.GetSegmentLengths();
  float best = SplinePath::kNoDistance;
  for (size_t i = 0; i < lengths.size(); ++i) {
    // Written as a negated comparison so that a NaN length is skipped as well as a zero one;
    // either would spoil the division below.
    if (!(lengths[i] > 0.0f)) continue;
    // Projects the position onto the segment and measures in path units from its start. For a
    // segment from (0, 0, 0) to (10, 0, 0) and the position (3, 4, 0) this is 30 / 10 = 3, so
    // param is 0.3 and the distance 4. Its results are compared for exact equality, so regrouping
    // this arithmetic can break the comparison in the last bit.
    const float along = math::Dot(position - points[i], points[i + 1] - points[i]) / lengths[i];
    const float param = along < 0.0f ? 0.0f : (along > lengths[i] ? 1.0f : along / lengths[i]);
    best = std::min(best, math::Distance(position, points[i] * (1.0f - param) + points[i + 1] * param));
  }
  return best;
}

// A long weaving path whose values (the distance along it) widen its group spheres far beyond its
// segments, searched from one place after another as a car moves: every answer is the nearest of
// all segments, to the last bit.
TEST(SplinePathTest, NearestPointIsTheExhaustiveNearestAlongALongPath) {
  std::vector<Vec3> points;
  for (int i = 0; i < 400; ++i) points.push_back({2.0f * std::sin(i * 0.01f), -static_cast<float>(i), 0.0f});
  SplinePath path(points, {}, {}, 0.0f, kSplineLinear, 0, 0.0f, 0.0f, 0);
  for (int car = 0; car < 120; ++car) {
    // Seven lanes from x = -14 to 14 while y moves down the path, so queries range from almost on
    // the path to well beside it. All go to one path object, which carries its remembered group
    // from car to car.
    const Vec3 q(-14.0f + 28.0f * static_cast<float>(car % 7) / 6.0f, -3.3f * static_cast<float>(car), 0.5f * (car % 3));
    int32_t segment = -1;
    float t = -1.0f;
    float distance = 0.0f;
    path.FindClosestPoint(q, &segment, &t, &distance);
    // Exact equality is meant: leaving out a group may save work but must not change the answer.
    EXPECT_EQ(distance, ExhaustiveDistance(path, q)) << "car " << car;
  }
}

// The walk the search answers as: the remembered group first, then by index every group whose
// sphere comes nearer than the nearest point so far, a segment taking the place of the nearest
// only when strictly nearer; the group remembered for the next search is the last one searched.
struct ReferenceWalk {
  static constexpr int32_t kGroupSize = 5;
  // Carried from one Find to the next, so a walk belongs to one path and has to be given every
  // query that path gets, in the same order.
  int32_t lastGroup = 0;

  // Segment and t are written only when a segment is found, but distance is written every time and
  // stays kNoDistance if nothing was.
  void Find(SplinePath& path, const Vec3& position, int32_t* segment, float* t, float* distance) {
    const std::vector<Sphere>& groups = path.GetGroupSpheres();
    const std::vector<Vec3>& points = path.GetPoints();
    const std::vector<float>& lengths = path.GetSegmentLengths();
    float best = SplinePath::kNoDistance;
    const auto search = [&](int32_t group) {
      // The last group may be short: with 11 segments, group 2 holds segment 10 alone.
      const int32_t end = std::min((group + 1) * kGroupSize, path.GetSegmentCount());
      for (int32_t i = group * kGroupSize; i < end; ++i) {
        if (!(lengths[i] > 0.0f)) continue;
        const float along = math::Dot(position - points[i], points[i + 1] - points[i]) / lengths[i];
        const float param = along < 0.0f ? 0.0f : (along > lengths[i] ? 1.0f : along / lengths[i]);
        const float d = math::Distance(position, points[i] * (1.0f - param) + points[i + 1] * param);
        // Being strict decides ties by search order. At the corner between segments 4 and 5, a
        // walk that starts in group 0 answers segment 4 with t 1, while one that starts in group 1
        // answers segment 5 with t 0.
        if (d < best) {
          best = d;
          *segment = i;
          *t = param;
        }
      }
    };
    lastGroup = std::clamp(lastGroup, 0, static_cast<int32_t>(groups.size()) - 1);
    // Kept apart because lastGroup changes inside the loop, and the group already searched has to
    // be skipped by its own index.
    const int32_t first = lastGroup;
    search(first);
    for (int32_t g = 0; g < static_cast<int32_t>(groups.size()); ++g) {
      if (g == first) continue;
      // Distance to the centre minus the radius is the least distance at which the sphere can hold
      // anything. Since best shrinks as groups are searched, visiting them in another order could
      // search different ones and leave another group remembered.
      if (math::Distance(position, groups[g].centre) - groups[g].radius < best) {
        search(g);
        // Set even if the search found nothing nearer, because the memory is of the last group
        // searched and not of the one holding the answer.
        lastGroup = g;
      }
    }
    *distance = best;
  }
};

// Searches from one place after another (along the path, across it, jumping back, and outside the
// corners where two segments meet in one point, so that both are equally near) give the walk's
// answers, ties and the remembered group included, with the values' wide margins and without.
TEST(SplinePathTest, NearestPointAnswersAsTheGroupWalkQueryAfterQuery) {
  std::vector<Vec3> points;
  // A zigzag of 100 segments in 20 groups: even points stick out to the left and odd ones to the
  // right.
  for (int i = 0; i < 101; ++i) points.push_back({(i % 2 == 0 ? 0.0f : 1.0f) + 0.02f * i, -2.0f * i, 0.0f});
  for (const bool margins : {true, false}) {
    SplinePath path(points, {}, margins ? std::vector<float>{} : std::vector<float>(points.size(), 0.0f), 0.0f,
                    kSplineLinear, 0, 0.0f, 0.0f, 0);
    // Starts afresh with each path, so that both begin from the same remembered group.
    ReferenceWalk walk;
    std::vector<Vec3> queries;
    for (int i = 0; i < 60; ++i) queries.push_back({-10.0f + 0.37f * i, -3.3f * i, 0.25f * (i % 4)});
    // Inner points at multiples of 5 are where one group ends and the next begins, so the two
    // equally near segments lie in different groups and the remembered one decides the tie.
    for (int i = 0; i <= 100; i += 5) {
      // Outside the corner at point i: along the bisector, away from both segments.
      const float side = i % 2 == 0 ? -1.0f : 1.0f;
      queries.push_back(points[static_cast<size_t>(i)] + Vec3(3.0f * side, 0.0f, 0.0f));
    }
    // The remainder makes y jump about: 0, -56, -112, -168, then back to -21, which keeps leaving
    // the remembered group far behind.
    for (int i = 0; i < 30; ++i) queries.push_back({5.0f - 0.5f * i, -7.0f * ((i * 37) % 29), -1.0f});
    for (size_t k = 0; k < queries.size(); ++k) {
      int32_t segment = -1, expectedSegment = -1;
      float t = -1.0f, expectedT = -1.0f;
      float distance = 0.0f, expectedDistance = 0.0f;
      path.FindClosestPoint(queries[k], &segment, &t, &distance);
      walk.Find(path, queries[k], &expectedSegment, &expectedT, &expectedDistance);
      // Segment and t must match as well as the distance, since at a tie the distance alone would
      // not show which segment was picked.
      EXPECT_EQ(segment, expectedSegment) << "query " << k << (margins ? " with margins" : "");
      EXPECT_EQ(t, expectedT) << "query " << k;
      EXPECT_EQ(distance, expectedDistance) << "query " << k;
    }
  }
}

TEST(SplinePathTest, SegmentStartsAddTheLengthsBeforeThem) {
  const SplinePath path({{0, 0, 0}, {3, 4, 0}, {3, 4, 2}, {3, 4, 2}, {3, 4, 7}}, {}, {}, 0.0f, kSplineLinear, 0, 0, 0, 0);
  // The lengths are 5, 2, 0 and 5. There is one start per segment, so the total of 12 does not
  // appear, and a segment of length 0 shares its start with the next one.
  EXPECT_EQ(path.GetSegmentStarts(), (std::vector<float>{0.0f, 5.0f, 7.0f, 7.0f}));
}

TEST(SplinePathTest, ZeroLengthSegmentsAreNeverChosen) {
  SplinePath path({{0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {5, 0, 0}}, {}, {}, 0.0f, kSplineLinear, 0, 0, 0, 0);
  int32_t segment = -1;
  float t = -1.0f;
  float distance = 0.0f;
  path.FindClosestPoint({-1, 0, 0}, &segment, &t, &distance);
  // Segment 0 would be just as near, its single point being the start of segment 1, and it comes
  // first in order. It is passed over for having no length.
  EXPECT_EQ(segment, 1);
  EXPECT_FLOAT_EQ(t, 0.0f);
  EXPECT_FLOAT_EQ(distance, 1.0f);
  // Every segment of zero length: nothing found, outputs untouched.
  SplinePath point({{2, 2, 2}, {2, 2, 2}}, {}, {}, 0.0f, kSplineLinear, 0, 0, 0, 0);
  segment = 7;
  point.FindClosestPoint({0, 0, 0}, &segment, &t, &distance);
  EXPECT_EQ(segment, 7);
  // The variable still held 1 from the search before, so this also shows that distance is written
  // when no segment is found.
  EXPECT_EQ(distance, SplinePath::kNoDistance);
}

TEST(SplinePathTest, AdvanceCases) {
  // Segments of length 10, 10, 10.
  SplinePath path({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {}, {}, 0.0f, kSplineLinear, 0, 0, 0, 0);
  struct Case {
    const char* why;
    int32_t segment;
    float t;
    float distance;
    int32_t expectedSegment;
    float expectedT;
    // The length really travelled, without sign. It falls short of the request only when an end
    // stops the move: -50 from the middle of segment 1 covers 15.
    float expectedCovered;
    // The return value, true at either end of the path. Reaching an end exactly counts, and so
    // does standing on the start and moving by 0.
    bool expectedEnd;
  } cases[] = {
      {"within the segment", 0, 0.5f, 2.0f, 0, 0.7f, 2.0f, false},
      {"into the next segment", 0, 0.5f, 8.0f, 1, 0.3f, 8.0f, false},
      {"landing on a segment end moves on", 0, 0.5f, 5.0f, 1, 0.0f, 5.0f, false},
      {"past the end reports the rest", 0, 0.5f, 100.0f, 2, 1.0f, 25.0f, true},
      {"exactly the last point is the end", 1, 0.0f, 20.0f, 2, 1.0f, 20.0f, true},
      {"backwards", 2, 0.5f, -7.0f, 1, 0.8f, 7.0f, false},
      {"by 0 from t 0 goes to the previous segment's end", 2, 0.0f, 0.0f, 1, 1.0f, 0.0f, false},
      {"by 0 from t 0 of segment 0 is the start", 0, 0.0f, 0.0f, 0, 0.0f, 0.0f, true},
      {"backwards past the start", 1, 0.5f, -50.0f, 0, 0.0f, 15.0f, true},
      {"segment and t out of range are clamped", 9, 3.0f, -5.0f, 2, 0.5f, 5.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int32_t segment = -1;
    float t = -1.0f;
    float covered = -1.0f;
    // Moves use up segments one by one. From the middle of segment 0, a move of 8 spends 5 to its
    // end and leaves 3 of 10 in segment 1, so t is 0.3; from the middle of segment 2, -7 spends 5
    // and goes 2 back from the end of segment 1, so t is 0.8.
    EXPECT_EQ(path.Advance(c.segment, c.t, c.distance, &segment, &t, &covered), c.expectedEnd);
    EXPECT_EQ(segment, c.expectedSegment);
    EXPECT_NEAR(t, c.expectedT, 1e-5f);
    EXPECT_NEAR(covered, c.expectedCovered, 1e-4f);
  }
}

TEST(SplinePathTest, GroupSpheresHoldTheirSegments) {
  std::vector<Vec3> points;
  // The spacing grows with i, so segments in one group differ a lot in length and a sphere fitted
  // to an average would miss the long ones.
  for (int i = 0; i < 12; ++i) points.push_back({static_cast<float>(i * i), static_cast<float>(i), 0.0f});
  SplinePath path(points, {}, {}, 0.0f, kSplineLinear, 0, 0, 0, 0);
  const std::vector<Sphere>& groups = path.GetGroupSpheres();
  ASSERT_EQ(groups.size(), 3u);  // 11 segments: 5, 5, 1
  for (int32_t i = 0; i < path.GetSegmentCount(); ++i) {
    const Sphere& s = groups[i / 5];
    EXPECT_LE(math::Distance(s.centre, points[i]), s.radius + 1e-3f) << i;
    EXPECT_LE(math::Distance(s.centre, points[i + 1]), s.radius + 1e-3f) << i;
  }
  // The path itself carries a sphere too, which has to reach as far as its last point.
  EXPECT_LE(math::Distance(path.centre, points.back()), path.radius + 1e-3f);
}

// A radius of 0 means empty for the sphere merged into, but a point for the one merged in. Two
// separate spheres give the smallest one around both: radius 1 at x = 0 and at x = 10 span -1 to
// 11, so the centre is 5 and the radius 6.
TEST(SplinePathTest, SphereMergeCases) {
  struct Case {
    const char* why;
    Sphere a, b, expected;
  } cases[] = {
      {"empty takes the other", {{0, 0, 0}, 0}, {{1, 2, 3}, 4}, {{1, 2, 3}, 4}},
      {"both empty stays", {{5, 0, 0}, 0}, {{1, 2, 3}, 0}, {{5, 0, 0}, 0}},
      {"inside keeps", {{0, 0, 0}, 10}, {{1, 0, 0}, 2}, {{0, 0, 0}, 10}},
      {"holding the first replaces", {{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},
      {"apart grows between", {{0, 0, 0}, 1}, {{10, 0, 0}, 1}, {{5, 0, 0}, 6}},
      {"a point is taken in", {{0, 0, 0}, 1}, {{3, 0, 0}, 0}, {{1, 0, 0}, 2}},
  };
  // Taken by value because Merge changes its left side and the table is const here.
  for (Case c : cases) {
    SCOPED_TRACE(c.why);
    c.a.Merge(c.b);
    EXPECT_TRUE(Near(c.a.centre, c.expected.centre));
    EXPECT_FLOAT_EQ(c.a.radius, c.expected.radius);
  }
}

TEST(SplinePathTest, RibbonVerticesAndBevels) {
  // Width 2 puts the edges 1 to either side of the points. The vertices come in pairs, + side
  // first, with one pair at each end of the path and at least two at each inner point.
  SplinePath straight({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, {}, {}, 2.0f, kSplineLinear, 0, 0, 0, 0);
  const std::vector<Vec3> vertices = straight.BuildDrawVertices();
  ASSERT_EQ(vertices.size(), 2u + 4u * 2u + 2u);  // four per inner point on a straight path
  // up (0, 0, 1) x (1, 0, 0) = (0, 1, 0): the + side is +y.
  EXPECT_TRUE(Near(vertices[0], {0, 1, 0}));
  EXPECT_TRUE(Near(vertices[1], {0, -1, 0}));
  EXPECT_TRUE(Near(vertices.back(), {30, -1, 0}));
  // A right-angle turn adds one bevel pair; a gentle one does not.
  const std::vector<Vec3> sharp = MakeL(0, 2.0f).BuildDrawVertices();
  EXPECT_EQ(sharp.size(), 2u + 6u + 2u);
  SplinePath gentle({{0, 0, 0}, {10, 0, 0}, {20, 2, 0}}, {}, {}, 2.0f, kSplineLinear, 0, 0, 0, 0);
  EXPECT_EQ(gentle.BuildDrawVertices().size(), 2u + 4u + 2u);
  // Width 0 draws the points themselves.
  EXPECT_EQ(MakeL(0, 0.0f).BuildDrawVertices().size(), 3u);
  std::vector<Vec3> out;
  std::vector<float> uvs;
  // Two points give four vertices with two coordinates each. Entries 4 and 5 belong to the first
  // vertex at the far end, 4 along a ribbon 2 wide, so u is 4 / 2 = 2.
  BuildRibbonStrip({{0, 0, 0}, {4, 0, 0}}, {Vec3::Up, Vec3::Up}, {2.0f, 2.0f}, &out, &uvs);
  ASSERT_EQ(uvs.size(), 8u);
  EXPECT_FLOAT_EQ(uvs[4], 2.0f);  // u in units of the width
  EXPECT_FLOAT_EQ(uvs[5], 1.0f);
}

TEST(SplinePathTest, RendersOneJobWithItsGeometryBuiltOnce) {
  // Render is not handed a driver, yet its jobs are recorded here, so this object has to exist
  // before the first Render and outlive the last.
  video::testing::RecordingDriver driver;
  struct Case {
    const char* why;
    float width;
    video::PrimitiveType primitive;
    uint32_t vertices;
  } cases[] = {
      {"a line through the points", 0.0f, video::PrimitiveType::LineStrip, 3},
      {"a ribbon with a bevel", 2.0f, video::PrimitiveType::TriangleStrip, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The counts below are per case, so what the case before recorded has to go first.
    driver.jobs.clear();
    driver.made.clear();
    SplinePath path = MakeL(0, c.width);
    path.Render();
    path.Render();
    // Two calls to Render submit two jobs but build one geometry: the second reuses what the first
    // made.
    ASSERT_EQ(driver.jobs.size(), 2u);
    ASSERT_EQ(driver.made.size(), 1u);
    const auto& geometry = *driver.made[0];
    EXPECT_EQ(geometry.GetPrimitiveType(), c.primitive);
    EXPECT_EQ(geometry.GetVertexCount(), c.vertices);
    EXPECT_EQ(driver.jobs[0].geometry, driver.made[0]);
    EXPECT_EQ(driver.jobs[0].name, String("Path"));
    EXPECT_EQ(driver.jobs[0].colour, 0x5555FF55u);
    EXPECT_TRUE(driver.jobs[0].hasCenter);
    // The first vertex, as (x, y, z, 0).
    const std::vector<Vec3> expected = path.BuildDrawVertices();
    ASSERT_GE(geometry.vertices.size(), 16u);
    float first[4];
    // The vertices are kept as raw bytes, so the floats are copied out rather than read through a
    // cast pointer.
    std::memcpy(first, geometry.vertices.data(), sizeof(first));
    EXPECT_TRUE(Near({first[0], first[1], first[2]}, expected[0]));
    EXPECT_EQ(first[3], 0.0f);
  }
  driver.allowGeometry = false;
  SplinePath path = MakeL();
  path.Render();  // no geometry from the driver: logged, nothing crashes
}

}  // namespace
}  // namespace kovo::ext
