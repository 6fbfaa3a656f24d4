// The platform side of motion input: one shared object that finds out once which motion sensors
// the machine has, switches their updates on and off and answers the raw readings. The host has
// no device-motion (gyroscope) source; an accelerometer is there when the host offers one.
#pragma once

namespace kovo::host {
class Host;
}  // namespace kovo::host

// The fallback accelerometer reader: keeps the last sample while updates are on.
class Accelerometer {
 public:
  explicit Accelerometer(kovo::host::Host& host) : m_host(host) {}
  void enableUpdates() { m_enabled = true; }
  void disableUpdates() { m_enabled = false; }
  bool IsEnabled() const { return m_enabled; }
  // Takes the host's current sample when updates are on.
  void Poll();

  double m_accelX = 0.0;
  double m_accelY = 0.0;
  double m_accelZ = 0.0;

 private:
  kovo::host::Host& m_host;
  bool m_enabled = false;
};

class MotionManager {
 public:
  // Null (after logging "MM: invalid instance") when there is no host to read.
  static MotionManager* getSharedInstance();
  static void releaseSharedInstance();
  // The host the shared instance reads; set by the application delegate.
  static void SetHost(kovo::host::Host* host);

  void interrogateDevice();
  void enableUpdates();
  void disableUpdates();
  const char* description() const { return "MotionManager - you should not see this"; }
  bool HasAccelerometer() const { return m_hasAccelerometer; }
  bool HasGyroscope() const { return m_hasGyroscope; }
  Accelerometer* GetAccelerometer() { return m_accelerometer; }

  ~MotionManager();

 private:
  explicit MotionManager(kovo::host::Host& host);

  Accelerometer* m_accelerometer = nullptr;
  bool m_hasAccelerometer = false;
  bool m_hasGyroscope = false;
};

// Bridge of the device-motion filter.
void EnableMotionUpdates();
void DisableMotionUpdates();
void GetMotionAcceleration(float* x, float* y, float* z);
void GetMotionAttitude(float* x, float* y, float* z, float* w);
