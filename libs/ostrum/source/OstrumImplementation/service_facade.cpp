#include "libs/ostrum/source/OstrumImplementation/service_facade.h"

#include <cstdlib>
#include <cstring>

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {

// ---- The service frame

std::shared_ptr<BaseServiceManager> ServiceFacade::ServiceObject() const { return facade::Client().GetService(index_); }

int32_t ServiceFacade::Locate(std::string& url) {
  return facade::Client().GetServiceUrl(locatorName_, &url, 0, nullptr, nullptr);
}

int32_t ServiceFacade::StartService() {
  if (!facade::Initialized()) return kErrorNotInitialized;
  Ostrum& client = facade::Client();
  // The creation lock, not the slot's: the client's update takes the slot's lock on its way to
  // the locator, which answers the locate this waits for.
  zkwebtools::MutexLock creation(client.GetCreationLock(index_));
  if (client.GetService(index_) != nullptr) return 0;
  std::string url;
  const int32_t located = Locate(url);
  {
    zkwebtools::MutexLock slot(*this);
    if (located == 0) client.SetService(index_, MakeService(url, client.GetClientId()));
  }
  return client.GetService(index_) != nullptr ? 0 : kErrorServiceNotLocated;
}

int32_t ServiceFacade::Authorize(int32_t accountType, const std::string& scope) {
  if (!facade::Initialized()) return kErrorNotInitialized;
  const int32_t started = StartService();
  if (started != 0) return started;
  return facade::Client().Authorize(scope, accountType, 0, nullptr, nullptr);
}

int32_t ServiceFacade::Authorize(OstrumRequest& request) {
  if (!facade::Initialized()) return facade::Store(request, kErrorNotInitialized);
  const int32_t started = StartService();
  if (started != 0) return started;
  OstrumRequest copy(request);
  return facade::Client().Authorize(copy);
}

int32_t ServiceFacade::GetAccessToken(OstrumRequest& request, const std::string& scope, std::string& token) {
  if (!facade::Initialized()) return facade::Store(request, kErrorNotInitialized);
  token = request.GetTolvekToken();
  if (!token.empty()) {
    const int32_t started = StartService();
    return started != 0 ? facade::Store(request, started) : 0;
  }
  if (request.ValidateMandatoryParam("accountType", Json::intValue) != 0) return request.GetResponseCode();
  const int32_t accountType = facade::Int(request, "accountType");
  request["scope"] = scope;
  const int32_t authorized = Authorize(request);
  if (authorized != 0) return authorized;
  token = facade::Client().GetTolvekToken(accountType);
  return 0;
}

int32_t ServiceFacade::GetAccessToken(OstrumRequest& request, std::initializer_list<const char*> scopes,
                                      std::string& token) {
  for (const char* scope : scopes) {
    const int32_t result = GetAccessToken(request, scope, token);
    if (result != 0) return result;
  }
  return 0;
}

int32_t ServiceFacade::AuthorizeScopes(int32_t accountType, std::initializer_list<const char*> scopes,
                                       std::string& token) {
  for (const char* scope : scopes) {
    const int32_t result = Authorize(accountType, scope);
    if (result != 0) return result;
  }
  token = facade::Client().GetTolvekToken(accountType);
  return 0;
}

int32_t ServiceFacade::CancelAllRequests(int32_t mode) {
  if (!facade::Initialized()) return kErrorNotInitialized;
  Ostrum& client = facade::Client();
  bool exists = false;
  {
    zkwebtools::MutexLock slot(*this);
    exists = client.GetServiceLocked(index_) != nullptr;
  }
  // The dropped calls' callbacks run outside the slot's lock: one may start another call.
  if (exists && mode == 1) ServiceThreadPool::GetInstance()->CancelRequests(range_);
  zkwebtools::MutexLock slot(*this);
  if (BaseServiceManager* service = client.GetServiceLocked(index_)) return service->CancelAllRequests(mode);
  if (std::shared_ptr<Tessary> locator = client.GetTessary()) locator->CancelRequest(locateCode_);
  return 0;
}

// ---- The shared steps

namespace facade {

Ostrum& Client() { return *Ostrum::GetInstance(); }
bool Initialized() { return Ostrum::IsInitialized() == 1; }

int32_t Store(OstrumRequest& request, int32_t result) {
  request.SetResponseCode(result);
  return result;
}

std::string CurrentToken(int32_t accountType) { return Client().GetTolvekToken(accountType); }

bool CheckRequest(OstrumRequest& request, std::initializer_list<Param> params, int32_t& result) {
  if (!Initialized()) {
    result = Store(request, kErrorNotInitialized);
    return true;
  }
  for (const Param& param : params) {
    if (param.mandatory) {
      request.ValidateMandatoryParam(param.name, param.type);
    } else {
      request.ValidateOptionalParam(param.name, param.type);
    }
  }
  if (request.IsValid() == 0) {
    result = request.GetResponseCode();
    return true;
  }
  return false;
}

bool QueueRequest(OstrumRequest& request, int32_t operationCode, int32_t& result) {
  if (request.IsAsyncOperation() != 1) return false;
  request.SetOperationCode(operationCode);
  result = Client().AddAsyncRequest(request);
  return true;
}

bool Prelude(OstrumRequest& request, int32_t operationCode, std::initializer_list<Param> params, int32_t& result) {
  return CheckRequest(request, params, result) || QueueRequest(request, operationCode, result);
}

bool Present(const OstrumRequest& request, const char* name) { return !request.GetInputValue(name).isNull(); }

std::string Text(const OstrumRequest& request, const char* name) {
  const Json::Value value = request.GetInputValue(name);
  return value.isString() ? value.asString() : std::string();
}

int32_t Int(const OstrumRequest& request, const char* name, int32_t absent) {
  const Json::Value value = request.GetInputValue(name);
  return value.isInt() ? value.asInt() : absent;
}

uint32_t Uint(const OstrumRequest& request, const char* name, uint32_t absent) {
  const Json::Value value = request.GetInputValue(name);
  return value.isUInt() ? value.asUInt() : absent;
}

bool Bool(const OstrumRequest& request, const char* name, bool absent) {
  const Json::Value value = request.GetInputValue(name);
  return value.isBool() ? value.asBool() : absent;
}

namespace {
const Json::Value* Find(const AsyncRequestImpl& call, const char* name) {
  return call.params.find(name, name + std::strlen(name));
}
}  // namespace

std::string QueuedText(const AsyncRequestImpl& call, const char* name) {
  const Json::Value* value = Find(call, name);
  return value != nullptr && value->isString() ? value->asString() : std::string();
}

int32_t QueuedInt(const AsyncRequestImpl& call, const char* name) {
  const Json::Value* value = Find(call, name);
  return value != nullptr && value->isInt() ? value->asInt() : 0;
}

uint32_t QueuedUint(const AsyncRequestImpl& call, const char* name) {
  const Json::Value* value = Find(call, name);
  return value != nullptr && value->isUInt() ? value->asUInt() : 0;
}

bool QueuedBool(const AsyncRequestImpl& call, const char* name) {
  const Json::Value* value = Find(call, name);
  return value != nullptr && value->isBool() && value->asBool();
}

AsyncRequestImpl* NewCall(int32_t operationCode, Callback callback, void* userData) {
  auto* call = new AsyncRequestImpl(operationCode, callback, userData);
  call->params = Json::Value(Json::objectValue);
  return call;
}

int32_t Queue(AsyncRequestImpl* call) { return ServiceThreadPool::GetInstance()->AddAsyncRequest(call); }

void StoreRaw(OstrumRequest& request, char* body, int32_t size) {
  const int32_t length = body != nullptr ? size : 0;
  request.SetResponse(body != nullptr ? static_cast<const void*>(body) : static_cast<const void*>(""), &length);
  std::free(body);
}

int32_t StoreList(OstrumRequest& request, int32_t exchange, char* body, int32_t size, int32_t itemType) {
  std::vector<BaseJsonServiceResponse> items;
  int32_t result = exchange;
  if (exchange == 0) {
    result = BaseServiceManager::ParseJsonResponse(body, static_cast<uint32_t>(size), items, itemType, true);
    if (result != 0) items.clear();
  }
  std::free(body);
  request.SetResponse(items);
  return result;
}

int32_t AppendList(std::vector<BaseJsonServiceResponse>* out, int32_t exchange, char* body, int32_t size,
                   int32_t itemType, bool reportParse) {
  int32_t result = exchange;
  if (exchange == 0 && out != nullptr) {
    std::vector<BaseJsonServiceResponse> items;
    const int32_t parsed = BaseServiceManager::ParseJsonResponse(body, static_cast<uint32_t>(size), items, itemType, true);
    if (parsed == 0) out->insert(out->end(), items.begin(), items.end());
    if (reportParse) result = parsed;
  }
  std::free(body);
  return result;
}

}  // namespace facade
}  // namespace ostrum
