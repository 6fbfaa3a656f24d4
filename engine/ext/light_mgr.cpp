/*
 * Keeps lists of light and receiver pointers and works out which local lights touch which
 * receivers. Adding or removing entries mostly just edits lists and raises m_rebuild; the distance
 * tests wait for Update, which runs Pair at most once however many changes came before it. Global
 * lights skip the pairing and go straight to the driver.
 */
#include "engine/ext/light_mgr.h"

#include <algorithm>

namespace kovo::ext {

LightMgr* LightMgr::s_instance = nullptr;

namespace {

template <typename T>
bool Erase(std::vector<T*>& list, const T* item) {
  const auto at = std::find(list.begin(), list.end(), item);
  if (at == list.end()) return false;
  list.erase(at);
  return true;
}

}  // namespace

LightMgr::LightMgr() { s_instance = this; }

LightMgr::~LightMgr() {
  // A manager made later has already taken over s_instance, so destroying the older one must not
  // clear it.
  if (s_instance == this) s_instance = nullptr;
}

void LightMgr::AddLight(Light* light) {
  if (light == nullptr) return;
  std::vector<Light*>& list = light->global ? m_globalLights : m_localLights;
  if (std::find(list.begin(), list.end(), light) != list.end()) return;
  list.push_back(light);
  if (!light->global) m_rebuild = 1;
}

// Searches both lists whatever light->global says now, because the flag may have changed since
// AddLight chose a list. The receivers are purged at once, so no pointer to the light waits there
// for the next pairing.
void LightMgr::RemoveLight(Light* light) {
  Erase(m_globalLights, light);
  if (Erase(m_localLights, light)) m_rebuild = 1;
  Erase(m_activeLocalLights, light);
  for (LightReceiver* receiver : m_receivers) Erase(receiver->lights, light);
}

void LightMgr::AddReceiver(LightReceiver* receiver) {
  if (receiver == nullptr || std::find(m_receivers.begin(), m_receivers.end(), receiver) != m_receivers.end()) return;
  m_receivers.push_back(receiver);
  m_rebuild = 1;
}

void LightMgr::RemoveReceiver(LightReceiver* receiver) {
  Erase(m_receivers, receiver);
  Erase(m_activeReceivers, receiver);
}

// Rebuilds the lists of active receivers only; an inactive one keeps the lights of its last
// pairing.
void LightMgr::Pair() {
  m_activeLocalLights.clear();
  for (Light* light : m_localLights) {
    if (light->active) m_activeLocalLights.push_back(light);
  }
  m_activeReceivers.clear();
  for (LightReceiver* receiver : m_receivers) {
    if (receiver->active) m_activeReceivers.push_back(receiver);
  }
  for (LightReceiver* receiver : m_activeReceivers) {
    m_scratch.clear();
    for (Light* light : m_activeLocalLights) {
      const float squared = (light->position - receiver->centre).LengthSquared();
      const float reach = receiver->radius + light->radius;
      // Compares squares to avoid a root. Radii 2 and 3 give a reach of 5: a squared distance of
      // 24 pairs, while 25, spheres just touching, does not.
      if (squared < reach * reach) m_scratch.emplace_back(light, squared);
    }
    std::sort(m_scratch.begin(), m_scratch.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    receiver->lights.clear();
    for (const auto& [light, squared] : m_scratch) receiver->lights.push_back(light);
  }
}

void LightMgr::Update() { Update(video::GetCurrentDriver()); }

void LightMgr::Update(video::Driver* driver) {
  if (m_rebuild || m_lightsChanged) Pair();
  if (driver != nullptr) {
    driver->ClearLights();
    for (const Light* light : m_globalLights) {
      if (light->active) driver->AddLight(light->record);
    }
  }
  // Cleared even without a driver, since the pairing above does not depend on one.
  m_rebuild = 0;
  m_lightsChanged = 0;
}

}  // namespace kovo::ext
