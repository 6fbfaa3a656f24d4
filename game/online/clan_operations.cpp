// What the menus do on the records themselves: each operation is one clan server call whose user
// data is the record; its reply updates the model and raises one clan event. A reply for a record
// released meanwhile is dropped without any event.

#include <cmath>
#include <limits>

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_records.h"
#include "game/online/clan_replies.h"
#include "game/online/clan_server_request.h"

namespace kovo::online {

namespace {

using clan::AppendParsed;
using clan::BadElement;
using clan::Raise;
using clan::ReadBool;
using clan::RecordReply;

// These texts are compared exactly with the message of a server reply; a changed character would
// turn the specific outcome into the general one.
constexpr const char* kModifyNameInUse = "Modify Clan - Clan name in use";
constexpr const char* kLeaveNoMember = "Leave Clan - No member";

// Null when there is no factory or it has no manager, so callers test the result before using it.
ClanManager* ManagerOf(ClanFactory* factory) { return factory != nullptr ? factory->GetManager() : nullptr; }

std::string LanguageOf(ClanFactory* factory) {
  ClanManager* manager = ManagerOf(factory);
  return manager != nullptr ? manager->GetLanguage() : std::string();
}

// A clan made for a reply may have raised member events, so a listener may hold its members: it
// is parked with the manager rather than freed.
void Discard(ClanFactory* factory, Clan* clan) {
  ClanManager* manager = ManagerOf(factory);
  if (manager != nullptr && clan != nullptr) {
    manager->Park(clan);
  } else {
    delete clan;
  }
}

// Dereferences member.clan, so callers must have ruled out a member without a clan.
Json::Value MemberTarget(const ClanMember& member) {
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = member.clan->id;
  parameters["target"] = member.credential;
  return parameters;
}

ClanFactory* FactoryOf(const ClanMember& member) { return member.clan != nullptr ? member.clan->GetFactory() : nullptr; }

// Reading the released flag requires the record's memory to outlive its release. That is why
// records with calls under way go to a bin instead of being deleted.
Clan* LiveClan(void* data) {
  auto* clan = static_cast<Clan*>(data);
  return clan->IsReleased() ? nullptr : clan;
}

}  // namespace

// --- Clan ---

namespace {

// On success the clan's sentInvites list takes the invite and the event lends it to listeners.
// Otherwise it is freed here, and a null from the factory takes the same path.
void InviteUserAnswer(Clan& clan, ClanFactory* factory, const Json::Value& result, const std::string&) {
  ClanInvite* invite = factory->CreateInvite();
  if (invite != nullptr && ParseOrClear(*invite, result)) {
    clan.sentInvites.push_back(invite);
    Raise(factory, kClanInviteSent, invite);
    return;
  }
  delete invite;
  Raise(factory, kClanInviteFailed);
}

void PendingJoinRequestsAnswer(Clan& clan, ClanFactory* factory, const Json::Value& result, const std::string&) {
  // The result is not looked at, so the arrival event is raised even if some elements did not
  // read, unlike the sent invites below.
  AppendParsed(result, clan.joinRequests, [factory] { return factory->CreateJoinRequest(); });
  Raise(factory, kClanJoinRequestListArrived, &clan.joinRequests);
}

// An element that does not read ends the list with event -1.
void SentInvitesAnswer(Clan& clan, ClanFactory* factory, const Json::Value& result, const std::string&) {
  if (!AppendParsed(result, clan.sentInvites, [factory] { return factory->CreateInvite(); }, BadElement::kStop)) {
    Raise(factory, kClanServerError);
    return;
  }
  Raise(factory, kClanInviteListArrived, &clan.sentInvites);
}

void OnClanWeeklyObjectives(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  Clan* clan = LiveClan(data);
  if (clan == nullptr) return;
  ClanFactory* factory = clan->GetFactory();
  // The old event is retired before the outcome is known, so a failed reply leaves the clan
  // without a weekly event. It goes to the bin because a score publication may still hold it as
  // user data; OnPublish then sees it is released and stops.
  clan->ReleaseIntoBin(clan->weeklyEvent);
  clan->weeklyEvent = nullptr;
  if (!success) {
    Raise(factory, kClanServerError);
    return;
  }
  ClanManager* manager = ManagerOf(factory);
  // The own member may be null here; PublishWeeklyScore refuses to send for such an event.
  ClanEvent* event = factory->CreateEvent(clan, manager != nullptr ? manager->GetOwnMember() : nullptr);
  if (event != nullptr && ParseOrClear(*event, result)) {
    clan->weeklyEvent = event;
  } else {
    delete event;
  }
  // Raised even when the event could not be read, so listeners must expect weeklyEvent to be null.
  Raise(factory, kClanWeeklyEvent);
}

void OnModify(bool success, const Json::Value& result, const std::string& message, void* data) {
  auto* clan = static_cast<Clan*>(data);
  if (clan->IsReleased()) return;
  // Cleared before the outcome is examined, so that a failure also allows the next Modify.
  clan->modifying = false;
  ClanFactory* factory = clan->GetFactory();
  if (!success) {
    Raise(factory, kClanServerError);
    return;
  }
  // An object or null is tried as the changed clan; any other value, such as a plain false, is a
  // refusal. In both cases the message text singles out a name already in use.
  if (result.isObject() || result.isNull()) {
    Clan* changed = factory->CreateClan();
    if (changed != nullptr && ParseOrClear(*changed, result)) {
      // The reply is read into a temporary clan and its settings are copied over through modify
      // params. The live clan object stays in place, so pointers to it and to its members remain
      // valid.
      ClanModifyParams* params = factory->CreateModifyParams(*changed);
      if (params != nullptr) params->ApplyTo(*clan);
      delete params;
      Raise(factory, kClanModifiedApplied);
    } else {
      Raise(factory, message == kModifyNameInUse ? kClanNameInUse : kClanModifiedUnreadable);
    }
    Discard(factory, changed);
    return;
  }
  Raise(factory, message == kModifyNameInUse ? kClanNameInUse : kClanModifiedRefused);
}

}  // namespace

bool Clan::InviteUser(const std::string& credential) {
  if (IsReleased()) return false;
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = id;
  parameters["target"] = credential;
  ClanServerRequest::Send("InviteUser2Clan", parameters, &RecordReply<Clan, InviteUserAnswer>, this);
  return true;
}

// The id of the params serves as the credential of the invited user.
bool Clan::InviteUser(const ClanInviteInitParams& params) { return InviteUser(params.id); }

bool Clan::QueryPendingJoinRequests(int32_t offset, int32_t limit, bool append) {
  if (IsReleased()) return false;
  // The list is emptied when the call is sent, not when the reply comes, so it is empty in
  // between. To page, ask for offset 0, limit 20 with append false, then offset 20, limit 20 with
  // append true.
  if (!append) ClearJoinRequests();
  Json::Value parameters(Json::objectValue);
  parameters["limit"] = limit;
  parameters["offset"] = offset;
  parameters["group_id"] = id;
  ClanServerRequest::Send("QueryPendingJoinClan", parameters, &RecordReply<Clan, PendingJoinRequestsAnswer>, this);
  return true;
}

bool Clan::QuerySentInvites(int32_t offset, int32_t limit, bool append) {
  if (IsReleased()) return false;
  if (!append) ClearSentInvites();
  Json::Value parameters(Json::objectValue);
  parameters["limit"] = limit;
  parameters["offset"] = offset;
  parameters["group_id"] = id;
  ClanServerRequest::Send("QuerySentInvites2Clan", parameters, &RecordReply<Clan, SentInvitesAnswer>, this);
  return true;
}

bool Clan::QueryWeeklyObjectives() {
  if (IsReleased()) return false;
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = id;
  parameters["language"] = LanguageOf(factory_);
  ClanServerRequest::Send("QueryWeeklyObjetives", parameters, &OnClanWeeklyObjectives, this);
  return true;
}

bool Clan::Modify(ClanModifyParams& params) {
  if (IsReleased()) return false;
  // One change at a time: the flag stays set until OnModify answers. A second call meanwhile
  // raises an event as well as returning false, while a released clan only returns false.
  if (modifying) {
    Raise(factory_, kClanAlreadyModifying);
    return false;
  }
  modifying = true;
  ClanServerRequest::Send("ModifyClan", params.ToJsonText(), &OnModify, this);
  return true;
}

// --- Weekly event ---

namespace {

void OnPublish(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  auto* event = static_cast<ClanEvent*>(data);
  if (event->IsReleased()) return;
  ClanFactory* factory = event->GetFactory();
  if (!success) {
    Raise(factory, kClanServerError);
  } else if (ReadBool(result)) {
    Raise(factory, kClanPublishTrue);
    // A pendingScore of -1 means nothing is waiting. The sent score excludes the member's offset,
    // which is added back here: with offset 30 and a current score of 150, 120 is sent and 120 +
    // 30 = 150 is stored.
    if (event->pendingScore > -1.0f && event->member != nullptr) {
      event->member->score = event->pendingScore + event->member->scoreOffset;
      // Runs before lastPublishedScore is replaced, so at this point the event still holds the
      // previously published value.
      event->OnScorePublished();
      event->lastPublishedScore = event->pendingScore;
    }
  } else {
    Raise(factory, kClanPublishFalse);
  }
  // Reset after a refusal or error too. lastPublishedScore is untouched in those cases, so the
  // same score can be sent again.
  event->pendingScore = -1.0f;
}

}  // namespace

bool ClanEvent::PublishWeeklyScore() {
  if (IsReleased() || clan == nullptr || member == nullptr) return false;
  // Subtracted in double so that taking off the offset adds no float rounding. The limits below
  // lie one outside the 32-bit range because the cast drops the fraction: 2147483647.5 still
  // becomes 2147483647, while 2147483648 is refused, as converting it would be undefined.
  const double current = static_cast<double>(GetCurrentScore()) - static_cast<double>(member->scoreOffset);
  // Only a finite score within 32 bits can be sent.
  if (!std::isfinite(current) || current <= static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 ||
      current >= static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0) {
    return false;
  }
  const int32_t score = static_cast<int32_t>(current);
  // Only a change in whole points is sent: after 120 was published, 120.7 becomes 120 and returns
  // false. As lastPublishedScore changes only on a successful reply, false here does not mean
  // failure.
  if (static_cast<float>(score) == lastPublishedScore) return false;
  pendingScore = static_cast<float>(score);
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = clan->id;
  parameters["event_id"] = id;
  parameters["leaderboard_id"] = tournament != nullptr ? tournament->leaderboard.name : std::string();
  parameters["score"] = score;
  parameters["display_name"] = member->name;
  parameters["language"] = LanguageOf(factory_);
  ClanServerRequest::Send("PublishWeeklyScore", parameters, &OnPublish, this);
  return true;
}

// --- Invitations and join requests ---

namespace {

// One handler serves both decisions, with the template argument telling the manager which was
// made. The cast to ClanInvite holds because only ClanInvite's DoAccept and DoReject use this
// handler.
template <bool kAccept>
void InviteDecisionAnswer(ClanRequest& request, ClanFactory* factory, const Json::Value& result, const std::string&) {
  ClanManager* manager = ManagerOf(factory);
  if (manager != nullptr) manager->OnInviteAnswered(static_cast<ClanInvite&>(request), kAccept, ReadBool(result));
}

void InviteCancelAnswer(ClanRequest& invite, ClanFactory* factory, const Json::Value& result, const std::string&) {
  // A refused cancellation leaves the invite in the clan's list.
  if (!ReadBool(result)) {
    Raise(factory, kClanCancelInviteFalse);
    return;
  }
  ClanManager* manager = ManagerOf(factory);
  if (manager != nullptr && manager->GetCurrentClan() != nullptr) {
    manager->GetCurrentClan()->RemoveSentInvite(invite.id);
  }
  Raise(factory, kClanCancelInviteTrue);
}

void JoinAcceptAnswer(ClanRequest& request, ClanFactory* factory, const Json::Value& result, const std::string&) {
  ClanManager* manager = ManagerOf(factory);
  Clan* clan = manager != nullptr ? manager->GetCurrentClan() : nullptr;
  const bool accepted = ReadBool(result);
  if (accepted && clan != nullptr && request.requester != nullptr) {
    // TakeRequester hands the member over from the request to the clan, so this must come before
    // the request is removed. The new member starts with zeros for both numbers.
    clan->AddMember(request.TakeRequester(), 0.0f, 0.0f);
  }
  Raise(factory, accepted ? kClanAcceptJoinTrue : kClanAcceptJoinFalse);
  // The request leaves the list whether or not the server accepted it. This comes last because the
  // request may be released by it.
  if (clan != nullptr) clan->RemoveJoinRequest(request.id);
}

void JoinRejectAnswer(ClanRequest& request, ClanFactory* factory, const Json::Value& result, const std::string&) {
  ClanManager* manager = ManagerOf(factory);
  // Copied because removing the request from the list may release the object that holds the id.
  // The removal happens whatever the server answered; the answer only selects the event.
  const std::string requestId = request.id;
  if (manager != nullptr && manager->GetCurrentClan() != nullptr) manager->GetCurrentClan()->RemoveJoinRequest(requestId);
  Raise(factory, ReadBool(result) ? kClanRejectJoinTrue : kClanRejectJoinFalse);
}

void JoinCancelAnswer(ClanRequest& request, ClanFactory* factory, const Json::Value& result, const std::string&) {
  ClanManager* manager = ManagerOf(factory);
  // The manager is told whatever the answer was; the result only chooses between the two events.
  if (manager != nullptr) manager->OnOwnJoinRequestCancelled(static_cast<ClanJoinRequest&>(request));
  Raise(factory, ReadBool(result) ? kClanCancelJoinTrue : kClanCancelJoinFalse);
}

}  // namespace

// The user data is this as a ClanRequest pointer, so reply must be a handler built for
// ClanRequest. One built for ClanInvite or ClanJoinRequest would turn the void pointer back into a
// different type from the one that went in.
void ClanRequest::SendDecision(const char* method, ClanServerCallback reply) {
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = groupId;
  parameters["request_id"] = id;
  ClanServerRequest::Send(method, parameters, reply, this);
}

// True means the call was sent, not that the invite was accepted; the outcome arrives later as an
// event. The other operations here follow the same rule.
bool ClanInvite::DoAccept() {
  if (IsReleased()) return false;
  SendDecision("AcceptClanInvite", &RecordReply<ClanRequest, InviteDecisionAnswer<true>>);
  return true;
}

bool ClanInvite::DoReject() {
  if (IsReleased()) return false;
  SendDecision("RejectClanInvite", &RecordReply<ClanRequest, InviteDecisionAnswer<false>>);
  return true;
}

bool ClanInvite::DoCancel() {
  if (IsReleased()) return false;
  SendDecision("CancelClanInvite", &RecordReply<ClanRequest, InviteCancelAnswer>);
  return true;
}

bool ClanJoinRequest::DoAccept() {
  if (IsReleased()) return false;
  SendDecision("AcceptJoinClan", &RecordReply<ClanRequest, JoinAcceptAnswer>);
  return true;
}

bool ClanJoinRequest::DoReject() {
  if (IsReleased()) return false;
  SendDecision("RejectJoinClan", &RecordReply<ClanRequest, JoinRejectAnswer>);
  return true;
}

bool ClanJoinRequest::DoCancel() {
  if (IsReleased()) return false;
  SendDecision("CancelJoinClan", &RecordReply<ClanRequest, JoinCancelAnswer>);
  return true;
}

// --- Members ---

namespace {

template <bool kPromote>
void EliteChangeAnswer(ClanMember& member, ClanFactory* factory, const Json::Value& result, const std::string&) {
  if (!ReadBool(result)) {
    Raise(factory, kPromote ? kClanPromoteFalse : kClanDemoteFalse);
    return;
  }
  // The rank changes only once the server has agreed. If the member is the player's own, the
  // profile is saved before the event, so listeners are told after both are up to date.
  member.elite = kPromote;
  ClanManager* manager = ManagerOf(factory);
  if (manager != nullptr && manager->GetOwnMember() == &member && member.clan != nullptr) {
    manager->SaveProfileFor(*member.clan, member);
  }
  Raise(factory, kPromote ? kClanPromoteTrue : kClanDemoteTrue);
}

void KickAnswer(ClanMember& member, ClanFactory* factory, const Json::Value& result, const std::string&) {
  if (!ReadBool(result)) {
    Raise(factory, kClanKickFalse);
    return;
  }
  // The member may be released by this, so nothing below reads it; the factory comes as a separate
  // argument.
  if (member.clan != nullptr) member.clan->RemoveMember(&member);
  Raise(factory, kClanKickTrue);
}

void LeaveAnswer(ClanMember&, ClanFactory* factory, const Json::Value& result, const std::string& message) {
  ClanManager* manager = ManagerOf(factory);
  Clan* current = manager != nullptr ? manager->GetCurrentClan() : nullptr;
  if (ReadBool(result) && current != nullptr) {
    // The event is chosen while the clan is still current and its counter still includes the
    // player: a memberCounter of 1 means nobody else remains.
    Raise(factory, current->memberCounter == 1 ? kClanLeftAlone : kClanLeftWithOthers, current);
    manager->SetCurrentClan(nullptr, false);
    Raise(factory, kClanLeaveTrue, current);
    return;
  }
  // The server says the player is not a member, so the local clan is dropped as well, though the
  // outcome is still reported as a failed leave.
  if (message == kLeaveNoMember && manager != nullptr && current != nullptr) manager->SetCurrentClan(nullptr, false);
  Raise(factory, kClanLeaveFalse);
}

}  // namespace

bool ClanMember::PromoteElite() {
  // An owner's rank cannot be changed this way, and a member who is already elite needs no call.
  // DemoteElite mirrors this for members who are not elite.
  if (IsReleased() || clan == nullptr || owner || elite) return false;
  ClanServerRequest::Send("PromoteEliteMember", MemberTarget(*this), &RecordReply<ClanMember, EliteChangeAnswer<true>>, this);
  return true;
}

bool ClanMember::DemoteElite() {
  if (IsReleased() || clan == nullptr || owner || !elite) return false;
  ClanServerRequest::Send("DemoteEliteMember", MemberTarget(*this), &RecordReply<ClanMember, EliteChangeAnswer<false>>, this);
  return true;
}

bool ClanMember::Kick() {
  if (IsReleased() || clan == nullptr || owner) return false;
  ClanManager* manager = ManagerOf(FactoryOf(*this));
  // The player cannot kick themselves; Leave is the way out and, in turn, works only for the own
  // member.
  if (manager != nullptr && manager->GetOwnMember() == this) return false;
  ClanServerRequest::Send("KickUser", MemberTarget(*this), &RecordReply<ClanMember, KickAnswer>, this);
  return true;
}

bool ClanMember::Leave() {
  if (IsReleased() || clan == nullptr) return false;
  ClanManager* manager = ManagerOf(FactoryOf(*this));
  // Unlike Kick, this needs a manager, because only the manager can tell which member is the
  // player's. No target is sent, just the clan's id.
  if (manager == nullptr || manager->GetOwnMember() != this) return false;
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = clan->id;
  ClanServerRequest::Send("LeaveClan", parameters, &RecordReply<ClanMember, LeaveAnswer>, this);
  return true;
}

}  // namespace kovo::online
