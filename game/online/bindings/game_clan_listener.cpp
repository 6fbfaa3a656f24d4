/*
 * Passes clan events on to the main menu movie and to tracking. Most handlers choose a code and go
 * through Deliver, directly or by a helper that builds the payload, and Deliver calls one script
 * function on the movie's root. Without a movie or player the event is dropped, together with the
 * tracking tied to it. OnClanLeft, OnJoinedClan and the first stage of OnKickedFromClan call Track
 * themselves, so they are reported with no menus open.
 */
#include "game/online/bindings/game_clan_listener.h"

#include <string>
#include <vector>

#include "game/online/bindings/clan_classes.h"
#include "game/online/bindings/native_object.h"
#include "game/online/clan_manager.h"
#include "game/online/game_clan_records.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/vistelle.h"

namespace kovo::online_bindings {
namespace {

using online::Clan;
using online::ClanInvite;
using online::ClanJoinRequest;
using online::ClanMember;
using online::ClanRequest;

// The root function that receives each delivered event: the code as a number, then the payload
// object.
constexpr const char* kCallBack = "CallBackClan";

// The pointers of each level of a record's class chain, base-most first (the levels may see the
// record at different addresses).
std::vector<void*> ClanLevels(Clan* clan) { return {clan, dynamic_cast<online::GameClan*>(clan)}; }
// The second entry is null when the member is not a GameClanMember.
std::vector<void*> MemberLevels(ClanMember* member) { return {member, dynamic_cast<online::GameClanMember*>(member)}; }
std::vector<void*> JoinRequestLevels(ClanJoinRequest* request) {
  // The base pointer is taken while the type is still known; once stored as void*, an address can
  // no longer be adjusted to another level.
  return {static_cast<ClanRequest*>(request), request, dynamic_cast<online::GameClanJoinRequest*>(request)};
}
std::vector<void*> InviteLevels(ClanInvite* invite) {
  return {static_cast<ClanRequest*>(invite), invite, dynamic_cast<online::GameClanInviteRequest*>(invite)};
}

// An array of the records, borrowed; false when the record class is not registered.
template <class Record>
bool RecordArray(flinta::Player* player, flinta::ASValue* payload, const char* className,
                 const std::vector<Record*>& records, std::vector<void*> (*levels)(Record*)) {
  // An empty list gets no special case: the array is still requested, with no elements.
  std::vector<std::vector<void*>> elements;
  elements.reserve(records.size());
  for (Record* record : records) elements.push_back(levels(record));
  CreateNativeArray(payload, player, kGameClanPackage, className, elements);
  // A payload without an object means that the array was not made, and the false result stops
  // Deliver from calling the script or tracking.
  return payload->toObject() != nullptr;
}

bool RecordObject(flinta::Player* player, flinta::ASValue* payload, const char* className,
                  const std::vector<void*>& levels) {
  // Checked before anything is created, so an unregistered class leaves the payload untouched.
  if (FindNativeClass(player, kGameClanPackage, className) == nullptr) return false;
  CreateNativeObject(payload, player, kGameClanPackage, className, levels, false);
  return payload->toObject() != nullptr;
}

void SetFlag(flinta::ASObject& object, const char* name, bool value) {
  object.setMember(flinta::StringI(flinta::String(name)), flinta::ASValue(value));
}

}  // namespace

// Either link may be empty: without mainMenuMovie nothing reaches the menus, and without
// trackClanAction Track uses the tracking manager.
GameClanListener::GameClanListener(Links links) : links_(std::move(links)) {}

// A null clan stands for the manager's current one. When there is no current clan either, nothing
// is tracked.
void GameClanListener::Track(int32_t action, const Clan* clan) {
  if (clan == nullptr && GetManager() != nullptr) clan = GetManager()->GetCurrentClan();
  if (clan == nullptr) return;
  // The link replaces the tracking manager, so an action is reported to one of them and not to
  // both.
  if (links_.trackClanAction) {
    links_.trackClanAction(action, *clan);
    return;
  }
  tracking::GangInfo gang;
  gang.id = clan->id;
  gang.name = clan->name;
  gang.memberCount = clan->memberCount;
  tracking::GameTrackingManager::GetInstance().TrackGangInteraction(action, gang, 0, 0);
}

void GameClanListener::Deliver(int32_t code, const Payload& payload, int32_t trackAction) {
  // Asked for anew on each event, so the listener keeps no pointer to a movie that may since have
  // closed.
  flinta::Vistelle* movie = links_.mainMenuMovie ? links_.mainMenuMovie() : nullptr;
  flinta::Player* player = movie != nullptr ? movie->getPlayer() : nullptr;
  if (player == nullptr) return;
  flinta::ASValue arguments[2];
  arguments[0].setNumber(static_cast<double>(code));
  // The payload comes first, because a code without its data must not reach the script. Tracking
  // comes before the call, so Track reads the current clan before the script can react to the
  // event. A trackAction of 0 means that nothing is tracked.
  if (payload(player, &arguments[1])) {
    if (trackAction != 0) Track(trackAction);
    movie->getRoot().invokeMethod(kCallBack, arguments, 2);
  }
  // Reached whether or not the payload was built, so a partly built one gives up its references
  // too.
  for (flinta::ASValue& argument : arguments) argument.dropRefs();
}

// Deliver runs the payload function before it returns and does not store it, so the lambdas here
// and in the other helpers can capture locals by reference.
void GameClanListener::DeliverResult(int32_t code, bool success, const char* message, int32_t trackAction) {
  Deliver(
      code,
      [&](flinta::Player* player, flinta::ASValue* payload) {
        flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
        SetFlag(*object, "success", success);
        object->setMember(flinta::StringI(flinta::String("msg")), flinta::ASValue(message));
        payload->setObject(object.get());
        return true;
      },
      trackAction);
}

// Failures are delivered too, with success false. A caller that wants only successes tracked
// passes 0 for a failure.
void GameClanListener::DeliverFlag(int32_t code, bool success, int32_t trackAction) {
  Deliver(
      code,
      [&](flinta::Player* player, flinta::ASValue* payload) {
        flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
        SetFlag(*object, "success", success);
        payload->setObject(object.get());
        return true;
      },
      trackAction);
}

// The code is the whole message, but an object without members is still passed, so the script
// function gets two arguments as for other events.
void GameClanListener::DeliverEmpty(int32_t code) {
  Deliver(code, [](flinta::Player* player, flinta::ASValue* payload) {
    flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
    payload->setObject(object.get());
    return true;
  });
}

// When the member cannot be wrapped, both the notification and its tracking are skipped.
void GameClanListener::DeliverMember(int32_t code, ClanMember* member, int32_t trackAction) {
  Deliver(
      code,
      [&](flinta::Player* player, flinta::ASValue* payload) {
        return RecordObject(player, payload, "GameClanMember", MemberLevels(member));
      },
      trackAction);
}

void GameClanListener::OnServerError() { DeliverEmpty(kServerError); }
// Created, loaded and refused clans share kClan, so the script can tell them apart only by success
// and msg. Changing a text changes what the movie sees. Of these, only creation is tracked.
void GameClanListener::OnClanCreated() { DeliverResult(kClan, true, "Clan Created", kTrackCreated); }
void GameClanListener::OnClanLoaded() { DeliverResult(kClan, true, "Clan Loaded"); }
void GameClanListener::OnAlreadyHaveClan() { DeliverResult(kClan, false, "Already have Clan"); }
void GameClanListener::OnAlreadyCreatingClan() { DeliverResult(kClan, false, "Already creating Clan"); }
void GameClanListener::OnClanNameInUse() { DeliverEmpty(kClanNameInUse); }

void GameClanListener::OnClanList(const online::ClanList& clans) {
  Deliver(kListClan, [&](flinta::Player* player, flinta::ASValue* payload) {
    return RecordArray<Clan>(player, payload, "GameClan", clans, ClanLevels);
  });
}

// A single request travels as an array of one element, the same shape as OnJoinRequestList sends,
// and only the code differs.
void GameClanListener::OnJoinRequestSent(ClanJoinRequest* request) {
  Deliver(kJoinClanOk, [&](flinta::Player* player, flinta::ASValue* payload) {
    return RecordArray<ClanJoinRequest>(player, payload, "GameClanJoinRequest", {request}, JoinRequestLevels);
  });
}

void GameClanListener::OnJoinRequestFailed() { DeliverEmpty(kJoinClanFail); }
void GameClanListener::OnAcceptJoinResult(bool success) { DeliverFlag(kJoinAcceptResponse, success); }
void GameClanListener::OnRejectJoinResult(bool success) { DeliverFlag(kJoinRejectResponse, success); }
void GameClanListener::OnCancelJoinResult(bool success) { DeliverFlag(kJoinCancelResponse, success); }

void GameClanListener::OnJoinRequestList(const online::ClanJoinRequestList& requests) {
  Deliver(kJoinList, [&](flinta::Player* player, flinta::ASValue* payload) {
    return RecordArray<ClanJoinRequest>(player, payload, "GameClanJoinRequest", requests, JoinRequestLevels);
  });
}

void GameClanListener::OnNewRequest() { DeliverEmpty(kNewRequest); }

// One invite is likewise sent as an array of one, matching OnInviteList.
void GameClanListener::OnInviteSent(ClanInvite* invite) {
  Deliver(kInviteClanOk, [&](flinta::Player* player, flinta::ASValue* payload) {
    return RecordArray<ClanInvite>(player, payload, "GameClanInviteRequest", {invite}, InviteLevels);
  });
}

void GameClanListener::OnInviteFailed() { DeliverEmpty(kInviteClanFail); }
void GameClanListener::OnAcceptInviteResult(bool success) { DeliverFlag(kInviteAcceptResponse, success); }
void GameClanListener::OnRejectInviteResult(bool success) { DeliverFlag(kInviteRejectResponse, success); }
void GameClanListener::OnCancelInviteResult(bool success) { DeliverFlag(kInviteCancelResponse, success); }

void GameClanListener::OnInviteList(const online::ClanInviteList& invites) {
  Deliver(kInviteList, [&](flinta::Player* player, flinta::ASValue* payload) {
    return RecordArray<ClanInvite>(player, payload, "GameClanInviteRequest", invites, InviteLevels);
  });
}

void GameClanListener::OnMemberAdded(ClanMember* member) { DeliverMember(kAddMember, member); }
void GameClanListener::OnMemberRemoved(ClanMember* member) { DeliverMember(kDelMember, member); }

void GameClanListener::OnClanLeft(bool alone, Clan* clan) {
  // The clan that was left, reported even when the menus are not shown.
  if (clan == nullptr) return;
  // Passed explicitly, so the report names the clan that was left even if the manager now holds
  // another or none. When alone is true two actions are reported, kTrackLeft and then
  // kTrackLeftAsLast.
  Track(kTrackLeft, clan);
  if (alone) Track(kTrackLeftAsLast, clan);
}

void GameClanListener::OnLeaveClan(bool success) { DeliverFlag(kLeaveClan, success); }
// A failed kick still reaches the menus, but its action of 0 keeps it out of tracking.
void GameClanListener::OnKickUser(bool success) { DeliverFlag(kKickUser, success, success ? kTrackKicked : 0); }

void GameClanListener::OnKickedFromClan(bool dropped) {
  // Reported while the manager still holds the clan; the menus hear of it once it is dropped.
  if (!dropped) {
    // No clan is passed, so Track takes it from the manager; after the drop there would be none to
    // report.
    Track(kTrackKickedOut);
    return;
  }
  DeliverEmpty(kKickedFromClan);
}

// As with kicks, only a success is tracked, while the menus get either result.
void GameClanListener::OnPromoteElite(bool success) {
  DeliverFlag(kPromoteElite, success, success ? kTrackPromoted : 0);
}
void GameClanListener::OnDemoteElite(bool success) { DeliverFlag(kDemoteElite, success, success ? kTrackDemoted : 0); }

void GameClanListener::OnMemberPromoted(ClanMember* member) {
  // The menus hear of any member's promotion, but tracking only of the player's own. Pointers are
  // compared, so the member must be the manager's own record; a copy with equal contents would not
  // match.
  const bool own = GetManager() != nullptr && member != nullptr && GetManager()->GetOwnMember() == member;
  DeliverMember(kPromoteEliteNotify, member, own ? kTrackOwnPromoted : 0);
}

void GameClanListener::OnMemberDemoted(ClanMember* member) {
  // The same identity test as for promotions: another member's demotion is delivered with action
  // 0.
  const bool own = GetManager() != nullptr && member != nullptr && GetManager()->GetOwnMember() == member;
  DeliverMember(kDemoteEliteNotify, member, own ? kTrackOwnDemoted : 0);
}

void GameClanListener::OnNewOwner(ClanMember* member) { DeliverMember(kNewOwnerNotify, member); }
void GameClanListener::OnWeeklyEvent() { DeliverEmpty(kNewWeeklyEvent); }
void GameClanListener::OnPublishWeeklyScore(bool success) { DeliverFlag(kPublishWeeklyScore, success); }
// The membership state travels under the name success, so false here means not a member rather
// than a failed call.
void GameClanListener::OnMembership(bool member) { DeliverFlag(kMembershipNotify, member); }

// Tracking depends on answered alone: with answered true and applied false, the script gets
// success true and updated false, and the action is still tracked.
void GameClanListener::OnClanModified(bool answered, bool applied) {
  Deliver(
      kClanModify,
      [&](flinta::Player* player, flinta::ASValue* payload) {
        flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
        SetFlag(*object, "success", answered);
        SetFlag(*object, "updated", applied);
        payload->setObject(object.get());
        return true;
      },
      answered ? kTrackModified : 0);
}

// Shares its code with OnClanModified but carries msg in place of updated, so the script cannot
// count on either member being there.
void GameClanListener::OnAlreadyModifyingClan() { DeliverResult(kClanModify, false, "Already modifying Clan"); }
void GameClanListener::OnNewJoinRequest() { DeliverEmpty(kNewJoin); }
void GameClanListener::OnInviteCancelledByClan() { DeliverEmpty(kJoinCanceled); }
void GameClanListener::OnJoinRequestRejectedByClan() { DeliverEmpty(kJoinRejected); }
void GameClanListener::OnNewInvite() { DeliverEmpty(kNewInvite); }
void GameClanListener::OnJoinRequestCancelledByUser() { DeliverEmpty(kInviteCanceled); }
void GameClanListener::OnInviteRejectedByUser() { DeliverEmpty(kInviteRejected); }
// Nothing is sent to the menus. Track reads the manager's current clan, so the joined clan must
// already be set when this is called.
void GameClanListener::OnJoinedClan() { Track(kTrackJoined); }

}  // namespace kovo::online_bindings
