#include "engine/core/curve.h"

#include <gtest/gtest.h>

namespace kovo::math {
namespace {

Curve MakeCurve(std::initializer_list<Curve::Key> keys) {
  Curve curve;
  for (const Curve::Key& key : keys) curve.AddKey(key);
  return curve;
}

TEST(CurveTest, EvaluateClampsAtTheEndsAndInterpolatesBetween) {
  // Keys added out of order: AddKey keeps them sorted by x.
  const Curve curve = MakeCurve({{10, 100}, {0, 0}, {20, 50}});
  struct Case {
    const char* why;
    float x, y;
  };
  const Case cases[] = {
      {"below the first key", -5, 0},   {"on the first key", 0, 0},      {"between the first two", 2.5f, 25},
      {"on an inner key", 10, 100},     {"between the last two", 15, 75}, {"on the last key", 20, 50},
      {"above the last key", 1000, 50},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.y, curve.Evaluate(c.x)) << c.why;
}

TEST(CurveTest, KeysWithAnEqualXGoAfterTheExistingOnes) {
  const Curve curve = MakeCurve({{0, 0}, {10, 1}, {10, 2}, {20, 3}, {10, 5}});
  ASSERT_EQ(5u, curve.GetKeyCount());
  const float expectedY[] = {0, 1, 2, 5, 3};
  for (size_t i = 0; i < curve.GetKeyCount(); ++i) EXPECT_EQ(expectedY[i], curve.GetKey(i).y) << "key " << i;
  // A step: the left side reaches the first key at x = 10, the right side starts at the last.
  EXPECT_FLOAT_EQ(0.5f, curve.Evaluate(5));
  EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(10));
  EXPECT_FLOAT_EQ(4.0f, curve.Evaluate(15));
}

TEST(CurveTest, SingleAndEmptyCurves) {
  const Curve single = MakeCurve({{3, 7}});
  EXPECT_EQ(7.0f, single.Evaluate(-100));
  EXPECT_EQ(7.0f, single.Evaluate(3));
  EXPECT_EQ(7.0f, single.Evaluate(100));
  EXPECT_EQ(0.0f, Curve().Evaluate(1));
}

TEST(CurveTest, AssignmentCopiesTheKeys) {
  Curve a = MakeCurve({{0, 1}, {1, 3}});
  Curve b = MakeCurve({{0, 9}});
  b = a;
  a.AddKey(0.5f, 100);
  EXPECT_EQ(2u, b.GetKeyCount());
  EXPECT_FLOAT_EQ(2.0f, b.Evaluate(0.5f));
  Curve& self = b;
  b = self;
  EXPECT_EQ(2u, b.GetKeyCount());
}

}  // namespace
}  // namespace kovo::math
