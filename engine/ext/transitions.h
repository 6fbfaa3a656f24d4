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
  // SetTarget under the names the camera and car code use.
  void SetTargetValue(float target) { SetTarget(target); }
  void SetTargetSmooth(float target) { SetTarget(target); }
  // Sets the duration; 0 ends the transition at its target (idle, elapsed 0).
  void SetDuration(int32_t ms);
  // from = current = to = value, idle.
  void Snap(float value);
  // Ends the transition at once: current = to, idle, elapsed 0.
  void Finish();

  // Advance by ms; false (nothing done) when idle.
  bool StepSmooth(int32_t ms);    // 3t^2 - 2t^3
  bool StepSmoother(int32_t ms);  // 6t^5 - 15t^4 + 10t^3
  bool StepEaseOut(int32_t ms);   // 1 - (1 - t)^2
  bool StepInOutQuad(int32_t ms);  // 2t^2, then 1 - 2(1 - t)^2
  bool StepInOut(int32_t ms) { return StepInOutQuad(ms); }
  bool Step(int32_t ms);           // linear
  bool Step(int32_t ms, float (*ease)(float));
};

// The integer twin of SmoothedFloat: values are truncated towards zero after easing.
struct SmoothedInt {
  int32_t from = 0;
  int32_t current = 0;
  int32_t to = 0;
  int32_t duration = 0;
  int32_t elapsed = 0;
  bool active = false;

  // A duration of 0 or less jumps; the same target changes nothing.
  void SetTarget(int32_t target);
  // current = truncate(to e + from (1 - e)) with e = 1 - (1 - t)^2 in double precision.
  bool StepEaseOut(int32_t ms);
  // current = from + truncate(t (to - from)).
  bool StepLinear(int32_t ms);
};

// An elapsed-time stopwatch on the wall clock (kovo::GetTimeMs) or the game clock (the
// application's game time), which can be paused.
class Timer {
 public:
  using Clock = int64_t (*)();

  explicit Timer(bool wallClock = true);
  // Paused: the paused elapsed time becomes 0; else the start becomes now.
  void Restart();
  // The paused elapsed time while paused; else now - start, 0 when negative.
  int64_t Elapsed() const;
  // Pausing keeps the elapsed time; resuming continues from it.
  void Pause();
  void Resume();
  bool IsPaused() const { return paused_; }

  // Replaces the clocks every timer reads (null: the real ones), for tests.
  static void SetClocks(Clock wall, Clock game);

 private:
  int64_t Now() const;

  bool wallClock_;
  int64_t start_ = 0;
  bool paused_ = false;
  int64_t pausedElapsed_ = 0;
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
