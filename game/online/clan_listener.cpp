/*
 * Translates a numbered clan event and its untyped data pointer into one typed handler call on a
 * listener. The code alone decides how the data is cast, so the sender must pair each code with
 * the right kind of record or list. Codes that come in true and false pairs are folded into one
 * handler with a bool. Lists are copied for the handler, while single records are passed as the
 * sender's own pointers.
 */
#include "game/online/clan_listener.h"

namespace kovo::online {

namespace {

// The handlers see a copy, so a handler that changes the model cannot pull the list from under them.
template <class List>
List CopyOf(void* data) {
  // The copy is shallow: the vector is new, but its elements still point to the sender's records,
  // so it does not keep them alive. Null data gives an empty list. The cast is unchecked, so data
  // must be the address of exactly this vector type.
  return data != nullptr ? *static_cast<const List*>(data) : List();
}

}  // namespace

void ClanListener::Dispatch(int32_t code, void* data) {
  // Made before the code is known, which is fine because only the member events below use the
  // pointer; for other codes it is never dereferenced.
  auto* member = static_cast<ClanMember*>(data);
  switch (code) {
    case kClanServerError: OnServerError(); break;
    case kClanCreated: OnClanCreated(); break;
    case kClanLoaded: OnClanLoaded(); break;
    case kClanAlreadyHave: OnAlreadyHaveClan(); break;
    case kClanAlreadyCreating: OnAlreadyCreatingClan(); break;
    case kClanNameInUse: OnClanNameInUse(); break;
    case kClanListArrived: OnClanList(CopyOf<ClanList>(data)); break;
    // The record itself is handed over, not a copy, so changes a handler makes to it reach the
    // sender's object.
    case kClanJoinRequestSent: OnJoinRequestSent(static_cast<ClanJoinRequest*>(data)); break;
    case kClanJoinRequestFailed: OnJoinRequestFailed(); break;
    // Both codes of a pair land here and the comparison recovers the outcome: 8 passes true, 9
    // passes false. The later pairs work the same way.
    case kClanAcceptJoinTrue:
    case kClanAcceptJoinFalse: OnAcceptJoinResult(code == kClanAcceptJoinTrue); break;
    case kClanRejectJoinTrue:
    case kClanRejectJoinFalse: OnRejectJoinResult(code == kClanRejectJoinTrue); break;
    case kClanCancelJoinTrue:
    case kClanCancelJoinFalse: OnCancelJoinResult(code == kClanCancelJoinTrue); break;
    case kClanJoinRequestListArrived: OnJoinRequestList(CopyOf<ClanJoinRequestList>(data)); break;
    case kClanNewRequest: OnNewRequest(); break;
    case kClanInviteSent: OnInviteSent(static_cast<ClanInvite*>(data)); break;
    case kClanInviteFailed: OnInviteFailed(); break;
    case kClanAcceptInviteTrue:
    case kClanAcceptInviteFalse: OnAcceptInviteResult(code == kClanAcceptInviteTrue); break;
    case kClanRejectInviteTrue:
    case kClanRejectInviteFalse: OnRejectInviteResult(code == kClanRejectInviteTrue); break;
    case kClanCancelInviteTrue:
    case kClanCancelInviteFalse: OnCancelInviteResult(code == kClanCancelInviteTrue); break;
    case kClanInviteListArrived: OnInviteList(CopyOf<ClanInviteList>(data)); break;
    case kClanMemberAdded: OnMemberAdded(member); break;
    case kClanMemberRemoved: OnMemberRemoved(member); break;
    // The flag is true for code 27 only; both codes carry the clan as data.
    case kClanLeftWithOthers:
    case kClanLeftAlone: OnClanLeft(code == kClanLeftAlone, static_cast<Clan*>(data)); break;
    case kClanLeaveTrue:
    case kClanLeaveFalse: OnLeaveClan(code == kClanLeaveTrue); break;
    case kClanKickTrue:
    case kClanKickFalse: OnKickUser(code == kClanKickTrue); break;
    // Not a success flag: code 33 passes true and code 32 passes false.
    case kClanKickedBefore:
    case kClanKickedAfter: OnKickedFromClan(code == kClanKickedAfter); break;
    case kClanPromoteTrue:
    case kClanPromoteFalse: OnPromoteElite(code == kClanPromoteTrue); break;
    case kClanDemoteTrue:
    case kClanDemoteFalse: OnDemoteElite(code == kClanDemoteTrue); break;
    case kClanMemberPromoted: OnMemberPromoted(member); break;
    case kClanMemberDemoted: OnMemberDemoted(member); break;
    case kClanNewOwner: OnNewOwner(member); break;
    case kClanWeeklyEvent: OnWeeklyEvent(); break;
    case kClanPublishTrue:
    case kClanPublishFalse: OnPublishWeeklyScore(code == kClanPublishTrue); break;
    case kClanMembershipTrue:
    case kClanMembershipFalse: OnMembership(code == kClanMembershipTrue); break;
    // Three codes cover the two flags: applied is (true, true), unreadable (true, false), refused
    // (false, false). The pair (false, true) is never sent.
    case kClanModifiedApplied: OnClanModified(true, true); break;
    case kClanModifiedUnreadable: OnClanModified(true, false); break;
    case kClanModifiedRefused: OnClanModified(false, false); break;
    case kClanAlreadyModifying: OnAlreadyModifyingClan(); break;
    case kClanNewJoinRequestNotice: OnNewJoinRequest(); break;
    case kClanInviteCancelledByClan: OnInviteCancelledByClan(); break;
    case kClanJoinRequestRejectedByClan: OnJoinRequestRejectedByClan(); break;
    case kClanNewInviteNotice: OnNewInvite(); break;
    case kClanJoinRequestCancelledByUser: OnJoinRequestCancelledByUser(); break;
    case kClanInviteRejectedByUser: OnInviteRejectedByUser(); break;
    case kClanJoined: OnJoinedClan(); break;
    // An unknown code is ignored without an error, so a new enum value needs its own case here or
    // its event is lost.
    default: break;
  }
}

}  // namespace kovo::online
