// "Online.MA2"'s clan classes of the clan manager and its clans: ClanManager, ClanInitParams,
// ClanModifyParams, Clan and ClanProfile. Every record a method returns is borrowed from the clan
// manager (its records stay in their owners' bins while the manager lives); the parameter records
// the menus make are owned by their wrapper and released with it, and borrowed wrappers of them
// answer as empty once it has gone.

#include <cmath>
#include <string>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/clan_classes.h"
#include "game/online/bindings/image_character_def.h"
#include "game/online/bindings/ma2_managers.h"
#include "game/online/clan_manager.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player_string.h"

namespace kovo::online_bindings {

using online::Clan;
using online::ClanInitParams;
using online::ClanManager;
using online::ClanModifyParams;
using online::ClanProfile;

namespace {

// A number truncated toward zero to 32 bits (0 when not finite), as the menus read integers.
int32_t ArgIntOf(double value) {
  // NaN has to go before the range tests: it compares false with both limits and would reach the
  // final cast, which is undefined for it. Infinities also become 0 here instead of being clamped.
  if (!std::isfinite(value)) return 0;
  // Cuts the fraction off on both sides of zero: 3.9 becomes 3 and -3.9 becomes -3.
  const double truncated = std::trunc(value);
  // Values outside the 32-bit range stop at its ends, since casting them would be undefined.
  // 3000000000.0 gives 2147483647, for example.
  if (truncated >= 2147483647.0) return 2147483647;
  // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int, so
  // the negated literal would have a wider type.
  if (truncated <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(truncated);
}

// The release function of the parameter kinds. The address leaves the registry before the memory
// is freed, so that no borrowed wrapper finds a freed record listed as live, and a later record at
// the same address is not mistaken for this one. T has to be the type the void pointer was made
// from.
template <class T>
void ReleaseTracked(void* object) {
  ObjectLiveness::Remove(object);
  delete static_cast<T*>(object);
}

}  // namespace

// The manager is neither released by its wrapper nor tracked; SetClanManagerResult lends it out.
const NativeKind kClanManagerKind{"ClanManager", nullptr, nullptr};
const NativeKind kClanKind{"Clan", nullptr, nullptr, true};
// The third value is the release function. It is set for the three parameter kinds, the ones
// OwnedParams hands to a wrapper for good; the other kinds have null there because their wrappers
// borrow.
const NativeKind kClanInitParamsKind{"ClanInitParams", nullptr, ReleaseTracked<ClanInitParams>, true};
const NativeKind kClanModifyParamsKind{"ClanModifyParams", nullptr, ReleaseTracked<ClanModifyParams>, true};
const NativeKind kClanProfileKind{"ClanProfile", nullptr, nullptr};
const NativeKind kClanMemberKind{"ClanMember", nullptr, nullptr, true};
// This level holds an online::ClanRequest pointer, the part that join requests and invitations
// share. The record type online::ClanInvite belongs to kClanInviteRequestKind below instead.
const NativeKind kClanInviteKind{"ClanInvite", nullptr, nullptr, true};
// Two levels, so a wrapper of this kind needs two pointers with the ClanInvite one first, the
// order in which ClanRecordLevels returns them.
const NativeKind kClanJoinRequestKind{"ClanJoinRequest", &kClanInviteKind, nullptr, true};
const NativeKind kClanInviteRequestKind{"ClanInviteRequest", &kClanInviteKind, nullptr, true};
const NativeKind kClanEventKind{"ClanEvent", nullptr, nullptr, true};
// The tournament, award, gift and leaderboard kinds are not declared in the header. Being const at
// namespace scope, they are visible in this file alone. Their wrappers are reached from an event:
// GetTournament, then GetAwards or GetLeaderboard, then GetGifts.
const NativeKind kClanTournamentKind{"ClanTournament", nullptr, nullptr};
const NativeKind kClanAwardKind{"ClanAward", nullptr, nullptr};
const NativeKind kClanGiftKind{"ClanGift", nullptr, nullptr};
const NativeKind kClanLeaderboardKind{"ClanLeaderboard", nullptr, nullptr};
const NativeKind kClanInviteInitParamsKind{"ClanInviteInitParams", nullptr,
                                           ReleaseTracked<online::ClanInviteInitParams>, true};

namespace {

// Every clan record the menus may hold is in the liveness registry while it lives, so a wrapper
// of a record freed with its owner answers as one that wraps nothing.
void RecordMade(const void* record) { ObjectLiveness::Add(record); }
void RecordFreed(const void* record) { ObjectLiveness::Remove(record); }
// Runs the lambda during static initialisation, which installs the two hooks without anyone having
// to call a setup function. A record made before that point would not pass through RecordMade. The
// constant itself is never read; it exists to give the lambda a place to run.
[[maybe_unused]] const bool kRecordsTracked = [] {
  online::ClanReleasable::SetLifetimeHooks({RecordMade, RecordFreed});
  return true;
}();

// The creation callback receives just the player, so the kind has to be a template argument. The
// wrapper starts without a record, which is also what a menu gets from a plain "new" in
// ActionScript.
template <const NativeKind* kKind>
flinta::ASObject* NewWrapper(flinta::Player* player) {
  return new NativeObject(player, kKind);
}

// Always writes a result: false on an object of another kind, otherwise what the wrapper says. The
// request classes use RequestIsValid instead.
template <const NativeKind* kKind>
void IsValid(const flinta::FunctionCall& call) {
  NativeObject* native = ThisNative(call, kKind);
  call.result->setBool(native != nullptr && native->IsValid());
}

// One getter for the text fields of the record types, the field being a pointer to member chosen
// in the class tables. Without a record the result stays as it was, so the menu gets no empty text
// made up here. The text is passed as a C string and so ends at its first zero byte.
template <class Record, const NativeKind* kKind, std::string Record::*kField>
void GetText(const flinta::FunctionCall& call) {
  if (auto* record = ThisObject<Record>(call, kKind)) call.result->setString((record->*kField).c_str());
}
// Changes the record itself, so other wrappers around the same record see the new text at once.
// Used in the tables of the parameter classes; the records of the clan manager have getters alone.
template <class Record, const NativeKind* kKind, std::string Record::*kField>
void SetText(const flinta::FunctionCall& call) {
  if (auto* record = ThisObject<Record>(call, kKind)) record->*kField = ArgText(call, 0);
}
// The conversion to double loses nothing, since a double holds each 32-bit integer exactly.
template <class Record, const NativeKind* kKind, int32_t Record::*kField>
void GetInt(const flinta::FunctionCall& call) {
  if (auto* record = ThisObject<Record>(call, kKind)) call.result->setNumber(static_cast<double>(record->*kField));
}
template <class Record, const NativeKind* kKind, int32_t Record::*kField>
void SetInt(const flinta::FunctionCall& call) {
  if (auto* record = ThisObject<Record>(call, kKind)) record->*kField = ArgInt(call, 0);
}

// Makes a new array with a new borrowing wrapper per record on each call. className and Record
// have to fit together: "Clan" with Clan, "ClanMember" with ClanMember, "ClanJoinRequest" with
// ClanJoinRequest, and "ClanInviteRequest" with ClanInvite. The name is just a string, so the
// compiler cannot check the pair.
template <class Record>
void RecordsArray(const flinta::FunctionCall& call, const char* className, const std::vector<Record*>& records) {
  // Copies the pointers, not the records. The caller passes a reference to a list of the manager
  // or the clan, and the copy keeps the array independent of later changes to that list.
  const std::vector<Record*> copy = records;
  std::vector<std::vector<void*>> elements;
  elements.reserve(copy.size());
  // One inner list per element, holding its levels: two members give {{a}, {b}}, while two join
  // requests give two pointers for each. An empty list leaves elements empty.
  for (Record* record : copy) elements.push_back(ClanRecordLevels(record));
  CreateNativeArray(call.result, CallPlayer(call), kMA2Package, className, elements);
}

// A null record is allowed. ClanRecordLevels then returns null pointers and the menu gets an
// object that wraps nothing, not a missing result. The false at the end marks the wrapper as
// borrowing, so the record's owner keeps it.
template <class Record>
void RecordObject(const flinta::FunctionCall& call, const char* className, Record* record) {
  CreateNativeObject(call.result, CallPlayer(call), kMA2Package, className, ClanRecordLevels(record), false);
}

// A parameter record of the menus: owned by its new wrapper; freed at once without the class.
template <class Params>
void OwnedParams(const flinta::FunctionCall& call, const char* className, Params* params) {
  // Nothing was made, so there is nothing to own, and the result stays unset.
  if (params == nullptr) return;
  // Asked before the wrapper is made, because from here on the wrapper would be the record's sole
  // owner. Without the class there is no owner, and the record would leak.
  if (FindNativeClass(CallPlayer(call), kMA2Package, className) == nullptr) {
    delete params;
    return;
  }
  // Registered before the wrapper exists, since the parameter kinds are tracked and a wrapper of
  // an unlisted record would count as empty. ReleaseTracked is the matching removal.
  ObjectLiveness::Add(params);
  CreateNativeObject(call.result, CallPlayer(call), kMA2Package, className, static_cast<void*>(params), true);
}

// ---- ClanManager.

ClanManager* ThisManager(const flinta::FunctionCall& call) { return ThisObject<ClanManager>(call, &kClanManagerKind); }

// The pattern of the methods below: find the record behind the object, and if there is none return
// without touching the result. A method called on an emptied wrapper therefore does no harm and
// sends nothing.
void ManagerIsServerEnabled(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) call.result->setBool(manager->IsServerEnabled());
}
void ManagerGetServerVersion(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) call.result->setString(manager->GetVersion().c_str());
}
void ManagerGetServerRevision(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) call.result->setString(manager->GetRevision().c_str());
}
// Passes nine arguments on by position, so their order here is the order the menus have to use.
// The boolean is what ListClans returns; the clans themselves are fetched separately with
// LastClanList, which reads the manager's stored list and sends no request.
void ManagerRequestClanList(const flinta::FunctionCall& call) {
  ClanManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  call.result->setBool(manager->ListClans(ArgText(call, 0), ArgBool(call, 1), ArgBool(call, 2), ArgText(call, 3),
                                          ArgBool(call, 4), ArgInt(call, 5), ArgInt(call, 6), ArgInt(call, 7),
                                          ArgBool(call, 8)));
}
void ManagerLastClanList(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) RecordsArray(call, "Clan", manager->GetClanList());
}
// Counts the manager's list directly, without building the wrappers that LastClanList makes. A
// menu can ask for the count before it asks for the array.
void ManagerLastClanListCount(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call))
    call.result->setNumber(static_cast<double>(manager->GetClanList().size()));
}
void ManagerClearClanList(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) manager->ClearClanList();
}
// NewInitParams hands over a record that belongs to the caller. OwnedParams either gives it to a
// wrapper or deletes it, so it must not be kept here.
void ManagerCreateClanInitParams(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) OwnedParams(call, "ClanInitParams", manager->NewInitParams());
}
// A null record sends nothing.
void ManagerRequestCreateClan(const flinta::FunctionCall& call) {
  ClanManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  // A GameClanInitParams object is accepted too, because its kind has kClanInitParamsKind as its
  // base level. The record is passed by reference and stays with its wrapper, which can be used
  // again after the call.
  auto* params = static_cast<ClanInitParams*>(ArgObject(call, 0, &kClanInitParamsKind));
  call.result->setBool(params != nullptr && manager->CreateClan(*params));
}
void ManagerHaveClan(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) call.result->setBool(manager->GetCurrentClan() != nullptr);
}
// With no current clan the result is an object that wraps nothing. HaveClan answers the same
// question without making an object.
void ManagerGetClan(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) RecordObject(call, "Clan", manager->GetCurrentClan());
}
void ManagerGetMe(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) RecordObject(call, "ClanMember", manager->GetOwnMember());
}
void ManagerCreateClanInviteInitParams(const flinta::FunctionCall& call) {
  ClanManager* manager = ThisManager(call);
  // The class is looked for here as well as in OwnedParams, so that without it no record is made
  // at all.
  if (manager == nullptr || FindNativeClass(CallPlayer(call), kMA2Package, "ClanInviteInitParams") == nullptr) return;
  OwnedParams(call, "ClanInviteInitParams", manager->NewInviteInitParams());
}
void ManagerRequestJoinClan(const flinta::FunctionCall& call) {
  ClanManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  // The group to join is in the record, set beforehand with SetGroupId. An argument that wraps
  // nothing gives false, and the && keeps the null pointer from being dereferenced.
  auto* params = static_cast<online::ClanInviteInitParams*>(ArgObject(call, 0, &kClanInviteInitParamsKind));
  call.result->setBool(params != nullptr && manager->RequestJoinClan(*params));
}
// The first of the pending lists. Each of them has the same four methods: one that requests with
// two integers and a flag, one that returns the stored list, one that counts it and one that
// clears it. The manager has the player's sent join requests and received invitations; the clan
// has the two lists seen from its own side.
void ManagerRequestPendingSentJoinClan(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) {
    call.result->setBool(manager->QuerySentJoinRequests(ArgInt(call, 0), ArgInt(call, 1), ArgBool(call, 2)));
  }
}
void ManagerLastPendingSentJoinClanList(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) RecordsArray(call, "ClanJoinRequest", manager->GetSentJoinRequests());
}
void ManagerLastPendingSentJoinClanListCount(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) {
    call.result->setNumber(static_cast<double>(manager->GetSentJoinRequests().size()));
  }
}
void ManagerClearPendingSentJoinClanList(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) manager->ClearSentJoinRequests();
}
void ManagerRequestPendingInvites2Clan(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) {
    call.result->setBool(manager->QueryPendingInvites(ArgInt(call, 0), ArgInt(call, 1), ArgBool(call, 2)));
  }
}
// The manager's invitations are online::ClanInvite records, shown to the menus as
// "ClanInviteRequest" objects with both the shared request level and their own.
void ManagerLastPendingInvites2ClanList(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) RecordsArray(call, "ClanInviteRequest", manager->GetInvites());
}
void ManagerLastPendingInvites2ClanListCount(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call))
    call.result->setNumber(static_cast<double>(manager->GetInvites().size()));
}
void ManagerClearPendingInvites2ClanList(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) manager->ClearInvites();
}
// The true says that the query was started with a manager present; it is not an answer from
// QueryWeeklyObjectives. The method of the same name on Clan does return the result of its query.
void ManagerRequestWeeklyEvent(const flinta::FunctionCall& call) {
  ClanManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  manager->QueryWeeklyObjectives();
  call.result->setBool(true);
}
// The manager's global event. ClanGetEvent returns the event of one clan, and the two can be
// different records.
void ManagerGetEvent(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) RecordObject(call, "ClanEvent", manager->GetGlobalWeeklyEvent());
}
void ManagerGetClanProfileJsonFields(const flinta::FunctionCall& call) {
  if (ClanManager* manager = ThisManager(call)) call.result->setString(manager->GetProfileJsonFields().c_str());
}
// The category does not depend on the manager, as the static call shows. The object is still
// checked, so an empty wrapper gets no result here either. The same goes for the two leaderboard
// names below.
void ManagerGetClanDefaultCategory(const flinta::FunctionCall& call) {
  if (ThisManager(call) != nullptr) call.result->setString(ClanManager::GetDefaultCategory().c_str());
}
void ManagerGetClanDefaultGlobalLeaderboard(const flinta::FunctionCall& call) {
  if (ThisManager(call) != nullptr) call.result->setString(ClanManager::GetDefaultLeaderboard().c_str());
}
// Works out the name from the text argument instead of using the default one.
void ManagerGetClanCustomGlobalLeaderboard(const flinta::FunctionCall& call) {
  if (ThisManager(call) != nullptr) call.result->setString(ClanManager::GetLeaderboardOf(ArgText(call, 0)).c_str());
}

// ---- Clan.

Clan* ThisClan(const flinta::FunctionCall& call) { return ThisObject<Clan>(call, &kClanKind); }

// Differs from IsValid, which asks whether the wrapper has a record at all. Here the record exists
// and the question is whether it has an id, so a clan with an empty id gives false although its
// wrapper is valid.
void ClanIsClanValid(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) call.result->setBool(!clan->id.empty());
}
// A clan without an owner record gives a member object that wraps nothing.
void ClanGetOwner(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) RecordObject(call, "ClanMember", clan->owner);
}
void ClanGetMembers(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) RecordsArray(call, "ClanMember", clan->members);
}
// A member argument that wraps nothing sends nothing.
void ClanInviteUser2Clan(const flinta::FunctionCall& call) {
  Clan* clan = ThisClan(call);
  if (clan == nullptr) return;
  auto* member = static_cast<online::ClanMember*>(ArgObject(call, 0, &kClanMemberKind));
  // Just the member's credential is used, so this ends in the same InviteUser call as
  // InviteUser2ClanByCredential with that text.
  call.result->setBool(member != nullptr && clan->InviteUser(member->credential));
}
void ClanInviteUser2ClanByCredential(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) call.result->setBool(clan->InviteUser(ArgText(call, 0)));
}
// Counts the member records held locally. GetServerMemberCount reads the clan's memberCount field
// instead, so with 3 records loaded and a field of 50 the two answer 3 and 50.
void ClanGetMemberCount(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) call.result->setNumber(static_cast<double>(clan->members.size()));
}
void ClanRequestPendingJoinRequests(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) {
    call.result->setBool(clan->QueryPendingJoinRequests(ArgInt(call, 0), ArgInt(call, 1), ArgBool(call, 2)));
  }
}
// Join requests received by this clan, unlike the manager's list of those the player sent. The
// element type and class name are the same.
void ClanLastPendingJoinRequestList(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) RecordsArray(call, "ClanJoinRequest", clan->joinRequests);
}
void ClanLastPendingJoinRequestListCount(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) call.result->setNumber(static_cast<double>(clan->joinRequests.size()));
}
void ClanClearPendingJoinRequestList(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) clan->ClearJoinRequests();
}
void ClanRequestPendingSentInvites(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) {
    call.result->setBool(clan->QuerySentInvites(ArgInt(call, 0), ArgInt(call, 1), ArgBool(call, 2)));
  }
}
void ClanLastPendingSentInviteList(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) RecordsArray(call, "ClanInviteRequest", clan->sentInvites);
}
void ClanLastPendingSentInviteListCount(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) call.result->setNumber(static_cast<double>(clan->sentInvites.size()));
}
void ClanClearPendingSentInviteList(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) clan->ClearSentInvites();
}
// Returns what the clan's own query reports. The event is read afterwards with GetEvent.
void ClanRequestWeeklyEvent(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) call.result->setBool(clan->QueryWeeklyObjectives());
}
void ClanGetEvent(const flinta::FunctionCall& call) {
  if (Clan* clan = ThisClan(call)) RecordObject(call, "ClanEvent", clan->weeklyEvent);
}
void ClanCreateClanModifyParams(const flinta::FunctionCall& call) {
  Clan* clan = ThisClan(call);
  // The factory makes the parameter record, so without one there is nothing to return and the
  // result stays unset. The test has to come before the call through the pointer on the next line.
  if (clan == nullptr || clan->GetFactory() == nullptr) return;
  // The clan is passed in, so the factory can base the new record on it. The record then belongs
  // to the new wrapper, not to the clan.
  OwnedParams(call, "ClanModifyParams", clan->GetFactory()->CreateModifyParams(*clan));
}
void ClanRequestModifyClan(const flinta::FunctionCall& call) {
  Clan* clan = ThisClan(call);
  if (clan == nullptr) return;
  // Takes a GameClanModifyParams object too, through its base level, which is how a changed
  // picture gets to the clan. The wrapper still owns the record after the call.
  auto* params = static_cast<ClanModifyParams*>(ArgObject(call, 0, &kClanModifyParamsKind));
  call.result->setBool(params != nullptr && clan->Modify(*params));
}

// ---- ClanMember.

online::ClanMember* ThisMember(const flinta::FunctionCall& call) {
  return ThisObject<online::ClanMember>(call, &kClanMemberKind);
}

// The action is a template argument because a native callback has no room for extra data:
// PromoteElite, DemoteElite, Kick and Leave each get their own function. The member acted on is
// the object itself, so no argument is read.
template <bool (online::ClanMember::*kAction)()>
void MemberAction(const flinta::FunctionCall& call) {
  if (online::ClanMember* member = ThisMember(call)) call.result->setBool((member->*kAction)());
}
// The same idea for the boolean fields: online, owner and elite.
template <bool online::ClanMember::*kFlag>
void MemberFlag(const flinta::FunctionCall& call) {
  if (online::ClanMember* member = ThisMember(call)) call.result->setBool(member->*kFlag);
}
// Scores are floats; the menus read them truncated toward zero.
double Truncated(double value) { return static_cast<double>(ArgIntOf(value)); }
// A score of 12.7 is shown as 12. ArgIntOf also limits it to the 32-bit range.
void MemberAllTimeScore(const flinta::FunctionCall& call) {
  if (online::ClanMember* member = ThisMember(call)) call.result->setNumber(Truncated(member->score));
}
void MemberEventInitScore(const flinta::FunctionCall& call) {
  if (online::ClanMember* member = ThisMember(call)) call.result->setNumber(Truncated(member->scoreOffset));
}
// Subtracts first and truncates afterwards. With a score of 10.5 and an offset of 3.75 the
// difference 6.75 gives 6, whereas truncating both first would give 10 - 3 = 7. An offset above
// the score gives a negative number, which is passed on as such.
void MemberCurrentScore(const flinta::FunctionCall& call) {
  if (online::ClanMember* member = ThisMember(call)) {
    call.result->setNumber(Truncated(static_cast<double>(member->score) - static_cast<double>(member->scoreOffset)));
  }
}
// The member's picture as a new display object, the bitmap named by the record's serial (unique
// while it lives); a picture whose buffer cannot hold its texture makes nothing.
void MemberGetImage(const flinta::FunctionCall& call) {
  online::ClanMember* member = ThisMember(call);
  if (member == nullptr) return;
  // Looks the serial up by the record's ClanReleasable part, the class on which the lifetime hooks
  // are set. That part can lie at another address than the ClanMember pointer the wrapper holds.
  const uint64_t serial = ObjectLiveness::SerialOf(static_cast<const online::ClanReleasable*>(member));
  // A picture is treated as having 3 components if it says so and 4 for any other value. The mask
  // keeps the low 31 bits of the serial, so the 64-bit number fits a signed 32-bit one and is
  // never negative: 0x80000005 gives 5.
  MakeImageObject(call.result, CallPlayer(call), member->picture.data(), static_cast<int64_t>(member->picture.size()),
                  member->pictureSide, member->pictureComponents == 3 ? 3 : 4, static_cast<int32_t>(serial & 0x7FFFFFFF));
}

// ---- ClanInvite and its two kinds.

online::ClanRequest* ThisRequest(const flinta::FunctionCall& call) {
  // Works for join requests and invitations alike, because both keep their ClanRequest pointer at
  // the kClanInviteKind level. The methods built on it are therefore listed once, in "ClanInvite",
  // and inherited by the two classes over it.
  return ThisObject<online::ClanRequest>(call, &kClanInviteKind);
}
// Accept, Reject and Cancel as separate callbacks, in the manner of MemberAction.
template <bool (online::ClanRequest::*kAction)()>
void RequestAction(const flinta::FunctionCall& call) {
  if (online::ClanRequest* request = ThisRequest(call)) call.result->setBool((request->*kAction)());
}
// The clan comes from the request's group field; a request without one gives a clan object that
// wraps nothing.
void RequestGetClan(const flinta::FunctionCall& call) {
  if (online::ClanRequest* request = ThisRequest(call)) RecordObject(call, "Clan", request->group);
}
void RequestGetRequester(const flinta::FunctionCall& call) {
  if (online::ClanRequest* request = ThisRequest(call)) RecordObject(call, "ClanMember", request->requester);
}
// Passed as a double without the 32-bit limit that EventSeconds puts on the event's dates.
void RequestGetCreationDate(const flinta::FunctionCall& call) {
  if (online::ClanRequest* request = ThisRequest(call)) call.result->setNumber(static_cast<double>(request->creation));
}
// The recipient is a field of online::ClanInvite, not of the shared ClanRequest, so this one asks
// for the ClanInviteRequest level. A join request has no such level.
void InviteGetRecipient(const flinta::FunctionCall& call) {
  if (auto* invite = ThisObject<online::ClanInvite>(call, &kClanInviteRequestKind)) {
    RecordObject(call, "ClanMember", invite->recipient);
  }
}

// Tests the shared ClanInvite level whichever of the three request classes it is used for, since
// that is the level the inherited methods need.
template <const NativeKind* kKind>
void RequestIsValid(const flinta::FunctionCall& call) {
  NativeObject* native = ThisNative(call, kKind);
  call.result->setBool(native != nullptr && native->Get(&kClanInviteKind) != nullptr);
}

// ---- The weekly event and its tournament.

online::ClanEvent* ThisEvent(const flinta::FunctionCall& call) {
  return ThisObject<online::ClanEvent>(call, &kClanEventKind);
}

// Takes a 64-bit time to the 32-bit integer range of the menus. 3000000000 seconds, for example,
// is reported as 2147483647 and does not wrap to a negative number. Used for the start and end
// times; the date texts have getters of their own.
template <int64_t online::ClanEvent::*kField>
void EventSeconds(const flinta::FunctionCall& call) {
  if (online::ClanEvent* event = ThisEvent(call))
    call.result->setNumber(static_cast<double>(ArgIntOf(static_cast<double>(event->*kField))));
}
void EventGetTournament(const flinta::FunctionCall& call) {
  online::ClanEvent* event = ThisEvent(call);
  if (event == nullptr) return;
  // A single pointer is enough, since kClanTournamentKind has one level. The tournament stays with
  // its event.
  CreateNativeObject(call.result, CallPlayer(call), kMA2Package, "ClanTournament", event->tournament, false);
}
void EventGetGangLeaderboardName(const flinta::FunctionCall& call) {
  if (online::ClanEvent* event = ThisEvent(call)) call.result->setString(event->GetLeaderboardName().c_str());
}
// Time left and total time are computed by the event when asked, so a menu that shows a countdown
// has to call again for a new value.
void EventGetComputedTimeLeft(const flinta::FunctionCall& call) {
  if (online::ClanEvent* event = ThisEvent(call))
    call.result->setNumber(static_cast<double>(event->GetRemainingTime()));
}
void EventGetComputedTimeTotal(const flinta::FunctionCall& call) {
  if (online::ClanEvent* event = ThisEvent(call)) call.result->setNumber(static_cast<double>(event->GetDuration()));
}
void EventPublishScore(const flinta::FunctionCall& call) {
  if (online::ClanEvent* event = ThisEvent(call)) call.result->setBool(event->PublishWeeklyScore());
}
// The member's points in the event; -1 without the player's member.
void EventGetCurrentScore(const flinta::FunctionCall& call) {
  online::ClanEvent* event = ThisEvent(call);
  if (event == nullptr) return;
  // GetProgress is asked only when the event has its member. A progress of 41.9 gives 41 and one
  // below 1 gives 0, so -1 stays distinct from having no points yet.
  call.result->setNumber(event->member != nullptr ? Truncated(event->GetProgress()) : -1.0);
}

void TournamentGetAwards(const flinta::FunctionCall& call) {
  auto* tournament = ThisObject<online::ClanTournament>(call, &kClanTournamentKind);
  if (tournament == nullptr) return;
  std::vector<std::vector<void*>> elements;
  // Awards have no ClanRecordLevels overload, so the one-pointer lists are made here instead of in
  // RecordsArray. The order of the tournament's list is kept.
  for (online::ClanAward* award : tournament->awards) elements.push_back({award});
  CreateNativeArray(call.result, CallPlayer(call), kMA2Package, "ClanAward", elements);
}
void TournamentGetLeaderboard(const flinta::FunctionCall& call) {
  auto* tournament = ThisObject<online::ClanTournament>(call, &kClanTournamentKind);
  if (tournament == nullptr) return;
  // The leaderboard is a part of the tournament, not a record of its own, so its address is never
  // null and it lives exactly as long as the tournament does.
  CreateNativeObject(call.result, CallPlayer(call), kMA2Package, "ClanLeaderboard", &tournament->leaderboard, false);
}
void AwardGetGifts(const flinta::FunctionCall& call) {
  auto* award = ThisObject<online::ClanAward>(call, &kClanAwardKind);
  if (award == nullptr) return;
  std::vector<std::vector<void*>> elements;
  // The last step of the path from event to tournament to award to gift, built like the list of
  // awards.
  for (online::ClanGift* gift : award->gifts) elements.push_back({gift});
  CreateNativeArray(call.result, CallPlayer(call), kMA2Package, "ClanGift", elements);
}

}  // namespace

// For kinds of a single level. A null clan gives a list of one null pointer, not an empty list, so
// the number of levels stays right.
std::vector<void*> ClanRecordLevels(Clan* clan) { return {clan}; }
std::vector<void*> ClanRecordLevels(online::ClanMember* member) { return {member}; }
std::vector<void*> ClanRecordLevels(online::ClanEvent* event) { return {event}; }
// The base pointer goes first because kClanInviteKind is the base of kClanJoinRequestKind. It is
// converted to ClanRequest before it becomes a void pointer, as ThisRequest later casts it
// straight back to that type and the address may differ. A null request stays null at both levels.
std::vector<void*> ClanRecordLevels(online::ClanJoinRequest* request) {
  return {static_cast<online::ClanRequest*>(request), request};
}
// Fills the levels of "ClanInviteRequest". A new record type that a method returns needs an
// overload like these, or RecordObject and RecordsArray will not compile for it.
std::vector<void*> ClanRecordLevels(online::ClanInvite* invite) {
  return {static_cast<online::ClanRequest*>(invite), invite};
}

// Gives the menus the object from which the other clan records here are reached.
void SetClanManagerResult(const flinta::FunctionCall& call, ClanManager* manager) {
  CreateNativeObject(call.result, CallPlayer(call), kMA2Package, "ClanManager", manager, false);
}

// The names are those ActionScript calls, and a few differ from the manager's own: RequestClanList
// calls ListClans, for example. Renaming one here breaks the menus that use it without any error
// from the C++ compiler.
flinta::smart_ptr<flinta::ASClass> CreateClanManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "ClanManager", nullptr, NewWrapper<&kClanManagerKind>, {},
                          {{"IsValid", IsValid<&kClanManagerKind>},
                           {"IsServerEnabled", ManagerIsServerEnabled},
                           {"GetServerVersion", ManagerGetServerVersion},
                           {"GetServerRevision", ManagerGetServerRevision},
                           {"RequestClanList", ManagerRequestClanList},
                           {"LastClanList", ManagerLastClanList},
                           {"LastClanListCount", ManagerLastClanListCount},
                           {"ClearClanList", ManagerClearClanList},
                           {"CreateClanInitParams", ManagerCreateClanInitParams},
                           {"RequestCreateClan", ManagerRequestCreateClan},
                           {"HaveClan", ManagerHaveClan},
                           {"GetClan", ManagerGetClan},
                           {"GetMe", ManagerGetMe},
                           {"CreateClanInviteInitParams", ManagerCreateClanInviteInitParams},
                           {"RequestJoinClan", ManagerRequestJoinClan},
                           {"RequestPendingSentJoinClan", ManagerRequestPendingSentJoinClan},
                           {"LastPendingSentJoinClanList", ManagerLastPendingSentJoinClanList},
                           {"LastPendingSentJoinClanListCount", ManagerLastPendingSentJoinClanListCount},
                           {"ClearPendingSentJoinClanList", ManagerClearPendingSentJoinClanList},
                           {"RequestPendingInvites2Clan", ManagerRequestPendingInvites2Clan},
                           {"LastPendingInvites2ClanList", ManagerLastPendingInvites2ClanList},
                           {"LastPendingInvites2ClanListCount", ManagerLastPendingInvites2ClanListCount},
                           {"ClearPendingInvites2ClanList", ManagerClearPendingInvites2ClanList},
                           {"RequestWeeklyEvent", ManagerRequestWeeklyEvent},
                           {"GetEvent", ManagerGetEvent},
                           {"GetClanProfileJsonFields", ManagerGetClanProfileJsonFields},
                           {"GetClanDefaultCategory", ManagerGetClanDefaultCategory},
                           {"GetClanDefaultGlobalLeaderboard", ManagerGetClanDefaultGlobalLeaderboard},
                           {"GetClanCustomGlobalLeaderboard", ManagerGetClanCustomGlobalLeaderboard}});
}

// An object made by the menu itself wraps nothing and its setters have no effect. A usable one
// comes from ClanManager's CreateClanInitParams.
flinta::smart_ptr<flinta::ASClass> CreateClanInitParamsClass(flinta::Player* player) {
  using P = ClanInitParams;
  // A constexpr pointer can be used as a template argument, which lets the table below name the
  // kind briefly. The kind has to match the record type in each entry.
  constexpr const NativeKind* k = &kClanInitParamsKind;
  return BuildNativeClass(player, "ClanInitParams", nullptr, NewWrapper<&kClanInitParamsKind>, {},
                          {{"IsValid", IsValid<&kClanInitParamsKind>},
                           {"GetName", GetText<P, k, &P::name>},
                           {"SetName", SetText<P, k, &P::name>},
                           {"GetDescription", GetText<P, k, &P::description>},
                           {"SetDescription", SetText<P, k, &P::description>},
                           {"GetCategory", GetText<P, k, &P::category>},
                           {"SetCategory", SetText<P, k, &P::category>},
                           {"GetMemberLimit", GetInt<P, k, &P::memberLimit>},
                           {"SetMemberLimit", SetInt<P, k, &P::memberLimit>},
                           {"GetEliteLimit", GetInt<P, k, &P::eliteLimit>},
                           {"SetEliteLimit", SetInt<P, k, &P::eliteLimit>}});
}

// The same fields as ClanInitParams apart from the category, which has no methods here. A usable
// object comes from Clan's CreateClanModifyParams.
flinta::smart_ptr<flinta::ASClass> CreateClanModifyParamsClass(flinta::Player* player) {
  using P = ClanModifyParams;
  constexpr const NativeKind* k = &kClanModifyParamsKind;
  return BuildNativeClass(player, "ClanModifyParams", nullptr, NewWrapper<&kClanModifyParamsKind>, {},
                          {{"IsValid", IsValid<&kClanModifyParamsKind>},
                           {"GetName", GetText<P, k, &P::name>},
                           {"SetName", SetText<P, k, &P::name>},
                           {"GetDescription", GetText<P, k, &P::description>},
                           {"SetDescription", SetText<P, k, &P::description>},
                           {"GetMemberLimit", GetInt<P, k, &P::memberLimit>},
                           {"SetMemberLimit", SetInt<P, k, &P::memberLimit>},
                           {"GetEliteLimit", GetInt<P, k, &P::eliteLimit>},
                           {"SetEliteLimit", SetInt<P, k, &P::eliteLimit>}});
}

// The fields have getters and no setters. To change a clan, a menu fills the record from
// CreateClanModifyParams and passes it to RequestModifyClan.
flinta::smart_ptr<flinta::ASClass> CreateClanClass(flinta::Player* player) {
  constexpr const NativeKind* k = &kClanKind;
  return BuildNativeClass(player, "Clan", nullptr, NewWrapper<&kClanKind>, {},
                          {{"IsValid", IsValid<&kClanKind>},
                           {"IsClanValid", ClanIsClanValid},
                           {"GetOwner", ClanGetOwner},
                           {"GetMembers", ClanGetMembers},
                           {"InviteUser2Clan", ClanInviteUser2Clan},
                           {"InviteUser2ClanByCredential", ClanInviteUser2ClanByCredential},
                           {"GetId", GetText<Clan, k, &Clan::id>},
                           {"GetName", GetText<Clan, k, &Clan::name>},
                           {"GetDescription", GetText<Clan, k, &Clan::description>},
                           {"GetCategory", GetText<Clan, k, &Clan::category>},
                           {"GetMemberCount", ClanGetMemberCount},
                           {"GetServerMemberCount", GetInt<Clan, k, &Clan::memberCount>},
                           {"GetMemberLimit", GetInt<Clan, k, &Clan::memberLimit>},
                           {"GetEliteLimit", GetInt<Clan, k, &Clan::eliteLimit>},
                           {"GetScore", GetInt<Clan, k, &Clan::score>},
                           {"RequestPendingJoinRequests", ClanRequestPendingJoinRequests},
                           {"LastPendingJoinRequestList", ClanLastPendingJoinRequestList},
                           {"LastPendingJoinRequestListCount", ClanLastPendingJoinRequestListCount},
                           {"ClearPendingJoinRequestList", ClanClearPendingJoinRequestList},
                           {"RequestPendingSentInvites", ClanRequestPendingSentInvites},
                           {"LastPendingSentInviteList", ClanLastPendingSentInviteList},
                           {"LastPendingSentInviteListCount", ClanLastPendingSentInviteListCount},
                           {"ClearPendingSentInviteList", ClanClearPendingSentInviteList},
                           {"RequestWeeklyEvent", ClanRequestWeeklyEvent},
                           {"GetEvent", ClanGetEvent},
                           {"CreateClanModifyParams", ClanCreateClanModifyParams},
                           {"RequestModifyClan", ClanRequestModifyClan}});
}

// GetAvatarURL returns the text of the avatar field, while GetImage makes a display object from
// the picture data. The three scores go through Truncated and not GetInt, because their fields are
// not integers.
flinta::smart_ptr<flinta::ASClass> CreateClanMemberClass(flinta::Player* player) {
  using M = online::ClanMember;
  constexpr const NativeKind* k = &kClanMemberKind;
  return BuildNativeClass(player, "ClanMember", nullptr, NewWrapper<&kClanMemberKind>, {},
                          {{"IsValid", IsValid<&kClanMemberKind>},
                           {"PromoteEliteMember", MemberAction<&M::PromoteElite>},
                           {"DemoteEliteMember", MemberAction<&M::DemoteElite>},
                           {"KickUser", MemberAction<&M::Kick>},
                           {"LeaveClan", MemberAction<&M::Leave>},
                           {"GetCredential", GetText<M, k, &M::credential>},
                           {"GetName", GetText<M, k, &M::name>},
                           {"GetSecondsSinceLastStatusChange", GetInt<M, k, &M::secondsSinceLastStatusChange>},
                           {"GetStatusLine", GetText<M, k, &M::statusLine>},
                           {"GetAvatarURL", GetText<M, k, &M::avatar>},
                           {"GetImage", MemberGetImage},
                           {"GetIsOnline", MemberFlag<&M::online>},
                           {"IsOwner", MemberFlag<&M::owner>},
                           {"IsElite", MemberFlag<&M::elite>},
                           {"GetAllTimeScore", MemberAllTimeScore},
                           {"GetEventInitScore", MemberEventInitScore},
                           {"GetCurrentScore", MemberCurrentScore}});
}

// Holds one value, the id of the group that RequestJoinClan is to ask. The menus know it as the
// group id, the record simply as id.
flinta::smart_ptr<flinta::ASClass> CreateClanInviteInitParamsClass(flinta::Player* player) {
  using P = online::ClanInviteInitParams;
  constexpr const NativeKind* k = &kClanInviteInitParamsKind;
  return BuildNativeClass(player, "ClanInviteInitParams", nullptr, NewWrapper<&kClanInviteInitParamsKind>, {},
                          {{"IsValid", IsValid<&kClanInviteInitParamsKind>},
                           {"GetGroupId", GetText<P, k, &P::id>},
                           {"SetGroupId", SetText<P, k, &P::id>}});
}

// Adds the classes in three steps, because the request classes need their base first: "ClanInvite"
// is built and kept in a local smart pointer, then passed as the base of "ClanJoinRequest" and
// "ClanInviteRequest". The makers in the two loops take no base, so inheritance does not tie their
// order.
void AddMA2ClanClasses(flinta::Player* player, flinta::ASPackage* package) {
  for (auto make : {CreateClanManagerClass, CreateClanInitParamsClass, CreateClanModifyParamsClass, CreateClanClass,
                    CreateClanProfileClass, CreateClanMemberClass, CreateClanInviteInitParamsClass}) {
    package->addClass(make(player).get());
  }
  using R = online::ClanRequest;
  // A request object built by ActionScript wraps nothing: there is no plain invitation record.
  flinta::smart_ptr<flinta::ASClass> invite =
      BuildNativeClass(player, "ClanInvite", nullptr, NewWrapper<&kClanInviteKind>, {},
                       {{"IsValid", RequestIsValid<&kClanInviteKind>},
                        {"GetClan", RequestGetClan},
                        {"GetRequester", RequestGetRequester},
                        {"GetCreationDate", RequestGetCreationDate},
                        {"Accept", RequestAction<&R::Accept>},
                        {"Reject", RequestAction<&R::Reject>},
                        {"Cancel", RequestAction<&R::Cancel>}});
  package->addClass(invite.get());
  package->addClass(BuildNativeClass(player, "ClanJoinRequest", invite.get(), NewWrapper<&kClanJoinRequestKind>, {},
                                     {{"IsValid", RequestIsValid<&kClanJoinRequestKind>}})
                        .get());
  package->addClass(
      BuildNativeClass(player, "ClanInviteRequest", invite.get(), NewWrapper<&kClanInviteRequestKind>, {},
                       {{"IsValid", RequestIsValid<&kClanInviteRequestKind>}, {"GetRecipient", InviteGetRecipient}})
          .get());
  // The event classes come after the request classes. Leaving a maker out would make GetEvent,
  // GetTournament and the methods after them ask for a class the package does not have.
  for (auto make : {CreateClanEventClass, CreateClanGiftClass, CreateClanAwardClass, CreateClanLeaderboardClass,
                    CreateClanTournamentClass}) {
    package->addClass(make(player).get());
  }
}

// The dates come in two forms: GetStartDate and GetEndDate return the record's texts, the
// InSeconds methods the numeric times limited to 32 bits.
flinta::smart_ptr<flinta::ASClass> CreateClanEventClass(flinta::Player* player) {
  using E = online::ClanEvent;
  constexpr const NativeKind* k = &kClanEventKind;
  return BuildNativeClass(player, "ClanEvent", nullptr, NewWrapper<&kClanEventKind>, {},
                          {{"IsValid", IsValid<&kClanEventKind>},
                           {"GetId", GetText<E, k, &E::id>},
                           {"GetName", GetText<E, k, &E::name>},
                           {"GetDescription", GetText<E, k, &E::description>},
                           {"GetLongDescription", GetText<E, k, &E::longDescription>},
                           {"GetStartDate", GetText<E, k, &E::startDate>},
                           {"GetEndDate", GetText<E, k, &E::endDate>},
                           {"GetBannerImage", GetText<E, k, &E::bannerImage>},
                           {"GetBannerText", GetText<E, k, &E::bannerText>},
                           {"GetChallengeObjective", GetText<E, k, &E::challengeObjective>},
                           {"GetStartDateInSeconds", EventSeconds<&E::startTime>},
                           {"GetEndDateInSeconds", EventSeconds<&E::endTime>},
                           {"GetTournament", EventGetTournament},
                           {"GetGangLeaderboardName", EventGetGangLeaderboardName},
                           {"GetComputedTimeLeft", EventGetComputedTimeLeft},
                           {"GetComputedTimeTotal", EventGetComputedTimeTotal},
                           {"PublishScore", EventPublishScore},
                           {"GetCurrentScore", EventGetCurrentScore}});
}

// A gift is a name and a value, both text, so a menu that needs a number has to convert the value
// itself.
flinta::smart_ptr<flinta::ASClass> CreateClanGiftClass(flinta::Player* player) {
  using G = online::ClanGift;
  constexpr const NativeKind* k = &kClanGiftKind;
  return BuildNativeClass(player, "ClanGift", nullptr, NewWrapper<&kClanGiftKind>, {},
                          {{"IsValid", IsValid<&kClanGiftKind>},
                           {"GetName", GetText<G, k, &G::name>},
                           {"GetValue", GetText<G, k, &G::value>}});
}

// The ranks are read from rankLow and rankHigh, which bound the places this award is for.
flinta::smart_ptr<flinta::ASClass> CreateClanAwardClass(flinta::Player* player) {
  using A = online::ClanAward;
  constexpr const NativeKind* k = &kClanAwardKind;
  return BuildNativeClass(player, "ClanAward", nullptr, NewWrapper<&kClanAwardKind>, {},
                          {{"IsValid", IsValid<&kClanAwardKind>},
                           {"GetGifts", AwardGetGifts},
                           {"GetRankMin", GetInt<A, k, &A::rankLow>},
                           {"GetRankMax", GetInt<A, k, &A::rankHigh>}});
}

// GetSort returns the record's order field as text. The object gives the leaderboard's
// description, with no methods for its entries.
flinta::smart_ptr<flinta::ASClass> CreateClanLeaderboardClass(flinta::Player* player) {
  using L = online::ClanLeaderboard;
  constexpr const NativeKind* k = &kClanLeaderboardKind;
  return BuildNativeClass(player, "ClanLeaderboard", nullptr, NewWrapper<&kClanLeaderboardKind>, {},
                          {{"IsValid", IsValid<&kClanLeaderboardKind>},
                           {"GetSort", GetText<L, k, &L::order>},
                           {"GetName", GetText<L, k, &L::name>}});
}

// GetType and GetDelivery are plain texts of the record; the other two methods make new wrappers
// on each call, so two results of GetLeaderboard are separate objects around the same data.
flinta::smart_ptr<flinta::ASClass> CreateClanTournamentClass(flinta::Player* player) {
  using T = online::ClanTournament;
  constexpr const NativeKind* k = &kClanTournamentKind;
  return BuildNativeClass(player, "ClanTournament", nullptr, NewWrapper<&kClanTournamentKind>, {},
                          {{"IsValid", IsValid<&kClanTournamentKind>},
                           {"GetType", GetText<T, k, &T::type>},
                           {"GetDelivery", GetText<T, k, &T::delivery>},
                           {"GetAwards", TournamentGetAwards},
                           {"GetLeaderboard", TournamentGetLeaderboard}});
}

// The id and name are read-only. "GameClanProfile" extends this class and adds the picture, so its
// objects answer these two methods through their base level.
flinta::smart_ptr<flinta::ASClass> CreateClanProfileClass(flinta::Player* player) {
  constexpr const NativeKind* k = &kClanProfileKind;
  return BuildNativeClass(player, "ClanProfile", nullptr, NewWrapper<&kClanProfileKind>, {},
                          {{"IsValid", IsValid<&kClanProfileKind>},
                           {"GetClanId", GetText<ClanProfile, k, &ClanProfile::id>},
                           {"GetClanName", GetText<ClanProfile, k, &ClanProfile::name>}});
}

}  // namespace kovo::online_bindings
