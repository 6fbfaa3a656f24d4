#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Listeners by event id: a callback and its user data, called for every event of the id that the
// owner dispatches. Entries are never removed, only deactivated, so registering a pair again
// brings its entry back at its old place. Listeners may be registered from any thread: the map is
// guarded, a dispatch calls a copy of the id's list taken under the lock and calls it without the
// lock, so registrations made meanwhile do not change that dispatch.
namespace ostrum {

// (user data, success, event data); the result is ignored.
using CrmEventListener = int (*)(void* userData, int success, const Json::Value& data);
using TextEventListener = int (*)(void* userData, int success, std::string data);

template <typename Data>
struct EventListenerOf;
template <>
struct EventListenerOf<Json::Value> {
  using Type = CrmEventListener;
};
template <>
struct EventListenerOf<std::string> {
  using Type = TextEventListener;
};

template <typename Data>
class OstrumSimpleEventDispatcher {
 public:
  using Listener = typename EventListenerOf<Data>::Type;
  struct Entry {
    Listener callback;
    void* userData;
    bool active;
  };

  OstrumSimpleEventDispatcher() = default;
  virtual ~OstrumSimpleEventDispatcher() = default;
  OstrumSimpleEventDispatcher(const OstrumSimpleEventDispatcher&) = delete;
  OstrumSimpleEventDispatcher& operator=(const OstrumSimpleEventDispatcher&) = delete;

  void RegisterEventListener(int32_t eventId, Listener callback, void* userData) {
    if (callback == nullptr) return;
    std::lock_guard<std::mutex> lock(listenersMutex_);
    std::vector<Entry>& list = listeners_[eventId];
    for (Entry& entry : list) {
      if (entry.callback == callback && entry.userData == userData) {
        entry.active = true;
        return;
      }
    }
    list.push_back({callback, userData, true});
  }

  // Deactivates the pair under every event id.
  void UnregisterEventListener(Listener callback, void* userData) {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    for (auto& [eventId, list] : listeners_) {
      for (Entry& entry : list) {
        if (entry.callback == callback && entry.userData == userData) entry.active = false;
      }
    }
  }

  virtual void DispatchEvent(int32_t eventId, int success, const Data& data) {
    std::vector<Entry> copy;
    {
      std::lock_guard<std::mutex> lock(listenersMutex_);
      const auto found = listeners_.find(eventId);
      if (found == listeners_.end()) return;
      copy = found->second;
    }
    for (const Entry& entry : copy) {
      if (!entry.active) continue;
      Data fresh = data;
      entry.callback(entry.userData, success, fresh);
    }
  }

  // The entries of an id in list order (empty when it has none).
  std::vector<Entry> GetListeners(int32_t eventId) const {
    std::lock_guard<std::mutex> lock(listenersMutex_);
    const auto found = listeners_.find(eventId);
    return found == listeners_.end() ? std::vector<Entry>() : found->second;
  }

 private:
  mutable std::mutex listenersMutex_;
  std::map<int32_t, std::vector<Entry>> listeners_;
};

}  // namespace ostrum
