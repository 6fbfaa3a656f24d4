#include "libs/in_app_purchase/source/purchase_server.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <time.h>

#include <cstdio>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace iap {
namespace {

constexpr timespec kPollInterval{0, 2 * 1000 * 1000};
constexpr uint32_t kMaxAnswerBytes = 64u << 10;
constexpr int32_t kTimeoutSeconds = 20;
constexpr int kAnswerNesting = 8;

void AppendField(std::string& body, const char* name, const std::string& value) {
  std::string encoded;
  zkwebtools::UrlEncode(value, encoded);
  if (!body.empty()) body += "&";
  body += name;
  body += "=";
  body += encoded;
}

ReceiptAnswer Unanswered(const std::string& reason) {
  ReceiptAnswer answer;
  answer.reason = reason;
  return answer;
}

// Compares without stopping at the first difference.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

std::string BuildReceiptCheckBody(const ReceiptCheck& check) {
  std::string body;
  AppendField(body, "access_token", check.accessToken);
  AppendField(body, "client_id", check.clientId);
  AppendField(body, "content_id", check.contentId);
  AppendField(body, "transaction_id", check.transactionId);
  AppendField(body, "receipt", check.receipt);
  return body;
}

std::string SignPurchaseAnswer(const std::string& body) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), kAnswerKey, static_cast<int>(sizeof(kAnswerKey) - 1),
       reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

ReceiptAnswer ReadReceiptAnswer(const std::string& transactionId, int32_t httpStatus, const std::string& body,
                                const std::string& signature) {
  if (httpStatus != 200) return Unanswered("HTTP status " + std::to_string(httpStatus));
  if (signature.empty() || !SameText(SignPurchaseAnswer(body), signature)) return Unanswered("a bad signature");
  Json::Value root;
  if (!zkwebtools::ParseJsonText(body.data(), body.data() + body.size(), &root, kAnswerNesting) || !root.isObject() ||
      !root["status"].isInt() || !root["transaction_id"].isString()) {
    return Unanswered("no verification answer");
  }
  if (root["transaction_id"].asString() != transactionId) return Unanswered("the answer of another transaction");
  ReceiptAnswer answer;
  answer.status = root["status"].asInt();
  answer.verdict = answer.status == 0 ? ReceiptVerdict::kValid : ReceiptVerdict::kRefused;
  return answer;
}

ReceiptAnswer VerifyReceipt(const std::string& serverUrl, const ReceiptCheck& check) {
  if (serverUrl.empty()) return Unanswered("no purchase server");
  zkwebtools::ZkWebTools webTools;
  zkwebtools::ZkWebTools::CreationSettings toolSettings;
  toolSettings.updateIntervalMs = 5;
  if (webTools.Initialize(toolSettings) != zkwebtools::kResultOk) return Unanswered("the HTTP layer could not start");
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.followRedirects = false;
  settings.connectTimeoutSeconds = kTimeoutSeconds;
  settings.stallLimit = kTimeoutSeconds;
  settings.maxBodyBytes = kMaxAnswerBytes;
  zkwebtools::UrlConnection connection = webTools.CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = webTools.CreateUrlRequest();
  const std::string url = (serverUrl.back() == '/' ? serverUrl.substr(0, serverUrl.size() - 1) : serverUrl) + kVerifyPath;
  ReceiptAnswer answer = Unanswered("the request could not be made");
  const bool started = connection.IsHandleValid() && request.IsHandleValid() &&
                       request.SetMethod(zkwebtools::UrlRequest::kMethodPost) == zkwebtools::kResultOk &&
                       request.SetUrl(url, 0) == zkwebtools::kResultOk &&
                       request.SetData(BuildReceiptCheckBody(check)) == zkwebtools::kResultOk &&
                       request.AddHeader("Content-Type", "application/x-www-form-urlencoded") == zkwebtools::kResultOk;
  if (started && connection.StartRequest(request) == zkwebtools::kResultOk) {
    while (connection.IsRunning()) nanosleep(&kPollInterval, nullptr);
    zkwebtools::UrlResponse response = connection.GetUrlResponse();
    if (!connection.HasFailed() && response.IsHandleValid() && response.HasResponse()) {
      std::string body;
      response.GetDataAsString(body);
      const char* signature = response.GetHeaderField(kHashHeader);
      answer = ReadReceiptAnswer(check.transactionId, response.GetResponseCode(), body,
                                 signature != nullptr ? signature : "");
    } else {
      answer = Unanswered("the purchase server could not be reached");
    }
  }
  request.Release();
  connection.Release();
  webTools.Terminate();
  return answer;
}

}  // namespace iap
