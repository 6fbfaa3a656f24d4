#pragma once

// The members of the classes of "Online.SocialFramework", one table per group of classes: what
// the package builder gives each class (constants, methods, a constructor with arguments) and what
// its wrapper level needs (the release of an owned object, the liveness of a borrowed one).

#include <initializer_list>
#include <vector>

#include "game/online/bindings/native_object.h"

namespace flinta {
class Player;
}  // namespace flinta
namespace socialframework {
class Loadable;
class User;
}  // namespace socialframework

struct SocialClassDef {
  const char* name;
  std::vector<NativeConstant> constants;
  std::vector<NativeMethod> methods;
  // Reads the arguments of new and fills the new object; null: new only creates the object.
  flinta::NativeCallback constructor = nullptr;
  void (*release)(void* object) = nullptr;
  // Borrowed objects of this level are checked against the liveness registry under this key.
  const void* (*livenessKey)(const void* object) = nullptr;
  // The creation function of new; null: a wrapper of nothing.
  flinta::ASClass::NewOp newOp = nullptr;
  // A loadable seen as this level's type; null when it is of another type.
  void* (*fromLoadable)(socialframework::Loadable* loadable) = nullptr;
  // Owned objects of this level are checked too: another holder can free them while the wrapper
  // holds its count on them.
  bool trackedWhenOwned = false;
};

// User, UserSNS, UserMaravel, UserManager, UserSet.
const std::vector<SocialClassDef>& SocialUserClassDefs();
// Leaderboard, FriendsLeaderboard, Leaderboard_SendScoreParams and the two handles.
const std::vector<SocialClassDef>& SocialLeaderboardClassDefs();
// Inbox, Message, MessageIn, MessageOut, Group, Request, RequestConnection, RequestGroup,
// RequestBox.
const std::vector<SocialClassDef>& SocialMessageClassDefs();
// Storable, Tournament, TournamentAward, Gift, Wall, WallMaravel, Profile, ProfileMaravel, Avatar,
// AvatarMaravel.
const std::vector<SocialClassDef>& SocialStorableClassDefs();
// Friends, StandardProfile, FriendsStandardProfile.
const std::vector<SocialClassDef>& SocialFriendsClassDefs();

inline constexpr const char* kSocialPackage = "Online.SocialFramework";

// A new wrapper of the package's class with every level set to the pointers (base-most first).
void ReturnSocial(const flinta::FunctionCall& call, const char* className, const std::vector<void*>& pointers,
                  bool owns = false);

// The levels of a user's wrapper (dispatcher, User, its own kind); {null} without a user.
std::vector<void*> SocialUserPointers(socialframework::User* user);
// The levels of the named loadable class's wrapper over the loadable; {null} without one or when
// the loadable is not of the class's type.
std::vector<void*> SocialLoadablePointers(const char* className, socialframework::Loadable* loadable);

template <typename T>
void* FromLoadable(socialframework::Loadable* loadable) {
  return dynamic_cast<T*>(loadable);
}

// The friends' standard profile of the main player (may be null) and a user (may be null), made
// for User.GetFriendsStandardProfile.
socialframework::Loadable* NewFriendsStandardProfile(socialframework::User* player, socialframework::User* user);

// The liveness key of a type registered through its LivenessTracked base.
template <typename T>
const void* TrackedKey(const void* object) {
  // Address arithmetic only: the object may be gone.
  return static_cast<const socialframework::LivenessTracked*>(static_cast<const T*>(object));
}
