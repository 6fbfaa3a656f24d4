/*
 * Defines the event numbers, the list types that travel with them and the interface that receives
 * them. A sender passes a code and a void pointer to Dispatch, which picks the pure virtual
 * handler and gives it typed arguments. Adding an event therefore touches three places: the enum,
 * the handler and the switch in Dispatch. The lists hold plain pointers and do not own what they
 * point to.
 */
#pragma once

// The listener of the clan layer: every outcome (a server reply, a push notice, a local refusal)
// reaches each registered listener as one numbered event. Each listener answers every handler
// (the game's turns each into a call of its menus), so a handler left out is named by the
// compiler.

#include <cstdint>
#include <vector>

namespace kovo::online {

// Declared only, since this header uses them solely through pointers.
class Clan;
class ClanInvite;
class ClanJoinRequest;
class ClanManager;
class ClanMember;

using ClanList = std::vector<Clan*>;
using ClanInviteList = std::vector<ClanInvite*>;
using ClanJoinRequestList = std::vector<ClanJoinRequest*>;

// Event codes; a list event's data points to the list, an object event's to the record.
enum ClanEventCode : int32_t {
  // The one negative code; the others run from 0 to 57 without gaps.
  kClanServerError = -1,
  kClanCreated = 0,
  kClanLoaded = 1,
  kClanAlreadyHave = 2,
  kClanAlreadyCreating = 3,
  kClanNameInUse = 4,
  // Data must be the address of a ClanList; codes 14 and 23 likewise take a ClanJoinRequestList
  // and a ClanInviteList.
  kClanListArrived = 5,
  kClanJoinRequestSent = 6,
  kClanJoinRequestFailed = 7,
  // In the True and False pairs the first code means success; Dispatch passes the handler a bool
  // in place of the code.
  kClanAcceptJoinTrue = 8,
  kClanAcceptJoinFalse = 9,
  kClanRejectJoinTrue = 10,
  kClanRejectJoinFalse = 11,
  kClanCancelJoinTrue = 12,
  kClanCancelJoinFalse = 13,
  kClanJoinRequestListArrived = 14,
  kClanInviteSent = 15,
  kClanInviteFailed = 16,
  kClanAcceptInviteTrue = 17,
  kClanAcceptInviteFalse = 18,
  kClanRejectInviteTrue = 19,
  kClanRejectInviteFalse = 20,
  kClanCancelInviteTrue = 21,
  kClanCancelInviteFalse = 22,
  kClanInviteListArrived = 23,
  // Data is a ClanMember pointer, as it is for codes 38 to 40.
  kClanMemberAdded = 24,
  kClanMemberRemoved = 25,
  // Codes 26 and 27 both carry a Clan pointer and differ only in the alone flag of OnClanLeft.
  kClanLeftWithOthers = 26,
  kClanLeftAlone = 27,
  kClanLeaveTrue = 28,
  kClanLeaveFalse = 29,
  kClanKickTrue = 30,
  kClanKickFalse = 31,
  kClanKickedBefore = 32,
  kClanKickedAfter = 33,
  kClanPromoteTrue = 34,
  kClanPromoteFalse = 35,
  kClanDemoteTrue = 36,
  kClanDemoteFalse = 37,
  kClanMemberPromoted = 38,
  kClanMemberDemoted = 39,
  kClanNewOwner = 40,
  kClanPublishTrue = 41,
  kClanPublishFalse = 42,
  kClanWeeklyEvent = 43,
  kClanMembershipTrue = 44,
  kClanMembershipFalse = 45,
  kClanNewRequest = 46,
  // Codes 47 to 49 share OnClanModified, which receives them as two flags.
  kClanModifiedApplied = 47,
  kClanModifiedUnreadable = 48,
  kClanModifiedRefused = 49,
  kClanAlreadyModifying = 50,
  kClanNewJoinRequestNotice = 51,
  kClanInviteCancelledByClan = 52,
  kClanJoinRequestRejectedByClan = 53,
  kClanNewInviteNotice = 54,
  kClanJoinRequestCancelledByUser = 55,
  kClanInviteRejectedByUser = 56,
  // The highest code; a new event should take the next number so that existing ones keep theirs.
  kClanJoined = 57,
};

class ClanListener {
 public:
  // Must be virtual: ClanManager owns its listeners and deletes them through this base type.
  virtual ~ClanListener() = default;
  virtual void OnServerError() = 0;
  virtual void OnClanCreated() = 0;
  virtual void OnClanLoaded() = 0;
  virtual void OnAlreadyHaveClan() = 0;
  virtual void OnAlreadyCreatingClan() = 0;
  virtual void OnClanNameInUse() = 0;
  // Refers to a temporary copy that ends with the call, so a handler that needs the list later
  // must copy it. The same holds for the other two list handlers.
  virtual void OnClanList(const ClanList& clans) = 0;
  virtual void OnJoinRequestSent(ClanJoinRequest* request) = 0;
  virtual void OnJoinRequestFailed() = 0;
  virtual void OnAcceptJoinResult(bool success) = 0;
  virtual void OnRejectJoinResult(bool success) = 0;
  virtual void OnCancelJoinResult(bool success) = 0;
  virtual void OnJoinRequestList(const ClanJoinRequestList& requests) = 0;
  virtual void OnNewRequest() = 0;
  virtual void OnInviteSent(ClanInvite* invite) = 0;
  virtual void OnInviteFailed() = 0;
  virtual void OnAcceptInviteResult(bool success) = 0;
  virtual void OnRejectInviteResult(bool success) = 0;
  virtual void OnCancelInviteResult(bool success) = 0;
  virtual void OnInviteList(const ClanInviteList& invites) = 0;
  virtual void OnMemberAdded(ClanMember* member) = 0;
  virtual void OnMemberRemoved(ClanMember* member) = 0;
  virtual void OnClanLeft(bool alone, Clan* clan) = 0;
  virtual void OnLeaveClan(bool success) = 0;
  virtual void OnKickUser(bool success) = 0;
  // True for kClanKickedAfter, false for kClanKickedBefore.
  virtual void OnKickedFromClan(bool dropped) = 0;
  virtual void OnPromoteElite(bool success) = 0;
  virtual void OnDemoteElite(bool success) = 0;
  virtual void OnMemberPromoted(ClanMember* member) = 0;
  virtual void OnMemberDemoted(ClanMember* member) = 0;
  virtual void OnNewOwner(ClanMember* member) = 0;
  virtual void OnWeeklyEvent() = 0;
  virtual void OnPublishWeeklyScore(bool success) = 0;
  virtual void OnMembership(bool member) = 0;
  // applied is true only when answered is true as well.
  virtual void OnClanModified(bool answered, bool applied) = 0;
  virtual void OnAlreadyModifyingClan() = 0;
  virtual void OnNewJoinRequest() = 0;
  virtual void OnInviteCancelledByClan() = 0;
  virtual void OnJoinRequestRejectedByClan() = 0;
  virtual void OnNewInvite() = 0;
  virtual void OnJoinRequestCancelledByUser() = 0;
  virtual void OnInviteRejectedByUser() = 0;
  virtual void OnJoinedClan() = 0;

  // Calls the handler of the code with its arguments; codes outside -1 to 57 reach none.
  void Dispatch(int32_t code, void* data);

  ClanManager* GetManager() const { return manager_; }
  // Called by ClanManager::AddListener, so a listener can reach its manager from the moment it is
  // registered.
  void SetManager(ClanManager* manager) { manager_ = manager; }

 private:
  // Not owned; the manager owns the listener, so deleting it here would be circular. Null until
  // the listener is registered.
  ClanManager* manager_ = nullptr;
};

}  // namespace kovo::online
