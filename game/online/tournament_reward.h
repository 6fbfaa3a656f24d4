#pragma once

// The claim of a timed event's award: the event is loaded by id on the game thread, then the award
// request runs as a task on channel 2 and the grants happen on the game thread. One claim per
// event id is in flight at a time; an event already granted (in the grant ledger) grants nothing
// again and its open claim is dropped; the open claim's removal, the grants and the ledger entry
// are one save.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/online/gifts.h"
#include "game/online/task_thread.h"

namespace kovo::online {

// What a claim shows of its event.
struct TournamentEventInfo {
  std::string name;  // in the device language
  std::string category;
  bool hasTournament = false;
  std::string leaderboardId;
  std::string objective;
};

// The live-operation events of the online services.
class EventLoaderLink {
 public:
  virtual ~EventLoaderLink() = default;
  // Loads the event by id; the answer runs on the game thread, with ok false when the load failed.
  virtual void LoadEvent(const std::string& eventId, std::function<void(bool ok, const TournamentEventInfo& event)> done) = 0;
};

// Told when a claim is done.
class TournamentRewardListener {
 public:
  virtual ~TournamentRewardListener() = default;
  virtual void OnClaimDone(const std::string& eventId, int32_t resultCode) = 0;
};

class TournamentRewardClaims;

class TournamentRewardTask : public OnlineTask {
 public:
  static constexpr int32_t kChannel = 2;
  // The award request: "/events/<id>/awards/me"; fills the answer text; 0 on success. Blocking.
  using AwardRequest = std::function<int32_t(const std::string& eventId, std::string& answer)>;

  TournamentRewardTask(TournamentRewardClaims* claims, std::string eventId, TournamentEventInfo event,
                       AwardRequest request, std::unique_ptr<TournamentRewardListener> listener);
  void Run() override;
  void OnComplete() override;
  int32_t GetChannel() const override { return kChannel; }
  void OnNotRun() override { resultCode_ = -1; }
  void RemoveCallbacksFor(const void* object) override;

  // Reads the award answer (its first item, or the object itself): score, rank, gifts.
  bool ReadAnswer(const std::string& answer);

  const std::string& GetEventId() const { return eventId_; }
  const TournamentEventInfo& GetEvent() const { return event_; }
  int32_t GetResultCode() const { return resultCode_; }
  const Json::Value& GetScore() const { return score_; }
  const Json::Value& GetRank() const { return rank_; }
  const std::vector<Gift>& GetGifts() const { return gifts_; }
  std::unique_ptr<TournamentRewardListener> TakeListener() { return std::move(listener_); }

 private:
  TournamentRewardClaims* claims_;
  std::string eventId_;
  TournamentEventInfo event_;
  AwardRequest request_;
  std::unique_ptr<TournamentRewardListener> listener_;
  Json::Value score_;
  Json::Value rank_;
  std::vector<Gift> gifts_;
  int32_t resultCode_ = -1;
};

// The claims in flight and their grants.
class TournamentRewardClaims {
 public:
  static constexpr int32_t kTrackingAction = 159752;
  static constexpr const char* kMessage = "STR_TOURNAMENT_REWARD";

  struct Links {
    GiftGranter* granter = nullptr;
    EventLoaderLink* events = nullptr;
    TournamentRewardTask::AwardRequest awardRequest;
    // Null: the process's pool.
    TaskThread* pool = nullptr;
    // The time-limited event's tracking (event, reward counters, score); null: the tracking
    // manager's.
    std::function<void(const std::string& eventId, const std::string& name, const RewardTrackingInfo& reward,
                       int32_t score)>
        trackEventReward;
  };

  explicit TournamentRewardClaims(Links links) : links_(std::move(links)) {}
  ~TournamentRewardClaims();

  // Starts the claim of the event's award: false when one runs for the id already, or the event
  // was granted before (its open claim is then dropped).
  bool Claim(const std::string& eventId, std::unique_ptr<TournamentRewardListener> listener = nullptr);
  // Claims every open claim of the profile (at profile load).
  void ClaimOpen();
  bool IsInFlight(const std::string& eventId) const { return inFlight_.count(eventId) != 0; }

  // The task's completion on the game thread.
  void Finish(TournamentRewardTask& task);

 private:
  void Grant(TournamentRewardTask& task);

  Links links_;
  std::set<std::string> inFlight_;
  // An event load answered after the claims went finds this gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovo::online
