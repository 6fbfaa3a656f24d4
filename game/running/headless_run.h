#pragma once

// What a headless run scripts and records around its frames: the touches and suspends it plays,
// each frame's pixels read back, and each frame's cost for the frame-time benchmark.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "game/app/game.h"
#include "game/running/run_options.h"
#include "host/scripted_host.h"
#include "host/system_info.h"

namespace kovo::running {

// The application goes inactive on each frame and becomes active again on the next one.
void QueueSuspends(kovo::host::ScriptedHost& host, const std::vector<int64_t>& frames);

// Each touch put down, moved on the next frame and lifted on the one after.
void QueueTouches(kovo::host::ScriptedHost& host, const std::vector<ScriptedTouch>& touches);

// The headless drawable's pixels, top row first, as a binary PPM (gzipped when the path ends in
// ".gz"); false (logged) when the frame cannot be read or the file not written.
bool WriteReadBack(kovo::host::ScriptedHost& host, const std::string& path);

// The file of frame number frame (from 1) in the folder of --read-back-each, a gzipped PPM.
std::string EachFramePath(const std::string& folder, int64_t frame);

// The run-queue wait (nanoseconds, by thread id) the threads of `now` added since `before`: a
// thread that began since then counts all of its wait, one that ended since counts nothing (so a
// thread's end never makes the sum fall), a counter that went back counts nothing.
uint64_t AddedQueuedNs(const std::map<int, uint64_t>& before, const std::map<int, uint64_t>& now);

// Each frame's cost: the processor time of the whole process (the rasteriser's threads included)
// and the wall time since the previous frame ended. The frame's drawing is waited for before its
// clock is read: the rasteriser's threads otherwise finish a frame's drawing during the next frame
// or two, and one frame's measure would hold another's. Beside it the main thread's own time, and
// the intervals between presents as a display would see them (there the rasteriser's work of a
// frame falls partly into the next interval). Each frame's wall time is split where it went (the
// game's update phases, the pacer's wait and how late it woke, the wait for the drawing) beside the
// time its threads were runnable but waited for a processor, so that a long interval shows whether
// the frame worked, waited on something, or was not run.
class FrameCostRecorder {
 public:
  using ThreadUsage = kovo::platform::ThreadUsage;
  // What `now` added to `before`, each counter on its own (one that went back adds nothing).
  static ThreadUsage UsageSince(const ThreadUsage& before, const ThreadUsage& now);

  // game: whose frames are split by phase (null: no split).
  FrameCostRecorder(kovo::host::ScriptedHost& host, const Game* game);
  ~FrameCostRecorder();
  FrameCostRecorder(const FrameCostRecorder&) = delete;
  FrameCostRecorder& operator=(const FrameCostRecorder&) = delete;

  // Records the frame that just ended.
  void AfterFrame();
  // One line a frame: its number, processor milliseconds, wall milliseconds, the state on top, the
  // main thread's processor milliseconds, the wall and processor milliseconds since the previous
  // present ("-" for a frame that presented nothing) and the programs linked; then the frame's
  // moments in milliseconds from the recorder's start: the update entered, its drawing submitted,
  // the states updated, the present returned, the frame's end work done, the pacer's deadline ("-"
  // when it did not wait), the pacer's return, the drawing waited for and this record taken ("-"
  // for moments a frame did not have); then the milliseconds the main thread and the process's other threads were
  // runnable but not running during the frame (the scheduler's statistics; "-" where the system
  // gives none), and the process's threads; then the main thread's own usage during the frame: its
  // user and its system milliseconds (the kernel's split of the thread's time, sampled at its
  // clock ticks: a single frame's split is coarse, their sum is the thread's time), its minor and
  // its major page faults, and its voluntary and involuntary context switches (it blocked: a sleep,
  // the drawing wait, a lock; it was preempted). "-" for each where the system gives no usage.
  // Last, this record's moment on the system's monotonic clock in milliseconds (the clock of the
  // moments above, not moved to the recorder's start), to place a frame beside another program's
  // trace of the same moments (a profile, a probe). False (logged) when the file cannot be written.
  bool Write(const std::string& path) const;

 private:
  struct FrameCost {
    double cpuMs = 0.0;
    double wallMs = 0.0;
    std::string state;
    double mainCpuMs = 0.0;
    bool presented = false;
    double presentWallMs = 0.0;
    double presentCpuMs = 0.0;
    uint64_t programsLinked = 0;
    // Monotonic microseconds; 0 where the frame had no such moment.
    uint64_t beginUs = 0;
    uint64_t drawnUs = 0;
    uint64_t updatedUs = 0;
    uint64_t presentedUs = 0;
    uint64_t endedUs = 0;
    uint64_t deadlineUs = 0;
    uint64_t wokeUs = 0;
    uint64_t finishedUs = 0;
    uint64_t recordedUs = 0;
    bool queuedKnown = false;
    double mainQueuedMs = 0.0;
    double othersQueuedMs = 0.0;
    int threads = 0;
    bool usageKnown = false;
    ThreadUsage usage;
  };
  // The milliseconds the main thread and the other threads (their sum) waited runnable since the
  // last call, and the process's threads; false when the system gives no scheduler statistics.
  bool SampleQueued(double* mainMs, double* othersMs, int* threads);

  kovo::host::ScriptedHost& host_;
  const Game* game_;
  std::vector<FrameCost> costs_;
  uint64_t startUs_;
  int mainSchedStat_;
  uint64_t mainQueuedNs_ = 0;
  uint64_t previousFrameBeginUs_ = 0;
  std::map<int, uint64_t> othersQueuedNs_;  // by thread id
  std::clock_t previousCpu_;
  std::chrono::steady_clock::time_point previousWall_;
  double previousMainCpu_;
  bool previousUsageKnown_ = false;
  ThreadUsage previousUsage_;
  kovo::host::ScriptedHost::PresentStamp previousPresent_;
  int previousPresents_;
  uint64_t previousPrograms_;
};

}  // namespace kovo::running
