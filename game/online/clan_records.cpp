/*
 * Turns the clan server's JSON into a tree of owned records, and turns parameter records and the
 * player's summary back into JSON. A parent drops its old children, makes new ones and hands them
 * their part of the object through ParseOrClear; a child that fails usually fails its parent,
 * though an award skips bad gifts. A clan owns its members, requests, invites and weekly event.
 * What it drops while alive moves to its bin, so pointers held elsewhere stay valid until the clan
 * itself is destroyed. Clan membership changes are reported through the factory's Notify.
 */
#include "game/online/clan_records.h"

#include <algorithm>

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_server_request.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {

using clan::Member;
using clan::ReadBool;
using clan::ReadFloat;
using clan::ReadInt;
using clan::ReadText;

namespace {
ClanReleasable::LifetimeHooks lifetimeHooks;
}  // namespace

// The struct is copied, so the caller's own may go away afterwards. One set serves all records,
// and a later call replaces it.
void ClanReleasable::SetLifetimeHooks(const LifetimeHooks& hooks) { lifetimeHooks = hooks; }

ClanReleasable::ClanReleasable() {
  // The derived part is not built yet at this point, so the hook can note the address but must not
  // read the record's fields.
  if (lifetimeHooks.made != nullptr) lifetimeHooks.made(this);
}

ClanReleasable::~ClanReleasable() {
  // The derived destructors have already run, so here too the pointer serves as an address and not
  // as a usable record.
  if (lifetimeHooks.freed != nullptr) lifetimeHooks.freed(this);
  ClanRequestSink::Get().Forget(this);
}

void Release(ClanReleasable* record, ReleaseBin& bin) {
  // The flag is not reset anywhere here, so a record is parked at most once. Parked twice, it
  // would be deleted twice by EmptyBin.
  if (record == nullptr || record->released_) return;
  record->released_ = true;
  bin.push_back(record);
}

void EmptyBin(ReleaseBin& bin) {
  // A record may park more records while it goes; take the bin first.
  while (!bin.empty()) {
    ReleaseBin records;
    records.swap(bin);
    for (ClanReleasable* record : records) delete record;
  }
}

// Clear empties the record but does not free it: a caller that made it with new still has to
// delete it or keep it where its owner will.
bool ParseOrClear(ClanRecord& record, const Json::Value& value) {
  if (record.FromJson(value)) return true;
  record.Clear();
  return false;
}

void ClanFactory::Notify(int32_t code, void* data) {
  if (manager_ != nullptr) manager_->Notify(code, data);
}

ClanMember* ClanFactory::CreateMember(Clan* clan) {
  auto* member = new ClanMember;
  // This is a back pointer and no more: the clan does not own the member until AddMember puts it
  // in the list. Requests pass null, since their people are not in the clan.
  member->clan = clan;
  return member;
}

ClanProfile* ClanFactory::CreateProfileForUser(ClanPlayerLink& player) {
  auto* profile = new ClanProfile;
  if (!profile->LoadFromUser(player)) {
    delete profile;
    return nullptr;
  }
  return profile;
}

// --- Gifts, awards, tournaments ---

bool ClanGift::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  name = ReadText(Member(value, "name"));
  this->value = ReadText(Member(value, "value"));
  return true;
}

ClanAward::~ClanAward() { Clear(); }

void ClanAward::Clear() {
  for (ClanGift* gift : gifts) delete gift;
  gifts.clear();
}

// An object without a gift list is still a valid award with no gifts. A gift that fails to parse
// is dropped and the others are kept.
bool ClanAward::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  Clear();
  const Json::Value& list = Member(value, "gifts");
  if (list.isArray()) {
    for (const Json::Value& element : list) {
      auto* gift = new ClanGift;
      if (!ParseOrClear(*gift, element)) {
        delete gift;
        continue;
      }
      gifts.push_back(gift);
    }
  }
  const Json::Value& interval = Member(value, "rank_interval");
  const bool isList = interval.isArray();
  // A missing interval gives 0 and 0, not the -1 of an award never parsed. For example [1, 10]
  // gives low 1 and high 10, while [5] gives low 5 and high 0. The unsigned index picks the array
  // overload, as a plain 0 could also mean a null key pointer.
  rankLow = isList && interval.size() > 0 ? ReadInt(interval[0u]) : 0;
  rankHigh = isList && interval.size() > 1 ? ReadInt(interval[1u]) : 0;
  return true;
}

bool ClanLeaderboard::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  order = ReadText(Member(value, "order"));
  name = ReadText(Member(value, "name"));
  return true;
}

ClanTournament::~ClanTournament() { Clear(); }

void ClanTournament::Clear() {
  for (ClanAward* award : awards) delete award;
  awards.clear();
}

// Stricter than an award with its gifts: one bad award, or a leaderboard that is not an object,
// fails the whole tournament. Awards parsed before the failure stay in the list until Clear or the
// destructor deletes them.
bool ClanTournament::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  Clear();
  type = ReadText(Member(value, "type"));
  delivery = ReadText(Member(value, "delivery"));
  const Json::Value& list = Member(value, "awards");
  if (list.isArray()) {
    for (const Json::Value& element : list) {
      auto* award = new ClanAward;
      if (!ParseOrClear(*award, element)) {
        delete award;
        return false;
      }
      awards.push_back(award);
    }
  }
  return ParseOrClear(leaderboard, Member(value, "leaderboard"));
}

// --- Members ---

ClanMember::~ClanMember() { delete gameBlock; }

void ClanMember::Clear() {
  delete gameBlock;
  gameBlock = nullptr;
  clan = nullptr;
}

// Fills what the member's own object tells. The elite and owner flags, the score and the clan
// pointer come from the clan's object and are set by Clan::FromJson and AddMember.
bool ClanMember::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  credential = ReadText(Member(value, "credential"));
  name = ReadText(Member(value, "name"));
  secondsSinceLastStatusChange = ReadInt(Member(value, "seconds_since_last_status_change"));
  statusLine = ReadText(Member(value, "status_line"));
  avatar = ReadText(Member(value, "avatar"));
  online = ReadBool(Member(value, "online"));
  return true;
}

// --- Requests ---

ClanRequest::~ClanRequest() {
  delete group;
  delete requester;
}

void ClanRequest::Clear() {
  delete group;
  group = nullptr;
  delete requester;
  requester = nullptr;
  id.clear();
  groupId.clear();
  creation = -1;
}

bool ClanRequest::FromJson(const Json::Value& value) {
  if (!value.isObject() || factory_ == nullptr) return false;
  // Clear is virtual, so for an invite this also deletes the old recipient. That is why
  // ClanInvite::FromJson can assign a new one without leaking.
  Clear();
  id = ReadText(Member(value, "id"));
  groupId = ReadText(Member(value, "group_id"));
  creation = ReadInt(Member(value, "creation"));
  group = factory_->CreateClan();
  if (group == nullptr) return false;
  // Must come before the parse: Clan::FromJson adds members through AddMember, which would
  // otherwise raise a member added event for each person in this copy.
  group->announces = false;
  if (!ParseOrClear(*group, Member(value, "group"))) return false;
  requester = factory_->CreateMember(nullptr);
  return requester != nullptr && ParseOrClear(*requester, Member(value, "requester"));
}

// Ownership passes to the caller. With the pointer nulled, the request's destructor no longer
// deletes a member that a clan may now hold.
ClanMember* ClanRequest::TakeRequester() {
  ClanMember* member = requester;
  requester = nullptr;
  return member;
}

ClanInvite::~ClanInvite() { delete recipient; }

void ClanInvite::Clear() {
  ClanRequest::Clear();
  delete recipient;
  recipient = nullptr;
}

bool ClanInvite::FromJson(const Json::Value& value) {
  if (!ClanRequest::FromJson(value)) return false;
  recipient = GetFactory()->CreateMember(nullptr);
  return recipient != nullptr && ParseOrClear(*recipient, Member(value, "recipient"));
}

// --- Events ---

ClanEvent::ClanEvent(ClanFactory* factory, Clan* eventClan, ClanMember* eventMember)
    : clan(eventClan), member(eventMember), factory_(factory) {
  // Starts at the progress the member already has, so a score of 120 with an offset of 20 gives
  // 100. Without a member it is -1, as in GetProgress.
  lastPublishedScore = member != nullptr ? member->score - member->scoreOffset : -1.0f;
}

ClanEvent::~ClanEvent() { delete tournament; }

void ClanEvent::Clear() {
  clan = nullptr;
  delete tournament;
  tournament = nullptr;
}

bool ClanEvent::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  id = ReadText(Member(value, "id"));
  name = ReadText(Member(value, "name"));
  description = ReadText(Member(value, "description"));
  longDescription = ReadText(Member(value, "long_description"));
  startDate = ReadText(Member(value, "start_date"));
  endDate = ReadText(Member(value, "end_date"));
  bannerImage = ReadText(Member(value, "_bannerImage"));
  bannerText = ReadText(Member(value, "_bannerText"));
  challengeObjective = ReadText(Member(value, "_ChallengeObjective"));
  // An empty date gives -1, so an event with neither date has a duration of 0.
  startTime = startDate.empty() ? -1 : clan::ParseUtcDate(startDate);
  endTime = endDate.empty() ? -1 : clan::ParseUtcDate(endDate);
  // The old tournament is deleted at once, not parked in a bin, so pointers to it or its awards do
  // not outlive a second parse.
  delete tournament;
  tournament = factory_ != nullptr ? factory_->CreateTournament() : nullptr;
  if (tournament == nullptr) return false;
  return ParseOrClear(*tournament, Member(value, "tournament"));
}

float ClanEvent::GetCurrentScore() { return member != nullptr ? member->score : -1.0f; }

std::string ClanEvent::GetLeaderboardName() const {
  if (clan == nullptr) return std::string();
  const std::string digest = clan::MD5Hex(id + "_" + clan->id);
  // A failed digest gives an empty name, not a bare "clan" that different clans and events would
  // share.
  return digest.empty() ? std::string() : "clan" + digest;
}

// In seconds, negative once the event is over: an end of 1000 at server time 1400 gives -400.
// Without a manager the time counts as 0 and the result is the end time itself.
int64_t ClanEvent::GetRemainingTime() const {
  ClanManager* manager = factory_ != nullptr ? factory_->GetManager() : nullptr;
  const int64_t now = manager != nullptr ? manager->GetPlayer().GetServerTimeSeconds() : 0;
  return endTime - now;
}

float ClanEvent::GetProgress() const { return member != nullptr ? member->score - member->scoreOffset : -1.0f; }

// --- Clans ---

Clan::~Clan() {
  // Set before Clear, so that members, requests and invites are deleted directly instead of being
  // parked.
  destroying = true;
  Clear();
  // Must follow Clear, which parks the weekly event even during destruction. Records dropped
  // earlier in the clan's life are freed here as well.
  EmptyBin(bin_);
}

void Clan::Clear() {
  ClearJoinRequests();
  ClearSentInvites();
  Release(weeklyEvent, bin_);
  weeklyEvent = nullptr;
  // The owner is also an entry of the members list, so it is freed or parked with that list and
  // must not be deleted here.
  owner = nullptr;
  for (ClanMember* member : members) {
    if (destroying) {
      delete member;
    } else {
      Release(member, bin_);
    }
  }
  members.clear();
  memberCounter = 0;
}

namespace {

// The score sits in an object named by the event id, under "_score_" plus the MD5 of the member's
// credential. Without a current event it is 0.
float ScoreOf(const Json::Value& clanJson, const std::string& eventId, const std::string& credential) {
  if (eventId.empty()) return 0.0f;
  return ReadFloat(Member(Member(clanJson, eventId), "_score_" + clan::MD5Hex(credential)));
}

}  // namespace

// Builds the list with the owner first, then the others. The scores need the event id, so it is
// read before any member is added. On failure the members added so far stay in the clan, and their
// events have already been raised, until the caller clears it, as ParseOrClear does.
bool Clan::FromJson(const Json::Value& value) {
  if (!value.isObject()) return false;
  Clear();
  id = ReadText(Member(value, "id"));
  name = clan::Base64Decode(ReadText(Member(value, "name")));
  description = clan::Base64Decode(ReadText(Member(value, "description")));
  category = ReadText(Member(value, "category"));
  // The server's own figure. It is kept apart from memberCounter, which counts the member records
  // added here and is what AddMember and RemoveMember update.
  memberCount = ReadInt(Member(value, "member_count"));
  memberLimit = ReadInt(Member(value, "member_limit"));
  eliteLimit = ReadInt(Member(value, "_elite_limit"));
  score = ReadInt(Member(value, "score"));
  eventId_ = ReadText(Member(value, "event_id"));
  memberCounter = 0;

  ClanMember* first = factory_ != nullptr ? factory_->CreateMember(this) : nullptr;
  if (first == nullptr) return false;
  if (!ParseOrClear(*first, Member(value, "owner"))) {
    delete first;
    return false;
  }
  // The flags are set before AddMember because it notifies listeners, who should see the member
  // complete.
  first->elite = true;
  first->owner = true;
  owner = first;
  AddMember(first, ScoreOf(value, eventId_, first->credential), 0.0f);

  const Json::Value& list = Member(value, "members");
  const Json::Value& elites = Member(value, "owners");
  if (list.isArray()) {
    for (const Json::Value& element : list) {
      const std::string credential = ReadText(Member(element, "credential"));
      // The server may list the owner among the members too; without this skip the owner would get
      // a second record.
      if (credential == first->credential) continue;
      bool elite = false;
      if (elites.isArray()) {
        for (const Json::Value& candidate : elites) {
          // The "owners" list marks the elite members, matched by credential. The real owner comes
          // from "owner" above.
          elite = elite || ReadText(Member(candidate, "credential")) == credential;
        }
      }
      if (!AddMemberFromJson(element, elite, ScoreOf(value, eventId_, credential), 0.0f)) return false;
    }
  }
  return true;
}

// Takes ownership of the member and does not look for duplicates. The event is raised last, when
// the clan pointer and scores are already set.
void Clan::AddMember(ClanMember* member, float memberScore, float scoreOffset) {
  if (member == nullptr) return;
  members.push_back(member);
  ++memberCounter;
  member->clan = this;
  member->scoreOffset = scoreOffset;
  member->score = memberScore;
  if (factory_ != nullptr && announces) factory_->Notify(kClanMemberAdded, member);
}

bool Clan::AddMemberFromJson(const Json::Value& value, bool elite, float memberScore, float scoreOffset) {
  ClanMember* member = factory_ != nullptr ? factory_->CreateMember(this) : nullptr;
  if (member == nullptr) return false;
  if (!ParseOrClear(*member, value)) {
    delete member;
    return false;
  }
  member->elite = elite;
  AddMember(member, memberScore, scoreOffset);
  return true;
}

// The member leaves the list before it is parked, so the clan's destructor does not meet it in
// both places. Null or a member of another clan changes nothing.
void Clan::RemoveMember(ClanMember* member) {
  auto found = std::find(members.begin(), members.end(), member);
  if (member == nullptr || found == members.end()) return;
  members.erase(found);
  --memberCounter;
  member->clan = nullptr;
  // Listeners get a member without a clan that is not yet flagged released, while the clan's owner
  // pointer may still name it. Unlike additions, this does not depend on announces.
  if (factory_ != nullptr) factory_->Notify(kClanMemberRemoved, member);
  if (owner == member) owner = nullptr;
  Release(member, bin_);
}

ClanMember* Clan::FindMember(const std::string& credential) const {
  for (ClanMember* member : members) {
    if (member->credential == credential) return member;
  }
  return nullptr;
}

void Clan::RemoveMemberByCredential(const std::string& credential) {
  ClanMember* member = FindMember(credential);
  if (member == nullptr && owner != nullptr && owner->credential == credential) member = owner;
  RemoveMember(member);
}

// The clan owns the request from here on. Duplicates are not checked, so a caller that needs
// unique ids asks HasJoinRequest first.
void Clan::AddJoinRequest(ClanJoinRequest* request) {
  if (request != nullptr) joinRequests.push_back(request);
}

namespace {

template <class List>
typename List::iterator FindRequest(List& list, const std::string& requestId) {
  return std::find_if(list.begin(), list.end(), [&](auto* request) { return request->id == requestId; });
}

}  // namespace

bool Clan::HasJoinRequest(const std::string& requestId) const {
  return std::any_of(joinRequests.begin(), joinRequests.end(), [&](auto* r) { return r->id == requestId; });
}

void Clan::RemoveJoinRequest(const std::string& requestId) {
  auto found = FindRequest(joinRequests, requestId);
  if (found == joinRequests.end()) return;
  ClanJoinRequest* request = *found;
  joinRequests.erase(found);
  Release(request, bin_);
}

bool Clan::HasSentInvite(const std::string& requestId) const {
  return std::any_of(sentInvites.begin(), sentInvites.end(), [&](auto* r) { return r->id == requestId; });
}

void Clan::RemoveSentInvite(const std::string& requestId) {
  auto found = FindRequest(sentInvites, requestId);
  if (found == sentInvites.end()) return;
  ClanInvite* invite = *found;
  sentInvites.erase(found);
  Release(invite, bin_);
}

// While the clan lives, requests are parked because others may still point to them; in its
// destruction they are deleted directly.
void Clan::ClearJoinRequests() {
  for (ClanJoinRequest* request : joinRequests) {
    if (destroying) {
      delete request;
    } else {
      Release(request, bin_);
    }
  }
  joinRequests.clear();
}

void Clan::ClearSentInvites() {
  for (ClanInvite* invite : sentInvites) {
    if (destroying) {
      delete invite;
    } else {
      Release(invite, bin_);
    }
  }
  sentInvites.clear();
}

// --- Parameters ---

std::string ClanInitParams::ToJsonText(const std::string& language) {
  // "Undefined" is the default name, so parameters whose name was never set give no text.
  if (name.empty() || name == "Undefined") return std::string();
  Json::Value clanObject(Json::objectValue);
  clanObject["name"] = clan::Base64Encode(name);
  clanObject["category"] = category;
  clanObject["type"] = "clan";
  clanObject["description"] = clan::Base64Encode(description);
  clanObject["membership"] = "owner_approved";
  clanObject["member_limit"] = memberLimit;
  // Runs after the standard fields, so a derived class can replace them. The custom_fields member
  // is written later and overrides one set here.
  AddFields(clanObject);
  Json::Value custom(Json::objectValue);
  AddCustomFields(custom);
  // Written after AddCustomFields, so a derived class cannot change the limit or the starting
  // count through it.
  custom["_elite_limit"] = eliteLimit;
  custom["_elite_count"] = 0;
  clanObject["custom_fields"] = custom;
  Json::Value root(Json::objectValue);
  root["clan"] = clanObject;
  root["language"] = language;
  return zkwebtools::CompactJson(root);
}

ClanModifyParams::ClanModifyParams(const Clan& clan)
    : id(clan.id),
      name(clan.name),
      description(clan.description),
      category(clan.category),
      memberLimit(clan.memberLimit),
      eliteLimit(clan.eliteLimit) {}

void ClanModifyParams::ApplyTo(Clan& clan) {
  clan.name = name;
  clan.description = description;
  clan.memberLimit = memberLimit;
  clan.eliteLimit = eliteLimit;
}

// Name and description travel in Base64, the reverse of the decoding in Clan::FromJson. Unlike
// creation, there is no check for an empty name, and the elite count is not sent.
std::string ClanModifyParams::ToJsonText() {
  Json::Value root(Json::objectValue);
  root["group_id"] = id;
  root["name"] = clan::Base64Encode(name);
  root["category"] = category;
  root["description"] = clan::Base64Encode(description);
  root["member_limit"] = memberLimit;
  AddFields(root);
  Json::Value custom(Json::objectValue);
  AddCustomFields(custom);
  custom["_elite_limit"] = eliteLimit;
  root["custom_fields"] = custom;
  return zkwebtools::CompactJson(root);
}

std::string ClanInviteInitParams::ToJsonText() const {
  Json::Value root(Json::objectValue);
  root["group_id"] = id;
  return zkwebtools::CompactJson(root);
}

// --- The player's clan summary ---

ClanProfile::ClanProfile(const Clan& clan, const ClanMember& member)
    : id(clan.id), name(clan.name), rank(member.owner ? 2 : (member.elite ? 1 : 0)), score(member.score) {}

// The fields are filled before OnLoaded runs, and its answer is the result, so a derived class can
// refuse a summary after reading it.
bool ClanProfile::LoadFromUser(ClanPlayerLink& player) {
  const Json::Value object = player.GetProfileMember(kKey);
  id = ReadText(Member(object, "id"));
  name = ReadText(Member(object, "name"));
  // 2 is the owner, 1 an elite member and 0 any other, as the constructor from a clan and member
  // sets it.
  rank = ReadInt(Member(object, "rank"));
  score = ReadFloat(Member(object, "score"));
  return OnLoaded(object);
}

bool ClanProfile::SaveToUser(ClanPlayerLink& player) {
  Json::Value value(Json::objectValue);
  value["id"] = id;
  value["name"] = name;
  value["rank"] = rank;
  value["score"] = static_cast<double>(score);
  // A derived class may add its own members here or refuse; on refusal nothing reaches the
  // profile.
  if (!OnSaving(value)) return false;
  Json::Value object(Json::objectValue);
  object[kKey] = value;
  player.SaveProfile(object);
  return true;
}

// The key followed by the members SaveToUser writes; keep the two in step when a field is added.
std::string ClanProfile::GetJsonFields() { return "_clan,id,name,rank,score"; }

}  // namespace kovo::online
