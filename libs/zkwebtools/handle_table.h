#pragma once

// The process-wide handle table: clients hold 32-bit ids, never pointers, and every operation
// resolves its id here. An id that no longer resolves (its record swept or detached) makes the
// operation report 0x80000001 instead of touching freed memory.
//
// Id layout: bits 0-6 the instance id of the id space, bits 7-22 the entry index, bits 23-31 the low
// 9 bits of the handle serial. Since those 9 bits repeat every 512 creations, every entry and every
// handle also carries the full serial, and Find compares both.

#include <cstdint>
#include <vector>

#include "libs/zkwebtools/memory.h"
#include "libs/zkwebtools/thread.h"

namespace zkwebtools {

// A record the table resolves to: the library's connection and request records.
class HandleRecord {
 public:
  virtual ~HandleRecord() = default;
  virtual int CanBeDestroyed() = 0;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
};

// What a handle holds: the id and the full serial of its record.
struct HandleKey {
  uint32_t id = 0;
  uint64_t serial = 0;
};

class HandleManager {
 public:
  static constexpr uint32_t kMaxEntries = 0x10000;

  HandleManager() = default;
  virtual ~HandleManager() = default;
  HandleManager(const HandleManager&) = delete;
  HandleManager& operator=(const HandleManager&) = delete;

  // The table of the process, made on first use (safe from several threads at once) and never
  // destroyed; null only when it could not be allocated.
  static HandleManager* GetInstance();

  // 1 with the new key written, 0 when every entry is in use.
  int Register(uint32_t instanceId, uint64_t serial, HandleRecord* record, HandleKey* key);
  // The record, or null for an index beyond the table, a free entry, or another id or serial.
  HandleRecord* Find(const HandleKey& key);
  // Frees the entry when it carries this key; otherwise nothing.
  void Unregister(const HandleKey& key);
  // Marks the entry detached: Find no longer resolves it, but the handles that still hold a
  // reference can give it back (FindReferenced), and the record frees itself at the last one.
  void Detach(const HandleKey& key);
  // The record while its entry is in use, detached or not.
  HandleRecord* FindReferenced(const HandleKey& key);

  static uint32_t MakeId(uint32_t instanceId, uint64_t serial, uint32_t index) {
    return static_cast<uint32_t>((serial & 0x1FF) << 23) | (index << 7) | (instanceId % 128);
  }

 private:
  struct Entry {
    uint32_t id;
    bool free;
    bool detached;
    uint64_t serial;
    HandleRecord* record;  // while in use
    int32_t nextFree;      // while free
  };

  std::vector<Entry, SAllocator<Entry>> entries_;
  Mutex mutex_;
  int32_t firstFree_ = -1;
};

// The handle behaviour the three handle classes share: copying drops the reference held on the
// old record and takes one on the new; destruction drops it.
class Handle {
 public:
  Handle() = default;
  Handle(const Handle& other);
  Handle& operator=(const Handle& other);
  virtual ~Handle();

  // 1 when the id resolves.
  int IsHandleValid() const { return Resolve() != nullptr ? 1 : 0; }
  uint32_t GetId() const { return key_.id; }
  const HandleKey& GetKey() const { return key_; }

 protected:
  // Takes over a key whose reference the caller already holds.
  explicit Handle(const HandleKey& key) : key_(key) {}
  HandleRecord* Resolve() const;
  // The record this handle holds a reference on, also after the library let go of it.
  HandleRecord* ResolveReferenced() const;
  // Drops the reference and empties the handle: 0, or 0x80000001 when it did not resolve.
  int32_t ReleaseHandle();

 private:
  HandleKey key_;
};

}  // namespace zkwebtools
