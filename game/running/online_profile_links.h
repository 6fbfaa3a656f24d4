#pragma once

// The profile's links to the online side as the running game installs them: the server clock of
// the timers (the social framework's clock and the online layer's server-time task) and the
// tournaments' services (the main player's standard profile, the server time, leaderboard ranges
// around the player, the friends list, the friends' batch profiles and the event groups) and the
// profile's online copy at the storage service. Game thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/friend_profiles.h"
#include "game/profile/live_events.h"
#include "game/profile/player_profile.h"
#include "game/profile/server_timer.h"
#include "game/profile/tournament_weeks.h"
#include "social_framework/leaderboard.h"

namespace socialframework {
class Event;
class EventSearch;
class OnlineEventData;
class StandardProfile;
}  // namespace socialframework

namespace kovo::profile {

// Server-time requests of the online layer's task pool, each answered on the game thread during
// the pool's update with the seconds (0 when the client failed). A request whose owner cancels it,
// or whose holder goes away, is not answered.
class ServerTimeRequests {
 public:
  ServerTimeRequests();
  ~ServerTimeRequests();
  ServerTimeRequests(const ServerTimeRequests&) = delete;
  ServerTimeRequests& operator=(const ServerTimeRequests&) = delete;

  void Request(const void* owner, std::function<void(int64_t serverTime)> done);
  void Cancel(const void* owner);
  size_t GetPendingCount() const { return pending_.size(); }

  struct Answer;

 private:
  void Finish(Answer* answer, int32_t serverTime);
  std::list<std::unique_ptr<Answer>> pending_;
};

// The timers' clock in the running game: the device's uptime, the social framework's server clock
// (known once it has synchronised) and the online layer's server-time task.
class OnlineServerClock final : public ServerClock {
 public:
  int64_t GetSystemUptime() override { return ReadDeviceUptime(); }
  bool IsServerTimeKnown() override;
  // The framework clock's seconds once it is known, 0 before.
  int64_t GetServerTimeNow() override;
  void RequestServerTime(ServerTimer* timer) override;
  void CancelRequests(ServerTimer* timer) override { requests_.Cancel(timer); }

  const ServerTimeRequests& GetRequests() const { return requests_; }

 private:
  ServerTimeRequests requests_;
};

// The tournaments' services over the social framework and the online layer. The mission catalogue
// (the entry points) is the game's, given by a subclass.
class SocialTournamentLinks : public TournamentLinks {
 public:
  SocialTournamentLinks() = default;
  ~SocialTournamentLinks() override;

  // The main player's standard profile is loaded.
  bool IsStandardProfileLoaded() override;
  // A failed answer (0) is not handed on: the caller's wait for an answer ends it.
  void RequestServerTime(TimeDone done) override;
  // A descending global leaderboard of that name, its range of one entry around the player, held
  // until it loads or fails.
  void LoadRangeAroundPlayer(const std::string& leaderboard, RangeDone done) override;
  // The main player's friends list as the online layer loads it: false without a main player or
  // while the list is not loaded, else every friend's credential in the list's order.
  bool GetFriendCredentials(std::vector<std::string>* credentials) override;
  // Through the storage service with the main player's account.
  int32_t GetBatchProfiles(const std::string& credentials, const std::string& includeFields,
                           ProfilesDone done) override;
  // The group of the social graph under that id (the event's attendees).
  void JoinEventGroup(const std::string& groupId) override;
  // Hands the ranges that have loaded or failed and the batch answers to their callers.
  void RunCompletions() override;

  size_t GetPendingRangeCount() const { return ranges_.size(); }

 private:
  struct PendingRange {
    std::unique_ptr<socialframework::Leaderboard> leaderboard;
    socialframework::LeaderboardRangeHandle range;
    RangeDone done;
  };
  ServerTimeRequests times_;
  std::list<PendingRange> ranges_;
  std::map<int32_t, std::unique_ptr<OstrumBatchProfiles>> batches_;
};

// The profile's online copy over the online client's storage service, with the main player's
// account (anonymous without one), and the main player's standard profile; the customer-care
// downloads through the save manager. The calls run as tasks of the online layer's pool, a call
// whose transfer is aborted at most three times. Nothing is sent before the client has started or
// without a main player's standard profile.
class StorageOnlineCopy final : public ProfileOnlineCopy {
 public:
  // A failure is logged; nothing else waits for it.
  void SendStorageRequest(const std::string& selector, const std::string& operation,
                          const Json::Value& object) override;
  void SaveToStandardProfile(const Json::Value& object) override;
  void RequestVisibility(VisibilityDone done) override;
  void SendVisibility(const Json::Value& visibility) override;
  void DownloadRestore(const Json::Value& message, RestoreDone done) override;
  void DeleteStoredProfile(DeleteDone done) override;
  void ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) override;
};

// The profile's loads from its online copy: the profile listens to the main player's standard
// profile, and each time that finishes loading (attached to the storage service's user profile)
// the profile is loaded with its data, which then brings the copy's visibility up to date. The
// standard profile is made with the main player, after the profile: `Update` registers with the
// one there is, again when the player's is a new one.
class OnlineCopyLoads {
 public:
  explicit OnlineCopyLoads(PlayerProfile& profile) : profile_(profile) {}
  ~OnlineCopyLoads();
  OnlineCopyLoads(const OnlineCopyLoads&) = delete;
  OnlineCopyLoads& operator=(const OnlineCopyLoads&) = delete;

  void Update();
  // Loads the profile from the standard profile when that is loaded and attached: true when it did.
  bool LoadFromStandardProfile();

 private:
  static int32_t OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData* data);
  // The standard profile listened to, while it lives.
  socialframework::StandardProfile* Listened() const;

  PlayerProfile& profile_;
  socialframework::StandardProfile* listened_ = nullptr;
  // Its registration in the liveness registry, read without touching the object.
  const void* listenedKey_ = nullptr;
  uint64_t listenedSerial_ = 0;
};

// The tracking's report that the player's progression changed, with the main player's credential:
// after a load with the online copy of a signed-in network's account and after a restore.
void TrackProgressionChange();

// The restores' texts, question, alert and reports in the running game: the text manager's
// texts, the native dialog and alert with the device language's labels, the tracking manager's
// restore event (the player's own credential) and the game's hook after an applied restore.
class GameRestoreServices final : public RestoreServices {
 public:
  GameRestoreServices();
  ~GameRestoreServices() override;
  GameRestoreServices(const GameRestoreServices&) = delete;
  GameRestoreServices& operator=(const GameRestoreServices&) = delete;

  // The id itself without the text manager.
  std::string GetText(const std::string& id) override;
  // A new question answers the one still open as "Ignore".
  void AskRestore(const std::string& text, std::function<void(bool accepted)> answer) override;
  void ShowAlert(const std::string& text) override;
  void TrackRestore(bool accepted, const std::string& messageId) override;
  // The progression changed (tracked), then the game's part.
  void OnRestored() override;
  // The game's part after a restore (the quests reload).
  void SetRestoredHook(std::function<void()> hook) { restored_ = std::move(hook); }

  struct Button;

 private:
  void Answer(bool accepted);
  std::unique_ptr<Button> ok_;
  std::unique_ptr<Button> ignore_;
  std::function<void(bool)> answer_;
  std::function<void()> restored_;
};

// The profile's alerts in the running game (its alert hook), shown as the native alert: the
// incompatible profile's with the button "Restart", which restarts into the garage through the
// game online manager (the player signed out and in again, every game state closed, the garage
// loaded); any other with the device language's "OK".
void ShowProfileAlert(const std::string& text);

// The profile's view of a social-graph event: its fields, custom attributes, tournament (its
// leaderboard's name and award brackets) and the group of its attendees.
LiveEvent ToLiveEvent(const socialframework::Event& event);

// The live events' services over the social framework (events loaded by id and searched), the
// online layer (server time, region, reachability, award claims, gift grants) and the tracking
// manager (time-limited event actions, fees, the purchase count), with the game's language. The
// game's regular-expression search is the game's, given by a subclass.
class SocialLiveOpsLinks : public LiveOpsLinks {
 public:
  SocialLiveOpsLinks();
  ~SocialLiveOpsLinks() override;

  // Answered when the framework's load ends (at once when it is refused): kEventLoaded and the
  // event, or the load status and an event of that id alone.
  void LoadEvent(const std::string& id, LoadDone done) override;
  // No limit, from the first event.
  void SearchEvents(const std::string& category, const std::string& status, SearchDone done) override;
  // Through the online manager's post, with the main player's identity; nothing without the
  // online manager.
  void PostLeaderboardScore(const std::string& leaderboard, float score, int32_t stars) override;
  // The framework's server clock once known, else the device's clock.
  int64_t GetServerTime() override;
  int64_t GetDeviceTime() override;
  // The online manager's region of its country ("ALL" without one).
  std::string GetRegionCode() override;
  bool IsNetworkReachable() override;
  bool AreSocialFeaturesActive() override;
  // The online manager's country ("" without the manager).
  std::string GetCountryCode() override;
  // The main player's friends set once its list has loaded.
  int32_t GetFriendCount() override;
  // The online manager's clan manager once it is ready.
  int32_t GetClanMembership() override;
  bool IsInAGang() override;
  void PostXpToGameCenter(int32_t xp) override;
  void StartEventRewardTask(const std::string& eventId) override;
  void ApplyGift(const Json::Value& gift, const GiftGrantInfo& info) override;
  void TrackTimeLimitedEventAction(int32_t action, const LiveEvent* event, const RewardTrackingInfo* info,
                                   int32_t value, int32_t force) override;
  void TrackEntryFeeSpent(const Json::Value& fee) override;
  int32_t GetTotalTransactions() override;
  int32_t GetLanguageIndex() override;

  size_t GetPendingCount() const { return loads_.size() + searches_.size(); }

 private:
  struct Load;
  struct Search;
  static int32_t OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData* data);
  static int32_t OnSearched(void* userData, int32_t success, const socialframework::OnlineEventData* data);
  // Frees the finished loads and searches unless one of them is answering now.
  void Sweep();

  std::list<std::unique_ptr<Load>> loads_;
  std::list<std::unique_ptr<Search>> searches_;
  std::vector<std::unique_ptr<Load>> doneLoads_;
  std::vector<std::unique_ptr<Search>> doneSearches_;
  int32_t answering_ = 0;
};

}  // namespace kovo::profile
