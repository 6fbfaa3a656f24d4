/*
 * Checks three pieces of start-of-race arithmetic without a running game: the frame clock, the bar
 * that fills before a start, and the grade a tap on that bar earns. Bar progress from 0 to 100 is
 * turned into a signed position around the middle, and that position and the car's acceleration
 * stat select the grade and its speed factor. The last test covers how the tuning behind all this
 * is read from JSON. Each test builds its own tuning, so they can run in any order.
 */
#include "game/states/start_qte.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>

#include "game/states/thirty_frame.h"

namespace kovo::states {
namespace {

// The ranges make the cases easy to work out by hand: a top speed of 100 gives a speed term of 0
// and 300 gives 1. The three starting factors differ, so a grade paired with the wrong factor
// fails.
StartQteTuning Configured() {
  StartQteTuning tuning;
  tuning.qteSpeed = 1.0f;
  tuning.qteMaxSpeedPoint = 50.0f;
  tuning.minSpeed = 100.0f;
  tuning.maxSpeed = 300.0f;
  tuning.minAcceleration = 1.0f;
  tuning.maxAcceleration = 11.0f;
  tuning.extraErrorMarginByAccel = 0.5f;
  tuning.earlyStartingSpeed = 0.3f;
  tuning.lateStartingSpeed = 0.6f;
  tuning.perfectStartingSpeed = 0.9f;
  return tuning;
}

TEST(ThirtyFrameTest, FramesAreWholeMultiplesOfEightRepeatingFiveShortAndOneLong) {
  // The starts behind these lengths are 0, 32, 64, 96, 128, 160 and 200: 166.67 ms drops to 160,
  // while 200 is already a multiple of 8, so the sixth frame takes the extra 8.
  const uint32_t expected[] = {32, 32, 32, 32, 32, 40, 32, 32, 32, 32, 32, 40};
  for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(ThirtyFrameLengthMs(k), expected[k]) << "frame " << k;
  EXPECT_EQ(ThirtyFrameStartMs(30), 1000u);
  EXPECT_EQ(ThirtyFrameStartMs(199), 6632u) << "6633.33 with the low three bits cleared";
  // The counter's whole range stays in order (the product is taken in double).
  EXPECT_EQ(ThirtyFrameStartMs(0xFFFFFFFEu) % 8, 0u);
  // Start times this late exceed 32 bits and wrap, but the unsigned subtraction still gives the
  // true length.
  EXPECT_GE(ThirtyFrameLengthMs(0xFFFFFFF0u), 32u);
}

TEST(StartBarTest, AcceleratesTowardsThePeakAndSlowsAfterIt) {
  const StartQteTuning tuning = Configured();
  // A car at the minimum speed moves 1 per step before the square-root term.
  struct Case {
    float progress, topSpeed, expected;
    const char* why;
  } cases[] = {
      {0.0f, 100.0f, 1.0f + 1.0f * std::sqrt(1.0f - 49.0f / 50.0f), "far below the peak the bar creeps"},
      {48.0f, 100.0f, 49.0f + std::sqrt(1.0f - 1.0f / 50.0f), "just below the peak nearly twice the speed"},
      {60.0f, 100.0f, 61.0f + std::sqrt(1.0f - 11.0f / 50.0f), "past the peak it slows again"},
      {0.0f, 300.0f, 2.0f + 2.0f * std::sqrt(1.0f - 48.0f / 50.0f), "the fastest car fills twice as fast"},
      {99.5f, 100.0f, 100.5f, "at 100 no extra term"},
  };
  // The square root uses the position after the base step: from 48 the bar first reaches 49, 1
  // away from the peak at 50, hence 1 - 1/50. Neighbouring floats near 100 are about 7.6e-6 apart,
  // so the tolerance allows one rounding step.
  for (const Case& c : cases) EXPECT_NEAR(AdvanceStartBar(c.progress, c.topSpeed, tuning), c.expected, 1e-5f) << c.why;
}

TEST(StartBarTest, AConfigurationWithoutRangesStillFillsAtTheBaseSpeed) {
  // Without "minSpeed"/"maxSpeed" the range is 0: the speed term is 0, never infinite or NaN.
  StartQteTuning tuning = Configured();
  // Unguarded, the division by this range would be 0/0 for the first speed and 150/0 for the
  // second.
  tuning.minSpeed = tuning.maxSpeed = 0.0f;
  for (float topSpeed : {0.0f, 150.0f}) {
    const float p = AdvanceStartBar(48.0f, topSpeed, tuning);
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_NEAR(p, 49.0f + std::sqrt(1.0f - 1.0f / 50.0f), 1e-5f);
  }
  tuning.qteMaxSpeedPoint = 0.0f;
  EXPECT_TRUE(std::isfinite(AdvanceStartBar(-5.0f, 150.0f, tuning))) << "a peak of 0 divides by nothing";
  // A peak at the very end leaves no stretch of bar above it, the opposite extreme to the peak of
  // 0.
  tuning.qteMaxSpeedPoint = 100.0f;
  EXPECT_TRUE(std::isfinite(AdvanceStartBar(100.0f, 150.0f, tuning)));
}

TEST(GradeStartTest, TheTapsPlaceOnTheBarGradesTheStart) {
  const StartQteTuning tuning = Configured();
  struct Case {
    float progress, accelerationStat;
    int32_t grade;
    float factor;
    const char* why;
  } cases[] = {
      {36.0f, 1.0f, kGradeEarly, 0.3f, "x = -0.504: early"},
      {36.2f, 1.0f, kGradePerfect, 0.9f, "just inside the window"},
      {50.0f, 1.0f, kGradePerfect, 0.9f, "the middle"},
      {64.0f, 1.0f, kGradeLate, 0.6f, "x = 0.504 just past the slowest car's limit 0.5"},
      {65.0f, 1.0f, kGradeLate, 0.6f, "x = 0.54 past the slowest car's limit 0.5"},
      {65.0f, 11.0f, kGradePerfect, 0.9f, "the quickest car's limit is 1.0"},
      {100.0f, 11.0f, kGradeLate, 0.6f, "a full bar (x = 1.8) is late"},
      {0.0f, 11.0f, kGradeEarly, 0.3f, "a tap before the bar moves is early"},
  };
  for (const Case& c : cases) {
    // Each unit of progress is worth 0.036 around the middle at 50: 36 gives -14 x 0.036 = -0.504,
    // and 100 gives 1.8.
    const float x = StartBarPosition(c.progress);
    const StartGradeResult result = GradeStartPosition(x, c.accelerationStat, tuning);
    EXPECT_EQ(result.grade, c.grade) << c.why;
    EXPECT_FLOAT_EQ(result.startingSpeedFactor, c.factor) << c.why;
  }
}

TEST(GradeStartTest, RangesThatAreNotPositiveGiveTheMarginTermZero) {
  StartQteTuning tuning = Configured();
  tuning.minAcceleration = tuning.maxAcceleration = 0.0f;
  // An infinite limit would let even the full bar's 1.8 count as perfect.
  EXPECT_FLOAT_EQ(StartLateLimit(5.0f, tuning), 0.5f) << "not infinite: a late start stays late";
  EXPECT_EQ(GradeStartPosition(1.8f, 5.0f, tuning).grade, kGradeLate);
  tuning.minAcceleration = 5.0f;
  tuning.maxAcceleration = 1.0f;
  EXPECT_FLOAT_EQ(StartLateLimit(5.0f, tuning), 0.5f) << "a reversed range";
  // Ordered comparisons with NaN are false, so perfect must be granted by a comparison that holds,
  // not by being what is left over.
  EXPECT_EQ(GradeStartPosition(std::numeric_limits<float>::quiet_NaN(), 5.0f, tuning).grade, kGradeLate)
      << "a position that is no number grades late, not perfect";
}

TEST(StartQteGlobalsTest, OnlyNumbersAreTakenAndAbsentFactorsKeepTheirDefault) {
  Json::Value globals(Json::objectValue);
  globals["minSpeed"] = 120;
  globals["maxSpeed"] = "fast";  // a text: asDouble would abort this build
  globals["minAcceleration"] = Json::Value(Json::objectValue);
  globals["maxAcceleration"] = 9.5;
  // The reader matches this key exactly as spelt here; under another spelling the 0.25 expected
  // below would not arrive.
  globals["intialQTEEarly_startingSpeed"] = 0.25;
  StartQteTuning tuning;
  // A value set beforehand tells an ignored entry from one overwritten with 0.
  tuning.maxSpeed = 7.0f;
  ReadStartQteGlobals(globals, &tuning);
  EXPECT_FLOAT_EQ(tuning.minSpeed, 120.0f);
  EXPECT_FLOAT_EQ(tuning.maxSpeed, 7.0f) << "the text is ignored";
  EXPECT_FLOAT_EQ(tuning.minAcceleration, 0.0f);
  EXPECT_FLOAT_EQ(tuning.maxAcceleration, 9.5f);
  EXPECT_FLOAT_EQ(tuning.earlyStartingSpeed, 0.25f);
  EXPECT_FLOAT_EQ(tuning.lateStartingSpeed, 0.5f);
  EXPECT_FLOAT_EQ(tuning.perfectStartingSpeed, 0.5f);
  ReadStartQteGlobals(Json::Value("not an object"), &tuning);
  EXPECT_FLOAT_EQ(tuning.minSpeed, 120.0f);
}

}  // namespace
}  // namespace kovo::states
