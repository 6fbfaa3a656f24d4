#pragma once

// The main player's Game Center friends made friends on the social-graph service: friends not yet
// known are compared with the service's connections, connection requests go out one every five
// seconds for those not connected, and pending friend requests of Game Center friends are
// accepted first. Friends already handled are remembered in the cache "gamecenter_friends" under
// the player's account id. Game thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "social_framework/cache.h"
#include "social_framework/event_dispatcher.h"
#include "social_framework/pending_calls.h"

namespace socialframework {

class Loadable;
class UserMaravel;
class UserSNS;

// The stored form of the known list: each credential text followed by one blank.
std::string FormatKnownList(const std::vector<std::string>& known);
// The credential texts of a stored known list, split at white space.
std::vector<std::string> ParseKnownList(const uint8_t* bytes, size_t length);

class GameCenterFriendsSync {
 public:
  static constexpr char kCacheName[] = "gamecenter_friends";
  static constexpr int32_t kStepMs = 5000;

  explicit GameCenterFriendsSync(UserMaravel* owner);
  virtual ~GameCenterFriendsSync();
  GameCenterFriendsSync(const GameCenterFriendsSync&) = delete;
  GameCenterFriendsSync& operator=(const GameCenterFriendsSync&) = delete;

  // Begins a run; its end is told to the owner (OnGameCenterFriendsImported).
  void Start();
  // Forgets the run and every request not yet answered; nobody is told.
  void Reset();
  // Sends one accept or connection request when the step timer runs out.
  void Update(uint32_t elapsedMs);

  bool IsRunning() const { return m_running; }
  const std::vector<std::string>& GetKnown() const { return m_known; }
  const std::vector<std::string>& GetToRequest() const { return m_toRequest; }
  const std::vector<std::string>& GetToAccept() const { return m_toAccept; }

 private:
  enum CallKind : int32_t { kCallConnections, kCallRequests, kCallAccept, kCallConnect };
  using Calls = PendingCalls<GameCenterFriendsSync>;

  static int32_t OnKnownListRead(void* self, int32_t success, const std::string* key);
  static int32_t OnFriendsLoaded(void* self, int32_t success, const OnlineEventData* data);
  void ReadKnownEntry();
  void LoadFriends();
  void FriendsLoaded(bool success);
  void ListConnections();
  void ListRequests();
  void Answered(Calls::Call& call, int32_t result);
  void ConnectionsAnswered(Calls::Call& call, int32_t result);
  void RequestsAnswered(Calls::Call& call, int32_t result);
  void SaveKnownList();
  void RemoveKnownEntry();
  void End(bool success);
  bool IsKnown(const std::string& credential) const;
  // The Game Center friends' credential texts and ids, in the list's order.
  std::vector<std::pair<std::string, std::string>> Friends() const;
  UserSNS* GameCenterUser() const;
  Loadable* GameCenterFriends() const;
  // The account type of the owner's logged-in credential user; false without one.
  bool CredentialAccountType(int32_t& accountType) const;

  UserMaravel* m_owner;
  bool m_running = false;
  bool m_listing = false;  // the run has not yet read the requests: nothing is sent before
  std::vector<std::string> m_toRequest;
  std::vector<std::string> m_toAccept;
  int32_t m_stepTimer = 0;
  std::string m_cacheKey;
  CacheHandle m_knownEntry;
  CacheRef m_cache;
  std::vector<std::string> m_known;
  Loadable* m_listening = nullptr;  // the friends list this run listens to
  std::list<std::string> m_inFlight;  // credential texts of connection requests not yet answered
  std::unique_ptr<Calls> m_calls;
};

}  // namespace socialframework
