#pragma once

// The background thread "Cache Request Runner" that performs the disk cache's file reads, writes
// and removals, one at a time in submission order. The game thread submits counted requests and
// collects the finished ones once per frame, handing each back to its cache.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "libs/zkwebtools/thread.h"
#include "social_framework/cache_data.h"
#include "social_framework/file_system.h"

namespace socialframework {

class Cache;
class CacheRequestRunner;

// One file operation of a cache. Counted: the last CacheRequestHandle deletes it.
class CacheRequest {
 public:
  enum Kind : int32_t { kRead = 1, kWrite = 2, kRemove = 3 };
  enum State : int32_t { kQueued = 0, kRunning = 1, kDelivered = 2 };

  CacheRequest(CacheRequestRunner* runner, int32_t kind, const std::string& key, int32_t id, Cache* cache,
               const std::string& path, uint64_t maxBytes, const CacheData& data);
  virtual ~CacheRequest() = default;
  CacheRequest(const CacheRequest&) = delete;
  CacheRequest& operator=(const CacheRequest&) = delete;

  int32_t AddRef();
  int32_t Release();

  CacheRequestRunner* GetRunner() const { return m_runner; }
  int32_t GetKind() const { return m_kind; }
  const std::string& GetKey() const { return m_key; }
  int32_t GetId() const { return m_id; }
  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }
  Cache* GetCache() const { return m_cache; }
  // Read by the game thread only after delivery.
  const CacheResult& GetResult() const { return m_result; }
  const CacheData& GetData() const { return m_data; }
  bool IsCancelled() const;
  void SetCancelled();

  // Runs the file operation of the kind (runner thread).
  void Run();

 private:
  CacheRequestRunner* m_runner;
  int32_t m_kind;
  std::string m_key;
  int32_t m_id;
  std::atomic<int32_t> m_state{kQueued};
  Cache* m_cache;
  std::string m_path;  // the cache's folder and the key
  uint64_t m_maxBytes;  // a read of a file past the cache's capacity fails
  CacheResult m_result;
  CacheData m_data;
  mutable std::recursive_mutex m_mutex;
  int32_t m_references = 0;
  bool m_cancelled = false;
};

// A counted reference to a request; copies may move between threads.
class CacheRequestHandle {
 public:
  CacheRequestHandle() = default;
  explicit CacheRequestHandle(CacheRequest* request);
  CacheRequestHandle(const CacheRequestHandle& other);
  CacheRequestHandle& operator=(const CacheRequestHandle& other);
  ~CacheRequestHandle();

  CacheRequest* Get() const;
  CacheRequest* operator->() const { return Get(); }
  bool IsNull() const { return Get() == nullptr; }
  void Reset();

 private:
  mutable std::recursive_mutex m_mutex;
  CacheRequest* m_request = nullptr;
};

// The thread with its input and output queues.
class CacheRunnerThread {
 public:
  static constexpr uint32_t kDefaultSleepMs = 20;
  static constexpr int kPriority = 3;
  static constexpr char kName[] = "Cache Request Runner";

  explicit CacheRunnerThread(uint32_t sleepMs = kDefaultSleepMs);
  ~CacheRunnerThread();
  CacheRunnerThread(const CacheRunnerThread&) = delete;
  CacheRunnerThread& operator=(const CacheRunnerThread&) = delete;

  void Start();
  void Push(const CacheRequestHandle& handle);
  // Waits for a request, runs it unless it is cancelled, stale or the thread stops, and moves it
  // to the output queue. The null handle is the stop marker and is dropped.
  void ProcessOne();
  // 1 with the oldest finished request, 0 when none waits.
  int32_t PopCompleted(CacheRequestHandle& out);
  // Wakes and joins the thread and empties both queues; nothing when it does not run.
  void Stop();
  bool IsRunning() const { return m_running.load(); }
  const char* GetThreadName() const { return m_thread != nullptr ? m_thread->GetName() : nullptr; }

 private:
  static void Body(void* self, void*);

  zkwebtools::Mutex m_inputMutex;
  zkwebtools::Condition m_inputCondition{m_inputMutex};
  std::deque<CacheRequestHandle> m_input;
  zkwebtools::Mutex m_outputMutex;
  zkwebtools::Condition m_outputCondition{m_outputMutex};
  std::deque<CacheRequestHandle> m_output;
  zkwebtools::Thread* m_thread = nullptr;
  uint32_t m_sleepMs;
  std::atomic<bool> m_running{false};
};

// The runner shared by all caches of a manager.
class CacheRequestRunner {
 public:
  explicit CacheRequestRunner(uint32_t sleepMs = CacheRunnerThread::kDefaultSleepMs) : m_thread(sleepMs) {}
  // Cancels what is queued, stops and joins the thread.
  ~CacheRequestRunner();
  CacheRequestRunner(const CacheRequestRunner&) = delete;
  CacheRequestRunner& operator=(const CacheRequestRunner&) = delete;

  // Starts the thread once; a second call does nothing.
  void Start();
  bool IsStarted() const { return m_started; }
  CacheRequestHandle Submit(Cache* cache, int32_t kind, const std::string& key, const CacheData& data);
  // Hands every finished request to its cache (game thread).
  void Pump();
  size_t GetOpenCount() const { return m_requests.size(); }
  CacheRunnerThread& GetThread() { return m_thread; }

 private:
  // Counted, so that a request popped past Pump cannot leave a dangling entry.
  std::map<int32_t, CacheRequestHandle> m_requests;
  int32_t m_nextId = 0;
  CacheRunnerThread m_thread;
  bool m_started = false;
};

}  // namespace socialframework
