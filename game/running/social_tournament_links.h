#pragma once

// The tournaments' services in the running game: the main player's standard profile, the server
// time, leaderboard ranges around the player, the friends list, the friends' batch profiles and
// the event groups. Game thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/friend_profiles.h"
#include "game/profile/tournament_weeks.h"
#include "game/running/server_time_requests.h"
#include "social_framework/leaderboard.h"

namespace kovo::profile {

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

}  // namespace kovo::profile
