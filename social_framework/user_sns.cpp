/*
 * Carries one network account through login and logout as chains of bridge callbacks. Login runs
 * from the network login to the access token and then the user id, and reaches LOGGED_IN once that
 * id is stored as the credential; the device network stops after the token and takes the online
 * client's user name instead. Logout closes an open network session first, then has the main
 * player drop the linked user before OnLoggedOut is called. The callbacks get the object as a bare
 * pointer, so the destructor has to undo the registrations.
 */
#include "social_framework/user_sns.h"

#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/avatar.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/friends.h"
#include "social_framework/inbox.h"
#include "social_framework/network_posts.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/wall.h"

namespace socialframework {
namespace {

constexpr int32_t kDeviceNetwork = sociallib::CLIENT_SNS_EMPTY;
constexpr int32_t kForcedLoginNetwork = sociallib::CLIENT_SNS_ZKLIVE;
constexpr int32_t kForcedLoginSkipped = 1;
constexpr int32_t kDetailUserName = 0;

SNSManager* Bridge() { return SNSManager::GetInstance(); }

bool BridgeLoggedIn(int32_t network) {
  SNSManager* bridge = Bridge();
  return bridge != nullptr && bridge->IsLoggedIn(network) != 0;
}

// The online client's user name of the anonymous device account; empty without a client.
std::string DeviceUserName() {
  std::string name;
  if (ostrum::Ostrum* client = Framework::GetOstrum()) {
    client->GetCredentialDetails(kAnonymousAccountType, kDetailUserName, name);
  }
  return name;
}

}  // namespace

// The inbox is made in this constructor alone. If the network is already logged in, the status is
// moved to LOGGING_IN here, because the login is picked up after the step where Login would have
// set it. On the device network the user is LOGGED_IN before the constructor returns.
UserSNS::UserSNS(int32_t network)
    : User(true), m_network(network), m_profile(std::make_unique<ProfileSNS>(this, network)) {
  MakeServices();
  m_inbox = std::make_unique<InboxSNS>(this);
  if (BridgeLoggedIn(network)) {
    SetLoginStatus(LOGGING_IN, "");
    ContinueAfterNetworkLogin();
  }
}

UserSNS::UserSNS(int32_t network, const std::string& credential)
    : User(credential, true), m_network(network), m_profile(std::make_unique<ProfileSNS>(this, network)) {
  MakeServices();
}

// The false passed to User keeps the object unregistered; the empty tag type only tells this
// overload from the registering one.
UserSNS::UserSNS(int32_t network, const std::string& credential, Unregistered)
    : User(credential, true, false), m_network(network), m_profile(std::make_unique<ProfileSNS>(this, network)) {
  MakeServices();
}

void UserSNS::MakeServices() {
  m_wall = std::make_unique<WallSNS>(this);
  m_achievements = std::make_unique<Achievements>(this);
  m_score = std::make_unique<ScoreSNS>(this);
  // Stays null on every other network, so callers of GetActivity must check for null.
  if (m_network == sociallib::CLIENT_SNS_FACEBOOK) m_activity = std::make_unique<Activity>(this);
  m_friends = std::make_unique<FriendsSNS>(this, m_network);
  m_avatar = std::make_unique<AvatarSNS>(this, m_network);
}

Loadable* UserSNS::GetAvatar() { return m_avatar.get(); }

Loadable* UserSNS::GetFriends() { return m_friends.get(); }

Loadable* UserSNS::GetWall() { return m_wall.get(); }
Loadable* UserSNS::GetInbox() { return m_inbox.get(); }

std::unique_ptr<UserSNS> UserSNS::MakeOwned(int32_t network, const std::string& credential) {
  return std::unique_ptr<UserSNS>(new UserSNS(network, credential, Unregistered{}));
}

// The bridge, the main player and the callback queue may still hold this address for an unanswered
// request; a reply after destruction would reach freed memory.
UserSNS::~UserSNS() {
  if (SNSManager* bridge = Bridge()) bridge->UnregisterListener(this);
  if (UserManager* manager = UserManager::GetInstance()) {
    if (UserMaravel* player = manager->GetPlayer()) player->UnregisterListener(this);
  }
  CallbackQueue::UnregisterCaller(this);
}

int32_t UserSNS::GetAccountType() const { return AccountTypeForNetwork(m_network); }

// A Facebook token is read again on each call and kept, so m_token can be refilled after a failed
// login or a logout cleared it. Other networks return what ContinueAfterNetworkLogin stored.
std::string UserSNS::GetToken() {
  if (m_network == sociallib::CLIENT_SNS_FACEBOOK && Bridge() != nullptr) {
    m_token = Bridge()->GetAccessToken(sociallib::CLIENT_SNS_FACEBOOK);
  }
  return m_token;
}

// The outcome is reported through EVENT_LOGGED_IN. A call during LOGGING_IN falls to the default
// case and does nothing, since the attempt under way will report.
void UserSNS::Login(int32_t option) {
  if (!IsPlayer()) {
    SendUserEvent(EVENT_LOGGED_IN, false);
    SetLoginStatus(LOGGING_ERROR, kOnlyPlayer);
    return;
  }
  SNSManager* bridge = Bridge();
  switch (GetLoginStatus()) {
    case LOGGED_OUT:
    case LOGGING_ERROR:
      SetLoginStatus(LOGGING_IN, "");
      if (BridgeLoggedIn(m_network)) {
        OnLoginResult(this, 1, m_network);
      } else if (bridge != nullptr) {
        // Registered before the login starts, so a result delivered from inside Login still finds
        // its listener.
        bridge->RegisterEventListener(SNS_LOGGED_IN, m_network, &UserSNS::OnLoginResult, this);
        bridge->Login(m_network);
      } else {
        LoginFailed(false);
      }
      return;
    case LOGGED_IN:
      // This network logs in again even when already logged in, unless option is 1. The status
      // stays LOGGED_IN meanwhile, and OnLoginResult reports the outcome.
      if (m_network == kForcedLoginNetwork && option != kForcedLoginSkipped && bridge != nullptr) {
        bridge->RegisterEventListener(SNS_LOGGED_IN, m_network, &UserSNS::OnLoginResult, this);
        bridge->Login(m_network);
      } else {
        SendUserEvent(EVENT_LOGGED_IN, true);
      }
      return;
    case LOGGING_OUT:
      SendUserEvent(EVENT_LOGGED_IN, false);
      SetLoginStatus(LOGGING_ERROR, kLoginWhileLoggingOut);
      return;
    default:
      return;
  }
}

int32_t UserSNS::OnLoginResult(void* self, int32_t success, int32_t network) {
  UserSNS* user = static_cast<UserSNS*>(self);
  if (!success) {
    bool cancelled = false;
    if (SNSManager* bridge = Bridge()) {
      bridge->GetNetworkData(network)->GetFlag(SNSNetworkData::kFlagLoginCancelled, cancelled);
    }
    user->LoginFailed(cancelled);
    return 1;
  }
  user->ContinueAfterNetworkLogin();
  return 1;
}

void UserSNS::ContinueAfterNetworkLogin() {
  SNSManager* bridge = Bridge();
  if (bridge != nullptr) m_token = bridge->GetAccessToken(m_network);
  // Tested before the null bridge check because this branch needs no bridge: there is no user id
  // to request, and the login completes within this call.
  if (m_network == kDeviceNetwork) {
    SetCredential(DeviceUserName());
    SetLoginStatus(LOGGED_IN, "");
    SendUserEvent(EVENT_LOGGED_IN, true);
    return;
  }
  if (bridge == nullptr) {
    LoginFailed(false);
    return;
  }
  bridge->RegisterEventListener(SNS_GET_UID, m_network, &UserSNS::OnUidResult, this);
  bridge->RequestUid(m_network);
}

int32_t UserSNS::OnUidResult(void* self, int32_t success, int32_t network) {
  UserSNS* user = static_cast<UserSNS*>(self);
  if (!success) {
    // A network login without a user id cannot form a credential, so the whole login fails and the
    // token already taken is cleared.
    user->LoginCancel();
    return 1;
  }
  std::string uid;
  if (network == kDeviceNetwork) {
    uid = DeviceUserName();
  } else if (SNSManager* bridge = Bridge()) {
    bridge->GetNetworkData(network)->GetText(SNSNetworkData::kTextUserId, uid);
  }
  // The credential is set before the status and the event, so a listener reacting to the login can
  // already read it.
  user->SetCredential(uid);
  user->SetLoginStatus(LOGGED_IN, "");
  user->SendUserEvent(EVENT_LOGGED_IN, true);
  return 1;
}

void UserSNS::LoginFailed(bool cancelled) {
  // Unregistering comes first so that a late reply to the abandoned attempt cannot change the
  // status again.
  if (SNSManager* bridge = Bridge()) bridge->UnregisterListener(this);
  SetLoginStatus(LOGGING_ERROR, kLoginFailed);
  m_token.clear();
  SendUserEvent(EVENT_LOGGED_IN, false, 0, 0, cancelled);
}

int32_t UserSNS::LoginCancel() {
  LoginFailed(false);
  return 0;
}

int32_t UserSNS::DoLogout() {
  SetLoginStatus(LOGGING_OUT, "");
  SNSManager* bridge = Bridge();
  // With no bridge, on the device network or with no open session there is nothing to wait for, so
  // the logout finishes at once. Otherwise OnLogoutResult finishes it, and the unloading below
  // does not wait for that reply.
  if (bridge != nullptr && m_network != kDeviceNetwork && BridgeLoggedIn(m_network)) {
    bridge->RegisterEventListener(SNS_LOGGED_OUT, m_network, &UserSNS::OnLogoutResult, this);
    bridge->Logout(m_network);
  } else {
    FinishLogout(true);
  }
  if (Loadable* profile = GetProfile()) profile->Unload();
  if (Loadable* friends = GetFriends()) friends->Unload();
  if (IsPlayer() && bridge != nullptr) bridge->GetNetworkData(m_network)->Clear();
  return 0;
}

int32_t UserSNS::OnLogoutResult(void* self, int32_t success, int32_t) {
  static_cast<UserSNS*>(self)->FinishLogout(success != 0);
  return 1;
}

// Settles the status, then unlinks this user from the main player. With a player, OnLoggedOut
// waits for EVENT_CREDENTIAL_REMOVED and receives the removal's success; without one it is called
// directly with the logout's.
void UserSNS::FinishLogout(bool success) {
  if (success) {
    m_token.clear();
    SetLoginStatus(LOGGED_OUT, "");
  } else {
    SetLoginStatus(LOGGING_ERROR, kLogoutFailed);
  }
  UserManager* manager = UserManager::GetInstance();
  UserMaravel* player = manager != nullptr ? manager->GetPlayer() : nullptr;
  if (player == nullptr) {
    OnLoggedOut(success);
    return;
  }
  player->RegisterEventListener(EVENT_CREDENTIAL_REMOVED, &UserSNS::OnCredentialRemoved, this);
  player->RemoveLinkedUser(this);
}

int32_t UserSNS::OnCredentialRemoved(void* self, int32_t success, const OnlineEventData*) {
  static_cast<UserSNS*>(self)->OnLoggedOut(success != 0);
  return 1;
}

}  // namespace socialframework
