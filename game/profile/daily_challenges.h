#pragma once

// The daily challenges: small lifetime objectives dealt from the configuration's "dailyChallenge"
// a few at a time, completed when their objective has advanced by its target (with their
// experience), and scored on a challenge event's leaderboard and reward brackets.
//
// Nothing in the game readies the manager (it needs a seed text, brackets and a challenge event
// that no service supplies): it stays idle and every operation gives its idle answer. The tests
// ready it through SetUpReady.

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "game/profile/live_events.h"

namespace kovo::profile {

// Marsaglia's xorshift on signed 64-bit words with arithmetic right shifts.
class DrawGenerator {
 public:
  void Seed(uint32_t seed);
  // One step: the low 32 bits of the new w.
  uint32_t Step();

 private:
  int64_t x_ = 0, y_ = 0, z_ = 0, w_ = 0;
};

class DailyChallengesMgr {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kReady = 3;
  static constexpr int32_t kActionScored = 155016;

  // What readies the manager.
  struct ReadySetup {
    std::string seedText;
    Json::Value brackets[3];
    LiveEvent event;
    std::optional<std::string> leaderboard;
  };

  explicit DailyChallengesMgr(const EventDefinition& definitions);
  ~DailyChallengesMgr();
  DailyChallengesMgr(const DailyChallengesMgr&) = delete;
  DailyChallengesMgr& operator=(const DailyChallengesMgr&) = delete;
  // The one process-wide instance while it lives.
  static DailyChallengesMgr* Get();

  // Ready with a seed text, brackets, a loaded challenge event and a leaderboard (tests only).
  void SetUpReady(const ReadySetup& setup);
  int32_t GetState() const { return state_; }

  // The entries dealt by this call, null when none (idle: null, nothing changes).
  Json::Value GenerateNewChallenges();
  // The views of the open challenges at indexes 0, 1, ...; an array of GetChallengesPerDay
  // elements, unfilled ones null.
  Json::Value GetCurrentChallengeArray() const;
  int32_t GetChallengesCompletedToday() const;
  Json::Value GetRewards() const;
  std::string GetChallengeEventName() const;
  std::string GetChallengeEventDescription() const;
  std::string GetChallengeEventCategory() const;
  int32_t GetChallengeEventTimeLeft() const;
  int32_t GetChallengeEventTimeTotal() const;
  // The current event's tournament name, none while idle or without one.
  std::optional<std::string> GetChallengeTournament() const;
  const std::optional<std::string>& GetChallengeLeaderboard() const { return leaderboard_; }
  // The loaded challenge event while ready, else null.
  const LiveEvent* GetChallengeEvent() const { return CurrentEvent(); }
  int32_t GetChallengesPerDay() const;
  float GetObjectiveCurrentValue(const std::string& objectiveKey) const;
  const Json::Value& GetTodayChallenges() const { return today_; }

 private:
  const LiveEvent* CurrentEvent() const;
  const Json::Value& Config() const;

  const EventDefinition& definitions_;
  int32_t state_ = kIdle;
  Json::Value seedText_;
  Json::Value today_{Json::arrayValue};
  Json::Value brackets_[3];
  LiveEvent event_;
  bool eventLoaded_ = false;
  std::optional<std::string> leaderboard_;
};

}  // namespace kovo::profile
