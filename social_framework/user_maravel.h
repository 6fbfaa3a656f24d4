#pragma once

// A user of the online services' social graph. The main player has no password of its own: it
// logs in with the credential of a linked social-network user, trying them in turn and falling
// back to the device credential, reads the credentials its account owns, links further network
// credentials (importing their profile and friends), and when its login credential goes it logs
// out and in again with the next one. Other UserMaravel objects stand for other players and
// cannot log in. Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/ostrum/source/ostrum_request.h"
#include "social_framework/profile.h"
#include "social_framework/user.h"

namespace socialframework {

class AvatarMaravel;
class FriendsMaravel;
class GameCenterFriendsSync;
class GameProfile;
class StandardProfile;
class InboxKesslin;
class RequestBox;
class SecureInbox;
class UserSNS;
class WallMaravel;

class UserMaravel : public User {
 public:
  static constexpr char kOnlyPlayer[] = "Only main player can login";
  static constexpr char kNoProfileLeft[] = "Could not login with any profile";
  static constexpr char kLoginCancelled[] = "Login cancelled";
  static constexpr char kCredentialListFailed[] = "Error getting player's credential List from Ostrum";

  enum LinkMode : int32_t { kLinkError = 0, kLinkRelink = 1, kLinkRelinkAll = 2 };

  // The main player.
  UserMaravel();
  // Another player, known by its credential text.
  explicit UserMaravel(const std::string& credential);
  ~UserMaravel() override;

  void Login(int32_t option) override;
  int32_t DoLogout() override;
  // Cancels the client's authentication and social requests and logs out.
  int32_t LoginCancel() override;
  int32_t GetAccountType() const override;
  Loadable* GetProfile() override { return m_profile.get(); }
  ProfileMaravel* GetProfileMaravel() const { return m_profile.get(); }
  Loadable* GetFriends() override;
  Loadable* GetAvatar() override;
  AvatarMaravel* GetAvatarMaravel() const { return m_avatar.get(); }
  FriendsMaravel* GetFriendsMaravel() const { return m_friends.get(); }
  Loadable* GetStandardProfile() override;
  StandardProfile* GetStandardProfileObject() const { return m_standardProfile.get(); }

  void LinkCredential(UserSNS* user, int32_t mode);
  void RemoveLinkedUser(User* user);
  // A network user whose credential may be tried at the next login (at the back).
  void AddCandidate(UserSNS* user);

  bool IsLoggedInTo(int32_t credentialType) const { return m_linkedUsers.count(credentialType) != 0; }
  UserSNS* GetLinkedUser(int32_t credentialType) const;
  bool IsSameUser(const std::string& credential) const;
  // The game's merge of a network credential into the account: listed once.
  void AddCredential(const std::string& credential) {
    if (!IsSameUser(credential)) m_credentialList.push_back(credential);
  }
  void SetActiveCredential(const std::string& credential);
  Loadable* GetInbox() override;
  Loadable* GetWall() override;
  InboxKesslin* GetInboxKesslin() const { return m_inbox.get(); }
  SecureInbox* GetSecureInbox() const { return m_secureInbox.get(); }
  // The main player's only; null for other players.
  RequestBox* GetRequestBox() const { return m_requestBox.get(); }
  WallMaravel* GetWallMaravel() const { return m_wall.get(); }
  WallMaravel* GetFeed() const { return m_feed.get(); }
  // The user's profile fields of the framework's entry names, loaded in batches.
  GameProfile* GetGameProfile() const { return m_gameProfile.get(); }
  // Steps the Game Center friends import's requests.
  void Update(uint32_t elapsedMs);
  // The main player's only; null for other players.
  GameCenterFriendsSync* GetGameCenterFriendsSync() const { return m_gameCenterFriends.get(); }
  // The end of a Game Center friends import: 1 on failure, 0 on success.
  int32_t OnGameCenterFriendsImported(bool success);

  UserSNS* GetLoginUser() const { return m_loginUser; }
  UserSNS* GetPendingLink() const { return m_pendingLink; }
  const std::vector<UserSNS*>& GetCandidates() const { return m_candidates; }
  const std::vector<UserSNS*>& GetConfirmedLinks() const { return m_confirmedLinks; }
  const std::vector<UserSNS*>& GetRefusedLinks() const { return m_refusedLinks; }
  const std::vector<std::string>& GetCredentialList() const { return m_credentialList; }
  const std::string& GetAccountId() const { return m_accountId; }
  const std::string& GetUserName() const { return m_userName; }
  const std::string& GetActiveCredential() const { return m_activeCredential; }
  bool IsLoginCancelled() const { return m_loginCancelled; }
  int32_t GetProfileImportsInProgress() const { return m_profileImports; }
  int32_t GetFriendsImportsInProgress() const { return m_friendsImports; }
  bool HasProfileImportFailed(int32_t type) const { return Flag(m_profileImportFailed, type); }
  bool HasFriendsImportFailed(int32_t type) const { return Flag(m_friendsImportFailed, type); }
  bool IsImportingFriends(int32_t type) const { return Flag(m_importingFriends, type); }

 private:
  struct PendingCall;
  enum CallKind : int32_t { kCallLogin, kCallConfirmLogin, kCallCredentialList, kCallLink, kCallProfileImport,
                            kCallFriendsImport, kCallAccountName };

  static bool Flag(const std::map<int32_t, bool>& flags, int32_t type) {
    const auto found = flags.find(type);
    return found != flags.end() && found->second;
  }
  static void OnReply(int32_t operationCode, const std::string& response, int32_t result, void* call);
  static int32_t OnLoggedOutForRemoval(void* self, int32_t success, const OnlineEventData* data);
  static int32_t OnLoggedInAfterRemoval(void* self, int32_t success, const OnlineEventData* data);

  // A client call through the callback queue; the start function gets the substitute callback
  // and slot. A refusal at once is answered as the reply.
  template <class Start>
  void Call(CallKind kind, UserSNS* subject, int32_t accountType, Start start);
  void Answer(PendingCall& call, int32_t result);

  void MakeServices();
  void RestartLogin();
  void RunLoginSequence();
  void OnLoginAnswer(int32_t result);
  void RequestCredentialList();
  void OnCredentialListAnswer(int32_t result, std::vector<ostrum::BaseJsonServiceResponse>& answers);
  void FinishLogin();
  void OnLinkAnswer(int32_t result);
  void OnConfirmLoginAnswer(int32_t result);
  void ImportLinked(UserSNS* user);
  void ImportGameCenterProfile(UserSNS* gameCenter);
  void FailLink(int32_t errorCode, int32_t errorKind, bool clearPending);
  void SendLinked(bool success, UserSNS* user, int32_t errorCode, int32_t errorKind);
  bool ClientReportsLoggedInAs(UserSNS* user) const;
  static void RemoveFrom(std::vector<UserSNS*>& list, const User* user);
  static bool Contains(const std::vector<UserSNS*>& list, const User* user);

  std::map<int32_t, UserSNS*> m_linkedUsers;
  UserSNS* m_loginUser = nullptr;
  std::unique_ptr<UserSNS> m_ownLoginUser;  // another player's network user
  std::vector<UserSNS*> m_candidates;
  std::vector<UserSNS*> m_savedCandidates;
  std::vector<UserSNS*> m_confirmedLinks;
  std::vector<UserSNS*> m_refusedLinks;
  std::string m_userName;
  std::string m_activeCredential;
  UserSNS* m_pendingLink = nullptr;
  bool m_loginCancelled = false;
  std::vector<std::string> m_credentialList;
  std::string m_accountId;
  int32_t m_profileImports = 0;
  int32_t m_friendsImports = 0;
  std::map<int32_t, bool> m_profileImportFailed;
  std::map<int32_t, bool> m_friendsImportFailed;
  std::map<int32_t, bool> m_importingFriends;
  // Calls whose reply has not come; each is told when this user goes.
  std::set<PendingCall*> m_calls;
  std::unique_ptr<ProfileMaravel> m_profile;
  std::unique_ptr<InboxKesslin> m_inbox;
  std::unique_ptr<SecureInbox> m_secureInbox;
  std::unique_ptr<RequestBox> m_requestBox;
  std::unique_ptr<WallMaravel> m_wall;
  std::unique_ptr<WallMaravel> m_feed;
  std::unique_ptr<GameProfile> m_gameProfile;
  std::unique_ptr<FriendsMaravel> m_friends;
  std::unique_ptr<StandardProfile> m_standardProfile;
  std::unique_ptr<AvatarMaravel> m_avatar;
  std::unique_ptr<GameCenterFriendsSync> m_gameCenterFriends;
};

}  // namespace socialframework
