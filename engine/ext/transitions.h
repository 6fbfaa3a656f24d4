#pragma once

// Timed transitions of a float, a vector and a rotation: a value moves from `from` to `to` over
// `duration` milliseconds along an easing curve. Owners may set the fields directly to restart a
// transition (a negative elapsed time holds the value at `from` until it has passed).

#include <cstdint>

#include "engine/core/math.h"

namespace kovo {

// The easing curves over t in [0, 1].
inline float EaseSmooth(float t) { return t * t * (3.0f - 2.0f * t); }
inline float EaseSmoother(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }
inline float EaseOut(float t) { return math::EaseOutQuad(t); }

struct SmoothedFloat {
  float from = 0.0f;
  float current = 0.0f;
  float to = 0.0f;
  int32_t duration = 0;
  int32_t elapsed = 0;
  bool active = false;

  SmoothedFloat() = default;
  SmoothedFloat(float value, int32_t durationMs) : from(value), current(value), to(value), duration(durationMs) {}

  // Starts a transition from the current value. A duration of 0 or less jumps there at once; a
  // target nearly equal to `to` changes nothing.
  void SetTarget(float target);
  void SetTargetValue(float target) { SetTarget(target); }
  // from = current = to = value, idle.
  void Snap(float value);
  // Ends the transition at once: current = to, idle, elapsed 0.
  void Finish();

  // Advance by ms; false (nothing done) when idle.
  bool StepSmooth(int32_t ms);    // 3t^2 - 2t^3
  bool StepSmoother(int32_t ms);  // 6t^5 - 15t^4 + 10t^3
  bool StepEaseOut(int32_t ms);   // 1 - (1 - t)^2
  bool StepInOutQuad(int32_t ms);  // 2t^2, then 1 - 2(1 - t)^2
  bool Step(int32_t ms);           // linear
  bool Step(int32_t ms, float (*ease)(float));
};

// A vector transition with the strong ease-out 1 - (1 - t)^8, component by component.
struct EasedVec3 {
  math::Vec3 from, current, to;
  int32_t duration = 0;
  int32_t elapsed = 0;
  bool active = false;

  void Init(const math::Vec3& start, const math::Vec3& target, int32_t durationMs);
  void SetTarget(const math::Vec3& target);
  void SetDuration(int32_t ms);
  bool Step(int32_t ms);
};

// A float transition with the strong ease-out 1 - (1 - t)^8; its target follows the rule of
// SmoothedFloat::SetTarget.
struct EasedValue {
  float from = 0.0f;
  float current = 0.0f;
  float to = 0.0f;
  int32_t duration = 0;
  int32_t elapsed = 0;
  bool active = false;

  void SetTarget(float target);
  // Advance by ms; false (nothing done) when idle.
  bool Update(int32_t ms);
};

// A rotation transition with the strong ease-out 1 - (1 - t)^8 along Quaternion::Slerp.
struct EasedQuaternion {
  math::Quaternion from, current, to;
  int32_t duration = 0;
  int32_t elapsed = 0;
  bool active = false;

  void Init(const math::Quaternion& start, const math::Quaternion& target, int32_t durationMs);
  void SetTarget(const math::Quaternion& target);
  // Stores the duration; 0 also ends the transition at once.
  void SetDuration(int32_t ms);
  bool Step(int32_t ms);
};

// The rotation transition under the name the world objects use.
using SmoothedQuaternion = EasedQuaternion;

}  // namespace kovo
