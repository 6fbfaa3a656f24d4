#pragma once

// Users of the social framework, identified by a credential text: a credential type name, a colon
// and the account's id on that network. User is the base of the online-services users
// (UserMaravel, the main player among them) and the social-network users (UserSNS); UserSet is the
// list that friends lists and similar results hold. Game thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "social_framework/event_dispatcher.h"
#include "social_framework/loadable.h"
#include "social_framework/object_liveness.h"

namespace socialframework {

class User : public SimpleEventDispatcher<OnlineEventData>, public LivenessTracked {
 public:
  enum LoginStatus : int32_t { LOGGED_OUT = 0, LOGGED_IN = 1, LOGGING_IN = 2, LOGGING_OUT = 3, LOGGING_ERROR = 4 };
  enum UserEvent : int32_t {
    EVENT_LOGGED_IN = 0,
    EVENT_LOGGED_OUT = 1,
    EVENT_CREDENTIAL_REMOVED = 2,
    EVENT_CREDENTIAL_LINKED = 4,
  };
  // Which step of a login flow failed, carried in the event's errorKind.
  enum ErrorKind : int32_t { kErrorLink = 0, kErrorConfirmLogin = 1, kErrorCredentialList = 2, kErrorLogin = 3 };

  static constexpr char kLogoutWhileLoggingIn[] = "You cannot logout while logging in or in the error state";

  // A player object: no credential until it logs in.
  explicit User(bool isSNS);
  // A user known by its credential, registered with the user manager unless told otherwise (a
  // user whose owner is another user).
  User(const std::string& credential, bool isSNS, bool registered = true);
  ~User() override;

  virtual void Login(int32_t option) = 0;
  // 1 when the logout is complete at once; otherwise the derived class finishes it later.
  virtual int32_t DoLogout() = 0;
  // The embedded services; null until their services exist.
  virtual Loadable* GetProfile() { return nullptr; }
  virtual Loadable* GetFriends() { return nullptr; }
  virtual Loadable* GetAvatar() { return nullptr; }
  virtual Loadable* GetWall() { return nullptr; }
  virtual Loadable* GetInbox() { return nullptr; }
  virtual Loadable* GetStandardProfile() { return nullptr; }
  virtual int32_t LoginCancel() = 0;
  // The online account type calls on behalf of this user are made under.
  virtual int32_t GetAccountType() const;

  // Returns the DoLogout result (0 when nothing was started).
  int32_t Logout();
  // Ends a logout: the credential cleared, profile and friends unloaded, EVENT_LOGGED_OUT sent
  // with the old credential.
  void OnLoggedOut(bool success);

  const std::string& GetCredential() const { return m_credential; }
  // The manager's map is not re-keyed.
  void SetCredential(const std::string& credential) { m_credential = credential; }
  int32_t GetLoginStatus() const { return m_loginStatus.status; }
  const StatusRecord& GetLoginRecord() const { return m_loginStatus; }
  bool IsPlayer() const { return m_isPlayer; }
  bool IsSNS() const { return m_isSNS; }
  bool IsFriend() const { return m_isFriend; }
  void SetFriend(bool value) { m_isFriend = value; }
  bool IsOnline() const { return m_isOnline; }
  void SetOnline(bool value) { m_isOnline = value; }

 protected:
  void SetLoginStatus(int32_t status, const std::string& message, int32_t code = 0) {
    m_loginStatus.Set(status, message, code);
  }
  // Sends a user event whose message is the credential unless another is given.
  void SendUserEvent(int32_t event, bool success, int32_t errorCode = 0, int32_t errorKind = 0,
                     bool cancelled = false, const std::string* message = nullptr);

 private:
  StatusRecord m_loginStatus;
  std::string m_credential;
  bool m_isPlayer;
  bool m_isFriend = false;
  bool m_isOnline = false;
  bool m_isSNS;
  bool m_registered;
};

// Users in insertion order, each credential once; the users are not owned.
class UserSet : public LivenessTracked {
 public:
  void Add(User* user);
  User* Find(const std::string& credential) const;
  bool Contains(const std::string& credential) const { return m_byCredential.count(credential) != 0; }
  std::vector<User*>::const_iterator Begin() const { return m_list.begin(); }
  std::vector<User*>::const_iterator End() const { return m_list.end(); }
  int32_t GetCount() const { return static_cast<int32_t>(m_byCredential.size()); }
  void Clear();

 private:
  std::vector<User*> m_list;
  std::map<std::string, User*> m_byCredential;
};

// Credential texts. The credential type is a network id (0 the device).
std::string CredentialTypeName(int32_t network);
int32_t CredentialTypeFromName(const std::string& name);
std::string MakeCredential(const std::string& uid, int32_t network);
int32_t AccountTypeForNetwork(int32_t network);
// The part after the first colon; the whole text without one.
std::string GetCredentialUid(const std::string& credential);
// The account type of the credential's type name; 19 without a colon.
int32_t AccountTypeFromCredential(const std::string& credential);

inline constexpr int32_t kAnonymousAccountType = 19;

}  // namespace socialframework
