#pragma once

// Two camera perturbations: a short decaying shake (two sine waves under an ease-out envelope)
// and a continuous hand-held wobble drawn from the game's random generator.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/ext/transitions.h"

namespace kovo {

class CameraShake {
 public:
  static constexpr int32_t kRotational = 1;
  static constexpr int32_t kPositional = 0;

  // mode kRotational turns the camera; any other mode moves it.
  explicit CameraShake(int32_t mode) : mode_(mode) {}

  // Amplitudes in degrees (rotational) or tenths of a unit (positional); frequencies in radians per
  // second; the envelope falls from 1 to 0 over durationMs (0: the shake is idle at once).
  void Start(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB, int32_t durationMs);
  void Stop();
  void Update(int32_t elapsedMs);

  bool IsActive() const { return envelope_.active; }
  const SmoothedFloat& GetEnvelope() const { return envelope_; }
  const math::Quaternion& GetRotation() const { return rotation_; }
  const math::Vec3& GetOffset() const { return offset_; }
  float GetAmplitudeA() const { return amplitudeA_; }
  float GetFrequencyA() const { return frequencyA_; }
  float GetAmplitudeB() const { return amplitudeB_; }
  float GetFrequencyB() const { return frequencyB_; }

 private:
  SmoothedFloat envelope_{0.0f, 1000};
  float frequencyB_ = 40.0f;
  float amplitudeB_ = 1.0f;
  float frequencyA_ = 30.0f;
  float amplitudeA_ = 1.0f;
  float time_ = 0.0f;
  math::Quaternion rotation_;
  math::Vec3 offset_;
  int32_t mode_;
};

class CameraNoise {
 public:
  // Mode bits: x rotation and an offset along up; y rotation and an offset along right.
  static constexpr uint32_t kModePitchUp = 1u;
  static constexpr uint32_t kModeYawRight = 2u;
  static constexpr int32_t kSmoothingMs = 500;

  CameraNoise(float angleDegrees, float offsetAmplitudeUp, float offsetAmplitudeRight)
      : angleAmplitude_(angleDegrees), offsetAmplitudeA_(offsetAmplitudeUp), offsetAmplitudeB_(offsetAmplitudeRight) {}

  // Fades the envelope to 1 with its current duration, then keeps fadeMs as its duration. The
  // noise never steps the envelope itself; owners that want a fade step GetEnvelope.
  void Start(uint32_t modes, int32_t fadeMs);
  // Clamped to [0, 1].
  void SetAmount(float amount);
  // Draws four values of the game's generator (per mode bit set) and follows them smoothly;
  // returns the rotation, the offset is GetOffset.
  math::Quaternion Update(int32_t elapsedMs);

  float GetAmount() const { return amount_; }
  SmoothedFloat& GetEnvelope() { return envelope_; }
  const math::Vec3& GetOffset() const { return offset_; }
  const math::Quaternion& GetRotation() const { return rotation_; }

 private:
  // A draw as an integer from -100 to 99.
  static int32_t DrawPercent();

  SmoothedFloat envelope_;
  EasedVec3 offsetSmoother_;
  EasedQuaternion rotationSmoother_;
  math::Vec3 offset_;
  math::Quaternion rotation_;
  float amount_ = 1.0f;
  float angleAmplitude_;
  float offsetAmplitudeA_;
  float offsetAmplitudeB_;
  uint32_t modes_ = kModePitchUp | kModeYawRight;
};

}  // namespace kovo
