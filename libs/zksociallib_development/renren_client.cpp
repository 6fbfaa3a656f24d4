#include "libs/zksociallib_development/renren_client.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/sns_http.h"
#include "libs/zkwebtools/encoding.h"

namespace sociallib {

namespace {

constexpr int32_t kHttpOk = 200;

std::atomic<uint64_t> g_nextCallId{1};

}  // namespace

RenrenSettings ReadRenrenSettings() {
  RenrenSettings settings;
  ReadEnvironmentSettings({{"KOVO_RENREN_REST_ENDPOINT", &settings.restEndpoint},
                           {"KOVO_RENREN_CA_BUNDLE", &settings.caBundlePath}});
  return settings;
}

RenrenSettings& GetRenrenSettings() {
  static RenrenSettings settings = ReadRenrenSettings();
  return settings;
}

RenrenClient::RenrenClient(std::string secretKey, std::string accessToken)
    : m_secretKey(std::move(secretKey)), m_accessToken(std::move(accessToken)) {}

std::string RenrenClient::Signature(const RenrenFields& fields, const std::string& secretKey) {
  std::string text;
  for (const auto& [name, value] : fields) text += name + "=" + value;  // a std::map is sorted by name
  text += secretKey;
  zkwebtools::MD5Context md5;
  md5.Update(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  uint8_t digest[16];
  md5.Final(digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return hex;
}

RenrenFields RenrenClient::BuildForm(const RenrenFields& methodFields, uint64_t callId) const {
  RenrenFields form = methodFields;
  form["v"] = "1.0";
  form["format"] = "JSON";
  form["access_token"] = m_accessToken;
  form["call_id"] = std::to_string(callId);
  form.erase("sig");
  form["sig"] = Signature(form, m_secretKey);
  return form;
}

std::string RenrenClient::EncodeForm(const RenrenFields& form) {
  std::string body;
  for (const auto& [name, value] : form) {
    std::string encodedName;
    std::string encodedValue;
    zkwebtools::UrlEncode(name, encodedName);
    zkwebtools::UrlEncode(value, encodedValue);
    if (!body.empty()) body.push_back('&');
    body += encodedName + "=" + encodedValue;
  }
  return body;
}

RenrenCallResult RenrenClient::CallNow(const RenrenFields& methodFields) const {
  RenrenCallResult result;
  const std::string body = EncodeForm(BuildForm(methodFields, g_nextCallId++));
  SnsHttpRequest request;
  request.post = true;
  request.url = GetRenrenSettings().restEndpoint;
  request.body = body;
  request.contentType = "application/x-www-form-urlencoded";
  request.caBundlePath = GetRenrenSettings().caBundlePath;
  request.timeoutSeconds = GetRenrenSettings().timeoutSeconds;
  const SnsHttpResult exchange = SnsHttpExchange(request);
  if (!exchange.answered) {
    result.failed = true;
    result.description = "the Renren service could not be reached";
    return result;
  }
  const int32_t status = exchange.status;
  const std::string& answer = exchange.body;
  zkwebtools::JsonReader reader;
  const bool parsed = !answer.empty() && reader.parse(answer) == 0;
  const Json::Value& value = reader.GetValue();
  // The service answers a refused call with an object holding "error_code" and "error_msg".
  if (parsed && value.isObject() && value.isMember("error_code")) {
    result.failed = true;
    const Json::Value& code = value["error_code"];
    result.description = code.isInt64() ? "Renren error " + std::to_string(code.asInt64()) : std::string("Renren error");
    if (value.isMember("error_msg") && value["error_msg"].isString()) result.errorMsg = value["error_msg"].asString();
    return result;
  }
  if (status != kHttpOk) {
    result.failed = true;
    result.description = "the Renren service answered HTTP " + std::to_string(status);
    return result;
  }
  result.hasResponse = true;
  if (parsed) result.answer = value;
  return result;
}

void RenrenClient::Call(const RenrenFields& methodFields, std::function<void(RenrenCallResult)> done) const {
  RenrenClient copy = *this;
  std::thread([copy, methodFields, done = std::move(done)] { done(copy.CallNow(methodFields)); }).detach();
}

}  // namespace sociallib
