#include "engine/core/clock.h"

#include <atomic>

#include <errno.h>
#include <sched.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace kovo {
namespace {

constexpr int64_t kYieldBelowUs = 2000;
constexpr int64_t kAverageWindowUs = 1000000;

// The stepped logic clock: milliseconds advanced since it was set (-1: the system's clocks).
std::atomic<int64_t> g_steppedMs{-1};
std::atomic<int64_t> g_steppedWallStartMs{0};

// Sleeps for ms milliseconds; 0 only yields the processor.
void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  usleep(static_cast<useconds_t>(ms) * 1000u);
}

}  // namespace

int64_t GetTimeUs() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

int64_t GetTimeMs() { return GetTimeUs() / 1000; }

uint64_t GetTickUs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint64_t GetTickMs() { return GetTickUs() / 1000u; }

void SetSteppedLogicClock(int64_t wallStartMs) {
  g_steppedWallStartMs.store(wallStartMs);
  g_steppedMs.store(0);
}

bool IsLogicClockStepped() { return g_steppedMs.load() >= 0; }

void AdvanceLogicClock(uint32_t ms) {
  if (IsLogicClockStepped()) g_steppedMs.fetch_add(ms);
}

uint64_t GetLogicTickMs() {
  const int64_t stepped = g_steppedMs.load();
  return stepped >= 0 ? kSteppedTickStartMs + static_cast<uint64_t>(stepped) : GetTickMs();
}

int64_t GetLogicTimeMs() {
  const int64_t stepped = g_steppedMs.load();
  return stepped >= 0 ? g_steppedWallStartMs.load() + stepped : GetTimeMs();
}

void SleepUntilTickUs(uint64_t deadlineUs) {
  struct timespec deadline;
  deadline.tv_sec = static_cast<time_t>(deadlineUs / 1000000u);
  deadline.tv_nsec = static_cast<long>(deadlineUs % 1000000u) * 1000L;
  // The deadline is absolute, so a sleep cut short by a signal resumes without drifting.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void FrameTimer::Start(uint64_t targetUs) {
  targetFrameTimeUs = targetUs;
  frameStartUs = GetTimeUs();
}

void FrameTimer::Tick(int mode) {
  if (targetFrameTimeUs != 0 && mode == kWaitForTarget) {
    int64_t target = static_cast<int64_t>(targetFrameTimeUs);
    int64_t sinceStart = GetTimeUs() - frameStartUs;
    // A wall clock that went backwards leaves the whole target to wait.
    int64_t left = sinceStart < 0 ? target : target - sinceStart;
    while (left > 0) {
      // Each sleep is measured on the monotonic clock, so a wall-clock jump cannot stretch the wait.
      uint64_t before = GetTickUs();
      SleepMs(left > kYieldBelowUs ? static_cast<uint32_t>(left / 1000) : 0);
      left -= static_cast<int64_t>(GetTickUs() - before);
    }
  }

  int64_t now = GetTimeUs();
  int64_t duration = now - frameStartUs;
  if (duration < 0) duration = 0;
  lastFrameTimeMs = static_cast<uint32_t>(duration / 1000);
  framesPerSecond = duration == 0 ? 0.0f : 1000.0f / static_cast<float>(static_cast<double>(duration) * 0.001);

  if (!hasHistory) {
    history.fill(Sample{});
    historyIndex = 0;
    hasHistory = true;
  }
  history[historyIndex] = Sample{now, framesPerSecond};
  historyIndex = (historyIndex + 1) % kHistorySize;
  frameStartUs = now;
}

float FrameTimer::GetAverageFps() const {
  if (!hasHistory) return 0.0f;
  int64_t newest = history[(historyIndex + kHistorySize - 1) % kHistorySize].timeUs;
  float sum = 0.0f;
  uint32_t count = 0;
  for (const Sample& sample : history) {
    if (newest - sample.timeUs < kAverageWindowUs) {
      sum += sample.framesPerSecond;
      ++count;
    }
  }
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

}  // namespace kovo
