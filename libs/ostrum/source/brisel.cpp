/*
 * Fetches the player's configuration with one blocking GET and remembers the entity tag that came
 * back. GetConfig builds the path and query, sends a request record through the base class and
 * then reads the tag out of that same record. A tag passed in by the caller makes the request
 * conditional. The remembered tag has its own mutex, which GetLastEtag takes too.
 */
#include "libs/ostrum/source/brisel.h"

#include <cstdlib>

#include "libs/ostrum/source/service_call.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {

namespace {
constexpr char kServiceKey[] = "brisel";
}

Brisel::Brisel(const std::string& host, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetServerUrl(host);
}

Brisel::~Brisel() = default;

int32_t Brisel::GetConfig(char** body, int32_t* size, std::string& etag, const std::string& accessToken,
                          const std::string& profileName, const std::string& clustersSpace,
                          const std::string& selector, const std::string& now, const OstrumRequest* request) {
  std::string path = "/configs/users/me";
  AppendEncodedParams(path, "/", selector);
  std::string query;
  // Each key brings its own punctuation, so the first pair has no "&" and the later ones do.
  AppendEncodedParams(query, "access_token=", accessToken);
  AppendEncodedParams(query, "&profile_name=", profileName);
  AppendEncodedParams(query, "&clusters_space=", clustersSpace);
  AppendEncodedParams(query, "&now=", now);
  ServiceRequest* record = MakeServiceRequest(request, kOpGetConfig, ServiceRequest::kGet, path, query);
  record->responseHeaders["Etag"];
  if (!etag.empty()) record->requestHeaders["If-None-Match"] = etag;
  // The answer's header is read after the send, which consumes the caller's reference.
  record->AddRef();
  char* data = nullptr;
  uint32_t length = 0;
  const int32_t status = SendCompleteRequest(record, &data, &length);
  // The tag is copied under the record's lock, and the extra reference is dropped only after that
  // copy.
  record->Lock();
  const std::string answerTag = record->responseHeaders["Etag"];
  record->Unlock();
  record->Release();
  if (size != nullptr) *size = static_cast<int32_t>(length);
  // Ownership of the block passes to the caller only here; with an empty answer *body is not
  // written, and freeing a null pointer does nothing.
  if (length > 0 && body != nullptr) {
    *body = data;
  } else {
    std::free(data);
  }
  if (status == 0 || status == 304) {
    std::lock_guard<std::mutex> lock(etagMutex_);
    lastEtag_ = answerTag;
    etag = answerTag;
  }
  return status;
}

int32_t Brisel::GetLastEtag(std::string& etag) {
  std::lock_guard<std::mutex> lock(etagMutex_);
  etag = lastEtag_;
  return 0;
}

}  // namespace ostrum
