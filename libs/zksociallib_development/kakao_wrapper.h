#pragma once

// The Kakao network: its wrapper and the platform object that works through the Kakao client
// package (kakao_platform.h). Every package answer is moved to the main thread and written only
// into the request it was started for, while that request still runs; an answer whose request is
// gone is dropped. A failure leaves the request's result type as it was. Tokens are never logged.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "libs/zksociallib_development/kakao_platform.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class KakaoZKSocialLib {
 public:
  static constexpr char kErrorPrefix[] = "Kakao error: ";
  static constexpr char kAuthMissing[] = "Kakao error: the shared authentication object is missing";
  static constexpr char kLocalUserMissing[] = "Kakao error: the local user object is missing";
  static constexpr char kStoryViewMissing[] = "Kakao error: the story view controller is missing";
  static constexpr char kFriendsNotDictionary[] = "Kakao error: friendsInfo is null or it's not a dictionary";
  static constexpr char kNoInvitee[] = "Kakao error: you didn't set any user to be invited!";

  // What a local-user query reads from the answer.
  enum class UserQuery { kId, kName, kAvatar, kData };
  // What a friends load makes of the answer.
  enum class FriendsUse { kList, kData, kChosen };

  // Creates the package's shared authentication object with the redirect "kakao<client id>://exec".
  KakaoZKSocialLib(KakaoPlatform* platform, const std::string& clientId, const std::string& clientSecret);
  ~KakaoZKSocialLib();
  KakaoZKSocialLib(const KakaoZKSocialLib&) = delete;
  KakaoZKSocialLib& operator=(const KakaoZKSocialLib&) = delete;

  static std::string RedirectUrl(const std::string& clientId);

  bool isAuthenticated();
  void login(int32_t requestId);
  void logout(int32_t requestId);
  bool handleOpenUrl(const std::string& url);
  void loadUser(int32_t requestId, UserQuery query);
  void loadFriends(int32_t requestId, FriendsUse use, int32_t filter, const std::string& joinedIds);
  void doStoryPost(int32_t requestId, const std::string& pictureUrl);
  void sendGameRequestToFriends(int32_t requestId, const std::string& receiverId, const std::string& message);

  std::string accessToken();
  std::string refreshToken();

  // Status 2 for true, else a failure without text.
  static void authSucceded(SNSRequestState* request, bool success);
  // Status 4; the result type is left as it was, and so is the text when none is given.
  static void fail(SNSRequestState* request, const std::string* text);

 private:
  struct Tokens {
    std::mutex mutex;
    std::string access, refresh;
  };

  KakaoPlatform* m_platform;  // null: the package is absent
  std::shared_ptr<Tokens> m_tokens;
};

class KakaoSNSWrapper : public SNSWrapperBase {
 public:
  KakaoSNSWrapper();
  ~KakaoSNSWrapper() override;

  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  bool isLoggedIn() override;
  bool handleOpenURL(const std::string& url) override;
  std::string getAccessToken() override;
  std::string getLoginSecret() override;
  void didBecomeActive() override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void sendGameRequestToFriends(SNSRequestState* request) override;
  void postMessageToWallWithoutDialog(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void postMessageToFriendsWall(SNSRequestState* request) override;
  void getUserScore(SNSRequestState* request) override;
  void getAppScores(SNSRequestState* request) override;
  void updateUserScore(SNSRequestState* request) override;
  void deleteUserScore(SNSRequestState* request) override;

  // The platform object; null before init.
  KakaoZKSocialLib* platformObject() const { return m_lib.get(); }

 private:
  std::unique_ptr<KakaoZKSocialLib> m_lib;
};

}  // namespace sociallib
