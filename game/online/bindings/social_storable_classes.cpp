// Storable, Tournament, TournamentAward, Gift, Wall, WallMaravel, Profile, ProfileMaravel, Avatar
// and AvatarMaravel of "Online.SocialFramework".

#include <string>
#include <vector>

#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/image_character_def.h"
#include "game/online/deferred_releases.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"
#include "social_framework/avatar.h"
#include "social_framework/gift.h"
#include "social_framework/group.h"
#include "social_framework/profile.h"
#include "social_framework/tournament.h"
#include "social_framework/user_maravel.h"
#include "social_framework/wall.h"

namespace {

using socialframework::Gift;
using socialframework::Storable;
using socialframework::Tournament;
using socialframework::TournamentAward;

// Exposes saved and loaded native objects (tournaments with their awards and gifts, walls,
// profiles, avatars) to scripts as classes. Each script call lands in a small function that turns
// the call's this into a typed native pointer through This, calls the native method and writes the
// answer into call.result; with no native object behind this, the result stays untouched.
// Constructors instead create a native object and hand it to the wrapper as owned. The table at
// the end ties the script names to these functions, and to the deleter and pointer lookup of each
// class.
template <typename T>
void Delete(void* object) {
  delete static_cast<T*>(object);
}
// An owned avatar that is still loading finishes first.
void DeferAvatar(void* object) {
  // The cast from void* adjusts nothing, so the pointer passed in must be the address of the
  // Avatar itself. The AvatarMaravel row uses this deleter too.
  kovo::online::DeferredReleases::Get().ReleaseAvatar(static_cast<socialframework::Avatar*>(object));
}

// Passes the text as a C string, so a text holding a zero byte reaches the script only up to that
// byte.
void SetText(const flinta::FunctionCall& call, const std::string& text) {
  call.result->setString(flinta::String(text.c_str()));
}

// The cast behind T is not checked against className: the two must name the same type at each use,
// or the pointer is read as the wrong class. Callers test for null before they touch the object or
// the result.
template <typename T>
T* This(const flinta::FunctionCall& call, const char* className) {
  return ThisObject<T>(call, SocialKind(className));
}

void IsUpdated(const flinta::FunctionCall& call) {
  if (auto* storable = This<Storable>(call, "Storable")) call.result->setBool(storable->IsUpdated());
}
void Save(const flinta::FunctionCall& call) {
  if (auto* storable = This<Storable>(call, "Storable")) storable->Save();
}
void GetSaveStatus(const flinta::FunctionCall& call) {
  // Only the status member goes to the script, as a plain number to compare with the constants of
  // the Storable row, such as SAVING at 1 or UNSAVED at 3.
  if (auto* storable = This<Storable>(call, "Storable")) call.result->setNumber(storable->GetSaveStatus().status);
}

void GetTournamentType(const flinta::FunctionCall& call) {
  if (auto* tournament = This<Tournament>(call, "Tournament")) SetText(call, tournament->GetType());
}
void GetLeaderboardId(const flinta::FunctionCall& call) {
  if (auto* tournament = This<Tournament>(call, "Tournament")) SetText(call, tournament->GetLeaderboardId());
}
void GetLeaderboardIsAscendent(const flinta::FunctionCall& call) {
  if (auto* tournament = This<Tournament>(call, "Tournament")) call.result->setBool(tournament->GetLeaderboardIsAscendent());
}
// Borrowed: the awards live inside the tournament, and go (leaving their wrappers empty) when its
// event reloads.
void GetAwards(const flinta::FunctionCall& call) {
  auto* tournament = This<Tournament>(call, "Tournament");
  if (tournament == nullptr) return;
  std::vector<std::vector<void*>> awards;
  // Each award gets its own one-entry pointer list, so two awards give {{first}, {second}}. The
  // reference matters: a copy in the loop would leave the script with the address of a dead local.
  // The const_cast is there because the list holds plain void*.
  for (const TournamentAward& award : tournament->GetAwards()) awards.push_back({const_cast<TournamentAward*>(&award)});
  CreateNativeArray(call.result, CallPlayer(call), kSocialPackage, "TournamentAward", awards);
}

void GetStartRank(const flinta::FunctionCall& call) {
  if (auto* award = This<TournamentAward>(call, "TournamentAward")) call.result->setNumber(award->GetStartRank());
}
void GetEndRank(const flinta::FunctionCall& call) {
  if (auto* award = This<TournamentAward>(call, "TournamentAward")) call.result->setNumber(award->GetEndRank());
}
// Works like GetAwards, one level down: the gifts stay inside the award and the array points at
// them. This relies on Gifts() giving access to the award's own container, since pointers into a
// returned copy would dangle after the loop.
void Gifts(const flinta::FunctionCall& call) {
  auto* award = This<TournamentAward>(call, "TournamentAward");
  if (award == nullptr) return;
  std::vector<std::vector<void*>> gifts;
  for (const Gift& gift : award->Gifts()) gifts.push_back({const_cast<Gift*>(&gift)});
  CreateNativeArray(call.result, CallPlayer(call), kSocialPackage, "Gift", gifts);
}

void GetGiftName(const flinta::FunctionCall& call) {
  if (auto* gift = This<Gift>(call, "Gift")) SetText(call, gift->GetName());
}
void SetGiftName(const flinta::FunctionCall& call) {
  // The string returned by ArgString lasts until the end of this statement, so SetName can use the
  // pointer during the call but must not keep it.
  if (auto* gift = This<Gift>(call, "Gift")) gift->SetName(ArgString(call, 0).c_str());
}
void GetGiftValue(const flinta::FunctionCall& call) {
  if (auto* gift = This<Gift>(call, "Gift")) SetText(call, gift->GetValue());
}
void SetGiftValue(const flinta::FunctionCall& call) {
  if (auto* gift = This<Gift>(call, "Gift")) gift->SetValue(ArgString(call, 0).c_str());
}

void WallPost(const flinta::FunctionCall& call) {
  auto* wall = This<socialframework::Wall>(call, "Wall");
  if (wall == nullptr) return;
  // Copies are needed here: each ArgString result dies at the end of its loop step, while Post
  // takes all seven texts together. They go in script argument order, and the count must stay in
  // step with the parameters of Post.
  std::string texts[7];
  for (int i = 0; i < 7; ++i) texts[i] = ArgString(call, i).c_str();
  wall->Post(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6]);
}

// Without a Group argument there is no owner to take the wall from: the object wraps nothing.
void ConstructWallMaravel(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("WallMaravel"));
  auto* group = static_cast<socialframework::Group*>(ArgObject(call, 0, SocialKind("Group")));
  // Both checks come before the allocation, so no WallMaravel is created without a wrapper to own
  // it. Only the group's id is passed on, not the group pointer.
  if (self == nullptr || group == nullptr) return;
  self->SetAll(SocialLoadablePointers("WallMaravel", new socialframework::WallMaravel(group->GetId())), true);
}
socialframework::WallMaravel* ThisWallMaravel(const flinta::FunctionCall& call) {
  return This<socialframework::WallMaravel>(call, "WallMaravel");
}
void GetNumPosts(const flinta::FunctionCall& call) {
  if (auto* wall = ThisWallMaravel(call)) call.result->setNumber(wall->GetNumPosts());
}
void GetPostMessage(const flinta::FunctionCall& call) {
  if (auto* wall = ThisWallMaravel(call)) SetText(call, wall->GetPostMessage(ArgInt(call, 0)));
}
void GetPostUser(const flinta::FunctionCall& call) {
  // A post's author goes out as class User, with the pointer list built by SocialUserPointers; a
  // null author becomes a list with one null entry.
  if (auto* wall = ThisWallMaravel(call)) ReturnSocial(call, "User", SocialUserPointers(wall->GetPostUser(ArgInt(call, 0))));
}
void GetPostDate(const flinta::FunctionCall& call) {
  if (auto* wall = ThisWallMaravel(call)) call.result->setNumber(wall->GetPostDate(ArgInt(call, 0)));
}

void GetProfileName(const flinta::FunctionCall& call) {
  if (auto* profile = This<socialframework::Profile>(call, "Profile")) SetText(call, profile->GetName());
}
void GetAvatarUrl(const flinta::FunctionCall& call) {
  if (auto* profile = This<socialframework::Profile>(call, "Profile")) SetText(call, profile->GetAvatarUrl());
}
// A profile of the online services for the user of the argument (none when it is no user).
void ConstructProfileMaravel(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("ProfileMaravel"));
  if (self == nullptr) return;
  auto* user = static_cast<socialframework::User*>(ArgObject(call, 0, SocialKind("User")));
  // The stored pointer is a User, so it has to be cast to exactly that before dynamic_cast can
  // look for the derived type. A null user, or one that is not a UserMaravel, gives a null owner,
  // and the profile is still created, unlike the wall without a group.
  auto* owner = dynamic_cast<socialframework::UserMaravel*>(user);
  self->SetAll(SocialLoadablePointers("ProfileMaravel", new socialframework::ProfileMaravel(owner)), true);
}
void LoadFromData(const flinta::FunctionCall& call) {
  if (auto* profile = This<socialframework::ProfileMaravel>(call, "ProfileMaravel")) {
    // Both argument strings live until SetLoaded returns, so it has to copy what it wants to keep.
    profile->SetLoaded(ArgString(call, 0).c_str(), ArgString(call, 1).c_str());
  }
}

// An avatar of the online services for the user and profile of the arguments (each none when it
// is not one), owned by the new object.
void ConstructAvatarMaravel(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("AvatarMaravel"));
  if (self == nullptr) return;
  auto* user = static_cast<socialframework::User*>(ArgObject(call, 0, SocialKind("User")));
  auto* profile = static_cast<socialframework::Profile*>(ArgObject(call, 1, SocialKind("Profile")));
  // The user is passed as a plain User, with no narrowing to UserMaravel as in
  // ConstructProfileMaravel. The wrapper owns the result, and its row releases it through
  // DeferAvatar instead of a direct delete.
  self->SetAll(SocialLoadablePointers("AvatarMaravel", new socialframework::AvatarMaravel(user, profile)), true);
}

socialframework::Avatar* ThisAvatar(const flinta::FunctionCall& call) {
  return This<socialframework::Avatar>(call, "Avatar");
}
void GetWidth(const flinta::FunctionCall& call) {
  // The size getters answer in whatever load state the avatar is; only GetImage insists on LOADED.
  if (auto* avatar = ThisAvatar(call)) call.result->setNumber(avatar->GetWidth());
}
void GetHeight(const flinta::FunctionCall& call) {
  if (auto* avatar = ThisAvatar(call)) call.result->setNumber(avatar->GetHeight());
}
void GetComponents(const flinta::FunctionCall& call) {
  if (auto* avatar = ThisAvatar(call)) call.result->setNumber(avatar->GetComponents());
}
void GetTexSize(const flinta::FunctionCall& call) {
  if (auto* avatar = ThisAvatar(call)) call.result->setNumber(avatar->GetTexSize());
}
// Only a loaded avatar's buffer is known to hold texture side x side x components bytes: one
// still downloading (or failed) makes no picture. The bitmap is named by the avatar's serial,
// unique while it lives.
void GetImage(const flinta::FunctionCall& call) {
  auto* avatar = ThisAvatar(call);
  if (avatar == nullptr || avatar->GetLoadState() != socialframework::Loadable::LOADED) return;
  // Held in 64 bits so that the byte count below is multiplied in 64 bits: a side of 32768 with 4
  // components makes 4,294,967,296 bytes, too many for 32 bits.
  const int64_t side = avatar->GetTexSize();
  // Exactly 3 stays 3 and every other count is passed as 4. The byte count below still uses the
  // avatar's own count, so it describes the real buffer: side 64 with 3 components gives 12,288
  // bytes.
  const int32_t components = avatar->GetComponents() == 3 ? 3 : 4;
  // The cast selects the LivenessTracked part of the avatar, whose address may differ from that of
  // the avatar.
  const uint64_t serial =
      ObjectLiveness::SerialOf(static_cast<const socialframework::LivenessTracked*>(avatar));
  // The mask keeps the low 31 bits, so the signed name cannot turn negative: serial 0x80000005
  // becomes 5.
  MakeImageObject(call.result, CallPlayer(call), avatar->GetImage(), side * side * avatar->GetComponents(),
                  avatar->GetTexSize(), components, static_cast<int32_t>(serial & 0x7FFFFFFF));
}

}  // namespace

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::vector<SocialClassDef>& SocialStorableClassDefs() {
  using socialframework::Avatar;
  using socialframework::Profile;
  using socialframework::ProfileMaravel;
  using socialframework::Wall;
  using socialframework::WallMaravel;
  // Each row holds the class name, constants, methods, constructor, deleter, key function, factory
  // and pointer lookup; trailing entries may be left out. Classes reached as loadables leave the
  // key null and end with FromLoadable, while TournamentAward and Gift use TrackedKey. The
  // deleter's type must match the class of its row. Only the three rows with a constructor create
  // their native object from script arguments.
  static const std::vector<SocialClassDef> defs = {
      {"Storable",
       {{"EVENT_SAVED", 100}, {"UPDATED", 0}, {"SAVING", 1}, {"SAVE_ERROR", 2}, {"UNSAVED", 3}},
       {{"IsUpdated", IsUpdated}, {"Save", Save}, {"GetSaveStatus", GetSaveStatus}},
       nullptr, Delete<Storable>, nullptr, nullptr, FromLoadable<Storable>},
      {"Tournament",
       {},
       {{"GetType", GetTournamentType},
        {"GetLeaderboardId", GetLeaderboardId},
        {"GetAwards", GetAwards},
        {"GetLeaderboardIsAscendent", GetLeaderboardIsAscendent}},
       nullptr, Delete<Tournament>, nullptr, nullptr, FromLoadable<Tournament>},
      {"TournamentAward",
       {},
       {{"GetStartRank", GetStartRank}, {"GetEndRank", GetEndRank}, {"Gifts", Gifts}},
       nullptr, Delete<TournamentAward>, TrackedKey<TournamentAward>},
      {"Gift",
       {},
       {{"GetName", GetGiftName}, {"SetName", SetGiftName}, {"GetValue", GetGiftValue}, {"SetValue", SetGiftValue}},
       nullptr, Delete<Gift>, TrackedKey<Gift>},
      {"Wall", {}, {{"Post", WallPost}}, nullptr, Delete<Wall>, nullptr, nullptr, FromLoadable<Wall>},
      {"WallMaravel",
       {},
       {{"GetNumPosts", GetNumPosts},
        {"GetPostMessage", GetPostMessage},
        {"GetPostUser", GetPostUser},
        {"GetPostDate", GetPostDate}},
       ConstructWallMaravel, Delete<WallMaravel>, nullptr, nullptr, FromLoadable<WallMaravel>},
      {"Profile",
       {},
       {{"GetName", GetProfileName}, {"GetAvatarUrl", GetAvatarUrl}},
       nullptr, Delete<Profile>, nullptr, nullptr, FromLoadable<Profile>},
      {"ProfileMaravel",
       {},
       {{"LoadFromData", LoadFromData}},
       ConstructProfileMaravel, Delete<ProfileMaravel>, nullptr, nullptr, FromLoadable<ProfileMaravel>},
      {"Avatar",
       {},
       {{"GetWidth", GetWidth}, {"GetHeight", GetHeight}, {"GetComponents", GetComponents}, {"GetTexSize", GetTexSize},
        {"GetImage", GetImage}},
       nullptr, DeferAvatar, nullptr, nullptr, FromLoadable<Avatar>},
      {"AvatarMaravel", {}, {}, ConstructAvatarMaravel, DeferAvatar, nullptr, nullptr,
       FromLoadable<socialframework::AvatarMaravel>},
  };
  return defs;
}
