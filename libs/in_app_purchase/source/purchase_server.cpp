/*
 * Sends one receipt check to a purchase server and decides whether the reply counts as an answer.
 * VerifyReceipt tests the address, fills in a nonce, posts the form and polls until the request
 * ends or is cancelled. ReadReceiptAnswer then tests the HTTP status, the signature, the JSON and
 * the fields that tie the reply to this check, in that order. A failure at any step gives an
 * unanswered result with a reason, so kRefused comes only from a signed reply to this very check.
 * Nothing is kept between calls.
 */
#include "libs/in_app_purchase/source/purchase_server.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <time.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace iap {
namespace {

// 2 ms, given in nanoseconds. It is also roughly how long a cancel can go unnoticed.
constexpr timespec kPollInterval{0, 2 * 1000 * 1000};
// 65536 bytes.
constexpr uint32_t kMaxAnswerBytes = 64u << 10;
constexpr int32_t kTimeoutSeconds = 20;
constexpr int kAnswerNesting = 8;
// Sizes of the raw key and signature. As hexadecimal text they are 64 and 128 characters.
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

// Encodes the value but not the name, so names must already be fit for a form. The separator is
// written only between fields, as in "access_token=a&client_id=b".
void AppendField(std::string& body, const char* name, const std::string& value) {
  std::string encoded;
  zkwebtools::UrlEncode(value, encoded);
  if (!body.empty()) body += "&";
  body += name;
  body += "=";
  body += encoded;
}

// The verdict keeps its default kUnanswered and the status stays 0, so callers must go by the
// verdict: status 0 alone does not mean valid.
ReceiptAnswer Unanswered(const std::string& reason) {
  ReceiptAnswer answer;
  answer.reason = reason;
  return answer;
}

// Lower- or upper-case hexadecimal of exactly size bytes.
bool DecodeHex(const std::string& text, size_t size, std::vector<unsigned char>* bytes) {
  // Checking the length first keeps the indexing below in range and turns away odd lengths. "4F"
  // becomes 4 * 16 + 15 = 79.
  if (text.size() != size * 2) return false;
  bytes->resize(size);
  for (size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    for (int half = 0; half < 2; ++half) {
      // tolower is undefined for negative values, hence the cast to unsigned char.
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[2 * i + half])));
      if (c >= '0' && c <= '9') {
        value = value * 16 + static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
      } else {
        return false;
      }
    }
    (*bytes)[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// The host of an "http://host[:port][/...]" URL, brackets kept for IPv6 literals.
std::string HostOf(const std::string& url, size_t schemeLength) {
  const size_t end = url.find_first_of("/?#", schemeLength);
  std::string authority = url.substr(schemeLength, end == std::string::npos ? std::string::npos : end - schemeLength);
  if (authority.find('@') != std::string::npos) return std::string();  // no credentials in a server URL
  // An IPv6 literal contains colons, so it is cut at its bracket instead. With no closing bracket,
  // npos + 1 wraps to 0 and the host comes out empty, which both callers refuse.
  if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.a.b.c, with four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 2;
  for (size_t i = 4; i < host.size(); ++i) {
    if (host[i] == '.') {
      if (host[i - 1] == '.') return false;
      ++parts;
    } else if (host[i] < '0' || host[i] > '9') {
      return false;
    }
  }
  // "127.0.0." also counts four parts, but its last one is empty.
  return parts == 4 && host.back() != '.';
}

}  // namespace

// Empty values are sent too, as "name=", so the six fields are always present.
std::string BuildReceiptCheckBody(const ReceiptCheck& check) {
  std::string body;
  AppendField(body, "access_token", check.accessToken);
  AppendField(body, "client_id", check.clientId);
  AppendField(body, "content_id", check.contentId);
  AppendField(body, "transaction_id", check.transactionId);
  AppendField(body, "receipt", check.receipt);
  AppendField(body, "nonce", check.nonce);
  return body;
}

namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    // The high half of the byte comes first, so 0x4F gives "4f".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

std::string ReceiptDigest(const std::string& receipt) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The length is passed explicitly, so a receipt with zero bytes in it is hashed whole.
  SHA256(reinterpret_cast<const unsigned char*>(receipt.data()), receipt.size(), digest);
  return Hex(digest, sizeof(digest));
}

std::string NewCheckNonce() {
  unsigned char bytes[16];
  // The empty string keeps VerifyReceipt from starting a request.
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return std::string();
  return Hex(bytes, sizeof(bytes));
}

bool IsSignedAnswer(const std::string& publicKeyHex, const std::string& body, const std::string& signatureHex) {
  std::vector<unsigned char> key;
  std::vector<unsigned char> signature;
  if (!DecodeHex(publicKeyHex, kPublicKeyBytes, &key) || !DecodeHex(signatureHex, kSignatureBytes, &signature)) {
    return false;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so OpenSSL wants a null digest here and the whole body in one
  // EVP_DigestVerify call.
  if (publicKey == nullptr || context == nullptr ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    return false;
  }
  // Only 1 means a match: 0 is a wrong signature and a negative value an error.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
}

bool IsAllowedPurchaseServer(const std::string& serverUrl) {
  constexpr const char kHttps[] = "https://";
  constexpr const char kHttp[] = "http://";
  if (serverUrl.rfind(kHttps, 0) == 0) return !HostOf(serverUrl, sizeof(kHttps) - 1).empty();
  return serverUrl.rfind(kHttp, 0) == 0 && IsLoopbackHost(HostOf(serverUrl, sizeof(kHttp) - 1));
}

ReceiptAnswer ReadReceiptAnswer(const ReceiptCheck& check, int32_t httpStatus, const std::string& body,
                                const std::string& signature, const std::string& publicKeyHex) {
  if (httpStatus != 200) return Unanswered("HTTP status " + std::to_string(httpStatus));
  // Verified before parsing, over the exact bytes received, so the parser below sees signed text
  // only.
  if (!IsSignedAnswer(publicKeyHex, body, signature)) return Unanswered("a bad signature");
  Json::Value root;
  // isObject must come before the lookup, since jsoncpp does not allow a name lookup on an array
  // or a number. A missing status reads as null and fails isInt.
  if (!zkwebtools::ParseJsonText(body.data(), body.data() + body.size(), &root, kAnswerNesting) || !root.isObject() ||
      !root["status"].isInt()) {
    return Unanswered("no verification answer");
  }
  // The signature covers what was asked: each field names this check's, or the answer is of another.
  auto names = [&root](const char* field, const std::string& asked) {
    return root[field].isString() && root[field].asString() == asked;
  };
  if (!names("transaction_id", check.transactionId)) return Unanswered("the answer of another transaction");
  if (!names("content_id", check.contentId)) return Unanswered("the answer about another product");
  if (!names("receipt_sha256", ReceiptDigest(check.receipt))) return Unanswered("the answer about another receipt");
  // Without the first test, an empty nonce in the check would match an empty one in the answer.
  if (check.nonce.empty() || !names("nonce", check.nonce)) return Unanswered("the answer to another check");
  ReceiptAnswer answer;
  answer.status = root["status"].asInt();
  // Any status but 0 is a refusal, and the number goes along for the caller to report.
  answer.verdict = answer.status == 0 ? ReceiptVerdict::kValid : ReceiptVerdict::kRefused;
  return answer;
}

// Blocks the calling thread until the request ends or cancel is set.
ReceiptAnswer VerifyReceipt(const std::string& serverUrl, const ReceiptCheck& check, const std::string& publicKeyHex,
                            const std::atomic<bool>* cancel) {
  if (serverUrl.empty()) return Unanswered("no purchase server");
  if (!IsAllowedPurchaseServer(serverUrl)) return Unanswered("the purchase server is not reached over https");
  zkwebtools::ZkWebTools webTools;
  zkwebtools::ZkWebTools::CreationSettings toolSettings;
  toolSettings.updateIntervalMs = 5;
  if (webTools.Initialize(toolSettings) != zkwebtools::kResultOk) return Unanswered("the HTTP layer could not start");
  zkwebtools::UrlConnection::CreationSettings settings;
  // The address test above covers only this URL. A redirect is therefore not followed, and its 3xx
  // status ends as unanswered.
  settings.followRedirects = false;
  settings.connectTimeoutSeconds = kTimeoutSeconds;
  settings.stallLimit = kTimeoutSeconds;
  settings.maxBodyBytes = kMaxAnswerBytes;
  zkwebtools::UrlConnection connection = webTools.CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = webTools.CreateUrlRequest();
  // kVerifyPath starts with a slash, so one at the end of the base URL is dropped. back() needs
  // the text to be non-empty, which the first test ensures.
  const std::string url = (serverUrl.back() == '/' ? serverUrl.substr(0, serverUrl.size() - 1) : serverUrl) + kVerifyPath;
  ReceiptAnswer answer = Unanswered("the request could not be made");
  // The answer has to be read against this copy, because a nonce drawn here is missing from the
  // caller's check.
  ReceiptCheck sent = check;
  if (sent.nonce.empty()) sent.nonce = NewCheckNonce();
  // The chain stops at the first step that fails, and answer then keeps "the request could not be
  // made".
  const bool started = !sent.nonce.empty() && connection.IsHandleValid() && request.IsHandleValid() &&
                       request.SetMethod(zkwebtools::UrlRequest::kMethodPost) == zkwebtools::kResultOk &&
                       request.SetUrl(url, 0) == zkwebtools::kResultOk &&
                       request.SetData(BuildReceiptCheckBody(sent)) == zkwebtools::kResultOk &&
                       request.AddHeader("Content-Type", "application/x-www-form-urlencoded") == zkwebtools::kResultOk;
  if (started && connection.StartRequest(request) == zkwebtools::kResultOk) {
    bool cancelled = false;
    while (connection.IsRunning()) {
      if (cancel != nullptr && cancel->load(std::memory_order_acquire)) {
        connection.CancelRequest();
        cancelled = true;
        break;
      }
      nanosleep(&kPollInterval, nullptr);
    }
    zkwebtools::UrlResponse response = connection.GetUrlResponse();
    // Tested first so that a cancelled check is not reported as an unreachable server.
    if (cancelled) {
      answer = Unanswered("the check was cancelled");
    } else if (!connection.HasFailed() && response.IsHandleValid() && response.HasResponse()) {
      std::string body;
      response.GetDataAsString(body);
      // Null when the header is missing. It is passed on as empty text, which fails the
      // signature's length test.
      const char* signature = response.GetHeaderField(kSignatureHeader);
      answer = ReadReceiptAnswer(sent, response.GetResponseCode(), body,
                                 signature != nullptr ? signature : "", publicKeyHex);
    } else {
      answer = Unanswered("the purchase server could not be reached");
    }
  }
  // Both were created by webTools, so they are released before it is terminated.
  request.Release();
  connection.Release();
  webTools.Terminate();
  return answer;
}

}  // namespace iap
