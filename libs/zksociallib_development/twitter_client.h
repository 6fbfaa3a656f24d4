#pragma once

// The Twitter client: owns the OAuth engine (twitter_auth_engine.h), signs the player in through
// the sign-in view, keeps the token text in the host's protected item store ("twitterOAuthData")
// across launches, checks it at start and turns the engine's answers into request results. Each
// answer writes only into the request it was started for (the request-id rule). Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sign_in_page.h"
#include "libs/zksociallib_development/twitter_auth_engine.h"
#include "libs/zksociallib_development/twitter_sign_in_view.h"

namespace sociallib {

class SNSRequestState;

inline constexpr char kTwitterOAuthDataKey[] = "twitterOAuthData";

// One user of a user-information answer.
struct TwitterLocalFriendInfo {
  std::string userId, name, profileImageUrl;
};

// The users of a users/show or users/lookup XML answer ("id", "name", "profile_image_url" of
// each user element); false when the text is no such answer.
bool ParseTwitterUsers(const std::string& xml, std::vector<std::map<std::string, std::string>>* users);

class TwitteriOSZKSocialLib : public TwitterAuthEngineDelegate, public TwitterSignInViewDelegate {
 public:
  TwitteriOSZKSocialLib();
  ~TwitteriOSZKSocialLib() override;

  static TwitteriOSZKSocialLib* shared();
  // The page the sign-in view shows; null: no page, so a sign-in fails at once.
  static void SetSignInPageFactory(std::unique_ptr<SNSSignInPage> (*factory)());

  // Once per frame: runs what was scheduled for a later pass (the start-up check, a new sign-in).
  void update();

  void attemptAutoLogin();
  void login(int32_t requestId);
  void logout(int32_t requestId);
  bool verifyToken();
  bool queryProfile(int32_t requestId);
  bool queryFriendIds(int32_t requestId);
  bool getUserData(int32_t requestId, const std::vector<std::string>& ids);
  bool sendUpdate(int32_t requestId, const std::string& status);
  void postMessage(int32_t requestId, const std::string& message, const std::string& link);

  void clearCachedTwitterOAuthData();

  // TwitterAuthEngineDelegate
  void unParsedJsonDataReceived(const std::string& data, const std::string& connection) override;
  void storeCachedTwitterOAuthData(const std::string& text, const std::string& username) override;
  std::string cachedTwitterOAuthDataForUsername(const std::string& username) override;
  void twitterOAuthConnectionFailedWithData(const std::string& reason) override;
  void requestSucceeded(const std::string& connection, int32_t requestKind, int32_t responseKind,
                        const std::string& body) override;
  void requestFailed(const std::string& connection, int32_t requestKind, int32_t status) override;
  void tokenExchangeEnded(bool requestToken, bool gotToken) override;

  // TwitterSignInViewDelegate
  void signInViewSucceeded(TwitterSignInView* view, const std::string& username) override;
  void signInViewFailed(TwitterSignInView* view) override;
  void signInViewCanceled(TwitterSignInView* view) override;

  void userInfoReceived(const std::vector<std::map<std::string, std::string>>* users);

  TwitterAuthEngine& engine() { return m_engine; }
  TwitterSignInView* signInView() { return m_view.get(); }
  // Null without a sign-in page.
  SNSSignInPage* page() { return m_page.get(); }

  bool isLoggedIn = false;
  bool isVerifyTokenRequest = false;
  std::string friendIdsCursor = "-1";

 private:
  // The running request this client serves, when it is of this type (-1: any type).
  SNSRequestState* Served(int32_t type) const;
  void Fail(const std::string& text);
  void Done(int32_t type);
  void EndSignIn();

  TwitterAuthEngine m_engine;
  std::unique_ptr<SNSSignInPage> m_page;
  std::unique_ptr<TwitterSignInView> m_view;
  std::unique_ptr<TwitterSignInView> m_endedView;
  int32_t m_requestId = -1;
  bool m_autoLoginPending = true;
  bool m_loginPending = false;
  bool m_fetchingRequestToken = false;
};

// The plain functions the wrapper calls.
void twitter_createInstance();
void twitter_destroyInstance();
bool twitter_isLoggedIn();

}  // namespace sociallib
