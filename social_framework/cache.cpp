/*
 * Keeps named caches of files on disk, each with an index of entries by key, their sizes and their
 * states. Adding, storing and reading do not touch the file directly: they queue a request on the
 * runner shared by the manager's caches, and OnRequestDone later moves the entry to its next state
 * and tells its listeners. Handles hold a cache and a key and look the entry up on each use, so
 * they can outlast it. Counters of disk, memory and removal bytes follow each change, and Evict
 * uses them to make room before an Add. The manager must be initialised before it creates caches,
 * and a cache before it takes entries.
 */
#include "social_framework/cache.h"

#include <algorithm>
#include <ctime>

#include "social_framework/cache_files.h"

namespace socialframework {
namespace {

CacheResult Code(int32_t code) {
  CacheResult result;
  result.code = code;
  return result;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

bool IsValidConfigText(const std::string& text) {
  return !text.empty() && text.find(' ') == std::string::npos && text.find(kMetadataSuffix) == std::string::npos;
}

}  // namespace

// ---- Entries

CacheEntry::CacheEntry(const std::string& entryKey) : key(entryKey), lastAccess(Now()) {}

// Duplicates are not filtered: a callback registered twice is called twice.
void CacheEntry::AddListener(int32_t eventId, Callback callback, void* userData) {
  m_listeners[eventId].push_back(Listener{callback, userData, true});
}

// Listeners are marked, not erased, because this can run while DispatchEvent is calling them; the
// next dispatch of their event erases them.
void CacheEntry::DeactivateListeners(void* userData) {
  for (auto& [id, listeners] : m_listeners) {
    for (Listener& listener : listeners) {
      if (listener.userData == userData) listener.active = false;
    }
  }
}

// Lets a reader find out whether someone else still waits for the event before it frees the bytes
// they share.
bool CacheEntry::HasOtherListener(int32_t eventId, const void* userData) const {
  const auto found = m_listeners.find(eventId);
  if (found == m_listeners.end()) return false;
  for (const Listener& listener : found->second) {
    if (listener.active && listener.userData != userData) return true;
  }
  return false;
}

void CacheEntry::DispatchEvent(int32_t eventId, int32_t success) {
  auto found = m_listeners.find(eventId);
  if (found == m_listeners.end()) return;
  // Copied: a listener may add or deactivate listeners while it runs.
  std::vector<Listener>& listeners = found->second;
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [](const Listener& l) { return !l.active; }),
                  listeners.end());
  const std::vector<Listener> calls = listeners;
  const std::string eventKey = key;
  for (const Listener& listener : calls) {
    // Zero keeps the listener for later events. Any other answer deactivates all listeners with
    // the same user data, whatever event they were registered for.
    if (listener.callback(listener.userData, success, &eventKey) == 0) continue;
    DeactivateListeners(listener.userData);
  }
}

// ---- Eviction policies

void CacheEvictionPolicy::OnAdd(CacheEntry* entry) { m_entries.push_back(entry); }

void CacheEvictionPolicy::OnRemove(CacheEntry* entry) {
  auto found = std::find(m_entries.begin(), m_entries.end(), entry);
  // An entry that is not listed is accepted: a queued removal takes it out in RemoveEntry, and
  // DestroyEntry asks again later.
  if (found != m_entries.end()) m_entries.erase(found);
}

// Takes entries from the front until their sizes cover the need. With 100 bytes needed and sizes
// 60, 30 and 50, all three are chosen and 140 is returned. The sum is smaller than the need when
// the list runs out.
uint64_t CacheEvictionPolicy::SelectVictims(uint64_t bytesNeeded, std::vector<CacheEntry*>& out) {
  out.clear();
  uint64_t selected = 0;
  for (CacheEntry* entry : m_entries) {
    if (selected >= bytesNeeded) break;
    out.push_back(entry);
    selected += entry->data.size;
  }
  return selected;
}

void AccessTimePolicy::OnAdd(CacheEntry* entry) {
  // An entry at least as recent as the last one keeps the list sorted, so the next selection can
  // skip the sort.
  if (!m_entries.empty() && m_entries.back()->lastAccess > entry->lastAccess) m_ordered = false;
  CacheEvictionPolicy::OnAdd(entry);
}

uint64_t AccessTimePolicy::SelectVictims(uint64_t bytesNeeded, std::vector<CacheEntry*>& out) {
  // Loads refresh access times behind the list's back; the stable sort keeps equal times in order.
  if (!m_ordered) std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const CacheEntry* a, const CacheEntry* b) { return a->lastAccess < b->lastAccess; });
  m_ordered = true;
  return CacheEvictionPolicy::SelectVictims(bytesNeeded, out);
}

// ---- A cache

Cache::~Cache() {
  // The requests were submitted with a pointer to this cache, so they are cancelled before its
  // entries go.
  for (auto& [key, requests] : m_pending) {
    for (CacheRequestHandle& request : requests) {
      if (!request.IsNull()) request->SetCancelled();
    }
  }
  m_pending.clear();
  m_entries.clear();
  m_evictionPolicy.reset();
}

// The caller supplies the error code for a folder that cannot be made.
CacheResult Cache::CheckFolder(int32_t cannotCreateCode) {
  if (PathExists(m_folder)) {
    if (IsFile(m_folder) && !IsDirectory(m_folder)) return Code(cachecode::kPathIsAFile);
    return Code(0);
  }
  MakeDirectories(m_folder);
  // Success is judged by whether the folder exists now, not by what the creation call reports.
  return IsDirectory(m_folder) ? Code(0) : Code(cannotCreateCode);
}

CacheResult Cache::Init(const CacheConfig& config) {
  // The flag is set only after every step has succeeded, so an Init that failed can be tried
  // again.
  if (m_initialised) return Code(cachecode::kAlreadyInitialised);
  if (!IsValidConfigText(config.name)) return Code(cachecode::kInvalidName);
  if (!IsValidConfigText(config.path)) return Code(cachecode::kInvalidPath);
  m_name = config.name;
  m_folder = NormalizePath(config.path);
  // File paths are built as folder plus key, which needs the closing slash.
  if (m_folder.back() != '/') m_folder.push_back('/');
  m_maxSize = config.maxSize;
  m_capacity = config.maxSize;
  // Any policy number other than 1 falls back to insertion order.
  m_policyKind = config.policy == 1 ? 1 : 0;
  // The policy has to exist before Scan, which adds each file it finds to it.
  if (m_policyKind == 1) {
    m_evictionPolicy = std::make_unique<AccessTimePolicy>();
  } else {
    m_evictionPolicy = std::make_unique<InsertionOrderPolicy>();
  }
  CacheResult result = CheckFolder(cachecode::kFolderNotCreated);
  if (result.IsOk()) result = Scan();
  if (result.IsOk()) m_initialised = true;
  return result;
}

// Rebuilds the index from the folder's files. Only sizes and tags are taken in, and the bytes stay
// on disk until a Load.
CacheResult Cache::Scan() {
  std::vector<std::string> names;
  CacheResult listed = ListFiles(m_folder, names);
  if (!listed.IsOk()) return Code(cachecode::kFolderUnlisted);
  for (const std::string& name : names) {
    // Metadata files belong to the entry beside them and are not entries of their own.
    if (name.find(kMetadataSuffix) != std::string::npos) continue;
    if (IsTemporaryCacheFile(name)) {
      // What a killed process left of a replacing write; the old file beside it is whole.
      RemoveFile(m_folder + name);
      continue;
    }
    if (!IsSafeCacheKey(name) || m_entries.count(name) != 0) continue;
    // Sizing a FIFO would block the game thread.
    if (!IsRegularCacheFile(m_folder + name)) continue;
    uint64_t size = 0;
    if (!GetFileSize(m_folder + name, size).IsOk()) continue;
    // Tests whether the file still fits without a sum that could overflow. With a capacity of 100,
    // 70 bytes indexed and a file of 40, 100 - 40 = 60 is below 70, so the file is deleted. The
    // first half keeps the subtraction from wrapping.
    if (size > m_capacity || m_capacity - size < m_diskBytes) {
      RemoveCacheEntry(m_folder + name);
      continue;
    }
    auto entry = std::make_unique<CacheEntry>(name);
    entry->data.size = size;
    entry->data.etag = ReadCacheEtag(m_folder + name);
    entry->state = CacheEntry::kOnDisk;
    m_diskBytes += size;
    m_evictionPolicy->OnAdd(entry.get());
    m_entries[name] = std::move(entry);
  }
  return Code(0);
}

// The index keeps ownership; the pointer is good until DestroyEntry erases the entry.
CacheEntry* Cache::FindEntry(const std::string& key) const {
  auto found = m_entries.find(key);
  return found != m_entries.end() ? found->second.get() : nullptr;
}

std::vector<std::string> Cache::GetKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, entry] : m_entries) keys.push_back(key);
  return keys;
}

// A list whose requests are all done stays in the map, so callers test for empty as well as for
// null.
const std::list<CacheRequestHandle>* Cache::GetPending(const std::string& key) const {
  auto found = m_pending.find(key);
  return found != m_pending.end() ? &found->second : nullptr;
}

CacheRequestHandle Cache::SubmitFor(CacheEntry& entry, int32_t kind, const CacheData& data) {
  CacheRequestHandle request = m_runner->Submit(this, kind, entry.key, data);
  // Requests are appended in submission order, and OnRequestDone takes one from the front for each
  // that ends. A request submitted without this step would put the two out of line.
  m_pending[entry.key].push_back(request);
  return request;
}

CacheEntry* Cache::BoundEntry(const CacheHandle& handle) const {
  if (handle.GetCache() != this || handle.GetKey().empty()) return nullptr;
  return FindEntry(handle.GetKey());
}

void Cache::Evict(uint64_t size) {
  // Queued removals count as occupied both in the room test and in the amount asked.
  const uint64_t occupied = m_diskBytes + m_removingBytes;
  // With a capacity of 100, 80 bytes occupied and 30 to come, 10 bytes are asked of the policy.
  if (occupied + size <= m_capacity) return;
  std::vector<CacheEntry*> victims;
  m_evictionPolicy->SelectVictims(occupied + size - m_capacity, victims);
  // The victims are in a list of their own, so RemoveEntry can change the index and the policy
  // during the loop. An entry with a request in flight is merely queued for removal and keeps its
  // space for now.
  for (CacheEntry* victim : victims) RemoveEntry(victim);
}

CacheResult Cache::Add(const std::string& key, const CacheData& data) {
  if (!m_initialised) return Code(cachecode::kNotInitialised);
  // Refused before Evict, which would otherwise empty the cache for data that cannot fit.
  if (data.size > m_capacity) return Code(cachecode::kTooLarge);
  // A key names a file of the folder; a server's key must not reach outside it.
  if (!IsSafeCacheKey(key)) return Code(cachecode::kEntryNotCreated);
  Evict(data.size);
  // Tested after the eviction: when the key's old entry was itself evicted and its file deleted,
  // the new one can be added.
  if (m_entries.count(key) != 0) return Code(cachecode::kKeyExists);
  auto created = std::make_unique<CacheEntry>(key);
  CacheEntry& entry = *created;
  entry.data = data;
  // The entry's copy came out without the bytes that the source has. Nothing has been indexed or
  // counted yet, so returning here just frees the new entry.
  if (data.size != 0 && !entry.data.HasBytes() && data.HasBytes()) return Code(cachecode::kEntryNotCreated);
  m_entries[key] = std::move(created);
  m_diskBytes += entry.data.size;
  m_memoryBytes += entry.data.size;
  m_evictionPolicy->OnAdd(&entry);
  // The entry can be used at once, since it holds its bytes in memory while the write is under
  // way; OnRequestDone then moves it on from the writing state.
  SubmitFor(entry, CacheRequest::kWrite, entry.data);
  entry.state = CacheEntry::kWriting;
  return Code(0);
}

// Queues a read of the entry's file. Bytes already in memory are answered with kInMemory rather
// than success, because no read event will follow.
CacheResult Cache::Load(CacheHandle& handle) {
  if (!m_initialised) return Code(cachecode::kNotInitialised);
  if (!handle.IsValid() || handle.GetCache() != this) return Code(cachecode::kHandleUnbound);
  CacheEntry* entry = FindEntry(handle.GetKey());
  if (entry == nullptr) return Code(cachecode::kNoSuchEntry);
  entry->lastAccess = Now();
  // The access time changed without the policy knowing, so its order has to be worked out again
  // before the next eviction.
  if (auto* byAccess = dynamic_cast<AccessTimePolicy*>(m_evictionPolicy.get())) byAccess->MarkUnordered();
  if (entry->state == CacheEntry::kRemoving) return Code(cachecode::kWrongState);
  if (entry->state == CacheEntry::kInMemory || entry->state == CacheEntry::kWriting) {
    return Code(cachecode::kInMemory);
  }
  // Only a read this handle tracks already: another handle's running read does not refuse.
  const CacheRequestHandle tracked = handle.GetTrackedRequest();
  if (!tracked.IsNull() && tracked->GetKind() == CacheRequest::kRead &&
      tracked->GetState() != CacheRequest::kQueued) {
    return Code(cachecode::kReadStarted);
  }
  // A read of the same entry is already under way; its event reaches all listeners, so a second
  // request is not needed.
  if (entry->state == CacheEntry::kReading) return Code(0);
  if (entry->state != CacheEntry::kOnDisk) return Code(cachecode::kReadStarted);
  handle.SetRequest(SubmitFor(*entry, CacheRequest::kRead, CacheData()));
  entry->state = CacheEntry::kReading;
  return Code(0);
}

// Frees the bytes and keeps the entry and its file, so the data can be loaded again.
CacheResult Cache::Unload(CacheHandle& handle) {
  if (!m_initialised) return Code(cachecode::kNotInitialised);
  if (!handle.IsValid() || handle.GetCache() != this) return Code(cachecode::kHandleUnbound);
  CacheEntry* entry = FindEntry(handle.GetKey());
  if (entry == nullptr) return Code(cachecode::kNoSuchEntry);
  if (entry->state != CacheEntry::kInMemory) return Code(cachecode::kWrongState);
  entry->data.FreeBytes();
  // Relies on the size surviving FreeBytes; the disk count still needs it as well. The minimum
  // keeps the unsigned counter from wrapping below zero.
  m_memoryBytes -= std::min(m_memoryBytes, entry->data.size);
  entry->state = CacheEntry::kOnDisk;
  return Code(0);
}

CacheResult Cache::Store(CacheHandle& handle, const CacheData& data) {
  if (!m_initialised) return Code(cachecode::kNotInitialised);
  if (!handle.IsValid() || handle.GetCache() != this) return Code(cachecode::kHandleUnbound);
  CacheEntry* entry = FindEntry(handle.GetKey());
  if (entry == nullptr) return Code(cachecode::kNoSuchEntry);
  // A running read would later replace the new bytes with the old file's, and an entry being
  // removed is about to go.
  if (entry->state == CacheEntry::kReading || entry->state == CacheEntry::kRemoving) {
    return Code(cachecode::kWrongState);
  }
  const uint64_t oldSize = entry->data.size;
  // An entry on disk had no bytes counted in memory, so its new size is simply added. Otherwise
  // the old size is exchanged: with 100 in use, replacing 40 bytes by 60 gives 120.
  if (entry->state == CacheEntry::kOnDisk) {
    m_memoryBytes += data.size;
  } else {
    m_memoryBytes = m_memoryBytes - oldSize + data.size;
  }
  // The disk count changes now, although the file is written later.
  m_diskBytes = m_diskBytes - oldSize + data.size;
  entry->data = data;
  // The write carries what the entry now holds, so the disk keeps the tag the memory keeps.
  CacheRequestHandle write = SubmitFor(*entry, CacheRequest::kWrite, entry->data);
  // What the handle already tracks, not the key's oldest request: a handle that tracks nothing
  // follows its own write.
  const CacheRequestHandle tracked = handle.GetTrackedRequest();
  if (tracked.IsNull() || tracked->GetState() == CacheRequest::kDelivered) handle.SetRequest(write);
  entry->state = CacheEntry::kWriting;
  return Code(0);
}

CacheResult Cache::Remove(CacheHandle& handle) {
  if (!m_initialised) return Code(cachecode::kNotInitialised);
  if (!handle.IsValid() || handle.GetCache() != this) return Code(cachecode::kHandleUnbound);
  CacheEntry* entry = FindEntry(handle.GetKey());
  if (entry == nullptr) return Code(cachecode::kNoSuchEntry);
  return RemoveEntry(entry);
}

void Cache::DestroyEntry(const std::string& key) {
  auto found = m_entries.find(key);
  if (found == m_entries.end()) return;
  CacheEntry& entry = *found->second;
  // Must come before the erase, because the policy holds a plain pointer to the entry.
  m_evictionPolicy->OnRemove(&entry);
  if (entry.data.HasBytes()) m_memoryBytes -= std::min(m_memoryBytes, entry.data.size);
  m_diskBytes -= std::min(m_diskBytes, entry.data.size);
  // Balances what RemoveEntry added when the removal began.
  m_removingBytes -= std::min(m_removingBytes, entry.data.size);
  // Erased last and by iterator: RemoveEntry passes the entry's own key string by reference, and
  // that string dies here.
  m_entries.erase(found);
}

// Deletes at once when no request is in flight for the entry, and otherwise queues the deletion
// behind what is running.
CacheResult Cache::RemoveEntry(CacheEntry* entry) {
  if (entry == nullptr) return Code(cachecode::kNoRemovableState);
  switch (entry->state) {
    case CacheEntry::kInMemory:
    case CacheEntry::kOnDisk: {
      const std::string path = m_folder + entry->key;
      uint64_t fileSize = 0;
      // The size itself is not used; the call checks that the file can be reached. If that or the
      // deletion fails, the entry stays in the index.
      if (!GetFileSize(path, fileSize).IsOk()) return Code(cachecode::kSizeUnreadable);
      if (RemoveCacheEntry(path) != 0) return Code(cachecode::kNotDeleted);
      m_removingBytes += entry->data.size;
      DestroyEntry(entry->key);
      return Code(0);
    }
    // A deletion is already queued, and a second one would count the bytes twice.
    case CacheEntry::kRemoving: return Code(cachecode::kWrongState);
    case CacheEntry::kReading:
    case CacheEntry::kWriting:
      m_removingBytes += entry->data.size;
      // Taken out of the policy now, so a later eviction cannot choose an entry that is already
      // leaving.
      m_evictionPolicy->OnRemove(entry);
      SubmitFor(*entry, CacheRequest::kRemove, CacheData());
      entry->state = CacheEntry::kRemoving;
      return Code(0);
    default: return Code(cachecode::kNoRemovableState);
  }
}

// Applies a finished request to its entry and takes it off the key's list. A read brings in the
// bytes and tells the listeners, a removal destroys the entry, and a write settles its state.
void Cache::OnRequestDone(const std::string& key, const CacheRequestHandle& handle) {
  auto pending = m_pending.find(key);
  if (pending == m_pending.end()) return;
  const CacheRequest& request = *handle.Get();
  std::list<CacheRequestHandle>& requests = pending->second;
  // Taken before any listener runs, since a listener may queue more. With two Stores in a row, the
  // first write finds two requests and leaves the entry writing; the second is alone and makes it
  // kInMemory.
  const bool onlyOne = requests.size() == 1;
  if (CacheEntry* entry = FindEntry(key)) {
    const bool ok = request.GetResult().IsOk();
    switch (request.GetKind()) {
      case CacheRequest::kRead:
        if (ok) {
          const uint64_t oldSize = entry->data.size;
          entry->data = request.GetData();
          entry->data.size = request.GetData().size;
          m_memoryBytes += entry->data.size;
          // The file may have changed since it was indexed.
          m_diskBytes = m_diskBytes - oldSize + entry->data.size;
          if (onlyOne) entry->state = CacheEntry::kInMemory;
        }
        // Sent after the bytes and the state are in place, so a listener can decode the data and
        // unload it from within its callback.
        entry->DispatchEvent(CacheEntry::kEventRead, ok ? 1 : 0);
        break;
      // The entry pointer is dead after this; the code below works from the key alone.
      case CacheRequest::kRemove: DestroyEntry(key); break;
      case CacheRequest::kWrite:
        if (ok && onlyOne) entry->state = CacheEntry::kInMemory;
        break;
      default: break;
    }
  }
  // Requests complete in submission order: the oldest is this one. The listener above may have
  // queued more for the key.
  pending = m_pending.find(key);
  if (pending != m_pending.end() && !pending->second.empty()) pending->second.pop_front();
}

void Cache::Pump() { m_runner->Pump(); }

// ---- The manager

CacheManager::CacheManager(const std::string& folderName, uint32_t runnerSleepMs)
    : m_runner(std::make_unique<CacheRequestRunner>(runnerSleepMs)), m_folder(CachePath(folderName)) {}

CacheManager::~CacheManager() {
  // The runner goes first, because its requests carry pointers to the caches freed next.
  m_runner.reset();
  m_caches.clear();
}

CacheResult CacheManager::Init() {
  if (m_initialised) return Code(cachecode::kManagerInitialised);
  m_folder = NormalizePath(m_folder);
  CacheResult result;
  if (PathExists(m_folder)) {
    if (IsFile(m_folder) && !IsDirectory(m_folder)) return Code(cachecode::kPathIsAFile);
    result = RegisterSubfolders();
  } else {
    MakeDirectories(m_folder);
    if (!IsDirectory(m_folder)) return Code(cachecode::kManagerFolderNotCreated);
    result = RegisterSubfolders();
  }
  if (!result.IsOk()) return result;
  // Started after the folder is in place, so an Init that fails leaves no runner started.
  m_runner->Start();
  m_initialised = true;
  return result;
}

CacheResult CacheManager::RegisterSubfolders() {
  std::vector<std::string> names;
  if (!ListDirectories(m_folder, names).IsOk()) return Code(cachecode::kFolderUnlisted);
  for (const std::string& name : names) {
    // Subfolders get a cache object that is not yet initialised; CreateCache finds it by name and
    // gives it its settings.
    if (m_caches.count(name) == 0) m_caches[name] = std::make_unique<Cache>(m_runner.get());
  }
  return Code(0);
}

CacheResult CacheManager::CreateCache(const CacheConfig& config) {
  if (!m_initialised) return Code(cachecode::kManagerNotInitialised);
  CacheConfig placed = config;
  // The configured path is relative to the manager's folder.
  placed.path = m_folder + "/" + config.path;
  auto found = m_caches.find(config.name);
  // Asking for the same name again after a success yields kAlreadyInitialised from Init and leaves
  // the cache as it was.
  if (found != m_caches.end()) return found->second->Init(placed);
  auto cache = std::make_unique<Cache>(m_runner.get());
  CacheResult result = cache->Init(placed);
  if (!result.IsOk()) return result;
  // Kept only after a successful Init, so a failed attempt leaves no cache under the name.
  m_caches[config.name] = std::move(cache);
  return result;
}

Cache* CacheManager::FindCache(const std::string& name) const {
  auto found = m_caches.find(name);
  return found != m_caches.end() ? found->second.get() : nullptr;
}

void CacheManager::Update() {
  if (m_initialised) m_runner->Pump();
  for (auto& [name, cache] : m_caches) cache->Pump();
}

// ---- Handles and references

CacheEntry* CacheHandle::GetEntry() const {
  // Looked up by key each time instead of keeping a pointer, so a handle to an entry that has been
  // destroyed finds null.
  return IsValid() ? m_cache->FindEntry(m_key) : nullptr;
}

bool CacheHandle::Exists() const { return GetEntry() != nullptr; }

// The pointer belongs to the entry and must not be used after an Unload, a Store or the entry's
// removal.
const uint8_t* CacheHandle::GetData() const {
  const CacheEntry* entry = GetEntry();
  return entry != nullptr ? entry->data.bytes : nullptr;
}

int64_t CacheHandle::GetSize() const {
  const CacheEntry* entry = GetEntry();
  // -1 tells a missing entry from one with no bytes, whose size is 0.
  return entry != nullptr ? static_cast<int64_t>(entry->data.size) : -1;
}

std::string CacheHandle::GetEtag() const {
  const CacheEntry* entry = GetEntry();
  return entry != nullptr ? entry->data.etag : std::string();
}

int32_t CacheHandle::GetState() const {
  const CacheEntry* entry = GetEntry();
  return entry != nullptr ? entry->state : 0;
}

int32_t CacheHandle::RegisterListener(int32_t eventId, CacheEntry::Callback callback, void* userData) {
  CacheEntry* entry = GetEntry();
  if (entry == nullptr) return 0;
  entry->AddListener(eventId, callback, userData);
  return 1;
}

bool CacheHandle::HasOtherListener(int32_t eventId, const void* userData) const {
  const CacheEntry* entry = GetEntry();
  return entry != nullptr && entry->HasOtherListener(eventId, userData);
}

int32_t CacheHandle::UnregisterListener(void* userData) {
  CacheEntry* entry = GetEntry();
  if (entry == nullptr) return 0;
  entry->DeactivateListeners(userData);
  return 1;
}

CacheResult CacheHandle::Load() { return Exists() ? m_cache->Load(*this) : Code(cachecode::kHandleUnbound); }
// True when a read event is still to come: the read was queued, was already under way, or is the
// one this handle tracks and is running. Data already in memory or an entry being removed gives
// false, so the caller must not wait.
bool CacheHandle::LoadForListener() {
  const CacheResult loaded = Load();
  if (loaded.IsOk()) return true;
  const CacheRequestHandle& read = GetTrackedRequest();
  return loaded.code == cachecode::kReadStarted && !read.IsNull() && read->GetState() == CacheRequest::kRunning;
}

CacheResult CacheHandle::Unload() { return Exists() ? m_cache->Unload(*this) : Code(cachecode::kHandleUnbound); }
CacheResult CacheHandle::Remove() { return Exists() ? m_cache->Remove(*this) : Code(cachecode::kHandleUnbound); }

CacheResult CacheHandle::Store(const CacheData& data) {
  return Exists() ? m_cache->Store(*this, data) : Code(cachecode::kHandleUnbound);
}

CacheResult CacheHandle::Store(const void* bytes, uint64_t size) { return Store(CacheData(bytes, size)); }

CacheResult CacheHandle::Add(const CacheData& data) {
  if (!IsValid()) return Code(cachecode::kHandleUnbound);
  CacheResult result = m_cache->Add(m_key, data);
  // Makes the handle follow the write just queued, so its result can be asked for later.
  if (result.IsOk()) GetRequest();
  return result;
}

// Keeps following one request until it is delivered, then moves on to the key's oldest pending
// one. A handle that tracks a delivered request 7 switches to 9 when 9 heads the list, but stays
// on 7 while nothing else is pending.
CacheRequestHandle CacheHandle::GetRequest() {
  if (!IsValid()) return m_request;
  const std::list<CacheRequestHandle>* pending = m_cache->GetPending(m_key);
  const CacheRequestHandle oldest = pending != nullptr && !pending->empty() ? pending->front() : CacheRequestHandle();
  if (m_request.IsNull()) {
    m_request = oldest;
  } else if (m_request->GetState() == CacheRequest::kDelivered && !oldest.IsNull() &&
             oldest->GetId() != m_request->GetId()) {
    m_request = oldest;
  }
  return m_request;
}

CacheResult CacheHandle::GetLastResult() const {
  // A handle that has not followed a request has no result to give, so an error code is returned.
  if (m_request.IsNull()) return Code(cachecode::kNoRemovableState);
  return m_request->GetResult();
}

bool CacheRef::Contains(const std::string& key) const {
  const Cache* cache = GetCache();
  // Looks at the index alone, so an entry whose removal is still queued counts as present.
  return cache != nullptr && cache->FindEntry(key) != nullptr;
}

CacheResult CacheRef::Add(const std::string& key, const CacheData& data) const {
  Cache* cache = GetCache();
  if (cache == nullptr) return Code(cachecode::kNoSuchCache);
  return cache->Add(key, data);
}

CacheHandle CacheRef::Open(const std::string& key) const {
  Cache* cache = GetCache();
  // A key that cannot name a file in the folder gives a handle with no cache behind it.
  if (cache == nullptr || !IsSafeCacheKey(key)) return CacheHandle(key, nullptr);
  // The entry need not exist yet: the handle can be used to add it.
  CacheHandle handle(key, cache);
  handle.GetRequest();
  return handle;
}

}  // namespace socialframework
