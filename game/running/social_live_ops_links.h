#pragma once

// The live events' services in the running game, and the profile's view of a social-graph
// event. Game thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/live_events.h"

namespace socialframework {
class Event;
class EventSearch;
class OnlineEventData;
}  // namespace socialframework

namespace kovo::profile {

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
