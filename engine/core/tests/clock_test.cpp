#include "engine/core/clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kovo {
namespace {

TEST(ClockTest, WallClockUnitsAgree) {
  int64_t us = GetTimeUs();
  int64_t ms = GetTimeMs();
  EXPECT_GE(ms, us / 1000);
  EXPECT_LT(ms - us / 1000, 60000) << "same clock, read moments apart";
  EXPECT_GT(ms, int64_t{1500000000000}) << "milliseconds since 1970";
}

TEST(ClockTest, TickNeverGoesBackwards) {
  uint64_t previous = GetTickUs();
  for (int i = 0; i < 10000; ++i) {
    uint64_t now = GetTickUs();
    ASSERT_GE(now, previous);
    previous = now;
  }
  EXPECT_LE(GetTickMs(), GetTickUs() / 1000 + 1);
}

// Only the lower bound is checked: a sleep may run late on a loaded machine, never early.
TEST(ClockTest, DeadlineSleepNeverWakesEarly) {
  SleepUntilTickUs(0);  // long past: returns at once
  SleepUntilTickUs(GetTickUs() - 1);
  for (uint64_t wait : {uint64_t{1}, uint64_t{300}, uint64_t{2500}}) {
    const uint64_t deadline = GetTickUs() + wait;
    SleepUntilTickUs(deadline);
    EXPECT_GE(GetTickUs(), deadline) << wait;
  }
}

TEST(FrameTimerTest, ModeZeroNeverWaits) {
  FrameTimer timer;
  timer.Start(60ull * 1000 * 1000);  // a minute: waiting for it would be unmistakable
  uint64_t before = GetTickUs();
  timer.Tick(0);
  timer.Tick(2);
  EXPECT_LT(GetTickUs() - before, 30ull * 1000 * 1000);
}

TEST(FrameTimerTest, WaitModeHoldsTheTargetFrameTime) {
  FrameTimer timer;
  timer.Start(33333);
  for (int frame = 0; frame < 3; ++frame) {
    int64_t previousStart = timer.frameStartUs;
    timer.Tick(FrameTimer::kWaitForTarget);
    EXPECT_GE(timer.frameStartUs - previousStart, 33333) << "frame " << frame;
    EXPECT_GE(timer.lastFrameTimeMs, 33u);
    EXPECT_GT(timer.framesPerSecond, 0.0f);
    // At most the target's own rate: a frame of exactly 33,333 us is 30.0003 frames a second.
    EXPECT_LE(timer.framesPerSecond, 1000000.0f / 33333.0f + 0.0001f);
  }
}

TEST(FrameTimerTest, ClockGoneBackwardsWaitsTheWholeTarget) {
  FrameTimer timer;
  timer.Start(20000);
  timer.frameStartUs = GetTimeUs() + 3600ll * 1000 * 1000;  // the last tick seems an hour ahead
  uint64_t before = GetTickUs();
  timer.Tick(FrameTimer::kWaitForTarget);
  EXPECT_GE(GetTickUs() - before, 20000u);
  EXPECT_LT(GetTickUs() - before, 30ull * 1000 * 1000);
  EXPECT_EQ(timer.lastFrameTimeMs, 0u);
  EXPECT_EQ(timer.framesPerSecond, 0.0f);
}

TEST(FrameTimerTest, AverageRightAfterFirstTickIsItsRate) {
  FrameTimer timer;
  EXPECT_EQ(timer.GetAverageFps(), 0.0f) << "no history yet";
  timer.Start(0);
  usleep(2000);
  timer.Tick(0);
  EXPECT_GT(timer.framesPerSecond, 0.0f);
  EXPECT_FLOAT_EQ(timer.GetAverageFps(), timer.framesPerSecond);
  EXPECT_EQ(timer.historyIndex, 1u);
}

TEST(FrameTimerTest, AverageCoversOnlyTheLastSecond) {
  FrameTimer timer;
  timer.hasHistory = true;
  const int64_t newest = 50'000'000;
  timer.history[0] = {newest - 2'000'000, 5.0f};  // too old
  timer.history[1] = {newest - 1'000'000, 7.0f};  // exactly a second before: out
  timer.history[2] = {newest - 999'999, 20.0f};
  timer.history[3] = {newest - 500'000, 30.0f};
  timer.history[4] = {newest, 40.0f};
  timer.historyIndex = 5;  // entries 5..63 are the zero entries of a fresh history
  EXPECT_FLOAT_EQ(timer.GetAverageFps(), 30.0f);
}

TEST(FrameTimerTest, HistoryIsARingOf64) {
  FrameTimer timer;
  timer.Start(0);
  for (int i = 0; i < 70; ++i) timer.Tick(0);
  EXPECT_EQ(timer.historyIndex, 70u % FrameTimer::kHistorySize);
  int64_t newest = timer.history[(timer.historyIndex + 63) % 64].timeUs;
  EXPECT_EQ(newest, timer.frameStartUs);
}

}  // namespace
}  // namespace kovo
