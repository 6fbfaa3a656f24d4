#pragma once

#include <cstdint>

#include "engine/ext/transitions.h"

// Which real time a frame simulates. A frame that comes early (before one deadline period has
// passed, or with a clock that went backwards) is credited up to the deadline it came before;
// time a frame does not simulate is carried to the next one. Times are monotonic milliseconds.
class FrameClock {
 public:
  static constexpr uint32_t kDeadlinePeriodMs = 1000 / 30;

  // Simulated until now; the next deadline one period on.
  void Reset(uint64_t nowMs);
  // The milliseconds the frame at nowMs is to simulate (never negative).
  uint32_t Advance(uint64_t nowMs);
  // Gives back the part of the frame's time that was not simulated.
  void Carry(uint32_t remainderMs) { m_simulatedUntilMs -= remainderMs; }

  uint64_t GetSimulatedUntilMs() const { return m_simulatedUntilMs; }
  uint64_t GetNextDeadlineMs() const { return m_nextDeadlineMs; }

 private:
  uint64_t m_simulatedUntilMs = 0;
  uint64_t m_nextDeadlineMs = kDeadlinePeriodMs;
};

// Starts the time factor's transition to target over transitionMs with smoothstep easing
// (stepped by SmoothedFloat::StepSmooth). A target within float epsilon of the current one
// changes nothing, so a running transition is not restarted; a transition time of 0 sets the
// value at once. Otherwise the factor moves for the whole transition time, even when it is
// already at the target, so that IsTimeFactorMoving reports every requested change.
void RetargetTimeFactor(kovo::SmoothedFloat& factor, float target, uint32_t transitionMs);

// The time a pacer reads and sleeps on: the monotonic clock in the game, a fake one in tests.
class PacerClock {
 public:
  virtual ~PacerClock() = default;
  // Monotonic microseconds.
  virtual uint64_t NowUs() = 0;
  // Returns once NowUs() has reached deadlineUs (at once when it has already passed).
  virtual void SleepUntilUs(uint64_t deadlineUs) = 0;
};
// The system's monotonic clock, sleeping on absolute deadlines.
PacerClock& GetMonotonicPacerClock();

// Holds the frame rate to a target frame time and keeps the frame-rate record. Each frame ends
// with one sleep until its deadline; deadlines follow each other by the target so that the time
// a wake-up takes is not added to every frame, and a frame that ends more than a whole target
// late starts the count again from its end.
class GamePacer {
 public:
  static constexpr uint64_t kTargetFrameUs = 33333;
  static constexpr int kWaitForTarget = 1;

  // clock null: the monotonic clock. The clock must outlive the pacer.
  explicit GamePacer(PacerClock* clock = nullptr) : m_clock(clock != nullptr ? clock : &GetMonotonicPacerClock()) {}

  // Sets the target (0: no waiting) and starts the first frame now.
  void Start(uint64_t targetUs);
  // Ends a frame; with kWaitForTarget and a target, first sleeps until the frame's deadline.
  void Tick(int mode);

  uint64_t GetTargetUs() const { return m_targetUs; }
  // The last Tick's wait on the pacer's clock (microseconds): when the tick began, the deadline it
  // waited for (0: it did not wait), and when it returned. A wake-up after the deadline is the
  // scheduler's lateness, not the frame's work.
  struct Wait {
    uint64_t startUs = 0;
    uint64_t deadlineUs = 0;
    uint64_t endUs = 0;
  };
  const Wait& GetLastWait() const { return m_lastWait; }
  uint32_t GetLastFrameTimeMs() const { return m_lastFrameTimeMs; }
  float GetFramesPerSecond() const { return m_framesPerSecond; }
  // Mean frames per second of the frames in the last second.
  float GetAverageFps() const;

 private:
  static constexpr int kHistorySize = 64;
  PacerClock* m_clock;
  uint64_t m_targetUs = 0;
  uint64_t m_frameStartUs = 0;
  uint64_t m_deadlineUs = 0;
  Wait m_lastWait;
  uint32_t m_lastFrameTimeMs = 0;
  float m_framesPerSecond = 0.0f;
  uint64_t m_historyUs[kHistorySize] = {};
  float m_historyFps[kHistorySize] = {};
  int m_historyCount = 0;
  int m_historyIndex = 0;
};
