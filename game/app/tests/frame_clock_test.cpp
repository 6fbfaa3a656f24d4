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

TEST(TimeFactorTest, EasesToTheTargetAndJumpsWithoutTransition) {
  kovo::SmoothedFloat value(1.0f, 200);
  RetargetTimeFactor(value, 0.5f, 200);
  EXPECT_TRUE(value.active);
  value.StepSmooth(100);
  EXPECT_FLOAT_EQ(value.current, 0.75f) << "half way on the smoothstep curve";
  RetargetTimeFactor(value, 0.5f, 200);  // the same target does not restart the transition
  value.StepSmooth(100);
  EXPECT_FLOAT_EQ(value.current, 0.5f);
  EXPECT_FALSE(value.active);
  EXPECT_FALSE(value.StepSmooth(10));

  RetargetTimeFactor(value, 2.0f, 0);
  EXPECT_FLOAT_EQ(value.current, 2.0f);
  EXPECT_FALSE(value.active);
}

TEST(TimeFactorTest, AChangeBackToTheCurrentValueStillTakesItsTransition) {
  kovo::SmoothedFloat value(1.0f, 200);
  RetargetTimeFactor(value, 0.5f, 200);
  RetargetTimeFactor(value, 1.0f, 200);  // before any step: the value is still 1
  EXPECT_TRUE(value.active);
  EXPECT_TRUE(value.StepSmooth(199));
  EXPECT_FLOAT_EQ(value.current, 1.0f);
  EXPECT_TRUE(value.StepSmooth(1));
  EXPECT_FALSE(value.active);
}

TEST(TimeFactorTest, AStepLongerThanAnyTransitionEndsIt) {
  kovo::SmoothedFloat value(1.0f, 500);
  RetargetTimeFactor(value, 0.3f, 500);
  value.StepSmooth(400);
  EXPECT_TRUE(value.StepSmooth(INT32_MAX));
  EXPECT_FLOAT_EQ(value.current, 0.3f);
  EXPECT_FALSE(value.active);
}

// A clock that only moves when the pacer sleeps or the test runs a frame's work; a sleep wakes
// wakeLatencyUs after its deadline, as a real one does.
class FakePacerClock : public PacerClock {
 public:
  explicit FakePacerClock(uint64_t startUs, uint64_t wakeLatencyUs = 0) : m_nowUs(startUs), m_latencyUs(wakeLatencyUs) {}
  uint64_t NowUs() override {
    ++m_reads;
    return m_nowUs;
  }
  void SleepUntilUs(uint64_t deadlineUs) override {
    m_sleeps.push_back(deadlineUs);
    if (deadlineUs > m_nowUs) m_nowUs = deadlineUs + m_latencyUs;
  }
  void Work(uint64_t us) { m_nowUs += us; }
  uint64_t Now() const { return m_nowUs; }
  const std::vector<uint64_t>& Sleeps() const { return m_sleeps; }
  int Reads() const { return m_reads; }

 private:
  uint64_t m_nowUs;
  uint64_t m_latencyUs;
  std::vector<uint64_t> m_sleeps;
  int m_reads = 0;
};

constexpr uint64_t kStartUs = 5000000;
constexpr uint64_t kTarget = GamePacer::kTargetFrameUs;

TEST(GamePacerTest, SleepsOnceUntilEachFramesDeadline) {
  // Each row: the frame's own work, then where the pacer must have slept to (0: not at all) and the
  // frame time it reports.
  struct Frame {
    const char* why;
    uint64_t workUs;
    uint64_t sleptUntil;
    uint32_t frameMs;
  };
  const std::vector<Frame> frames = {
      {"short frame waits for its deadline", 10000, kStartUs + kTarget, 33},
      {"next deadline is one target on", 2000, kStartUs + 2 * kTarget, 33},
      {"a late frame does not sleep", 40000, 0, 40},
      {"and the next catches up to the old rhythm", 1000, kStartUs + 4 * kTarget, 26},
      {"a stall of more than a target", 100000, 0, 100},
      {"starts the count again from its end", 5000, kStartUs + 5 * kTarget + 100000, 33},
  };
  FakePacerClock clock(kStartUs);
  GamePacer pacer(&clock);
  pacer.Start(kTarget);
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.why);
    const size_t sleepsBefore = clock.Sleeps().size();
    const int readsBefore = clock.Reads();
    clock.Work(frame.workUs);
    const uint64_t workedUntil = clock.Now();
    pacer.Tick(GamePacer::kWaitForTarget);
    // The wait is recorded as it happened: from the frame's end to the deadline, or none.
    const GamePacer::Wait& wait = pacer.GetLastWait();
    EXPECT_EQ(wait.startUs, workedUntil);
    EXPECT_EQ(wait.deadlineUs, frame.sleptUntil);
    EXPECT_EQ(wait.endUs, clock.Now());
    if (frame.sleptUntil == 0) {
      EXPECT_EQ(clock.Sleeps().size(), sleepsBefore);
    } else {
      ASSERT_EQ(clock.Sleeps().size(), sleepsBefore + 1) << "one sleep, no spinning";
      EXPECT_EQ(clock.Sleeps().back(), frame.sleptUntil);
      EXPECT_EQ(clock.Now(), frame.sleptUntil);
    }
    EXPECT_LE(clock.Reads() - readsBefore, 2);
    EXPECT_EQ(pacer.GetLastFrameTimeMs(), frame.frameMs);
  }
}

// Waking a little after each deadline must not slow the frame rate: deadlines are absolute.
TEST(GamePacerTest, WakeUpLatencyDoesNotAccumulate) {
  constexpr uint64_t kLatency = 250;
  constexpr int kFrames = 300;
  FakePacerClock clock(kStartUs, kLatency);
  GamePacer pacer(&clock);
  pacer.Start(kTarget);
  for (int i = 0; i < kFrames; ++i) {
    clock.Work(8000);
    pacer.Tick(GamePacer::kWaitForTarget);
  }
  EXPECT_EQ(clock.Now(), kStartUs + kFrames * kTarget + kLatency);
  EXPECT_NEAR(pacer.GetAverageFps(), 30.0f, 0.05f);
  EXPECT_EQ(pacer.GetLastWait().endUs - pacer.GetLastWait().deadlineUs, kLatency) << "the wake-up's lateness";
}

TEST(GamePacerTest, NoWaitingWithoutTheModeOrATarget) {
  struct Case {
    const char* why;
    uint64_t target;
    int mode;
  };
  const Case cases[] = {
      {"mode 0", kTarget, 0},
      {"target 0", 0, GamePacer::kWaitForTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePacerClock clock(kStartUs);
    GamePacer pacer(&clock);
    pacer.Start(c.target);
    clock.Work(1000);
    pacer.Tick(c.mode);
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(clock.Now(), kStartUs + 1000);
    EXPECT_EQ(pacer.GetLastFrameTimeMs(), 1u);
    EXPECT_NEAR(pacer.GetFramesPerSecond(), 1000.0f, 0.01f);
  }
}

}  // namespace
