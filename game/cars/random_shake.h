#pragma once

// A random shake of a body: at a fixed interval it draws a new offset along the world up axis
// and a new turn about the axes its mode names, each within its amplitude times the intensity;
// between draws it holds them. The numbers come from a generator the owner hands in (the race's
// seeded one), so a seeded run shakes the same way.

#include <cstdint>

#include "engine/core/math.h"

namespace kovo::cars {

class RandomShake {
 public:
  using Random = uint32_t (*)();
  // Mode bits: the axes the turn uses.
  static constexpr uint32_t kAxisX = 1;
  static constexpr uint32_t kAxisY = 2;
  static constexpr uint32_t kAxisZ = 4;

  // The largest turn (degrees), the largest offset and the interval between draws (seconds).
  RandomShake(float maxAngleDegrees, float positionAmplitude, float intervalSeconds, Random random);

  // The turning axes; with end set the shake stops (holds no offset) at its next update.
  void SetMode(uint32_t axes, bool end);
  void SetIntensity(float intensity);
  float GetIntensity() const { return intensity_; }
  void Update(int32_t ms);

  const math::Vec3& GetOffset() const { return offset_; }
  const math::Quaternion& GetRotation() const { return rotation_; }

 private:
  // A number in [-1, 1].
  float Draw() const;

  float maxAngle_;  // radians
  float amplitude_;
  int32_t intervalMs_;
  Random random_;
  uint32_t axes_ = kAxisX | kAxisY;
  bool end_ = false;
  float intensity_ = 1.0f;
  int32_t elapsedMs_ = 0;
  bool drawn_ = false;
  math::Vec3 offset_;
  math::Quaternion rotation_;
};

}  // namespace kovo::cars
