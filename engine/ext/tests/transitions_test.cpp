/*
 * Checks eased values, the timer, the observer list, quaternion turns and the seeded random
 * sequence against numbers worked out by hand, and the turns against glm as well. The eased types
 * share one pattern: a start, a target and a duration are set, steps in milliseconds add to the
 * elapsed time, and active drops to false once the target is reached. Most cases sit in tables
 * whose text is printed on failure. The timer's clocks and the random sequence are set through
 * static calls and outlive a test, so a test that depends on them sets them first.
 */
#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <random>

#include "engine/core/application.h"
#include "engine/core/game_random.h"
#include "engine/core/math.h"
#include "engine/ext/observer_list.h"
#include "engine/ext/transitions.h"

namespace kovo {
namespace {

using math::Quaternion;
using math::Vec3;

TEST(SmoothedFloatTest, EachEasingAtTheStepsOfItsTable) {
  struct Case {
    const char* why;
    bool (SmoothedFloat::*step)(int32_t);
    int32_t duration;
    int32_t startElapsed;
    // Unused steps stay 0 and are still run, so a step of 0 ms must not move a value that is part
    // way or has ended.
    int32_t steps[3];
    float expected;
    bool activeAfter;
  };
  // from 0 to 1, so the value is the easing itself.
  const Case cases[] = {
      {"smooth at a quarter", &SmoothedFloat::StepSmooth, 1000, 0, {250, 0, 0}, 0.15625f, true},
      {"smooth at half", &SmoothedFloat::StepSmooth, 1000, 0, {250, 250, 0}, 0.5f, true},
      {"smoother at a quarter", &SmoothedFloat::StepSmoother, 1000, 0, {250, 0, 0}, 0.103515625f, true},
      {"smoother at half", &SmoothedFloat::StepSmoother, 1000, 0, {500, 0, 0}, 0.5f, true},
      {"ease-out at half", &SmoothedFloat::StepEaseOut, 1000, 0, {500, 0, 0}, 0.75f, true},
      {"ease-out at the end stops", &SmoothedFloat::StepEaseOut, 1000, 0, {600, 400, 0}, 1.0f, false},
      {"past the end is the target", &SmoothedFloat::StepSmooth, 100, 0, {500, 0, 0}, 1.0f, false},
      {"duration 0 ends on the first step", &SmoothedFloat::StepSmoother, 0, 0, {0, 0, 0}, 1.0f, false},
      {"negative elapsed holds the start", &SmoothedFloat::StepSmooth, 1000, -300, {100, 100, 0}, 0.0f, true},
      {"negative elapsed then running", &SmoothedFloat::StepSmooth, 1000, -300, {300, 500, 0}, 0.5f, true},
  };
  for (const Case& c : cases) {
    SmoothedFloat value;
    value.from = value.current = 0.0f;
    value.to = 1.0f;
    value.duration = c.duration;
    value.elapsed = c.startElapsed;
    value.active = true;
    for (int32_t ms : c.steps) (value.*c.step)(ms);
    EXPECT_NEAR(value.current, c.expected, 1e-6f) << c.why;
    EXPECT_EQ(value.active, c.activeAfter) << c.why;
  }
}

TEST(SmoothedFloatTest, SetTargetRules) {
  SmoothedFloat value(2.0f, 0);
  value.SetTarget(5.0f);
  EXPECT_EQ(value.current, 5.0f) << "no duration jumps";
  EXPECT_FALSE(value.active);

  value.duration = 100;
  value.SetTarget(5.0f + 1e-7f);
  EXPECT_FALSE(value.active) << "a nearly equal target changes nothing";
  value.SetTarget(7.0f);
  EXPECT_TRUE(value.active);
  // The new run starts at the current value, not at the first value of 2.
  EXPECT_EQ(value.from, 5.0f);
  EXPECT_FALSE(SmoothedFloat().StepSmooth(10)) << "idle steps report false";
}

TEST(EasedTransitionTest, EighthPowerEaseOut) {
  EasedVec3 vec;
  vec.Init(Vec3(), Vec3(1.0f, 2.0f, -4.0f), 1000);
  vec.Step(500);
  // Half the time is left, and 0.5 to the eighth power is 1/256, the share of the way that
  // remains.
  const float e = 1.0f - 1.0f / 256.0f;
  EXPECT_NEAR(vec.current.x, e, 1e-6f);
  EXPECT_NEAR(vec.current.z, -4.0f * e, 1e-5f);

  EasedQuaternion rotation;
  const Quaternion quarter(0.0f, 0.0f, 0.70710677f, 0.70710677f);
  rotation.Init(Quaternion(), quarter, 1000);
  EXPECT_TRUE(rotation.active);
  rotation.Step(500);
  // The eased share is the Slerp weight, so about 89.65 of the 90 degrees are done.
  EXPECT_TRUE(math::NearlyEqual(rotation.current, Quaternion::Slerp(Quaternion(), quarter, e)));
  rotation.SetDuration(0);
  EXPECT_FALSE(rotation.active) << "duration 0 ends the turn at once";
  EXPECT_EQ(rotation.current, quarter);

  EasedQuaternion same;
  same.Init(quarter, quarter, 100);
  EXPECT_FALSE(same.active) << "no turn between equal rotations";
}

struct CountingObserver : Observer {
  int calls = 0;
};

TEST(ObserverListTest, RemovalDuringAWalkIsSkippedAndSqueezed) {
  ObserverList<CountingObserver> list;
  CountingObserver a, b, c;
  list.Add(&a);
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  EXPECT_EQ(list.GetCount(), 3u) << "adding twice keeps one entry";
  EXPECT_EQ(a.GetMembershipCount(), 1);
  list.Notify([&](CountingObserver* o) {
    ++o->calls;
    // Runs inside the walk, before b has had its turn. The slot is emptied first and closed up
    // later, so c is still reached.
    if (o == &a) list.Remove(&b);
  });
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 0) << "removed during the walk: skipped";
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(list.GetCount(), 2u) << "the empty slot is squeezed out";
  EXPECT_EQ(b.GetMembershipCount(), 0);
}

TEST(QuaternionFromToTest, TurnsFromOntoTo) {
  const struct {
    const char* why;
    Vec3 from, to;
  } cases[] = {
      {"x onto y", {1, 0, 0}, {0, 1, 0}},
      {"up onto forward", {0, 0, 1}, {0, -1, 0}},
      {"slanted", {0.6f, 0.0f, 0.8f}, {0.0f, 0.8f, -0.6f}},
      {"same direction", {0, 0, 1}, {0, 0, 1}},
      {"opposite", {1, 0, 0}, {-1, 0, 0}},
      {"opposite along x needs the second axis", {0, 0, 1}, {0, 0, -1}},
  };
  for (const auto& c : cases) {
    // The turned vector is compared, not the quaternion: between opposite directions any axis at a
    // right angle to them gives a valid half turn.
    const Vec3 turned = Quaternion::Rotate(Quaternion::FromTo(c.from, c.to), c.from);
    EXPECT_NEAR(turned.x, c.to.x, 1e-5f) << c.why;
    EXPECT_NEAR(turned.y, c.to.y, 1e-5f) << c.why;
    EXPECT_NEAR(turned.z, c.to.z, 1e-5f) << c.why;
  }
}

TEST(SmoothedFloatTest, TheOtherNamesAndTheInlineDuration) {
  SmoothedFloat value(0.0f, 1000);
  value.SetTargetSmooth(10.0f);
  value.Step(400);
  // A restart would put elapsed back to 0, and the 100 ms step below would then stand at 100 of
  // 1000 instead of at 500.
  value.SetTargetValue(10.0f);
  EXPECT_EQ(value.elapsed, 400) << "the same target while running does not restart";
  value.StepInOut(100);
  EXPECT_NEAR(value.current, 10.0f * 0.5f, 1e-5f) << "in-out at half";
  value.SetDuration(0);
  EXPECT_FALSE(value.active) << "duration 0 stops at the target";
  EXPECT_EQ(value.current, 10.0f);
  EXPECT_EQ(value.elapsed, 0);
  EXPECT_FALSE(value.Step(10));
}

TEST(SmoothedIntTest, TruncatedEasing) {
  struct Case {
    const char* why;
    bool linear;
    int32_t from, to, duration, step;
    int32_t expected;
    bool active;
  };
  // The change is truncated, not the sum: a quarter of the way from 5 to -5 is -2.5, cut to -2, so
  // the value is 3. Truncating the sum of 2.5 would give 2.
  const Case cases[] = {
      {"ease-out at half: 7.5 truncates to 7", false, 0, 10, 1000, 500, 7, true},
      {"ease-out downwards truncates towards zero", false, 0, -10, 1000, 500, -7, true},
      {"linear at a third: 3.33 truncates to 3", true, 0, 10, 300, 100, 3, true},
      {"linear from a start", true, 5, -5, 1000, 250, 3, true},
      {"past the end is the target", true, 0, 10, 100, 500, 10, false},
      {"negative elapsed holds the start", false, 4, 10, 100, -50, 4, true},
  };
  for (const Case& c : cases) {
    SmoothedInt value;
    value.from = value.current = c.from;
    // Must come before SetTarget, which jumps straight to the target while the duration is 0 and
    // leaves active false.
    value.duration = c.duration;
    value.SetTarget(c.to);
    ASSERT_TRUE(value.active) << c.why;
    if (c.linear) {
      value.StepLinear(c.step);
    } else {
      value.StepEaseOut(c.step);
    }
    EXPECT_EQ(value.current, c.expected) << c.why;
    EXPECT_EQ(value.active, c.active) << c.why;
  }
  SmoothedInt jump;
  jump.SetTarget(9);
  EXPECT_EQ(jump.current, 9) << "duration 0 jumps";
  EXPECT_FALSE(jump.active);
}

int64_t g_wallMs = 0;
int64_t WallClock() { return g_wallMs; }

TEST(TimerTest, ElapsedOnAFakeClockPausedAndSteppedBack) {
  // Installed before the timer is built, because the timer takes its start from the clock: 1250 -
  // 1000 = 250.
  Timer::SetClocks(WallClock, nullptr);
  g_wallMs = 1000;
  Timer timer;
  g_wallMs = 1250;
  EXPECT_EQ(timer.Elapsed(), 250);
  timer.Pause();
  g_wallMs = 5000;
  EXPECT_EQ(timer.Elapsed(), 250) << "paused: the time stands";
  // The start moves to 5000 even though the timer is paused, hence 100 once it is resumed and the
  // clock shows 5100.
  timer.Restart();
  EXPECT_EQ(timer.Elapsed(), 0) << "a restart while paused clears the paused time";
  timer.Resume();
  g_wallMs = 5100;
  EXPECT_EQ(timer.Elapsed(), 100);
  // This is before the start of 5000, so the raw difference of -1000 is held at 0. The next
  // Restart takes 4000 as the start, and 4010 gives 10.
  g_wallMs = 4000;
  EXPECT_EQ(timer.Elapsed(), 0) << "a clock stepped back gives 0, never negative";
  timer.Restart();
  g_wallMs = 4010;
  EXPECT_EQ(timer.Elapsed(), 10);
  // The clocks are set for the class, not for one timer, so they are put back for later tests.
  // EXPECT checks go on after a failure, so this line is still reached then.
  Timer::SetClocks(nullptr, nullptr);
}

TEST(ObserverListTest, AnAdditionDuringAWalkIsCalledFromTheNextWalk) {
  ObserverList<CountingObserver> list;
  CountingObserver a, added;
  list.Add(&a);
  list.Notify([&](CountingObserver* o) {
    ++o->calls;
    // Runs once, as a is the only observer called in this walk. The second walk does not add, so
    // its counts come from Notify alone.
    list.Add(&added);
  });
  EXPECT_EQ(added.calls, 0) << "added during the walk: not called in it";
  EXPECT_EQ(list.GetCount(), 2u);
  list.Notify([&](CountingObserver* o) { ++o->calls; });
  EXPECT_EQ(added.calls, 1);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(added.GetMembershipCount(), 1);
}

TEST(QuaternionFromToTest, AgainstGlmOnRandomUnitPairs) {
  // The fixed seed repeats the same pairs on the next run, so a failure can be reproduced.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  const auto unit = [&] {
    // Very short vectors are drawn again: a zero vector has no direction, and normalising it would
    // give NaN.
    glm::vec3 v(any(random), any(random), any(random));
    while (glm::length(v) < 0.1f) v = glm::vec3(any(random), any(random), any(random));
    return glm::normalize(v);
  };
  for (int i = 0; i < 200; ++i) {
    glm::vec3 from = unit();
    glm::vec3 to = i % 50 == 0 ? -from : unit();  // some antiparallel pairs
    const Quaternion ours = Quaternion::FromTo(Vec3(from.x, from.y, from.z), Vec3(to.x, to.y, to.z));
    const Vec3 turned = Quaternion::Rotate(ours, Vec3(from.x, from.y, from.z));
    EXPECT_NEAR(turned.x, to.x, 1e-4f);
    EXPECT_NEAR(turned.y, to.y, 1e-4f);
    EXPECT_NEAR(turned.z, to.z, 1e-4f);
    if (glm::dot(from, to) < -0.9999f) continue;  // antiparallel: any half turn will do
    // Rotate turns by conj(q) v q: ours is the conjugate of glm's q v q*.
    const glm::quat theirs = glm::rotation(from, to);
    // For x onto y glm has z = 0.7071 where ours has -0.7071, with the same w. The vector parts
    // are therefore compared with the sign turned.
    EXPECT_NEAR(ours.x, -theirs.x, 1e-4f);
    EXPECT_NEAR(ours.y, -theirs.y, 1e-4f);
    EXPECT_NEAR(ours.z, -theirs.z, 1e-4f);
    EXPECT_NEAR(ours.w, theirs.w, 1e-4f);
  }
}

TEST(GameRandomTest, DrawsFollowTheSeededSequence) {
  // Puts the sequence at a known place. The values below are its next three draws in this order,
  // so another draw between them would shift the rest.
  GameRandom::Seed(1);
  EXPECT_EQ(GameRandom::Step(), 0x104aabadu);
  EXPECT_EQ(GameRandom::Next31(), 0x0f8d57d4u);
  EXPECT_EQ(GameRandom::Next31(), 0x0cf28dfdu) << "the top bit is dropped";
}

}  // namespace
}  // namespace kovo
