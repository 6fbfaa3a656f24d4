#pragma once

// One shared leaderboard per (name, sort type) and domain for the screens that show the same
// board at once: counted by its users and deleted once unused and idle (no range loading, no
// score post queued). Global instances are never released and live until Clear. Game thread only.

#include <cstdint>
#include <map>
#include <string>

#include "social_framework/download_service.h"
#include "social_framework/leaderboard.h"

namespace socialframework {

struct LeaderboardParams {
  std::string name;
  int32_t sortType = Leaderboard::SORT_TYPE_DESC;
  RequestDescription request;  // becomes the leaderboard's default request
};

class LeaderboardManager {
 public:
  struct Slot {
    Leaderboard* leaderboard = nullptr;
    int32_t refCount = 0;
  };
  using Boards = std::map<std::string, std::map<int32_t, Slot>>;

  LeaderboardManager();
  ~LeaderboardManager();
  LeaderboardManager(const LeaderboardManager&) = delete;
  LeaderboardManager& operator=(const LeaderboardManager&) = delete;

  static LeaderboardManager* GetInstance() { return s_instance; }

  Leaderboard* GetFriendsLeaderboard(const std::string& name, int32_t sortType);
  Leaderboard* GetGlobalLeaderboard(const LeaderboardParams& params);
  // The shared friends leaderboard of (name, sort type) when one exists; no count is taken.
  Leaderboard* FindFriendsLeaderboard(const std::string& name, int32_t sortType) const;
  // The shared global leaderboard of (name, sort type) when one exists; no count is taken.
  Leaderboard* FindGlobalLeaderboard(const std::string& name, int32_t sortType) const;
  // Unknown leaderboards are ignored; a count never goes below 0.
  void ReleaseFriendsLeaderboard(const Leaderboard* leaderboard);
  // Deletes every unused, idle instance.
  void Update();
  void Clear();

  const Boards& GetFriendsBoards() const { return m_friendsBoards; }
  const Boards& GetGlobalBoards() const { return m_globalBoards; }

 private:
  static inline LeaderboardManager* s_instance = nullptr;
  Boards m_friendsBoards;
  Boards m_globalBoards;
};

}  // namespace socialframework
