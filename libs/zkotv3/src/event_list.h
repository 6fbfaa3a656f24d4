#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event.h"
#include "libs/zkotv3/src/event_value.h"

namespace zkotv3 {

// The device and game identifiers a package carries, each as the device query answers it (its
// default when the device cannot tell).
struct PackageIdentifiers {
  std::string anonymousId;
  std::string udid;
  std::string idfv;
  std::string hdidfv;
  std::string phid;
  std::string mac;
  std::string imei;
  std::string aid;
  std::string sn;
  std::string gaid;
  std::string waid;
  std::string gdid;
  int platform = 0;
  uint32_t nki = 0;
  std::string version;

  // Every identifier from the device queries of this system.
  static PackageIdentifiers FromDevice(uint32_t nki, const std::string& version);
  // Every device identifier at its default (what a device that tells nothing answers).
  static PackageIdentifiers Defaults(uint32_t nki, const std::string& version);
};

// The package posted to the tracking server: the header of identifiers and stamps, and the events
// moved into it. The access token is not kept in the package: the member stays empty, and the text
// sent over TLS carries the token given to Serialize. Used under the processor's locks only.
class EventList {
 public:
  static constexpr uint32_t kProtocolVersion = 5;
  static constexpr char kRootName[] = "rapidEventListRoot";

  explicit EventList(const PackageIdentifiers& identifiers);
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  // True for every key but "gdid", which must be 1 to 20 decimal digits (else logged).
  static bool ValidateValue(const std::string& key, const std::string& value);

  // Moves the event's root to the end of "events"; the event is empty afterwards.
  void AddEvent(const EventPtr& event);
  JsonValue& GetEvents();
  size_t GetEventCount() const;
  void ClearEvents();
  std::string GetUUID() const;
  std::string GetVersion() const;
  // A new "ts" and "uuid"; "ts_local" stays.
  void Restamp();

  // The package object as compact JSON, replacing the vector's content; "fed_access_token" holds
  // the given token (empty: the member is present and empty).
  void Serialize(std::vector<uint8_t>& out, const std::string& token = std::string()) const;
  // Only what recovery reads: {"events":[...]}.
  void SerializeEvents(std::vector<uint8_t>& out) const;
  // The package text for a stored events text ({"events":[...]}): this header (its "uuid" and
  // stamps), the given events and the token. False when the text is not such an object.
  bool ComposeBody(const std::string& eventsText, const std::string& token, std::string& out) const;

 private:
  void FillHeader(const PackageIdentifiers& identifiers);
  void SetRootMember(const char* name, JsonValue& value);
  void SetRootMember(const char* name, const std::string& value);
  JsonValue& Package();
  const JsonValue& Package() const;

  JsonAllocator allocator_{1024};
  JsonDocument document_{&allocator_};
};

using EventListPtr = std::shared_ptr<EventList>;

// Storage for packages: a mutex-guarded pool that grows by 128 slots.
class event_list_new_delete {
 public:
  static constexpr size_t kGrowth = 128;
  static event_list_new_delete& Instance();
  static EventListPtr New(const PackageIdentifiers& identifiers);
  size_t InUse();

 private:
  void* Take();
  void Give(void* slot);

  struct alignas(EventList) Slot {
    unsigned char bytes[sizeof(EventList)];
  };
  std::mutex lock_;
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  std::vector<void*> free_;
  size_t inUse_ = 0;
};

}  // namespace zkotv3
