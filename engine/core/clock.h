#pragma once

#include <array>
#include <cstdint>

namespace kovo {

// Wall-clock time (gettimeofday) in milliseconds and microseconds since the epoch.
int64_t GetTimeMs();
int64_t GetTimeUs();
// Monotonic time in milliseconds and microseconds from an arbitrary start; never goes backwards.
uint64_t GetTickMs();
uint64_t GetTickUs();
// Sleeps until the monotonic time deadlineUs (in GetTickUs's time base) has come, with no spinning:
// one absolute-deadline sleep, resumed after a signal. Returns at once for a past deadline.
void SleepUntilTickUs(uint64_t deadlineUs);

// The clock of the game's logic: frame times, game timers, stopwatches and random seeds read it
// instead of the system's clocks, so that a repeatable run can move it by fixed frame times. It
// reads GetTickMs and GetTimeMs until SetSteppedLogicClock; from then on it stands still between
// calls of AdvanceLogicClock, its monotonic time starting at kSteppedTickStartMs and its wall time
// at wallStartMs. Waits, deadlines and time-outs of input and output stay on the system's clocks.
inline constexpr uint64_t kSteppedTickStartMs = 1000000;
void SetSteppedLogicClock(int64_t wallStartMs);
bool IsLogicClockStepped();
void AdvanceLogicClock(uint32_t ms);
uint64_t GetLogicTickMs();
int64_t GetLogicTimeMs();

// Frame pacing to a target frame time and the frame-rate record of the last frames.
struct FrameTimer {
  struct Sample {
    int64_t timeUs = 0;
    float framesPerSecond = 0.0f;
  };
  static constexpr uint32_t kHistorySize = 64;

  // Sets the target (0: no pacing) and starts the first frame now.
  void Start(uint64_t targetUs);
  // Ends a frame. With mode kWaitForTarget and a target set, first waits until the target time has
  // passed since the previous tick; any other mode never waits.
  static constexpr int kWaitForTarget = 1;
  void Tick(int mode);
  // Average frames per second of the ticks in the second before the newest one; 0 before any tick.
  float GetAverageFps() const;

  uint64_t targetFrameTimeUs = 0;
  int64_t frameStartUs = 0;
  uint32_t lastFrameTimeMs = 0;
  float framesPerSecond = 0.0f;
  bool hasHistory = false;
  std::array<Sample, kHistorySize> history{};
  uint32_t historyIndex = 0;
};

}  // namespace kovo
