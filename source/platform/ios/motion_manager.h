// The platform side of motion input: one shared object that finds out once which motion sensors
// the machine has, switches their updates on and off and answers the raw readings. The host has
// no device-motion (gyroscope) source; an accelerometer is there when the host offers one.
#pragma once

namespace kovo::host {
class Host;
}  // namespace kovo::host

class ShellServices;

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
  // Made on first use with the shell's host and services; null (after logging "MM: invalid
  // instance") when no shell has handed them over.
  static MotionManager* getSharedInstance();
  static void releaseSharedInstance();
  // What the shared instance reads: the host's sensors, and the services that hear which sensors
  // there are. Handed over by the application delegate at its launch, taken back (nulls) at its end.
  static void SetShell(kovo::host::Host* host, ShellServices* services);

  void interrogateDevice();
  void enableUpdates();
  void disableUpdates();
  const char* description() const { return "MotionManager - you should not see this"; }
  bool HasAccelerometer() const { return m_hasAccelerometer; }
  bool HasGyroscope() const { return m_hasGyroscope; }
  Accelerometer* GetAccelerometer() { return m_accelerometer; }

  ~MotionManager();

 private:
  MotionManager(kovo::host::Host& host, ShellServices* services);

  kovo::host::Host& m_host;
  ShellServices* m_services;
  Accelerometer* m_accelerometer = nullptr;
  bool m_hasAccelerometer = false;
  bool m_hasGyroscope = false;
};

// Bridge of the device-motion filter.
void EnableMotionUpdates();
void DisableMotionUpdates();
void GetMotionAcceleration(float* x, float* y, float* z);
void GetMotionAttitude(float* x, float* y, float* z, float* w);
