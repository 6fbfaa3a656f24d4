// Leaderboard, FriendsLeaderboard, Leaderboard_SendScoreParams, LeaderboardRangeHandle and
// LeaderboardEntryHandle of "Online.SocialFramework". The handles are values over the
// leaderboard's slot table, which outlives the leaderboard: a handle whose range or whole
// leaderboard has gone answers as one that refers to nothing.
// The leaderboards the online classes hand out are the leaderboard manager's shared boards,
// borrowed, and a friends leaderboard's wrapper holds a count on one: the manager's Clear deletes
// them all the same, so both leaderboard levels are checked against the liveness registry and a
// wrapper whose board has gone answers as one that wraps nothing.

#include <string>
#include <vector>

#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/deferred_releases.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/leaderboard_post.h"
#include "social_framework/leaderboard_range.h"

namespace {

using socialframework::Leaderboard;
using socialframework::Leaderboard_SendScoreParams;
using socialframework::LeaderboardEntryHandle;
using socialframework::LeaderboardManager;
using socialframework::LeaderboardRangeHandle;

// A leaderboard that still posts a score or loads a range waits for the online manager's update.
void DeferLeaderboard(void* object) {
  // Nothing is freed on this call: the board goes to the deferred queue, because deleting it at
  // once would cut off a request in progress.
  kovo::online::DeferredReleases::Get().DeferLeaderboardDelete(static_cast<Leaderboard*>(object));
}
// Gives the wrapper's count back to the manager instead of deleting the board, which other holders
// may share. When the manager itself is gone there is nobody to return the count to, and the call
// does nothing.
void ReleaseFriendsLeaderboard(void* object) {
  if (LeaderboardManager* manager = LeaderboardManager::GetInstance()) {
    manager->ReleaseFriendsLeaderboard(static_cast<Leaderboard*>(object));
  }
}
// The three functions below free heap objects that belong to a single wrapper: the parameters made
// in ConstructParams and the handle copies made in ReturnRange and ReturnEntry. Freeing one does
// not touch the copy held by another wrapper.
void DeleteParams(void* object) { delete static_cast<Leaderboard_SendScoreParams*>(object); }
void DeleteRange(void* object) { delete static_cast<LeaderboardRangeHandle*>(object); }
void DeleteEntry(void* object) { delete static_cast<LeaderboardEntryHandle*>(object); }

// The text goes through a C string, so it ends at its first zero character.
void SetText(const flinta::FunctionCall& call, const std::string& text) {
  call.result->setString(flinta::String(text.c_str()));
}

// Either leaderboard class: their methods are shared.
Leaderboard* ThisBoard(const flinta::FunctionCall& call) {
  // FriendsLeaderboard has no base in the class list, so its wrappers have no "Leaderboard" level
  // and a single lookup would miss them. Both levels store the same C++ type, which is what lets
  // one pointer type serve both.
  if (auto* board = ThisObject<Leaderboard>(call, SocialKind("Leaderboard"))) return board;
  return ThisObject<Leaderboard>(call, SocialKind("FriendsLeaderboard"));
}

// The handle of a range argument; null when it wraps none (it then refers to no range).
const LeaderboardRangeHandle* ArgRange(const flinta::FunctionCall& call, int index) {
  // A null is passed on as it is by LoadNextRange, LoadRangeMore and RefreshRange, so the
  // leaderboard's own methods decide what no range means.
  return static_cast<const LeaderboardRangeHandle*>(ArgObject(call, index, SocialKind("LeaderboardRangeHandle")));
}

// The leaderboard returns the handle by value, so a heap copy is made for the wrapper; the final
// true makes the wrapper its owner and DeleteRange frees it later. Two calls give the menu two
// objects, even if both handles refer to the same range.
void ReturnRange(const flinta::FunctionCall& call, const LeaderboardRangeHandle& handle) {
  ReturnSocial(call, "LeaderboardRangeHandle", {new LeaderboardRangeHandle(handle)}, true);
}
// Works like ReturnRange. A handle that refers to no entry is wrapped like any other, so the menu
// gets an object rather than null.
void ReturnEntry(const flinta::FunctionCall& call, const LeaderboardEntryHandle& handle) {
  ReturnSocial(call, "LeaderboardEntryHandle", {new LeaderboardEntryHandle(handle)}, true);
}

// Fills the native part of a script object that already exists. The board is allocated after the
// null check, so a receiver without a native part leaves nothing behind to free. The wrapper owns
// the board, and DeferLeaderboard takes it at the end.
void ConstructLeaderboard(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("Leaderboard"));
  if (self == nullptr) return;
  self->Set(SocialKind("Leaderboard"), new Leaderboard(ArgString(call, 0).c_str(), ArgInt(call, 1)), true);
}

// The board comes from the manager, not from new, and ReleaseFriendsLeaderboard later returns the
// count. Both pointers are checked before asking for the board, since a count taken with no
// wrapper to hold it would not be given back. Without a manager the object stays empty and its
// methods do nothing.
void ConstructFriendsLeaderboard(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("FriendsLeaderboard"));
  LeaderboardManager* manager = LeaderboardManager::GetInstance();
  if (self == nullptr || manager == nullptr) return;
  self->Set(SocialKind("FriendsLeaderboard"),
            manager->GetFriendsLeaderboard(ArgString(call, 0).c_str(), ArgInt(call, 1)), true);
}

// The menu fills this object through AddCustomAttribute and SetReplaceIf, then passes it to
// SendScore on a board. It belongs to its wrapper and is freed by DeleteParams.
void ConstructParams(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, SocialKind("Leaderboard_SendScoreParams"));
  if (self == nullptr) return;
  self->Set(SocialKind("Leaderboard_SendScoreParams"), new Leaderboard_SendScoreParams(ArgInt(call, 0)), true);
}

// The menu gets a handle straight away, which does not mean that the entries have arrived. It
// should ask the handle's IsLoaded or GetLoadStatus before reading entries. The same goes for the
// other loading methods below.
void LoadRangeFromTop(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) ReturnRange(call, board->LoadRangeFromTop(ArgInt(call, 0), ArgInt(call, 1)));
}
void LoadRangeAroundPlayer(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) ReturnRange(call, board->LoadRangeAroundPlayer(ArgInt(call, 0)));
}
void LoadRangeAroundArbitraryEntry(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) {
    ReturnRange(call, board->LoadRangeAroundArbitraryEntry(ArgString(call, 0).c_str(), ArgInt(call, 1)));
  }
}
// The range passed in is the starting point and is left with its wrapper; the result is a separate
// handle in a new wrapper.
void LoadNextRange(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) ReturnRange(call, board->LoadNextRange(ArgRange(call, 0)));
}
void LoadRangeMore(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) ReturnRange(call, board->LoadRangeMore(ArgRange(call, 0), ArgInt(call, 1)));
}
void RefreshRange(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) board->RefreshRange(ArgRange(call, 0));
}
// Releases the range on the board, not the handle object: the wrapper passed in still owns its
// handle and frees it later through DeleteRange. The argument is fetched here rather than with
// ArgRange because the board needs a non-const handle.
void ReleaseRange(const flinta::FunctionCall& call) {
  Leaderboard* board = ThisBoard(call);
  auto* range = static_cast<LeaderboardRangeHandle*>(ArgObject(call, 0, SocialKind("LeaderboardRangeHandle")));
  if (board != nullptr && range != nullptr) board->ReleaseRange(range);
}
// Without a board or parameters nothing is sent, and the menu is not told, since call.result is
// not written on any path.
void SendScore(const flinta::FunctionCall& call) {
  Leaderboard* board = ThisBoard(call);
  auto* params = static_cast<Leaderboard_SendScoreParams*>(ArgObject(call, 0, SocialKind("Leaderboard_SendScoreParams")));
  if (board == nullptr || params == nullptr) return;
  // The binding keeps no post: the caller's count on it goes at once.
  Leaderboard::SendResult sent = board->SendScore(params);
  // The post can be null, so it is checked first. Keeping the count would leave the post with a
  // holder that no code here could release.
  if (sent.post != nullptr) sent.post->Release();
}
// Runs the board's update when a menu asks for it; nothing in these bindings calls it by itself.
void Update(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) board->Update();
}
void GetName(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) SetText(call, board->GetName());
}
void IsAscendent(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) call.result->setBool(board->IsAscendent());
}
void IsGlobal(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) call.result->setBool(board->IsGlobal());
}
// The status comes as a structure, of which just the number is handed to the menu.
// RangeGetLoadStatus does the same for a range.
void GetSaveStatus(const flinta::FunctionCall& call) {
  if (Leaderboard* board = ThisBoard(call)) call.result->setNumber(board->GetSaveStatus().status);
}

// Shared by the two setters below. Unlike a board, the parameters have no liveness check, because
// the wrapper is their owner.
Leaderboard_SendScoreParams* ThisParams(const flinta::FunctionCall& call) {
  return ThisObject<Leaderboard_SendScoreParams>(call, SocialKind("Leaderboard_SendScoreParams"));
}
// Name and value are both read as text, so a menu that passes a number gets whatever text
// ArgString makes of it.
void AddCustomAttribute(const flinta::FunctionCall& call) {
  if (auto* params = ThisParams(call)) params->AddCustomAttribute(ArgString(call, 0).c_str(), ArgString(call, 1).c_str());
}
void SetReplaceIf(const flinta::FunctionCall& call) {
  if (auto* params = ThisParams(call)) params->SetReplaceIf(ArgString(call, 0).c_str());
}

const LeaderboardRangeHandle* ThisRange(const flinta::FunctionCall& call) {
  return ThisObject<LeaderboardRangeHandle>(call, SocialKind("LeaderboardRangeHandle"));
}
void GetOffset(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) call.result->setNumber(range->GetOffset());
}
void GetLimit(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) call.result->setNumber(range->GetLimit());
}
void GetEntryName(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) SetText(call, range->GetEntryName());
}
void GetType(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) call.result->setNumber(range->GetType());
}
// The menu knows this method as IsLoaded and the next as GetLoadStatus; the longer names exist in
// C++ alone. Renaming a function here changes nothing for scripts, while changing the string in
// the table does.
void RangeIsLoaded(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) call.result->setBool(range->IsLoaded());
}
void RangeGetLoadStatus(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) call.result->setNumber(range->GetLoadStatus().status);
}
void GetEntryCount(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) call.result->setNumber(range->GetEntryCount());
}
// The index is not checked here: the range handle receives it as given, and its answer is wrapped
// even when it refers to no entry. GetEntryAtPos, GetEntryForUser and GetFirstEntry answer in the
// same way.
void GetEntryAtGlobalIndex(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) ReturnEntry(call, range->GetEntryAtGlobalIndex(ArgInt(call, 0)));
}
void GetEntryAtPos(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) ReturnEntry(call, range->GetEntryAtPos(ArgInt(call, 0)));
}
void GetEntryForUser(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) ReturnEntry(call, range->GetEntryForUser(ArgString(call, 0).c_str()));
}
void GetFirstEntry(const flinta::FunctionCall& call) {
  if (auto* range = ThisRange(call)) ReturnEntry(call, range->GetFirstEntry());
}

// An entry's wrapper holds its own handle, so it does not depend on the wrapper of the range it
// was read from.
const LeaderboardEntryHandle* ThisEntry(const flinta::FunctionCall& call) {
  return ThisObject<LeaderboardEntryHandle>(call, SocialKind("LeaderboardEntryHandle"));
}
void GetIndex(const flinta::FunctionCall& call) {
  if (auto* entry = ThisEntry(call)) call.result->setNumber(entry->GetIndex());
}
void GetRank(const flinta::FunctionCall& call) {
  if (auto* entry = ThisEntry(call)) call.result->setNumber(entry->GetRank());
}
// A credential the entry carries among its attributes names the player better than the entry's.
void GetCredential(const flinta::FunctionCall& call) {
  auto* entry = ThisEntry(call);
  if (entry == nullptr) return;
  constexpr const char* kCredentialAttribute = "_credential";
  // The attribute's presence decides, not its content. An entry with credential "b" and a
  // _credential attribute "a" reads "a"; without the attribute it reads "b"; with an empty
  // attribute it reads as empty text.
  SetText(call, entry->HasCustomAttribute(kCredentialAttribute) ? entry->GetCustomAttribute(kCredentialAttribute)
                                                               : entry->GetCredential());
}
void GetDisplayName(const flinta::FunctionCall& call) {
  if (auto* entry = ThisEntry(call)) SetText(call, entry->GetDisplayName());
}
void GetScore(const flinta::FunctionCall& call) {
  if (auto* entry = ThisEntry(call)) call.result->setNumber(entry->GetScore());
}
// A name the entry lacks reads empty without joining the entry's attributes.
void GetCustomAttribute(const flinta::FunctionCall& call) {
  auto* entry = ThisEntry(call);
  if (entry == nullptr) return;
  // The name is copied into a string because it is used twice below, for the test and for the
  // read.
  const std::string name = ArgString(call, 0).c_str();
  SetText(call, entry->HasCustomAttribute(name) ? entry->GetCustomAttribute(name) : std::string());
}
// Lets a menu tell an attribute that is missing from one that is present but empty, since
// GetCustomAttribute gives empty text for both.
void HasCustomAttribute(const flinta::FunctionCall& call) {
  if (auto* entry = ThisEntry(call)) call.result->setBool(entry->HasCustomAttribute(ArgString(call, 0).c_str()));
}

// The methods both leaderboard classes have (a friends leaderboard loads from the top only), then
// the class's own.
std::vector<NativeMethod> BoardMethods(std::vector<NativeMethod> own) {
  // FriendsLeaderboard inherits nothing from Leaderboard in the package, so the shared methods are
  // written into both tables. Leaderboard gets these nine plus its own four, thirteen in all;
  // FriendsLeaderboard passes an empty list and gets the nine.
  std::vector<NativeMethod> methods = {{"LoadRangeFromTop", LoadRangeFromTop},
                                       {"RefreshRange", RefreshRange},
                                       {"ReleaseRange", ReleaseRange},
                                       {"SendScore", SendScore},
                                       {"Update", Update},
                                       {"GetName", GetName},
                                       {"IsAscendent", IsAscendent},
                                       {"IsGlobal", IsGlobal},
                                       {"GetSaveStatus", GetSaveStatus}};
  methods.insert(methods.end(), own.begin(), own.end());
  return methods;
}

}  // namespace

// Both board classes use the liveness key of Leaderboard, since that is the C++ type behind each.
// The parameters and handles need no key: their wrappers own them. The two nullptr fillers in the
// FriendsLeaderboard entry are there to reach its last field. The constants form two separate
// sets, so 1 is both SORT_TYPE_ASC and DOMAIN_FRIENDS.
const std::vector<SocialClassDef>& SocialLeaderboardClassDefs() {
  static const std::vector<SocialClassDef> defs = {
      {"Leaderboard",
       {{"SORT_TYPE_ASC", 1}, {"SORT_TYPE_DESC", 2}, {"DOMAIN_GLOBAL", 0}, {"DOMAIN_FRIENDS", 1}},
       BoardMethods({{"LoadRangeAroundPlayer", LoadRangeAroundPlayer},
                     {"LoadRangeAroundArbitraryEntry", LoadRangeAroundArbitraryEntry},
                     {"LoadNextRange", LoadNextRange},
                     {"LoadRangeMore", LoadRangeMore}}),
       ConstructLeaderboard,
       DeferLeaderboard,
       TrackedKey<Leaderboard>},
      {"FriendsLeaderboard",
       {},
       BoardMethods({}),
       ConstructFriendsLeaderboard,
       ReleaseFriendsLeaderboard,
       TrackedKey<Leaderboard>,
       nullptr,
       nullptr,
       true},
      {"Leaderboard_SendScoreParams",
       {},
       {{"AddCustomAttribute", AddCustomAttribute}, {"SetReplaceIf", SetReplaceIf}},
       ConstructParams,
       DeleteParams},
      {"LeaderboardRangeHandle",
       {},
       {{"GetOffset", GetOffset},
        {"GetLimit", GetLimit},
        {"GetEntryName", GetEntryName},
        {"GetType", GetType},
        {"IsLoaded", RangeIsLoaded},
        {"GetLoadStatus", RangeGetLoadStatus},
        {"GetEntryCount", GetEntryCount},
        {"GetEntryAtGlobalIndex", GetEntryAtGlobalIndex},
        {"GetEntryAtPos", GetEntryAtPos},
        {"GetEntryForUser", GetEntryForUser},
        {"GetFirstEntry", GetFirstEntry}},
       nullptr,
       DeleteRange},
      {"LeaderboardEntryHandle",
       {},
       {{"GetIndex", GetIndex},
        {"GetRank", GetRank},
        {"GetCredential", GetCredential},
        {"GetDisplayName", GetDisplayName},
        {"GetScore", GetScore},
        {"GetCustomAttribute", GetCustomAttribute},
        {"HasCustomAttribute", HasCustomAttribute}},
       nullptr,
       DeleteEntry},
  };
  return defs;
}
