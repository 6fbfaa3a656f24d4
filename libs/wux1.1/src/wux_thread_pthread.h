#pragma once

// The audio engine's paced worker thread, its millisecond sleep and the vector-unit probe.

#include <cstdint>

namespace wux {

// Suspends the calling thread for the given milliseconds (nothing for 0 or less).
void Sleep(int milliseconds);

// Whether the vectorised mixing paths may run: true on x86-64 (SSE2 is always there), false
// elsewhere, and false while forced off. Probed once, safely from any thread.
bool IsNeonAvailable();
// Whether AVX2 is usable on this processor (for kernels that have an AVX2 path).
bool IsAvx2Available();
// Test switch: makes IsNeonAvailable and IsAvx2Available answer false while set.
void ForceVectorUnitOff(bool off);

// A named worker thread that calls `callback (userData, argument)` about every 33 ms until it is
// destroyed. The pacing sleeps 66 ms minus the callback's time minus the whole previous period,
// between 1 and 33 ms.
class WuxThread {
 public:
  using Callback = void (*)(void* userData, int32_t argument);

  // The clock and sleep the loop uses; tests inject their own. Defaults: GetTime and Sleep.
  struct Pacing {
    double (*now)(void* context) = nullptr;
    void (*sleep)(void* context, int milliseconds) = nullptr;
    void* context = nullptr;
  };

  // Starts the thread at once unless the callback is null or the thread cannot be started (then
  // IsRunning is false). The name (at most 63 characters, "WuxThread" when null) is for
  // diagnostics only.
  WuxThread(Callback callback, void* userData, int32_t argument, const char* name,
            const Pacing* pacing = nullptr);
  // Stops the loop and waits for it; from the thread's own callback it stops the loop and lets the
  // thread end by itself.
  ~WuxThread();
  WuxThread(const WuxThread&) = delete;
  WuxThread& operator=(const WuxThread&) = delete;

  // While false the loop keeps its pacing but calls nothing.
  void SetActive(bool active);
  bool IsRunning() const;
  const char* GetName() const { return name_; }

  // The sleep after one iteration, from the engine clock at its start (t0) and end (t1) and the
  // previous iteration's start: clamped to 1..33 ms.
  static int PacingSleepMs(double t0, double t1, double previousStart);

 private:
  struct Shared;
  static void* Entry(void* shared);

  Shared* shared_ = nullptr;  // shared with the running thread, freed by the last of the two
  char name_[64] = {};
};

}  // namespace wux
