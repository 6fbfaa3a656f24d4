#pragma once

// What a headless run scripts and records around its frames: the touches and suspends it plays,
// each frame's pixels read back, and each frame's cost for the frame-time benchmark.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "game/running/run_options.h"
#include "host/scripted_host.h"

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

// Each frame's cost: the processor time of the whole process (the rasteriser's threads included)
// and the wall time since the previous frame ended. The frame's drawing is waited for before its
// clock is read: the rasteriser's threads otherwise finish a frame's drawing during the next frame
// or two, and one frame's measure would hold another's. Beside it the main thread's own time, and
// the intervals between presents as a display would see them (there the rasteriser's work of a
// frame falls partly into the next interval).
class FrameCostRecorder {
 public:
  explicit FrameCostRecorder(kovo::host::ScriptedHost& host);

  // Records the frame that just ended.
  void AfterFrame();
  // One line a frame: its number, processor milliseconds, wall milliseconds, the state on top, the
  // main thread's processor milliseconds, the wall and processor milliseconds since the previous
  // present ("-" for a frame that presented nothing) and the programs linked; false (logged) when
  // the file cannot be written.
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
  };

  kovo::host::ScriptedHost& host_;
  std::vector<FrameCost> costs_;
  std::clock_t previousCpu_;
  std::chrono::steady_clock::time_point previousWall_;
  double previousMainCpu_;
  kovo::host::ScriptedHost::PresentStamp previousPresent_;
  int previousPresents_;
  uint64_t previousPrograms_;
};

}  // namespace kovo::running
