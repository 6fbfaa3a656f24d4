#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "libs/ostrum/source/ostrum.h"

namespace ostrum {

using namespace facade;

namespace {

constexpr int32_t kMessagingRange = 3500;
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

Ostrum_Kesslin::Ostrum_Kesslin() : ServiceFacade(kMessagingIndex, kMessageScope, kMessagingRange, kLocateMessagingCode) {}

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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
  const std::string payload = Text(request, "payload");
  return Store(request, service->SendMessageToUser(Int(request, "transport"), Text(request, "username"),
                                                   Int(request, "credential_type"), token,
                                                   Text(request, "replace_label"), nullptr, payload.data(),
                                                   static_cast<int32_t>(payload.size()), Int(request, "delay"),
                                                   Bool(request, "alert_vantis") ? 1 : 0, &request));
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
  char* body = nullptr;
  int32_t size = 0;
  result = service->RetrieveMessages(Int(request, "transport"), token, &body, &size, Bool(request, "delete") ? 1 : 0,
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
  return Store(request, service->UpdateListSubscription(Text(request, "name"), token,
                                                        Bool(request, "unsubscribe") ? 1 : 0, &request));
}

int32_t Ostrum_Kesslin::ShowSubscriptions(OstrumRequest& request) {
  int32_t result = 0;
  if (CheckRequest(request, {}, result)) return result;
  if (QueueRequest(request, kOpShowSubscriptions, result)) return result;
  std::string token;
  std::shared_ptr<Kesslin> service;
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
  if ((result = PrepareRequest(request, kMessageScope, token, service)) != 0) return result;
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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
    return Queue(call);
  }
  std::string token;
  std::shared_ptr<Kesslin> service;
  const int32_t result = PrepareExplicit(accountType, kMessageScope, token, service);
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

namespace {
std::atomic<EndpointTrackingSink> g_endpointTrackingSink{nullptr};
}  // namespace

void SetEndpointTrackingSink(EndpointTrackingSink sink) { g_endpointTrackingSink.store(sink); }

void ReportEndpointTrackingEvent(const EndpointTrackingValues& values) {
  if (EndpointTrackingSink sink = g_endpointTrackingSink.load()) sink(values);
}

}  // namespace ostrum
