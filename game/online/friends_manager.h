#pragma once

// Keeps the player's friends in the online social graph in step with the game: tells listeners
// when the friends list loads or fails, connects every Game Center friend without approval (asked
// again on each load until the connection shows, at most kMaxConnectsPerLoad per load), finds
// random players to befriend (one search at a time), deletes a friend, remembers the friend requests sent this run, and moves
// the friends from one account to another when accounts merge.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/online/task_thread.h"

namespace kovo::online {

class FriendsManager;

// One friends list of the social framework: the main player's (credentials) or the Game Center
// user's (Game Center player ids).
class FriendsListLink {
 public:
  enum Status : int32_t { kUnloaded = 0, kLoaded = 1, kLoading = 2, kLoadError = 3 };
  virtual ~FriendsListLink() = default;
  virtual int32_t GetLoadStatus() = 0;
  virtual void Load() = 0;
  virtual void Unload() = 0;
  // The friends' ids in list order.
  virtual std::vector<std::string> GetIds() = 0;
  virtual void SetLoadListener(std::function<void(bool success)> listener) = 0;
};

// The social graph's calls of the friends manager and whom they are made for. The three calls
// block and run on task workers; the two readers run on the game thread.
class SocialGraphLink {
 public:
  virtual ~SocialGraphLink() = default;
  // The id of the player's Game Center user; empty without one.
  virtual std::string GetGameCenterUserId() = 0;
  // The main player's account type.
  virtual int32_t GetMainAccountType() = 0;
  // The user search over the request's parameters; users becomes the array of the found users.
  virtual int32_t SearchUsers(const Json::Value& request, Json::Value& users) = 0;
  virtual int32_t CreateConnection(const Json::Value& request) = 0;
  virtual int32_t DeleteConnection(const Json::Value& request) = 0;
};

class FriendsListener {
 public:
  enum Event : int32_t {
    kLoaded = 0,
    kLoading = 1,
    kRequestResolved = 2,
    kRequestResolvedOther = 3,
    kUnknown = -1,
    kLoadFailed = -2,
  };
  virtual ~FriendsListener() = default;
  virtual void OnFriendsLoaded(FriendsListLink* list) { (void)list; }
  virtual void OnFriendsLoadFailed() {}
  virtual void OnFriendsLoading() {}
  virtual void OnFriendsEvent() {}
  virtual void OnFriendRequestResolved(const void* request) { (void)request; }
  virtual void OnFriendRequestResolvedOther(const void* request) { (void)request; }

  FriendsManager* owner = nullptr;
};

// An add-friend or delete-friend call on channel 2.
class SocialCallTask : public RetryingCallTask {
 public:
  static constexpr int32_t kChannel = 2;
  explicit SocialCallTask(std::function<int32_t()> call, MemberCallback* callback = nullptr)
      : RetryingCallTask(kChannel, std::move(call), callback) {}
};

class FriendsManager {
 public:
  // The Game Center list comes from outside: one load sends no more than this many requests.
  static constexpr size_t kMaxConnectsPerLoad = 50;
  static constexpr uint32_t kMaxSearchLimit = 100;
  static constexpr const char* kGameCenterType = "gamecenter";

  struct Links {
    FriendsListLink* friends = nullptr;
    FriendsListLink* gameCenterFriends = nullptr;
    // The Game Center user's id.
    std::function<std::string()> gameCenterUserId;
    // The main player's account type.
    std::function<int32_t()> accountType;
    // Blocking online calls over request parameters: the user search fills the user values.
    std::function<int32_t(const Json::Value& request, Json::Value& users)> searchUsers;
    std::function<int32_t(const Json::Value& request)> createConnection;
    std::function<int32_t(const Json::Value& request)> deleteConnection;
    // Null: the process's pool.
    TaskThread* pool = nullptr;
  };

  explicit FriendsManager(Links links);
  ~FriendsManager();
  FriendsManager(const FriendsManager&) = delete;
  FriendsManager& operator=(const FriendsManager&) = delete;

  void SetSearchParams(const std::string* name, const std::string* fields);
  // The manager owns the listener from now on.
  void AddListener(std::unique_ptr<FriendsListener> listener);
  void Start();
  void Update() {}

  // Starts a search for count users (capped at kMaxSearchLimit); while one runs, nothing more.
  // The running search's request.
  const Json::Value* RequestRandomFriends(uint32_t count);
  bool IsRequestingRandomFriends() const { return pendingSearch_ != nullptr; }
  const std::vector<std::string>& GetFoundCredentials() const { return foundCredentials_; }
  const std::vector<Json::Value>& GetFoundUsers() const { return foundUsers_; }

  std::string GetFriendsIds();
  bool IsDeletingAFriend() const { return isDeletingAFriend_; }
  void DeleteFriend(const std::string& credential);
  void AddFriendRequestToCache(const std::string& credential) { sentRequests_.insert(credential); }
  bool HasSentAFriendRequestThisSession(const std::string& credential) const {
    return sentRequests_.count(credential) != 0;
  }
  void NotifyListeners(int32_t event, const void* argument = nullptr);
  void AutoConnectGameCenterFriends();

  // The two halves of moving the friends to another account. Blocking: they run on a worker.
  void RemoveAllFriends();
  void AddFriendsTo(const std::string& requesterCredential);
  // Re-creates the removed connections for the given (current) account after a failed move.
  void RestoreRemovedFriends(const std::string& ownCredential) { AddFriendsTo(ownCredential); }
  const std::vector<std::string>& GetMovedFriends() const { return movedFriends_; }
  // The Game Center friends asked for at least once in this run.
  size_t GetConnectsSentThisRun() const { return lastAskedLoad_.size(); }

 private:
  class SearchTask;
  Json::Value AddFriendRequest(const std::string& requester, const std::string& target) const;
  void OnFriendsLoaded(bool success);
  void OnDeleteResult(int32_t result);
  void OnSearchDone(int32_t result, const Json::Value& users);
  TaskThread& Pool();

  Links links_;
  std::vector<std::unique_ptr<FriendsListener>> listeners_;
  std::vector<std::string> movedFriends_;
  std::vector<std::string> foundCredentials_;
  std::vector<Json::Value> foundUsers_;
  std::set<std::string> sentRequests_;
  // Per Game Center friend asked for: the number of the connecting load that asked last.
  std::map<std::string, uint64_t> lastAskedLoad_;
  uint64_t connectLoads_ = 0;
  std::unique_ptr<Json::Value> pendingSearch_;
  std::string searchName_ = "random";
  std::string searchFields_ = "credential";
  bool isDeletingAFriend_ = false;
  bool started_ = false;
};

}  // namespace kovo::online
