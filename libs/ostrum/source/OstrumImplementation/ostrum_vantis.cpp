#include "libs/ostrum/source/OstrumImplementation/ostrum_vantis.h"

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

using namespace facade;

constexpr char kAlertScope[] = "alert";
constexpr char kLocatorName[] = "alert";
constexpr int32_t kLocateAlertCode = 3017;
constexpr int32_t kAlertRange = 7000;

}  // namespace

Ostrum_Vantis::Ostrum_Vantis() : ServiceFacade(kAlertIndex, kLocatorName, kAlertRange, kLocateAlertCode) {}

int32_t Ostrum_Vantis::ResetService() {
  Ostrum& client = Client();
  std::shared_ptr<BaseServiceManager> last;
  zkwebtools::MutexLock stream(streamLock_);
  zkwebtools::MutexLock slot(*this);
  last = client.TakeServiceLocked(Index());
  // The object goes here, under both locks, unless a thread inside one of its calls still holds
  // it; that one frees it when done (the stream request itself holds the stream lock).
  last.reset();
  return 0;
}

int32_t Ostrum_Vantis::StartService(int32_t accountType) {
  if (!Initialized()) return kErrorNotInitialized;
  Ostrum& client = Client();
  zkwebtools::MutexLock creation(client.GetCreationLock(Index()));
  ResetService();
  std::string url;
  const int32_t located = client.GetServiceUrl(accountType, kLocatorName, &url, 0, nullptr, nullptr);
  {
    zkwebtools::MutexLock slot(*this);
    if (located == 0) client.SetService(Index(), MakeService(url, client.GetClientId()));
  }
  return client.GetService(Index()) != nullptr ? 0 : kErrorServiceNotLocated;
}

int32_t Ostrum_Vantis::Authorize(int32_t accountType, const std::string& scope) {
  if (!Initialized()) return kErrorNotInitialized;
  if (const int32_t started = StartService(accountType)) return started;
  return Client().Authorize(scope, accountType, 0, nullptr, nullptr);
}

int32_t Ostrum_Vantis::Authorize(OstrumRequest& request) {
  if (!Initialized()) return Store(request, kErrorNotInitialized);
  if (request.ValidateMandatoryParam("accountType", Json::intValue) != 0) return request.GetResponseCode();
  if (const int32_t started = StartService(Int(request, "accountType"))) return Store(request, started);
  OstrumRequest copy(request);
  return Client().Authorize(copy);
}

int32_t Ostrum_Vantis::GetAccessToken(OstrumRequest& request, const std::string& scope, std::string& token) {
  if (!Initialized()) return Store(request, kErrorNotInitialized);
  if (request.ValidateMandatoryParam("accountType", Json::intValue) != 0) return request.GetResponseCode();
  const int32_t accountType = Int(request, "accountType");
  token = request.GetTolvekToken();
  if (!token.empty()) {
    const int32_t started = StartService(accountType);
    return started != 0 ? Store(request, started) : 0;
  }
  request["scope"] = scope;
  if (const int32_t authorized = Authorize(request)) return authorized;
  token = Client().GetTolvekToken(accountType);
  return 0;
}

int32_t Ostrum_Vantis::GetAlerts(OstrumRequest& request) {
  int32_t result = 0;
  if (Prelude(request, kOpGetAlerts,
              {{"accountType", Json::intValue, true},
               {"content_type", Json::stringValue, false},
               {"push_method", Json::stringValue, false},
               {"alert_types", Json::stringValue, false}},
              result)) {
    return result;
  }
  if (const int32_t started = StartService(Int(request, "accountType"))) return Store(request, started);
  const std::string contentType = Text(request, "content_type");
  const std::string pushMethod = Text(request, "push_method");
  const std::string alertTypes = Text(request, "alert_types");
  std::string token;
  if (const int32_t tokenResult = GetAccessToken(request, kAlertScope, token)) return Store(request, tokenResult);
  zkwebtools::MutexLock stream(streamLock_);
  std::shared_ptr<Vantis> vantis = Service<Vantis>();
  if (vantis == nullptr) return Store(request, kErrorNoServiceObject);
  return Store(request, vantis->GetAlerts(request.alertCallback, nullptr, token, contentType, pushMethod, alertTypes,
                                          &request));
}

int32_t Ostrum_Vantis::GetAlerts(AlertCallback alertCallback, void* alertUserData, int32_t accountType,
                                 const std::string& contentType, const std::string& pushMethod,
                                 const std::string& alertTypes, bool async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (const int32_t loggedIn = Client().CheckLoggedIn(accountType)) return loggedIn;
  if (async) {
    AsyncRequestImpl* call = NewCall(kOpGetAlerts, callback, userData);
    call->params["accountType"] = accountType;
    call->params["content_type"] = contentType;
    call->params["push_method"] = pushMethod;
    call->params["alert_types"] = alertTypes;
    call->alertCallback = reinterpret_cast<void*>(alertCallback);
    call->alertUserData = alertUserData;
    return Queue(call);
  }
  if (const int32_t authorized = Authorize(accountType, kAlertScope)) return authorized;
  zkwebtools::MutexLock stream(streamLock_);
  std::shared_ptr<Vantis> vantis = Service<Vantis>();
  if (vantis == nullptr) return kErrorNoServiceObject;
  return vantis->GetAlerts(alertCallback, alertUserData, Client().GetTolvekToken(accountType), contentType, pushMethod,
                           alertTypes, nullptr);
}

int32_t Ostrum_Vantis::RunQueuedCall(AsyncRequestImpl& call) {
  if (call.operationCode != kOpGetAlerts) return kResultNoOperation;
  return GetAlerts(reinterpret_cast<AlertCallback>(call.alertCallback), call.alertUserData,
                   QueuedInt(call, "accountType"), QueuedText(call, "content_type"), QueuedText(call, "push_method"),
                   QueuedText(call, "alert_types"), false, nullptr, nullptr);
}

int32_t Ostrum_Vantis::RunRequest(OstrumRequest& request) {
  return request.GetOperationCode() == kOpGetAlerts ? GetAlerts(request) : kResultNoOperation;
}

}  // namespace ostrum
