#pragma once

// The daily events: time-limited events of the region's category that score every advance of
// their objective to their leaderboard and reward brackets while they run, and hand the event to
// the online layer's reward task once it has ended. DailyEventMgr finds them every 300 s and
// sorts them into the active, purchasable (an entry fee) and restricted lists.
//
// Loads that fail are retried when the network comes back or after a back-off (10 s doubling to
// 5 minutes), with one request at a time per event. Scoring stores the rewarded score and grants
// the brackets in one save, and a purchase pays and starts the event in one save.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/profile/live_events.h"

namespace kovo::profile {

class DailyEvent {
 public:
  enum LoadState : int32_t { kUnloaded = 0, kLoaded = 1, kLoading = 2, kLoadError = 3 };
  static constexpr int32_t kActionScored = 155016;
  static constexpr int64_t kFirstRetrySeconds = 10;
  static constexpr int64_t kLastRetrySeconds = 300;

  // From a saved state: the event of its id is loaded.
  DailyEvent(const EventDefinition& definitions, const Json::Value& saved);
  // From a found event: a copy, started from the objective's value now; nothing is loaded.
  DailyEvent(const EventDefinition& definitions, const LiveEvent& found);
  ~DailyEvent();
  DailyEvent(const DailyEvent&) = delete;
  DailyEvent& operator=(const DailyEvent&) = delete;

  int32_t GetDailyEventTimeLeft() const;
  int32_t GetDailyEventTimeTotal() const;
  std::optional<std::string> GetDailyEventTournament() const;
  const std::optional<std::string>& GetDailyEventLeaderboard() const { return leaderboard_; }
  std::string GetChallengeName() const { return definitions_.GetName(&event_); }
  std::string GetChallengeDescription() const { return definitions_.GetDescription(&event_); }
  std::string GetChallengeLongDescription() const { return definitions_.GetLongDescription(&event_); }
  const std::string& GetDailyEventId() const { return event_.id; }
  const std::string& GetDailyEventCategory() const { return event_.category; }
  Json::Value GetRewards() const;
  int32_t GetCurrentChallengeScore() const;
  Json::Value GetEntryFee() const { return EventDefinition::ParsedAttribute(&event_, "_EntryFee"); }
  Json::Value GetFailedRestrictions() const { return definitions_.GetFailedRestrictions(&event_); }
  std::string GetBannerImage() const;

  void StartChallenge();
  // Scores an advance of the objective while the event runs; reloads an ended event to learn its
  // final status.
  void Update();
  // The answer to a load of the event.
  void OnEventLoaded(int32_t result, const LiveEvent& loaded);
  // Starts a load that waits for the network or its back-off once that has come.
  void RetryIfDue();

  bool IsFinished() const { return finished_; }
  bool IsLoading() const { return loadState_ == kLoading; }
  const LiveEvent& GetEvent() const { return event_; }
  const Json::Value& GetState() const { return state_; }

 private:
  void StartLoad();
  void ParseBrackets();
  // The next load waits for the back-off, or also for the network when that failed it.
  void Backoff(bool untilReachable);

  const EventDefinition& definitions_;
  LiveEvent event_;
  std::optional<std::string> leaderboard_;
  Json::Value brackets_[3];
  Json::Value state_{Json::objectValue};
  bool finished_ = false;
  int32_t loadState_ = kUnloaded;
  // A failed load waits for this device time or for the network to come back.
  bool retryWaiting_ = false;
  bool waitForNetwork_ = false;
  int64_t retryAt_ = 0;
  int64_t retrySeconds_ = 0;
  // Gone when the event is: a late answer finds nobody.
  std::shared_ptr<DailyEvent*> self_;
};

class DailyEventMgr {
 public:
  static constexpr int64_t kSearchSeconds = 300;
  static constexpr const char* kCategoryPrefix = "dailyChallengeEvent_";

  explicit DailyEventMgr(const EventDefinition& definitions);
  ~DailyEventMgr();
  DailyEventMgr(const DailyEventMgr&) = delete;
  DailyEventMgr& operator=(const DailyEventMgr&) = delete;
  static DailyEventMgr* Get();

  // The profile's "_dailyEvents": every list rebuilt, the saved events active and loading.
  void Load(const Json::Value& saved);
  // document["_dailyEvents"] := the states of the active events not finished (absent when none).
  void Save(Json::Value& document) const;
  // Per frame: the searches at most every 300 s of device time, the restricted events
  // re-evaluated, the ended events reloaded.
  void Update(int32_t dtMs);
  // After a race: the restricted re-evaluated, every active event scored.
  void OnRaceEnd();
  // Pays the first currency of the fee the player can pay, starts the event and moves it to the
  // active list, in one save; false (nothing changed) when it is not purchasable or nothing pays.
  bool PurchaseEvent(DailyEvent* event);
  void ReevaluateRestricted();
  std::string GetEventCategory() const;

  const std::vector<std::unique_ptr<DailyEvent>>& GetActiveDailyEvents() const { return active_; }
  const std::vector<std::unique_ptr<DailyEvent>>& GetPurchasableDailyEvents() const { return purchasable_; }
  const std::vector<std::unique_ptr<DailyEvent>>& GetRestrictedDailyEvents() const { return restricted_; }
  // The events of the category that have not begun, as the last answered search found them.
  const std::vector<LiveEvent>& GetUnstartedEvents() const { return unstarted_; }
  const EventDefinition& GetDefinitions() const { return definitions_; }
  int32_t GetState() const { return state_; }

 private:
  void OnStartedSearchLoaded(int32_t result, const std::vector<LiveEvent>& events);
  bool IsListed(const std::string& id) const;

  const EventDefinition& definitions_;
  int32_t state_ = 0;
  std::vector<std::unique_ptr<DailyEvent>> active_;
  std::vector<std::unique_ptr<DailyEvent>> purchasable_;
  std::vector<std::unique_ptr<DailyEvent>> restricted_;
  std::vector<LiveEvent> unstarted_;
  int64_t lastSearch_ = 0;
  bool searchPending_ = false;
  std::shared_ptr<DailyEventMgr*> self_;
};

// An entry-fee amount: a text (or JSON integer) of decimal digits alone within 32 bits; false for
// a sign, other characters or a number past INT32_MAX.
bool ReadFeeAmount(const Json::Value& value, int32_t* amount);

}  // namespace kovo::profile
