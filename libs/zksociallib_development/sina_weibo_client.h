#pragma once

// The Sina Weibo client package on Linux, over the service's public web API: the authorisation
// page's address, the exchange of the code it returns (POST "oauth2/access_token") for the token,
// its lifetime and the user id, and REST calls to the API base with "access_token". An answer of
// 401, or an "error_code" of the token family, reports the token invalid; other failures carry the
// service's "error" as description and its "error_msg". Calls run on their own thread and hand
// the outcome to the completion there. No token or secret goes into a log line or an error text.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "libs/zkwebtools/json.h"

namespace sociallib {

struct SinaWeiboSettings {
  std::string apiBase = "https://api.weibo.com/2/";
  std::string oauthBase = "https://api.weibo.com/oauth2/";
  std::string redirectUrl = "https://api.weibo.com/oauth2/default.html";
  std::string caBundlePath;  // empty: the system's trusted certificates
  int32_t timeoutSeconds = 20;
};
// The settings every call reads, made once from ReadSinaWeiboSettings; tests point them at their
// loopback service.
SinaWeiboSettings& GetSinaWeiboSettings();
// The defaults with KOVO_WEIBO_API_BASE, KOVO_WEIBO_OAUTH_BASE, KOVO_WEIBO_REDIRECT_URL and
// KOVO_WEIBO_CA_BUNDLE applied.
SinaWeiboSettings ReadSinaWeiboSettings();

using SinaWeiboParams = std::map<std::string, std::string>;

// A file part of a multipart upload: its form name and raw bytes (NUL bytes included).
struct SinaWeiboFile {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string bytes;
};

struct SinaWeiboResult {
  bool failed = false;
  bool tokenInvalid = false;
  Json::Value answer;
  std::optional<std::string> description;
  std::optional<std::string> errorMsg;
};

// What the code exchange grants.
struct SinaWeiboGrant {
  std::string accessToken;
  int64_t expiresInSeconds = 0;
  std::string userId;
};

class SinaWeiboClient {
 public:
  static std::string AuthorizeUrl(const std::string& appKey, const std::string& state);
  // Blocking: the grant of the code, or a failure (grant empty).
  static SinaWeiboResult ExchangeCode(const std::string& appKey, const std::string& appSecret,
                                      const std::string& code, SinaWeiboGrant* grant);
  // Blocking: one REST call; the path is relative to the API base.
  static SinaWeiboResult Call(bool post, const std::string& path, const SinaWeiboParams& params,
                              const std::string& accessToken);
  // Blocking: a multipart POST of the fields and the file.
  static SinaWeiboResult Upload(const std::string& path, const SinaWeiboParams& params, const SinaWeiboFile& file,
                                const std::string& accessToken);
  // The same on their own thread.
  static void CallAsync(bool post, const std::string& path, const SinaWeiboParams& params,
                        const std::string& accessToken, std::function<void(SinaWeiboResult)> done);
  static void UploadAsync(const std::string& path, const SinaWeiboParams& params, const SinaWeiboFile& file,
                          const std::string& accessToken, std::function<void(SinaWeiboResult)> done);

  // The multipart body: each field, then the file, between the boundary's lines.
  static std::string MultipartBody(const SinaWeiboParams& params, const SinaWeiboFile& file,
                                   const std::string& boundary);

  static std::string EncodeQuery(const SinaWeiboParams& params);
  // The token family of "error_code": the token is expired, revoked or unknown.
  static bool IsTokenError(int64_t code);
};

}  // namespace sociallib
