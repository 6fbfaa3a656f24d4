#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "libs/zkotv3/src/event_value.h"

namespace zkotv3 {

// One tracking event held as a JSON object (the event root) inside its own document, whose pool
// allocator owns every string of it. Filed, packaged and inspected as compact JSON text. Handled by
// one thread at a time.
class Event {
 public:
  static constexpr uint32_t kStoragePriority = 0;
  static constexpr uint32_t kStorageStreamed = 1;

  explicit Event(int32_t internal = 0);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  virtual ~Event();

  // Sets "ts", "ts_local" and a fresh "uuid".
  void Stamp();
  // The event root as compact JSON (numbers at full precision), replacing the vector's content.
  void Serialize(std::vector<uint8_t>& out) const;
  // Makes a stored text the event root. Accepted: an object whose "data", when present, is an
  // object. Anything else logs the parse message and leaves the event unchanged (false).
  bool Deserialize(const std::vector<uint8_t>& in);

  JsonValue& GetRoot();
  const JsonValue& GetRoot() const;
  // Empties the root and moves the value into it (the source becomes null). The value's strings
  // must live in this event's allocator or outlive the event.
  void SetRoot(JsonValue& value);
  JsonAllocator& GetAllocator() { return allocator_; }

  void SetRootMember(const char* name, JsonValue& value);
  void SetRootMember(const char* name, const std::string& value);
  void SetType(uint32_t type);
  void SetToken(uint32_t token);
  uint32_t GetType() const;
  bool HasType() const;
  bool HasToken() const;
  std::string GetUUID() const;
  // Types 2 to 5 are accepted before the manager has resumed.
  bool IsAcceptedBeforeResume() const;

  void SetDataMember(const char* name, JsonValue& value);
  void SetDataMember(const char* name, const std::string& value);
  void SetDataUint(const char* name, uint32_t value);
  void SetDataInt(const char* name, int32_t value);
  void SetDataDouble(const char* name, double value);
  void SetDataBool(const char* name, bool value);
  void RemoveDataMember(const char* name);
  bool HasDataMember(const char* name) const;
  std::string GetDataString(const char* name) const;
  uint32_t GetDataUint(const char* name) const;
  double GetDataDouble(const char* name) const;

  void SetConnectivity(int32_t value);
  bool HasConnectivity() const;
  bool HasGameTime() const;
  uint32_t GetSessionId() const;
  bool HasCount() const;
  uint32_t GetCount() const;
  void SetCount(uint32_t count);
  bool HasCountSb() const;
  uint32_t GetCountSb() const;
  void SetCountSb(uint32_t count);

  void SetInternal(int32_t internal) { internal_ = internal; }
  bool IsInternal() const { return internal_ == 1; }
  void SetStorageClass(uint32_t storageClass) { storageClass_ = storageClass; }
  uint32_t GetStorageClass() const { return storageClass_; }

 private:
  // The "data" object, made anew when the root lacks one.
  JsonValue& Data();
  const JsonValue* FindData(const char* name) const;
  const JsonValue* FindRoot(const char* name) const;
  static void Replace(JsonValue& object, const char* name, JsonValue& value, JsonAllocator& allocator);

  JsonAllocator allocator_;
  JsonDocument document_;
  int32_t internal_ = 0;
  uint32_t storageClass_ = kStorageStreamed;
};

using EventPtr = std::shared_ptr<Event>;

// Storage for events and the library's event classes (none adds members): a mutex-guarded pool that
// grows by 128 slots and takes slots back when their shared pointers go.
class event_new_delete {
 public:
  static constexpr size_t kGrowth = 128;

  static event_new_delete& Instance();

  template <class EventClass, class... Args>
  static std::shared_ptr<EventClass> New(Args&&... args) {
    static_assert(sizeof(EventClass) <= sizeof(Event) && alignof(EventClass) <= alignof(Event));
    void* slot = Instance().Take();
    if (slot == nullptr) return nullptr;
    EventClass* event = new (slot) EventClass(std::forward<Args>(args)...);
    return std::shared_ptr<EventClass>(event, [](EventClass* done) {
      done->~EventClass();
      Instance().Give(done);
    });
  }

  // Slots handed out now, and slots made so far (handed out or free).
  size_t InUse();
  size_t Capacity();
  // Bounds the pool's growth to that many slots (rounded up to whole blocks; 0: no bound): past it
  // New answers null as when memory runs out.
  void SetCapacityLimit(size_t slots);

 private:
  void* Take();
  void Give(void* slot);

  struct alignas(Event) Slot {
    unsigned char bytes[sizeof(Event)];
  };
  std::mutex lock_;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::vector<void*> free_;
  size_t inUse_ = 0;
  size_t limit_ = 0;
};

// A pooled plain event.
inline EventPtr NewEvent() { return event_new_delete::New<Event>(); }

}  // namespace zkotv3
