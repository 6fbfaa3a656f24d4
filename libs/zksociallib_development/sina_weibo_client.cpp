/*
 * Builds the form, query and multipart requests of the web API, sends them through SnsHttpExchange
 * and turns what comes back into a SinaWeiboResult. ReadAnswer is the common end of the code
 * exchange, the plain call and the upload, so the three report failures alike. The asynchronous
 * pair runs the blocking functions on a detached thread and calls the completion there, so a
 * caller bound to another thread must hop back itself.
 */
#include "libs/zksociallib_development/sina_weibo_client.h"

#include <thread>

#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/sns_http.h"
#include "libs/zksociallib_development/token_lifetime.h"
#include "libs/zkwebtools/encoding.h"

namespace sociallib {

namespace {

constexpr int32_t kHttpOk = 200;
constexpr int32_t kHttpUnauthorized = 401;
constexpr char kFormType[] = "application/x-www-form-urlencoded";

// The service's answer as a result: its JSON, or its error object.
SinaWeiboResult ReadAnswer(const SnsHttpResult& exchange) {
  SinaWeiboResult result;
  // Nothing can be judged without an answer, and tokenInvalid stays false, so a network outage
  // does not cost the user the sign-in.
  if (!exchange.answered) {
    result.failed = true;
    result.description = "the Sina Weibo service could not be reached";
    return result;
  }
  zkwebtools::JsonReader reader;
  // An empty body counts as not parsed, just like broken JSON; value means something only when
  // parsed is true.
  const bool parsed = !exchange.body.empty() && reader.parse(exchange.body) == 0;
  const Json::Value& value = reader.GetValue();
  // The object test comes first because isMember is meant for objects, while a good answer may be
  // a bare array. An error object is a failure even under HTTP 200.
  const bool errorObject = parsed && value.isObject() && (value.isMember("error_code") || value.isMember("error"));
  if (exchange.status == kHttpOk && parsed && !errorObject) {
    result.answer = value;
    return result;
  }
  result.failed = true;
  if (errorObject && value["error"].isString()) {
    result.description = value["error"].asString();
  } else {
    result.description = "the Sina Weibo service answered HTTP " + std::to_string(exchange.status);
  }
  if (errorObject && value["error_msg"].isString()) result.errorMsg = value["error_msg"].asString();
  // Zero stands for no code and is not in the token list. HTTP 400 with "error_code" 21327 sets
  // tokenInvalid, HTTP 400 with no code does not, and HTTP 401 sets it whatever the body holds.
  const int64_t code = errorObject && value["error_code"].isInt64() ? value["error_code"].asInt64() : 0;
  result.tokenInvalid = exchange.status == kHttpUnauthorized || SinaWeiboClient::IsTokenError(code);
  return result;
}

}  // namespace

SinaWeiboSettings ReadSinaWeiboSettings() {
  SinaWeiboSettings settings;
  ReadEnvironmentSettings({{"KOVO_WEIBO_API_BASE", &settings.apiBase},
                           {"KOVO_WEIBO_OAUTH_BASE", &settings.oauthBase},
                           {"KOVO_WEIBO_REDIRECT_URL", &settings.redirectUrl},
                           {"KOVO_WEIBO_CA_BUNDLE", &settings.caBundlePath}});
  return settings;
}

SinaWeiboSettings& GetSinaWeiboSettings() {
  // Built once, on the first call, even when several threads arrive together. Later calls return
  // the same mutable object, so a change to it reaches requests built afterwards.
  static SinaWeiboSettings settings = ReadSinaWeiboSettings();
  return settings;
}

bool SinaWeiboClient::IsTokenError(int64_t code) {
  // A code listed here makes the wrapper drop its stored sign-in, so an entry for a passing
  // failure would sign users out.
  static constexpr int64_t kTokenCodes[] = {21314, 21315, 21316, 21317, 21319, 21327, 21332};
  for (const int64_t tokenCode : kTokenCodes) {
    if (code == tokenCode) return true;
  }
  return false;
}

// Name and value are encoded apart, so an '&' or '=' inside a value cannot split the pair. The map
// yields its names sorted: cursor 0 and count 20 become "count=20&cursor=0".
std::string SinaWeiboClient::EncodeQuery(const SinaWeiboParams& params) {
  std::string query;
  for (const auto& [name, value] : params) {
    std::string encodedName;
    std::string encodedValue;
    zkwebtools::UrlEncode(name, encodedName);
    zkwebtools::UrlEncode(value, encodedValue);
    if (!query.empty()) query.push_back('&');
    query += encodedName + "=" + encodedValue;
  }
  return query;
}

// The service returns the state with its redirect, where handleSignInRedirect compares it. The
// redirect address must be the same one that ExchangeCode sends later.
std::string SinaWeiboClient::AuthorizeUrl(const std::string& appKey, const std::string& state) {
  const SinaWeiboSettings& settings = GetSinaWeiboSettings();
  return settings.oauthBase + "authorize?" +
         EncodeQuery({{"client_id", appKey}, {"redirect_uri", settings.redirectUrl}, {"response_type", "code"},
                      {"display", "mobile"}, {"state", state}});
}

// Trades the code for a token in one form POST. The grant is written only after the answer has
// passed the completeness test, so a failure leaves it as the caller made it.
SinaWeiboResult SinaWeiboClient::ExchangeCode(const std::string& appKey, const std::string& appSecret,
                                              const std::string& code, SinaWeiboGrant* grant) {
  const SinaWeiboSettings& settings = GetSinaWeiboSettings();
  SnsHttpRequest request;
  request.post = true;
  request.url = settings.oauthBase + "access_token";
  request.body = EncodeQuery({{"client_id", appKey},
                              {"client_secret", appSecret},
                              {"grant_type", "authorization_code"},
                              {"code", code},
                              {"redirect_uri", settings.redirectUrl}});
  request.contentType = kFormType;
  request.caBundlePath = settings.caBundlePath;
  request.timeoutSeconds = settings.timeoutSeconds;
  SinaWeiboResult result = ReadAnswer(SnsHttpExchange(request));
  if (result.failed) return result;
  const Json::Value& answer = result.answer;
  // The object test must come first, as an array cannot be asked for a name. The lifetime has to
  // be an integer, so the text "3600" is refused, while the user id may be text or an unsigned
  // number.
  const bool complete = answer.isObject() && answer["access_token"].isString() &&
                        !answer["access_token"].asString().empty() && answer["expires_in"].isInt64() &&
                        (answer["uid"].isString() || answer["uid"].isUInt64());
  if (!complete) {
    result.failed = true;
    result.description = "the token answer is incomplete";
    return result;
  }
  grant->accessToken = answer["access_token"].asString();
  grant->expiresInSeconds = BoundTokenLifetime(answer["expires_in"].asInt64());
  grant->userId = answer["uid"].isString() ? answer["uid"].asString() : std::to_string(answer["uid"].asUInt64());
  return result;
}

SinaWeiboResult SinaWeiboClient::Call(bool post, const std::string& path, const SinaWeiboParams& params,
                                      const std::string& accessToken) {
  const SinaWeiboSettings& settings = GetSinaWeiboSettings();
  SinaWeiboParams all = params;
  // Set on a copy, so the caller's fields stay as they are; a token already among them is
  // replaced.
  all["access_token"] = accessToken;
  SnsHttpRequest request;
  request.post = post;
  request.url = settings.apiBase + path;
  if (post) {
    request.body = EncodeQuery(all);
    request.contentType = kFormType;
  } else {
    request.url += "?" + EncodeQuery(all);
  }
  request.caBundlePath = settings.caBundlePath;
  request.timeoutSeconds = settings.timeoutSeconds;
  return ReadAnswer(SnsHttpExchange(request));
}

std::string SinaWeiboClient::MultipartBody(const SinaWeiboParams& params, const SinaWeiboFile& file,
                                           const std::string& boundary) {
  std::string body;
  for (const auto& [name, value] : params) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + file.name + "\"; filename=\"" +
          file.fileName + "\"\r\nContent-Type: " + file.contentType + "\r\n\r\n";
  body += file.bytes;
  // The line break before the closing boundary belongs to the boundary, not to the file, and the
  // final "--" ends the body.
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

SinaWeiboResult SinaWeiboClient::Upload(const std::string& path, const SinaWeiboParams& params,
                                        const SinaWeiboFile& file, const std::string& accessToken) {
  const SinaWeiboSettings& settings = GetSinaWeiboSettings();
  SinaWeiboParams all = params;
  all["access_token"] = accessToken;
  // A boundary of random digits cannot be guessed by the picture's bytes.
  const std::string boundary = "kovo-weibo-" + RandomSignInState();
  SnsHttpRequest request;
  request.post = true;
  request.url = settings.apiBase + path;
  request.body = MultipartBody(all, file, boundary);
  // The header gives the boundary without the two dashes the body puts before it; if the strings
  // differed, the parts could not be told apart.
  request.contentType = "multipart/form-data; boundary=" + boundary;
  request.binaryBody = true;
  request.caBundlePath = settings.caBundlePath;
  request.timeoutSeconds = settings.timeoutSeconds;
  return ReadAnswer(SnsHttpExchange(request));
}

void SinaWeiboClient::UploadAsync(const std::string& path, const SinaWeiboParams& params, const SinaWeiboFile& file,
                                  const std::string& accessToken, std::function<void(SinaWeiboResult)> done) {
  // The detached thread outlives this call, so it holds copies of the arguments, not references.
  std::thread([path, params, file, accessToken, done = std::move(done)] {
    done(Upload(path, params, file, accessToken));
  }).detach();
}

void SinaWeiboClient::CallAsync(bool post, const std::string& path, const SinaWeiboParams& params,
                                const std::string& accessToken, std::function<void(SinaWeiboResult)> done) {
  std::thread([post, path, params, accessToken, done = std::move(done)] {
    done(Call(post, path, params, accessToken));
  }).detach();
}

}  // namespace sociallib
