/*
 * Keeps one shared motion manager that reads the host's accelerometer on behalf of the free
 * functions at the end. SetShell must hand over the host before the first getSharedInstance, which
 * builds the manager; its constructor then probes the sensors and reports them to the services.
 * Readings are pulled, not pushed: GetMotionAcceleration polls the host on demand and copies out
 * the stored sample.
 */
#include "source/platform/ios/motion_manager.h"

#include "host/host.h"
#include "host/host_log.h"
#include "source/platform/ios/shell_interfaces.h"

namespace {

MotionManager* g_sharedMotionManager = nullptr;
kovo::host::Host* g_motionHost = nullptr;
ShellServices* g_motionServices = nullptr;

}  // namespace

// When updates are off or the host gives no sample, the three fields keep their previous values,
// so a reader sees the last sample taken rather than zeros.
void Accelerometer::Poll() {
  kovo::host::MotionSample sample;
  if (m_enabled && m_host.ReadMotion(&sample)) {
    m_accelX = sample.acceleration[0];
    m_accelY = sample.acceleration[1];
    m_accelZ = sample.acceleration[2];
  }
}

MotionManager::MotionManager(kovo::host::Host& host, ShellServices* services) : m_host(host), m_services(services) {
  // No device-motion manager exists on this platform, so the fallback reader always serves.
  m_accelerometer = new Accelerometer(host);
  interrogateDevice();
}

MotionManager::~MotionManager() {
  // Has to run before the delete, because it reaches through m_accelerometer.
  disableUpdates();
  delete m_accelerometer;
  m_accelerometer = nullptr;
}

MotionManager* MotionManager::getSharedInstance() {
  if (g_sharedMotionManager == nullptr) {
    if (g_motionHost == nullptr) {
      kovo::host::LogLine("MM: invalid instance");
      return nullptr;
    }
    g_sharedMotionManager = new MotionManager(*g_motionHost, g_motionServices);
  }
  return g_sharedMotionManager;
}

// Clearing the pointer lets the next getSharedInstance build a new manager, which probes the
// sensors again. Without an instance this does nothing, as deleting null is allowed.
void MotionManager::releaseSharedInstance() {
  delete g_sharedMotionManager;
  g_sharedMotionManager = nullptr;
}

// Only stores the pointers: a manager that already exists keeps the host and services it was built
// with.
void MotionManager::SetShell(kovo::host::Host* host, ShellServices* services) {
  g_motionHost = host;
  g_motionServices = services;
}

void MotionManager::interrogateDevice() {
  m_hasAccelerometer = m_accelerometer != nullptr && m_host.HasAccelerometer();
  m_hasGyroscope = false;
  if (!m_hasAccelerometer) {
    // A phone always has an accelerometer; a desktop machine or a headless run usually has none.
    kovo::host::LogLine("motion: no motion sensors on this machine; tilt input is off");
  }
  if (m_services != nullptr) {
    m_services->SetMotionAvailable(m_hasAccelerometer, m_hasGyroscope);
  }
}

void MotionManager::enableUpdates() {
  if (m_hasAccelerometer && m_accelerometer != nullptr) {
    m_accelerometer->enableUpdates();
  }
}

void MotionManager::disableUpdates() {
  if (m_hasAccelerometer && m_accelerometer != nullptr) {
    m_accelerometer->disableUpdates();
  }
}

void EnableMotionUpdates() {
  if (MotionManager* manager = MotionManager::getSharedInstance()) {
    manager->enableUpdates();
  }
}

void DisableMotionUpdates() {
  if (MotionManager* manager = MotionManager::getSharedInstance()) {
    manager->disableUpdates();
  }
}

void GetMotionAcceleration(float* x, float* y, float* z) {
  // Reads the global directly, so asking for a reading never creates a manager. Without one the
  // outputs keep the caller's values.
  MotionManager* manager = g_sharedMotionManager;
  if (manager == nullptr) {
    return;
  }
  if (!manager->HasAccelerometer()) {
    // The no-sensor path: nothing to read.
    *x = 0.0f;
    *y = 0.0f;
    *z = 0.0f;
    return;
  }
  Accelerometer* accelerometer = manager->GetAccelerometer();
  accelerometer->Poll();
  *x = static_cast<float>(accelerometer->m_accelX);
  *y = static_cast<float>(accelerometer->m_accelY);
  *z = static_cast<float>(accelerometer->m_accelZ);
}

void GetMotionAttitude(float* x, float* y, float* z, float* w) {
  // Without a device-motion manager the attitude outputs are left untouched.
  (void)x;
  (void)y;
  (void)z;
  (void)w;
}
