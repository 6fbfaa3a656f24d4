/*
 * Signs requests to Twitter with OAuth 1.0, sends them through the shared ZKWTManager and passes
 * the answers to a delegate. Signing in takes a fixed order: requestRequestToken, then
 * authorizeURL for the user's approval, setPin with the verifier, and requestAccessToken. The
 * resulting m_accessToken signs the REST calls; isAuthorized can also fill it from text the
 * delegate has cached. Send notes each request in m_calls under its id, and OnUpdateResponse uses
 * that note to decide whether the answer is a token to store or a result for the delegate. Sending
 * only starts the work, so results arrive later through the delegate.
 */
#include "libs/zksociallib_development/twitter_auth_engine.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "host/host_log.h"

namespace sociallib {

namespace {

// The base string, signing key, query and header all use this encoder. The server compares
// signatures computed from the same escaped text, so a change in what is escaped changes the
// signatures.
std::string Encode(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

std::string Decode(const std::string& text) {
  std::string out;
  zkwebtools::UrlDecode(text, out);
  return out;
}

// Turns 16 random bytes into 32 lowercase hex digits, high half first: 0xA7 becomes "a7". The text
// is empty if the system does not deliver all 16 bytes.
std::string RandomNonce() {
  unsigned char bytes[16] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string nonce;
  for (unsigned char byte : bytes) {
    nonce.push_back(kHex[byte >> 4]);
    nonce.push_back(kHex[byte & 15]);
  }
  return nonce;
}

int64_t WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) joined += (i > 0 ? "," : "") + items[i];
  return joined;
}

// Keeps the order of the parameters as given. Only the base string needs sorting, and the server
// sorts again when it checks the signature.
std::string Query(const OAuthParams& params) {
  std::string query;
  for (const auto& [name, value] : params) query += (query.empty() ? "" : "&") + Encode(name) + "=" + Encode(value);
  return query;
}

// The oauth_* parameters of a request signed with this token, signature excluded.
OAuthParams ProtocolParams(const std::string& consumerKey, const OAuthToken& token) {
  // Fields the token lacks are left out, not sent empty. A request for a request token thus
  // carries a callback but no oauth_token, while an access token request carries the token and its
  // verifier.
  OAuthParams params = {{"oauth_consumer_key", consumerKey},
                        {"oauth_nonce", g_oauthNonce()},
                        {"oauth_signature_method", "HMAC-SHA1"},
                        {"oauth_timestamp", std::to_string(static_cast<long long>(g_oauthTimestamp()))},
                        {"oauth_version", "1.0"}};
  if (!token.key.empty()) params.emplace_back("oauth_token", token.key);
  if (!token.verifier.empty()) params.emplace_back("oauth_verifier", token.verifier);
  if (!token.callback.empty()) params.emplace_back("oauth_callback", token.callback);
  return params;
}

std::string AuthorizationHeader(const OAuthParams& protocol, const std::string& signature) {
  std::string header = "OAuth ";
  OAuthParams all = protocol;
  // The signature joins the header only here, after signing, since it cannot be part of the text
  // it signs.
  all.emplace_back("oauth_signature", signature);
  for (size_t i = 0; i < all.size(); ++i) {
    header += (i > 0 ? ", " : "") + Encode(all[i].first) + "=\"" + Encode(all[i].second) + "\"";
  }
  return header;
}

// A signed request: the protocol parameters, the query or form parameters, the header.
OAuthRequest Signed(const std::string& method, const std::string& baseUrl, const OAuthParams& params,
                    const std::string& consumerKey, const std::string& consumerSecret, const OAuthToken& token) {
  // Built once and used for both the signature and the header. A second call would draw another
  // nonce, and the header would no longer match what was signed.
  const OAuthParams protocol = ProtocolParams(consumerKey, token);
  OAuthParams all = protocol;
  all.insert(all.end(), params.begin(), params.end());
  // The signature covers the protocol parameters together with the query or form parameters, but
  // takes the base URL without its query.
  const std::string signature = OAuthSign(OAuthBaseString(method, baseUrl, all), consumerSecret, token.secret);
  OAuthRequest request;
  request.method = method;
  const std::string query = Query(params);
  if (method == "POST") {
    request.url = baseUrl;
    request.body = query;
    // OAuth 1.0 counts body parameters into the signature only when the body has this content
    // type, so the header and the signing of params belong together.
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else {
    request.url = query.empty() ? baseUrl : baseUrl + "?" + query;
  }
  request.headers.emplace_back("Authorization", AuthorizationHeader(protocol, signature));
  return request;
}

}  // namespace

// Requests reach the nonce and the time through these pointers, so replacing both with fixed
// values makes a signature repeatable.
std::string (*g_oauthNonce)() = RandomNonce;
int64_t (*g_oauthTimestamp)() = WallSeconds;

TwitterSettings& GetTwitterSettings() {
  // The environment is read once, on the first call; later changes to the variable have no effect.
  // An unset or empty variable keeps the default host. Callers get a reference, so what they
  // change applies to later requests.
  static TwitterSettings settings = [] {
    TwitterSettings made;
    const char* host = std::getenv("KOVO_TWITTER_API_HOST");
    if (host != nullptr && host[0] != '\0') made.apiHost = host;
    return made;
  }();
  return settings;
}

OAuthToken OAuthToken::FromText(const std::string& text) {
  OAuthToken token;
  size_t begin = 0;
  // The bound includes text.size() so that the last piece is handled too; end + 1 then passes it
  // and ends the loop. Pieces without "=" are skipped, and if a name occurs twice the last value
  // wins.
  while (begin <= text.size()) {
    size_t end = text.find('&', begin);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(begin, end - begin);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      const std::string name = pair.substr(0, equals);
      const std::string value = Decode(pair.substr(equals + 1));
      if (name == "oauth_token") token.key = value;
      if (name == "oauth_token_secret") token.secret = value;
      if (name == "oauth_verifier") token.verifier = value;
    }
    begin = end + 1;
  }
  return token;
}

std::string OAuthBaseString(const std::string& method, const std::string& baseUrl, const OAuthParams& params) {
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [name, value] : params) encoded.emplace_back(Encode(name), Encode(value));
  // Sorting comes after encoding because OAuth orders parameters by their encoded bytes, by name
  // and then by value.
  std::sort(encoded.begin(), encoded.end());
  std::string joined;
  for (const auto& [name, value] : encoded) joined += (joined.empty() ? "" : "&") + name + "=" + value;
  // The joined parameters are encoded a second time, as OAuth requires: b=2 and a=1 sort and join
  // to a=1&b=2, which ends up as a%3D1%26b%3D2.
  return method + "&" + Encode(baseUrl) + "&" + Encode(joined);
}

std::string OAuthSign(const std::string& baseString, const std::string& consumerSecret,
                      const std::string& tokenSecret) {
  // The "&" stays even when there is no token secret yet, as in the request for a request token.
  const std::string key = Encode(consumerSecret) + "&" + Encode(tokenSecret);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(baseString.data()),
       baseString.size(), digest, &length);
  std::string out;
  zkwebtools::Base64Encode(digest, length, out, 0);
  return out;
}

// True for an empty text as well, so a caller about to convert the text must rule that out first.
bool isAllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string CutToCodePoints(const std::string& text, size_t count) {
  size_t points = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that does not continue a character starts the next one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Checked before counting, so the cut falls where the first surplus character begins and
      // never inside one. With "aéb" and a count of 2, the "b" at byte 3 triggers it and the first
      // 3 bytes are returned. A text of exactly count characters comes back whole.
      if (points == count) return text.substr(0, i);
      ++points;
    }
  }
  return text;
}

// Once both keys have been seen the answer stays true, even if they are changed later, until
// clearAccessToken resets the flag.
bool TwitterAuthEngine::Consumer() {
  if (!m_hasConsumer && !consumerKey.empty() && !consumerSecret.empty()) m_hasConsumer = true;
  return m_hasConsumer;
}

std::string TwitterAuthEngine::Endpoint(const char* path) const {
  return "https://" + GetTwitterSettings().apiHost + path;
}

// More than a query: without a usable token in memory it loads the delegate's cached text for
// m_username, and may replace m_username with the name found there.
bool TwitterAuthEngine::isAuthorized() {
  if (m_accessToken.HasKeyAndSecret()) return true;
  const std::string text = m_delegate != nullptr ? m_delegate->cachedTwitterOAuthDataForUsername(m_username) : "";
  if (!text.empty()) {
    m_accessToken = OAuthToken::FromText(text);
    std::string username;
    if (extractUsernameFromHTTPBody(text, &username)) m_username = username;
    if (m_accessToken.HasKeyAndSecret()) return true;
  }
  // Drops a token that has only a key or only a secret, so REST requests are not signed with half
  // of one; the next call asks the delegate again.
  m_accessToken = OAuthToken();
  return false;
}

bool TwitterAuthEngine::isRequestTokenOK() const {
  // Receiving an answer is not enough: an answer without the expected fields sets the flag but
  // leaves the key and secret empty.
  return m_hasRequestToken && m_requestToken.key.size() > 1 && m_requestToken.secret.size() > 1;
}

OAuthRequest TwitterAuthEngine::BuildTokenRequest(const std::string& endpoint, const OAuthToken& token) {
  OAuthToken signing = token;
  // Works on a copy, so the pin overrides the verifier for this request without changing the
  // caller's token.
  if (!m_pin.empty()) signing.verifier = m_pin;
  return Signed("POST", endpoint, {}, consumerKey, consumerSecret, signing);
}

// True means only that the request was handed over; the outcome comes through tokenExchangeEnded.
// False means the consumer keys are not set or the runner is busy.
bool TwitterAuthEngine::requestRequestToken() {
  if (!Consumer()) return false;
  OAuthToken token;
  token.callback = callbackAddress;
  return !Send(BuildTokenRequest(Endpoint("/oauth/request_token"), token), kTwitterRequestToken, 0,
               GetTwitterSettings().tokenTimeoutMs)
              .empty();
}

bool TwitterAuthEngine::requestAccessToken() {
  if (!Consumer()) return false;
  return !Send(BuildTokenRequest(Endpoint("/oauth/access_token"), m_requestToken), kTwitterAccessToken, 0,
               GetTwitterSettings().tokenTimeoutMs)
              .empty();
}

std::string TwitterAuthEngine::authorizeURL() const {
  // Empty until a request token has arrived, so ask for the address only after that exchange has
  // ended.
  if (m_requestToken.key.empty()) return "";
  return Endpoint("/oauth/authorize") + "?oauth_token=" + Encode(m_requestToken.key);
}

// The pin is also kept outside the tokens because a token read from an answer replaces the old
// one, verifier included.
void TwitterAuthEngine::setPin(const std::string& verifier) {
  m_pin = verifier;
  m_accessToken.verifier = verifier;
  m_requestToken.verifier = verifier;
}

void TwitterAuthEngine::setRequestTokenWithData(bool succeeded, const std::string& text) {
  if (!succeeded || text.empty()) return;
  m_requestToken = OAuthToken::FromText(text);
  m_hasRequestToken = true;
  // The new token has lost any verifier set earlier, so the pin is put back.
  if (!m_pin.empty()) m_requestToken.verifier = m_pin;
}

void TwitterAuthEngine::setAccessTokenWithData(bool succeeded, const std::string& received) {
  if (!succeeded || received.empty()) return;
  std::string text = received;
  // The pin is added to the text itself, so it reaches both the cached copy and the parsed token,
  // and a token loaded from the cache later still has its verifier.
  if (!m_pin.empty() && text.find("oauth_verifier") == std::string::npos) text += "&oauth_verifier=" + m_pin;
  std::string username;
  if (extractUsernameFromHTTPBody(text, &username) && !username.empty()) {
    m_username = username;
    // Storing needs a user name as its key. An answer without one still sets m_accessToken, but
    // the delegate is not asked to keep it.
    if (m_delegate != nullptr) m_delegate->storeCachedTwitterOAuthData(text, username);
  }
  m_accessToken = OAuthToken::FromText(text);
}

bool TwitterAuthEngine::extractUsernameFromHTTPBody(const std::string& text, std::string* username) {
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('&', begin);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(begin, end - begin);
    const size_t equals = piece.find('=');
    // Accepts only a piece with exactly one "=" whose name is all of "screen_name", 11 characters
    // long. The first match wins and its value is not decoded. It may be empty, which is why
    // setAccessTokenWithData checks for that; without a match the output is left untouched.
    if (equals != std::string::npos && piece.find('=', equals + 1) == std::string::npos &&
        piece.compare(0, equals, "screen_name") == 0 && equals == 11) {
      *username = piece.substr(equals + 1);
      return true;
    }
    begin = end + 1;
  }
  return false;
}

void TwitterAuthEngine::clearAccessToken() {
  // Overwrites the cached text with an empty one, which isAuthorized treats as having no token.
  // Clearing only the members would let the next isAuthorized load the old token again. m_username
  // is kept.
  if (m_delegate != nullptr) m_delegate->storeCachedTwitterOAuthData("", m_username);
  m_accessToken = OAuthToken();
  m_hasConsumer = false;
  setPin("");
  m_requestToken = OAuthToken();
  m_hasRequestToken = false;
}

OAuthRequest TwitterAuthEngine::BuildRestRequest(const std::string& method, const std::string& path,
                                                 const OAuthParams& params) {
  const TwitterSettings& settings = GetTwitterSettings();
  // Signs with m_accessToken as it is and does not look in the delegate's cache, so isAuthorized
  // must have loaded a cached token beforehand.
  OAuthRequest request = Signed(method, "https://" + settings.apiHost + "/" + settings.apiSegment + "/" + path, params,
                                consumerKey, consumerSecret, m_accessToken);
  return request;
}

std::string TwitterAuthEngine::Send(const OAuthRequest& request, int32_t requestKind, int32_t responseKind,
                                    int64_t timeoutMs) {
  ZKWTManager* runner = ZKWTManager::getInstance();
  // The runner is shared, and a request is refused rather than queued while it is busy. The empty
  // result means nothing was sent and no callback will follow.
  if (runner->m_busy) return "";
  const int32_t id = m_nextId++;
  ZKWTManager::ServiceRequest service(id, this, request.url, request.body, request.method != "POST");
  service.m_headers = request.headers;
  service.m_timeoutMs = timeoutMs;
  service.m_network = CLIENT_SNS_TWITTER;
  runner->sendRequest(service);
  // Noted after sendRequest, which relies on the runner answering from a later update:
  // OnUpdateResponse ignores an id it does not find here.
  m_calls.push_back({id, requestKind, responseKind});
  return std::to_string(id);
}

void TwitterAuthEngine::OnUpdateResponse(int32_t id, const std::string& response, bool success) {
  auto call = std::find_if(m_calls.begin(), m_calls.end(), [id](const Call& c) { return c.id == id; });
  if (call == m_calls.end()) return;
  // Copied and erased before any delegate call, because a delegate may send its next request from
  // inside the callback and so change m_calls.
  const Call ended = *call;
  m_calls.erase(call);
  // The runner gives a status of 400 or more as its number, and a lost connection as nothing.
  int32_t status = success ? 200 : 0;
  // The length limit keeps std::stoi within range. "404" becomes 404, and the runner's "606" for a
  // cancelled request becomes 606, which counts as a failure below; an empty text leaves 0.
  if (!success && !response.empty() && response.size() <= 3 && isAllDigits(response)) status = std::stoi(response);
  if (!success && status == 0 && !response.empty()) status = 300;  // another status below 400
  if (ended.requestKind == kTwitterRequestToken || ended.requestKind == kTwitterAccessToken) {
    const bool requestToken = ended.requestKind == kTwitterRequestToken;
    if (status == 0 || status >= 400) {
      // The one line both token requests write when they fail.
      kovo::host::LogLine("oauthTicketFailed: requestRequestToken failed!");
      if (m_delegate != nullptr) {
        m_delegate->twitterOAuthConnectionFailedWithData(status == 0 ? "no answer" : std::to_string(status));
      }
    } else if (requestToken) {
      setRequestTokenWithData(true, response);
    } else {
      setAccessTokenWithData(true, response);
    }
    // The token alone does not prove success, since a failed exchange leaves an earlier token in
    // place; the status must be good too. After a failure the delegate thus hears twice: first the
    // error, then tokenExchangeEnded with false.
    const bool got = requestToken ? isRequestTokenOK() : m_accessToken.HasKeyAndSecret();
    if (m_delegate != nullptr) m_delegate->tokenExchangeEnded(requestToken, got && status > 0 && status < 400);
    return;
  }
  if (m_delegate == nullptr) return;
  const std::string connection = std::to_string(id);
  if (status == 0 || status >= 400) {
    m_delegate->requestFailed(connection, ended.requestKind, status);
  } else if (ended.responseKind == kTwitterRawJson) {
    m_delegate->unParsedJsonDataReceived(response, connection);
  } else {
    m_delegate->requestSucceeded(connection, ended.requestKind, ended.responseKind, response);
  }
}

std::string TwitterAuthEngine::getUserInformationFor(const std::string& userId, const std::string& screenName) {
  OAuthParams params;
  if (!userId.empty()) params.emplace_back("user_id", userId);
  if (!screenName.empty()) params.emplace_back("screen_name", screenName);
  params.emplace_back("skip_status", "t");
  return Send(BuildRestRequest("GET", "users/show.xml", params), kTwitterUserInfo, 3,
              GetTwitterSettings().restTimeoutMs);
}

std::string TwitterAuthEngine::getMultiUserInformationFor(const std::vector<std::string>& ids,
                                                          const std::vector<std::string>& names) {
  OAuthParams params;
  // The ids go out as one comma-separated value, so {"1", "2"} is sent as "1,2" before encoding;
  // an empty list leaves the parameter out.
  if (!ids.empty()) params.emplace_back("user_id", Join(ids));
  if (!names.empty()) params.emplace_back("screen_name", Join(names));
  params.emplace_back("skip_status", "t");
  return Send(BuildRestRequest("GET", "users/lookup.xml", params), kTwitterMultiUserInfo, 3,
              GetTwitterSettings().restTimeoutMs);
}

// Uses the same request kind as getUserInformationFor, so only the returned connection id tells
// the delegate which of the two was answered.
std::string TwitterAuthEngine::verifyCredentials() {
  return Send(BuildRestRequest("GET", "account/verify_credentials.xml", {{"skip_status", "t"}}), kTwitterUserInfo, 3,
              GetTwitterSettings().restTimeoutMs);
}

std::string TwitterAuthEngine::getFriendIds(const std::string& userId, const std::string& screenName,
                                            const std::string& cursor) {
  OAuthParams params;
  if (!userId.empty()) params.emplace_back("user_id", userId);
  if (!screenName.empty()) params.emplace_back("screen_name", screenName);
  // Sent even when empty, unlike the id and the name, so the caller must supply the cursor for the
  // page it wants.
  params.emplace_back("cursor", cursor);
  return Send(BuildRestRequest("GET", "friends/ids.json", params), kTwitterFriendIds, kTwitterRawJson,
              GetTwitterSettings().restTimeoutMs);
}

std::string TwitterAuthEngine::getFollowerIds(const std::string& userId, const std::string& screenName,
                                              const std::string& cursor) {
  OAuthParams params;
  if (!userId.empty()) params.emplace_back("user_id", userId);
  if (!screenName.empty()) params.emplace_back("screen_name", screenName);
  params.emplace_back("cursor", cursor);
  // Answers through the same raw JSON callback as getFriendIds; keep the returned id to know which
  // list has arrived.
  return Send(BuildRestRequest("GET", "followers/ids.json", params), kTwitterFollowerIds, kTwitterRawJson,
              GetTwitterSettings().restTimeoutMs);
}

std::string TwitterAuthEngine::sendUpdate(const std::string& status) {
  // The text is cut before signing, so the signature covers exactly what is sent. The limit of 140
  // counts code points, not bytes.
  return Send(BuildRestRequest("POST", "statuses/update.xml", {{"status", CutToCodePoints(status, 140)}}),
              kTwitterUpdate, 1, GetTwitterSettings().restTimeoutMs);
}

std::string TwitterAuthEngine::sendDirectMessage(const std::string& text, const std::string& userId,
                                                 const std::string& screenName) {
  // Returns the same empty text as a busy runner does, so a caller cannot tell the two apart from
  // the result.
  if (text.empty()) return "";
  OAuthParams params = {{"text", CutToCodePoints(text, 140)}};
  if (!userId.empty()) params.emplace_back("user_id", userId);
  if (!screenName.empty()) params.emplace_back("screen_name", screenName);
  return Send(BuildRestRequest("POST", "direct_messages/new.xml", params), kTwitterDirectMessage, 5,
              GetTwitterSettings().restTimeoutMs);
}

}  // namespace sociallib
