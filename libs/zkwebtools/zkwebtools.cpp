/*
 * Runs the life of the library behind copyable ZkWebTools handles, which share one
 * reference-counted core. Initialize builds a core, whose members set up the OpenSSL locks and
 * curl before Init starts the optional update thread and the default task group. Connections and
 * requests are records in the core's sets, reached from outside through keys in the handle table.
 * Update drives the task groups with the elapsed time and frees the records that report they are
 * done. When the last handle terminates, the core is cancelled, waited for, deinitialised and
 * deleted, in that order. The core mutex guards the sets, the groups and the initialised flag.
 */
#include "libs/zkwebtools/zkwebtools.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkf/mutex.h"
#include "libs/zkwebtools/records.h"
#include "host/system_info.h"

#ifndef ZKWEBTOOLS_APP_NAME
#define ZKWEBTOOLS_APP_NAME ""
#endif
#ifndef ZKWEBTOOLS_APP_VERSION
#define ZKWEBTOOLS_APP_VERSION "0.0"
#endif

namespace zkwebtools {
namespace {

// ---- Process-wide state

constexpr uint32_t kMaxInstanceId = 128;
// The next free id. It starts at 1 because a slot holding 0 means that no id has been assigned
// yet.
std::atomic<uint32_t> g_instanceCounter{1};
std::atomic<uint32_t> g_connectionInstanceId{0};
std::atomic<uint32_t> g_requestInstanceId{0};
// Shared by connections and requests, so no two records get the same serial. The first one handed
// out is 1.
std::atomic<uint64_t> g_handleSerial{0};

// Takes an instance id for the slot when it has none yet; false when the counter is used up.
bool AssignInstanceId(std::atomic<uint32_t>& slot) {
  // Checked once without the lock and again under it, so that two threads arriving together do not
  // take two ids for one slot. Ids run from 1 to kMaxInstanceId and stay for the life of the
  // process: a later core finds its slots filled and uses up nothing. With the counter at 129 the
  // slot stays 0 and the answer is false.
  if (slot.load() != 0) return true;
  static zkf::Mutex counterLock;
  counterLock.Lock();
  bool ok = true;
  if (slot.load() == 0) {
    const uint32_t value = g_instanceCounter.load();
    if (value > kMaxInstanceId) {
      ok = false;
    } else {
      slot.store(value);
      g_instanceCounter.store(value + 1);
    }
  }
  counterLock.Unlock();
  return ok;
}

// A count of users of a process-wide set-up. Lives in a small polymorphic object that is never
// destroyed, so a core destroyed during process exit still finds it.
class UserCount {
 public:
  virtual ~UserCount() {}
  std::atomic<int32_t> count{0};
};

// The object is placed in memory from Alloc and reached through a static pointer, so no destructor
// is registered to run for it at process exit.
UserCount& OpenSslUsers() {
  static UserCount* users = new (Alloc(sizeof(UserCount))) UserCount;
  return *users;
}

UserCount& TransferUsers() {
  static UserCount* users = new (Alloc(sizeof(UserCount))) UserCount;
  return *users;
}

// ---- OpenSSL locking
// OpenSSL 3 locks itself: CRYPTO_num_locks() is the constant 1 and the callback setters expand to
// nothing. The counted set-up is kept so that the first-user and last-user rules hold the same.

std::atomic<Mutex*> g_openSslLocks{nullptr};
// Not atomic: the first user writes it before publishing g_openSslLocks, and the callback reads it
// only after seeing a non-null array.
int32_t g_openSslLockCount = 0;

// Bit 0 of mode asks for locking, otherwise lock n is released. Calls outside the array are
// ignored: with a count of 1 only n = 0 passes. Unused where the setters expand to nothing, hence
// the attribute.
[[maybe_unused]] void OpenSslLockingCallback(int mode, int n, const char*, int) {
  Mutex* locks = g_openSslLocks.load();
  if (locks == nullptr || n < 0 || n >= g_openSslLockCount) return;
  if (mode & 1) {
    locks[n].Lock();
  } else {
    locks[n].Unlock();
  }
}

[[maybe_unused]] unsigned long OpenSslThreadId() { return static_cast<unsigned long>(pthread_self()); }

// Whether OpenSSL has a locking callback installed. From OpenSSL 1.1 on the getter is the constant
// null (OpenSSL locks itself).
bool LockingCallbackInstalled() {
#if OPENSSL_VERSION_NUMBER >= 0x10100000L
  return false;
#else
  return CRYPTO_get_locking_callback() != nullptr;
#endif
}

// True when a callback is installed that does not belong to this library, recognised by our array
// not being published. From OpenSSL 1.1 on this is false, so the first user builds its own array
// there.
bool ForeignLockingCallback() { return LockingCallbackInstalled() && g_openSslLocks.load() == nullptr; }

// Counted ownership of the OpenSSL locks, one object per core. The first user builds and publishes
// the array, later ones wait until it can be used, and the last one takes it down.
class OpenSslLockUser {
 public:
  OpenSslLockUser() {
    UserCount& users = OpenSslUsers();
    // The previous count decides the role: 0 makes this the first user. It then waits for an array
    // still published by an earlier last user, which lowers the count before it takes its array
    // away.
    if (users.count.fetch_add(1) == 0) {
      while (g_openSslLocks.load() != nullptr) Sleep(1);
      // Another component's callback is left in place and no array is made; Available accepts that
      // state as well.
      if (ForeignLockingCallback()) return;
      const int32_t count = CRYPTO_num_locks();
      Mutex* locks = static_cast<Mutex*>(Alloc(sizeof(Mutex) * static_cast<size_t>(count)));
      bool ok = locks != nullptr;
      int32_t made = 0;
      for (; ok && made < count; ++made) {
        new (&locks[made]) Mutex;
        // A mutex without its framework object is destroyed here, and the break skips the
        // increment, so made counts complete mutexes only. If the one at index 2 fails, made is 2
        // and the clean-up destroys 0 and 1.
        if (locks[made].GetFrameworkMutex() == nullptr) {
          locks[made].~Mutex();
          ok = false;
          break;
        }
      }
      if (!ok) {
        for (int32_t i = 0; i < made; ++i) locks[i].~Mutex();
        Free(locks);
        users.count.store(0);
        return;
      }
      // The count and the callbacks are in place before the array is published, because the
      // waiting users and the callback take a non-null array as the sign that the set-up is
      // complete.
      g_openSslLockCount = count;
      CRYPTO_THREADID_set_callback(OpenSslThreadId);
      CRYPTO_set_locking_callback(OpenSslLockingCallback);
      MemoryBarrier(0);
      g_openSslLocks.store(locks);
    } else {
      while (g_openSslLocks.load() == nullptr && !ForeignLockingCallback() && users.count.load() != 0) Sleep(1);
    }
  }

  ~OpenSslLockUser() {
    UserCount& users = OpenSslUsers();
    // Only the user that takes the count from 1 to 0 goes on; for the others the locks must stay.
    if (users.count.fetch_sub(1) != 1) return;
    while (g_openSslLocks.load() == nullptr) {
      if (ForeignLockingCallback() || !LockingCallbackInstalled()) break;
      Sleep(1);
    }
    // The count is read before the locks are given up: once they are, a new first user may set
    // up locks of its own and write the count.
    const int32_t count = g_openSslLockCount;
    // Taking the pointer first makes the callback return early from here on. Null means there was
    // no array of ours, so a foreign callback is not removed.
    Mutex* locks = g_openSslLocks.exchange(nullptr);
    if (locks == nullptr) return;
    CRYPTO_set_locking_callback(nullptr);
    CRYPTO_THREADID_set_callback(nullptr);
    for (int32_t i = 0; i < count; ++i) locks[i].~Mutex();
    Free(locks);
  }

  // Step 4 of the set-up: the library's own locks are published or OpenSSL has a callback.
  static bool Available() { return g_openSslLocks.load() != nullptr || LockingCallbackInstalled(); }
};

// ---- The transfer library's set-up

std::atomic<uint8_t*> g_transferMarker{nullptr};
// These count set-ups and clean-ups of the transfer library, not users: three cores alive together
// add one initialisation between them.
std::atomic<int32_t> g_transferInitialisations{0};
std::atomic<int32_t> g_transferCleanups{0};

// Pairs one curl_global_init with one curl_global_cleanup however many cores exist. A non-null
// marker tells the other users that the set-up has been done; the byte it points to has no meaning
// of its own.
class TransferLibraryUser {
 public:
  TransferLibraryUser() {
    UserCount& users = TransferUsers();
    if (users.count.fetch_add(1) == 0) {
      while (g_transferMarker.load() != nullptr) Sleep(1);
      uint8_t* marker = static_cast<uint8_t*>(Alloc(1));
      if (marker == nullptr) {
        users.count.store(0);
        return;
      }
      if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) curl_global_cleanup();
      g_transferInitialisations.fetch_add(1);
      g_transferMarker.store(marker);
    } else {
      while (g_transferMarker.load() == nullptr && users.count.load() != 0) Sleep(1);
    }
  }

  ~TransferLibraryUser() {
    UserCount& users = TransferUsers();
    if (users.count.fetch_sub(1) != 1) return;
    uint8_t* marker = nullptr;
    while ((marker = g_transferMarker.exchange(nullptr)) == nullptr) Sleep(1);
    curl_global_cleanup();
    g_transferCleanups.fetch_add(1);
    Free(marker);
  }
};

// Whole seconds and the remainder are converted apart, since ticks * 1000 could overflow on a
// large reading. With 24,000,000 ticks per second, 60,000,000 ticks give 2 * 1000 + 12,000,000 *
// 1000 / 24,000,000 = 2500.
uint64_t ClockMilliseconds() {
  const uint64_t ticks = zkf::GetTicks();
  const uint64_t perSecond = static_cast<uint64_t>(zkf::GetTicksPerSecond());
  if (perSecond == 0) return 0;
  return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

}  // namespace

// ---- The core

class ZkWebToolsCore {
 public:
  ZkWebToolsCore() = default;
  virtual ~ZkWebToolsCore();
  int CanBeDestroyed();
  int32_t AddRef();
  int32_t Release();

  int32_t Init(const ZkWebTools::CreationSettings& settings);
  int32_t Update();
  void CancelAll();
  void WaitIdle(uint32_t timeoutMs);
  void Deinit();
  UrlConnection::CreationSettings PrepareConnection(const UrlConnection::CreationSettings& settings);
  HandleKey CreateConnection(const UrlConnection::CreationSettings& settings);
  HandleKey CreateRequest();
  int32_t CreateTaskGroup(const std::string& name, const TaskGroup::Settings& settings);

  static void UpdateLoop(void* core, void*);
  // Whether an update has nothing to do: no connection or request, every task group idle.
  bool IsIdle();
  // Wakes the update thread from its wait (new work, or a stop).
  void WakeUpdateThread();

  // The update thread waits here between rounds, and without a time limit while the library is idle,
  // so that a library nobody uses costs no wake-ups; a new connection or request, or a stop, wakes it.
  Mutex loopLock;
  Condition loopWake{loopLock};
  // Remembers a wake that comes while the update thread is not waiting, as a signal alone would be
  // lost. Guarded by loopLock.
  bool loopWoken = false;

  int32_t referenceCount = 0;
  std::map<std::string, TaskGroup*> groups;
  // Serves every connection created with eventStream set, whatever its taskGroupName says. It is
  // not in groups, so PauseTaskGroup cannot find it and Deinit stops it instead of deleting it.
  TaskGroup streamGroup;
  std::set<ConnectionRecord*> connections;
  std::set<RequestRecord*> requests;
  ZkWebTools::CreationSettings settings;
  std::string userAgent;
  // Taken before loopLock and before a connection's or request's own lock, never after them in
  // this code; keep that order to avoid a deadlock.
  mutable Mutex mutex;
  Thread* updateThread = nullptr;
  std::atomic<bool> updateThreadRunning{false};
  // Set by CancelAll and cleared by Deinit. Meanwhile no connection or request can be created.
  bool refusing = false;
  // Member order matters: the OpenSSL locks are set up before curl and, as members are destroyed
  // in reverse, outlive its clean-up. Both go after the destructor body, so after Deinit.
  OpenSslLockUser openSslUser;
  TransferLibraryUser transferUser;
  bool initialised = false;
  // The previous update's clock reading (0: none yet); kept under its own ordering so that two
  // threads updating see one sequence.
  zkf::SpinLock readingLock;
  uint64_t previousUpdateMs = 0;
};

// The flag is read in its own scope because the three calls below take the mutex themselves. After
// a Terminate or a failed Init it is false and nothing is done twice.
ZkWebToolsCore::~ZkWebToolsCore() {
  bool wasInitialised;
  {
    MutexLock lock(mutex);
    wasInitialised = initialised;
  }
  if (wasInitialised) {
    CancelAll();
    WaitIdle(ZkWebTools::kDefaultTerminateMs);
    Deinit();
  }
}

// Records that are still in the sets hold the core back even without a reference; Update or Deinit
// has to remove them first.
int ZkWebToolsCore::CanBeDestroyed() {
  MutexLock lock(mutex);
  return referenceCount <= 0 && connections.empty() && requests.empty() ? 1 : 0;
}

int32_t ZkWebToolsCore::AddRef() {
  MutexLock lock(mutex);
  return ++referenceCount;
}

int32_t ZkWebToolsCore::Release() {
  MutexLock lock(mutex);
  // Stops at 0, so a surplus release cannot drive the count negative.
  if (referenceCount > 0) --referenceCount;
  return referenceCount;
}

int32_t ZkWebToolsCore::Init(const ZkWebTools::CreationSettings& newSettings) {
  if (initialised) return kErrorWrongState;
  if (!AssignInstanceId(g_connectionInstanceId)) return kErrorConnectionIdSpace;
  if (!AssignInstanceId(g_requestInstanceId)) return kErrorOutOfMemory;
  userAgent = BuildUserAgent(newSettings);
  if (!OpenSslLockUser::Available()) return kErrorNoWorkers;
  settings = newSettings;
  // The thread starts before the core is initialised; until then its updates answer
  // kErrorWrongState and touch nothing. The running flag is set before Start, otherwise the loop
  // could see false and end at once.
  if (settings.useUpdateThread) {
    updateThread = New<Thread>(&UpdateLoop, this, nullptr, "ZkWebToolsThread");
    if (updateThread == nullptr) return kErrorNoWorkers;
    updateThreadRunning.store(true);
    updateThread->Start(settings.updateThreadPriority);
  }
  const int32_t created = CreateTaskGroup(ZkWebTools::kDefaultTaskGroupName, settings.taskGroupSettings);
  if (created != kResultOk) {
    // The flag is cleared before the wake, because the loop tests it again after waking. Without
    // the wake, Join could wait forever on a thread in its unlimited idle wait.
    updateThreadRunning.store(false);
    WakeUpdateThread();
    if (updateThread != nullptr) {
      updateThread->Join();
      Delete(updateThread);
      updateThread = nullptr;
    }
    MutexLock lock(mutex);
    for (auto& [name, group] : groups) Delete(group);
    groups.clear();
    return created;
  }
  streamGroup.Configure({0, TaskGroup::kUnbounded, Thread::kLevelUnchanged, 0, 1000});
  if (settings.instanceName.empty()) {
    char text[32];
    // The core's address in hex tells living cores apart: one at 0x1a2b00 is named "1a2b00".
    // Sixteen digits and the terminator fit easily in 32 bytes.
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    settings.instanceName = text;
  }
  MutexLock lock(mutex);
  // Set last and under the mutex, so that Update and the create calls do not work on a
  // half-configured core.
  initialised = true;
  return kResultOk;
}

void ZkWebToolsCore::UpdateLoop(void* record, void*) {
  ZkWebToolsCore* core = static_cast<ZkWebToolsCore*>(record);
  while (core->updateThreadRunning.load()) {
    core->Update();
    // Asked before loopLock is taken, since IsIdle needs the core mutex and creators take loopLock
    // while holding that mutex. Work that arrives in between sets loopWoken, which the test below
    // sees, so the thread does not sleep through it.
    const bool idle = core->IsIdle();
    const uint32_t interval = core->settings.updateIntervalMs > 0 ? static_cast<uint32_t>(core->settings.updateIntervalMs) : 0;
    MutexLock lock(core->loopLock);
    if (!core->loopWoken && core->updateThreadRunning.load()) {
      if (idle) {
        core->loopWake.Wait(0);
        // Nothing waited while the library was idle: the next round does not count the pause, so
        // that a connection made after it does not see its queue time-out spent at once.
        core->readingLock.Lock();
        core->previousUpdateMs = 0;
        core->readingLock.Unlock();
      } else if (interval > 0) {
        // With an interval of 0 or less this wait is skipped, and rounds follow each other without
        // a pause while there is work.
        core->loopWake.Wait(interval);
      }
    }
    // Cleared under loopLock, so several wakes before this point lead to one further round.
    core->loopWoken = false;
  }
}

bool ZkWebToolsCore::IsIdle() {
  MutexLock lock(mutex);
  if (!connections.empty() || !requests.empty()) return false;
  for (auto& [name, group] : groups) {
    if (!group->IsIdle()) return false;
  }
  return streamGroup.IsIdle();
}

void ZkWebToolsCore::WakeUpdateThread() {
  MutexLock lock(loopLock);
  loopWoken = true;
  loopWake.Signal();
}

int32_t ZkWebToolsCore::Update() {
  const uint64_t now = ClockMilliseconds();
  uint64_t elapsed = 0;
  {
    readingLock.Lock();
    if (previousUpdateMs == 0) {
      elapsed = 0;
    } else if (now >= previousUpdateMs) {
      elapsed = now - previousUpdateMs;
    } else {
      elapsed = (UINT64_MAX - previousUpdateMs) + now;
    }
    // A reading of 0 is stored as 1, because 0 stands for no previous reading and would make the
    // next elapsed time 0.
    previousUpdateMs = now == 0 ? 1 : now;
    readingLock.Unlock();
  }
  // An update does not wait for the core: if another thread holds the mutex, this round does
  // nothing and still reports success.
  if (!mutex.TryLock()) return kResultOk;
  if (!initialised) {
    mutex.Unlock();
    return kErrorWrongState;
  }
  HandleManager* table = HandleManager::GetInstance();
  if (table == nullptr) {
    mutex.Unlock();
    return kErrorUnavailable;
  }
  for (auto& [name, group] : groups) group->Update(elapsed);
  streamGroup.Update(elapsed);
  for (ConnectionRecord* connection : connections) connection->CheckQueueTimeout(elapsed);

  // Finished records are collected first, since erasing from the set inside the loop over it would
  // invalidate the iterator. Each is unregistered before it is deleted, so that its key does not
  // lead to freed memory.
  std::vector<ConnectionRecord*> doneConnections;
  for (ConnectionRecord* connection : connections) {
    if (connection->CanBeDestroyed() == 1) doneConnections.push_back(connection);
  }
  for (ConnectionRecord* connection : doneConnections) {
    table->Unregister(connection->key);
    connections.erase(connection);
    Delete(connection);
  }
  std::vector<RequestRecord*> doneRequests;
  for (RequestRecord* request : requests) {
    if (request->CanBeDestroyed() == 1) doneRequests.push_back(request);
  }
  for (RequestRecord* request : doneRequests) {
    table->Unregister(request->key);
    requests.erase(request);
    Delete(request);
  }
  mutex.Unlock();
  return kResultOk;
}

void ZkWebToolsCore::CancelAll() {
  MutexLock lock(mutex);
  if (!initialised || refusing) return;
  // Set under the same hold of the mutex as the loop, so no connection can be added after the
  // cancelling and be missed. A second call returns early.
  refusing = true;
  for (ConnectionRecord* connection : connections) {
    MutexLock guard(connection->lock);
    connection->Cancel();  // a connection with nothing running answers 0x80000003, which is ignored
  }
}

// Polls about every 10 ms and adds up the measured time, not the nominal sleep. A limit of 25 with
// exact sleeps ends after the third, at 30. Without an update thread it calls Update itself, as
// otherwise nobody would remove the finished records. A limit of 0 does not wait at all.
void ZkWebToolsCore::WaitIdle(uint32_t timeoutMs) {
  if (timeoutMs == 0 || CanBeDestroyed() == 1) return;
  uint64_t total = 0;
  while (true) {
    const uint64_t start = ClockMilliseconds();
    Sleep(10);
    total += ClockMilliseconds() - start;
    if (updateThread == nullptr) Update();
    if (total >= timeoutMs || CanBeDestroyed() == 1) return;
  }
}

void ZkWebToolsCore::Deinit() {
  // The update thread is stopped first, outside the core mutex: its update takes the mutex only by
  // trying, but joining it while holding the mutex would still wait for a round in progress.
  updateThreadRunning.store(false);
  WakeUpdateThread();
  if (updateThread != nullptr) {
    updateThread->Join();
    Delete(updateThread);
    updateThread = nullptr;
  }
  MutexLock lock(mutex);
  if (!initialised) return;
  refusing = false;
  // Connections let go of their groups first, so that a start racing with the shutdown finds no
  // group instead of a freed one.
  for (ConnectionRecord* connection : connections) {
    MutexLock guard(connection->lock);
    connection->group = nullptr;
  }
  for (auto& [name, group] : groups) Delete(group);
  groups.clear();
  streamGroup.Stop();
  HandleManager* table = HandleManager::GetInstance();
  // Records that handles still refer to are detached: their handles no longer resolve, and each
  // record frees itself when its last handle lets go.
  for (ConnectionRecord* connection : connections) {
    if (table != nullptr) table->Detach(connection->key);
    // True means that nothing refers to the record any more, so it is freed here. Otherwise it now
    // belongs to its remaining handles.
    if (connection->Detach()) {
      if (table != nullptr) table->Unregister(connection->key);
      Delete(connection);
    }
  }
  connections.clear();
  for (RequestRecord* request : requests) {
    if (table != nullptr) table->Detach(request->key);
    // The count is read and the detached flag written under one hold of the request's lock, so
    // that the two agree.
    request->lock.Lock();
    const bool unreferenced = request->referenceCount <= 0;
    request->detached = !unreferenced;
    request->lock.Unlock();
    if (unreferenced) {
      if (table != nullptr) table->Unregister(request->key);
      Delete(request);
    }
  }
  // Clears pointers only: each record has been deleted above or left to its handles.
  requests.clear();
  initialised = false;
}

UrlConnection::CreationSettings ZkWebToolsCore::PrepareConnection(const UrlConnection::CreationSettings& given) {
  UrlConnection::CreationSettings copy = given;
  if (copy.userAgent.empty()) copy.userAgent = userAgent;
  return copy;
}

// Each failure returns an empty key: core not initialised or refusing, unknown task group, no
// memory, or no room in the table. A named group must therefore be created before the connections
// that use it.
HandleKey ZkWebToolsCore::CreateConnection(const UrlConnection::CreationSettings& given) {
  MutexLock lock(mutex);
  HandleManager* table = HandleManager::GetInstance();
  if (!initialised || table == nullptr || refusing) return HandleKey{};
  const UrlConnection::CreationSettings copy = PrepareConnection(given);
  TaskGroup* group = nullptr;
  if (copy.eventStream) {
    group = &streamGroup;
  } else {
    auto found = groups.find(copy.taskGroupName);
    if (found == groups.end()) return HandleKey{};
    group = found->second;
  }
  ConnectionRecord* record = New<ConnectionRecord>(copy, group);
  if (record == nullptr) return HandleKey{};
  const uint64_t serial = g_handleSerial.fetch_add(1) + 1;
  HandleKey key;
  if (table->Register(g_connectionInstanceId.load(), serial, record, &key) != 1) {
    Delete(record);
    return HandleKey{};
  }
  // The record is filled in and inserted while the mutex is still held, so Update cannot meet it
  // half finished.
  record->key = key;
  record->instanceName = settings.instanceName;
  record->referenceCount = 1;
  connections.insert(record);
  // The update thread may be in its unlimited idle wait and would not notice the new record by
  // itself.
  WakeUpdateThread();
  return key;
}

HandleKey ZkWebToolsCore::CreateRequest() {
  MutexLock lock(mutex);
  HandleManager* table = HandleManager::GetInstance();
  if (!initialised || table == nullptr || refusing) return HandleKey{};
  RequestRecord* record = New<RequestRecord>();
  if (record == nullptr) return HandleKey{};
  const uint64_t serial = g_handleSerial.fetch_add(1) + 1;
  HandleKey key;
  if (table->Register(g_requestInstanceId.load(), serial, record, &key) != 1) {
    Delete(record);
    return HandleKey{};
  }
  record->key = key;
  record->referenceCount = 1;
  requests.insert(record);
  WakeUpdateThread();
  return key;
}

// Does not test initialised, because Init uses it for the default group before setting that flag.
// A name already taken is refused, and a group enters the map only once configured, so a failure
// leaves the map unchanged.
int32_t ZkWebToolsCore::CreateTaskGroup(const std::string& name, const TaskGroup::Settings& groupSettings) {
  MutexLock lock(mutex);
  if (groups.count(name) != 0) return kErrorInvalidArgument;
  TaskGroup* group = New<TaskGroup>();
  if (group == nullptr) return kErrorOutOfMemory;
  const int32_t configured = group->Configure(groupSettings);
  if (configured != kResultOk) {
    Delete(group);
    return configured;
  }
  groups[name] = group;
  return kResultOk;
}

// ---- Settings and the User-Agent

std::string ApplicationNameFor(const std::string& name) {
  // A name without a dot is not used at all; the fixed name stands in for it. "com.example.My App"
  // gives "MyApp", and "com.example." has an empty last part and gives the fixed name too.
  if (name.find('.') == std::string::npos) return "iOSApp";
  // A dotted bundle-style name gives its last part; the User-Agent wants one token without blanks.
  std::string last = name.substr(name.rfind('.') + 1);
  std::string token;
  for (char c : last) {
    // The cast keeps bytes from 0x80 up; as a signed char they would be negative and be dropped.
    // The slash and parentheses are left out because they delimit the parts of a User-Agent.
    if (static_cast<unsigned char>(c) > 0x20 && c != '/' && c != '(' && c != ')') token.push_back(c);
  }
  return token.empty() ? "iOSApp" : token;
}

ZkWebTools::CreationSettings::CreationSettings()
    : appName(ApplicationNameFor(ZKWEBTOOLS_APP_NAME)),
      appVersion(ZKWEBTOOLS_APP_VERSION[0] != '\0' ? ZKWEBTOOLS_APP_VERSION : "0.0"),
      osVersion(kovo::platform::GetOSVersion()),
      deviceModel(kovo::platform::GetDeviceModel()) {
  // The host's version text carries the kernel build in parentheses: the User-Agent takes its
  // first word only.
  const size_t blank = osVersion.find(' ');
  // "17.1 (Build 5)" becomes "17.1"; a text without a blank stays whole.
  if (blank != std::string::npos) osVersion.resize(blank);
}

// For the name "Game", version "1.2", system "iOS" "17.1" and model "iPhone" the result is
// "Game/1.2 ZkWebTools/2.0 iOS/17.1 (iPhone)".
std::string BuildUserAgent(const ZkWebTools::CreationSettings& settings) {
  std::string text;
  if (!settings.appName.empty()) text = settings.appName + "/" + settings.appVersion;
  text += " ZkWebTools/2.0 " + settings.osName + "/" + settings.osVersion + " (" + settings.deviceModel + ")";
  return text;
}

// The three values are loaded one after another, so they may not belong to the same moment while
// cores come and go.
TransferLibraryCounts GetTransferLibraryCounts() {
  return {TransferUsers().count.load(), g_transferInitialisations.load(), g_transferCleanups.load()};
}

uint32_t GetConnectionInstanceId() { return g_connectionInstanceId.load(); }
uint32_t GetRequestInstanceId() { return g_requestInstanceId.load(); }

// ---- The handle

ZkWebTools::ZkWebTools(const ZkWebTools& other) { *this = other; }

ZkWebTools& ZkWebTools::operator=(const ZkWebTools& other) {
  // Without this test a self-assignment would give up the handle's own reference, and with it
  // perhaps the core, before copying it. Two handles on one core are fine: the other's reference
  // keeps it alive in between.
  if (this == &other) return *this;
  Terminate();
  if (other.core_ != nullptr) {
    core_ = other.core_;
    core_->AddRef();
  }
  return *this;
}

ZkWebTools::~ZkWebTools() { Terminate(); }

int32_t ZkWebTools::Initialize(const CreationSettings& settings) {
  if (IsInitialized()) return kErrorWrongState;
  ZkWebToolsCore* core = New<ZkWebToolsCore>();
  if (core == nullptr) return kErrorOutOfMemory;
  const int32_t result = core->Init(settings);
  // The new core is kept in a local until Init succeeds, so a failure leaves this handle as it
  // was.
  if (result != kResultOk) {
    Log(1, "initialisation failed with 0x%08x", static_cast<uint32_t>(result));
    Delete(core);
    return result;
  }
  Terminate();
  core_ = core;
  core_->AddRef();
  return kResultOk;
}

// Gives up this handle's reference; with three copies the first two calls only lower the count and
// the third shuts down. CancelAll stops new work, WaitIdle gives running work its time, and Deinit
// detaches what remains. An empty handle gets kResultOk, so repeating the call is harmless.
int32_t ZkWebTools::Terminate(uint32_t timeoutMs) {
  if (core_ == nullptr || !IsInitialized()) return kResultOk;
  ZkWebToolsCore* core = core_;
  core_ = nullptr;
  if (core->Release() == 0) {
    core->CancelAll();
    core->WaitIdle(timeoutMs);
    core->Deinit();
    if (core->CanBeDestroyed() == 1) Delete(core);
  }
  return kResultOk;
}

int ZkWebTools::IsInitialized() const {
  if (core_ == nullptr) return 0;
  MutexLock lock(core_->mutex);
  return core_->initialised ? 1 : 0;
}

int32_t ZkWebTools::Update() { return IsInitialized() ? core_->Update() : kErrorInvalidHandle; }

int32_t ZkWebTools::CancelAll() {
  if (!IsInitialized()) return kErrorInvalidHandle;
  core_->CancelAll();
  return kResultOk;
}

int32_t ZkWebTools::Shutdown() {
  if (!IsInitialized()) return kErrorInvalidHandle;
  {
    // The scope ends before Terminate, which takes the mutex itself and may delete the core that
    // contains it. Unlike Terminate, a shutdown is refused while other handles share the core.
    MutexLock lock(core_->mutex);
    if (core_->referenceCount > 1) return kErrorWrongState;
  }
  Terminate(kDefaultTerminateMs);
  return kResultOk;
}

UrlConnection ZkWebTools::CreateUrlConnection() { return CreateUrlConnection(UrlConnection::CreationSettings{}); }

UrlConnection ZkWebTools::CreateUrlConnection(const UrlConnection::CreationSettings& settings) {
  // The caller gets an empty handle instead of an error code, here as well as when the core
  // returns an empty key.
  if (!IsInitialized()) return UrlConnection();
  return UrlConnection(core_->CreateConnection(settings));
}

UrlRequest ZkWebTools::CreateUrlRequest() {
  if (!IsInitialized()) return UrlRequest();
  return UrlRequest(core_->CreateRequest());
}

int32_t ZkWebTools::CreateTaskGroup(const std::string& name, const TaskGroup::Settings& settings) {
  if (!IsInitialized()) return kErrorInvalidHandle;
  return core_->CreateTaskGroup(name, settings);
}

int32_t ZkWebTools::PauseTaskGroup(const std::string& name, bool paused) {
  if (!IsInitialized()) return kErrorInvalidHandle;
  // Held over both the lookup and the call, since Deinit deletes the groups under this mutex.
  MutexLock lock(core_->mutex);
  auto found = core_->groups.find(name);
  if (found == core_->groups.end()) return kErrorInvalidArgument;
  found->second->SetDispatchPaused(paused);
  return kResultOk;
}

std::string ZkWebTools::GetUserAgent() const {
  if (!IsInitialized()) return std::string();
  // The string is copied while the mutex is held, so the caller's text does not depend on the
  // core's lifetime.
  MutexLock lock(core_->mutex);
  return core_->userAgent;
}

std::string ZkWebTools::GetInstanceName() const {
  if (!IsInitialized()) return std::string();
  MutexLock lock(core_->mutex);
  return core_->settings.instanceName;
}

int32_t ZkWebTools::GetReferenceCount() const {
  if (core_ == nullptr) return 0;
  MutexLock lock(core_->mutex);
  return core_->referenceCount;
}

}  // namespace zkwebtools
