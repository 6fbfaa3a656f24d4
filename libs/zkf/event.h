#pragma once

// Framework events: the fixed-size event record, the payloads of the framework's own types, and
// the process's event manager with its bounded queue and its listeners filtered by type masks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "libs/zkf/mutex.h"

namespace zkf {

namespace CoreEvent {

// One event: a 16-bit type, a 16-bit flags word, then the type's payload.
struct DataType {
  uint16_t type;
  uint16_t flags;
  uint8_t payload[124];
};
static_assert(sizeof(DataType) == 128);

// Set in the queued copy of an event.
inline constexpr uint16_t kFlagQueued = 1u << 1;

}  // namespace CoreEvent

// The framework's event types.
enum EventTypeCode : uint16_t {
  kEventOrientation = 100,
  kEventLifeCycle = 101,
  kEventDisplay = 102,
  kEventTextInput = 204,
  kEventAccelerometer = 214,
  kEventTouchBegan = 216,
  kEventTouchMoved = 217,
  kEventTouchEnded = 218,
};

// Codes of the life-cycle event.
enum LifeCycleCode : int32_t {
  kLifeBecameActive = 1,
  kLifeWillResignActive = 2,
  kLifeWillTerminate = 3,
  kLifeEnteredBackground = 4,
  kLifeWillEnterForeground = 5,
  kLifeMemoryWarning = 6,
};

// State of the display event.
// 3: the second window is gone after a disconnection.
enum DisplayState : int32_t { kDisplayRequest = 0, kDisplayConnected = 1, kDisplayDisconnected = 2, kDisplayRemoved = 3 };

class InputDevice;

// Payload layouts; each begins with the record's type and flags words.
struct OrientationEvent {
  uint16_t type, flags;
  int32_t orientation;  // -1 unknown, 0 portrait, 1 upside down, 2/3 landscape left/right, 4/5 face up/down
};
struct LifeCycleEvent {
  uint16_t type, flags;
  int32_t code;
};
struct DisplayEvent {
  uint16_t type, flags;
  int32_t index;      // the display
  int32_t state;      // DisplayState
  uint16_t width, height;
  int32_t modeIndex;  // the proposed mode of a request; a listener may choose another
};
struct TextInputEvent {
  uint16_t type, flags;
  InputDevice* device;
  uint64_t timeMs;
  uint32_t character;
  int32_t keyCode;  // kKeyErase, kKeyReturn, the key table index, or -1
};
struct AccelerometerEvent {
  uint16_t type, flags;
  InputDevice* device;
  uint64_t timeMs;
  float x, y, z;
};
struct TouchEvent {
  uint16_t type, flags;
  InputDevice* device;
  uint64_t timeMs;
  int32_t index;
  uintptr_t identity;  // the platform's touch object
  uint32_t position;   // y in the high 16 bits, x in the low 16
};

// Copies a payload struct into a zeroed record.
template <typename Payload>
CoreEvent::DataType MakeEvent(const Payload& payload) {
  static_assert(sizeof(Payload) <= sizeof(CoreEvent::DataType));
  CoreEvent::DataType record{};
  __builtin_memcpy(&record, &payload, sizeof(Payload));
  return record;
}

// Something that receives events. Registered with a manager, it sees the types of its mask.
class EventListener {
 public:
  virtual ~EventListener() = default;
  // True when the listener consumed the event (delivery stops there).
  // The event may be changed to answer a request (the display request takes a mode index).
  virtual bool OnEvent(CoreEvent::DataType& event) = 0;
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

 private:
  bool enabled_ = true;
};

class EventManager {
 public:
  struct TypeInfo {
    std::string name;
    uint32_t size = 0;   // bytes of the record that are copied when posting
    uint32_t index = 0;  // bit of the type in listener masks
  };
  // The queue keeps at most this many records; posting to a full queue drops the oldest.
  static constexpr size_t kDefaultQueueLimit = 4096;

  // Registers the framework's own event types.
  EventManager();
  virtual ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Adds a type (or renames and resizes a known one, keeping its index); the type's index.
  // The size is cut to the record's 128 bytes.
  uint32_t RegisterType(uint32_t type, const char* name, uint32_t size);
  // Null when the type is unknown.
  const TypeInfo* FindType(uint32_t type) const;

  // Queues a copy of the registered part of the event with the queued flag set. False for an
  // unregistered type (logged once per type). Any thread.
  bool PostEvent(const CoreEvent::DataType& event);
  // Takes the oldest queued event; false when the queue is empty. Any thread.
  bool PopEvent(CoreEvent::DataType* event);
  // Sends every event queued when it starts; the number sent.
  size_t DispatchQueued();
  size_t GetQueuedCount();
  uint64_t GetDroppedCount() const { return dropped_.load(); }
  void SetQueueLimit(size_t limit);

  // Delivers the event at once on the calling thread to the enabled listeners whose mask holds
  // its type, in registration order, until one consumes it. False when none did, when there
  // are no listeners or when sending is switched off.
  bool SendEvent(CoreEvent::DataType& event);
  bool SendEvent(const CoreEvent::DataType& event) {
    CoreEvent::DataType copy = event;
    return SendEvent(copy);
  }
  // Whether the manager delivers at all.
  virtual bool IsSending() const { return true; }

  // Registers a listener for the types given (empty: every type); a listener registered twice
  // gets the new mask. Unknown types are added with the next free index.
  void AddListener(EventListener* listener, const std::vector<uint32_t>& types = {});
  // Safe from inside a handler, for itself or another listener.
  void RemoveListener(EventListener* listener);
  uint32_t GetListenerCount() const { return listenerCount_; }

 private:
  struct Registration {
    EventListener* listener;
    std::vector<uint64_t> mask;  // bit per type index; empty = all types
    Registration* next;
  };
  // The position of one SendEvent walk, kept so that removals can step past it.
  struct Walk {
    Registration* next;
    Walk* outer;
  };

  uint32_t IndexOf(uint32_t type);
  static bool MaskHas(const std::vector<uint64_t>& mask, uint32_t index);

  std::deque<CoreEvent::DataType> queue_;
  size_t queueLimit_ = kDefaultQueueLimit;
  std::atomic<uint64_t> dropped_{0};
  SpinLock queueLock_;
  std::map<uint32_t, TypeInfo> types_;
  uint32_t nextIndex_ = 0;
  SpinLock typeLock_;
  std::vector<uint32_t> refusedTypes_;
  Registration* listeners_ = nullptr;
  uint32_t listenerCount_ = 0;
  Walk* walks_ = nullptr;
};

}  // namespace zkf
