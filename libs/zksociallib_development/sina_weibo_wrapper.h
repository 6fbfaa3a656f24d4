#pragma once

// The Sina Weibo network: its wrapper and the platform object over the Sina Weibo client
// (sina_weibo_client.h). Sign-in opens the authorisation page with a fresh `state`; only the sign-in
// view's redirect carrying that state is taken, and its code is exchanged for the token. The
// sign-in record "SinaWeiboAuthData" lives in the protected item store only. Every answer is moved
// to the main thread and written only into the request it was started for, while it still runs.

#include <cstdint>
#include <memory>
#include <string>

#include "libs/zksociallib_development/dynamic_memory_stream.h"
#include "libs/zksociallib_development/sign_in_page.h"
#include "libs/zksociallib_development/sina_weibo_client.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

class SinaWeiboiOSZKSocialLib {
 public:
  static constexpr char kRecordName[] = "SinaWeiboAuthData";
  static constexpr char kManagerNull[] = "Sina Weibo iOS SNS Error: sinaWeiboManager is null!";
  static constexpr char kImageOrMessageNull[] = "Sina Weibo iOS SNS Error: The image or message is null!";
  static constexpr char kLoginCancelled[] = "Sina Weibo iOS SNS Error: User canceled the login dialog!";
  static constexpr char kAuthenticationFailed[] = "Sina Weibo iOS SNS Error: Authentication failed!";

  // Reads the sign-in record; an expired or incomplete one is dropped.
  SinaWeiboiOSZKSocialLib();
  ~SinaWeiboiOSZKSocialLib();

  bool sinaweiboiOSZKSocialLib_isLoggedIn();
  const std::string& accessToken() const { return m_accessToken; }
  const std::string& currentUserId() const { return m_currentUserId; }

  // Opens the authorisation page for the LOGIN request of this id; answers its address. Without a
  // sign-in page the request fails at once.
  std::string sinaweiboiOSZKSocialLib_login(int32_t requestId);
  // The sign-in page's redirect: taken only while a sign-in waits and with its state.
  bool handleSignInRedirect(const std::string& url);
  // The application became active: a sign-in whose token has expired meanwhile is dropped, as the
  // client reports an expired token.
  void applicationDidBecomeActive();
  SNSSignInPage* signInPage() const { return m_page.get(); }
  void sinaweiboiOSZKSocialLib_logout();

  void sinaweiboiOSZKSocialLib_getFriends(int32_t requestId);
  void sinaweiboiOSZKSocialLib_getFriendsDataWithPage(int32_t requestId, int32_t page, int32_t pageSize);
  void sinaweiboiOSZKSocialLib_getBilateralFriendsWithPage(int32_t requestId, int32_t page, int32_t count,
                                                           int32_t sort);
  void sinaweiboiOSZKSocialLib_getBilateralFriendsDataWithPage(int32_t requestId, int32_t page, int32_t count,
                                                               int32_t sort);
  void sinaweiboiOSZKSocialLib_getUserData(int32_t requestId, const std::string& ids);
  void sinaweiboiOSZKSocialLib_getMyInfo(int32_t requestId);
  // "status" = description, one space, link; "url" = the picture's address.
  void sinaweiboiOSZKSocialLib_postToWallWithoutDialog(int32_t requestId, const std::string& description,
                                                       const std::string& link, const std::string& pictureUrl);

  // "statuses/upload.json" with "status" = the message and "pic" = the image (a PNG or JPEG);
  // both are needed.
  void sinaweiboiOSZKSocialLib_postPhotoToWall(int32_t requestId, const std::string& message,
                                               const CDynamicMemoryStream& image);

  void initToken(const SinaWeiboGrant& grant, int64_t expiresAtMs);

 private:
  void endSignIn(const std::string& text);
  void answer(int32_t requestId, SinaWeiboResult result);
  void send(int32_t requestId, bool post, const std::string& path, const SinaWeiboParams& params);
  void storeAuthData() const;
  void removeAuthData();

  bool m_isLoggedIn = false;
  std::string m_accessToken;
  int64_t m_expirationMs = 0;
  std::string m_currentUserId;
  std::string m_pendingState;
  int32_t m_pendingRequest = 0;
  std::unique_ptr<SNSSignInPage> m_page;
  int m_becomeActiveObserver = 0;
  std::shared_ptr<SinaWeiboiOSZKSocialLib*> m_self;  // cleared on destruction, read by late answers
};

class SinaWeiboSNSWrapper : public SNSWrapperBase {
 public:
  SinaWeiboSNSWrapper();
  ~SinaWeiboSNSWrapper() override;

  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
  void getBilateralFriends(SNSRequestState* request) override;
  void getBilateralFriendsData(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void likeApplication(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void postMessageToWallWithoutDialog(SNSRequestState* request) override;
  void postMessageToFriendsWall(SNSRequestState* request) override;
  void sendGameRequestToFriends(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  void gotAchievement(SNSRequestState* request) override;
  bool isLoggedIn() override;
  bool handleOpenURL(const std::string& url) override;
  std::string getAccessToken() override;
  std::string getLoginSecret() override;

  SinaWeiboiOSZKSocialLib* platformObject() const { return m_lib.get(); }

 private:
  // Shared by the friends operations: filter 0 and 1 unsupported, above 2 not implemented.
  bool checkFilter(SNSRequestState* request, int32_t filter);
  std::unique_ptr<SinaWeiboiOSZKSocialLib> m_lib;
};

}  // namespace sociallib
