/*
 * Works out how much time a frame simulates, how a time factor eases to a new target, and how long
 * a frame waits before the next one starts. FrameClock is fed milliseconds by its caller, while
 * GamePacer reads microseconds from its own clock; the two share no state. GamePacer needs Start
 * before the first Tick, because Start sets the point from which the first frame is measured.
 */
#include "game/app/frame_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/clock.h"

namespace {

constexpr uint64_t kAverageWindowUs = 1000000;

}  // namespace

void FrameClock::Reset(uint64_t nowMs) {
  m_simulatedUntilMs = nowMs;
  m_nextDeadlineMs = nowMs + kDeadlinePeriodMs;
}

uint32_t FrameClock::Advance(uint64_t nowMs) {
  // The unsigned difference is read as signed, so a clock behind the simulated position counts as
  // early: now 100 with position 133 gives -33, not a huge number.
  const int64_t sinceSimulated = static_cast<int64_t>(nowMs - m_simulatedUntilMs);
  int64_t elapsed = 0;
  if (sinceSimulated < static_cast<int64_t>(kDeadlinePeriodMs)) {
    // Early: the frame stands for the deadline it came before, measured from the old position.
    const uint64_t previousSimulated = m_simulatedUntilMs;
    const uint64_t deadline = m_nextDeadlineMs;
    m_simulatedUntilMs = deadline;
    m_nextDeadlineMs = deadline + kDeadlinePeriodMs;
    // Includes time given back by Carry. After Reset(1000) and Carry(5), a frame at 1016 is early
    // and gets 1033 - 995 = 38 ms.
    elapsed = static_cast<int64_t>(deadline - previousSimulated);
  } else {
    m_simulatedUntilMs = nowMs;
    m_nextDeadlineMs = nowMs + kDeadlinePeriodMs;
    elapsed = sinceSimulated;
  }
  // The result is unsigned, so a negative value would turn into an enormous frame.
  if (elapsed < 0) elapsed = 0;
  if (elapsed > std::numeric_limits<int32_t>::max()) elapsed = std::numeric_limits<int32_t>::max();
  return static_cast<uint32_t>(elapsed);
}

void RetargetTimeFactor(kovo::SmoothedFloat& factor, float target, uint32_t transitionMs) {
  // Stored before the early return, so repeating the current target still updates the duration,
  // which Game::Update reuses for the way back from slow motion.
  factor.duration = static_cast<int32_t>(std::min<uint32_t>(transitionMs, std::numeric_limits<int32_t>::max()));
  if (std::fabs(target - factor.to) <= std::numeric_limits<float>::epsilon()) return;
  if (factor.duration == 0) {
    factor.Snap(target);
    return;
  }
  // Starting from the current value avoids a jump when a running transition is redirected.
  factor.from = factor.current;
  factor.to = target;
  factor.elapsed = 0;
  factor.active = true;
}

namespace {

class MonotonicPacerClock : public PacerClock {
 public:
  uint64_t NowUs() override { return kovo::GetTickUs(); }
  void SleepUntilUs(uint64_t deadlineUs) override { kovo::SleepUntilTickUs(deadlineUs); }
};

}  // namespace

PacerClock& GetMonotonicPacerClock() {
  // Built on first use, so a pacer constructed during static initialisation still gets a finished
  // clock.
  static MonotonicPacerClock clock;
  return clock;
}

void GamePacer::Start(uint64_t targetUs) {
  m_targetUs = targetUs;
  m_frameStartUs = m_clock->NowUs();
  m_deadlineUs = m_frameStartUs + targetUs;
}

void GamePacer::Tick(int mode) {
  uint64_t now = m_clock->NowUs();
  m_lastWait = Wait{now, 0, now};
  if (mode == kWaitForTarget && m_targetUs != 0 && now < m_deadlineUs) {
    m_clock->SleepUntilUs(m_deadlineUs);
    // Read again because the sleep may end later than the deadline.
    now = m_clock->NowUs();
    m_lastWait.deadlineUs = m_deadlineUs;
    m_lastWait.endUs = now;
  }
  // The next deadline one target after this one; a frame that missed its deadline by a whole
  // target or more (a stall, a clock that jumped) does not make the next frames hurry.
  if (now >= m_deadlineUs + m_targetUs || now + m_targetUs < m_deadlineUs) {
    m_deadlineUs = now + m_targetUs;
  } else {
    m_deadlineUs += m_targetUs;
  }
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
  // m_historyIndex is the next slot to write, so the newest entry lies one before it; adding
  // kHistorySize keeps index 0 from going negative and gives 63.
  const uint64_t newest = m_historyUs[(m_historyIndex + kHistorySize - 1) % kHistorySize];
  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i < m_historyCount; ++i) {
    // An entry exactly one second old is left out. One later than the newest, after a clock went
    // back, wraps to a huge difference and is left out too.
    if (newest - m_historyUs[i] < kAverageWindowUs) {
      sum += m_historyFps[i];
      ++count;
    }
  }
  return count == 0 ? 0.0f : sum / static_cast<float>(count);
}
