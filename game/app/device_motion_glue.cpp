/*
 * Moves motion data from the platform's motion functions through the filter to the input map.
 * InstallDeviceMotion sets this path up, after which the input map pulls readings through
 * ReadDeviceMotion. The shell's sensor report is kept in two file-level flags as well as passed to
 * the filter, because a reading has to state which sensors exist.
 */
#include "game/app/device_motion_glue.h"

#include "engine/ext/device_motion.h"
#include "game/app/game.h"
#include "source/platform/ios/motion_manager.h"

namespace {

// Both flags stay false until the shell reports its sensors, so earlier readings show neither
// sensor as present.
bool g_hasAccelerometer = false;
bool g_hasGyroscope = false;

}  // namespace

void InstallDeviceMotion(bool allowed) {
  kovo::DeviceMotion* motion = kovo::DeviceMotion::Create();
  kovo::MotionSensors sensors;
  sensors.enableUpdates = EnableMotionUpdates;
  sensors.disableUpdates = DisableMotionUpdates;
  sensors.getAcceleration = GetMotionAcceleration;
  sensors.getAttitude = GetMotionAttitude;
  motion->SetSensors(sensors);
  motion->SetAllowed(allowed);
  // Comes last, so the filter has its sensor functions and allowed switch before the input map can
  // ask for a reading.
  InputMap::SetMotionSource(ReadDeviceMotion);
}

bool ReadDeviceMotion(MotionReading* reading) {
  const kovo::DeviceMotion* motion = kovo::DeviceMotion::Get();
  // On false the caller's record is left untouched.
  if (motion == nullptr || reading == nullptr) return false;
  reading->hasAccelerometer = g_hasAccelerometer;
  reading->hasGyroscope = g_hasGyroscope;
  reading->enabledByGame = motion->IsActive();
  reading->allowedByPlayer = motion->IsAllowed();
  const kovo::math::Vec3& gravity = motion->GetGravity();
  reading->gravityReference = {gravity.x, gravity.y, gravity.z};
  const kovo::math::Quaternion& attitude = motion->GetAttitude();
  reading->attitude = {attitude.x, attitude.y, attitude.z, attitude.w};
  const kovo::math::Vec3& axis = motion->GetBasisX();
  reading->referenceAxis = {axis.x, axis.y, axis.z};
  kovo::math::Vec3 acceleration;
  // The reading needs just the first of the three outputs, so the others are passed as null.
  motion->GetAccelerations(&acceleration, nullptr, nullptr);
  reading->accelerometer = {acceleration.x, acceleration.y, acceleration.z};
  return true;
}

void OnMotionAvailable(bool accelerometer, bool gyroscope) {
  g_hasAccelerometer = accelerometer;
  g_hasGyroscope = gyroscope;
  kovo::DeviceMotion::EnableAccelerometer(accelerometer);
  kovo::DeviceMotion::EnableAttitude(gyroscope);
}

void OnScreenRotation(int rotation) { kovo::DeviceMotion::Create()->SetOrientation(rotation); }

// The game's shell services hand the shell's reports to the filter.

void GameShellServices::SetMotionAvailable(bool accelerometer, bool gyroscope) {
  OnMotionAvailable(accelerometer, gyroscope);
}
void GameShellServices::SetScreenRotation(int rotation) { OnScreenRotation(rotation); }
