/*
 * Drives CFpsTracker with a clock set by hand, so that each frame time and the rate it gives, 1000
 * divided by the milliseconds, is exact. A test moves gNowMs and then calls Tick. The clock is set
 * before the tracker is built, because the first interval is measured from construction.
 */
#include "libs/gameoptions/fps_tracker.h"

#include <gtest/gtest.h>

namespace gameoptions {
namespace {

int64_t gNowMs = 0;
int64_t TestClock() { return gNowMs; }

TEST(FpsTrackerTest, TickCountsFramesAndExtremes) {
  gNowMs = 5'000'000'000LL;  // beyond 32 bits: the clock is read in 64 bits
  CFpsTracker tracker(&TestClock);
  // The last two arguments are the starting minimum and maximum: the first frame, 1000 / 16 =
  // 62.5, lies below 1000 and above 0 and so replaces both.
  tracker.AddCheckpoint("race", 0, 1000.0, 0.0);
  tracker.AddCheckpoint("skip", -1, 1000.0, 0.0);
  gNowMs += 16;
  tracker.Tick();
  const CFpsTracker::Checkpoint& race = *tracker.GetCheckpoint("race");
  EXPECT_EQ(race.frameCount, 1);
  EXPECT_DOUBLE_EQ(race.summedMs, 16.0);
  EXPECT_DOUBLE_EQ(race.minFps, 62.5);
  EXPECT_DOUBLE_EQ(race.maxFps, 62.5);
  const CFpsTracker::Checkpoint& skip = *tracker.GetCheckpoint("skip");
  EXPECT_EQ(skip.frameCount, 0) << "a count of -1 only reaches 0";
  EXPECT_DOUBLE_EQ(skip.summedMs, 0.0);
  EXPECT_DOUBLE_EQ(skip.maxFps, 0.0);

  // 1000 / 40 = 25 lowers the minimum and leaves the maximum at 62.5.
  gNowMs += 40;
  tracker.Tick();
  EXPECT_DOUBLE_EQ(race.minFps, 25.0);
  EXPECT_DOUBLE_EQ(race.maxFps, 62.5);
  tracker.Tick();  // no time passed: not a frame
  EXPECT_EQ(race.frameCount, 2);
}

TEST(FpsTrackerTest, TheFirstTickAfterResumeMeasuresFromResume) {
  gNowMs = 1000;
  CFpsTracker tracker(&TestClock);
  tracker.AddCheckpoint("race", 0, 1000.0, 0.0);
  tracker.Pause();
  gNowMs += 60'000;
  tracker.Tick();
  EXPECT_EQ(tracker.GetCheckpoint("race")->frameCount, 0) << "nothing counts while paused";
  tracker.Resume();
  gNowMs += 20;
  tracker.Tick();
  EXPECT_DOUBLE_EQ(tracker.GetCheckpoint("race")->summedMs, 20.0);
  EXPECT_DOUBLE_EQ(tracker.GetCheckpoint("race")->minFps, 50.0);
}

TEST(FpsTrackerTest, NoCheckpointsNoReading) {
  gNowMs = 0;
  CFpsTracker tracker(&TestClock);
  gNowMs = 100;
  tracker.Tick();
  tracker.AddCheckpoint("late", 0, 1000.0, 0.0);
  gNowMs = 110;
  tracker.Tick();
  // The tick at 100 had no checkpoint and did not move the starting point, so the interval runs
  // from 0 to 110.
  EXPECT_DOUBLE_EQ(tracker.GetCheckpoint("late")->summedMs, 110.0) << "ticks without checkpoints read no clock";
  EXPECT_EQ(tracker.GetCheckpoint("missing"), nullptr);
}

}  // namespace
}  // namespace gameoptions
