/*
 * Turns the identity manager's numeric event codes into calls on one listener, so the sender needs
 * just a code and, for two of them, a data record. Paired codes share a handler and differ in its
 * success flag: 4 calls OnFacebookLogin(true), 5 calls OnFacebookLogin(false).
 */
#include "game/online/identity_listener.h"

namespace kovo::online {

void IdentityListener::Dispatch(IdentityListener& listener, int32_t code, const IdentityEventData* data) {
  // Stands in for an absent profile, so handlers get a valid reference and need no null test;
  // being static, it is built once.
  static const Json::Value kNoProfile;
  const IdentityEventData none;
  // The empty record supplies the defaults: with null data, code 12 reaches its handler with null
  // players, network 0 and an empty profile.
  const IdentityEventData& event = data != nullptr ? *data : none;
  const Json::Value& profile = event.profile != nullptr ? *event.profile : kNoProfile;
  switch (code) {
    case kPlayerLoggedIn: listener.OnPlayerLogin(true); break;
    case kPlayerLoginFailed: listener.OnPlayerLogin(false); break;
    case kCredentialLinked: listener.OnPlayerCredentialLinked(true); break;
    case kCredentialLinkFailed: listener.OnPlayerCredentialLinked(false); break;
    case kFacebookLoggedIn: listener.OnFacebookLogin(true); break;
    case kFacebookLoginFailed: listener.OnFacebookLogin(false); break;
    case kIdentityChecksEnabled: listener.OnIdentityChecksEnabled(); break;
    case kFacebookLoggedOut: listener.OnFacebookLogout(); break;
    case kFacebookCredentialHandled: listener.OnFacebookCredentialHandled(); break;
    case kGameCenterLoggedIn: listener.OnGameCenterLogin(true); break;
    case kGameCenterLoginFailed: listener.OnGameCenterLogin(false); break;
    case kOtherCredentialHandled: listener.OnOtherCredentialHandled(); break;
    case kAccountConflict:
      listener.OnAccountConflict(event.mainPlayer, event.network, event.networkPlayer, profile);
      break;
    case kLinkedAccountProfile:
      listener.OnLinkedAccountProfile(event.mainPlayer, event.network, event.networkPlayer, profile);
      break;
    case kMergedToCurrentProfile: listener.OnMergedToCurrentProfile(); break;
    case kMergeFinished: listener.OnMergeFinished(); break;
    case kSwitchedToNetworkProfile: listener.OnSwitchedToNetworkProfile(); break;
    case kMergedToNetworkProfile: listener.OnMergedToNetworkProfile(); break;
    case kInboxConnectionMessage: listener.OnInboxConnectionMessage(); break;
    case kUnknownEvent: listener.OnUnknownEvent(); break;
    default: break;
  }
}

}  // namespace kovo::online
