#include <cstring>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/user_profile.h"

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

// The authentication block: a queued explicit call runs its explicit form with the stored values.
int32_t DispatchTolvekCall(Ostrum_Tolvek& api, AsyncRequestImpl& call) {
  const Json::Value& params = call.params;
  auto text = [&params](const char* name) { return ReadText(params, name); };
  auto number = [&params](const char* name) { return ReadInt(params, name); };
  auto* textOut = static_cast<std::string*>(call.firstPointer);
  std::string discarded;
  std::string& out = textOut != nullptr ? *textOut : discarded;
  ResponseList ignoredList;
  ResponseList& list = call.responseListOutput != nullptr ? *call.responseListOutput : ignoredList;
  switch (call.operationCode) {
    case kOpLogin: {
      static constexpr char kScope[] = "scope";
      const Json::Value* scope = params.find(kScope, kScope + sizeof kScope - 1);
      if (scope != nullptr && !scope->isNull()) {
        return api.Login(number("accountType"), text("username"), text("password"), text("scope"), false, nullptr,
                         nullptr);
      }
      return api.Login(number("accountType"), text("username"), text("password"), false, nullptr, nullptr);
    }
    case kOpAuthorize:
      return api.Authorize(text("serviceName"), number("accountType"), text("device_language"),
                           text("device_country"), false, nullptr, nullptr);
    case kOpRequestAuthorization:
      return api.RequestAuthorization(out, text("scope"), number("accountType"), false, nullptr, nullptr);
    case kOpRequestAuthorizationForCredentials:
      return api.RequestAuthorizationForCredentials(out, text("scope"), number("accountType"), text("username"),
                                                    text("password"), text("device_language"),
                                                    text("device_country"), false, nullptr, nullptr);
    case kOpListDistinctUsers:
      return api.ListDistinctUsers(list, false, nullptr, nullptr);
    case kOpFindCredentialConflicts:
      return api.FindCredentialConflicts(number("accountType1"), number("accountType2"), text("username2"),
                                         text("password2"), list, false, nullptr, nullptr);
    case kOpGetUserInfo:
      return api.GetUserInfo(number("accountType"), text("username"), text("password"), list, false, nullptr,
                             nullptr);
    case kOpAuthenticate:
      return api.Authenticate(text("username"), text("password"), number("credentialType"), false, nullptr, nullptr);
    case kOpRegisterDevice:
      return api.RegisterDevice(number("accountType"), text("model"), text("carrier"), text("country"),
                                text("language"), false, nullptr, nullptr);
    case kOpCreateAccount:
      return api.CreateAccount(text("username"), number("credentialType"), text("password"), text("contact_address"),
                               text("language"), false, nullptr, nullptr);
    case kOpResetPassword:
      return api.ResetPassword(text("username"), number("accountType"), false, nullptr, nullptr);
    case kOpLinkCredential:
      return api.LinkCredential(text("username"), text("password"), number("credential_type"),
                                number("credentialsToLinkTo"), text("if_exists"), false, nullptr, nullptr);
    case kOpUnlinkCredential:
      return api.UnlinkCredential(number("account_type"), number("credential_type"), text("credential_username"),
                                  false, nullptr, nullptr);
    case kOpRequestPermissions:
      return api.RequestPermissions(text("username"), number("accountType"), number("credentialsToLinkTo"),
                                    text("scopes"), false, nullptr, nullptr);
    case kOpEncryptToken:
      return api.EncryptToken(text("token"), text("nonce"), static_cast<char**>(call.firstPointer),
                              static_cast<int32_t*>(call.secondPointer), false, nullptr, nullptr);
    case kOpRefreshToken:
      return api.RefreshToken(out, text("grant_type"), text("refresh_token"), text("scope"), false, nullptr, nullptr);
    case kOpCreateAlias:
      return api.CreateAlias(number("accountType"), out, false, nullptr, nullptr);
    case kOpGetAlias:
      return api.GetAlias(number("accountType"), out, text("alias"), false, nullptr, nullptr);
    default:
      return kResultNoOperation;
  }
}

int32_t DispatchTolvekRequest(Ostrum_Tolvek& api, OstrumRequest& request) {
  switch (request.GetOperationCode()) {
    case kOpLogin: return api.Login(request);
    case kOpAuthorize: return api.Authorize(request);
    case kOpRequestAuthorization: return api.RequestAuthorization(request);
    case kOpAuthenticate: return api.Authenticate(request);
    case kOpRegisterDevice: return api.RegisterDevice(request);
    case kOpCreateAccount: return api.CreateAccount(request);
    case kOpResetPassword: return api.ResetPassword(request);
    case kOpLinkCredential: return api.LinkCredential(request);
    case kOpLinkCredentialAndInvalidateToken: return api.LinkCredentialAndInvalidateToken(request);
    case kOpUnlinkCredential: return api.UnlinkCredential(request);
    case kOpRequestPermissions: return api.RequestPermissions(request);
    case kOpEncryptToken: return api.EncryptToken(request);
    case kOpRefreshToken: return api.RefreshToken(request);
    case kOpCreateAlias: return api.CreateAlias(request);
    case kOpGetAlias: return api.GetAlias(request);
    case kOpRevokeApproval: return api.RevokeApproval(request);
    case kOpChangePassword: return api.ChangePassword(request);
    case kOpCreateTransferCode: return api.CreateTransferCode(request);
    case kOpAuthorizeWithTransferCode: return api.AuthorizeWithTransferCode(request);
    default: return kResultNoOperation;
  }
}


// Storage and messaging: queued explicit calls run their explicit forms with the stored values.
bool Truth(const Json::Value& params, const char* name) {
  const Json::Value* value = params.find(name, name + std::strlen(name));
  if (value == nullptr || value->isNull()) return false;
  if (value->isBool()) return value->asBool();
  if (value->isString()) return !value->asString().empty();
  if (value->isIntegral()) return value->asLargestInt() != 0;
  if (value->isDouble()) return value->asDouble() != 0.0;
  return !value->empty();
}

uint32_t ReadUnsigned(const Json::Value& params, const char* name) {
  const Json::Value* value = params.find(name, name + std::strlen(name));
  return value != nullptr && value->isUInt() ? value->asUInt() : 0;
}

const Json::Value& ReadValue(const Json::Value& params, const char* name) {
  static const Json::Value kNull;
  const Json::Value* value = params.find(name, name + std::strlen(name));
  return value != nullptr ? *value : kNull;
}

int32_t DispatchPellisCall(Ostrum_Pellis& api, AsyncRequestImpl& call) {
  const Json::Value& params = call.params;
  auto text = [&params](const char* name) { return ReadText(params, name); };
  auto number = [&params](const char* name) { return ReadInt(params, name); };
  auto* data = static_cast<char**>(call.firstPointer);
  auto* size = static_cast<int32_t*>(call.secondPointer);
  ResponseList ignoredList;
  ResponseList& list = call.responseListOutput != nullptr ? *call.responseListOutput : ignoredList;
  switch (call.operationCode) {
    case kOpSetData:
      return api.SetData(text("key"), text("data"), number("accountType"), number("forCredentials"),
                         text("forUsername"), number("visibility"), 0, nullptr, nullptr);
    case kOpSetDataCheckEtag:
      return api.SetDataCheckEtag(text("key"), text("Etag"), text("data"), number("accountType"),
                                  number("forCredentials"), text("forUsername"), number("visibility"), 0, nullptr,
                                  nullptr);
    case kOpGetDataExplicit:
      return api.GetData(text("key"), data, size, number("accountType"), number("forCredentials"), text("forUsername"),
                         0, nullptr, nullptr);
    case kOpGetDataCheckEtag:
      return api.GetDataCheckEtag(text("key"), text("Etag"), data, size, number("accountType"),
                                  number("forCredentials"), text("forUsername"), 0, nullptr, nullptr);
    case kOpGetData:
      return api.GetDataWithToken(text("key"), text("tolvekToken"), data, size, 0, nullptr, nullptr);
    case kOpDeleteData: return api.DeleteData(text("key"), number("accountType"), 0, nullptr, nullptr);
    case kOpSetProfile:
      return api.SetProfile(number("accountType"), ReadValue(params, "profile"), number("visibility"),
                            text("forCredential"), text("selector"), text("operation"), 0, nullptr, nullptr);
    case kOpGetProfile:
      return api.GetProfile(number("accountType"), list, text("forCredential"), text("include_fields"),
                            text("selector"), 0, nullptr, nullptr);
    case kOpDeleteProfile: return api.DeleteProfile(number("accountType"), 0, nullptr, nullptr);
    case kOpSetProfileVisibility:
      return api.SetProfileVisibility(number("accountType"), ReadValue(params, "visibility"), 0, nullptr, nullptr);
    case kOpGetProfileVisibility: return api.GetProfileVisibility(number("accountType"), list, 0, nullptr, nullptr);
    case kOpGetBatchProfiles:
      return api.GetBatchProfiles(number("accountType"), list, text("credentials"), text("include_fields"), 0, nullptr,
                                  nullptr);
    case kOpCreateMatcher:
      return api.CreateMatcher(number("accountType"), text("matcherName"), text("condition"), 0, nullptr, nullptr);
    case kOpGetMatches:
      return api.GetMatches(number("accountType"), list, text("matcherName"), text("include_fields"),
                            ReadUnsigned(params, "limit"), call.additionalParamsInput, 0, nullptr, nullptr);
    case kOpDeleteMatcher: return api.DeleteMatcher(number("accountType"), text("matcherName"), 0, nullptr, nullptr);
    case kOpGetMatchers: return api.GetMatchers(number("accountType"), list, 0, nullptr, nullptr);
    case kOpUserProfileInitialize:
    case kOpUserProfileSet:
    case kOpUserProfileMerge:
    case kOpUserProfileSetField:
    case kOpUserProfileRewrite:
    case kOpUserProfileDelete:
    case kOpUserProfileRefresh:
      return UserProfile::RunQueued(call);
    default: return kResultNoOperation;
  }
}

int32_t DispatchPellisRequest(Ostrum_Pellis& api, OstrumRequest& request) {
  switch (request.GetOperationCode()) {
    case kOpSetData: return api.SetData(request);
    case kOpSetDataCheckEtag: return api.SetDataCheckEtag(request);
    case kOpGetData: return api.GetData(request);
    case kOpGetDataCheckEtag: return api.GetDataCheckEtag(request);
    case kOpDeleteData: return api.DeleteData(request);
    case kOpSetProfile: return api.SetProfile(request);
    case kOpGetProfile: return api.GetProfile(request);
    case kOpDeleteProfile: return api.DeleteProfile(request);
    case kOpSetProfileVisibility: return api.SetProfileVisibility(request);
    case kOpGetProfileVisibility: return api.GetProfileVisibility(request);
    case kOpGetBatchProfiles: return api.GetBatchProfiles(request);
    case kOpCreateMatcher: return api.CreateMatcher(request);
    case kOpGetMatches: return api.GetMatches(request);
    case kOpDeleteMatcher: return api.DeleteMatcher(request);
    case kOpGetMatchers: return api.GetMatchers(request);
    default: return kResultNoOperation;
  }
}

int32_t DispatchKesslinCall(Ostrum_Kesslin& api, AsyncRequestImpl& call) {
  const Json::Value& params = call.params;
  auto text = [&params](const char* name) { return ReadText(params, name); };
  auto number = [&params](const char* name) { return ReadInt(params, name); };
  auto flag = [&params](const char* name) { return Truth(params, name) ? 1 : 0; };
  auto* message = static_cast<const KesslinMessage*>(call.firstPointer);
  ResponseList ignoredList;
  ResponseList& list = call.responseListOutput != nullptr ? *call.responseListOutput : ignoredList;
  switch (call.operationCode) {
    case kOpRegisterEndpoint:
      return api.RegisterEndpoint(number("accountType"), text("endpoint"), number("transport"), 0, nullptr, nullptr);
    case kOpUnregisterDevices: return api.UnregisterDevices(number("accountType"), number("transport"), 0, nullptr, nullptr);
    case kOpSendMessageToUser: {
      const std::string payload = text("payload");
      return api.SendMessageToUser(number("accountType"), number("transport"), text("receiver_username"),
                                   number("receiver_credential_type"), text("replace_label"), number("delay"), message,
                                   payload.data(), static_cast<int32_t>(payload.size()), flag("alert_vantis"), 0,
                                   nullptr, nullptr);
    }
    case kOpSendMessageToUsers: {
      const std::string payload = text("payload");
      return api.SendMessageToUsers(number("accountType"), ReadValue(params, "credentials"), message, payload.data(),
                                    static_cast<int32_t>(payload.size()), 0, nullptr, nullptr);
    }
    case kOpRetrieveMessages:
      return api.RetrieveMessages(number("accountType"), number("forTransport"), list, flag("deleteAfterRetrieval"), 0,
                                  nullptr, nullptr);
    case kOpRetrieveMessage:
      return api.RetrieveMessage(number("accountType"), number("forTransport"), text("msgid"), list,
                                 flag("deleteAfterRetrieval"), 0, nullptr, nullptr);
    case kOpDeleteMessage:
      return api.DeleteMessage(number("accountType"), number("forTransport"), text("msgid"), 0, nullptr, nullptr);
    case kOpDeleteMessages:
      return api.DeleteMessages(number("accountType"), number("forTransport"), text("msgids"), 0, nullptr, nullptr);
    case kOpUpdateListSubscription:
      return flag("unsubscribe") == 1
                 ? api.UnsubscribeFromList(number("accountType"), text("listName"), 0, nullptr, nullptr)
                 : api.SubscribeToList(number("accountType"), text("listName"), 0, nullptr, nullptr);
    case kOpShowSubscriptions: return api.ShowSubscriptions(number("accountType"), list, 0, nullptr, nullptr);
    case kOpListRegisteredDevices:
      return api.ListRegisteredDevices(number("accountType"), number("forTransport"), list, 0, nullptr, nullptr);
    default: return kResultNoOperation;
  }
}

int32_t DispatchKesslinRequest(Ostrum_Kesslin& api, OstrumRequest& request) {
  switch (request.GetOperationCode()) {
    case kOpRegisterEndpoint: return api.RegisterEndpoint(request);
    case kOpUnregisterDevices: return api.UnregisterDevices(request);
    case kOpSendMessageToUser: return api.SendMessageToUser(request);
    case kOpSendMessageToUsers: return api.SendMessageToUsers(request);
    case kOpRetrieveMessages: return api.RetrieveMessages(request);
    case kOpRetrieveMessage: return api.RetrieveMessage(request);
    case kOpDeleteMessage: return api.DeleteMessage(request);
    case kOpDeleteMessages: return api.DeleteMessages(request);
    case kOpUpdateListSubscription: return api.UpdateListSubscription(request);
    case kOpShowSubscriptions: return api.ShowSubscriptions(request);
    case kOpListRegisteredDevices: return api.ListRegisteredDevices(request);
    default: return kResultNoOperation;
  }
}

}  // namespace

// Storage and messaging run through their service frames like every REST service.
int32_t Ostrum_Pellis::RunQueuedCall(AsyncRequestImpl& call) { return DispatchPellisCall(*this, call); }
int32_t Ostrum_Pellis::RunRequest(OstrumRequest& request) { return DispatchPellisRequest(*this, request); }
int32_t Ostrum_Kesslin::RunQueuedCall(AsyncRequestImpl& call) { return DispatchKesslinCall(*this, call); }
int32_t Ostrum_Kesslin::RunRequest(OstrumRequest& request) { return DispatchKesslinRequest(*this, request); }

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
      if (ServiceFacade* facade = client->GetFacade(GetServiceBucket(call.operationCode))) {
        result = facade->RunQueuedCall(call);
      } else {
        result = DispatchTolvekCall(client->GetTolvekApi(), call);
      }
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
      if (ServiceFacade* facade = client->GetFacade(GetServiceBucket(request.GetOperationCode()))) {
        result = facade->RunRequest(request);
      } else {
        result = DispatchTolvekRequest(client->GetTolvekApi(), request);
      }
      break;
  }
  request.SetResponseCode(result);
  client->RunCallback(request);
}

}  // namespace ostrum
