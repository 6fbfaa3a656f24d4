#pragma once

// The player's league: the running league events of the player's league and region, each a
// challenge kept in "_league". League points are the experience gained since joining; reward
// brackets are granted as the points cross them, the points are posted to the event's leaderboard,
// and an ended event goes to the online layer's reward task before the next challenge or search.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/profile/live_events.h"
#include "game/profile/tournament_weeks.h"

namespace kovo::profile {

class LeagueChallenge {
 public:
  static constexpr int32_t kActionScored = 155016;

  // Saved: no event until the manager loads it.
  LeagueChallenge(const EventDefinition& definitions, const Json::Value& state);
  // Found: a copy of the event (not loaded), started from the objective and the experience now.
  LeagueChallenge(const EventDefinition& definitions, const LiveEvent& found);

  int32_t GetLeaguePoints() const;
  int32_t GetChallengeScore() const;
  int32_t GetTimeLeft() const;
  int32_t GetTimeTotal() const;
  // Scores the points gained since joining: tracked, posted and the brackets crossed granted once.
  void OnRaceEnd();

  std::string GetEventId() const;
  bool HasEvent() const { return hasEvent_; }
  bool IsLoaded() const { return loaded_; }
  const LiveEvent& GetEvent() const { return event_; }
  const Json::Value& GetState() const { return state_; }
  Json::Value& GetState() { return state_; }
  const std::optional<std::string>& GetLeaderboard() const { return leaderboard_; }
  Json::Value GetRewards() const;
  std::string GetBannerImage() const;
  const EventDefinition& GetDefinitions() const { return definitions_; }

 private:
  friend class LeagueMgr;
  const EventDefinition& definitions_;
  LiveEvent event_;
  bool hasEvent_ = false;
  bool loaded_ = false;
  std::optional<std::string> leaderboard_;
  Json::Value brackets_[3];
  Json::Value state_{Json::objectValue};
};

class LeagueMgr {
 public:
  enum State : int32_t { kStart = 0, kLoadingCurrent = 1, kSearching = 2, kRunning = 3, kWaiting = 4 };
  static constexpr uint32_t kSearchAgainMs = 300000;
  static constexpr uint32_t kDroppedEventMs = 60000;

  LeagueMgr(const EventDefinition& definitions, TournamentLinks& links);
  ~LeagueMgr();
  LeagueMgr(const LeagueMgr&) = delete;
  LeagueMgr& operator=(const LeagueMgr&) = delete;
  static LeagueMgr* Get();
  void SetLinks(TournamentLinks& links) { links_ = &links; }

  void Update(int32_t dtMs);
  void OnRaceEnd();
  void Save(Json::Value& document);
  void Load(const Json::Value& value);
  // The league number changed: every challenge dropped, the search again.
  void Reset();
  // The search of the started events of the league (also from the reward task of an ended event).
  void Restart();
  void OnStartedEventsLoaded(int32_t result, const std::vector<LiveEvent>& events);
  void OnCurrentEventLoaded(bool success);

  // "league%dEvent_" of the league number, and the region code.
  std::string GetEventCategory() const;
  int32_t GetCurrentLeaguePoints();
  int32_t GetLastLeaguePoints() const { return lastLeaguePoints_; }

  int32_t GetLeagueEventTimeLeft(size_t index) const;
  int32_t GetLeagueEventTimeTotal(size_t index) const;
  std::optional<std::string> GetLeagueTournament(size_t index) const;
  // The event of the challenge at that index (a saved one's is empty until it loads); null past the
  // challenges.
  const LiveEvent* GetLeagueEvent(size_t index) const;
  std::string GetChallengeName(size_t index) const;
  std::string GetChallengeDescription(size_t index) const;
  std::string GetChallengeLongDescription(size_t index) const;
  std::string GetCurrentEventId(size_t index) const;
  std::string GetCurrentLeagueEventCategory(size_t index) const;
  std::string GetBannerImage(size_t index) const;
  Json::Value GetRewards(size_t index) const;
  int32_t GetCurrentChallengeScore(size_t index) const;
  std::optional<std::string> GetLeagueLeaderboard() const;

  int32_t GetState() const { return state_; }
  uint32_t GetCountdown() const { return countdown_; }
  const std::vector<std::unique_ptr<LeagueChallenge>>& GetChallenges() const { return challenges_; }
  // The league events that have not begun, as the last answered search found them.
  const std::vector<LiveEvent>& GetUnstartedEvents() const { return unstarted_; }
  const EventDefinition& GetDefinitions() const { return definitions_; }

 private:
  const LeagueChallenge* At(size_t index) const {
    return index < challenges_.size() ? challenges_[index].get() : nullptr;
  }
  // Gives the first challenge a new event of its saved id and loads it.
  void LoadCurrent();

  const EventDefinition& definitions_;
  TournamentLinks* links_;
  int32_t state_ = kStart;
  int32_t currentLeaguePoints_ = 0;
  int32_t lastLeaguePoints_ = 0;
  std::vector<std::unique_ptr<LeagueChallenge>> challenges_;
  uint32_t countdown_ = 0;
  // A load that failed without network runs again on the next frame.
  bool reloadNextFrame_ = false;
  bool waitLogged_ = false;
  int32_t loadSerial_ = 0;
  std::vector<LiveEvent> unstarted_;
  std::shared_ptr<LeagueMgr*> self_;
};

}  // namespace kovo::profile
