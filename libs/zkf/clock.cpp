/*
 * Measures time on the monotonic clock and wraps the system's sleep and yield calls.
 * GetMilliseconds is worked out from GetTicks, so both count from the same starting point,
 * whichever is called first.
 */
#include "libs/zkf/clock.h"

#include <cerrno>

#include <sched.h>

namespace zkf {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

uint64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond +
         static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

uint64_t GetTicks() {
  // Set once, by whichever call comes first, and before the second reading, so the difference
  // cannot fall below zero.
  static const uint64_t base = MonotonicNanoseconds();
  return MonotonicNanoseconds() - base;
}

int64_t GetTicksPerSecond() {
  // The monotonic clock counts nanoseconds.
  return kNanosecondsPerSecond;
}

uint64_t GetMilliseconds() {
  double seconds = static_cast<double>(GetTicks()) / static_cast<double>(GetTicksPerSecond());
  return static_cast<uint64_t>(seconds * 1000.0);
}

void Sleep(uint32_t milliseconds) {
  timespec remaining;
  if (milliseconds == 0) {
    remaining = {0, 1000};
  } else {
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
  }
  // A signal cuts nanosleep short; sleep on for what is left.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void Yield() { sched_yield(); }

timespec AddMilliseconds(const timespec& now, uint32_t milliseconds) {
  // The carry goes into the seconds: 0.9 s plus 1250 ms gives 1150000000 ns here, so tv_sec grows
  // by 1 + 1 and tv_nsec is 150000000.
  int64_t nanoseconds = now.tv_nsec + static_cast<int64_t>(milliseconds % 1000) * 1000000;
  timespec result;
  result.tv_sec = now.tv_sec + milliseconds / 1000 + nanoseconds / kNanosecondsPerSecond;
  result.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  return result;
}

}  // namespace zkf
