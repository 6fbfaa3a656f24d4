/*
 * Computes two camera disturbances from elapsed milliseconds. Start converts a shake's amplitudes
 * and resets its envelope and clock, then Update multiplies two sine waves by the envelope and
 * writes either a rotation or an offset. The noise draws random targets in its own Update, follows
 * them through smoothers and scales the result by an envelope that its owner steps.
 */
#include "engine/ext/camera_shake.h"

#include <cmath>

#include "engine/core/game_random.h"
#include "engine/ext/camera_controller.h"

namespace kovo {

using math::Quaternion;
using math::Vec3;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kPositionalScale = 0.1f;

}  // namespace

void CameraShake::Start(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB, int32_t durationMs) {
  envelope_.from = envelope_.current = 1.0f;
  envelope_.to = 0.0f;
  envelope_.elapsed = 0;
  envelope_.duration = durationMs;
  envelope_.active = true;
  // With a zero duration there is no fade to run, so the envelope goes straight to its end value.
  if (durationMs == 0) {
    envelope_.active = false;
    envelope_.current = 0.0f;
  }
  time_ = 0.0f;
  frequencyA_ = frequencyA;
  frequencyB_ = frequencyB;
  // The mode picks the unit: an amplitude of 2 becomes about 0.035 radians when rotational and 0.2
  // units when positional.
  const float scale = mode_ == kRotational ? kDegreesToRadians : kPositionalScale;
  amplitudeA_ = amplitudeA * scale;
  amplitudeB_ = amplitudeB * scale;
}

// Leaves rotation_ and offset_ alone; only Update writes them.
void CameraShake::Stop() {
  time_ = 0.0f;
  envelope_.from = envelope_.current = envelope_.to = 0.0f;
  envelope_.elapsed = 0;
  envelope_.active = false;
}

void CameraShake::Update(int32_t elapsedMs) {
  time_ += static_cast<float>(elapsedMs) * 0.001f;
  envelope_.StepEaseOut(elapsedMs);
  const float e = envelope_.current;
  const float alpha = amplitudeA_ * e * std::sin(time_ * frequencyA_);
  const float beta = amplitudeB_ * e * std::sin(frequencyB_ * time_);
  if (mode_ == kRotational) {
    rotation_ = Then(RotationZ(alpha), RotationX(beta));
    offset_ = Vec3();
  } else {
    offset_ = Vec3::Right * alpha + Vec3::Up * beta;
    rotation_ = Quaternion();
  }
}

void CameraNoise::Start(uint32_t modes, int32_t fadeMs) {
  modes_ = modes;
  envelope_.SetTarget(1.0f);
  envelope_.duration = fadeMs;
  if (fadeMs == 0) envelope_.Finish();
  offsetSmoother_.duration = kSmoothingMs;
  rotationSmoother_.duration = kSmoothingMs;
}

// A NaN amount becomes 0, because fmax returns its other operand.
void CameraNoise::SetAmount(float amount) { amount_ = std::fmin(std::fmax(amount, 0.0f), 1.0f); }

// The remainder is 0 to 199 before the shift down: a raw 1000 gives 250, then 50, then -50.
int32_t CameraNoise::DrawPercent() { return static_cast<int32_t>((GameRandom::Next31() >> 2) % 200) - 100; }

Quaternion CameraNoise::Update(int32_t elapsedMs) {
  Quaternion rotation;
  Vec3 offset;
  const float angleScale = angleAmplitude_ * 3.1415927f / 180.0f;
  // With the bit clear or amount 0 nothing is drawn and the targets stay neutral, so the smoothers
  // head back to rest. The number and order of draws affect whatever else uses the generator.
  if ((modes_ & kModePitchUp) != 0 && amount_ > 0.0f) {
    rotation = RotationX(angleScale * (amount_ * static_cast<float>(DrawPercent()) / 100.0f));
    offset = Vec3::Up * (offsetAmplitudeA_ * (amount_ * static_cast<float>(DrawPercent()) / 100.0f));
  }
  if ((modes_ & kModeYawRight) != 0 && amount_ > 0.0f) {
    rotation = Then(RotationY(angleScale * (amount_ * static_cast<float>(DrawPercent()) / 100.0f)), rotation);
    offset += Vec3::Right * (offsetAmplitudeB_ * (amount_ * static_cast<float>(DrawPercent()) / 100.0f));
  }
  offsetSmoother_.SetTarget(offset);
  offsetSmoother_.Step(elapsedMs);
  rotationSmoother_.SetTarget(rotation);
  rotationSmoother_.Step(elapsedMs);
  rotation_ = Quaternion::Slerp(Quaternion(), rotationSmoother_.current, envelope_.current);
  offset_ = offsetSmoother_.current * envelope_.current;
  return rotation_;
}

}  // namespace kovo
