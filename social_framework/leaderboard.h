#pragma once

// The game's handle on one named leaderboard of the leaderboard service, globally or among the
// player's friends: it hands out ranges (from the top, around the player, around an entry),
// reuses recent ones for their lifetime, reloads and releases them, and posts scores through its
// queue. Callers hold only handles. A board is in the liveness registry for its life: the shared
// boards go with the leaderboard manager's Clear while the menus may still borrow them. Game
// thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "social_framework/download_service.h"
#include "social_framework/leaderboard_post.h"
#include "social_framework/leaderboard_range.h"
#include "social_framework/object_liveness.h"

namespace socialframework {

class Leaderboard : public LivenessTracked {
 public:
  static constexpr int32_t SORT_TYPE_ASC = 1;
  static constexpr int32_t SORT_TYPE_DESC = 2;
  static constexpr int32_t DOMAIN_GLOBAL = 0;
  static constexpr int32_t DOMAIN_FRIENDS = 1;
  static constexpr int32_t kRangeLifetime = 300;

  struct SendResult {
    int32_t resultCode;
    LeaderboardPoster* post;  // counted for the caller, who releases it; null unless resultCode is 0
  };

  Leaderboard(const std::string& name, int32_t sortType, int32_t domain = DOMAIN_GLOBAL,
              const RequestDescription& defaultRequest = RequestDescription());
  ~Leaderboard();
  Leaderboard(const Leaderboard&) = delete;
  Leaderboard& operator=(const Leaderboard&) = delete;

  LeaderboardRangeHandle LoadRangeFromTop(int32_t offset, int32_t limit);
  LeaderboardRangeHandle LoadRangeAroundPlayer(int32_t limit);
  LeaderboardRangeHandle LoadRangeAroundArbitraryEntry(const std::string& entryName, int32_t limit);
  // A missing handle (null) is refused like an invalid one.
  LeaderboardRangeHandle LoadNextRange(const LeaderboardRangeHandle* range);
  LeaderboardRangeHandle LoadRangeMore(const LeaderboardRangeHandle* range, int32_t count);
  void RefreshRange(const LeaderboardRangeHandle* range);
  // 1 when the range is now on the released list, else 0; a loaded range's handle is made invalid.
  int32_t ReleaseRange(LeaderboardRangeHandle* range);

  // A missing record is refused (result -1, nothing sent).
  SendResult SendScore(const Leaderboard_SendScoreParams* params, int32_t invalidateRanges = 0);
  StatusRecord GetSaveStatus() const { return m_postQueue.GetSaveStatus(); }
  LeaderboardPostQueue& GetPostQueue() { return m_postQueue; }

  void Update();
  bool IsBusy() const;

  const std::string& GetName() const { return m_name; }
  bool IsAscendent() const { return m_sortType == SORT_TYPE_ASC; }
  bool IsGlobal() const { return m_domain == DOMAIN_GLOBAL; }
  int32_t GetSortType() const { return m_sortType; }
  int32_t GetRangeLifetime() const { return m_rangeLifetime; }
  const std::string& GetId() const { return m_id; }
  const std::string& GetCreated() const { return m_created; }
  int32_t GetTotalEntries() const { return m_totalEntries; }
  const RequestDescription& GetDefaultRequest() const { return m_defaultRequest; }
  LeaderboardObjectTable& GetObjects() { return *m_objects; }
  size_t GetRangeCount() const { return m_ranges.size(); }
  size_t GetReleasedCount() const { return m_releasedRanges.size(); }
  size_t GetLoadingCount() const { return m_loadingRanges.size(); }
  // The loaded ranges in ring order from its head.
  std::list<LeaderboardRange*> GetOrderedRanges() const;

  // From a range: its header, and the end of its load.
  void SetHeader(const std::string& id, const std::string& created, int32_t totalEntries);
  void OnRangeLoadDone(LeaderboardRange* range, bool success);

 private:
  LeaderboardRangeHandle Request(int32_t kind, int32_t offset, int32_t limit, const std::string& entryName);
  void StartRange(LeaderboardRange* range);
  void LinkOrdered(LeaderboardRange* range);
  void UnlinkOrdered(LeaderboardRange* range);
  // The from-top request following a range: its offset plus its size, refused past 32 bits.
  LeaderboardRangeHandle RequestAfter(const LeaderboardRangeHandle* range, int32_t count, bool sameSize);

  int32_t m_sortType;
  std::string m_name;
  int32_t m_domain;
  int32_t m_rangeLifetime = kRangeLifetime;
  std::string m_id;
  std::string m_created;
  int32_t m_totalEntries = 0;
  std::unique_ptr<LeaderboardObjectTable> m_objects;
  RequestDescription m_defaultRequest;
  std::list<LeaderboardRange*> m_ranges;
  std::list<LeaderboardRange*> m_releasedRanges;
  LeaderboardRange* m_orderedHead = nullptr;
  std::list<LeaderboardRange*> m_loadingRanges;
  LeaderboardPostQueue m_postQueue;
};

}  // namespace socialframework
