#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "libs/ostrum/source/condition.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/thread.h"

// One HTTP call of a service: what to send, what came back, and the condition its caller waits
// on. Reference-counted: the waiting caller and the service object each hold a reference; the
// last Release destroys it.
namespace ostrum {

class ServiceRequest {
 public:
  enum State : int32_t { kQueued = 0, kStarted = 1, kFinished = 2, kTaken = 4 };
  enum Method : int32_t { kGet = 0, kPost = 1, kDelete = 2, kHead = 3 };

  // Keeps a copy of the request object (sharing its state) when one is given.
  explicit ServiceRequest(const OstrumRequest* request = nullptr);
  ServiceRequest(const ServiceRequest&) = delete;
  ServiceRequest& operator=(const ServiceRequest&) = delete;

  void AddRef();
  void Release();
  int32_t GetReferenceCount() const;

  void Lock() { condition.Lock(); }
  void Unlock() { condition.Unlock(); }
  // With the lock held; 0 milliseconds waits without limit.
  void Wait(uint32_t milliseconds) {
    if (milliseconds == 0) {
      condition.Wait();
    } else {
      condition.WaitFor(milliseconds);
    }
  }
  void Signal() { condition.Signal(); }

  // `url` when set, else scheme, host and path.
  std::string GetUrl(const std::string& host) const;
  int IsCancelled() const;
  bool WantsRawResponse() const;
  void StoreRawResponse(const std::string& body);
  bool HasRequestObject() const { return request != nullptr; }

  int32_t state = kQueued;
  Condition condition;
  int32_t method = kGet;
  int32_t status = -1;
  int32_t operationCode = 0;
  std::string url;
  std::string scheme;
  std::string path;
  std::string query;
  std::string response;
  std::map<std::string, std::string> requestHeaders;
  // The caller names the answer headers it wants; the service object fills in their values.
  std::map<std::string, std::string> responseHeaders;
  // Follow redirects.
  uint8_t connectionOption = 1;
  // An event stream: no time limits, the caller released as soon as the call runs.
  uint8_t openEnded = 0;
  uint8_t consumed = 0;
  // The HTTP status as it came, beside the result status.
  int32_t httpStatus = 0;
  std::string identifier;
  uint64_t startTimeMs = 0;
  uint64_t finishTimeMs = 0;
  OstrumRequest* request = nullptr;

 private:
  ~ServiceRequest();

  mutable zkwebtools::Mutex referenceLock_;
  int32_t refCount_ = 1;
};

}  // namespace ostrum
