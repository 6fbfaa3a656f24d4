/*
 * Drives time-based changes of floats, integers, vectors and rotations, and measures elapsed time
 * with a pausable stopwatch. The float, vector and rotation types share the templates below, which
 * work on their public fields from, to, current, duration, elapsed and active; the integer type
 * repeats the same rules with exact comparison and double precision. Setting a target restarts
 * from the current value, and the owner then steps the transition with the milliseconds passed
 * until it goes idle. Timers keep only a start time and read one of two replaceable clocks
 * whenever asked.
 */
#include "engine/ext/transitions.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace kovo {

namespace {

float Mix(float a, float b, float e) { return a + (b - a) * e; }
math::Vec3 Mix(const math::Vec3& a, const math::Vec3& b, float e) {
  return {Mix(a.x, b.x, e), Mix(a.y, b.y, e), Mix(a.z, b.z, e)};
}
// Chosen by overload inside StepTransition, so rotations follow an arc where the other types blend
// component by component.
math::Quaternion Mix(const math::Quaternion& a, const math::Quaternion& b, float e) {
  return math::Quaternion::Slerp(a, b, e);
}

// The one step rule of every transition: idle does nothing; at or past the duration the value is
// the target and the transition ends; before its start (negative elapsed) it is the start.
template <class Transition>
bool StepTransition(Transition& t, int32_t ms, float (*ease)(float)) {
  if (!t.active) return false;
  // Summed wide so that a long pause between steps ends the transition instead of wrapping.
  const int64_t elapsed = static_cast<int64_t>(t.elapsed) + ms;
  t.elapsed = static_cast<int32_t>(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
  // Tested before the division below, which is therefore reached only with 0 <= elapsed <
  // duration, so a zero duration cannot divide. The target is assigned rather than computed, so
  // the end value carries no rounding.
  if (elapsed >= t.duration) {
    t.current = t.to;
    t.active = false;
  } else if (t.elapsed < 0) {
    t.current = t.from;
  } else {
    const float progress = static_cast<float>(t.elapsed) / static_cast<float>(t.duration);
    t.current = Mix(t.from, t.to, ease(progress));
  }
  // The step that reaches the target also answers true, so the caller still sees the final value;
  // the following step answers false.
  return true;
}

// Compares with the old target, not the current value, so repeating the same target every frame
// does not restart the motion. A new target in mid-flight departs from wherever the value is: at 4
// on the way from 0 to 10, a target of 2 runs from 4 to 2 over the full duration.
template <class Transition, class Value>
void SetTransitionTarget(Transition& t, const Value& target) {
  if (t.duration <= 0) {
    t.current = t.to = target;
    t.active = false;
    return;
  }
  if (math::NearlyEqual(target, t.to)) return;
  t.from = t.current;
  t.to = target;
  t.elapsed = 0;
  // A target that the value already sits at leaves the transition idle, with current untouched.
  t.active = !math::NearlyEqual(t.from, t.to);
}

// Unlike SetTransitionTarget, a zero duration does not jump here: current stays at start until the
// first step, which then lands on the target.
template <class Transition, class Value>
void InitTransition(Transition& t, const Value& start, const Value& target, int32_t durationMs) {
  t.from = t.current = start;
  t.to = target;
  t.duration = durationMs;
  t.elapsed = 0;
  t.active = !math::NearlyEqual(start, target);
}

// A running transition keeps its elapsed time, so going from 100 to 200 ms at 50 ms changes its
// progress from 0.5 to 0.25 at the next step.
template <class Transition>
void SetTransitionDuration(Transition& t, int32_t ms) {
  t.duration = ms;
  if (ms == 0) {
    t.active = false;
    t.elapsed = 0;
    t.current = t.to;
  }
}

}  // namespace

void SmoothedFloat::SetTarget(float target) { SetTransitionTarget(*this, target); }
void SmoothedFloat::SetDuration(int32_t ms) { SetTransitionDuration(*this, ms); }

void SmoothedInt::SetTarget(int32_t target) {
  if (duration <= 0) {
    current = to = target;
    active = false;
    return;
  }
  // Integers compare exactly, so a difference of 1 already starts a transition.
  if (target == to) return;
  from = current;
  to = target;
  elapsed = 0;
  active = from != target;
}

namespace {

// The common step of SmoothedInt; value computes current from t in [0, 1).
template <class Value>
bool StepInt(SmoothedInt& t, int32_t ms, Value value) {
  if (!t.active) return false;
  const int64_t elapsed = static_cast<int64_t>(t.elapsed) + ms;
  t.elapsed = static_cast<int32_t>(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX));
  if (elapsed >= t.duration) {
    t.current = t.to;
    t.active = false;
  } else if (t.elapsed < 0) {
    t.current = t.from;
  } else {
    t.current = value(static_cast<double>(t.elapsed) / static_cast<double>(t.duration));
  }
  return true;
}

Timer::Clock g_wallClock = nullptr;
Timer::Clock g_gameClock = nullptr;

}  // namespace

// Blends both ends before truncating: from 0 to 10 at t = 0.5, e is 0.75 and 7.5 becomes 7.
bool SmoothedInt::StepEaseOut(int32_t ms) {
  return StepInt(*this, ms, [this](double t) {
    const double e = 1.0 - (1.0 - t) * (1.0 - t);
    return static_cast<int32_t>(static_cast<double>(to) * e + static_cast<double>(from) * (1.0 - e));
  });
}

// Truncates the distance covered, not the result, so the value lags towards its start in both
// directions: from 10 to 5 at half time it is 10 + truncate(-2.5) = 8.
bool SmoothedInt::StepLinear(int32_t ms) {
  return StepInt(*this, ms, [this](double t) {
    return from + static_cast<int32_t>(t * (static_cast<double>(to) - static_cast<double>(from)));
  });
}

// Now() reads wallClock_, so that member has to stay declared before start_.
Timer::Timer(bool wallClock) : wallClock_(wallClock), start_(Now()) {}

// The clocks are shared by every timer, and existing start times are not converted; restart a
// running timer after a change.
void Timer::SetClocks(Clock wall, Clock game) {
  g_wallClock = wall;
  g_gameClock = game;
}

int64_t Timer::Now() const {
  if (wallClock_) return g_wallClock != nullptr ? g_wallClock() : GetLogicTimeMs();
  if (g_gameClock != nullptr) return g_gameClock();
  const Application* application = GetApplication();
  // Without an application the game clock stands at 0.
  return application != nullptr ? static_cast<int64_t>(application->GetGameClockMs()) : 0;
}

void Timer::Restart() {
  if (paused_) {
    pausedElapsed_ = 0;
  } else {
    // A paused timer skips this because Resume computes the start anew.
    start_ = Now();
  }
}

int64_t Timer::Elapsed() const {
  if (paused_) return pausedElapsed_;
  const int64_t elapsed = Now() - start_;
  return elapsed > 0 ? elapsed : 0;
}

void Timer::Pause() {
  if (paused_) return;
  // Elapsed must be read before paused_ is set, or it would return the previous pause's value.
  pausedElapsed_ = Elapsed();
  paused_ = true;
}

void Timer::Resume() {
  if (!paused_) return;
  // Moves the start so the pause does not count: 300 ms held and a clock at 1000 give a start of
  // 700.
  start_ = Now() - pausedElapsed_;
  paused_ = false;
}

void SmoothedFloat::Snap(float value) {
  from = current = to = value;
  elapsed = 0;
  active = false;
}

void SmoothedFloat::Finish() {
  active = false;
  elapsed = 0;
  current = to;
}

bool SmoothedFloat::Step(int32_t ms, float (*ease)(float)) { return StepTransition(*this, ms, ease); }
bool SmoothedFloat::Step(int32_t ms) { return StepTransition(*this, ms, [](float t) { return t; }); }
bool SmoothedFloat::StepInOutQuad(int32_t ms) { return StepTransition(*this, ms, math::EaseInOutQuad); }

void EasedValue::SetTarget(float target) { SetTransitionTarget(*this, target); }
// The curve is steep: at half the duration 1 - 0.5^8, about 99.6% of the way, is already covered.
bool EasedValue::Update(int32_t ms) { return StepTransition(*this, ms, math::EaseOutPow8); }
bool SmoothedFloat::StepSmooth(int32_t ms) { return Step(ms, EaseSmooth); }
bool SmoothedFloat::StepSmoother(int32_t ms) { return Step(ms, EaseSmoother); }
bool SmoothedFloat::StepEaseOut(int32_t ms) { return Step(ms, EaseOut); }

void EasedVec3::Init(const math::Vec3& start, const math::Vec3& target, int32_t durationMs) {
  InitTransition(*this, start, target, durationMs);
}
void EasedVec3::SetTarget(const math::Vec3& target) { SetTransitionTarget(*this, target); }
void EasedVec3::SetDuration(int32_t ms) { SetTransitionDuration(*this, ms); }
bool EasedVec3::Step(int32_t ms) { return StepTransition(*this, ms, math::EaseOutPow8); }

void EasedQuaternion::Init(const math::Quaternion& start, const math::Quaternion& target, int32_t durationMs) {
  InitTransition(*this, start, target, durationMs);
}
void EasedQuaternion::SetTarget(const math::Quaternion& target) { SetTransitionTarget(*this, target); }
void EasedQuaternion::SetDuration(int32_t ms) { SetTransitionDuration(*this, ms); }
bool EasedQuaternion::Step(int32_t ms) { return StepTransition(*this, ms, math::EaseOutPow8); }

}  // namespace kovo
