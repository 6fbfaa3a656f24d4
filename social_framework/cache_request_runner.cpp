/*
 * Carries file operations from the game thread to one worker and back. Submit wraps an operation
 * in a counted request, keeps a handle in the runner's map and pushes another to the input queue;
 * the worker runs it and moves the handle to the output queue; Pump then tells the cache and drops
 * the map entry. Input and output have separate mutexes and the file work runs under neither, so
 * collecting results does not wait for it. Shutdown cancels first, joins the thread next and
 * clears the map last.
 */
#include "social_framework/cache_request_runner.h"

#include "social_framework/cache.h"
#include "social_framework/cache_files.h"

namespace socialframework {

// ---- Requests and their handles

CacheRequest::CacheRequest(CacheRequestRunner* runner, int32_t kind, const std::string& key, int32_t id,
                           Cache* cache, const std::string& path, uint64_t maxBytes, const CacheData& data)
    : m_runner(runner), m_kind(kind), m_key(key), m_id(id), m_cache(cache), m_path(path), m_maxBytes(maxBytes),
      m_data(data) {}

int32_t CacheRequest::AddRef() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return ++m_references;
}

// Only reports the new count: the handle that gets 0 deletes the request after this returns,
// because m_mutex is a member and must not be destroyed while locked.
int32_t CacheRequest::Release() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return --m_references;
}

bool CacheRequest::IsCancelled() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_cancelled;
}

void CacheRequest::SetCancelled() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_cancelled = true;
}

void CacheRequest::Run() {
  switch (m_kind) {
    case kRead: {
      // Reads into a local first, so a failed read leaves m_data as it was submitted and skips the
      // companion's tag.
      CacheData read;
      m_result.code = ReadCacheFile(m_path, m_maxBytes, read);
      if (m_result.code == 0) {
        read.etag = ReadCacheEtag(m_path);
        m_data = read;
      }
      break;
    }
    case kWrite: m_result.code = WriteCacheEntry(m_path, m_data); break;
    case kRemove: m_result.code = RemoveCacheEntry(m_path); break;
    default: break;
  }
}

CacheRequestHandle::CacheRequestHandle(CacheRequest* request) : m_request(request) {
  if (m_request != nullptr) m_request->AddRef();
}

CacheRequestHandle::CacheRequestHandle(const CacheRequestHandle& other) {
  // Held until AddRef is done, so other cannot drop its reference and delete the request between
  // the two steps.
  std::lock_guard<std::recursive_mutex> lock(other.m_mutex);
  m_request = other.m_request;
  if (m_request != nullptr) m_request->AddRef();
}

CacheRequestHandle& CacheRequestHandle::operator=(const CacheRequestHandle& other) {
  if (this == &other) return *this;
  std::lock_guard<std::recursive_mutex> target(m_mutex);
  std::lock_guard<std::recursive_mutex> source(other.m_mutex);
  if (other.m_request != nullptr) other.m_request->AddRef();
  CacheRequest* old = m_request;
  m_request = other.m_request;
  if (old != nullptr && old->Release() == 0) delete old;
  return *this;
}

CacheRequestHandle::~CacheRequestHandle() { Reset(); }

CacheRequest* CacheRequestHandle::Get() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_request;
}

void CacheRequestHandle::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (m_request != nullptr && m_request->Release() == 0) delete m_request;
  m_request = nullptr;
}

// ---- The thread

CacheRunnerThread::CacheRunnerThread(uint32_t sleepMs) : m_sleepMs(sleepMs) {}

CacheRunnerThread::~CacheRunnerThread() { Stop(); }

void CacheRunnerThread::Start() {
  if (m_thread != nullptr) return;
  m_thread = new zkwebtools::Thread(&CacheRunnerThread::Body, this, nullptr, kName);
  // Set before the thread starts, since Body would otherwise read false and return at once.
  m_running.store(true);
  m_thread->Start(kPriority);
}

void CacheRunnerThread::Body(void* self, void*) {
  CacheRunnerThread& thread = *static_cast<CacheRunnerThread*>(self);
  while (thread.m_running.load()) {
    thread.ProcessOne();
    if (thread.m_sleepMs != 0) zkwebtools::Sleep(thread.m_sleepMs);
  }
}

void CacheRunnerThread::Push(const CacheRequestHandle& handle) {
  zkwebtools::MutexLock lock(m_inputMutex);
  m_input.push_back(handle);
  m_inputCondition.Signal();
}

void CacheRunnerThread::ProcessOne() {
  CacheRequestHandle handle;
  {
    zkwebtools::MutexLock lock(m_inputMutex);
    while (m_input.empty()) m_inputCondition.Wait(0);
    handle = m_input.front();
    m_input.pop_front();
  }
  CacheRequest* request = handle.Get();
  if (request == nullptr) return;
  // Tested once, just before the file work: a cancellation that comes later does not interrupt
  // Run.
  if (request->GetState() == CacheRequest::kQueued && m_running.load() && !request->IsCancelled()) {
    request->SetState(CacheRequest::kRunning);
    request->Run();
  }
  // Skipped requests come this way too, still kQueued, so that Pump can report them and erase
  // their map entries.
  zkwebtools::MutexLock lock(m_outputMutex);
  m_output.push_back(handle);
  m_outputCondition.Signal();
}

int32_t CacheRunnerThread::PopCompleted(CacheRequestHandle& out) {
  zkwebtools::MutexLock lock(m_outputMutex);
  if (m_output.empty()) return 0;
  out = m_output.front();
  m_output.pop_front();
  return 1;
}

void CacheRunnerThread::Stop() {
  if (!m_running.load() && m_thread == nullptr) return;
  // The flag falls before the null handle is queued; a thread woken with the flag still true would
  // drop the marker and wait again. The exchange lets only one call queue it.
  if (m_running.exchange(false)) {
    zkwebtools::MutexLock lock(m_inputMutex);
    m_input.push_back(CacheRequestHandle());
    m_inputCondition.Signal();
  }
  if (m_thread != nullptr) m_thread->Join();
  {
    zkwebtools::MutexLock lock(m_inputMutex);
    m_input.clear();
  }
  {
    zkwebtools::MutexLock lock(m_outputMutex);
    m_output.clear();
  }
  delete m_thread;
  m_thread = nullptr;
}

// ---- The runner

CacheRequestRunner::~CacheRequestRunner() {
  for (auto& [id, request] : m_requests) request->SetCancelled();
  m_thread.Stop();
  m_requests.clear();
}

void CacheRequestRunner::Start() {
  if (m_started) return;
  m_started = true;
  m_thread.Start();
}

CacheRequestHandle CacheRequestRunner::Submit(Cache* cache, int32_t kind, const std::string& key,
                                              const CacheData& data) {
  // Folder and key are joined with no separator, so "a/" and "b" give "a/b"; the folder must bring
  // its own.
  const std::string path = cache != nullptr ? cache->GetFolder() + key : key;
  const uint64_t maxBytes = cache != nullptr ? cache->GetCapacity() : 0;
  CacheRequest* request = new CacheRequest(this, kind, key, m_nextId++, cache, path, maxBytes, data);
  CacheRequestHandle handle(request);
  m_requests[request->GetId()] = handle;
  m_thread.Push(handle);
  return handle;
}

void CacheRequestRunner::Pump() {
  CacheRequestHandle handle;
  while (m_thread.PopCompleted(handle) == 1) {
    CacheRequest* request = handle.Get();
    request->SetState(CacheRequest::kDelivered);
    if (request->GetCache() != nullptr) request->GetCache()->OnRequestDone(request->GetKey(), handle);
    // The local handle still counts the request, so it outlives the erased entry until the next
    // pop or the Reset below.
    m_requests.erase(request->GetId());
  }
  handle.Reset();
}

}  // namespace socialframework
