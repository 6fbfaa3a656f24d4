#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/thread.h"

// One HTTP call of a service: what to send, what came back, and the lock and condition its
// caller waits on. Reference-counted: the caller, the service's queue and a connection slot each
// hold a reference; the last Release destroys it.
namespace ostrum {

class ServiceRequest {
 public:
  enum State : int32_t { kQueued = 0, kStarted = 1, kFinished = 2, kTaken = 4 };
  enum Method : uint32_t { kGet = 0, kPost = 1, kDelete = 2, kHead = 3 };

  ServiceRequest();
  explicit ServiceRequest(const OstrumRequest* request);
  ServiceRequest(const ServiceRequest&) = delete;
  ServiceRequest& operator=(const ServiceRequest&) = delete;

  void AddRef();
  void Release();
  int32_t GetReferenceCount() const;

  void Lock() { lock.Lock(); }
  void Unlock() { lock.Unlock(); }
  // With the lock held; 0 milliseconds waits without limit.
  int32_t Wait(uint32_t milliseconds) { return condition.Wait(milliseconds); }
  void Signal() { condition.Signal(); }

  // The full URL when set, else scheme prefix, base URL and path.
  std::string GetUrl(const std::string& baseUrl) const;
  bool IsCancelled() const;
  bool WantsRawResponse() const;
  void StoreRawResponse(const std::string& text);
  bool HasRequestObject() const { return hasRequestObject; }

  int32_t state = kQueued;
  zkwebtools::Mutex lock;
  zkwebtools::Condition condition{lock};
  uint8_t serviceFlag = 0;
  uint32_t method = kGet;
  uint32_t serviceInteger1 = 0;
  uint32_t serviceInteger2 = 0;
  int32_t status = -1;
  uint32_t operationCode = 0;
  std::string fullUrl;
  std::string schemePrefix;
  std::string path;
  std::string queryOrBody;
  std::string responseText;
  std::string serviceText;
  std::map<std::string, std::string> requestHeaders;
  std::map<std::string, std::string> wantedResponseHeaders;
  uint8_t followRedirects = 1;
  uint8_t eventStream = 0;
  uint8_t resultTaken = 0;
  int32_t httpStatus = 0;
  std::string identifier;
  uint64_t startTimeMs = 0;
  uint64_t finishTimeMs = 0;

 private:
  ~ServiceRequest() = default;

  mutable zkwebtools::Mutex referenceLock_;
  int32_t references_ = 1;
  bool hasRequestObject = false;
  OstrumRequest requestObject_;
};

}  // namespace ostrum
