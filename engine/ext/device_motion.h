#pragma once

// The filter of the device's motion sensors: turns the platform's raw acceleration and attitude
// into the game's screen orientation, keeps a short moving average, the quick movements around
// it and a gravity direction calibrated over the first updates after every start. One instance,
// made by the game at start-up or by the first enabling call. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace kovo {

// The platform's motion reads, handed in by the game (null members are missing sensors).
struct MotionSensors {
  void (*enableUpdates)() = nullptr;
  void (*disableUpdates)() = nullptr;
  void (*getAcceleration)(float* x, float* y, float* z) = nullptr;
  void (*getAttitude)(float* x, float* y, float* z, float* w) = nullptr;
};

// The last `capacity` vectors, the oldest replaced first.
class VectorRing {
 public:
  explicit VectorRing(size_t capacity) : capacity_(capacity) { values_.reserve(capacity); }
  void Add(const math::Vec3& value);
  // The mean of the stored vectors; zero when empty.
  math::Vec3 Mean() const;
  size_t GetCount() const { return values_.size(); }

 private:
  size_t capacity_;
  std::vector<math::Vec3> values_;
  size_t writePosition_ = 0;
};

class DeviceMotion {
 public:
  static constexpr size_t kAccelerationSamples = 6;
  static constexpr size_t kCalibrationSamples = 25;

  static DeviceMotion* Get();
  static bool Exists();
  // Makes the instance when there is none.
  static DeviceMotion* Create();
  static void Destroy();

  // Create the instance when needed, then set the flag. Disabling resets gravity (accelerometer)
  // or the attitude.
  static void EnableAccelerometer(bool enabled);
  static void EnableAttitude(bool enabled);

  void SetSensors(const MotionSensors& sensors) { sensors_ = sensors; }
  // The sensors run while the game wants motion input (active) and the player allows it.
  void SetActive(bool active);
  void SetAllowed(bool allowed);
  bool IsActive() const { return active_; }
  bool IsAllowed() const { return allowed_; }
  bool IsRunning() const { return active_ && allowed_; }
  bool IsAccelerometerEnabled() const { return accelerometerEnabled_; }
  bool IsAttitudeEnabled() const { return attitudeEnabled_; }

  // Screen orientation 0 to 3: 0, 90, 180 or 270 degrees about z; anything else is 0.
  void SetOrientation(int32_t kind);
  void Update();

  const math::Quaternion& GetAttitude() const { return attitude_; }
  const math::Quaternion& GetOrientation() const { return orientation_; }
  void GetAccelerations(math::Vec3* acceleration, math::Vec3* average, math::Vec3* userAcceleration) const;
  const math::Vec3& GetGravity() const { return gravity_; }
  const math::Vec3& GetBasisX() const { return basis_[0]; }
  const math::Vec3& GetBasisZ() const { return basis_[2]; }
  int32_t GetCalibrationSamplesLeft() const { return calibrationLeft_; }

 private:
  DeviceMotion() = default;
  void ApplyRunning(bool wasRunning);

  MotionSensors sensors_;
  bool accelerometerEnabled_ = false;
  bool attitudeEnabled_ = false;
  math::Quaternion attitude_;
  math::Quaternion orientation_;
  math::Vec3 gravity_{0.0f, 0.0f, -1.0f};
  math::Vec3 basis_[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  VectorRing accelerationRing_{kAccelerationSamples};
  math::Vec3 acceleration_;
  math::Vec3 average_;
  math::Vec3 userAcceleration_;
  bool active_ = false;
  bool allowed_ = true;
  VectorRing gravityRing_{kCalibrationSamples};
  int32_t calibrationLeft_ = 1;
};

}  // namespace kovo
