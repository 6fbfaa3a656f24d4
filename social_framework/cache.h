#pragma once

// The framework's small named disk caches under one folder ("sf_cache" in the caches folder). Each
// item is a file named by its key with a ".metadata" companion holding its entity tag. The index,
// the byte counters, eviction and notifications live on the game thread; the file reads, writes and
// removals run on the shared "Cache Request Runner" thread and come back through Update.
// Every operation answers a CacheResult: 0, or a code of the family "social::cache".

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "social_framework/cache_data.h"
#include "social_framework/cache_request_runner.h"
#include "social_framework/file_system.h"

namespace socialframework {

namespace cachecode {
inline constexpr int32_t kNoRemovableState = -1;
inline constexpr int32_t kPathIsAFile = 10001;
inline constexpr int32_t kAlreadyInitialised = 11001;
inline constexpr int32_t kKeyExists = 11002;
inline constexpr int32_t kFolderNotCreated = 11003;
inline constexpr int32_t kEntryNotCreated = 11004;
inline constexpr int32_t kNoSuchCache = 11005;
inline constexpr int32_t kNoSuchEntry = 11006;
inline constexpr int32_t kNotInitialised = 11008;
inline constexpr int32_t kTooLarge = 11009;
inline constexpr int32_t kInvalidPath = 11010;
inline constexpr int32_t kInvalidName = 11011;
inline constexpr int32_t kFolderUnlisted = 12001;
inline constexpr int32_t kSizeUnreadable = 12002;
inline constexpr int32_t kNotDeleted = 12004;
inline constexpr int32_t kCannotOpen = 13002;
inline constexpr int32_t kCannotReadOrWrite = 13004;
inline constexpr int32_t kCacheRegistered = 14001;
inline constexpr int32_t kManagerInitialised = 14002;
inline constexpr int32_t kManagerNotInitialised = 14003;
inline constexpr int32_t kManagerFolderNotCreated = 14004;
inline constexpr int32_t kHandleUnbound = 15001;
inline constexpr int32_t kReadStarted = 15002;
inline constexpr int32_t kInMemory = 15003;
inline constexpr int32_t kWrongState = 15004;
}  // namespace cachecode

// One key of a cache, with listeners of its read event (id 0; the data is the key).
class CacheEntry {
 public:
  enum State : int32_t { kInMemory = 1, kOnDisk = 2, kReading = 3, kWriting = 4, kRemoving = 5 };
  static constexpr int32_t kEventRead = 0;
  // (user data, success 0 or 1, the key); 0 keeps the listener, anything else removes it.
  using Callback = int32_t (*)(void* userData, int32_t success, const std::string* key);

  explicit CacheEntry(const std::string& key);
  virtual ~CacheEntry() = default;
  CacheEntry(const CacheEntry&) = delete;
  CacheEntry& operator=(const CacheEntry&) = delete;

  void AddListener(int32_t eventId, Callback callback, void* userData);
  // Deactivates every listener with that user data; they are dropped at the next dispatch.
  void DeactivateListeners(void* userData);
  // Whether an active listener of the event with other user data is registered (during a
  // dispatch: one not yet called).
  bool HasOtherListener(int32_t eventId, const void* userData) const;
  virtual void DispatchEvent(int32_t eventId, int32_t success);

  CacheData data;
  int32_t state = 0;
  std::string key;
  int64_t lastAccess = 0;

 private:
  struct Listener {
    Callback callback;
    void* userData;
    bool active;
  };
  std::map<int32_t, std::vector<Listener>> m_listeners;
};

struct CacheConfig {
  static constexpr uint64_t kDefaultMaxSize = 0x100000;
  CacheConfig() = default;
  explicit CacheConfig(const std::string& nameAndPath) : name(nameAndPath), path(nameAndPath) {}
  std::string name;
  std::string path;
  uint64_t maxSize = kDefaultMaxSize;
  int32_t policy = 0;
};

// Which entries make room: kind 0 in insertion order, kind 1 oldest access first.
class CacheEvictionPolicy {
 public:
  virtual ~CacheEvictionPolicy() = default;
  virtual void OnAdd(CacheEntry* entry);
  virtual void OnRemove(CacheEntry* entry);
  virtual int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
  // Entries from the front until their sizes reach the bytes needed; the sum selected.
  virtual uint64_t SelectVictims(uint64_t bytesNeeded, std::vector<CacheEntry*>& out);

 protected:
  std::vector<CacheEntry*> m_entries;
};

class InsertionOrderPolicy : public CacheEvictionPolicy {};

class AccessTimePolicy : public CacheEvictionPolicy {
 public:
  void OnAdd(CacheEntry* entry) override;
  uint64_t SelectVictims(uint64_t bytesNeeded, std::vector<CacheEntry*>& out) override;
  // Access times changed: sort before the next selection.
  void MarkUnordered() { m_ordered = false; }

 private:
  bool m_ordered = true;
};

class CacheHandle;

class Cache {
 public:
  explicit Cache(CacheRequestRunner* runner) : m_runner(runner) {}
  // Marks every pending request cancelled and frees every entry.
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  CacheResult Init(const CacheConfig& config);
  CacheResult Add(const std::string& key, const CacheData& data);
  CacheResult Load(CacheHandle& handle);
  CacheResult Unload(CacheHandle& handle);
  CacheResult Store(CacheHandle& handle, const CacheData& data);
  CacheResult Remove(CacheHandle& handle);
  CacheResult RemoveEntry(CacheEntry* entry);
  void OnRequestDone(const std::string& key, const CacheRequestHandle& request);
  void Pump();

  bool IsInitialised() const { return m_initialised; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetFolder() const { return m_folder; }
  uint64_t GetCapacity() const { return m_capacity; }
  int32_t GetPolicy() const { return m_policyKind; }
  uint64_t GetMemoryBytes() const { return m_memoryBytes; }
  uint64_t GetDiskBytes() const { return m_diskBytes; }
  uint64_t GetRemovingBytes() const { return m_removingBytes; }
  CacheEntry* FindEntry(const std::string& key) const;
  // The keys in index order.
  std::vector<std::string> GetKeys() const;
  // The requests queued for the key, oldest first (null when none was ever queued).
  const std::list<CacheRequestHandle>* GetPending(const std::string& key) const;
  CacheEvictionPolicy* GetEvictionPolicy() const { return m_evictionPolicy.get(); }

 private:
  CacheResult Scan();
  CacheResult CheckFolder(int32_t cannotCreateCode);
  // Makes room for that many bytes by removing victims of the policy.
  void Evict(uint64_t size);
  void DestroyEntry(const std::string& key);
  CacheRequestHandle SubmitFor(CacheEntry& entry, int32_t kind, const CacheData& data);
  CacheEntry* BoundEntry(const CacheHandle& handle) const;

  std::map<std::string, std::unique_ptr<CacheEntry>> m_entries;
  CacheRequestRunner* m_runner;
  bool m_initialised = false;
  std::string m_name;
  std::string m_folder;
  uint64_t m_maxSize = 0;
  uint64_t m_capacity = 0;
  int32_t m_policyKind = 0;
  uint64_t m_memoryBytes = 0;
  uint64_t m_diskBytes = 0;
  uint64_t m_removingBytes = 0;
  std::map<std::string, std::list<CacheRequestHandle>> m_pending;
  std::unique_ptr<CacheEvictionPolicy> m_evictionPolicy;
};

class CacheManager {
 public:
  static constexpr char kFolderName[] = "sf_cache";

  // The folder (name) in the caches folder; the runner pauses sleepMs after each request.
  explicit CacheManager(const std::string& folderName,
                        uint32_t runnerSleepMs = CacheRunnerThread::kDefaultSleepMs);
  // The runner goes first (its thread joined), then the caches.
  ~CacheManager();
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  CacheResult Init();
  CacheResult CreateCache(const CacheConfig& config);
  Cache* FindCache(const std::string& name) const;
  int32_t HasCache(const std::string& name) const { return FindCache(name) != nullptr ? 1 : 0; }
  void Update();

  bool IsInitialised() const { return m_initialised; }
  const std::string& GetFolder() const { return m_folder; }
  CacheRequestRunner& GetRunner() { return *m_runner; }

 private:
  CacheResult RegisterSubfolders();

  std::map<std::string, std::unique_ptr<Cache>> m_caches;
  std::unique_ptr<CacheRequestRunner> m_runner;
  std::string m_folder;
  bool m_initialised = false;
};

// One key of a cache as its user sees it.
class CacheHandle {
 public:
  CacheHandle() = default;
  CacheHandle(const std::string& key, Cache* cache) : m_key(key), m_cache(cache) {}

  bool IsValid() const { return m_cache != nullptr && !m_key.empty(); }
  bool Exists() const;
  const uint8_t* GetData() const;
  int64_t GetSize() const;
  std::string GetEtag() const;
  int32_t GetState() const;
  const std::string& GetKey() const { return m_key; }
  Cache* GetCache() const { return m_cache; }
  CacheEntry* GetEntry() const;

  int32_t RegisterListener(int32_t eventId, CacheEntry::Callback callback, void* userData);
  int32_t UnregisterListener(void* userData);
  // False without an entry.
  bool HasOtherListener(int32_t eventId, const void* userData) const;

  CacheResult Load();
  // Load for a listener of the read's end: true when an end is coming, the read queued now or
  // another's read of the entry already running (its end reaches every listener).
  bool LoadForListener();
  CacheResult Unload();
  CacheResult Store(const CacheData& data);
  CacheResult Store(const void* bytes, uint64_t size);
  CacheResult Remove();
  CacheResult Add(const CacheData& data);

  // The tracked request, moving on to the key's oldest pending one once it is delivered.
  CacheRequestHandle GetRequest();
  bool HasRequest() { return !GetRequest().IsNull(); }
  void SetRequest(const CacheRequestHandle& request) { m_request = request; }
  // The tracked request as it is, without moving on.
  const CacheRequestHandle& GetTrackedRequest() const { return m_request; }
  // The tracked request's result, or -1 without a request.
  CacheResult GetLastResult() const;

 private:
  std::string m_key;
  Cache* m_cache = nullptr;
  CacheRequestHandle m_request;
};

// A cache of a manager by name.
class CacheRef {
 public:
  CacheRef(CacheManager* manager, const std::string& name) : m_manager(manager), m_name(name) {}

  bool IsValid() const { return GetCache() != nullptr; }
  bool Contains(const std::string& key) const;
  CacheResult Add(const std::string& key, const CacheData& data) const;
  // An unbound handle for a key that may not name a file.
  CacheHandle Open(const std::string& key) const;
  Cache* GetCache() const { return m_manager != nullptr ? m_manager->FindCache(m_name) : nullptr; }
  CacheManager* GetManager() const { return m_manager; }

 private:
  CacheManager* m_manager;
  std::string m_name;
};

}  // namespace socialframework
