#include <gtest/gtest.h>

#include <vector>

#include "game/app/frame_clock.h"

namespace {

TEST(FrameClockTest, UnevenFramesAreCreditedFromTheOldPosition) {
  // Each row: the frame's time, the milliseconds it simulates, the 20 ms steps it runs (the rest
  // is carried), then the simulated-until and the next deadline after the carry.
  struct Frame {
    uint64_t now;
    uint32_t elapsed;
    uint64_t simulatedUntil;
    uint64_t deadline;
  };
  const uint32_t step = 20;
  const std::vector<Frame> frames = {
      {1020, 33, 1020, 1066},  // early: credited up to the old deadline 1033, one step, 13 carried
      {1053, 33, 1040, 1086},  // on time
      {1086, 46, 1080, 1119},  // two steps, 6 carried
      {1090, 39, 1100, 1152},  // early again: measured from 1080 up to the deadline 1119
      {1300, 200, 1300, 1333},  // late: ten steps
      {1200, 33, 1320, 1366},  // a clock that went backwards counts as early
  };
  FrameClock clock;
  clock.Reset(1000);
  EXPECT_EQ(clock.GetNextDeadlineMs(), 1033u);
  for (const Frame& frame : frames) {
    const uint32_t elapsed = clock.Advance(frame.now);
    EXPECT_EQ(elapsed, frame.elapsed) << "frame at " << frame.now;
    clock.Carry(elapsed % step);
    EXPECT_EQ(clock.GetSimulatedUntilMs(), frame.simulatedUntil) << "frame at " << frame.now;
    EXPECT_EQ(clock.GetNextDeadlineMs(), frame.deadline) << "frame at " << frame.now;
  }
}

TEST(SmoothedValueTest, EasesToTheTargetAndJumpsWithoutTransition) {
  SmoothedValue value(1.0f, 200);
  value.SetTarget(0.5f);
  EXPECT_TRUE(value.IsMoving());
  value.StepSmooth(100);
  EXPECT_FLOAT_EQ(value.GetValue(), 0.75f) << "half way on the smoothstep curve";
  value.SetTarget(0.5f);  // the same target does not restart the transition
  value.StepSmooth(100);
  EXPECT_FLOAT_EQ(value.GetValue(), 0.5f);
  EXPECT_FALSE(value.IsMoving());
  EXPECT_FALSE(value.StepSmooth(10));

  value.SetTransitionMs(0);
  value.SetTarget(2.0f);
  EXPECT_FLOAT_EQ(value.GetValue(), 2.0f);
  EXPECT_FALSE(value.IsMoving());
}

}  // namespace
