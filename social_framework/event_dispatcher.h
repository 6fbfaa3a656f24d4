#pragma once

// Event dispatch of the social framework's service objects. A listener is a callback with a
// user-data pointer; it stays registered while it returns 0, any other value removes it after
// the call. A dispatch calls the listeners registered when it began, in order; one unregistered
// during the dispatch is not called, and a dispatcher destroyed by a callback ends the dispatch
// quietly. Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace socialframework {

// The record every listener of a service object receives, as a copy of its own.
class OnlineEventData {
 public:
  OnlineEventData() = default;
  OnlineEventData(const OnlineEventData&) = default;
  OnlineEventData& operator=(const OnlineEventData&) = default;
  virtual ~OnlineEventData() = default;

  std::map<std::string, std::string> fields;
  std::string message;  // the announcing object's name
  std::vector<std::string> values;
  int32_t reserved = 0;
  int32_t errorKind = 0;
  int32_t errorCode = 0;
  bool cancelled = false;
};

// What a listener's third argument is: a pointer to a copy of the record, or the network id itself.
template <class Data>
struct EventArgument {
  using Type = const Data*;
};
template <>
struct EventArgument<int32_t> {
  using Type = int32_t;
};

template <class Data>
struct EventListener {
  using Callback = int32_t (*)(void* userData, int32_t success, typename EventArgument<Data>::Type data);
  Callback callback = nullptr;
  void* userData = nullptr;
  bool active = true;
};

template <class Data>
class SimpleEventDispatcher {
 public:
  using Listener = EventListener<Data>;
  using Callback = typename Listener::Callback;
  using Argument = typename EventArgument<Data>::Type;

  SimpleEventDispatcher() = default;
  SimpleEventDispatcher(const SimpleEventDispatcher&) = delete;
  SimpleEventDispatcher& operator=(const SimpleEventDispatcher&) = delete;

  virtual void DispatchEvent(int32_t event, int32_t success, Argument data) {
    auto found = m_listeners.find(event);
    if (found == m_listeners.end() || found->second.empty()) return;
    // The snapshot shares each listener's state and stays reachable, so an unregistration during
    // the dispatch is seen before the listener's turn.
    std::vector<std::shared_ptr<Listener>> snapshot;
    snapshot.swap(found->second);
    const std::shared_ptr<bool> alive = m_alive;
    m_snapshots.push_back(&snapshot);
    for (const std::shared_ptr<Listener>& listener : snapshot) {
      if (!listener->active) continue;
      int32_t result;
      if constexpr (std::is_same_v<Data, int32_t>) {
        result = listener->callback(listener->userData, success, data);
      } else if (data != nullptr) {
        const Data copy(*data);
        result = listener->callback(listener->userData, success, &copy);
      } else {
        result = listener->callback(listener->userData, success, nullptr);
      }
      if (!*alive) return;
      if (result == 0 && listener->active) m_listeners[event].push_back(listener);
    }
    m_snapshots.pop_back();
  }

  virtual ~SimpleEventDispatcher() { *m_alive = false; }

  void RegisterEventListener(int32_t event, Callback callback, void* userData) {
    auto listener = std::make_shared<Listener>();
    listener->callback = callback;
    listener->userData = userData;
    m_listeners[event].push_back(std::move(listener));
  }

  // Deactivates every listener with this user data; the next dispatch of its event drops it.
  void UnregisterListener(void* userData) {
    for (auto& [event, listeners] : m_listeners) Deactivate(listeners, userData);
    // Listeners taken out by running dispatches are reached through their snapshots.
    for (std::vector<std::shared_ptr<Listener>>* snapshot : m_snapshots) Deactivate(*snapshot, userData);
  }

  // The listeners stored for an event (active or not), for the dispatcher's own tests.
  size_t GetListenerCount(int32_t event) const {
    const auto found = m_listeners.find(event);
    return found != m_listeners.end() ? found->second.size() : 0;
  }
  bool HasEventEntry(int32_t event) const { return m_listeners.count(event) != 0; }

  // True until the dispatcher is destroyed; held by a caller that must know.
  std::shared_ptr<const bool> GetAliveFlag() const { return m_alive; }

 private:
  static void Deactivate(std::vector<std::shared_ptr<Listener>>& listeners, void* userData) {
    for (const std::shared_ptr<Listener>& listener : listeners) {
      if (listener->userData == userData) listener->active = false;
    }
  }

  std::map<int32_t, std::vector<std::shared_ptr<Listener>>> m_listeners;
  std::vector<std::vector<std::shared_ptr<Listener>>*> m_snapshots;  // of the dispatches running now
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace socialframework
