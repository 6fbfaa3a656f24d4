#pragma once

// The identity manager's link over the social framework and the online client: the main player's
// and the Facebook and Game Center players' login events and the inbox stream's "connection"
// messages reach the manager, the players log in,
// out and link through the framework, and the account calls (the device credential, links,
// logins, authorisations, the profile look-up, the social graph's import and account update) go to
// the client. The blocking calls run on the manager's task workers; the profile look-up answers on
// the game thread through the framework's callback queue.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/online/framework_user_listener.h"
#include "game/online/identity_manager.h"
#include "social_framework/inbox_stream.h"

namespace socialframework {
class OnlineEventData;
class User;
class UserMaravel;
class UserSNS;
}  // namespace socialframework

namespace kovo::online {

class FrameworkIdentityLink : public IdentityLink {
 public:
  FrameworkIdentityLink();
  ~FrameworkIdentityLink() override;
  FrameworkIdentityLink(const FrameworkIdentityLink&) = delete;
  FrameworkIdentityLink& operator=(const FrameworkIdentityLink&) = delete;

  // The records follow the framework's players: a framework started after this call gets them at
  // the link's next use.
  void Register(IdentityManager* manager) override;
  bool IsMainProfileLoaded() override;
  int32_t GetMainLoginStatus() override;
  void StartMainLogin() override;
  void LogoutMain() override;
  std::vector<std::string> GetMainCredentials() override;
  void AddMainCredential(const std::string& credential) override;
  int32_t GetMainAccountType() override;
  bool IsDeviceUserLoggedIn() override;
  void LinkDeviceUserToMain() override;
  void LinkNetworkUserToMain(int32_t network) override;
  std::string GetNetworkUserId(int32_t network) override;
  std::string GetNetworkSecret(int32_t network) override;
  int32_t GetNetworkLoginStatus(int32_t network) override;
  void StartNetworkLogin(int32_t network) override;
  void LogoutNetwork(int32_t network) override;
  bool IsNetworkProfileLoaded(int32_t network) override;
  bool IsNetworkProfileUnloaded(int32_t network) override;
  void LoadNetworkProfile(int32_t network) override;
  std::string GetNetworkProfileName(int32_t network) override;
  socialframework::User* GetMainUser() override;
  socialframework::User* GetNetworkUser(int32_t network) override;
  void SetMainProfileFromNetwork(int32_t network) override;
  void ReloadMainFriends() override;
  bool IsNetworkLoggedIn(int32_t network) override;
  void SaveSocialTokenToGameCenterCloud() override;
  std::string GetFrameworkScope() override;
  void GetProfile(int32_t accountType, const std::string& credential,
                  std::function<void(int32_t result, const Json::Value& profiles)> done) override;
  void GetDeviceCredential(std::string& userName, std::string& password) override;
  int32_t LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                         int32_t accountType, const std::string& policy) override;
  void ForgetToken(int32_t accountType) override;
  int32_t Authorize(const std::string& scope, int32_t accountType) override;
  int32_t Login(int32_t accountType, const std::string& userName, const std::string& secret,
                const std::string& scope) override;
  int32_t AuthorizeWithCredentials(const std::string& scope, int32_t accountType, const std::string& userName,
                                   const std::string& password) override;
  int32_t ImportAccount(int32_t accountType, const std::string& fromCredential, const std::string& secret) override;
  int32_t UpdateAccount(int32_t accountType, const std::string& userName, const std::string& language,
                        const std::string& country) override;

 private:
  struct ProfileCall;
  static int32_t OnMainLoggedIn(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnMainLinked(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnFacebookLoggedIn(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnFacebookLoggedOut(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnGameCenterLoggedIn(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnGameCenterLoggedOut(void* record, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnStreamConnection(void* record, int32_t success, const socialframework::InboxStreamMessage* data);
  static void OnProfileAnswer(int32_t operationCode, const std::string& response, int32_t result, void* call);
  // The main player, the records attached to the framework's players; null without a framework.
  socialframework::UserMaravel* Player();
  socialframework::UserSNS* NetworkUser(int32_t network);

  IdentityManager* manager_ = nullptr;
  FrameworkUserListener mainLoggedIn_;
  FrameworkUserListener mainLinked_;
  FrameworkUserListener facebookLoggedIn_;
  FrameworkUserListener facebookLoggedOut_;
  FrameworkUserListener gameCenterLoggedIn_;
  FrameworkUserListener gameCenterLoggedOut_;
  FrameworkEventRecord<socialframework::InboxStreamMessage> streamConnection_;
  std::set<ProfileCall*> profileCalls_;
};

}  // namespace kovo::online
