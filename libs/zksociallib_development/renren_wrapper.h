#pragma once

// The Renren network: its wrapper and the platform object over the Renren client (renren_client.h).
// Sign-in is the service's implicit flow in the sign-in page (network_request_steps.h): the page opens
// with a fresh `state`, and only the page's redirect carrying that state is taken; the current user is then read with one
// "users.getInfo" call and kept with the token in the protected item store (never in the user
// defaults, never in a log line). Every answer is moved to the main thread and written only into
// the request it was started for, while that request still runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "libs/zksociallib_development/dynamic_memory_stream.h"
#include "libs/zksociallib_development/renren_client.h"
#include "libs/zksociallib_development/sign_in_page.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

// The package's share screens: phone screens, scripted in tests; the SDL host has none.
class RenrenShareScreens {
 public:
  struct Link {
    std::string url, title, comment, thumbnail, description;
  };
  virtual ~RenrenShareScreens() = default;
  // done(true) when shared, done(false) when the player cancelled; on the main thread.
  virtual void showShareLink(const Link& link, std::function<void(bool)> done) = 0;
  virtual void showSharePhoto(const CDynamicMemoryStream& image, const std::string& caption,
                              std::function<void(bool)> done) = 0;
};
void SetRenrenShareScreens(RenrenShareScreens* screens);
RenrenShareScreens* GetRenrenShareScreens();

struct RenrenSignInSettings {
  std::string authorizeUrl = "https://graph.renren.com/oauth/authorize";
  std::string redirectUrl = "http://graph.renren.com/oauth/login_success.html";
};
RenrenSignInSettings& GetRenrenSignInSettings();
// The defaults with KOVO_RENREN_AUTHORIZE_URL and KOVO_RENREN_REDIRECT_URL applied.
RenrenSignInSettings ReadRenrenSignInSettings();

class RenreniOSZKSocialLib {
 public:
  static constexpr char kRecordName[] = "RenrenAuthData";
  static constexpr char kScope[] = "feed.publishFeed,app.getAppList";
  static constexpr char kAuthenticationFailed[] = "Renren iOS SNS Error: Authentication failed!";
  static constexpr char kNoSignInPage[] = "Renren iOS SNS Error: no sign-in page can be shown";

  struct CurrentUser {
    std::string uid, name, largePicture, smallPicture;
  };

  // Reads the sign-in record of the protected item store.
  RenreniOSZKSocialLib();

  bool isLoggedIn() const { return m_isLoggedIn && m_user.has_value(); }
  const std::string& accessToken() const { return m_accessToken; }
  const std::optional<CurrentUser>& currentUser() const { return m_user; }

  // Opens the sign-in page for the LOGIN request of this id; answers the page's address. Without a
  // sign-in page the request fails at once.
  std::string login(int32_t requestId);
  SNSSignInPage* signInPage() const { return m_page.get(); }
  // The sign-in page's redirect: taken only while a sign-in waits and with its state.
  bool handleSignInRedirect(const std::string& url);
  void logout();

  void getFriendsWithType(int32_t requestId, int32_t filter);
  void getFriendsData(int32_t requestId, int32_t page, int32_t pageSize);
  void getUserData(int32_t requestId, const std::string& uid);
  void likeObject(int32_t requestId, const std::string& id);
  void postToWallWithoutDialog(int32_t requestId, const RenrenShareScreens::Link& link);
  void postToWall(int32_t requestId, const RenrenShareScreens::Link& link);
  void postPhotoToWall(int32_t requestId, const CDynamicMemoryStream& image, const std::string& caption);
  // The current user's picture: the large one for a size other than 0.
  std::optional<std::string> getPicture(int32_t size) const;

 private:
  void send(int32_t requestId, const RenrenFields& fields);
  void finishSignIn(int32_t requestId, RenrenCallResult result, const std::string& token);
  void storeRecord() const;
  void endSignIn(const std::string& text);

  bool m_isLoggedIn = false;
  std::string m_accessToken;
  std::optional<CurrentUser> m_user;
  std::string m_pendingState;
  int32_t m_pendingRequest = 0;
  std::unique_ptr<SNSSignInPage> m_page;
  std::shared_ptr<bool> m_alive;
};

class RenrenSNSWrapper : public SNSWrapperBase {
 public:
  RenrenSNSWrapper();
  ~RenrenSNSWrapper() override;

  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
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
  std::string getAccessToken() override;
  std::string getLoginSecret() override;

  RenreniOSZKSocialLib* platformObject() const { return m_lib.get(); }

 private:
  std::unique_ptr<RenreniOSZKSocialLib> m_lib;
};

}  // namespace sociallib
