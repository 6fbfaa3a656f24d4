#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "libs/ostrum/source/OstrumImplementation/operation_steps.h"
#include "libs/ostrum/source/ostrum.h"

namespace ostrum {

using namespace steps;

namespace {

constexpr int kMessagingIndex = 2;
constexpr int32_t kTrackingIds[Kesslin::kTransportCount] = {166046, 166047, 166067, 166067,
                                                           166048, 166049, 166050, 166051};

bool TransportInRange(int32_t transport) { return Kesslin::GetTransportName(transport) != nullptr; }

// The credentials value as the service reads it: tab-indented, ending with a line feed.
std::string StreamText(const Json::Value& value) {
  std::ostringstream out;
  out << value << "\n";
  return out.str();
}

// The answer of a reading request-object form, stored in the request in every case.
int32_t StoreReading(OstrumRequest& request, int32_t result, char* body, int32_t size, int32_t itemType) {
  Ostrum_Kesslin::ResponseList list;
  if (result == 0) result = Ostrum_Kesslin::ParseReadingAnswer(body, size, list, itemType);
  std::free(body);
  request.SetResponse(list);
  return Store(request, result);
}

int32_t ExplicitReading(int32_t result, char* body, int32_t size, Ostrum_Kesslin::ResponseList& out,
                        int32_t itemType) {
  if (result == 0) result = Ostrum_Kesslin::ParseReadingAnswer(body, size, out, itemType);
  std::free(body);
  return result;
}

// A payload as a queued call keeps it: its bytes within the given length.
Json::Value PayloadValue(const char* payload, int32_t length) {
  if (payload == nullptr || length <= 0) return Json::Value("");
  return Json::Value(payload, payload + length);
}

}  // namespace

// ---- Common steps

int32_t Ostrum_Kesslin::StartService() {
  if (!Initialized()) return kErrorNotInitialized;
  Ostrum& client = Client();
  // Not the slot's lock while the locator is asked: the client's update takes the slots' locks on
  // its way to the locator, which answers the locate this waits for.
  zkwebtools::MutexLock creation(creationLock_);
  if (client.GetService(kMessagingIndex) != nullptr) return 0;
  std::string url;
  const int32_t located = client.GetServiceUrl(kMessageScope, &url, 0, nullptr, nullptr);
  zkwebtools::MutexLock api(lock);
  if (located == 0) {
    zkwebtools::MutexLock slot(client.GetIndexLock(kMessagingIndex));
    client.SetService(kMessagingIndex, new Kesslin(url, client.GetClientId()));
  }
  return client.GetService(kMessagingIndex) != nullptr ? 0 : kErrorServiceNotLocated;
}

std::shared_ptr<Kesslin> Ostrum_Kesslin::GetKesslin() {
  return std::static_pointer_cast<Kesslin>(Client().GetService(kMessagingIndex));
}

int32_t Ostrum_Kesslin::AuthorizeService(int32_t accountType, const std::string& scope) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t started = StartService();
  if (started != 0) return started;
  return Client().Authorize(scope, accountType, 0, nullptr, nullptr);
}

int32_t Ostrum_Kesslin::AuthorizeService(OstrumRequest& request) {
  if (!Initialized()) return Store(request, kErrorNotInitialized);
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  OstrumRequest copy(request);
  return Client().Authorize(copy);
}

int32_t Ostrum_Kesslin::GetRequestToken(OstrumRequest& request, const std::string& scope, std::string& token) {
  if (!Initialized()) return Store(request, kErrorNotInitialized);
  token = request.GetTolvekToken();
  if (!token.empty()) {
    const int32_t started = StartService();
    return started != 0 ? Store(request, started) : 0;
  }
  if (request.ValidateMandatoryParam("accountType", Json::intValue) != 0 || request.IsValid() == 0) {
    return request.GetResponseCode();
  }
  const int32_t accountType = Int(request, "accountType");
  request["scope"] = scope;
  const int32_t authorized = AuthorizeService(request);
  if (authorized != 0) return authorized;
  token = Client().GetTolvekToken(accountType);
  return 0;
}

int32_t Ostrum_Kesslin::PrepareExplicit(int32_t accountType, std::string& token, std::shared_ptr<Kesslin>& service) {
  const int32_t authorized = AuthorizeService(accountType, kMessageScope);
  if (authorized != 0) return authorized;
  token = Client().GetTolvekToken(accountType);
  service = GetKesslin();
  return service != nullptr ? 0 : kErrorServiceNotLocated;
}

int32_t Ostrum_Kesslin::PrepareRequest(OstrumRequest& request, std::string& token, std::shared_ptr<Kesslin>& service) {
  const int32_t started = StartService();
  if (started != 0) return Store(request, started);
  const int32_t tokenResult = GetRequestToken(request, kMessageScope, token);
  if (tokenResult != 0) return Store(request, tokenResult);
  service = GetKesslin();
  return service != nullptr ? 0 : Store(request, kErrorServiceNotLocated);
}

EndpointTrackingValues Ostrum_Kesslin::GetEndpointTrackingValues(const std::string& endpoint, int32_t transport) {
  EndpointTrackingValues values;
  values.endpoint = endpoint.empty() ? "0" : endpoint;
  values.trackingId = static_cast<uint32_t>(transport) < static_cast<uint32_t>(Kesslin::kTransportCount)
                          ? kTrackingIds[transport]
                          : kUnknownTransportTrackingId;
  return values;
}

void Ostrum_Kesslin::TrackEndpointRegistration(std::string endpoint, int32_t transport) {
  ReportEndpointTrackingEvent(GetEndpointTrackingValues(endpoint, transport));
}

int32_t Ostrum_Kesslin::ParseReadingAnswer(const char* body, int32_t size, ResponseList& out, int32_t itemType) {
  if (body == nullptr || size <= 0) return 0;
  return BaseServiceManager::ParseJsonResponse(body, static_cast<uint32_t>(size), out, itemType);
}

// ---- Request-object forms

int32_t Ostrum_Kesslin::RegisterEndpoint(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"endpoint", Json::stringValue, true}, {"transport", Json::intValue, true}}, result)) {
    return result;
  }
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpRegisterEndpoint, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  const std::string endpoint = Text(request, "endpoint");
  const int32_t transport = Int(request, "transport");
  result = Store(request, service->RegisterEndpoint(endpoint, transport, token, &request));
  if (result == 0) TrackEndpointRegistration(endpoint, transport);
  return result;
}

int32_t Ostrum_Kesslin::UnregisterDevices(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"transport", Json::intValue, true}}, result)) return result;
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpUnregisterDevices, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  return Store(request, service->UnregisterDevices(Int(request, "transport"), token, &request));
}

int32_t Ostrum_Kesslin::SendMessageToUser(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request,
                   {{"transport", Json::intValue, true},
                    {"username", Json::stringValue, true},
                    {"credential_type", Json::intValue, true},
                    {"replace_label", Json::stringValue, false},
                    {"delay", Json::intValue, false},
                    {"payload", Json::stringValue, false},
                    {"alert_vantis", Json::booleanValue, false}},
                   result)) {
    return result;
  }
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpSendMessageToUser, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  const std::string payload = Text(request, "payload");
  return Store(request, service->SendMessageToUser(Int(request, "transport"), Text(request, "username"),
                                                   Int(request, "credential_type"), token,
                                                   Text(request, "replace_label"), nullptr, payload.data(),
                                                   static_cast<int32_t>(payload.size()), Int(request, "delay"),
                                                   Flag(request, "alert_vantis") ? 1 : 0, &request));
}

int32_t Ostrum_Kesslin::SendMessageToUsers(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"credentials", Json::arrayValue, true}, {"payload", Json::stringValue, false}},
                   result)) {
    return result;
  }
  if (QueueRequest(request, kOpSendMessageToUsers, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  const std::string payload = Text(request, "payload");
  return Store(request, service->SendMessageToUsers(token, StreamText(request.GetInputValue("credentials")), nullptr,
                                                    payload.data(), static_cast<int32_t>(payload.size()), &request));
}

int32_t Ostrum_Kesslin::RetrieveMessages(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"transport", Json::intValue, true}, {"delete", Json::booleanValue, false}}, result)) {
    return result;
  }
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpRetrieveMessages, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->RetrieveMessages(Int(request, "transport"), token, &body, &size, Flag(request, "delete") ? 1 : 0,
                                     &request);
  return StoreReading(request, result, body, size, kMessageItemType);
}

int32_t Ostrum_Kesslin::RetrieveMessage(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"transport", Json::intValue, true}, {"msgid", Json::stringValue, true}}, result)) {
    return result;
  }
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpRetrieveMessage, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->RetrieveMessage(Int(request, "transport"), Text(request, "msgid"), token, &body, &size, &request);
  return StoreReading(request, result, body, size, kMessageItemType);
}

int32_t Ostrum_Kesslin::DeleteMessage(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"transport", Json::intValue, true}, {"msgid", Json::stringValue, true}}, result)) {
    return result;
  }
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpDeleteMessage, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  return Store(request, service->DeleteMessage(Int(request, "transport"), Text(request, "msgid"), token, &request));
}

int32_t Ostrum_Kesslin::DeleteMessages(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"transport", Json::intValue, true}, {"msgids", Json::stringValue, false}}, result)) {
    return result;
  }
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpDeleteMessages, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  return Store(request, service->DeleteMessages(Int(request, "transport"), Text(request, "msgids"), token, &request));
}

int32_t Ostrum_Kesslin::UpdateListSubscription(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"name", Json::stringValue, true}, {"unsubscribe", Json::booleanValue, true}}, result)) {
    return result;
  }
  if (QueueRequest(request, kOpUpdateListSubscription, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  return Store(request, service->UpdateListSubscription(Text(request, "name"), token,
                                                        Flag(request, "unsubscribe") ? 1 : 0, &request));
}

int32_t Ostrum_Kesslin::ShowSubscriptions(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {}, result)) return result;
  if (QueueRequest(request, kOpShowSubscriptions, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->ShowSubscriptions(token, &body, &size, &request);
  return StoreReading(request, result, body, size, kSubscriptionItemType);
}

int32_t Ostrum_Kesslin::ListRegisteredDevices(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {{"transport", Json::intValue, true}}, result)) return result;
  if (!TransportInRange(Int(request, "transport"))) return Store(request, kErrorInvalidParameter);
  if (QueueRequest(request, kOpListRegisteredDevices, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->ListRegisteredDevices(Int(request, "transport"), token, &body, &size, &request);
  return StoreReading(request, result, body, size, kEndpointItemType);
}

// ---- Explicit forms

int32_t Ostrum_Kesslin::RegisterEndpoint(int32_t accountType, const std::string& endpoint, int32_t transport,
                                         int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (endpoint.empty() || !TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpRegisterEndpoint, callback, userData);
    call->params["accountType"] = accountType;
    call->params["transport"] = transport;
    call->params["endpoint"] = endpoint;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  result = service->RegisterEndpoint(endpoint, transport, token, nullptr);
  if (result == 0) TrackEndpointRegistration(endpoint, transport);
  return result;
}

int32_t Ostrum_Kesslin::UnregisterDevices(int32_t accountType, int32_t transport, int async, Callback callback,
                                          void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpUnregisterDevices, callback, userData);
    call->params["accountType"] = accountType;
    call->params["transport"] = transport;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  return service->UnregisterDevices(transport, token, nullptr);
}

int32_t Ostrum_Kesslin::SendMessageToUser(int32_t accountType, int32_t transport, const std::string& userName,
                                          int32_t credentialType, const std::string& replaceLabel, int32_t delay,
                                          const KesslinMessage* message, const char* payload, int32_t payloadLength,
                                          int32_t alert, int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (userName.empty() || !TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpSendMessageToUser, callback, userData);
    call->params["accountType"] = accountType;
    call->params["transport"] = transport;
    call->params["receiver_credential_type"] = credentialType;
    call->params["receiver_username"] = userName;
    call->params["replace_label"] = replaceLabel;
    call->params["delay"] = delay;
    call->params["payload"] = PayloadValue(payload, payloadLength);
    if (alert == 1) call->params["alert_vantis"] = "True";
    call->firstPointer = const_cast<KesslinMessage*>(message);
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  return service->SendMessageToUser(transport, userName, credentialType, token, replaceLabel, message, payload,
                                    payloadLength, delay, alert, nullptr);
}

int32_t Ostrum_Kesslin::SendMessageToUsers(int32_t accountType, const Json::Value& credentials,
                                           const KesslinMessage* message, const char* payload, int32_t payloadLength,
                                           int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!credentials.isArray()) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpSendMessageToUsers, callback, userData);
    call->params["accountType"] = accountType;
    call->params["credentials"] = credentials;
    call->params["payload"] = PayloadValue(payload, payloadLength);
    call->firstPointer = const_cast<KesslinMessage*>(message);
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  return service->SendMessageToUsers(token, StreamText(credentials), message, payload, payloadLength, nullptr);
}

int32_t Ostrum_Kesslin::RetrieveMessages(int32_t accountType, int32_t transport, ResponseList& out,
                                         int32_t deleteFlag, int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpRetrieveMessages, callback, userData);
    call->params["accountType"] = accountType;
    call->params["forTransport"] = transport;
    call->params["deleteAfterRetrieval"] = deleteFlag == 1;
    call->responseListOutput = &out;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t answered = service->RetrieveMessages(transport, token, &body, &size, deleteFlag, nullptr);
  return ExplicitReading(answered, body, size, out, kMessageItemType);
}

int32_t Ostrum_Kesslin::RetrieveMessage(int32_t accountType, int32_t transport, const std::string& messageId,
                                        ResponseList& out, int32_t deleteFlag, int async, Callback callback,
                                        void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (messageId.empty() || !TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpRetrieveMessage, callback, userData);
    call->params["accountType"] = accountType;
    call->params["forTransport"] = transport;
    call->params["msgid"] = messageId;
    call->params["deleteAfterRetrieval"] = deleteFlag == 1;
    call->responseListOutput = &out;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t answered = service->RetrieveMessage(transport, messageId, token, &body, &size, nullptr);
  return ExplicitReading(answered, body, size, out, kMessageItemType);
}

int32_t Ostrum_Kesslin::DeleteMessage(int32_t accountType, int32_t transport, const std::string& messageId, int async,
                                      Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (messageId.empty() || !TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpDeleteMessage, callback, userData);
    call->params["accountType"] = accountType;
    call->params["forTransport"] = transport;
    call->params["msgid"] = messageId;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  return service->DeleteMessage(transport, messageId, token, nullptr);
}

int32_t Ostrum_Kesslin::DeleteMessages(int32_t accountType, int32_t transport, const std::string& messageIds,
                                       int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpDeleteMessages, callback, userData);
    call->params["accountType"] = accountType;
    call->params["forTransport"] = transport;
    call->params["msgids"] = messageIds;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  return service->DeleteMessages(transport, messageIds, token, nullptr);
}

int32_t Ostrum_Kesslin::UpdateListSubscription(int32_t accountType, const std::string& listName, int32_t unsubscribe,
                                               int async, Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (listName.empty()) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpUpdateListSubscription, callback, userData);
    call->params["accountType"] = accountType;
    call->params["listName"] = listName;
    call->params["unsubscribe"] = unsubscribe == 1;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  return service->UpdateListSubscription(listName, token, unsubscribe, nullptr);
}

int32_t Ostrum_Kesslin::ShowSubscriptions(int32_t accountType, ResponseList& out, int async, Callback callback,
                                          void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpShowSubscriptions, callback, userData);
    call->params["accountType"] = accountType;
    call->responseListOutput = &out;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t answered = service->ShowSubscriptions(token, &body, &size, nullptr);
  return ExplicitReading(answered, body, size, out, kSubscriptionItemType);
}

int32_t Ostrum_Kesslin::ListRegisteredDevices(int32_t accountType, int32_t transport, ResponseList& out, int async,
                                              Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  if (!TransportInRange(transport)) return kErrorInvalidParameter;
  const int32_t loggedIn = Client().CheckLoggedIn(accountType);
  if (loggedIn != 0) return loggedIn;
  if (async == 1) {
    AsyncRequestImpl* call = NewCall(kOpListRegisteredDevices, callback, userData);
    call->params["accountType"] = accountType;
    call->params["forTransport"] = transport;
    call->responseListOutput = &out;
    return QueueCall(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, token, service);
  if (result != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  const int32_t answered = service->ListRegisteredDevices(transport, token, &body, &size, nullptr);
  return ExplicitReading(answered, body, size, out, kEndpointItemType);
}

int32_t Ostrum_Kesslin::SubscribeToList(int32_t accountType, const std::string& listName, int async,
                                        Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  return UpdateListSubscription(accountType, listName, 0, async, callback, userData);
}

int32_t Ostrum_Kesslin::UnsubscribeFromList(int32_t accountType, const std::string& listName, int async,
                                            Callback callback, void* userData) {
  if (!Initialized()) return kErrorNotInitialized;
  return UpdateListSubscription(accountType, listName, 1, async, callback, userData);
}

int32_t Ostrum_Kesslin::CancelAllRequests(int32_t mode) {
  if (!Initialized()) return kErrorNotInitialized;
  zkwebtools::MutexLock api(lock);
  std::shared_ptr<Kesslin> service = GetKesslin();
  if (service == nullptr) {
    if (std::shared_ptr<Tessary> locator = Client().GetTessary()) locator->CancelRequest(kLocateMessagingCode);
    return 0;
  }
  if (mode == 1) ServiceThreadPool::GetInstance()->CancelRequests(3500);
  return service->CancelAllRequests(mode);
}

namespace {
std::atomic<EndpointTrackingSink> g_endpointTrackingSink{nullptr};
}  // namespace

void SetEndpointTrackingSink(EndpointTrackingSink sink) { g_endpointTrackingSink.store(sink); }

void ReportEndpointTrackingEvent(const EndpointTrackingValues& values) {
  if (EndpointTrackingSink sink = g_endpointTrackingSink.load()) sink(values);
}

}  // namespace ostrum
