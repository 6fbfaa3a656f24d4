/*
 * Turns random numbers into a pose that changes in steps rather than smoothly. Update either
 * clears the pose, keeps the last one until the interval has passed, or draws a new one. SetMode
 * and SetIntensity just store values, so a change shows at the next draw, or at the next Update
 * when it stops the shake.
 */
#include "game/cars/random_shake.h"

#include <cmath>

#include <algorithm>

namespace kovo::cars {

// An interval of 0.5 s becomes 500 ms; zero, negative or non-finite becomes 0, which draws on
// every running update. The cap keeps the cast within int32_t.
RandomShake::RandomShake(float maxAngleDegrees, float positionAmplitude, float intervalSeconds, Random random)
    : maxAngle_(maxAngleDegrees * 0.017453292f),
      amplitude_(positionAmplitude),
      intervalMs_(std::isfinite(intervalSeconds) && intervalSeconds > 0.0f
                      ? static_cast<int32_t>(std::min(intervalSeconds * 1000.0f, 1.0e9f))
                      : 0),
      random_(random) {}

void RandomShake::SetMode(uint32_t axes, bool end) {
  axes_ = axes;
  end_ = end;
}

void RandomShake::SetIntensity(float intensity) { intensity_ = std::isfinite(intensity) ? intensity : 0.0f; }

float RandomShake::Draw() const {
  if (random_ == nullptr) return 0.0f;
  // The remainder runs from 0 to 20000: 0 gives -1, 10000 gives 0 and 20000 gives 1.
  return static_cast<float>(random_() % 20001u) / 10000.0f - 1.0f;
}

void RandomShake::Update(int32_t ms) {
  if (end_ || !(intensity_ > 0.0f)) {
    // Still: no offset, no turn, and nothing drawn from the shared generator.
    offset_ = {};
    rotation_ = math::Quaternion::Identity();
    // Makes the first update after a restart draw at once.
    drawn_ = false;
    return;
  }
  elapsedMs_ += std::max(ms, 0);
  if (drawn_ && elapsedMs_ < intervalMs_) return;
  elapsedMs_ = 0;
  drawn_ = true;
  offset_ = math::Vec3::Up * (Draw() * amplitude_ * intensity_);
  const float angle = maxAngle_ * intensity_;
  // An unused axis takes no number, so the mode decides how far the shared generator advances.
  const float x = (axes_ & kAxisX) != 0 ? Draw() * angle : 0.0f;
  const float y = (axes_ & kAxisY) != 0 ? Draw() * angle : 0.0f;
  const float z = (axes_ & kAxisZ) != 0 ? Draw() * angle : 0.0f;
  rotation_ = math::Quaternion::Multiply(
      math::Quaternion::FromAxisAngle({0.0f, 0.0f, 1.0f}, z),
      math::Quaternion::Multiply(math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, x),
                                 math::Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f}, y)));
}

}  // namespace kovo::cars
