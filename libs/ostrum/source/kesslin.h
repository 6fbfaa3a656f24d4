#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum_request.h"

// The messaging service's HTTP layer: the device's push endpoints per transport, messages to one
// user or to several credentials, the caller's inbox and its list subscriptions. Each method sends
// one call, blocks until it is answered and returns its status; readers hand back a malloc copy of
// the body (null with size 0 when empty), which the caller frees.
namespace ostrum {

enum KesslinOperation : int32_t {
  kOpRegisterEndpoint = 3501,
  kOpUnregisterDevices = 3502,
  kOpSendMessageToUser = 3503,
  kOpSendMessageToUsers = 3504,
  kOpRetrieveMessages = 3505,
  kOpRetrieveMessage = 3506,
  kOpDeleteMessage = 3507,
  kOpDeleteMessages = 3508,
  kOpUpdateListSubscription = 3509,
  kOpShowSubscriptions = 3510,
  kOpListRegisteredDevices = 3511,
};

inline constexpr char kMessagingServiceKey[] = "kesslin";

// A structured message, the alternative to a raw payload; only read by the requests.
struct KesslinMessage {
  std::string from;
  std::string body;
  std::string reply_to;
  std::string attachment;
  std::string sound;
  std::string launch_button;
  std::string template_;
  std::string template_args;
  std::map<std::string, std::string> customFields;
};

class Kesslin : public BaseServiceManager {
 public:
  // The delivery channel of endpoints and messages: an index of the transport names, 0 to 7.
  enum Transport : int32_t { kC2dm = 0, kApns = 1, kInbox = 2, kSecured = 3, kWns = 4, kMpns = 5, kGcm = 6, kAdm = 7 };
  static constexpr int32_t kTransportCount = 8;

  Kesslin(const std::string& host, const std::string& clientId);
  ~Kesslin() override;

  // The wire name of a transport; null outside 0 to 7.
  static const char* GetTransportName(int32_t transport);
  // The content of the two sending requests: the payload's bytes up to the first NUL within its
  // length when the length is above 0, else the message's fields.
  static void AppendContent(std::string& query, const KesslinMessage* message, const char* payload,
                            int32_t payloadLength);

  // The requests that take a transport return -22 and send nothing for one outside 0 to 7.
  int32_t RegisterEndpoint(const std::string& endpoint, int32_t transport, const std::string& token,
                           const OstrumRequest* request);
  int32_t UnregisterDevices(int32_t transport, const std::string& token, const OstrumRequest* request);
  int32_t SendMessageToUser(int32_t transport, const std::string& userName, int32_t credentialType,
                            const std::string& token, const std::string& replaceLabel, const KesslinMessage* message,
                            const char* payload, int32_t payloadLength, int32_t delay, int32_t alert,
                            const OstrumRequest* request);
  int32_t SendMessageToUsers(const std::string& token, const std::string& credentials, const KesslinMessage* message,
                             const char* payload, int32_t payloadLength, const OstrumRequest* request);
  int32_t RetrieveMessages(int32_t transport, const std::string& token, char** body, int32_t* size, int32_t deleteFlag,
                           const OstrumRequest* request);
  int32_t RetrieveMessage(int32_t transport, const std::string& messageId, const std::string& token, char** body,
                          int32_t* size, const OstrumRequest* request);
  int32_t DeleteMessage(int32_t transport, const std::string& messageId, const std::string& token,
                        const OstrumRequest* request);
  int32_t DeleteMessages(int32_t transport, const std::string& messageIds, const std::string& token,
                         const OstrumRequest* request);
  int32_t UpdateListSubscription(const std::string& listName, const std::string& token, int32_t unsubscribe,
                                 const OstrumRequest* request);
  int32_t ShowSubscriptions(const std::string& token, char** body, int32_t* size, const OstrumRequest* request);
  int32_t ListRegisteredDevices(int32_t transport, const std::string& token, char** body, int32_t* size,
                                const OstrumRequest* request);

 private:
  ServiceRequest* NewRequest(int32_t operationCode, int32_t method, std::string path, std::string query,
                             const OstrumRequest* request);
  int32_t SendReading(ServiceRequest* record, char** body, int32_t* size);
};

}  // namespace ostrum
