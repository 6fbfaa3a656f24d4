/*
 * Keeps the player's clan, invites, sent join requests, clan search results and the global weekly
 * event in step with the server, and reports each change to the listeners. Queries go out through
 * ClanServerRequest with a static callback, which gets the manager back from its data pointer, has
 * the factory create records, parses them and raises an event. Start asks for the settings, whose
 * reply loads either the clan or the lists; from then on Update repeats the work at the refresh
 * interval. Replaced records go to a shared bin instead of being deleted on the spot.
 */
#include "game/online/clan_manager.h"

#include <algorithm>
#include <cmath>

#include "game/online/clan_json.h"
#include "game/online/clan_replies.h"
#include "game/online/clan_server_request.h"

namespace kovo::online {

namespace {

using clan::Member;
using clan::ReadText;

// Compared whole with the reply's message in OnCreateClan, so a change of one character turns this
// case into a general server error.
constexpr const char* kCreateNameInUse = "Create Clan - Clan name in use";
// Matched in OnRequestJoin, where it means that the result holds a clan and not a join request.
constexpr const char* kAlreadyMember = "Request Join Clan - Already a member";

// Valid only for callbacks that were sent with the manager itself as the last argument, as all the
// requests here are.
ClanManager& Self(void* data) { return *static_cast<ClanManager*>(data); }

Json::Value Page(int32_t offset, int32_t limit) {
  Json::Value parameters(Json::objectValue);
  parameters["limit"] = limit;
  parameters["offset"] = offset;
  return parameters;
}

// While the manager is being destroyed records are deleted directly; otherwise they go to the bin,
// because a listener may have been given their pointers. Either way the list ends empty and keeps
// no stale pointers.
template <class Record>
void ReleaseAll(std::vector<Record*>& list, ReleaseBin& bin, bool destroying) {
  for (Record* record : list) {
    if (destroying) {
      delete record;
    } else {
      Release(record, bin);
    }
  }
  list.clear();
}

}  // namespace

// Takes ownership of the factory, which must not be null and is deleted in the destructor. The
// player link is only borrowed and must outlive the manager's use of it.
ClanManager::ClanManager(ClanFactory* factory, ClanPlayerLink* player) : factory_(factory), player_(player) {
  factory_->SetManager(this);
}

ClanManager::~ClanManager() {
  // Set first, so that any Clear call made during teardown deletes its records instead of binning
  // them.
  destroying_ = true;
  // No reply may reach the manager or a record once freeing starts, and no event a listener.
  ClanRequestSink::Get().Forget(this);
  factory_->SetManager(nullptr);
  ReleaseAll(clanList_, bin_, true);
  ReleaseAll(invites_, bin_, true);
  ReleaseAll(joinRequests_, bin_, true);
  // The manager owns its listeners; they go before the current clan, and emptying the list means a
  // late Notify reaches nobody.
  for (ClanListener* listener : listeners_) delete listener;
  listeners_.clear();
  delete currentClan_;
  currentClan_ = nullptr;
  // Points into currentClan_, so it is reset and never deleted by itself.
  ownMember_ = nullptr;
  delete globalEvent_;
  globalEvent_ = nullptr;
  // Frees what was released earlier in the manager's life; the factory is deleted last, after the
  // records it created.
  EmptyBin(bin_);
  delete factory_;
}

// Takes ownership, so a listener must be added once only and not deleted by the caller. Null is
// ignored.
void ClanManager::AddListener(ClanListener* listener) {
  if (listener == nullptr) return;
  listener->SetManager(this);
  listeners_.push_back(listener);
}

// Runs the handlers at once, in the order they were added, so state they may read has to be up to
// date before this call.
void ClanManager::Notify(int32_t code, void* data) {
  for (ClanListener* listener : listeners_) listener->Dispatch(code, data);
}

// --- Settings and refresh ---

void ClanManager::Start() {
  refreshing_ = true;
  RequestCapa();
}

// Stamping the time here makes Update wait a full interval before it asks again, even if no reply
// comes.
void ClanManager::RequestCapa() {
  ClanServerRequest::Send("CAPA", Json::Value(), &ClanManager::OnCapa, this);
  lastSettingsMs_ = player_->MonotonicMs();
}

// Anything that is not a finite positive number leaves the current interval alone; the rest is
// clamped between the two limits. Clamping happens in double, before the value is narrowed to
// float.
void ClanManager::ApplyRefreshInterval(const Json::Value& seconds) {
  if (!seconds.isNumeric()) return;
  const double value = seconds.asDouble();
  if (!std::isfinite(value) || value <= 0.0) return;
  refreshInterval_ = static_cast<float>(std::clamp(value, static_cast<double>(kMinRefreshSeconds),
                                                   static_cast<double>(kMaxRefreshSeconds)));
}

// Handles the settings reply and picks the next step from the saved profile: a clan id leads to
// QueryClan, an empty one to the invite and join request lists.
void ClanManager::OnCapa(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
    self.ready_ = true;
    return;
  }
  // A reply that is no object keeps the earlier settings, including serverEnabled_.
  if (result.isObject()) {
    self.serverEnabled_ = clan::ReadBool(Member(result, "server_enabled"));
    self.version_ = ReadText(Member(result, "version"));
    self.revision_ = ReadText(Member(result, "revision"));
    self.ApplyRefreshInterval(Member(result, "client_refresh_interval"));
  }
  // Update asks for the settings again after each interval while the server is disabled, whether
  // or not ready_ is set.
  if (!self.serverEnabled_) return;
  if (!self.player_->IsProfileLoaded()) return;
  ClanProfile* profile = self.factory_->CreateProfileForUser(*self.player_);
  if (profile == nullptr) return;
  // Copied because the profile is a temporary that is deleted on the next line.
  const std::string clanId = profile->id;
  delete profile;
  // ready_ stays as it is here; OnClanLoaded sets it once the clan's reply is in.
  if (!clanId.empty()) {
    self.QueryClan(Json::Value(clanId), false, false);
    return;
  }
  self.LoadLists();
  self.ready_ = true;
}

void ClanManager::LoadLists() {
  // False means the request was not sent because the server is disabled, hence the error event;
  // failed replies are reported by the callbacks.
  if (!QueryPendingInvites(0, kFirstPageLimit, false)) Notify(kClanServerError);
  if (!QuerySentJoinRequests(0, kFirstPageLimit, false)) Notify(kClanServerError);
  QueryWeeklyObjectives();
}

// Meant to be called repeatedly; it does nothing until more than the interval has passed. With an
// interval of 300 seconds, 300000 ms is still too early and 300001 ms triggers the refresh.
void ClanManager::Update() {
  if (!refreshing_) return;
  const int64_t now = player_->MonotonicMs();
  if (static_cast<double>(now - lastSettingsMs_) <= static_cast<double>(refreshInterval_) * 1000.0) return;
  if (!serverEnabled_) {
    // RequestCapa stamps the time itself, so this branch needs no stamp of its own.
    RequestCapa();
    return;
  }
  // Stamped before the ready_ test, so a manager that is still loading is looked at again only
  // after another full interval.
  lastSettingsMs_ = now;
  if (!ready_) return;
  if (currentClan_ != nullptr) {
    QueryClan(Json::Value(currentClan_->id), false, true);
  } else {
    LoadLists();
  }
}

// --- The player's clan ---

void ClanManager::QueryClan(const Json::Value& clanId, bool joined, bool refresh) {
  if (!serverEnabled_) return;
  joined_ = joined;
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = clanId;
  parameters["language"] = GetLanguage();
  ClanServerRequest::Send("QueryClan", parameters, refresh ? &ClanManager::OnClanRefreshed : &ClanManager::OnClanLoaded,
                          this);
}

// Shared by OnClanLoaded and the already-a-member reply in OnRequestJoin. A result that does not
// parse leaves the current clan untouched and raises no event from here.
void ClanManager::HandleLoadedClan(const Json::Value& result) {
  Clan* clan = factory_->CreateClan();
  if (clan == nullptr) return;
  if (!ParseOrClear(*clan, result)) {
    Release(clan, bin_);
    return;
  }
  // Has to come before the profile is saved, since this call is what finds ownMember_ in the new
  // clan.
  SetCurrentClan(clan, false);
  if (joined_) {
    // Cleared at once so that a later load does not report the same joining again. Listeners get
    // kClanJoined before kClanLoaded.
    joined_ = false;
    if (ownMember_ != nullptr) SaveProfileFor(*clan, *ownMember_);
    Notify(kClanJoined);
  }
  Notify(kClanLoaded);
  // Without the player in it, SetCurrentClan has asked for the membership already.
  if (ownMember_ == nullptr) return;
  clan->QueryWeeklyObjectives();
}

void ClanManager::OnClanLoaded(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
  } else {
    self.HandleLoadedClan(result);
  }
  // Set on failure as well; otherwise Update would never try another refresh.
  self.ready_ = true;
}

void ClanManager::OnClanRefreshed(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  Clan* clan = self.factory_->CreateClan();
  if (clan != nullptr && ParseOrClear(*clan, result)) {
    // Skips the membership query, so a periodic refresh in which the player is not found does not
    // start a membership check.
    self.SetCurrentClan(clan, true);
    if (self.joined_) {
      self.joined_ = false;
      if (self.ownMember_ != nullptr) self.SaveProfileFor(*clan, *self.ownMember_);
    }
    self.Notify(kClanLoaded);
    clan->QueryWeeklyObjectives();
    return;
  }
  Release(clan, self.bin_);
  // The unreadable reply is dropped and the clan already held stays current; only its weekly
  // objectives are asked for again.
  if (self.currentClan_ != nullptr) self.currentClan_->QueryWeeklyObjectives();
}

// Replaces the current clan and takes ownership of the new one. Null means the player has no clan:
// the old one is released and the profile is saved with an empty id, rank -1 and score 0.
void ClanManager::SetCurrentClan(Clan* clan, bool skipMembershipCheck) {
  if (clan == nullptr) {
    ownMember_ = nullptr;
    Release(currentClan_, bin_);
    currentClan_ = nullptr;
    SaveProfileValues(std::string(), -1, 0.0f);
    return;
  }
  // Setting the clan that is already current must not release it, as it stays in use.
  if (currentClan_ != clan) Release(currentClan_, bin_);
  currentClan_ = clan;
  // The old value pointed into the previous clan, so it is cleared before the search; it stays
  // null if the player is not found.
  ownMember_ = nullptr;
  // The owner is tried first, and the member list is searched only when the owner is not the
  // player.
  if (clan->owner != nullptr && player_->IsPlayer(clan->owner->credential)) {
    ownMember_ = clan->owner;
  } else {
    for (ClanMember* member : clan->members) {
      if (player_->IsPlayer(member->credential)) {
        ownMember_ = member;
        break;
      }
    }
  }
  // Only an owner or elite member asks for the clan's join requests and sent invites; others never
  // send these two queries.
  if (ownMember_ != nullptr && (ownMember_->owner || ownMember_->elite)) {
    clan->QueryPendingJoinRequests(0, kFirstPageLimit, false);
    clan->QuerySentInvites(0, kFirstPageLimit, false);
  }
  if (ownMember_ == nullptr && !skipMembershipCheck) QueryMembership(clan->id);
}

void ClanManager::QueryMembership(const std::string& clanId) {
  if (!serverEnabled_) return;
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = clanId;
  ClanServerRequest::Send("QueryMembership", parameters, &ClanManager::OnMembership, this);
}

// Settles whether the player belongs to a clan. Yes without a clan in memory restarts from the
// settings request; no clears the clan and the saved profile, then loads the lists a player
// without a clan needs.
void ClanManager::OnMembership(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
  } else if (clan::ReadBool(result)) {
    if (self.currentClan_ == nullptr) {
      self.refreshing_ = true;
      self.RequestCapa();
    }
    self.Notify(kClanMembershipTrue);
  } else {
    // Comes before the event, so listeners already see a manager without a clan.
    self.SetCurrentClan(nullptr, false);
    self.Notify(kClanMembershipFalse);
    self.LoadLists();
  }
  self.ready_ = true;
}

// --- Lists ---

bool ClanManager::QueryPendingInvites(int32_t offset, int32_t limit, bool append) {
  if (!serverEnabled_) return false;
  if (!append) ClearInvites();
  ClanServerRequest::Send("QueryPendingInvites2Clan", Page(offset, limit), &ClanManager::OnInvites, this);
  return true;
}

bool ClanManager::QuerySentJoinRequests(int32_t offset, int32_t limit, bool append) {
  if (!serverEnabled_) return false;
  if (!append) ClearSentJoinRequests();
  ClanServerRequest::Send("QuerySentJoinClan", Page(offset, limit), &ClanManager::OnSentJoinRequests, this);
  return true;
}

void ClanManager::OnInvites(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  clan::AppendParsed(result, self.invites_, [&self] { return self.factory_->CreateInvite(); });
  // Raised even when the reply added nothing. The list holds the pages gathered so far, not just
  // the new one.
  self.Notify(kClanInviteListArrived, &self.invites_);
}

void ClanManager::OnSentJoinRequests(bool success, const Json::Value& result, const std::string& message,
                                     void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  clan::AppendParsed(result, self.joinRequests_, [&self] { return self.factory_->CreateJoinRequest(); });
  self.Notify(kClanJoinRequestListArrived, &self.joinRequests_);
}

// The empty group_id sets this query apart from a clan's own; its result goes into globalEvent_.
void ClanManager::QueryWeeklyObjectives() {
  Json::Value parameters(Json::objectValue);
  parameters["group_id"] = "";
  parameters["language"] = GetLanguage();
  ClanServerRequest::Send("QueryWeeklyObjetives", parameters, &ClanManager::OnWeeklyObjectives, this);
}

void ClanManager::OnWeeklyObjectives(bool success, const Json::Value& result, const std::string& message,
                                     void* data) {
  (void)message;
  ClanManager& self = Self(data);
  // Released before the outcome is checked, so a failed reply leaves no global event instead of an
  // outdated one.
  Release(self.globalEvent_, self.bin_);
  self.globalEvent_ = nullptr;
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  ClanEvent* event = self.factory_->CreateEvent(nullptr, nullptr);
  if (event != nullptr && ParseOrClear(*event, result)) {
    self.globalEvent_ = event;
  } else {
    // Deleted directly, not binned, because no listener has been given this event.
    delete event;
  }
  // Also raised when the reply did not parse, so globalEvent_ may be null when handlers run.
  self.Notify(kClanWeeklyEvent);
}

// The search flags have a fixed priority: byJoin, then byName, then byId, then a plain listing.
// With both byJoin and byName set, text is ignored and only minScore is sent.
bool ClanManager::ListClans(const std::string& category, bool byName, bool byId, const std::string& text, bool byJoin,
                            int32_t minScore, int32_t offset, int32_t limit, bool append) {
  if (!serverEnabled_) return false;
  if (!append) ClearClanList();
  Json::Value parameters = Page(offset, limit);
  parameters["category"] = category;
  if (byJoin) {
    parameters["searchBy"] = "join";
    parameters["score"] = minScore;
  } else if (byName) {
    parameters["searchBy"] = "name";
    // Names travel as Base64, so "AB" is sent as QUI=, while an id below is sent as it stands.
    parameters["keywords"] = clan::Base64Encode(text);
  } else if (byId) {
    parameters["searchBy"] = "id";
    parameters["group_id"] = text;
  } else {
    parameters["searchBy"] = "list";
  }
  ClanServerRequest::Send("ListClan", parameters, &ClanManager::OnClanList, this);
  return true;
}

void ClanManager::OnClanList(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  // A clan that does not read may have raised member events: it is released, not freed.
  clan::AppendParsed(
      result, self.clanList_, [&self] { return self.factory_->CreateClan(); },
      [&self](Clan* clan) { Release(clan, self.bin_); });
  self.Notify(kClanListArrived, &self.clanList_);
}

void ClanManager::ClearClanList() { ReleaseAll(clanList_, bin_, destroying_); }
void ClanManager::ClearInvites() { ReleaseAll(invites_, bin_, destroying_); }
void ClanManager::ClearSentJoinRequests() { ReleaseAll(joinRequests_, bin_, destroying_); }

bool ClanManager::HasInvite(const std::string& requestId) const {
  return std::any_of(invites_.begin(), invites_.end(), [&](const ClanInvite* i) { return i->id == requestId; });
}

void ClanManager::RemoveInvite(const std::string& requestId) {
  auto found = std::find_if(invites_.begin(), invites_.end(), [&](const ClanInvite* i) { return i->id == requestId; });
  if (found == invites_.end()) return;
  ClanInvite* invite = *found;
  // Erased before the release, so the list never holds a record that has been given up. An unknown
  // id changes nothing.
  invites_.erase(found);
  Release(invite, bin_);
}

bool ClanManager::HasSentJoinRequest(const std::string& requestId) const {
  return std::any_of(joinRequests_.begin(), joinRequests_.end(),
                     [&](const ClanJoinRequest* r) { return r->id == requestId; });
}

void ClanManager::RemoveSentJoinRequest(const std::string& requestId) {
  auto found = std::find_if(joinRequests_.begin(), joinRequests_.end(),
                            [&](const ClanJoinRequest* r) { return r->id == requestId; });
  if (found == joinRequests_.end()) return;
  ClanJoinRequest* request = *found;
  joinRequests_.erase(found);
  Release(request, bin_);
}

// --- Creation and joining ---

bool ClanManager::CreateClan(ClanInitParams& params) {
  if (!serverEnabled_) return false;
  if (currentClan_ != nullptr) {
    Notify(kClanAlreadyHave);
    return false;
  }
  if (creating_) {
    Notify(kClanAlreadyCreating);
    return false;
  }
  const std::string text = params.ToJsonText(GetLanguage());
  if (text.empty()) return false;
  // Set before sending and cleared first thing in OnCreateClan, whatever the outcome, so a failed
  // attempt does not block the next.
  creating_ = true;
  ClanServerRequest::Send("CreateClan", text, &ClanManager::OnCreateClan, this);
  return true;
}

void ClanManager::OnCreateClan(bool success, const Json::Value& result, const std::string& message, void* data) {
  ClanManager& self = Self(data);
  self.creating_ = false;
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  if (result.isObject()) {
    Clan* clan = self.factory_->CreateClan();
    if (clan != nullptr && ParseOrClear(*clan, result)) {
      self.SetCurrentClan(clan, false);
      // The profile is saved before kClanCreated, so listeners find it already written.
      if (self.ownMember_ != nullptr) self.SaveProfileFor(*clan, *self.ownMember_);
      self.Notify(kClanCreated);
      clan->QueryWeeklyObjectives();
      return;
    }
    Release(clan, self.bin_);
  }
  // A successful reply without a readable clan ends here, and its message decides between a taken
  // name and a server error.
  self.Notify(message == kCreateNameInUse ? kClanNameInUse : kClanServerError);
}

bool ClanManager::RequestJoinClan(const ClanInviteInitParams& params) {
  if (!serverEnabled_) return false;
  if (currentClan_ != nullptr) {
    Notify(kClanAlreadyHave);
    return false;
  }
  ClanServerRequest::Send("RequestJoinClan", params.ToJsonText(), &ClanManager::OnRequestJoin, this);
  return true;
}

// A successful reply has three outcomes, tried in order: a join request that is stored, a clan
// because the player is already a member, or a refusal.
void ClanManager::OnRequestJoin(bool success, const Json::Value& result, const std::string& message, void* data) {
  ClanManager& self = Self(data);
  if (!success) {
    self.Notify(kClanServerError);
    return;
  }
  ClanJoinRequest* request = self.factory_->CreateJoinRequest();
  if (request != nullptr && ParseOrClear(*request, result)) {
    self.joinRequests_.push_back(request);
    self.Notify(kClanJoinRequestSent, request);
    return;
  }
  // Never stored or announced, so it can be deleted at once.
  delete request;
  if (message == kAlreadyMember) {
    // Makes HandleLoadedClan treat the clan as newly joined: it saves the profile if the player is
    // found in it and raises kClanJoined.
    self.joined_ = true;
    self.HandleLoadedClan(result);
    self.ready_ = true;
    return;
  }
  self.Notify(kClanJoinRequestFailed);
}

// --- Profile ---

void ClanManager::SaveProfileFor(const Clan& clan, const ClanMember& member) {
  ClanProfile* profile = factory_->CreateProfile(clan, member);
  if (profile == nullptr) return;
  profile->SaveToUser(*player_);
  delete profile;
}

void ClanManager::SaveProfileValues(const std::string& clanId, int32_t rank, float score) {
  ClanProfile* profile = factory_->CreateProfile(clanId, rank, score);
  if (profile == nullptr) return;
  profile->SaveToUser(*player_);
  delete profile;
}

// Without both a clan and the player's own member record, it writes the no-clan values: empty id,
// rank -1, score 0.
void ClanManager::SaveProfile() {
  if (currentClan_ != nullptr && ownMember_ != nullptr) {
    SaveProfileFor(*currentClan_, *ownMember_);
  } else {
    SaveProfileValues(std::string(), -1, 0.0f);
  }
}

bool ClanManager::PublishWeeklyScore() {
  // The clan is tested before its weeklyEvent because || stops at the first true condition.
  if (!serverEnabled_ || currentClan_ == nullptr || ownMember_ == nullptr || currentClan_->weeklyEvent == nullptr) {
    return false;
  }
  return currentClan_->weeklyEvent->PublishWeeklyScore();
}

// The invite leaves the list whether or not the answer succeeded; only the event tells the
// outcome.
void ClanManager::OnInviteAnswered(ClanInvite& invite, bool accepted, bool result) {
  // Copied because RemoveInvite may release the very record that holds the id. The invite should
  // not be used after that call.
  const std::string requestId = invite.id;
  RemoveInvite(requestId);
  if (accepted) {
    Notify(result ? kClanAcceptInviteTrue : kClanAcceptInviteFalse);
  } else {
    Notify(result ? kClanRejectInviteTrue : kClanRejectInviteFalse);
  }
}

// Passing the record's own id by reference works because the id is read only during the search,
// before the release. No event is raised here.
void ClanManager::OnOwnJoinRequestCancelled(ClanJoinRequest& request) { RemoveSentJoinRequest(request.id); }

}  // namespace kovo::online
