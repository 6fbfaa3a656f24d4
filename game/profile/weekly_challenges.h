#pragma once

// The weekly challenge: the running event of "weekly_events", found once per program run. The
// saved "_weeklyChallenges" remembers which event the progress refers to and the objective's value
// it started from; after every race the progress is posted to the event's leaderboard.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/profile/live_events.h"
#include "game/profile/tournament_weeks.h"

namespace kovo::profile {

class WeeklyChallengesMgr {
 public:
  enum State : int32_t { kStart = 0, kSearching = 1, kReady = 2, kNone = 3 };
  static constexpr const char* kCategory = "weekly_events";

  WeeklyChallengesMgr(const EventDefinition& definitions, TournamentLinks& links);
  ~WeeklyChallengesMgr();
  WeeklyChallengesMgr(const WeeklyChallengesMgr&) = delete;
  WeeklyChallengesMgr& operator=(const WeeklyChallengesMgr&) = delete;
  static WeeklyChallengesMgr* Get();
  void SetLinks(TournamentLinks& links) { links_ = &links; }

  void Update(int32_t dtMs);
  void OnEventsLoaded(int32_t result, const std::vector<LiveEvent>& events);
  void OnRaceEnd();
  // document["_weeklyChallenges"] := the saved state, unless it has no member.
  void Save(Json::Value& document) const;
  void Load(const Json::Value& value) { saved_ = value; }

  std::string GetChallengeName() const;
  int32_t GetChallengeTimeLeft() const;
  // The gifts of every award bracket whose ranks hold the position.
  void GetPrizesForPosition(uint32_t position, std::vector<TournamentPrize>* prizes) const;
  const std::optional<std::string>& GetLeaderboard() const { return leaderboard_; }
  int32_t GetState() const { return state_; }
  const Json::Value& GetSavedState() const { return saved_; }

 private:
  const EventDefinition& definitions_;
  TournamentLinks* links_;
  int32_t state_ = kStart;
  LiveEvent event_;
  std::optional<std::string> leaderboard_;
  Json::Value saved_;
  std::shared_ptr<WeeklyChallengesMgr*> self_;
};

}  // namespace kovo::profile
