#include <cstring>

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

// Parameters of queued calls are read without ever failing: a text that is missing or of
// another type reads as empty, an integer as 0. A C text must be present as a text.
std::string ReadText(const Json::Value& params, const char* name) {
  const Json::Value* value = params.find(name, name + std::strlen(name));
  return value != nullptr && value->isString() ? value->asString() : std::string();
}

int32_t ReadInt(const Json::Value& params, const char* name) {
  const Json::Value* value = params.find(name, name + std::strlen(name));
  if (value == nullptr) return 0;
  if (value->isInt()) return value->asInt();
  if (value->isBool()) return value->asBool() ? 1 : 0;
  return 0;
}

bool ReadCText(const Json::Value& params, const char* name, std::string& out) {
  const Json::Value* value = params.find(name, name + std::strlen(name));
  if (value == nullptr || !value->isString()) return false;
  out = value->asString();
  return true;
}

}  // namespace

int32_t Ostrum::AddAsyncRequest(OstrumRequest& request) { return m_pool->AddRequest(new OstrumRequest(request)); }

void Ostrum::RunCallback(OstrumRequest& request) { request.RunCallback(); }

int32_t Ostrum::GetServerTimeStamp(int32_t* out, int async, Callback callback, void* userData) {
  return m_tessary->GetServerTimeStamp(out, async, callback, userData);
}
int32_t Ostrum::GetServerTimeStamp(OstrumRequest& request) { return m_tessary->GetServerTimeStamp(request); }
int32_t Ostrum::GetServiceUrl(const std::string& name, std::string* out, int async, Callback callback, void* userData) {
  return m_tessary->GetServiceUrl(name, out, async, callback, userData);
}
int32_t Ostrum::GetServiceUrl(int32_t accountType, const std::string& name, std::string* out, int async,
                              Callback callback, void* userData) {
  return m_tessary->GetServiceUrl(accountType, name, out, async, callback, userData);
}
int32_t Ostrum::GetServiceUrl(OstrumRequest& request) { return m_tessary->GetServiceUrl(request); }

void Ostrum::ProcessAsyncRequest(ThreadManager*, ThreadManager::Job& job) {
  AsyncRequestImpl& call = *job.call;
  Ostrum* client = Ostrum::GetInstance();
  std::string response;
  int32_t result = kResultNoOperation;
  const Json::Value& params = call.params;
  switch (call.operationCode) {
    case kOperationInitialize:
      result = client->Initialize(ReadText(params, "clientID"), &response, 0, nullptr, nullptr);
      break;
    case kOperationInitializeDataCenter:
      result = client->Initialize(ReadText(params, "clientID"), ReadText(params, "dataCenterName"),
                                  ReadText(params, "dataCenterCountry"), &response, 0, nullptr, nullptr);
      break;
    case kLocateServerTime:
      result = client->GetServerTimeStamp(static_cast<int32_t*>(call.firstPointer), 0, nullptr, nullptr);
      break;
    case kLocateServiceUrl:
    case kLocateServiceUrlForAccount: {
      std::string name;
      if (!ReadCText(params, "serviceName", name)) {
        result = kErrorInvalidParameter;
        break;
      }
      const bool forAccount = call.operationCode == kLocateServiceUrlForAccount;
      // The callback receives the locate code and, on success, the located URL.
      call.operationCode = Tessary::GetLocateOperationCode(name);
      std::string url;
      result = forAccount ? client->GetServiceUrl(ReadInt(params, "accountType"), name, &url, 0, nullptr, nullptr)
                          : client->GetServiceUrl(name, &url, 0, nullptr, nullptr);
      if (result == 0) {
        if (call.firstPointer != nullptr) *static_cast<std::string*>(call.firstPointer) = url;
        response = url;
      }
      break;
    }
    default:
      break;
  }
  call.InvokeCallback(response, result);
}

void Ostrum::ProcessRequestObject(ThreadManager*, ThreadManager::Job& job) {
  OstrumRequest& request = *job.request;
  request.SetAsyncOperation(false);
  Ostrum* client = Ostrum::GetInstance();
  int32_t result = kResultNoOperation;
  switch (request.GetOperationCode()) {
    case kClientConfigOfRequest:
      result = client->GetTessaryApi().GetClientConfig(request);
      break;
    case kLocateServerTime:
      result = client->GetServerTimeStamp(request);
      break;
    case kLocateServiceUrl:
      result = client->GetServiceUrl(request);
      break;
    case kOperationAssignGlobalId:
      result = client->GetGlobalDeviceIdApi().AssignGlobalId(request);
      break;
    case kOperationUpdateDeviceId:
      result = client->GetGlobalDeviceIdApi().UpdateDeviceId(request);
      break;
    case kOperationGetDeviceId:
      result = client->GetGlobalDeviceIdApi().GetDeviceId(request);
      break;
    case kOperationGetGlobalId:
      result = client->GetGlobalDeviceIdApi().GetGlobalId(request);
      break;
    default:
      break;
  }
  request.SetResponseCode(result);
  client->RunCallback(request);
}

}  // namespace ostrum
