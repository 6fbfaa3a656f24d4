#include "libs/ostrum/source/service_request.h"

#include <atomic>
#include <cstdio>

namespace ostrum {
namespace {
std::atomic<uint64_t> nextRecord{1};
}

ServiceRequest::ServiceRequest(const OstrumRequest* requestObject) {
  char text[64];
  if (requestObject != nullptr) {
    request = new OstrumRequest(*requestObject);
    std::snprintf(text, sizeof text, "%lld_%p", static_cast<long long>(request->GetSerial()),
                  request->GetBodyAddress());
  } else {
    std::snprintf(text, sizeof text, "%p_%llu", static_cast<void*>(this),
                  static_cast<unsigned long long>(nextRecord.fetch_add(1)));
  }
  identifier = text;
}

ServiceRequest::~ServiceRequest() { delete request; }

void ServiceRequest::AddRef() {
  zkwebtools::MutexLock guard(referenceLock_);
  ++refCount_;
}

void ServiceRequest::Release() {
  bool last;
  {
    zkwebtools::MutexLock guard(referenceLock_);
    last = refCount_-- <= 1;
  }
  if (last) delete this;
}

int32_t ServiceRequest::GetReferenceCount() const {
  zkwebtools::MutexLock guard(referenceLock_);
  return refCount_;
}

std::string ServiceRequest::GetUrl(const std::string& host) const {
  if (!url.empty()) return url;
  return scheme + host + path;
}

int ServiceRequest::IsCancelled() const { return request != nullptr ? request->IsCancelled() : 0; }
bool ServiceRequest::WantsRawResponse() const { return request != nullptr && request->WantsRawResponse(); }
void ServiceRequest::StoreRawResponse(const std::string& body) {
  if (request != nullptr) request->StoreRawResponse(body);
}

}  // namespace ostrum
