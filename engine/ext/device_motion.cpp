/*
 * Turns raw attitude and acceleration samples into values aligned with the screen orientation.
 * Update polls the sensor hooks, averages acceleration in one ring and, during calibration, feeds
 * that average to a second ring to estimate gravity. SetActive and SetAllowed switch the platform
 * updates through ApplyRunning, and each such start begins a new calibration.
 */
#include "engine/ext/device_motion.h"

#include <cmath>

#include "engine/ext/camera_controller.h"

namespace kovo {

using math::Quaternion;
using math::Vec3;

namespace {

DeviceMotion* g_instance = nullptr;

// The screen turns of orientations 1 to 3 in radians.
constexpr float kOrientationAngles[4] = {0.0f, 282.74335f / 180.0f, 565.4867f / 180.0f, 848.23f / 180.0f};

}  // namespace

// Grows until full, then overwrites in a circle: with capacity 4, position 3 is followed by 0.
// capacity_ must be above 0 for the modulo.
void VectorRing::Add(const Vec3& value) {
  if (values_.size() < capacity_) {
    values_.push_back(value);
    return;
  }
  values_[writePosition_] = value;
  writePosition_ = (writePosition_ + 1) % capacity_;
}

// Sums afresh on each call, so rounding errors do not build up over time; an empty ring gives zero
// instead of dividing by 0.
Vec3 VectorRing::Mean() const {
  if (values_.empty()) return Vec3();
  Vec3 sum;
  for (const Vec3& value : values_) sum += value;
  return sum / static_cast<float>(values_.size());
}

DeviceMotion* DeviceMotion::Get() { return g_instance; }
bool DeviceMotion::Exists() { return g_instance != nullptr; }

DeviceMotion* DeviceMotion::Create() {
  if (g_instance == nullptr) g_instance = new DeviceMotion();
  return g_instance;
}

void DeviceMotion::Destroy() {
  delete g_instance;
  g_instance = nullptr;
}

// Creates the instance even when disabling. Switching off puts gravity back to straight down the z
// axis.
void DeviceMotion::EnableAccelerometer(bool enabled) {
  DeviceMotion* motion = Create();
  motion->accelerometerEnabled_ = enabled;
  if (!enabled) motion->gravity_ = Vec3(0.0f, 0.0f, -1.0f);
}

void DeviceMotion::EnableAttitude(bool enabled) {
  DeviceMotion* motion = Create();
  motion->attitudeEnabled_ = enabled;
  if (!enabled) motion->attitude_ = Quaternion();
}

// Callers must read IsRunning before changing a flag and pass it in, since only a change of state
// calls the platform.
void DeviceMotion::ApplyRunning(bool wasRunning) {
  const bool running = IsRunning();
  if (running == wasRunning || (!accelerometerEnabled_ && !attitudeEnabled_)) return;
  if (running) {
    if (sensors_.enableUpdates != nullptr) sensors_.enableUpdates();
    calibrationLeft_ = static_cast<int32_t>(kCalibrationSamples);
  } else if (sensors_.disableUpdates != nullptr) {
    sensors_.disableUpdates();
  }
}

void DeviceMotion::SetActive(bool active) {
  const bool wasRunning = IsRunning();
  active_ = active;
  ApplyRunning(wasRunning);
}

void DeviceMotion::SetAllowed(bool allowed) {
  const bool wasRunning = IsRunning();
  allowed_ = allowed;
  ApplyRunning(wasRunning);
}

void DeviceMotion::SetOrientation(int32_t kind) {
  // Kinds 1, 2 and 3 give a quarter, half and three-quarter turn; any other value means no turn.
  const float angle = kind >= 1 && kind <= 3 ? kOrientationAngles[kind] : 0.0f;
  orientation_ = RotationZ(angle);
}

void DeviceMotion::Update() {
  if (!active_) return;
  if (attitudeEnabled_) {
    // A platform without an attitude source leaves the outputs as they are: start at the
    // identity, and take a zero-length answer as the identity too.
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    if (sensors_.getAttitude != nullptr) sensors_.getAttitude(&x, &y, &z, &w);
    Quaternion q(x, y, z, w);
    // Written as a negated comparison so that a NaN length also falls back to the identity.
    if (!(q.Length() > math::kFloatEpsilon)) q = Quaternion();
    attitude_ = Then(q, orientation_);
  }
  if (accelerometerEnabled_) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (sensors_.getAcceleration != nullptr) sensors_.getAcceleration(&x, &y, &z);
    const Vec3 a(x, y, z);
    accelerationRing_.Add(a);
    // The mean already includes the new sample and is still in sensor axes, so it is subtracted
    // before rotating: a sample (0.2, 0, -1) with mean (0, 0, -1) leaves (0.2, 0, 0).
    const Vec3 mean = accelerationRing_.Mean();
    acceleration_ = Quaternion::Rotate(orientation_, a);
    average_ = Quaternion::Rotate(orientation_, mean);
    userAcceleration_ = Quaternion::Rotate(orientation_, a - mean);
  }
  // Once the count reaches 0 gravity_ stays fixed until updates start again. average_ is already
  // rotated, so gravity_ is in screen axes too.
  if (calibrationLeft_ != 0) {
    gravityRing_.Add(average_);
    gravity_ = gravityRing_.Mean();
    --calibrationLeft_;
  }
}

void DeviceMotion::GetAccelerations(Vec3* acceleration, Vec3* average, Vec3* userAcceleration) const {
  if (acceleration != nullptr) *acceleration = acceleration_;
  if (average != nullptr) *average = average_;
  if (userAcceleration != nullptr) *userAcceleration = userAcceleration_;
}

}  // namespace kovo
