#include "libs/ostrum/source/kesslin.h"

#include <cstdlib>
#include <cstring>

#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {

constexpr char kHttpsScheme[] = "https://";
constexpr int32_t kInvalidArgument = -22;
constexpr const char* kTransportNames[Kesslin::kTransportCount] = {"c2dm", "apns", "inbox", "secured",
                                                                   "wns",  "mpns", "gcm",   "adm"};

std::string TokenQuery(const std::string& token) {
  std::string query;
  BaseServiceManager::AppendEncodedParams(query, "access_token=", token);
  return query;
}

// "/messages" "/" T, the start of every message path.
std::string MessagesPath(const char* transport) {
  std::string path = "/messages";
  BaseServiceManager::AppendEncodedParams(path, "/", transport);
  return path;
}

std::string EndpointsPath(const char* transport) {
  std::string path = "/transports";
  BaseServiceManager::AppendEncodedParams(path, "/", transport);
  return path;
}

}  // namespace

Kesslin::Kesslin(const std::string& host, const std::string& clientId)
    : BaseServiceManager(kMessagingServiceKey, clientId, GetConcurrencyLimit()) {
  // The locator may hand the host out with its scheme; requests add their own.
  std::string bare = host;
  if (bare.compare(0, sizeof kHttpsScheme - 1, kHttpsScheme) == 0) bare.erase(0, sizeof kHttpsScheme - 1);
  SetServerUrl(bare);
}

Kesslin::~Kesslin() = default;

const char* Kesslin::GetTransportName(int32_t transport) {
  return transport >= 0 && transport < kTransportCount ? kTransportNames[transport] : nullptr;
}

void Kesslin::AppendContent(std::string& query, const KesslinMessage* message, const char* payload,
                            int32_t payloadLength) {
  if (payloadLength > 0) {
    if (payload == nullptr) return;
    // The payload is its bytes up to the first NUL within the given length, never past it.
    const void* end = std::memchr(payload, '\0', static_cast<size_t>(payloadLength));
    const size_t length =
        end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - payload) : static_cast<size_t>(payloadLength);
    AppendEncodedParams(query, "&payload=", std::string(payload, length));
    return;
  }
  if (message == nullptr) return;
  AppendEncodedParams(query, "&from=", message->from);
  AppendEncodedParams(query, "&body=", message->body);
  AppendEncodedParams(query, "&reply_to=", message->reply_to);
  AppendEncodedParams(query, "&attachment=", message->attachment);
  AppendEncodedParams(query, "&sound=", message->sound);
  AppendEncodedParams(query, "&launch_button=", message->launch_button);
  AppendEncodedParams(query, "&template=", message->template_);
  AppendEncodedParams(query, "&template_args=", message->template_args);
  for (const auto& [key, value] : message->customFields) AppendEncodedParams(query, "&" + key + "=", value);
}

ServiceRequest* Kesslin::NewRequest(int32_t operationCode, int32_t method, std::string path, std::string query,
                                    const OstrumRequest* request) {
  auto* record = new ServiceRequest(request);
  record->operationCode = operationCode;
  record->method = method;
  record->scheme = kHttpsScheme;
  record->path = std::move(path);
  record->query = std::move(query);
  return record;
}

int32_t Kesslin::SendReading(ServiceRequest* record, char** body, int32_t* size) {
  char* data = nullptr;
  uint32_t length = 0;
  const int32_t result = SendCompleteRequest(record, &data, &length);
  if (body != nullptr) {
    *body = data;
  } else {
    std::free(data);
  }
  if (size != nullptr) *size = static_cast<int32_t>(length);
  return result;
}

int32_t Kesslin::RegisterEndpoint(const std::string& endpoint, int32_t transport, const std::string& token,
                                  const OstrumRequest* request) {
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  std::string path = EndpointsPath(name) + "/endpoints";
  AppendEncodedParams(path, "/", endpoint);
  return SendCompleteRequest(NewRequest(kOpRegisterEndpoint, ServiceRequest::kPost, path, TokenQuery(token), request));
}

int32_t Kesslin::UnregisterDevices(int32_t transport, const std::string& token, const OstrumRequest* request) {
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  return SendCompleteRequest(NewRequest(kOpUnregisterDevices, ServiceRequest::kPost,
                                        EndpointsPath(name) + "/endpoints/delete", TokenQuery(token), request));
}

int32_t Kesslin::SendMessageToUser(int32_t transport, const std::string& userName, int32_t credentialType,
                                   const std::string& token, const std::string& replaceLabel,
                                   const KesslinMessage* message, const char* payload, int32_t payloadLength,
                                   int32_t delay, int32_t alert, const OstrumRequest* request) {
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  std::string path = MessagesPath(name);
  AppendEncodedParams(path, "/", GetCredentialTypeName(credentialType));
  AppendEncodedParams(path, ":", userName);
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&replace_label=", replaceLabel);
  AppendEncodedParams(query, "&delay=", delay, false);
  if (alert == 1) query += "&alert_vantis=True";
  AppendContent(query, message, payload, payloadLength);
  return SendCompleteRequest(NewRequest(kOpSendMessageToUser, ServiceRequest::kPost, path, query, request));
}

int32_t Kesslin::SendMessageToUsers(const std::string& token, const std::string& credentials,
                                    const KesslinMessage* message, const char* payload, int32_t payloadLength,
                                    const OstrumRequest* request) {
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&credentials=", credentials);
  AppendContent(query, message, payload, payloadLength);
  return SendCompleteRequest(
      NewRequest(kOpSendMessageToUsers, ServiceRequest::kPost, "/messages/inbox/multicast", query, request));
}

int32_t Kesslin::RetrieveMessages(int32_t transport, const std::string& token, char** body, int32_t* size,
                                  int32_t deleteFlag, const OstrumRequest* request) {
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  std::string query = TokenQuery(token);
  if (deleteFlag == 1) query += "&delete=1";
  return SendReading(NewRequest(kOpRetrieveMessages, ServiceRequest::kGet, MessagesPath(name) + "/me", query, request),
                     body, size);
}

int32_t Kesslin::RetrieveMessage(int32_t transport, const std::string& messageId, const std::string& token,
                                 char** body, int32_t* size, const OstrumRequest* request) {
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  std::string path = MessagesPath(name);
  AppendEncodedParams(path, "/me/", messageId);
  return SendReading(NewRequest(kOpRetrieveMessage, ServiceRequest::kGet, path, TokenQuery(token), request), body,
                     size);
}

int32_t Kesslin::DeleteMessage(int32_t transport, const std::string& messageId, const std::string& token,
                               const OstrumRequest* request) {
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  std::string path = MessagesPath(name);
  AppendEncodedParams(path, "/me/", messageId);
  return SendCompleteRequest(NewRequest(kOpDeleteMessage, ServiceRequest::kDelete, path, TokenQuery(token), request));
}

int32_t Kesslin::DeleteMessages(int32_t transport, const std::string& messageIds, const std::string& token,
                                const OstrumRequest* request) {
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  std::string query = TokenQuery(token);
  AppendEncodedParams(query, "&msgids=", messageIds);
  return SendCompleteRequest(
      NewRequest(kOpDeleteMessages, ServiceRequest::kDelete, MessagesPath(name) + "/me", query, request));
}

int32_t Kesslin::UpdateListSubscription(const std::string& listName, const std::string& token, int32_t unsubscribe,
                                        const OstrumRequest* request) {
  std::string path = "/lists";
  AppendEncodedParams(path, "/", listName);
  path += "/me";
  if (unsubscribe == 1) path += "/unsubscribe";
  return SendCompleteRequest(
      NewRequest(kOpUpdateListSubscription, ServiceRequest::kPost, path, TokenQuery(token), request));
}

int32_t Kesslin::ShowSubscriptions(const std::string& token, char** body, int32_t* size, const OstrumRequest* request) {
  return SendReading(NewRequest(kOpShowSubscriptions, ServiceRequest::kGet, "/lists/me", TokenQuery(token), request),
                     body, size);
}

int32_t Kesslin::ListRegisteredDevices(int32_t transport, const std::string& token, char** body, int32_t* size,
                                       const OstrumRequest* request) {
  if (body != nullptr) *body = nullptr;
  if (size != nullptr) *size = 0;
  const char* name = GetTransportName(transport);
  if (name == nullptr) return kInvalidArgument;
  return SendReading(NewRequest(kOpListRegisteredDevices, ServiceRequest::kGet, EndpointsPath(name) + "/endpoints",
                                TokenQuery(token), request),
                     body, size);
}

}  // namespace ostrum
