#include "game/app/frame_clock.h"

#include <cmath>
#include <limits>

#include "engine/core/clock.h"
#include "engine/core/task_manager.h"

namespace {

constexpr int64_t kSleepAboveUs = 2000;
// A sleep that returns this much before the time left has passed was cut short: stop waiting.
constexpr int64_t kShortSleepUs = 1500;
constexpr uint64_t kAverageWindowUs = 1000000;

}  // namespace

void FrameClock::Reset(uint64_t nowMs) {
  m_simulatedUntilMs = nowMs;
  m_nextDeadlineMs = nowMs + kDeadlinePeriodMs;
}

uint32_t FrameClock::Advance(uint64_t nowMs) {
  const int64_t sinceSimulated = static_cast<int64_t>(nowMs - m_simulatedUntilMs);
  int64_t elapsed = 0;
  if (sinceSimulated < static_cast<int64_t>(kDeadlinePeriodMs)) {
    // Early: the frame stands for the deadline it came before, measured from the old position.
    const uint64_t previousSimulated = m_simulatedUntilMs;
    const uint64_t deadline = m_nextDeadlineMs;
    m_simulatedUntilMs = deadline;
    m_nextDeadlineMs = deadline + kDeadlinePeriodMs;
    elapsed = static_cast<int64_t>(deadline - previousSimulated);
  } else {
    m_simulatedUntilMs = nowMs;
    m_nextDeadlineMs = nowMs + kDeadlinePeriodMs;
    elapsed = sinceSimulated;
  }
  if (elapsed < 0) elapsed = 0;
  if (elapsed > std::numeric_limits<int32_t>::max()) elapsed = std::numeric_limits<int32_t>::max();
  return static_cast<uint32_t>(elapsed);
}

void SmoothedValue::SetTarget(float target) {
  if (std::fabs(target - m_target) <= std::numeric_limits<float>::epsilon()) {
    return;
  }
  m_target = target;
  if (m_transitionMs == 0) {
    m_start = m_current = target;
    m_moving = false;
    return;
  }
  m_start = m_current;
  m_elapsedMs = 0;
  m_moving = true;
}

bool SmoothedValue::StepSmooth(uint32_t ms) {
  if (!m_moving) return false;
  m_elapsedMs += ms;
  if (m_elapsedMs >= m_transitionMs) {
    m_current = m_start = m_target;
    m_moving = false;
    return true;
  }
  const float t = static_cast<float>(m_elapsedMs) / static_cast<float>(m_transitionMs);
  m_current = m_start + (m_target - m_start) * (3.0f * t * t - 2.0f * t * t * t);
  return true;
}

void GamePacer::Start(uint64_t targetUs) {
  m_targetUs = targetUs;
  m_frameStartUs = kovo::GetTickUs();
}

void GamePacer::Tick(int mode) {
  if (mode == kWaitForTarget && m_targetUs != 0) {
    const int64_t sinceStart = static_cast<int64_t>(kovo::GetTickUs() - m_frameStartUs);
    int64_t left = static_cast<int64_t>(m_targetUs) - sinceStart;
    while (left > 0) {
      const uint64_t before = kovo::GetTickUs();
      if (left > kSleepAboveUs) {
        kovo::TaskMgr::SleepMs(static_cast<uint32_t>(left / 1000));
        const int64_t slept = static_cast<int64_t>(kovo::GetTickUs() - before);
        if (slept < left - kShortSleepUs) break;
        left -= slept;
      } else {
        kovo::TaskMgr::SleepMs(0);
        left -= static_cast<int64_t>(kovo::GetTickUs() - before);
      }
    }
  }
  const uint64_t now = kovo::GetTickUs();
  const uint64_t duration = now - m_frameStartUs;
  m_lastFrameTimeMs = static_cast<uint32_t>(duration / 1000);
  m_framesPerSecond = duration == 0 ? 0.0f : static_cast<float>(1000000.0 / static_cast<double>(duration));
  m_historyUs[m_historyIndex] = now;
  m_historyFps[m_historyIndex] = m_framesPerSecond;
  m_historyIndex = (m_historyIndex + 1) % kHistorySize;
  if (m_historyCount < kHistorySize) ++m_historyCount;
  m_frameStartUs = now;
}

float GamePacer::GetAverageFps() const {
  if (m_historyCount == 0) return 0.0f;
  const uint64_t newest = m_historyUs[(m_historyIndex + kHistorySize - 1) % kHistorySize];
  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < m_historyCount; ++i) {
    if (newest - m_historyUs[i] < kAverageWindowUs) {
      sum += m_historyFps[i];
      ++count;
    }
  }
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}
