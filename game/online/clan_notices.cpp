// The clan notices of the player's secure inbox ("ClanControlFlow"): changes made by other players
// or by the server, applied to the manager's lists and the current clan.

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/online_settings.h"

namespace kovo::online {

namespace {

using clan::Member;
using clan::ReadInt;
using clan::ReadText;

}  // namespace

// The id is kept in messageId_ only while HandleMessage runs, where the weekly reward copies it
// into its event. Clearing it afterwards keeps a later notice, given directly to HandleMessage,
// from being recorded under this message's id.
bool ClanManager::HandleInboxMessage(const InboxMessage& message) {
  if (!serverEnabled_ || message.kind != kNoticeKind) return false;
  Json::Value body;
  // A body that does not read is consumed without effect, as a payload that does not.
  if (!clan::ParseBounded(message.body, body)) return true;
  messageId_ = message.id;
  const bool handled = HandleMessage(message.kind, body);
  messageId_.clear();
  return handled;
}

bool ClanManager::HandleMessage(const std::string& kind, const Json::Value& body) {
  if (!serverEnabled_ || kind != kNoticeKind) return false;
  // The payload is JSON carried as base64 text inside the JSON body. The cap is checked on the
  // encoded text, before any decoding work is spent on it.
  const std::string payloadText = ReadText(Member(body, "payload"));
  // A notice over the cap, or that does not read, is consumed without effect.
  if (payloadText.size() > GetOnlineSettings().clanReplyLimit) return true;
  Json::Value payload;
  if (!clan::ParseBounded(clan::Base64Decode(payloadText), payload) || !payload.isObject()) return true;
  const std::string notice = ReadText(Member(payload, "msg"));

  // Only a literal JSON true counts, and testing isBool first keeps asBool from meeting a type it
  // cannot convert. Without it the notice falls through to the current clan check below, and if
  // the group matches it ends as an unknown notice.
  if (notice == "Accepted To Clan" && Member(payload, "accepted").isBool() && Member(payload, "accepted").asBool()) {
    const std::string clanId = ReadText(Member(payload, "group_id"));
    RemoveSentJoinRequest(ReadText(Member(payload, "request_id")));
    // The profile gets the new clan id with rank 0 and score 0 at once, since the clan itself is
    // still to be loaded by the query that follows.
    SaveProfileValues(clanId, 0, 0.0f);
    QueryClan(Json::Value(clanId), true, false);
    return true;
  }
  if (notice == "New Clan Invite") {
    ClanInvite* invite = factory_->CreateInvite();
    if (invite == nullptr) return true;
    // Parsing comes first because the duplicate test needs the id it fills in. Until push_back the
    // invite belongs to this function, so an unreadable or repeated one is freed here and raises
    // no event.
    if (!ParseOrClear(*invite, Member(payload, "newRequestData")) || HasInvite(invite->id)) {
      delete invite;
      return true;
    }
    invites_.push_back(invite);
    Notify(kClanNewInviteNotice);
    return true;
  }
  if (notice == "Clan Invite Cancelled") {
    RemoveInvite(ReadText(Member(payload, "request_id")));
    Notify(kClanInviteCancelledByClan);
    return true;
  }
  if (notice == "Clan Join Rejected") {
    RemoveSentJoinRequest(ReadText(Member(payload, "request_id")));
    Notify(kClanJoinRequestRejectedByClan);
    return true;
  }
  // The notices above concern a player who may have no clan; the rest change the current one. A
  // notice for another clan is consumed silently, and this test is what lets HandleClanNotice
  // dereference currentClan_.
  if (currentClan_ == nullptr || ReadText(Member(payload, "group_id")) != currentClan_->id) return true;
  return HandleClanNotice(notice, payload);
}

bool ClanManager::HandleClanNotice(const std::string& notice, const Json::Value& payload) {
  Clan& clan = *currentClan_;
  const std::string target = ReadText(Member(payload, "target"));
  if (notice == "Weekly Event Reward") {
    // This event exists only to deliver the reward: it is never stored as the clan's weeklyEvent
    // and is freed below.
    ClanEvent* event = factory_->CreateEvent(&clan, ownMember_);
    if (event == nullptr) return false;
    if (!ParseOrClear(*event, Member(payload, "event"))) {
      delete event;
      return false;
    }
    const Json::Value& reward = Member(payload, "award");
    event->rewardMessageId = messageId_;
    auto* award = new ClanAward;
    const bool loaded = ParseOrClear(*award, Member(reward, "award"));
    // An award that does not read is passed as null, while score and rank are still delivered.
    event->OnReward(loaded ? award : nullptr, ReadInt(Member(reward, "score")), ReadInt(Member(reward, "rank")));
    delete award;
    delete event;
    return true;
  }
  if (notice == "Clan Modified") {
    QueryClan(Json::Value(clan.id), true, true);
  } else if (notice == "Kicked from Clan") {
    // The first event is raised while the clan is still current, so listeners can look at it; the
    // second follows the change.
    Notify(kClanKickedBefore);
    SetCurrentClan(nullptr, false);
    Notify(kClanKickedAfter);
  } else if (notice == "User leaved the Clan" || notice == "User kicked from Clan") {
    ClanMember* member = clan.FindMember(target);
    // An owner that FindMember does not return is still matched through clan.owner.
    if (member == nullptr && clan.owner != nullptr && clan.owner->credential == target) member = clan.owner;
    if (member == nullptr) return true;
    // Ownership is decided, and ownMember_ cleared, before the removal, so the manager never keeps
    // a pointer to a member the clan has dropped.
    const bool own = IsOwnMember(member);
    if (own) ownMember_ = nullptr;
    clan.RemoveMemberByCredential(target);
    // The player's own membership is the server's to say.
    if (own) QueryMembership(clan.id);
  } else if (notice == "New user on Clan") {
    // A member already in the clan is left alone, so a repeated notice does not add a second
    // entry.
    if (clan.FindMember(ReadText(Member(payload, "newMemberId"))) == nullptr) {
      clan.AddMemberFromJson(Member(payload, "newMemberData"), false, 0.0f, 0.0f);
    }
  } else if (notice == "User is New Clan Owner" || notice == "User is Promoted to Elite" ||
             notice == "User is Demoted to Member") {
    ClanMember* member = clan.FindMember(target);
    if (member == nullptr) return true;
    // Read before the flags change: an elite member who becomes owner does not query the two lists
    // again, while a plain member does.
    const bool wasElite = member->elite;
    const bool own = IsOwnMember(member);
    if (notice == "User is New Clan Owner") {
      member->owner = true;
      member->elite = true;
      if (own) {
        SaveProfileFor(clan, *member);
        if (!wasElite) {
          clan.QueryPendingJoinRequests(0, kFirstPageLimit, false);
          clan.QuerySentInvites(0, kFirstPageLimit, false);
        }
      }
      Notify(kClanNewOwner, member);
    } else if (notice == "User is Promoted to Elite") {
      member->elite = true;
      if (own) {
        SaveProfileFor(clan, *member);
        clan.QueryPendingJoinRequests(0, kFirstPageLimit, false);
        clan.QuerySentInvites(0, kFirstPageLimit, false);
      }
      Notify(kClanMemberPromoted, member);
    } else {
      member->elite = false;
      if (own) {
        SaveProfileFor(clan, *member);
        // These lists are queried when the player gains elite rank, so losing it empties them
        // locally without a server call.
        clan.ClearJoinRequests();
        clan.ClearSentInvites();
      }
      Notify(kClanMemberDemoted, member);
    }
  } else if (notice == "New Weekly Event") {
    clan.QueryWeeklyObjectives();
  } else if (notice == "New Join Clan Request") {
    ClanJoinRequest* request = factory_->CreateJoinRequest();
    if (request == nullptr) return true;
    if (!ParseOrClear(*request, Member(payload, "newRequestData")) || clan.HasJoinRequest(request->id)) {
      delete request;
      return true;
    }
    clan.AddJoinRequest(request);
    Notify(kClanNewJoinRequestNotice);
  } else if (notice == "Clan Invite Rejected") {
    clan.RemoveSentInvite(ReadText(Member(payload, "request_id")));
    Notify(kClanInviteRejectedByUser);
  } else if (notice == "Clan Join Cancelled") {
    clan.RemoveJoinRequest(ReadText(Member(payload, "request_id")));
    Notify(kClanJoinRequestCancelledByUser);
  } else {
    // An unknown notice is reported as a server error but still consumed.
    Notify(kClanServerError);
  }
  return true;
}

}  // namespace kovo::online
