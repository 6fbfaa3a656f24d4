#pragma once

// Frame-rate tracker: per checkpoint, the frames counted, their summed time and the lowest and
// highest rate, measured on the steady clock.

#include <cstdint>
#include <map>
#include <string>

namespace gameoptions {

class CFpsTracker {
 public:
  using Clock = int64_t (*)();  // monotonic milliseconds

  struct Checkpoint {
    int32_t frameCount = 0;
    double summedMs = 0.0;
    double minFps = 0.0;
    double maxFps = 0.0;
  };

  // A null clock is the steady clock (64-bit milliseconds).
  explicit CFpsTracker(Clock clock = nullptr);

  // A checkpoint starting at `frameCount` (-1 ignores its first frame) and the given extremes.
  void AddCheckpoint(const std::string& name, int32_t frameCount, double minFps, double maxFps);
  // Null when absent.
  const Checkpoint* GetCheckpoint(const std::string& name) const;

  // Per frame: the time since the last reading becomes one frame of every checkpoint.
  void Tick();
  // The time spent paused never becomes a frame.
  void Pause();
  void Resume();
  bool IsPaused() const { return paused_; }

 private:
  Clock clock_;
  std::map<std::string, Checkpoint> checkpoints_;
  bool paused_ = false;
  int64_t lastMs_ = 0;
};

}  // namespace gameoptions
