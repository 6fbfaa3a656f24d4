#include "libs/gameoptions/fps_tracker.h"

#include "engine/core/clock.h"

namespace gameoptions {

namespace {
int64_t SteadyMs() { return static_cast<int64_t>(kovo::GetTickMs()); }
}  // namespace

CFpsTracker::CFpsTracker(Clock clock) : clock_(clock != nullptr ? clock : &SteadyMs), lastMs_(clock_()) {}

void CFpsTracker::AddCheckpoint(const std::string& name, int32_t frameCount, double minFps, double maxFps) {
  checkpoints_[name] = Checkpoint{frameCount, 0.0, minFps, maxFps};
}

const CFpsTracker::Checkpoint* CFpsTracker::GetCheckpoint(const std::string& name) const {
  const auto found = checkpoints_.find(name);
  return found != checkpoints_.end() ? &found->second : nullptr;
}

void CFpsTracker::Tick() {
  if (paused_ || checkpoints_.empty()) return;
  const int64_t now = clock_();
  const int64_t delta = now - lastMs_;
  lastMs_ = now;
  if (delta < 1) return;
  const double fps = 1000.0 / static_cast<double>(delta);
  for (auto& [name, checkpoint] : checkpoints_) {
    if (++checkpoint.frameCount == 0) continue;
    checkpoint.summedMs += static_cast<double>(delta);
    if (fps < checkpoint.minFps) checkpoint.minFps = fps;
    if (fps > checkpoint.maxFps) checkpoint.maxFps = fps;
  }
}

void CFpsTracker::Pause() { paused_ = true; }

void CFpsTracker::Resume() {
  lastMs_ = clock_();
  paused_ = false;
}

}  // namespace gameoptions
