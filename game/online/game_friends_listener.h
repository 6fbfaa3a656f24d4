#pragma once

// The game's listener on the friends manager: marks the profile's invited friends found in the
// loaded friends list as joined, times the friends-list load for tracking, tracks the
// friend requests the menus answer, and gives the menus a friend's league points and the
// random-friends suggestions. The friends manager owns it; the game online manager keeps a plain
// pointer for the menus.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/friends_manager.h"
#include "game/online/online_links.h"

namespace kovo::online {

class TaskThread;

// A request the menus answered, as the friends manager's events 2 and 3 carry it.
struct FriendRequestEvent {
  // CONNECTION_APPROVAL, a friend request.
  static constexpr int32_t kConnectionApproval = 0;
  int32_t type = kConnectionApproval;
};

class GameFriendsListener : public FriendsListener {
 public:
  static constexpr int32_t kFriendsLoadTimer = 124905;
  static constexpr int32_t kFriendsLoadFailed = 124906;
  static constexpr int32_t kRequestAccepted = 164520;
  static constexpr int32_t kRequestRejected = 164521;
  static constexpr uint32_t kLeagueWaitLimitMs = 3000;

  struct Links {
    // Blocking, on a worker: the storage service's profiles of the credential under the selector
    // "_league" for the account type (an array); 0 on success.
    std::function<int32_t(int32_t accountType, const std::string& credential, Json::Value& profiles)>
        getLeagueProfiles;
    // The main player's account type, read on the game thread; null: the anonymous account.
    std::function<int32_t()> accountType;
    // The longest the game thread waits for them.
    uint32_t waitLimitMs = kLeagueWaitLimitMs;
    // The pool whose worker runs the request; null: the process's.
    TaskThread* pool = nullptr;
  };

  explicit GameFriendsListener(Links links) : links_(std::move(links)) {}

  void OnFriendsLoaded(FriendsListLink* list) override;
  void OnFriendsLoadFailed() override;
  void OnFriendsLoading() override;
  void OnFriendRequestResolved(const void* request) override;
  void OnFriendRequestResolvedOther(const void* request) override;

  // "_league"."currentLeaguePoints" of the credential's first profile; 0 when the request fails,
  // returns no profile or takes longer than the wait limit. The request runs as a task on the pool;
  // one given up is cancelled (not run when it has not started, its late answer dropped).
  int32_t GetFriendLeaguePoints(const std::string& credential);
  // The friends manager's random-friends request; nothing while one runs.
  void RequestRandomFriends(uint32_t limit);
  bool IsRequestingRandomFriends() const;
  // The longest GetFriendLeaguePoints waits from now on.
  void SetWaitLimitMs(uint32_t limitMs) { links_.waitLimitMs = limitMs; }
  // The users the last random-friends request found.
  std::vector<Json::Value> GetCurrentRandomFriends() const;

  // The league points of a storage answer (an array of profiles).
  static int32_t LeaguePointsOf(const Json::Value& profiles);

 private:
  Links links_;
};

// The storage request of the game: the online client's profile of the credential under "_league",
// as the account type given, blocking.
int32_t GetLeagueProfilesFromClient(int32_t accountType, const std::string& credential, Json::Value& profiles);

}  // namespace kovo::online
