// Friends, StandardProfile and FriendsStandardProfile of "Online.SocialFramework".

#include <string>
#include <vector>

#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "libs/flinta/as3_types.h"
#include "social_framework/friends.h"
#include "social_framework/standard_profile.h"
#include "social_framework/user.h"

namespace {

using socialframework::Friends;
using socialframework::FriendsStandardProfile;
using socialframework::StandardProfile;
using socialframework::UserSet;

// The class table stores release functions as plain functions over void*, so T puts the real type
// back. The cast is right when the stored pointer began as a T*, so the T in a table entry has to
// match the type wrapped under that class name.
template <typename T>
void Delete(void* object) {
  delete static_cast<T*>(object);
}

// A null from here makes the three getters below return without writing call.result.
Friends* ThisFriends(const flinta::FunctionCall& call) { return ThisObject<Friends>(call, SocialKind("Friends")); }
// Borrowed: the sets live inside the friends list and go with it, leaving their wrappers empty.
void ReturnSet(const flinta::FunctionCall& call, const UserSet& set) {
  // The wrapper keeps untyped, non-const pointers, hence the const_cast. No ownership flag is
  // passed: an owning wrapper would free a set that is part of the friends list.
  ReturnSocial(call, "UserSet", {const_cast<UserSet*>(&set)});
}
void GetFriends(const flinta::FunctionCall& call) {
  if (Friends* friends = ThisFriends(call)) ReturnSet(call, friends->GetFriends());
}
void GetPlayingFriends(const flinta::FunctionCall& call) {
  if (Friends* friends = ThisFriends(call)) ReturnSet(call, friends->GetPlayingFriends());
}
void GetNonPlayingFriends(const flinta::FunctionCall& call) {
  if (Friends* friends = ThisFriends(call)) ReturnSet(call, friends->GetNonPlayingFriends());
}

FriendsStandardProfile* ThisFriendsProfile(const flinta::FunctionCall& call) {
  return ThisObject<FriendsStandardProfile>(call, SocialKind("FriendsStandardProfile"));
}
// A copy: later reads do not change the Value the menu holds.
void GetCallbackJson(const flinta::FunctionCall& call) {
  if (FriendsStandardProfile* profile = ThisFriendsProfile(call)) {
    MakeJsonValue(call.result, CallPlayer(call), profile->GetCallbackJson());
  }
}
void GetField(const flinta::FunctionCall& call) {
  if (FriendsStandardProfile* profile = ThisFriendsProfile(call)) profile->GetField(ArgString(call, 0).c_str());
}

}  // namespace

// The table is built on the first call and the same reference is returned from then on. Entries
// are positional, so the nullptr fillers matter: they keep FromLoadable in its own slot. None of
// the three classes has a constructor here.
const std::vector<SocialClassDef>& SocialFriendsClassDefs() {
  static const std::vector<SocialClassDef> defs = {
      {"Friends",
       {},
       {{"GetFriends", GetFriends},
        {"GetPlayingFriends", GetPlayingFriends},
        {"GetNonPlayingFriends", GetNonPlayingFriends}},
       nullptr, Delete<Friends>, nullptr, nullptr, FromLoadable<Friends>},
      {"StandardProfile", {}, {}, nullptr, Delete<StandardProfile>, nullptr, nullptr, FromLoadable<StandardProfile>},
      {"FriendsStandardProfile",
       {},
       {{"GetCallbackJson", GetCallbackJson}, {"GetField", GetField}},
       nullptr, Delete<FriendsStandardProfile>, nullptr, nullptr, FromLoadable<FriendsStandardProfile>},
  };
  return defs;
}

// Makes a new profile on every call and hands it over as its Loadable base. The caller has to free
// it or give it to an owner.
socialframework::Loadable* NewFriendsStandardProfile(socialframework::User* player, socialframework::User* user) {
  return new FriendsStandardProfile(player, user);
}
