/*
 * Lets clan tests run without a server or a game. While a HeldClanCalls exists, requests sent by
 * the clan code pile up in its list until the test answers, refuses or drops them. A LineListener
 * added to the manager turns the resulting events into text that is easy to compare, and
 * FakeClanPlayer supplies profile, identity and time from plain fields. The JSON builders at the
 * end produce server objects whose defaults fit these fakes.
 */
#pragma once

// Small fakes of the clan layer's outside world: a sink that keeps the clan calls for the test to
// answer, the player (profile, identity, clocks) and a listener that writes each event as a line.

#include <json/value.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/online/clan_json.h"
#include "game/online/clan_listener.h"
#include "game/online/clan_records.h"
#include "game/online/clan_server_request.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online::testing {

// Owns each request from Send until Reply, Forget, Clear or the destructor deletes it. Install
// takes a single sink and the destructor clears it, so use one instance at a time.
class HeldClanCalls : public ClanRequestSink {
 public:
  HeldClanCalls() { ClanRequestSink::Install(this); }
  ~HeldClanCalls() override {
    // Uninstalled before the requests are deleted, so nothing new can be sent into a list that is
    // going away.
    ClanRequestSink::Install(nullptr);
    for (ClanServerRequest* request : held) delete request;
  }
  void Send(ClanServerRequest* request) override { held.push_back(request); }
  // Drops the calls that belong to userData without completing them. Deleting inside the predicate
  // works because std::remove_if applies it exactly once per element; the left-over tail is then
  // erased without being read.
  void Forget(const void* userData) override {
    auto gone = std::remove_if(held.begin(), held.end(), [&](ClanServerRequest* request) {
      if (request->GetCallbackData() != userData) return false;
      delete request;
      ++forgotten;
      return true;
    });
    held.erase(gone, held.end());
  }
  // The methods waiting, in order.
  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const ClanServerRequest* request : held) methods.push_back(request->GetMethod());
    return methods;
  }
  std::string MethodsText() const {
    std::string text;
    for (const std::string& method : Methods()) text += (text.empty() ? "" : " ") + method;
    return text;
  }
  // The parameters of the first waiting call of the method; null when none.
  Json::Value Parameters(const std::string& method) const {
    // A call whose parameters are the JSON null gives the same result as no call; use Methods to
    // tell them apart.
    for (const ClanServerRequest* request : held) {
      if (request->GetMethod() != method) continue;
      Json::Value value;
      const std::string& text = request->GetParametersText();
      zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 32);
      return value;
    }
    return Json::Value();
  }
  // Answers the first waiting call of the method; false when none waits.
  bool Reply(const std::string& method, int32_t code, const std::string& body) {
    for (auto it = held.begin(); it != held.end(); ++it) {
      if ((*it)->GetMethod() != method) continue;
      ClanServerRequest* request = *it;
      // Taken out of the list before Complete, since a callback may send or forget calls. That
      // would invalidate the iterator, and a Forget for the same user data would delete the
      // request while it is completing.
      held.erase(it);
      request->Complete(code, body);
      delete request;
      return true;
    }
    return false;
  }
  // A normal answer is the Base64 of a two-element array, result then message, for example
  // [false,"Clan name in use"].
  bool Answer(const std::string& method, const Json::Value& result, const std::string& message = "") {
    Json::Value root(Json::arrayValue);
    root.append(result);
    root.append(message);
    return Reply(method, 200, clan::Base64Json(root));
  }
  // A refusal also has code 200: the body holds a bare string instead of the array, which the clan
  // code takes as a failure.
  bool Refuse(const std::string& method, const std::string& text = "no") {
    return Reply(method, 200, clan::Base64Json(Json::Value(text)));
  }
  // Deletes the waiting calls with no answer and leaves forgotten unchanged, so that counter
  // reflects only Forget.
  void Clear() {
    for (ClanServerRequest* request : held) delete request;
    held.clear();
  }

  std::vector<ClanServerRequest*> held;
  int forgotten = 0;
};

class FakeClanPlayer : public ClanPlayerLink {
 public:
  bool IsProfileLoaded() override { return profileLoaded; }
  // isMember is asked first because operator[] on a non-const Json::Value adds a null member for a
  // missing name, so that reading would change the profile.
  Json::Value GetProfileMember(const std::string& name) override {
    return profile.isMember(name) ? profile[name] : Json::Value();
  }
  void SaveProfile(const Json::Value& object) override {
    // Merges by top-level key: a key in object replaces the whole old value, and other keys stay.
    // saves records only the object passed in, not the merged profile.
    for (const std::string& key : object.getMemberNames()) profile[key] = object[key];
    saves.push_back(zkwebtools::CompactJson(object));
  }
  bool IsPlayer(const std::string& credential) override { return credential == me; }
  std::string GetLanguageCode() override { return "en"; }
  int64_t GetServerTimeSeconds() override { return serverTime; }
  int64_t MonotonicMs() override { return nowMs; }

  bool profileLoaded = true;
  Json::Value profile{Json::objectValue};
  std::vector<std::string> saves;
  // The same credential as the recipient in RequestJson, so those invites are addressed to this
  // player.
  std::string me = "anon:me";
  // Both clocks stand still until a test changes them, which makes time checks exact. This one is
  // in seconds, the next in milliseconds.
  int64_t serverTime = 1000;
  int64_t nowMs = 0;
};

// Writes each event as its name without "On", followed by its arguments, such as "ClanLeft true
// obj". It keeps a reference to the caller's vector, which must outlive it.
class LineListener : public ClanListener {
 public:
  explicit LineListener(std::vector<std::string>& lines) : lines_(lines) {}
  void OnServerError() override { Add("ServerError"); }
  void OnClanCreated() override { Add("ClanCreated"); }
  void OnClanLoaded() override { Add("ClanLoaded"); }
  void OnAlreadyHaveClan() override { Add("AlreadyHaveClan"); }
  void OnAlreadyCreatingClan() override { Add("AlreadyCreatingClan"); }
  void OnClanNameInUse() override { Add("ClanNameInUse"); }
  void OnClanList(const ClanList& clans) override { Add("ClanList " + std::to_string(clans.size())); }
  // Only whether the pointer is null is written, since an address would differ between runs.
  void OnJoinRequestSent(ClanJoinRequest* request) override { Add("JoinRequestSent " + Ptr(request)); }
  void OnJoinRequestFailed() override { Add("JoinRequestFailed"); }
  void OnAcceptJoinResult(bool success) override { Add("AcceptJoinResult " + B(success)); }
  void OnRejectJoinResult(bool success) override { Add("RejectJoinResult " + B(success)); }
  void OnCancelJoinResult(bool success) override { Add("CancelJoinResult " + B(success)); }
  void OnJoinRequestList(const ClanJoinRequestList& requests) override {
    Add("JoinRequestList " + std::to_string(requests.size()));
  }
  // Not the same event as OnNewJoinRequest below, which writes "NewJoinRequest".
  void OnNewRequest() override { Add("NewRequest"); }
  void OnInviteSent(ClanInvite* invite) override { Add("InviteSent " + Ptr(invite)); }
  void OnInviteFailed() override { Add("InviteFailed"); }
  void OnAcceptInviteResult(bool success) override { Add("AcceptInviteResult " + B(success)); }
  void OnRejectInviteResult(bool success) override { Add("RejectInviteResult " + B(success)); }
  void OnCancelInviteResult(bool success) override { Add("CancelInviteResult " + B(success)); }
  void OnInviteList(const ClanInviteList& invites) override { Add("InviteList " + std::to_string(invites.size())); }
  void OnMemberAdded(ClanMember* member) override { Add("MemberAdded " + Ptr(member)); }
  void OnMemberRemoved(ClanMember* member) override { Add("MemberRemoved " + Ptr(member)); }
  void OnClanLeft(bool alone, Clan* clan) override { Add("ClanLeft " + B(alone) + " " + Ptr(clan)); }
  void OnLeaveClan(bool success) override { Add("LeaveClan " + B(success)); }
  void OnKickUser(bool success) override { Add("KickUser " + B(success)); }
  void OnKickedFromClan(bool dropped) override { Add("KickedFromClan " + B(dropped)); }
  void OnPromoteElite(bool success) override { Add("PromoteElite " + B(success)); }
  void OnDemoteElite(bool success) override { Add("DemoteElite " + B(success)); }
  void OnMemberPromoted(ClanMember* member) override { Add("MemberPromoted " + Ptr(member)); }
  void OnMemberDemoted(ClanMember* member) override { Add("MemberDemoted " + Ptr(member)); }
  void OnNewOwner(ClanMember* member) override { Add("NewOwner " + Ptr(member)); }
  void OnWeeklyEvent() override { Add("WeeklyEvent"); }
  void OnPublishWeeklyScore(bool success) override { Add("PublishWeeklyScore " + B(success)); }
  void OnMembership(bool member) override { Add("Membership " + B(member)); }
  void OnClanModified(bool answered, bool applied) override { Add("ClanModified " + B(answered) + " " + B(applied)); }
  void OnAlreadyModifyingClan() override { Add("AlreadyModifyingClan"); }
  void OnNewJoinRequest() override { Add("NewJoinRequest"); }
  void OnInviteCancelledByClan() override { Add("InviteCancelledByClan"); }
  void OnJoinRequestRejectedByClan() override { Add("JoinRequestRejectedByClan"); }
  void OnNewInvite() override { Add("NewInvite"); }
  void OnJoinRequestCancelledByUser() override { Add("JoinRequestCancelledByUser"); }
  void OnInviteRejectedByUser() override { Add("InviteRejectedByUser"); }
  void OnJoinedClan() override { Add("JoinedClan"); }

  // Object arguments print as "obj" (non-null) or "null".
  static std::string Ptr(const void* p) { return p != nullptr ? "obj" : "null"; }

 private:
  static std::string B(bool b) { return b ? "true" : "false"; }
  void Add(const std::string& line) { lines_.push_back(line); }
  std::vector<std::string>& lines_;
};

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// A clan server member object.
inline Json::Value MemberJson(const std::string& credential, const std::string& name = "n") {
  Json::Value member(Json::objectValue);
  member["credential"] = credential;
  member["name"] = name;
  return member;
}

// A clan object: the owner first, then the other members; elites are also listed under "owners".
inline Json::Value ClanJson(const std::string& id, const std::string& owner, const std::vector<std::string>& others,
                            const std::vector<std::string>& elites = {}) {
  Json::Value clan(Json::objectValue);
  clan["id"] = id;
  // Name and description travel as Base64, while id and category are plain.
  clan["name"] = clan::Base64Encode("Clan " + id);
  clan["description"] = clan::Base64Encode("About " + id);
  clan["category"] = "gang_gang_gold";
  clan["owner"] = MemberJson(owner);
  Json::Value members(Json::arrayValue);
  // The owner appears here as well as under "owner", so a parser has to match the two.
  members.append(MemberJson(owner));
  for (const std::string& other : others) members.append(MemberJson(other));
  clan["members"] = members;
  Json::Value owners(Json::arrayValue);
  // Elites are not added to the members, so a credential passed here has to be in others too if it
  // is to be a member.
  for (const std::string& elite : elites) owners.append(MemberJson(elite));
  clan["owners"] = owners;
  return clan;
}

inline Json::Value RequestJson(const std::string& id, const std::string& groupId, bool invite) {
  Json::Value request(Json::objectValue);
  request["id"] = id;
  request["group_id"] = groupId;
  request["creation"] = 5;
  // The group's owner is anon:boss, different from both the requester and the recipient.
  request["group"] = ClanJson(groupId, "anon:boss", {});
  request["requester"] = MemberJson("anon:asker");
  // The recipient is what separates an invite from a join request in these objects.
  if (invite) request["recipient"] = MemberJson("anon:me");
  return request;
}

inline Json::Value EventJson(const std::string& id, const std::string& objective = "a") {
  Json::Value event(Json::objectValue);
  event["id"] = id;
  event["name"] = "Week";
  // The two dates are exactly seven days apart in UTC, 604800 seconds, starting at 1797811200.
  event["start_date"] = "2026-12-21 00:00:00Z";
  event["end_date"] = "2026-12-28 00:00:00Z";
  event["_ChallengeObjective"] = objective;
  Json::Value tournament(Json::objectValue);
  tournament["type"] = "weekly";
  tournament["awards"] = Json::Value(Json::arrayValue);
  Json::Value leaderboard(Json::objectValue);
  leaderboard["name"] = "lb_" + id;
  leaderboard["order"] = "desc";
  tournament["leaderboard"] = leaderboard;
  event["tournament"] = tournament;
  return event;
}

// A notice's message body: "payload" = the Base64 of the compact JSON.
inline Json::Value NoticeBody(const Json::Value& payload) {
  Json::Value body(Json::objectValue);
  body["payload"] = clan::Base64Json(payload);
  return body;
}

}  // namespace kovo::online::testing
