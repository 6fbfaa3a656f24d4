#include "engine/ext/transitions.h"

#include <algorithm>
#include <cstdint>

namespace kovo {

namespace {

float Mix(float a, float b, float e) { return a + (b - a) * e; }
math::Vec3 Mix(const math::Vec3& a, const math::Vec3& b, float e) {
  return {Mix(a.x, b.x, e), Mix(a.y, b.y, e), Mix(a.z, b.z, e)};
}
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
  if (elapsed >= t.duration) {
    t.current = t.to;
    t.active = false;
  } else if (t.elapsed < 0) {
    t.current = t.from;
  } else {
    const float progress = static_cast<float>(t.elapsed) / static_cast<float>(t.duration);
    t.current = Mix(t.from, t.to, ease(progress));
  }
  return true;
}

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
  t.active = !math::NearlyEqual(t.from, t.to);
}

template <class Transition, class Value>
void InitTransition(Transition& t, const Value& start, const Value& target, int32_t durationMs) {
  t.from = t.current = start;
  t.to = target;
  t.duration = durationMs;
  t.elapsed = 0;
  t.active = !math::NearlyEqual(start, target);
}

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
