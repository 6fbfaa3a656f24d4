#pragma once

// The identity manager's listener: the game hears logins, credential links and account conflicts
// through it. Every handler of the base is empty; a listener overrides the events it cares
// about. Dispatch maps a numbered event code to its handler and ignores any other code.

#include <json/value.h>

#include <cstdint>

namespace socialframework {
class User;
}

namespace kovo::online {

class IdentityManager;

// What codes 12 and 13 carry: the main player, the network (4 Facebook, 5 Game Center), that
// network's player and the profile found for its credential (an empty value when none).
struct IdentityEventData {
  socialframework::User* mainPlayer = nullptr;
  int32_t network = 0;
  socialframework::User* networkPlayer = nullptr;
  const Json::Value* profile = nullptr;
};

class IdentityListener {
 public:
  enum Code : int32_t {
    kPlayerLoggedIn = 0,
    kPlayerLoginFailed = 1,
    kCredentialLinked = 2,
    kCredentialLinkFailed = 3,
    kFacebookLoggedIn = 4,
    kFacebookLoginFailed = 5,
    kIdentityChecksEnabled = 6,
    kFacebookLoggedOut = 7,
    kFacebookCredentialHandled = 8,
    kGameCenterLoggedIn = 9,
    kGameCenterLoginFailed = 10,
    kOtherCredentialHandled = 11,
    kAccountConflict = 12,
    kLinkedAccountProfile = 13,
    kMergedToCurrentProfile = 14,
    kMergeFinished = 15,
    kSwitchedToNetworkProfile = 16,
    kMergedToNetworkProfile = 17,
    kInboxConnectionMessage = 18,
    kUnknownEvent = -1,
  };

  virtual ~IdentityListener() { owner = nullptr; }

  virtual void OnPlayerLogin(bool success) { (void)success; }
  virtual void OnPlayerCredentialLinked(bool success) { (void)success; }
  virtual void OnFacebookLogin(bool success) { (void)success; }
  virtual void OnIdentityChecksEnabled() {}
  virtual void OnFacebookLogout() {}
  virtual void OnFacebookCredentialHandled() {}
  virtual void OnGameCenterLogin(bool success) { (void)success; }
  virtual void OnOtherCredentialHandled() {}
  virtual void OnAccountConflict(socialframework::User* mainPlayer, int32_t network,
                                 socialframework::User* networkPlayer, const Json::Value& profile) {
    (void)mainPlayer, (void)network, (void)networkPlayer, (void)profile;
  }
  virtual void OnLinkedAccountProfile(socialframework::User* mainPlayer, int32_t network,
                                      socialframework::User* networkPlayer, const Json::Value& profile) {
    (void)mainPlayer, (void)network, (void)networkPlayer, (void)profile;
  }
  virtual void OnMergedToCurrentProfile() {}
  virtual void OnMergeFinished() {}
  virtual void OnSwitchedToNetworkProfile() {}
  virtual void OnMergedToNetworkProfile() {}
  virtual void OnInboxConnectionMessage() {}
  virtual void OnUnknownEvent() {}

  // Calls the code's handler; data is read only for codes 12 and 13 (null: empty values).
  static void Dispatch(IdentityListener& listener, int32_t code, const IdentityEventData* data);

  // The list the listener was added to; null until added.
  IdentityManager* owner = nullptr;
};

}  // namespace kovo::online
