#pragma once

// The friends manager's two lists over the social framework: the main player's friends (its
// social-graph connections, read by credential) and the friends of the player's Game Center user
// (read by Game Center player id). The users are looked up anew at each call, since logins replace
// them; a list's load end reaches the listener while that list lives. Game thread only. And the
// friends manager's social-graph calls over the online client.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/friends_manager.h"

namespace socialframework {
class Loadable;
class OnlineEventData;
}  // namespace socialframework

namespace kovo::online {

class FrameworkFriendsList : public FriendsListLink {
 public:
  enum class Whose : int32_t { kMainPlayer, kGameCenter };

  explicit FrameworkFriendsList(Whose whose) : whose_(whose) {}
  ~FrameworkFriendsList() override;
  FrameworkFriendsList(const FrameworkFriendsList&) = delete;
  FrameworkFriendsList& operator=(const FrameworkFriendsList&) = delete;

  // Unloaded while the user does not exist.
  int32_t GetLoadStatus() override;
  // Without the user the load fails at once.
  void Load() override;
  void Unload() override;
  // The main player's friends' credentials or the Game Center friends' player ids, in list order.
  std::vector<std::string> GetIds() override;
  void SetLoadListener(std::function<void(bool success)> listener) override;

 private:
  socialframework::Loadable* Find() const;
  // The list, this link registered on it for its load event.
  socialframework::Loadable* Attach();
  void Detach();
  static int32_t OnLoaded(void* link, int32_t success, const socialframework::OnlineEventData* data);

  Whose whose_;
  socialframework::Loadable* registered_ = nullptr;
  uint64_t serial_ = 0;
  std::function<void(bool)> listener_;
};

// The friends manager's social graph: the players as the social framework knows them, the user
// search over the storage service and the connections over the social service of the online
// client. The calls answer -1 while the client is not initialised.
class FrameworkSocialGraph : public SocialGraphLink {
 public:
  std::string GetGameCenterUserId() override;
  int32_t GetMainAccountType() override;
  int32_t SearchUsers(const Json::Value& request, Json::Value& users) override;
  int32_t CreateConnection(const Json::Value& request) override;
  int32_t DeleteConnection(const Json::Value& request) override;
};

}  // namespace kovo::online
