#pragma once

// The listener of the clan layer: every outcome (a server reply, a push notice, a local refusal)
// reaches each registered listener as one numbered event. The base ignores everything; the game
// derives its own.

#include <cstdint>
#include <vector>

namespace kovo::online {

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
  kClanServerError = -1,
  kClanCreated = 0,
  kClanLoaded = 1,
  kClanAlreadyHave = 2,
  kClanAlreadyCreating = 3,
  kClanNameInUse = 4,
  kClanListArrived = 5,
  kClanJoinRequestSent = 6,
  kClanJoinRequestFailed = 7,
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
  kClanMemberAdded = 24,
  kClanMemberRemoved = 25,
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
  kClanJoined = 57,
};

class ClanListener {
 public:
  virtual ~ClanListener() = default;
  virtual void OnServerError() {}
  virtual void OnClanCreated() {}
  virtual void OnClanLoaded() {}
  virtual void OnAlreadyHaveClan() {}
  virtual void OnAlreadyCreatingClan() {}
  virtual void OnClanNameInUse() {}
  virtual void OnClanList(const ClanList& clans) { (void)clans; }
  virtual void OnJoinRequestSent(ClanJoinRequest* request) { (void)request; }
  virtual void OnJoinRequestFailed() {}
  virtual void OnAcceptJoinResult(bool success) { (void)success; }
  virtual void OnRejectJoinResult(bool success) { (void)success; }
  virtual void OnCancelJoinResult(bool success) { (void)success; }
  virtual void OnJoinRequestList(const ClanJoinRequestList& requests) { (void)requests; }
  virtual void OnNewRequest() {}
  virtual void OnInviteSent(ClanInvite* invite) { (void)invite; }
  virtual void OnInviteFailed() {}
  virtual void OnAcceptInviteResult(bool success) { (void)success; }
  virtual void OnRejectInviteResult(bool success) { (void)success; }
  virtual void OnCancelInviteResult(bool success) { (void)success; }
  virtual void OnInviteList(const ClanInviteList& invites) { (void)invites; }
  virtual void OnMemberAdded(ClanMember* member) { (void)member; }
  virtual void OnMemberRemoved(ClanMember* member) { (void)member; }
  virtual void OnClanLeft(bool alone, Clan* clan) {
    (void)alone;
    (void)clan;
  }
  virtual void OnLeaveClan(bool success) { (void)success; }
  virtual void OnKickUser(bool success) { (void)success; }
  virtual void OnKickedFromClan(bool dropped) { (void)dropped; }
  virtual void OnPromoteElite(bool success) { (void)success; }
  virtual void OnDemoteElite(bool success) { (void)success; }
  virtual void OnMemberPromoted(ClanMember* member) { (void)member; }
  virtual void OnMemberDemoted(ClanMember* member) { (void)member; }
  virtual void OnNewOwner(ClanMember* member) { (void)member; }
  virtual void OnWeeklyEvent() {}
  virtual void OnPublishWeeklyScore(bool success) { (void)success; }
  virtual void OnMembership(bool member) { (void)member; }
  virtual void OnClanModified(bool answered, bool applied) {
    (void)answered;
    (void)applied;
  }
  virtual void OnAlreadyModifyingClan() {}
  virtual void OnNewJoinRequest() {}
  virtual void OnInviteCancelledByClan() {}
  virtual void OnJoinRequestRejectedByClan() {}
  virtual void OnNewInvite() {}
  virtual void OnJoinRequestCancelledByUser() {}
  virtual void OnInviteRejectedByUser() {}
  virtual void OnJoinedClan() {}

  // Calls the handler of the code with its arguments; codes outside -1 to 57 reach none.
  void Dispatch(int32_t code, void* data);

  ClanManager* GetManager() const { return manager_; }
  void SetManager(ClanManager* manager) { manager_ = manager; }

 private:
  ClanManager* manager_ = nullptr;
};

}  // namespace kovo::online
