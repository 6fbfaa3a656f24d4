/*
 * Runs a service's HTTP requests over a small pool of connections that share one process-wide
 * transfer library. A sending thread puts its request in the queue and blocks on it, while Update,
 * called repeatedly from another thread, starts queued requests, collects finished transfers and
 * wakes the waiters. The queue, the slots and the relocation counters are guarded by lock_, and a
 * request's own lock is taken after lock_, not before it. The queue or a slot holds one counted
 * reference to its request, and the sender's reference is dropped when its send returns. The
 * remaining functions cover cancelling, reading JSON answers and building query strings.
 */
#include "libs/ostrum/source/base_service_manager.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "libs/ostrum/source/ostrum_log.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/json_nesting.h"
#include "libs/zkwebtools/result.h"

namespace ostrum {
namespace {

// Both settings are atomic because they are read without a lock from whichever thread sends or
// updates.
std::atomic<SecondsClock> secondsClock{nullptr};
std::atomic<uint32_t> requestDeadlineMs{kDefaultRequestDeadlineMs};

// Reads the steady clock, so a change of the system time neither shortens nor extends a deadline.
uint64_t MonotonicMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Indexed directly by the credential type number, so the order is part of the meaning: 0 gives
// "facebook", 9 "twitter", 21 the second "tolvek". Inserting a name in the middle would shift the
// types after it.
constexpr const char* kCredentialNames[] = {
    "facebook", "google", "msnlive", "xboxlive",   "kakao",  "tango",     "zklive", "tolvek",
    "gree",     "twitter", "game",   "ldap",       "weibo",  "gamecenter", "renren", "vkontakte",
    "ghost",    "letv",    "dev",    "anonymous", "android", "tolvek"};

// Fails a request that never ran or was cut short: its waiter wakes with 606.
void FinishCancelled(ServiceRequest* request) {
  // State and signal change under the request's lock, the same one the waiter holds while testing
  // the state, so the wake-up cannot be lost. The reference is left to the caller, which releases
  // it afterwards.
  request->Lock();
  request->response = "606";
  request->status = kStatusCancelled;
  request->state = ServiceRequest::kFinished;
  request->Signal();
  request->Unlock();
}

// No comments, an array or an object as the root, nothing after it; nesting bounded first.
bool ParseStrictJson(const char* data, uint32_t size, Json::Value& out) {
  // JsonCpp throws when nesting passes its stackLimit instead of returning false, so the depth is
  // checked before the parser sees the data.
  if (!zkwebtools::JsonNestingWithin(reinterpret_cast<const uint8_t*>(data), size,
                                     zkwebtools::JsonReader::kDefaultMaxNesting)) {
    return false;
  }
  // One reader is built per thread and then reused, which saves the set-up on later answers and
  // keeps threads from sharing a parser.
  thread_local const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    builder["strictRoot"] = true;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = 1000;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  std::string errors;
  if (!reader->parse(data, data + size, &out, &errors)) return false;
  return out.isArray() || out.isObject();
}

}  // namespace

std::string GetServiceCaBundle() {
  const char* path = std::getenv(kServiceCaBundleVariable);
  return path == nullptr ? std::string() : std::string(path);
}

int32_t GetCurrentTimeSeconds() { return static_cast<int32_t>(std::time(nullptr)); }

uint64_t GetMonotonicSeconds() {
  // A clock installed for testing replaces the real one completely; otherwise whole seconds are
  // returned, so 1999 ms reads as 1.
  if (const SecondsClock clock = secondsClock.load()) return clock();
  return MonotonicMs() / 1000;
}

void SetMonotonicClockForTesting(SecondsClock clock) { secondsClock.store(clock); }
void SetRequestDeadlineMs(uint32_t milliseconds) { requestDeadlineMs.store(milliseconds); }
uint32_t GetRequestDeadlineMs() { return requestDeadlineMs.load(); }

namespace {
std::mutex sharedCreation;
// The object is not deleted, even after Terminate, because managers keep a reference to it in
// webTools_.
zkwebtools::ZkWebTools* shared = nullptr;
pid_t sharedOwner = 0;

// The shared tools end when the process exits, before OpenSSL's own exit-time clean-up: that was
// registered when their first start set up the transfer library, so it runs after this. A worker
// stopped after that clean-up would leave its per-thread OpenSSL state behind. A forked child that
// exits has none of the tools' threads and leaves them alone (it shares their connections with its
// parent).
void EndSharedWebToolsAtExit() {
  if (getpid() == sharedOwner) TerminateSharedWebTools();
}
}  // namespace

void TerminateSharedWebTools() {
  std::lock_guard<std::mutex> lock(sharedCreation);
  if (shared != nullptr) shared->Terminate();
}

zkwebtools::ZkWebTools& GetSharedWebTools() {
  std::lock_guard<std::mutex> lock(sharedCreation);
  if (shared == nullptr) shared = new zkwebtools::ZkWebTools;
  // Tools that were terminated are initialized again in the same object, so references handed out
  // earlier stay valid. When initialization fails the object is still returned, and the next call
  // tries again.
  if (shared->IsInitialized()) return *shared;
  const int32_t started = shared->Initialize(zkwebtools::ZkWebTools::CreationSettings());
  // sharedOwner is set once, at the first successful start, so the exit handler is registered a
  // single time even if the tools are later restarted.
  if (started == zkwebtools::kResultOk && sharedOwner == 0) {
    sharedOwner = getpid();
    std::atexit(EndSharedWebToolsAtExit);
  }
  return *shared;
}

BaseServiceManager::BaseServiceManager(const std::string& serviceName, const std::string& clientId,
                                       int32_t maxConnections)
    : baseUrlTime_(GetMonotonicSeconds()),
      webTools_(GetSharedWebTools()),
      clientId_(clientId),
      maxConnections_(maxConnections < 1 ? 1 : maxConnections),
      serviceName_(serviceName) {
  // Both arrays get their full size here and are not resized later; growing and shrinking the pool
  // just moves connectionCount_. A maximum below 1 has been raised to 1, so slot 0 exists.
  connections_.resize(static_cast<size_t>(maxConnections_));
  running_.assign(static_cast<size_t>(maxConnections_), nullptr);
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = GetServiceCaBundle();
  settings.deadlineMs = GetRequestDeadlineMs();
  connections_[0] = webTools_.CreateUrlConnection(settings);
}

BaseServiceManager::~BaseServiceManager() {
  zkwebtools::MutexLock lock(lock_);
  for (int32_t slot = 0; slot < connectionCount_; ++slot) {
    // Waiters are woken before their transfers are torn down, and the slot's reference is dropped
    // after the request has been marked finished.
    if (ServiceRequest* request = running_[slot]) {
      running_[slot] = nullptr;
      FinishCancelled(request);
      request->Release();
    }
    if (connections_[slot].IsHandleValid()) connections_[slot].CancelRequest();
    connections_[slot].Release();
  }
  while (!queue_.empty()) {
    ServiceRequest* request = queue_.front();
    queue_.pop_front();
    FinishCancelled(request);
    request->Release();
  }
}

void BaseServiceManager::SetServerUrl(const std::string& baseUrl) {
  zkwebtools::MutexLock lock(lock_);
  baseUrl_ = baseUrl;
  // A new base URL starts a new relocation period: the count, the flag and the age begin again
  // together, or the next Update could ask for relocation at once.
  requestsStarted_ = 0;
  relocationNeeded_ = false;
  baseUrlTime_ = GetMonotonicSeconds();
}

void BaseServiceManager::ResetIdleState() {
  zkwebtools::MutexLock lock(lock_);
  requestsStarted_ = 0;
  relocationNeeded_ = false;
  baseUrlTime_ = GetMonotonicSeconds();
}

std::string BaseServiceManager::GetServerUrl() {
  zkwebtools::MutexLock lock(lock_);
  return baseUrl_;
}

int32_t BaseServiceManager::GetRequestsStarted() {
  zkwebtools::MutexLock lock(lock_);
  return requestsStarted_;
}

int32_t BaseServiceManager::GetConnectionCount() {
  zkwebtools::MutexLock lock(lock_);
  return connectionCount_;
}

size_t BaseServiceManager::GetQueueLength() {
  zkwebtools::MutexLock lock(lock_);
  return queue_.size();
}

size_t BaseServiceManager::GetRunningCount() {
  zkwebtools::MutexLock lock(lock_);
  size_t running = 0;
  // Scans the whole array, not just the first connectionCount_ slots; the slots beyond that hold
  // null, so they add nothing.
  for (const ServiceRequest* request : running_) running += request != nullptr ? 1 : 0;
  return running;
}

bool BaseServiceManager::IsRelocationNeeded() {
  zkwebtools::MutexLock lock(lock_);
  return relocationNeeded_;
}

// Default hooks that do nothing, for subclasses to override. Update reaches OnServerDate,
// OnConfigResponse and ProcessStreamingConnection while it holds lock_, so an override must not
// wait for another send.
void BaseServiceManager::OnServerDate(const std::string&) {}
std::string BaseServiceManager::GetServerDate() { return std::string(); }
void BaseServiceManager::OnConfigResponse(const std::string&, ServiceRequest*) {}
void BaseServiceManager::ProcessStreamingConnection(zkwebtools::UrlConnection&) {}

void BaseServiceManager::SetMaxBodyBytes(uint32_t bytes) {
  zkwebtools::MutexLock lock(lock_);
  // Running transfers keep their old limit. An idle connection with a different limit fails
  // Matches and is replaced when its slot is next used.
  maxBodyBytes_ = bytes;
}

// ---- Sending

int32_t BaseServiceManager::SendCompleteRequest(ServiceRequest* request, char** body, uint32_t* size) {
  std::string text;
  const int32_t status = Send(request, &text, nullptr);
  // The outputs are cleared first, so an empty answer or a failed allocation leaves null and 0
  // with the status still returned. The buffer comes from malloc, has no terminating zero and is
  // the caller's to free.
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  if (!text.empty() && body != nullptr) {
    *body = static_cast<char*>(std::malloc(text.size()));
    if (*body != nullptr) {
      std::memcpy(*body, text.data(), text.size());
      if (size != nullptr) *size = static_cast<uint32_t>(text.size());
    }
  }
  return status;
}

int32_t BaseServiceManager::SendCompleteRequest(ServiceRequest* request, std::string& text) {
  std::string whole;
  bool answered = false;
  const int32_t status = Send(request, &whole, &answered);
  // After a timeout the caller's text keeps its earlier content; otherwise it is replaced, even by
  // an empty answer.
  if (answered) text.assign(whole.c_str());  // up to the first zero byte
  return status;
}

int32_t BaseServiceManager::SendCompleteRequest(ServiceRequest* request) { return Send(request, nullptr, nullptr); }

// Must be called with lock_ held, since it edits the queue and the slots. A queued request is
// finished and released here at once; a running one is just marked, because its transfer still
// uses the slot.
bool BaseServiceManager::Withdraw(ServiceRequest* request) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (*it != request) continue;
    queue_.erase(it);
    FinishCancelled(request);
    request->Release();
    return true;
  }
  for (int32_t slot = 0; slot < connectionCount_; ++slot) {
    if (running_[slot] != request) continue;
    // The slot keeps its reference; the next Update finishes the cancelled transfer.
    request->Lock();
    request->status = kStatusCancelled;
    request->Unlock();
    connections_[slot].CancelRequest();
    return true;
  }
  return false;
}

int32_t BaseServiceManager::Send(ServiceRequest* request, std::string* text, bool* answered) {
  {
    zkwebtools::MutexLock lock(lock_);
    // This extra reference belongs to the queue and later moves to a slot. The one the caller came
    // with is released at the end of this method, so the caller needs another of its own to use
    // the request afterwards.
    request->AddRef();
    queue_.push_back(request);
  }
  const uint32_t limit = request->openEnded ? 0 : GetRequestDeadlineMs();
  const uint64_t deadline = limit == 0 ? 0 : MonotonicMs() + limit;
  bool timedOut = false;
  request->Lock();
  // A wake-up does not prove completion, so the state is tested again and just the remaining time
  // is waited: with a 30000 ms limit and a wake-up after 12000 ms, the next wait is 18000 ms.
  // Since now is below the deadline, that value is at least 1 and cannot be mistaken for the 0
  // used when there is no deadline.
  while (request->state != ServiceRequest::kFinished) {
    if (deadline == 0) {
      request->Wait(0);
      continue;
    }
    const uint64_t now = MonotonicMs();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    request->Wait(static_cast<uint32_t>(deadline - now));
  }
  request->Unlock();

  // The request was unlocked before this lock is taken because Update locks in the order lock_,
  // then request; holding the request here could deadlock the two threads.
  zkwebtools::MutexLock lock(lock_);
  if (timedOut) {
    request->Lock();
    // The answer may have arrived between the end of the wait and getting lock_. In that case it
    // is delivered as a normal result, not thrown away as a timeout.
    const bool finished = request->state == ServiceRequest::kFinished;
    request->Unlock();
    if (!finished) {
      Withdraw(request);
      Log(kLogMajor, "a request of %s passed its deadline and was cancelled", serviceName_.c_str());
    } else {
      timedOut = false;
    }
  }
  request->Lock();
  // Written under lock_, which Update also holds when it reads it. For an open-ended request this
  // is the switch from waking the sender to passing stream data on.
  request->consumed = 1;
  if (text != nullptr && !timedOut) *text = request->response;
  if (answered != nullptr) *answered = !timedOut;
  request->state = ServiceRequest::kTaken;
  // A timeout reports its own code, not the cancelled status that Withdraw has just put in the
  // request.
  const int32_t status = timedOut ? zkwebtools::kErrorTimedOut : request->status;
  request->Unlock();
  request->Release();
  return status;
}

// ---- Update

void BaseServiceManager::Update() {
  zkwebtools::MutexLock lock(lock_);
  // Relocation is flagged when either limit is exceeded, not when it is merely reached. Age counts
  // only if something has been started since the last reset, so an unused service is not flagged
  // for being old.
  if (requestsStarted_ > kRelocateAfterRequests) {
    relocationNeeded_ = true;
  } else if (static_cast<uint64_t>(GetMonotonicSeconds() - baseUrlTime_) > kRelocateAfterSeconds && requestsStarted_ != 0) {
    relocationNeeded_ = true;
  }
  // Finished transfers are handled first so that their slots can take queued requests in the same
  // pass; compaction comes last, when it is known which slots are in use.
  ProcessRunningRequests();
  StartQueuedRequests();
  CompactConnections();
}

void BaseServiceManager::ProcessRunningRequests() {
  for (int32_t slot = 0; slot < connectionCount_; ++slot) {
    ServiceRequest* request = running_[slot];
    if (request == nullptr) continue;
    zkwebtools::UrlConnection& connection = connections_[slot];
    if (request->IsCancelled()) connection.CancelRequest();
    const int state = GetConnectionState(connection);
    if (state == 2 || state == 3) {
      // A stream that ended, by failure or by the server's close, is reported to its owner.
      if (request->openEnded) ProcessStreamingConnection(connection);
      // Finishing wakes the sender, which may drop its reference right away. The slot's reference
      // keeps the request alive until the finish time is written, so Release has to stay last.
      ProcessFinishedConnection(connection, request);
      request->finishTimeMs = MonotonicMs();
      running_[slot] = nullptr;
      request->Release();
    } else if (state == 1 && request->openEnded) {
      // A stream that is up has no end to wait for, so its sender is released with status 0 while
      // the transfer goes on in the slot. The kTaken test keeps a request already collected from
      // being set back to finished.
      if (request->consumed == 0) {
        request->Lock();
        if (request->state != ServiceRequest::kTaken) {
          request->state = ServiceRequest::kFinished;
          request->status = 0;
          request->Signal();
        }
        request->Unlock();
      } else {
        ProcessStreamingConnection(connection);
      }
    }
  }
}

// Returns the front request without removing it, after finishing and dropping cancelled ones ahead
// of it. StartInSlot pops it once the start has worked.
ServiceRequest* BaseServiceManager::NextLiveRequest() {
  while (!queue_.empty()) {
    ServiceRequest* request = queue_.front();
    if (!request->IsCancelled()) return request;
    queue_.pop_front();
    FinishCancelled(request);
    request->Release();
  }
  return nullptr;
}

bool BaseServiceManager::Matches(const zkwebtools::UrlConnection& connection, const ServiceRequest* request) const {
  zkwebtools::UrlConnection::CreationSettings settings;
  // A connection whose settings cannot be read counts as a mismatch and gets replaced, which also
  // covers a slot without a valid connection.
  if (connection.GetCreationSettings(settings) != 0) return false;
  return settings.followRedirects == (request->connectionOption != 0) &&
         (connection.IsEventStream() != 0) == (request->openEnded != 0) && settings.maxBodyBytes == maxBodyBytes_ &&
         settings.deadlineMs == TransferDeadlineMs(request);
}

// The transfer ends by itself at the request's deadline (a stall or a trickle reports 0x80000008,
// as the waiter's own deadline does); a stream stays open for as long as the server keeps it.
uint32_t BaseServiceManager::TransferDeadlineMs(const ServiceRequest* request) {
  return request->openEnded ? 0 : GetRequestDeadlineMs();
}

zkwebtools::UrlConnection BaseServiceManager::MakeConnection(const ServiceRequest* request) {
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.deadlineMs = TransferDeadlineMs(request);
  settings.followRedirects = request->connectionOption != 0;
  settings.eventStream = request->openEnded != 0;
  settings.maxBodyBytes = maxBodyBytes_;
  settings.caBundlePath = GetServiceCaBundle();
  if (request->openEnded) {
    settings.connectTimeoutSeconds = static_cast<int32_t>(0xFFFFFFFFu);
    settings.stallLimit = static_cast<int32_t>(0xFFFFFFFFu);
  }
  return webTools_.CreateUrlConnection(settings);
}

bool BaseServiceManager::StartInSlot(size_t slot, ServiceRequest* request) {
  if (!Matches(connections_[slot], request)) {
    connections_[slot].Release();
    connections_[slot] = MakeConnection(request);
  }
  // On failure nothing has been popped, so the request stays first in the queue and a later Update
  // tries it again. The pop below relies on the request being the queue's front.
  if (StartRequest(connections_[slot], request) != 1) return false;
  request->startTimeMs = MonotonicMs();
  running_[slot] = request;
  queue_.pop_front();  // the queue's reference moves to the slot
  return true;
}

void BaseServiceManager::StartQueuedRequests() {
  // Idle slots are filled before new ones are opened. With a maximum of 4, one busy slot and three
  // queued requests, this loop starts nothing and the next one opens slots 1, 2 and 3.
  for (int32_t slot = 0; slot < connectionCount_ && !queue_.empty(); ++slot) {
    if (running_[slot] != nullptr) continue;
    ServiceRequest* request = NextLiveRequest();
    if (request == nullptr) return;
    if (!StartInSlot(static_cast<size_t>(slot), request)) return;
  }
  while (!queue_.empty() && connectionCount_ < maxConnections_) {
    ServiceRequest* request = NextLiveRequest();
    if (request == nullptr) return;
    // The slot is counted before the start is tried. If the start fails, the slot stays empty and
    // CompactConnections releases it at the end of the same Update.
    const size_t slot = static_cast<size_t>(connectionCount_++);
    connections_[slot] = MakeConnection(request);
    running_[slot] = nullptr;
    if (!StartInSlot(slot, request)) return;
  }
}

// Moves busy slots to the front so that the first connectionCount_ entries are the ones in use.
// With A, empty, C, slot 2 is swapped into slot 1, kept becomes 2 and slot 2 is released.
// Connection and request must be swapped together, or an answer would go to the wrong request.
void BaseServiceManager::CompactConnections() {
  int32_t kept = 0;
  for (int32_t slot = 0; slot < connectionCount_; ++slot) {
    if (running_[slot] == nullptr) continue;
    if (slot != kept) {
      std::swap(connections_[slot], connections_[kept]);
      std::swap(running_[slot], running_[kept]);
    }
    ++kept;
  }
  // Slot 0 survives even when nothing runs, so the next matching request can reuse its connection.
  const int32_t keep = kept == 0 ? 1 : kept;
  for (int32_t slot = keep; slot < connectionCount_; ++slot) connections_[slot].Release();
  connectionCount_ = keep;
}

int BaseServiceManager::StartRequest(zkwebtools::UrlConnection& connection, ServiceRequest* request) {
  // An unusable connection is replaced once; if the new one is not ready either, 0 leaves the
  // request queued.
  if (!connection.IsHandleValid() || !connection.IsReadyForRequest()) {
    connection.Release();
    connection = MakeConnection(request);
    if (!connection.IsHandleValid() || !connection.IsReadyForRequest()) return 0;
  }
  zkwebtools::UrlRequest http = webTools_.CreateUrlRequest();
  if (!http.IsHandleValid()) return 0;
  static constexpr int32_t kLibraryMethods[] = {zkwebtools::UrlRequest::kMethodGet, zkwebtools::UrlRequest::kMethodPost,
                                                zkwebtools::UrlRequest::kMethodDelete,
                                                zkwebtools::UrlRequest::kMethodHead};
  // The request's method number is the index into the table above, so its order must be kept;
  // numbers from 4 up leave the library's default method.
  if (request->method < 4) http.SetMethod(kLibraryMethods[request->method]);
  for (const auto& [name, value] : request->requestHeaders) http.AddHeader(name, value);
  // The base URL is applied at the start, not when queueing, so a request still waiting goes to
  // the URL most recently given to SetServerUrl.
  http.SetUrl(request->GetUrl(baseUrl_), 0);
  if (!request->query.empty()) http.SetData(request->query);
  connection.StartRequest(http);
  ++requestsStarted_;
  http.Release();
  request->Lock();
  request->state = ServiceRequest::kStarted;
  request->Unlock();
  return 1;
}

// Gives 1 for running, 2 for finished and 3 for failed; an invalid handle counts as failed, so its
// request is finished and not left in the slot.
int BaseServiceManager::GetConnectionState(const zkwebtools::UrlConnection& connection) {
  if (!connection.IsHandleValid()) return 3;
  // Running first, so that a transfer ending between the two questions reads as failed, not as finished.
  if (connection.IsRunning() == 1) return 1;
  return connection.HasFailed() == 1 ? 3 : 2;
}

void BaseServiceManager::ProcessFinishedConnection(zkwebtools::UrlConnection& connection, ServiceRequest* request) {
  request->Lock();
  // A status set by Withdraw or CancelRunning wins over whatever the transfer produced: the answer
  // is not read and the text becomes "606".
  const bool cancelled = request->status == kStatusCancelled;
  if (cancelled) request->response = "606";
  request->Unlock();
  std::string body;
  if (!cancelled) {
    zkwebtools::UrlResponse response = connection.GetUrlResponse();
    const void* data = nullptr;
    unsigned size = 0;
    if (response.IsHandleValid() && response.GetData(data, size) == 0 && data != nullptr) {
      body.assign(static_cast<const char*>(data), size);
    }
    if (request->WantsRawResponse()) request->StoreRawResponse(body.c_str());
    request->Lock();
    if (connection.HasFailed()) {
      request->status = connection.GetLastError();
    } else if (response.IsHandleValid() && response.HasResponse()) {
      // Fills in just the headers whose names the request listed beforehand; a header missing from
      // the answer keeps the value it had.
      for (auto& [name, value] : request->responseHeaders) {
        if (const char* found = response.GetHeaderField(name.c_str())) value = found;
      }
      const int32_t code = response.GetResponseCode();
      if (response.IsHTTPError()) {
        // An HTTP error appends its code to the text instead of storing the body, so a 404 with an
        // empty response gives status 404 and "404".
        request->status = code;
        request->response += std::to_string(code);
      } else {
        const char* date = response.GetHeaderField("Date");
        const std::string dateText = date == nullptr ? std::string() : std::string(date);
        request->httpStatus = code;
        // 200 and 202 become status 0, while another non-error code such as 201 is returned as it
        // is; httpStatus keeps the real code in both cases.
        request->status = code == 200 || code == 202 ? 0 : code;
        request->response = body;
        // The request is unlocked around the hook so that an override can lock it or take its time
        // without blocking the sender on this lock.
        request->Unlock();
        if (date != nullptr) OnServerDate(dateText);
        request->Lock();
      }
      request->finishTimeMs = MonotonicMs();
    }
    request->Unlock();
    response.Release();
    // Runs before the request is marked finished, so the configuration has been handled by the
    // time the sender wakes. It is also called after a failed transfer, but not after a cancelled
    // one.
    if (request->operationCode == kConfigOperationCode) OnConfigResponse(body.c_str(), request);
  }
  request->Lock();
  // Set last, because the sender reads status, text and headers as soon as it sees this state.
  request->state = ServiceRequest::kFinished;
  request->Signal();
  request->Unlock();
}

// ---- Cancelling

void BaseServiceManager::FailQueued(int32_t operationCode, bool all) {
  // Rebuilds the queue so that the surviving requests keep their order; lock_ must be held by the
  // caller.
  std::deque<ServiceRequest*> kept;
  for (ServiceRequest* request : queue_) {
    if (all || request->operationCode == operationCode) {
      FinishCancelled(request);
      request->Release();
    } else {
      kept.push_back(request);
    }
  }
  queue_.swap(kept);
}

void BaseServiceManager::CancelRunning(int32_t operationCode, bool all) {
  for (int32_t slot = 0; slot < connectionCount_; ++slot) {
    ServiceRequest* request = running_[slot];
    if (request == nullptr || !(all || request->operationCode == operationCode)) continue;
    request->Lock();
    // The mark must precede the cancel: the next Update reads it to report 606 instead of a
    // transfer error, and frees the slot then.
    request->status = kStatusCancelled;
    request->Unlock();
    connections_[slot].CancelRequest();
  }
}

int32_t BaseServiceManager::CancelRequest(int32_t operationCode) {
  zkwebtools::MutexLock lock(lock_);
  FailQueued(operationCode, false);
  CancelRunning(operationCode, false);
  return 0;
}

int32_t BaseServiceManager::CancelAllRequests(int32_t mode) {
  zkwebtools::MutexLock lock(lock_);
  // Mode 1 fails the queue as well as the running transfers, mode 0 leaves queued requests to
  // start later, and other values change nothing; the result is 0 in each case.
  if (mode == 1) FailQueued(0, true);
  if (mode == 0 || mode == 1) CancelRunning(0, true);
  return 0;
}

// ---- Helpers

int32_t BaseServiceManager::ParseJsonResponse(const char* data, uint32_t size, std::vector<BaseJsonServiceResponse>& out,
                                              int32_t itemType, bool strict) {
  // A missing body gives -22 and text that cannot be parsed -12; in both cases the caller's list
  // is left as it was.
  if (data == nullptr) return -22;
  Json::Value parsed;
  if (strict) {
    if (!ParseStrictJson(data, size, parsed)) return -12;
  } else {
    zkwebtools::JsonReader reader;
    if (reader.parse(std::string(data, size)) != 0) return -12;
    parsed = reader.GetValue();
  }
  const Json::Value& root = parsed;
  // Items are appended after those already in the list: an array of three adds three, a single
  // object adds one. A null root can only come from the lenient reader, since the strict one
  // accepts just arrays and objects.
  if (root.isArray()) {
    out.reserve(out.size() + root.size());
    for (const Json::Value& element : root) out.emplace_back(element, itemType);
  } else if (!root.isNull()) {
    // A null answer holds no item.
    out.emplace_back(root, itemType);
  }
  return 0;
}

void BaseServiceManager::AppendEncodedParams(std::string& query, const std::string& key, const std::string& value) {
  if (key.empty() || value.empty()) return;
  std::string encoded;
  zkwebtools::UrlEncode(value, encoded);
  // The key is added as given and just the value is encoded, so the key must bring its own
  // separators, as in "&name=". An empty value drops the whole parameter.
  query += key;
  query += encoded;
}

void BaseServiceManager::AppendEncodedParams(std::string& query, const std::string& key, int32_t value, bool allowZero) {
  // Negative numbers count as not given, and zero is sent only on request: -1 adds nothing, 0 with
  // allowZero adds the key and "0".
  if (key.empty() || value < 0 || (value == 0 && !allowZero)) return;
  AppendEncodedParams(query, key, std::to_string(value));
}

void BaseServiceManager::AppendEncodedParams(std::string& query, const std::string& key, uint32_t value, bool allowZero) {
  // Has no negative case, so large values such as 4294967295 are sent in full, where the signed
  // form would have dropped them as -1.
  if (key.empty() || (value == 0 && !allowZero)) return;
  AppendEncodedParams(query, key, std::to_string(value));
}

const char* BaseServiceManager::GetCredentialTypeName(int32_t type) {
  // The upper bound follows the table's size, so a name added at its end is accepted without a
  // change here; with 22 names, 22 and -1 both give an empty string.
  if (type < 0 || type >= static_cast<int32_t>(sizeof kCredentialNames / sizeof kCredentialNames[0])) return "";
  return kCredentialNames[type];
}

}  // namespace ostrum
