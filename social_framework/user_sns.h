#pragma once

// A user of one social network: the local player's account there (one per network, made by the
// user manager) or another person known by a network credential. The player's network users log
// in and out through the social-network bridge; once logged in, their user id and access token are
// what the main player logs in to the online services with. Game thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "social_framework/profile_sns.h"
#include "social_framework/user.h"

namespace socialframework {

class Achievements;
class Activity;
class AvatarSNS;
class FriendsSNS;
class InboxSNS;
class ScoreSNS;
class WallSNS;

class UserSNS : public User {
 public:
  static constexpr char kOnlyPlayer[] = "Only main player can Login";
  static constexpr char kLoginWhileLoggingOut[] = "User cannot login while logging out or on the Error State";
  static constexpr char kLoginFailed[] = "Error while logging in";
  static constexpr char kLogoutFailed[] = "Error while logging out from Maravel";

  // The network's player; logs in at once when the bridge reports the network logged in.
  explicit UserSNS(int32_t network);
  // Another person on the network, registered with the user manager under the credential.
  UserSNS(int32_t network, const std::string& credential);
  // The login user of another player, owned by that player and not registered.
  static std::unique_ptr<UserSNS> MakeOwned(int32_t network, const std::string& credential);
  ~UserSNS() override;

  void Login(int32_t option) override;
  int32_t DoLogout() override;
  int32_t LoginCancel() override;
  int32_t GetAccountType() const override;
  Loadable* GetProfile() override { return m_profile.get(); }
  ProfileSNS* GetProfileSNS() const { return m_profile.get(); }
  Loadable* GetFriends() override;
  Loadable* GetAvatar() override;
  AvatarSNS* GetAvatarSNS() const { return m_avatar.get(); }
  FriendsSNS* GetFriendsSNS() const { return m_friends.get(); }

  int32_t GetNetwork() const { return m_network; }
  Loadable* GetWall() override;
  Loadable* GetInbox() override;
  WallSNS* GetWallSNS() const { return m_wall.get(); }
  // The network player's only; null for other people.
  InboxSNS* GetInboxSNS() const { return m_inbox.get(); }
  Achievements* GetAchievements() const { return m_achievements.get(); }
  ScoreSNS* GetScore() const { return m_score.get(); }
  // The Facebook user's only.
  Activity* GetActivity() const { return m_activity.get(); }
  // The access token; a Facebook token is refreshed from the bridge first.
  std::string GetToken();
  // The credential text the online services know: type name, colon, the user id.
  std::string GetCredentialText() const { return MakeCredential(GetCredential(), m_network); }

 private:
  struct Unregistered {};
  UserSNS(int32_t network, const std::string& credential, Unregistered);
  static int32_t OnLoginResult(void* self, int32_t success, int32_t network);
  static int32_t OnUidResult(void* self, int32_t success, int32_t network);
  static int32_t OnLogoutResult(void* self, int32_t success, int32_t network);
  static int32_t OnCredentialRemoved(void* self, int32_t success, const OnlineEventData* data);
  void MakeServices();
  void ContinueAfterNetworkLogin();
  void LoginFailed(bool cancelled);
  void FinishLogout(bool success);

  std::string m_token;
  int32_t m_network;
  std::unique_ptr<ProfileSNS> m_profile;
  std::unique_ptr<WallSNS> m_wall;
  std::unique_ptr<Achievements> m_achievements;
  std::unique_ptr<InboxSNS> m_inbox;
  std::unique_ptr<ScoreSNS> m_score;
  std::unique_ptr<Activity> m_activity;
  std::unique_ptr<FriendsSNS> m_friends;
  std::unique_ptr<AvatarSNS> m_avatar;
};

}  // namespace socialframework
