// User, UserSNS, UserMaravel, UserManager and UserSet of "Online.SocialFramework".

#include <string>
#include <vector>

#include "game/online/bindings/script_listeners.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player_string.h"
#include "promo/bridge_ads.h"
#include "social_framework/event.h"
#include "social_framework/inbox.h"
#include "social_framework/request_box.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace {

using socialframework::User;
using socialframework::UserManager;
using socialframework::UserMaravel;
using socialframework::UserSet;
using socialframework::UserSNS;

// Lets scripts work with users: logging in and out, reading a user's identity, and reaching the
// friends, inboxes, profiles and avatar that belong to it. A script normally starts at the
// UserManager wrapper, whose lookups return user wrappers; calls on those fetch the native user
// from this and either write a plain value or wrap another native object. Users pass through
// SocialUserPointers on the way out, which lists one pointer per class level so that inherited
// methods find the right address. Most wrappers made here only borrow their object.
constexpr int32_t kFacebookNetwork = 4;

// Shared by the User, UserSNS and UserMaravel rows, so the pointer must be the User address
// whatever the real class is, and deleting a derived user this way depends on a virtual destructor
// in User.
void DeleteUser(void* object) { delete static_cast<User*>(object); }
void DeleteUserSet(void* object) { delete static_cast<UserSet*>(object); }

const NativeKind* UserKind() { return SocialKind("User"); }

User* ThisUser(const flinta::FunctionCall& call) { return ThisObject<User>(call, UserKind()); }
UserMaravel* ThisUserMaravel(const flinta::FunctionCall& call) {
  return ThisObject<UserMaravel>(call, SocialKind("UserMaravel"));
}

void SetText(const flinta::FunctionCall& call, const std::string& text) {
  call.result->setString(flinta::String(text.c_str()));
}

// The wrapper class of a loadable a user hands out, each level seeing it as its own type.
void ReturnLoadable(const flinta::FunctionCall& call, const char* className, socialframework::Loadable* loadable) {
  // The class name is used twice and must be the same in both places: it picks the wrapper class
  // and the list of pointers that fits it. No ownership flag is passed, in contrast to
  // GetFriendsStandardProfile, so the user keeps the loadable.
  ReturnSocial(call, className, SocialLoadablePointers(className, loadable));
}

void IsLoggedIn(const flinta::FunctionCall& call) {
  // True for LOGGED_IN alone; a user in the middle of logging in or out counts as not logged in.
  if (User* user = ThisUser(call)) call.result->setBool(user->GetLoginStatus() == User::LOGGED_IN);
}

void Login(const flinta::FunctionCall& call) {
  User* user = ThisUser(call);
  if (user == nullptr) return;
  if (user->GetLoginStatus() == User::LOGGING_IN) {
    // A second login while one runs is refused at once, and starts nothing.
    socialframework::OnlineEventData data;
    // The event data is a local, so its address holds only while DispatchEvent runs and a listener
    // must not keep it. The return after it also skips the promotion call below.
    data.message = user->GetCredential();
    user->DispatchEvent(User::EVENT_LOGGED_IN, 0, &data);
    return;
  }
  user->Login(0);
  // A Facebook login counts for the cross-promotion.
  auto* network = dynamic_cast<UserSNS*>(user);
  // The cast gives null for a user that is not a UserSNS, hence the test before GetNetwork. The
  // call is made as soon as Login returns, without looking at the login status.
  if (network != nullptr && network->GetNetwork() == kFacebookNetwork) promo::HIT_OnFacebookShare();
}

void Logout(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) user->Logout();
}
void LoginCancel(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) user->LoginCancel();
}
void GetLoginStatus(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) call.result->setNumber(user->GetLoginStatus());
}
void GetUid(const flinta::FunctionCall& call) {
  // What scripts read as the uid is the user's credential, the same text that Login puts into its
  // refusal event.
  if (User* user = ThisUser(call)) SetText(call, user->GetCredential());
}
void IsPlayer(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) call.result->setBool(user->IsPlayer());
}
void IsFriend(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) call.result->setBool(user->IsFriend());
}
void GetFriends(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) ReturnLoadable(call, "Friends", user->GetFriends());
}
void GetInbox(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) ReturnLoadable(call, "Inbox", user->GetInbox());
}
void GetProfile(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) ReturnLoadable(call, "Profile", user->GetProfile());
}
void GetAvatar(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) ReturnLoadable(call, "Avatar", user->GetAvatar());
}
void GetStandardProfile(const flinta::FunctionCall& call) {
  if (User* user = ThisUser(call)) ReturnLoadable(call, "StandardProfile", user->GetStandardProfile());
}
// A new object for the main player and this user (no user when this wraps none), owned by its
// wrapper.
void GetFriendsStandardProfile(const flinta::FunctionCall& call) {
  // Neither a missing manager nor a missing this stops the call: each just becomes a null user,
  // and a profile object is still created and returned. The final true makes the wrapper its
  // owner, which is needed because nothing else here keeps the new object.
  UserManager* users = UserManager::GetInstance();
  User* player = users != nullptr ? users->GetPlayer() : nullptr;
  socialframework::Loadable* profile = NewFriendsStandardProfile(player, ThisUser(call));
  ReturnSocial(call, "FriendsStandardProfile", SocialLoadablePointers("FriendsStandardProfile", profile), true);
}

void GetSns(const flinta::FunctionCall& call) {
  // This is the same network number that Login compares with kFacebookNetwork.
  if (auto* user = ThisObject<UserSNS>(call, SocialKind("UserSNS"))) call.result->setNumber(user->GetNetwork());
}

void GetCredentials(const flinta::FunctionCall& call) {
  if (UserMaravel* user = ThisUserMaravel(call)) call.result->setNumber(user->GetAccountType());
}
void IsLoggedInTo(const flinta::FunctionCall& call) {
  // Scripts get the number 1 or 0 here, not a boolean as from IsSameUser, so a strict comparison
  // with true would fail.
  if (UserMaravel* user = ThisUserMaravel(call)) call.result->setNumber(user->IsLoggedInTo(ArgInt(call, 0)) ? 1 : 0);
}
void IsSameUser(const flinta::FunctionCall& call) {
  if (UserMaravel* user = ThisUserMaravel(call)) call.result->setBool(user->IsSameUser(ArgString(call, 0).c_str()));
}
void GetSecureInbox(const flinta::FunctionCall& call) {
  // Wrapped as the same Inbox class that GetInbox returns; only the native object behind it
  // differs.
  if (UserMaravel* user = ThisUserMaravel(call)) ReturnLoadable(call, "Inbox", user->GetSecureInbox());
}
void GetRequestBox(const flinta::FunctionCall& call) {
  if (UserMaravel* user = ThisUserMaravel(call)) ReturnLoadable(call, "RequestBox", user->GetRequestBox());
}

// Factory for the UserManager row. It wraps the one shared instance, and the row has no deleter
// because the manager does not belong to any wrapper.
flinta::ASObject* NewUserManager(flinta::Player* player) {
  auto* object = new NativeObject(player, SocialKind("UserManager"));
  object->Set(SocialKind("UserManager"), UserManager::GetInstance());
  return object;
}
UserManager* ThisManager(const flinta::FunctionCall& call) {
  return ThisObject<UserManager>(call, SocialKind("UserManager"));
}
void GetPlayer(const flinta::FunctionCall& call) {
  if (UserManager* manager = ThisManager(call)) ReturnSocial(call, "UserMaravel", SocialUserPointers(manager->GetPlayer()));
}
void GetPlayerSns(const flinta::FunctionCall& call) {
  if (UserManager* manager = ThisManager(call)) {
    // The argument selects the network whose user is wanted. A null answer is still passed on, as
    // a single null entry from SocialUserPointers.
    ReturnSocial(call, "UserSNS", SocialUserPointers(manager->GetPlayerSNS(ArgInt(call, 0))));
  }
}
void GetUserMaravel(const flinta::FunctionCall& call) {
  if (UserManager* manager = ThisManager(call)) {
    ReturnSocial(call, "UserMaravel", SocialUserPointers(manager->GetUserMaravel(ArgString(call, 0).c_str())));
  }
}
void GetUserMaravelExact(const flinta::FunctionCall& call) {
  if (UserManager* manager = ThisManager(call)) {
    // Takes the same path as GetUserMaravel and differs only in which manager lookup it calls.
    ReturnSocial(call, "UserMaravel", SocialUserPointers(manager->GetUserMaravelExact(ArgString(call, 0).c_str())));
  }
}

void ToArray(const flinta::FunctionCall& call) {
  auto* set = ThisObject<UserSet>(call, SocialKind("UserSet"));
  if (set == nullptr) return;
  std::vector<std::vector<void*>> users;
  // Each user gets its own pointer list, so an array of class User can still carry the derived
  // pointer of every element. An empty set skips the loop and passes on an empty list.
  for (auto user = set->Begin(); user != set->End(); ++user) users.push_back(SocialUserPointers(*user));
  CreateNativeArray(call.result, CallPlayer(call), kSocialPackage, "User", users);
}

}  // namespace

// Builds the list from base to derived: dispatcher, user, then the concrete class. A UserSNS gives
// {dispatcher, user, UserSNS}; a user of neither derived class keeps null in third place, and a
// null user gives one null entry. The order has to follow the class levels of the wrappers.
std::vector<void*> SocialUserPointers(User* user) {
  if (user == nullptr) return {nullptr};
  // The casts must happen before the pointer becomes void*, since a base and a derived part can
  // have different addresses and void* can no longer be adjusted.
  void* own = dynamic_cast<UserMaravel*>(user);
  if (own == nullptr) own = dynamic_cast<UserSNS*>(user);
  return {static_cast<OnlineDispatcher*>(user), user, own};
}

const std::vector<SocialClassDef>& SocialUserClassDefs() {
  // The User constants hold two separate number series: login states from 0 to 4 and event ids
  // from 0 to 2. LOGGED_OUT and EVENT_LOGGED_IN are both 0, so a value means something only with
  // its series. Users and sets are keyed with TrackedKey, while UserManager has only a factory.
  static const std::vector<SocialClassDef> defs = {
      {"User",
       {{"LOGGED_OUT", 0},
        {"LOGGED_IN", 1},
        {"LOGGING_IN", 2},
        {"LOGGING_OUT", 3},
        {"LOGGING_ERROR", 4},
        {"EVENT_LOGGED_IN", 0},
        {"EVENT_LOGGED_OUT", 1},
        {"EVENT_CREDENTIAL_REMOVED", 2}},
       {{"IsLoggedIn", IsLoggedIn},
        {"Login", Login},
        {"Logout", Logout},
        {"LoginCancel", LoginCancel},
        {"GetLoginStatus", GetLoginStatus},
        {"GetUid", GetUid},
        {"IsPlayer", IsPlayer},
        {"IsFriend", IsFriend},
        {"GetFriends", GetFriends},
        {"GetInbox", GetInbox},
        {"GetProfile", GetProfile},
        {"GetAvatar", GetAvatar},
        {"GetStandardProfile", GetStandardProfile},
        {"GetFriendsStandardProfile", GetFriendsStandardProfile}},
       nullptr,
       DeleteUser,
       TrackedKey<User>},
      {"UserSNS", {}, {{"GetSNS", GetSns}}, nullptr, DeleteUser, TrackedKey<UserSNS>},
      {"UserMaravel",
       {},
       {{"GetCredentials", GetCredentials},
        {"IsLoggedInTo", IsLoggedInTo},
        {"IsSameUser", IsSameUser},
        {"GetSecureInbox", GetSecureInbox},
        {"GetRequestBox", GetRequestBox}},
       nullptr,
       DeleteUser,
       TrackedKey<UserMaravel>},
      {"UserManager",
       {},
       {{"GetPlayer", GetPlayer},
        {"GetPlayerSNS", GetPlayerSns},
        {"GetUserMaravel", GetUserMaravel},
        {"GetUserMaravelExact", GetUserMaravelExact}},
       nullptr,
       nullptr,
       nullptr,
       NewUserManager},
      {"UserSet", {}, {{"ToArray", ToArray}}, nullptr, DeleteUserSet, TrackedKey<UserSet>},
  };
  return defs;
}
