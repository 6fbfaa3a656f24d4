/*
 * Answers a client's questions to its service locator: service URLs, server time and client
 * configuration. The overloads with plain parameters either queue an AsyncRequestImpl on the
 * thread pool or ask the locator at once, while those taking an OstrumRequest validate it first,
 * then queue it through the client or store the outcome in it. An immediate call holds its own
 * shared reference to the locator for as long as it runs. Cancelling instead works under the lock
 * with a plain pointer.
 */
#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

// The locator's service object, referenced under its index lock and used without it: an
// immediate call waits on the network while the client's thread needs that lock to run the
// locator, and the reference keeps the object alive through a teardown meanwhile.
std::shared_ptr<Tessary> Locator(Ostrum& client, zkwebtools::Mutex&) { return client.GetTessary(); }

}  // namespace

// Only async equal to 1 queues the call; another value, 2 for instance, runs it on the caller's
// thread. When queued, the return value is that of the queueing and not of the lookup.
int32_t Ostrum_Tessary::GetServiceUrl(const std::string& name, std::string* out, int async, Callback callback,
                                      void* userData) {
  if (!Ostrum::IsInitialized()) return kErrorNotInitialized;
  if (async == 1) {
    auto* call = new AsyncRequestImpl(kLocateServiceUrl, callback, userData);
    call->params["serviceName"] = name;
    // The bare pointer is kept for later, so the caller's string has to outlive the queued call.
    call->firstPointer = out;
    return ServiceThreadPool::GetInstance()->AddAsyncRequest(call);
  }
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  // The check at the top does not settle this: the client may be torn down between the two, which
  // leaves no locator to ask.
  if (locator == nullptr) return kErrorNotInitialized;
  std::string url;
  const int32_t result = locator->GetServiceUrl(name, url, nullptr);
  // The lookup fills a local string, so a failed one leaves the caller's text as it was.
  if (result == 0 && out != nullptr) *out = url;
  return result;
}

int32_t Ostrum_Tessary::GetServiceUrl(int32_t accountType, const std::string& name, std::string* out, int async,
                                      Callback callback, void* userData) {
  if (!Ostrum::IsInitialized()) return kErrorNotInitialized;
  if (async == 1) {
    // This form has its own operation code, because the account type is an extra parameter that
    // the plain lookup does not carry.
    auto* call = new AsyncRequestImpl(kLocateServiceUrlForAccount, callback, userData);
    call->params["accountType"] = accountType;
    call->params["serviceName"] = name;
    call->firstPointer = out;
    return ServiceThreadPool::GetInstance()->AddAsyncRequest(call);
  }
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  if (locator == nullptr) return kErrorNotInitialized;
  std::string url;
  const int32_t result = locator->GetServiceUrl(accountType, name, url, nullptr);
  if (result == 0 && out != nullptr) *out = url;
  return result;
}

int32_t Ostrum_Tessary::GetServiceUrl(OstrumRequest& request) {
  if (!Ostrum::IsInitialized()) {
    request.SetResponseCode(kErrorNotInitialized);
    return kErrorNotInitialized;
  }
  // Validation comes before the async branch, so a malformed request is refused here and is not
  // queued. The error returned is the one held by the request.
  if (request.ValidateMandatoryParam("serviceName", Json::stringValue) != 0 ||
      request.ValidateOptionalParam("accountType", Json::intValue) != 0) {
    return request.GetResponseCode();
  }
  if (request.IsAsyncOperation()) {
    // One code covers both forms here, as the account type, if given, stays inside the request.
    request.SetOperationCode(kLocateServiceUrl);
    return client_.AddAsyncRequest(request);
  }
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  if (locator == nullptr) return kErrorNotInitialized;
  const std::string name = request.GetInputValue("serviceName").asString();
  const Json::Value accountType = request.GetInputValue("accountType");
  std::string url;
  // A null JSON value is not an int, so a request without an account type takes the lookup by name
  // alone.
  const int32_t result = accountType.isInt() ? locator->GetServiceUrl(accountType.asInt(), name, url, &request)
                                             : locator->GetServiceUrl(name, url, &request);
  request.SetResponseCode(result);
  request.SetResponse(url);
  return result;
}

int32_t Ostrum_Tessary::GetServerTimeStamp(int32_t* out, int async, Callback callback, void* userData) {
  if (!Ostrum::IsInitialized()) return kErrorNotInitialized;
  if (async == 1) {
    auto* call = new AsyncRequestImpl(kLocateServerTime, callback, userData);
    call->firstPointer = out;
    return ServiceThreadPool::GetInstance()->AddAsyncRequest(call);
  }
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  if (locator == nullptr) return kErrorNotInitialized;
  int32_t time = 0;
  const int32_t result = locator->GetServerTimeStamp(time, nullptr);
  // The test is looser than for URLs: with a result other than kErrorNoLocator the time is written
  // even if the call failed, and it is 0 if the locator left it untouched. Callers must check the
  // result before using it.
  if (out != nullptr && result != kErrorNoLocator) *out = time;
  return result;
}

int32_t Ostrum_Tessary::GetServerTimeStamp(OstrumRequest& request) {
  if (!Ostrum::IsInitialized()) {
    request.SetResponseCode(kErrorNotInitialized);
    return kErrorNotInitialized;
  }
  if (request.IsAsyncOperation()) {
    request.SetOperationCode(kLocateServerTime);
    return client_.AddAsyncRequest(request);
  }
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  if (locator == nullptr) return kErrorNotInitialized;
  int32_t time = 0;
  const int32_t result = locator->GetServerTimeStamp(time, &request);
  request.SetResponseCode(result);
  request.SetResponse(time);
  return result;
}

int32_t Ostrum_Tessary::GetClientConfig(OstrumRequest& request) {
  // Configuration may also be requested while initialisation is still running, unlike URLs and
  // time.
  if (!Ostrum::IsInitialized() && !Ostrum::IsInitializing()) {
    request.SetResponseCode(kErrorNotInitialized);
    return kErrorNotInitialized;
  }
  if (request.ValidateOptionalParam("dataCenter", Json::stringValue) != 0) return request.GetResponseCode();
  if (request.IsAsyncOperation()) {
    request.SetOperationCode(kClientConfigOfRequest);
    return client_.AddAsyncRequest(request);
  }
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  if (locator == nullptr) return kErrorNotInitialized;
  const Json::Value dataCenter = request.GetInputValue("dataCenter");
  std::string url;
  // The type is tested before the conversion, since asString fails on arrays and objects. An empty
  // data center counts as none given.
  const int32_t result = dataCenter.isString() && !dataCenter.asString().empty()
                             ? locator->GetClientConfig(dataCenter.asString(), url, &request)
                             : locator->GetClientConfig(url, &request);
  request.SetResponseCode(result);
  // The raw body, when kept, stays the response text; else the locator's URL is the result.
  if (!request.WantsRawResponse()) request.SetResponse(url);
  return result;
}

int32_t Ostrum_Tessary::GetCachedServiceUrl(const std::string& name, std::string& out) {
  if (!Ostrum::IsInitialized()) return kErrorNotInitialized;
  const std::shared_ptr<Tessary> locator = Locator(client_, lock);
  return locator == nullptr ? kErrorNotInitialized : locator->GetCachedServiceUrl(name, out);
}

int32_t Ostrum_Tessary::CancelAllRequests(int32_t mode) {
  if (!Ostrum::IsInitialized() && !Ostrum::IsInitializing()) return kErrorNotInitialized;
  zkwebtools::MutexLock guard(lock);
  // The plain pointer holds no reference, so the guard has to cover its last use. Without a
  // locator there is nothing to cancel, and the result is still 0.
  if (Tessary* locator = client_.GetTessaryLocked()) {
    if (mode == 1) ServiceThreadPool::GetInstance()->CancelRequests(3000);
    locator->CancelAllRequests(mode);
  }
  return 0;
}

}  // namespace ostrum
