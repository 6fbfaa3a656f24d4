/*
 * Maps ids to records under one mutex and keeps the references that handles hold on those records
 * balanced. Register reuses a freed entry before it grows the vector, Detach hides an entry from
 * Find while FindReferenced still reaches it, and Unregister puts the entry on the free list. A
 * Handle stores a key rather than a pointer and looks it up on each use: it takes references
 * through Resolve and gives them back through ResolveReferenced.
 */
#include "libs/zkwebtools/handle_table.h"

#include <mutex>

#include "libs/zkwebtools/result.h"

namespace zkwebtools {

HandleManager* HandleManager::GetInstance() {
  static HandleManager* instance = New<HandleManager>();
  return instance;
}

int HandleManager::Register(uint32_t instanceId, uint64_t serial, HandleRecord* record, HandleKey* key) {
  MutexLock lock(mutex_);
  const int32_t count = static_cast<int32_t>(entries_.size());
  const int32_t reuse = firstFree_;
  if (reuse != -1 && reuse < count) {
    Entry& entry = entries_[reuse];
    if (entry.free) {
      // Must be read before the entry is overwritten below, which sets nextFree to -1.
      firstFree_ = entry.nextFree;
      entry = Entry{MakeId(instanceId, serial, static_cast<uint32_t>(reuse)), false, false, serial, record, -1};
      *key = HandleKey{entry.id, serial};
      return 1;
    }
    // The head of the list is in use, so the list is dropped and the record gets a new entry at
    // the end.
    firstFree_ = -1;
  }
  if (entries_.size() >= kMaxEntries) return 0;
  const size_t before = entries_.size();
  const uint32_t id = MakeId(instanceId, serial, static_cast<uint32_t>(before));
  entries_.push_back(Entry{id, false, false, serial, record, -1});
  if (entries_.size() == before) return 0;
  firstFree_ = -1;
  *key = HandleKey{id, serial};
  return 1;
}

HandleRecord* HandleManager::Find(const HandleKey& key) {
  if (key.id == 0) return nullptr;
  // Takes the index back out of bits 7-22. Serial 513, index 2 and instance 1 give the id
  // 0x800101; shifted by 7 it is 0x10002, and the mask removes the serial's bit and leaves 2.
  const uint32_t index = (key.id >> 7) & 0xFFFF;
  MutexLock lock(mutex_);
  if (index >= entries_.size()) return nullptr;
  const Entry& entry = entries_[index];
  if (entry.free || entry.detached || entry.id != key.id || entry.serial != key.serial) return nullptr;
  return entry.record;
}

HandleRecord* HandleManager::FindReferenced(const HandleKey& key) {
  if (key.id == 0) return nullptr;
  const uint32_t index = (key.id >> 7) & 0xFFFF;
  MutexLock lock(mutex_);
  if (index >= entries_.size()) return nullptr;
  const Entry& entry = entries_[index];
  if (entry.free || entry.id != key.id || entry.serial != key.serial) return nullptr;
  return entry.record;
}

void HandleManager::Detach(const HandleKey& key) {
  if (key.id == 0) return;
  const uint32_t index = (key.id >> 7) & 0xFFFF;
  MutexLock lock(mutex_);
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  if (!entry.free && entry.id == key.id && entry.serial == key.serial) entry.detached = true;
}

void HandleManager::Unregister(const HandleKey& key) {
  if (key.id == 0) return;
  const uint32_t index = (key.id >> 7) & 0xFFFF;
  MutexLock lock(mutex_);
  if (index >= entries_.size()) return;
  Entry& entry = entries_[index];
  // A second call with the same key stops here, so an entry is not linked into the free list
  // twice.
  if (entry.free || entry.id != key.id || entry.serial != key.serial) return;
  entry.free = true;
  entry.detached = false;
  entry.id = 0;
  entry.record = nullptr;
  // Freed entries form a last-in, first-out chain: after freeing 3 and then 5, firstFree_ is 5 and
  // entry 5 points to 3.
  entry.nextFree = firstFree_;
  firstFree_ = static_cast<int32_t>(index);
}

// ---- Handle

HandleRecord* Handle::Resolve() const {
  HandleManager* table = HandleManager::GetInstance();
  return table != nullptr ? table->Find(key_) : nullptr;
}

HandleRecord* Handle::ResolveReferenced() const {
  HandleManager* table = HandleManager::GetInstance();
  return table != nullptr ? table->FindReferenced(key_) : nullptr;
}

// A copy takes a reference only on a record that still resolves; a copy of a stale handle stays
// empty, so that it never gives back a reference it did not take.
Handle::Handle(const Handle& other) : key_(other.key_) {
  if (HandleRecord* record = Resolve()) {
    record->AddRef();
  } else {
    key_ = HandleKey{};
  }
}

Handle& Handle::operator=(const Handle& other) {
  if (this == &other) return *this;
  // The old reference is owed even if its record has been detached since, which Resolve would not
  // find.
  if (HandleRecord* record = ResolveReferenced()) record->Release();
  key_ = other.key_;
  if (HandleRecord* record = Resolve()) {
    record->AddRef();
  } else {
    key_ = HandleKey{};
  }
  return *this;
}

Handle::~Handle() {
  if (HandleRecord* record = ResolveReferenced()) record->Release();
}

int32_t Handle::ReleaseHandle() {
  // Both lookups need the key, so they come before it is emptied. A detached record is still
  // released, though the result is then kErrorInvalidHandle. After Release, live may point to a
  // destroyed record and is only compared with null.
  HandleRecord* live = Resolve();
  HandleRecord* record = ResolveReferenced();
  key_ = HandleKey{};
  if (record != nullptr) record->Release();
  return live != nullptr ? kResultOk : kErrorInvalidHandle;
}

}  // namespace zkwebtools
