#pragma once

// The engine clock.

namespace wux {

// Seconds on a monotonic clock; paces the worker threads and times the sound-pack cooldowns.
double GetTime();

}  // namespace wux
