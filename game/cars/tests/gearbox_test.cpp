/*
 * Checks the gearbox against figures worked out separately, from the gear table that Setup builds
 * to the gear changes that Step makes frame by frame. Setup turns a template of top-speed
 * fractions into a table with reverse at index 0 and the forward gears after it. Step reads the
 * engine rpm, may change gear, and writes the rescaled rpm back through the same variable, while a
 * shift time keeps the box in its shifting state. Reset instead picks gear and rpm directly from a
 * speed. Setup has to come first, and as the box keeps gear and shift progress between calls, the
 * order of steps matters.
 */
#include "game/cars/gearbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kovo::cars {
namespace {

// The car of these tests: 240 km/h, idle 800, max 7000, shift-up 6500 rpm, radius 0.33 m.
constexpr float kMaxSpeed = 240.0f;
constexpr float kIdle = 800.0f;
constexpr float kMaxRpm = 7000.0f;
constexpr float kShiftUp = 6500.0f;
constexpr float kRadius = 0.33f;

// Eleven templates in the tuning record's order (one, three two-gear, a five-gear, three
// six-gear and three seven-gear boxes).
const std::vector<float> kTemplates[11] = {
    {1.0f},
    {0.5f, 1.0f},
    {0.55f, 1.0f},
    {0.6f, 1.0f},
    {0.3f, 0.45f, 0.6f, 0.8f, 1.0f},
    {0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 1.0f},
    {0.22f, 0.37f, 0.52f, 0.67f, 0.82f, 1.0f},
    {0.25f, 0.4f, 0.55f, 0.7f, 0.85f, 1.0f},
    {0.18f, 0.3f, 0.42f, 0.55f, 0.7f, 0.85f, 1.0f},
    {0.2f, 0.32f, 0.45f, 0.58f, 0.72f, 0.86f, 1.0f},
    {0.22f, 0.35f, 0.48f, 0.61f, 0.75f, 0.88f, 1.0f},
};

// The index picks one of the eleven templates, 0 to 10. The box comes back set up and in gear 1.
Gearbox Make(int index, int32_t shiftMs = 200) {
  Gearbox box;
  box.Setup(kTemplates[index], kMaxSpeed, kIdle, kMaxRpm, kShiftUp, kRadius, shiftMs);
  return box;
}

// Turns km/h into wheel revolutions per minute: metres per second, divided by the wheel's
// circumference, times 60. With the 0.33 m radius, 100 km/h gives about 804 rpm.
float WheelRpm(float kmh) { return kmh / 3.6f / (2.0f * 3.14159265f * kRadius) * 60.0f; }

// Expected figures worked out apart from the code (in double precision).
TEST(GearboxTest, TablesOfTheElevenTemplates) {
  // A gear's ratio is max rpm over the wheel rpm at its top speed. For the first six-gear box,
  // gear 1 tops out at 0.2 * 240 = 48 km/h, or 385.8 wheel rpm, so 7000 / 385.8 = 18.14. Its
  // shift-up speed is 48 * 6500 / 7000 = 44.57 km/h.
  struct Case {
    float firstRatio, firstShiftUpSpeed;
    std::vector<int> downGears;
    std::vector<float> downRpm;
  };
  // The shift-down figures follow from the target gear. In the first six-gear box, gear 4 drops to
  // gear 2: 6500 * 0.35 / 0.65 = 3500, and 85 percent of that is 2975. The top gear of the six-
  // and seven-gear boxes drops one gear and uses 90 percent: 6500 * 0.8 = 5200 gives 4680. Gear 1
  // has no lower gear, so it names itself and the idle rpm.
  const Case cases[11] = {
      {3.62854f, 222.8571f, {1}, {800.0f}},
      {7.25708f, 111.4286f, {1, 1}, {800.0f, 2762.50f}},
      {6.59734f, 122.5714f, {1, 1}, {800.0f, 3038.75f}},
      {6.04757f, 133.7143f, {1, 1}, {800.0f, 3315.00f}},
      {12.09513f, 66.8571f, {1, 1, 1, 2, 3}, {800.0f, 3683.33f, 2762.50f, 3107.81f, 3315.00f}},
      {18.14270f, 44.5714f, {1, 1, 1, 2, 3, 5}, {800.0f, 3157.14f, 2210.00f, 2975.00f, 3453.12f, 4680.00f}},
      {16.49336f, 49.0286f, {1, 1, 1, 2, 3, 5}, {800.0f, 3285.14f, 2337.50f, 3051.12f, 3503.66f, 4797.00f}},
      {14.51416f, 55.7143f, {1, 1, 1, 2, 3, 5}, {800.0f, 3453.12f, 2511.36f, 3157.14f, 3575.00f, 4972.50f}},
      {20.15855f, 40.1143f, {1, 1, 1, 2, 3, 4, 6}, {800.0f, 3315.00f, 2367.86f, 3013.64f, 3315.00f, 3575.00f, 4972.50f}},
      {18.14270f, 44.5714f, {1, 1, 1, 2, 3, 4, 6}, {800.0f, 3453.13f, 2455.56f, 3048.28f, 3453.12f, 3726.16f, 5031.00f}},
      {16.49336f, 49.0286f, {1, 1, 1, 2, 3, 4, 6}, {800.0f, 3472.86f, 2532.29f, 3170.08f, 3536.00f, 3829.83f, 5148.00f}},
  };
  for (int t = 0; t < 11; ++t) {
    SCOPED_TRACE(t);
    const Gearbox box = Make(t);
    const std::vector<GearEntry>& table = box.GetTable();
    // The extra entry is reverse at index 0, so forward gear g belongs to template value g - 1.
    // The loop below depends on this offset.
    ASSERT_EQ(table.size(), kTemplates[t].size() + 1);
    EXPECT_EQ(box.GetGear(), 1);
    EXPECT_NEAR(table[0].ratio, 9.07135f, 1e-3f) << "reverse: half max rpm at a fifth of the top speed";
    EXPECT_FLOAT_EQ(table[0].topSpeed, 48.0f);
    EXPECT_NEAR(table[1].ratio, cases[t].firstRatio, 1e-3f);
    EXPECT_NEAR(table[1].shiftUpSpeed, cases[t].firstShiftUpSpeed, 1e-2f);
    EXPECT_NEAR(table.back().ratio, 3.62854f, 1e-3f);
    EXPECT_NEAR(table.back().shiftUpSpeed, 222.8571f, 1e-2f);
    for (size_t g = 1; g < table.size(); ++g) {
      EXPECT_EQ(table[g].shiftDownGear, cases[t].downGears[g - 1]) << "gear " << g;
      EXPECT_NEAR(table[g].shiftDownRpm, cases[t].downRpm[g - 1], 0.05f) << "gear " << g;
      EXPECT_FLOAT_EQ(table[g].shiftUpRpm, kShiftUp);
      EXPECT_NEAR(table[g].topSpeed, kMaxSpeed * kTemplates[t][g - 1], 1e-3f);
    }
  }
}

struct StepCase {
  float rpm;
  bool boosting, reversing, braking;
  int32_t dtMs;
  int expectedGear;
  float expectedRpm;  // negative: not checked
  bool expectedShifting;
  const char* why;
};

// All rows run on the same box, so each starts from the gear and ramp the row before left behind;
// moving or removing a row changes what the later ones should expect.
void RunSteps(Gearbox& box, const std::vector<StepCase>& steps) {
  for (const StepCase& s : steps) {
    // Step overwrites the rpm it is given, so it works on a copy and the row keeps its input.
    float rpm = s.rpm;
    box.Step(s.dtMs, s.boosting, s.reversing, s.braking, rpm);
    EXPECT_EQ(box.GetGear(), s.expectedGear) << s.why;
    if (s.expectedRpm >= 0.0f) {
      EXPECT_NEAR(rpm, s.expectedRpm, 0.5f) << s.why;
    }
    EXPECT_EQ(box.IsShifting(), s.expectedShifting) << s.why;
  }
}

TEST(GearboxTest, ScriptedSixGearDrive) {
  Gearbox box = Make(5, 200);
  // A shift keeps the road speed, so rpm scales with the ratios. Going up at 6500 gives 6500 * 0.2
  // / 0.35 = 3714, and coming down at 3157 gives 5525. That is still under 6500, so the box does
  // not bounce straight back up.
  const float r1 = box.GetTable()[1].ratio, r2 = box.GetTable()[2].ratio;
  RunSteps(box, {
                    {3000.0f, false, false, false, 16, 1, 3000.0f, false, "below the shift point"},
                    {6500.0f, false, false, false, 16, 2, 6500.0f / r1 * r2, true, "up at the shift-up rpm"},
                    {4000.0f, false, false, false, 100, 2, 4000.0f, true, "ramp still running"},
                    {4000.0f, false, false, false, 100, 2, 4000.0f, false, "ramp done after the shift time"},
                    {4000.0f, false, false, true, 16, 2, 4000.0f, false, "braking changes nothing"},
                    {3157.14f, false, false, false, 16, 1, 3157.14f / r2 * r1, false, "down at the shift-down rpm, no cut"},
                    {6600.0f, true, false, false, 16, 1, 6600.0f, false, "boosting waits for max rpm"},
                    {7000.0f, true, false, false, 16, 2, 7000.0f / r1 * r2, true, "boosting shifts at max rpm"},
                    {3000.0f, false, true, false, 16, 0, 3000.0f, true, "reversing selects the reverse entry"},
                    {3000.0f, false, false, false, 16, 1, 3000.0f, true, "forward again from reverse"},
                });
}

TEST(GearboxTest, BrakingHoldsGearAndRamp) {
  Gearbox box = Make(5, 200);
  float rpm = 6500.0f;
  box.Step(16, false, false, false, rpm);
  ASSERT_TRUE(box.IsShifting());
  const float clutch = box.GetClutch();
  // Twenty steps of 16 ms make 320 ms, more than the 200 ms shift time, and 100 rpm is far below
  // gear 2's shift-down point of 3157. Without the brake both the ramp and the gear would have
  // moved.
  for (int i = 0; i < 20; ++i) {
    rpm = 100.0f;
    box.Step(16, false, false, true, rpm);
  }
  EXPECT_EQ(box.GetGear(), 2);
  EXPECT_TRUE(box.IsShifting());
  EXPECT_FLOAT_EQ(box.GetClutch(), clutch);
  EXPECT_TRUE(box.IsBraking());
}

// With no shift time the ramp must finish within the step that starts it, leaving the clutch fully
// closed at 1 rather than waiting for another frame.
TEST(GearboxTest, ZeroShiftTimeCompletesAtOnce) {
  Gearbox box = Make(5, 0);
  float rpm = 6500.0f;
  box.Step(16, false, false, false, rpm);
  EXPECT_EQ(box.GetGear(), 2);
  EXPECT_FALSE(box.IsShifting());
  EXPECT_FLOAT_EQ(box.GetClutch(), 1.0f);
}

TEST(GearboxTest, HighRevolutionsClimbSeveralGearsInOneFrame) {
  Gearbox box = Make(8, 200);
  // 20000 rpm in gear 1 rescaled by each ratio change stays above 6500 for several gears.
  float rpm = 20000.0f;
  box.Step(16, false, false, false, rpm);
  const std::vector<GearEntry>& t = box.GetTable();
  float expected = 20000.0f;
  int gear = 1;
  // Repeats the climb by hand: 20000 rpm becomes 12000, 8571, 6545 and then 5143, which is below
  // 6500, so the box ends in gear 5. The size check keeps t[gear + 1] inside the table.
  while (gear + 1 < static_cast<int>(t.size()) && expected >= kShiftUp) {
    expected = expected / t[gear].ratio * t[gear + 1].ratio;
    ++gear;
  }
  EXPECT_GT(gear, 2);
  EXPECT_EQ(box.GetGear(), gear);
  EXPECT_NEAR(rpm, expected, 0.5f);
}

// Even above max rpm and boosting, the only forward gear has nothing to shift to, so the rpm must
// come back without any rescaling.
TEST(GearboxTest, OneGearNeverShiftsUp) {
  Gearbox box = Make(0, 200);
  float rpm = 9000.0f;
  box.Step(16, true, false, false, rpm);
  EXPECT_EQ(box.GetGear(), 1);
  EXPECT_FLOAT_EQ(rpm, 9000.0f);
}

TEST(GearboxTest, ResetPicksTheGearOfASpeed) {
  struct Case {
    float speed;
    int gear;
    const char* why;
  };
  // The gears of this box top out at 48, 84, 120, 156, 192 and 240 km/h, so 100 km/h falls to gear
  // 3. At 240 the speed is beyond the last gear's shift-up speed of 222.86, and the box must still
  // stay in gear 6.
  const Case cases[] = {{0.0f, 1, "at rest"}, {100.0f, 3, "mid-range"}, {240.0f, 6, "top speed"}};
  for (const Case& c : cases) {
    Gearbox box = Make(5, 200);
    float rpm = -1.0f;
    box.Step(16, false, true, false, rpm);  // leave gear 1 first
    box.Reset(c.speed, rpm);
    EXPECT_EQ(box.GetGear(), c.gear) << c.why;
    EXPECT_FALSE(box.IsShifting()) << c.why;
    EXPECT_FALSE(box.IsBraking()) << c.why;
    const float expected = box.GetTable()[c.gear].ratio * WheelRpm(c.speed);
    // The tolerance grows with the expected value, about 5833 rpm at 100 km/h. The fixed part is
    // needed at rest, where the expected rpm is 0 and a purely relative tolerance would be zero.
    EXPECT_NEAR(rpm, expected, expected * 1e-4f + 1e-3f) << c.why;
  }
  Gearbox empty;
  empty.Setup({}, 0.0f, kIdle, kMaxRpm, kShiftUp, kRadius, 0);
  float rpm = 5.0f;
  empty.Reset(100.0f, rpm);
  EXPECT_FLOAT_EQ(rpm, kIdle) << "no gears: idle";
}

TEST(GearboxTest, BadInputsStayFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> gears;
    float maxSpeed, radius;
    size_t entries;
    const char* why;
  };
  // The expected entry count includes index 0. The first row keeps only the value 1.0, giving
  // reverse plus one gear, while an unusable speed or radius leaves a single entry even though the
  // template itself is good.
  const Case cases[] = {
      {{0.0f, -0.5f, nan, inf, 1.0f}, 240.0f, kRadius, 2, "unusable template values skipped"},
      {{0.5f, 1.0f}, 0.0f, kRadius, 1, "no maximum speed: one neutral entry"},
      {{0.5f, 1.0f}, 240.0f, 0.0f, 1, "no wheel radius: one neutral entry"},
      {{0.5f, 1.0f}, nan, kRadius, 1, "NaN maximum speed"},
      {{0.5f, 1.0f}, 240.0f, -1.0f, 1, "negative radius"},
  };
  for (const Case& c : cases) {
    Gearbox box;
    box.Setup(c.gears, c.maxSpeed, kIdle, kMaxRpm, kShiftUp, c.radius, 100);
    ASSERT_EQ(box.GetTable().size(), c.entries) << c.why;
    for (const GearEntry& e : box.GetTable()) {
      EXPECT_TRUE(std::isfinite(e.ratio) && std::isfinite(e.shiftDownRpm) && std::isfinite(e.shiftUpSpeed)) << c.why;
    }
    // The starts cover a stopped engine, a normal rpm and one above max rpm. Each passes through
    // Step and then Reset, the two calls that write the rpm, so a division by a zero ratio would
    // show up as a non-finite value.
    for (float start : {0.0f, 3000.0f, 9000.0f}) {
      float rpm = start;
      box.Step(16, false, false, false, rpm);
      EXPECT_TRUE(std::isfinite(rpm)) << c.why;
      EXPECT_TRUE(std::isfinite(box.GetRatio())) << c.why;
      box.Reset(120.0f, rpm);
      EXPECT_TRUE(std::isfinite(rpm)) << c.why;
    }
    if (c.entries == 1) {
      EXPECT_EQ(box.GetRatio(), 0.0f) << c.why;
    }
  }
  // A box that was never set up has to answer with ratio 0, the same as the neutral entry, so its
  // ratio can be read at any time.
  EXPECT_EQ(Gearbox().GetRatio(), 0.0f) << "before Setup";
}

}  // namespace
}  // namespace kovo::cars
