#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/kesslin.h"
#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/ostrum_request.h"

// The messaging API of the online client: push endpoints of the device, messages to one user or to
// several credentials, the caller's inbox and list subscriptions. Every operation runs at once or
// is queued on the messaging worker; request-object forms store their result in the request,
// explicit forms return it (their result lists and message records must live until a queued
// call's callback has run). A successful endpoint registration is reported to event tracking.
namespace ostrum {

inline constexpr int32_t kMessageItemType = 1;
inline constexpr int32_t kSubscriptionItemType = 2;
inline constexpr int32_t kEndpointItemType = 3;
inline constexpr int32_t kLocateMessagingCode = 3008;
inline constexpr char kMessageScope[] = "message";
inline constexpr int32_t kEndpointTrackingEvent = 51935;
inline constexpr int32_t kUnknownTransportTrackingId = 166067;

// What an endpoint registration reports: the "pn_token" and "transport_type" values.
struct EndpointTrackingValues {
  std::string endpoint;
  int32_t trackingId = 0;
};

class Ostrum_Kesslin : public ServiceFacade {
 public:
  Ostrum_Kesslin();

  using ResponseList = std::vector<BaseJsonServiceResponse>;

  // Request-object forms.
  int32_t RegisterEndpoint(OstrumRequest& request);
  int32_t UnregisterDevices(OstrumRequest& request);
  int32_t SendMessageToUser(OstrumRequest& request);
  int32_t SendMessageToUsers(OstrumRequest& request);
  int32_t RetrieveMessages(OstrumRequest& request);
  int32_t RetrieveMessage(OstrumRequest& request);
  int32_t DeleteMessage(OstrumRequest& request);
  int32_t DeleteMessages(OstrumRequest& request);
  int32_t UpdateListSubscription(OstrumRequest& request);
  int32_t ShowSubscriptions(OstrumRequest& request);
  int32_t ListRegisteredDevices(OstrumRequest& request);

  // Explicit forms: the call is queued when async is 1.
  int32_t RegisterEndpoint(int32_t accountType, const std::string& endpoint, int32_t transport, int async,
                           Callback callback, void* userData);
  int32_t UnregisterDevices(int32_t accountType, int32_t transport, int async, Callback callback, void* userData);
  int32_t SendMessageToUser(int32_t accountType, int32_t transport, const std::string& userName,
                            int32_t credentialType, const std::string& replaceLabel, int32_t delay,
                            const KesslinMessage* message, const char* payload, int32_t payloadLength, int32_t alert,
                            int async, Callback callback, void* userData);
  int32_t SendMessageToUsers(int32_t accountType, const Json::Value& credentials, const KesslinMessage* message,
                             const char* payload, int32_t payloadLength, int async, Callback callback,
                             void* userData);
  int32_t RetrieveMessages(int32_t accountType, int32_t transport, ResponseList& out, int32_t deleteFlag, int async,
                           Callback callback, void* userData);
  int32_t RetrieveMessage(int32_t accountType, int32_t transport, const std::string& messageId, ResponseList& out,
                          int32_t deleteFlag, int async, Callback callback, void* userData);
  int32_t DeleteMessage(int32_t accountType, int32_t transport, const std::string& messageId, int async,
                        Callback callback, void* userData);
  int32_t DeleteMessages(int32_t accountType, int32_t transport, const std::string& messageIds, int async,
                         Callback callback, void* userData);
  int32_t UpdateListSubscription(int32_t accountType, const std::string& listName, int32_t unsubscribe, int async,
                                 Callback callback, void* userData);
  int32_t ShowSubscriptions(int32_t accountType, ResponseList& out, int async, Callback callback, void* userData);
  int32_t ListRegisteredDevices(int32_t accountType, int32_t transport, ResponseList& out, int async,
                                Callback callback, void* userData);

  int32_t SubscribeToList(int32_t accountType, const std::string& listName, int async, Callback callback,
                          void* userData);
  int32_t UnsubscribeFromList(int32_t accountType, const std::string& listName, int async, Callback callback,
                              void* userData);
  // The queued calls and request objects of the messaging codes.
  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override;

  void TrackEndpointRegistration(std::string endpoint, int32_t transport);
  // The service object (null until started), kept alive by the caller.
  std::shared_ptr<Kesslin> GetKesslin() const { return Service<Kesslin>(); }

  // The values a registration reports: "0" for an empty endpoint, the transport's tracking id.
  static EndpointTrackingValues GetEndpointTrackingValues(const std::string& endpoint, int32_t transport);
  // A reading operation's answer: 0 with the items, 0 with none for an empty body, -12 for a body
  // that is not JSON (a deleting read's messages are then not lost in silence).
  static int32_t ParseReadingAnswer(const char* body, int32_t size, ResponseList& out, int32_t itemType);

 private:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Kesslin(url, clientId);
  }
};

// Where an endpoint registration is reported. The event tracking library lies above this one and
// installs its manager's intake here when it builds one; with none installed nothing is reported
// (there is no manager to tell).
using EndpointTrackingSink = void (*)(const EndpointTrackingValues& values);
void SetEndpointTrackingSink(EndpointTrackingSink sink);
// Hands an endpoint registration's event to the installed sink.
void ReportEndpointTrackingEvent(const EndpointTrackingValues& values);

}  // namespace ostrum
