#include "libs/ostrum/source/service_request.h"

#include <cstdio>
#include <ctime>

namespace ostrum {

ServiceRequest::ServiceRequest() {
  char text[64];
  std::snprintf(text, sizeof text, "%p_%d", static_cast<void*>(this), static_cast<int>(std::clock()));
  identifier = text;
}

ServiceRequest::ServiceRequest(const OstrumRequest* request) : ServiceRequest() {
  if (request == nullptr) return;
  hasRequestObject = true;
  requestObject_ = *request;
  char text[64];
  std::snprintf(text, sizeof text, "%lld_%p", static_cast<long long>(request->GetSerial()), request->GetBodyAddress());
  identifier = text;
}

void ServiceRequest::AddRef() {
  zkwebtools::MutexLock guard(referenceLock_);
  ++references_;
}

void ServiceRequest::Release() {
  bool last;
  {
    zkwebtools::MutexLock guard(referenceLock_);
    last = references_-- <= 1;
  }
  if (last) delete this;
}

int32_t ServiceRequest::GetReferenceCount() const {
  zkwebtools::MutexLock guard(referenceLock_);
  return references_;
}

std::string ServiceRequest::GetUrl(const std::string& baseUrl) const {
  if (!fullUrl.empty()) return fullUrl;
  return schemePrefix + baseUrl + path;
}

bool ServiceRequest::IsCancelled() const { return hasRequestObject && requestObject_.IsCancelled(); }
bool ServiceRequest::WantsRawResponse() const { return hasRequestObject && requestObject_.WantsRawResponse(); }
void ServiceRequest::StoreRawResponse(const std::string& text) {
  if (hasRequestObject) requestObject_.StoreRawResponse(text);
}

}  // namespace ostrum
