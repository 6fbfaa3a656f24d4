#pragma once

// The level's dynamic lights: global ones go to the video driver every frame; local ones are
// paired, after a change, with the receivers whose spheres they reach, nearest first.
// Neither lights nor receivers are owned: their owners remove them before they go.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/video/driver.h"

namespace kovo::ext {

class LightMgr;

struct Light {
  video::Light record;  // what the driver draws
  math::Vec3 position;
  float radius = 0.0f;
  uint8_t active = 1;  // the owner is enabled and visible
  uint8_t global = 0;  // drawn for the whole scene
};

struct LightReceiver {
  std::vector<Light*> lights;  // written by the manager, nearest first
  math::Vec3 centre;
  float radius = 0.0f;
  uint8_t active = 1;
};

class LightMgr {
 public:
  // The instance is the current one while it lives.
  LightMgr();
  virtual ~LightMgr();
  LightMgr(const LightMgr&) = delete;
  LightMgr& operator=(const LightMgr&) = delete;
  static LightMgr* Get() { return s_instance; }

  // Lists a light once; a local one asks for a new pairing.
  void AddLight(Light* light);
  // Takes a light out of the lists and out of every receiver; its owner calls this before it goes.
  void RemoveLight(Light* light);
  void AddReceiver(LightReceiver* receiver);
  void RemoveReceiver(LightReceiver* receiver);
  // Asks for (or cancels) a new pairing at the next update.
  void SetDirty(uint8_t dirty) { m_rebuild = dirty; }
  // Called by whoever changes a registered light.
  void SetLightsChanged() { m_lightsChanged = 1; }
  bool IsDirty() const { return m_rebuild != 0 || m_lightsChanged != 0; }

  // Pairs local lights with receivers when a flag asks for it, then hands the active global
  // lights to the current driver (when there is one).
  void Update();
  void Update(video::Driver* driver);

  const std::vector<Light*>& GetGlobalLights() const { return m_globalLights; }
  const std::vector<Light*>& GetLocalLights() const { return m_localLights; }

 private:
  void Pair();

  static LightMgr* s_instance;

  std::vector<Light*> m_globalLights;
  std::vector<Light*> m_localLights;
  std::vector<LightReceiver*> m_receivers;
  std::vector<Light*> m_activeLocalLights;
  std::vector<LightReceiver*> m_activeReceivers;
  std::vector<std::pair<Light*, float>> m_scratch;  // (light, squared distance), reused for every receiver
  uint8_t m_rebuild = 0;
  uint8_t m_lightsChanged = 0;
};

}  // namespace kovo::ext
