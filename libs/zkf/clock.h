#pragma once

// The framework clock (monotonic, from the first call) and the sleep and yield calls.

#include <cstdint>
#include <ctime>

namespace zkf {

// Ticks of the monotonic clock since the first call.
uint64_t GetTicks();
int64_t GetTicksPerSecond();
// Milliseconds since the first call of GetTicks.
uint64_t GetMilliseconds();

// Sleeps that many milliseconds; 0 sleeps one microsecond.
void Sleep(uint32_t milliseconds);
// Gives up the processor.
void Yield();

// now + milliseconds, with the nanoseconds kept below one second.
timespec AddMilliseconds(const timespec& now, uint32_t milliseconds);

}  // namespace zkf
