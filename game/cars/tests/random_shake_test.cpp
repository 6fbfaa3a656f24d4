#include "game/cars/random_shake.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kovo::cars {
namespace {

// A generator answering one value and counting its calls.
uint32_t g_value = 0;
int32_t g_calls = 0;
uint32_t Fixed() {
  ++g_calls;
  return g_value;
}

// The turn's angle about an axis, for a turn about one axis only.
float AngleOf(const math::Quaternion& q) { return 2.0f * std::atan2(q.Axis().Length(), q.w); }

class RandomShakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_value = 0;
    g_calls = 0;
  }
  RandomShake shake{5.0f, 0.025f, 0.15f, &Fixed};
};

TEST_F(RandomShakeTest, OffsetAndTurnWithinAmplitudeTimesIntensity) {
  struct Case {
    const char* why;
    uint32_t value;  // the generator's answer: 0 is -1, 20000 is +1, 10000 is 0
    float intensity;
    float offset;    // along the world up axis
  };
  const Case cases[] = {
      {"lowestDraw", 0, 1.0f, -0.025f},
      {"highestDraw", 20000, 1.0f, 0.025f},
      {"middleDrawIsStill", 10000, 1.0f, 0.0f},
      {"halfIntensityHalves", 20000, 0.5f, 0.0125f},
      {"valuesWrapIntoTheRange", 20001, 1.0f, -0.025f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RandomShake fresh(5.0f, 0.025f, 0.15f, &Fixed);
    g_value = c.value;
    fresh.SetIntensity(c.intensity);
    fresh.Update(20);
    EXPECT_NEAR(fresh.GetOffset().z, c.offset, 1e-6f);
    EXPECT_EQ(fresh.GetOffset().x, 0.0f);
    // Mode 3 turns about x and y, never about z; each by at most 5 degrees times the intensity.
    const math::Vec3 forward = math::Quaternion::Rotate(fresh.GetRotation(), {0.0f, 1.0f, 0.0f});
    EXPECT_LE(AngleOf(fresh.GetRotation()), std::sqrt(2.0f) * 5.0f * 0.017453292f * c.intensity + 1e-5f);
    EXPECT_NEAR(forward.Length(), 1.0f, 1e-5f);
  }
}

TEST_F(RandomShakeTest, DrawsOncePerIntervalAndNotAtAllWhileStill) {
  shake.Update(20);
  const int32_t perDraw = g_calls;  // the offset and the two turning axes
  EXPECT_EQ(perDraw, 3);
  for (int i = 0; i < 7; ++i) shake.Update(20);  // 140 ms since the draw
  EXPECT_EQ(g_calls, perDraw);
  shake.Update(20);  // 160 ms
  EXPECT_EQ(g_calls, 2 * perDraw);

  struct Case {
    const char* why;
    float intensity;
    bool end;
  };
  const Case still[] = {{"noIntensity", 0.0f, false}, {"notANumber", std::nanf(""), false}, {"ended", 1.0f, true}};
  for (const Case& c : still) {
    SCOPED_TRACE(c.why);
    RandomShake fresh(5.0f, 0.025f, 0.15f, &Fixed);
    g_calls = 0;
    g_value = 20000;
    fresh.SetMode(RandomShake::kAxisX | RandomShake::kAxisY, c.end);
    fresh.SetIntensity(c.intensity);
    fresh.Update(200);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(fresh.GetOffset(), math::Vec3());
    EXPECT_FLOAT_EQ(fresh.GetRotation().w, 1.0f);
  }
}

}  // namespace
}  // namespace kovo::cars
