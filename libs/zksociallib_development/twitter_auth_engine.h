#pragma once

// The Twitter side's connection to its service: the OAuth 1.0 sign-in (request token, the
// authorisation page, the verifier traded for an access token, the stored token text) and the
// signed REST calls. Requests are signed with HMAC-SHA1 (RFC 5849): nonces from getrandom, the
// timestamp from the wall clock. Every request runs through the layer's web request runner, so
// nothing blocks the game; the answer comes back to OnAnswer on the game thread. No log or
// error text carries a token, a secret, a verifier or a query.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libs/zksociallib_development/vk_web_component.h"

namespace sociallib {

using OAuthParams = std::vector<std::pair<std::string, std::string>>;

// Where the calls go: KOVO_TWITTER_API_HOST when set; tests point the host at a loopback service.
struct TwitterSettings {
  std::string apiHost = "api.twitter.com";
  std::string apiSegment = "1";
  int64_t tokenTimeoutMs = 30000;
  int64_t restTimeoutMs = 60000;
};
TwitterSettings& GetTwitterSettings();

inline constexpr char kTwitterCallbackUrl[] = "zksociallibiOSTwitter://success";
inline constexpr int32_t kTwitterRawJson = 100;

struct OAuthToken {
  std::string key, secret, verifier, callback;
  // "oauth_token", "oauth_token_secret" and "oauth_verifier" of a form-encoded answer.
  static OAuthToken FromText(const std::string& text);
  bool HasKeyAndSecret() const { return !key.empty() && !secret.empty(); }
};

// The signature base string and its HMAC-SHA1 signature in base64.
std::string OAuthBaseString(const std::string& method, const std::string& baseUrl, const OAuthParams& params);
std::string OAuthSign(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret);

// The nonce and the timestamp of the next signature; tests fix them.
extern std::string (*g_oauthNonce)();
extern int64_t (*g_oauthTimestamp)();

// Every character of the text is a decimal digit (true for the empty text).
bool isAllDigits(const std::string& text);
// The first `count` code points of a UTF-8 text.
std::string CutToCodePoints(const std::string& text, size_t count);

// One request, ready to send.
struct OAuthRequest {
  std::string method;  // "GET" or "POST"
  std::string url;     // with its query
  std::string body;
  OAuthParams headers;
};

class TwitterAuthEngineDelegate {
 public:
  virtual ~TwitterAuthEngineDelegate() = default;
  virtual void unParsedJsonDataReceived(const std::string& data, const std::string& connection) = 0;
  virtual void storeCachedTwitterOAuthData(const std::string& text, const std::string& username) = 0;
  virtual std::string cachedTwitterOAuthDataForUsername(const std::string& username) = 0;
  virtual void twitterOAuthConnectionFailedWithData(const std::string& reason) = 0;
  // The end of a REST call: the answer's text for a status below 400, else the status.
  virtual void requestSucceeded(const std::string& connection, int32_t requestKind, int32_t responseKind,
                                const std::string& body) = 0;
  virtual void requestFailed(const std::string& connection, int32_t requestKind, int32_t status) = 0;
  // The end of a token exchange: whether the token it asked for is now held.
  virtual void tokenExchangeEnded(bool requestToken, bool gotToken) = 0;
};

class TwitterAuthEngine : public VKWebComponent {
 public:
  explicit TwitterAuthEngine(TwitterAuthEngineDelegate* delegate) : m_delegate(delegate) {}

  std::string consumerKey;
  std::string consumerSecret;
  // Where the service sends the player back with the verifier (the sign-in page's address for
  // the callback).
  std::string callbackAddress = kTwitterCallbackUrl;

  // The consumer exists once both key and secret are set and it was first used.
  bool OAuthSetup() const { return m_hasConsumer; }
  bool isAuthorized();
  bool isRequestTokenOK() const;
  // Starts the exchanges; false when nothing was sent (no consumer, or the runner is busy).
  bool requestRequestToken();
  bool requestAccessToken();
  // The authorisation page's address with "oauth_token"; empty without a request token key.
  std::string authorizeURL() const;
  void setPin(const std::string& verifier);
  void setRequestTokenWithData(bool succeeded, const std::string& text);
  void setAccessTokenWithData(bool succeeded, const std::string& text);
  static bool extractUsernameFromHTTPBody(const std::string& text, std::string* username);
  void clearAccessToken();

  // REST calls: the connection id, or empty when nothing was sent.
  std::string getUserInformationFor(const std::string& userId, const std::string& screenName);
  std::string getMultiUserInformationFor(const std::vector<std::string>& ids, const std::vector<std::string>& names);
  std::string verifyCredentials();
  std::string getFriendIds(const std::string& userId, const std::string& screenName, const std::string& cursor);
  std::string getFollowerIds(const std::string& userId, const std::string& screenName, const std::string& cursor);
  std::string sendUpdate(const std::string& status);
  std::string sendDirectMessage(const std::string& text, const std::string& userId, const std::string& screenName);

  // The signed request of a REST call (path below the API segment).
  OAuthRequest BuildRestRequest(const std::string& method, const std::string& path, const OAuthParams& params);
  // A signed token request for this endpoint with this token.
  OAuthRequest BuildTokenRequest(const std::string& endpoint, const OAuthToken& token);

  void OnUpdateResponse(int32_t id, const std::string& response, bool success) override;

  const OAuthToken& accessToken() const { return m_accessToken; }
  const OAuthToken& requestToken() const { return m_requestToken; }
  const std::string& username() const { return m_username; }
  const std::string& pin() const { return m_pin; }

 private:
  bool Consumer();
  std::string Endpoint(const char* path) const;
  std::string Send(const OAuthRequest& request, int32_t requestKind, int32_t responseKind, int64_t timeoutMs);

  struct Call {
    int32_t id;
    int32_t requestKind;
    int32_t responseKind;
  };

  TwitterAuthEngineDelegate* m_delegate;
  bool m_hasConsumer = false;
  bool m_hasRequestToken = false;
  std::string m_pin;
  std::string m_username;
  OAuthToken m_requestToken;
  OAuthToken m_accessToken;
  std::vector<Call> m_calls;
  int32_t m_nextId = 1000;
};

// Request kinds.
enum TwitterRequestKind : int32_t {
  kTwitterRequestToken = 1,
  kTwitterAccessToken = 2,
  kTwitterUpdate = 5,
  kTwitterUserInfo = 12,
  kTwitterDirectMessage = 15,
  kTwitterFriendIds = 32,
  kTwitterFollowerIds = 33,
  kTwitterMultiUserInfo = 34,
};

}  // namespace sociallib
