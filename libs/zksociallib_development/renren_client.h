#pragma once

// The Renren client package on Linux, over the service's public REST interface: each request
// context is one form POST to the REST endpoint carrying the method's fields and "method", "v"
// "1.0", "format" "JSON", "access_token", "call_id" and "sig" (the MD5 of the fields sorted by
// name as "name=value", joined, followed by the secret key). A call runs on its own thread and
// hands its outcome to the completion there; the caller moves it to the main thread. Neither the
// token nor the secret key is ever logged or put into an error text.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "libs/zkwebtools/json.h"

namespace sociallib {

using RenrenFields = std::map<std::string, std::string>;

struct RenrenSettings {
  std::string restEndpoint = "https://api.renren.com/restserver.do";
  std::string caBundlePath;  // empty: the system's trusted certificates
  int32_t timeoutSeconds = 20;
};

// The settings every client reads; tests point them at their loopback service.
RenrenSettings& GetRenrenSettings();
// The defaults with KOVO_RENREN_REST_ENDPOINT and KOVO_RENREN_CA_BUNDLE applied.
RenrenSettings ReadRenrenSettings();

// The outcome of one call: the decoded answer, or a failure with the transport's or the service's
// description and the service's "error_msg".
struct RenrenCallResult {
  bool hasResponse = false;
  Json::Value answer;
  bool failed = false;
  std::optional<std::string> description;
  std::optional<std::string> errorMsg;
};

class RenrenClient {
 public:
  RenrenClient(std::string secretKey, std::string accessToken);

  // The lower-case hexadecimal MD5 of the fields sorted by name, "name=value" joined, then the key.
  static std::string Signature(const RenrenFields& fields, const std::string& secretKey);
  // The form a context sends: the method's fields and the common ones, "sig" last.
  RenrenFields BuildForm(const RenrenFields& methodFields, uint64_t callId) const;
  // The form as an application/x-www-form-urlencoded body.
  static std::string EncodeForm(const RenrenFields& form);

  // Sends the call on its own thread; done runs there with the outcome.
  void Call(const RenrenFields& methodFields, std::function<void(RenrenCallResult)> done) const;
  // The same, blocking the caller.
  RenrenCallResult CallNow(const RenrenFields& methodFields) const;

  void setAccessToken(std::string token) { m_accessToken = std::move(token); }

 private:
  std::string m_secretKey;
  std::string m_accessToken;
};

}  // namespace sociallib
