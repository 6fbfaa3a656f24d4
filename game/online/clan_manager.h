#pragma once

// The player's side of the clans: the clan server's availability, the player's clan and own member,
// the lists the menus browse (clans found, invitations received, join requests sent), the weekly
// event of players without a clan, the clan summary in the standard profile, and the clan notices
// of the inbox. Every outcome reaches the listeners as one numbered clan event.

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/online/clan_listener.h"
#include "game/online/clan_records.h"
#include "game/online/inbox_types.h"

namespace kovo::online {

class ClanManager {
 public:
  static constexpr const char* kDefaultCategory = "gang_gang_gold";
  static constexpr const char* kLeaderboardSuffix = "_clans";
  static constexpr const char* kNoticeKind = "ClanControlFlow";
  static constexpr float kDefaultRefreshSeconds = 900.0f;
  static constexpr float kMinRefreshSeconds = 60.0f;
  static constexpr float kMaxRefreshSeconds = 86400.0f;
  static constexpr int32_t kFirstPageLimit = 20;

  // Takes ownership of the factory; the player link is not owned.
  ClanManager(ClanFactory* factory, ClanPlayerLink* player);
  // Drops every unanswered call of the manager and its records before anything is freed.
  ~ClanManager();
  ClanManager(const ClanManager&) = delete;
  ClanManager& operator=(const ClanManager&) = delete;

  // After the player's login: refreshing on, the settings call.
  void Start();
  void Update();

  bool ListClans(const std::string& category, bool byName, bool byId, const std::string& text, bool byJoin,
                 int32_t minScore, int32_t offset, int32_t limit, bool append);
  bool CreateClan(ClanInitParams& params);
  bool RequestJoinClan(const ClanInviteInitParams& params);
  bool QueryPendingInvites(int32_t offset, int32_t limit, bool append);
  bool QuerySentJoinRequests(int32_t offset, int32_t limit, bool append);
  void QueryWeeklyObjectives();
  void QueryClan(const Json::Value& clanId, bool joined, bool refresh);
  void QueryMembership(const std::string& clanId);
  void SetCurrentClan(Clan* clan, bool skipMembershipCheck);
  void SaveProfile();
  void SaveProfileFor(const Clan& clan, const ClanMember& member);
  void SaveProfileValues(const std::string& clanId, int32_t rank, float score);
  bool PublishWeeklyScore();
  // True when the message was a clan notice and is consumed.
  bool HandleMessage(const std::string& kind, const Json::Value& body);
  // A secure inbox message as the inbox watcher offers it: its body text read with the bounded
  // reader; a weekly reward's grants are recorded under the message's id.
  bool HandleInboxMessage(const InboxMessage& message);

  void ClearClanList();
  void ClearInvites();
  void ClearSentJoinRequests();
  bool HasInvite(const std::string& requestId) const;
  void RemoveInvite(const std::string& requestId);
  bool HasSentJoinRequest(const std::string& requestId) const;
  void RemoveSentJoinRequest(const std::string& requestId);

  ClanInitParams* NewInitParams() { return factory_->CreateInitParams(); }
  ClanInviteInitParams* NewInviteInitParams() { return factory_->CreateInviteInitParams(); }
  std::string GetProfileJsonFields() { return factory_->GetProfileJsonFields(); }
  static std::string GetDefaultCategory() { return kDefaultCategory; }
  static std::string GetDefaultLeaderboard() { return std::string(kDefaultCategory) + kLeaderboardSuffix; }
  static std::string GetLeaderboardOf(const std::string& category) { return category + kLeaderboardSuffix; }

  // Takes ownership.
  void AddListener(ClanListener* listener);
  void Notify(int32_t code, void* data = nullptr);

  bool IsServerEnabled() const { return serverEnabled_; }
  bool IsReady() const { return ready_; }
  bool IsCreating() const { return creating_; }
  bool IsRefreshing() const { return refreshing_; }
  bool IsJoined() const { return joined_; }
  const std::string& GetVersion() const { return version_; }
  const std::string& GetRevision() const { return revision_; }
  float GetRefreshInterval() const { return refreshInterval_; }
  Clan* GetCurrentClan() const { return currentClan_; }
  ClanMember* GetOwnMember() const { return ownMember_; }
  ClanEvent* GetGlobalWeeklyEvent() const { return globalEvent_; }
  const ClanList& GetClanList() const { return clanList_; }
  const ClanInviteList& GetInvites() const { return invites_; }
  const ClanJoinRequestList& GetSentJoinRequests() const { return joinRequests_; }
  ClanFactory& GetFactory() { return *factory_; }
  ClanPlayerLink& GetPlayer() { return *player_; }
  std::string GetLanguage() { return player_->GetLanguageCode(); }

  // Parks a record the manager made for a reply (never freed while the manager lives).
  void Park(ClanReleasable* record) { Release(record, bin_); }
  // Reply handlers of the operations of records.
  void OnInviteAnswered(ClanInvite& invite, bool accepted, bool result);
  void OnOwnJoinRequestCancelled(ClanJoinRequest& request);

 private:
  static void OnCapa(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnClanLoaded(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnClanRefreshed(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnMembership(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnInvites(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnSentJoinRequests(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnWeeklyObjectives(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnClanList(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnCreateClan(bool success, const Json::Value& result, const std::string& message, void* data);
  static void OnRequestJoin(bool success, const Json::Value& result, const std::string& message, void* data);

  void RequestCapa();
  void ApplyRefreshInterval(const Json::Value& seconds);
  void LoadLists();
  void HandleLoadedClan(const Json::Value& result);
  bool HandleClanNotice(const std::string& kind, const Json::Value& payload);
  // The id of the inbox message being handled; empty for a notice given without one.
  std::string messageId_;
  bool IsOwnMember(const ClanMember* member) const { return member != nullptr && member == ownMember_; }

  ReleaseBin bin_;
  std::vector<ClanListener*> listeners_;
  ClanFactory* factory_;
  ClanPlayerLink* player_;
  ClanEvent* globalEvent_ = nullptr;
  Clan* currentClan_ = nullptr;
  ClanMember* ownMember_ = nullptr;
  bool serverEnabled_ = false;
  bool ready_ = false;
  std::string version_;
  std::string revision_;
  float refreshInterval_ = kDefaultRefreshSeconds;
  bool creating_ = false;
  ClanList clanList_;
  ClanInviteList invites_;
  ClanJoinRequestList joinRequests_;
  bool joined_ = false;
  int64_t lastSettingsMs_ = 0;
  bool refreshing_ = false;
  bool destroying_ = false;
};

}  // namespace kovo::online
