#pragma once

// The bridge between the social framework and the social-network interface. Framework code asks
// the bridge to issue a request, listens for the matching SNS event and reads the result from
// the bridge's per-network store. Once per frame Update turns the interface's finished head
// request into an event (dispatched to the listeners of the event id and of event + 32 x
// network), stores its result and removes the request. The bridge also keeps a queue of wall
// posts and game requests whose texts may carry the "{player}" placeholder, filled in from the
// network before the post is sent. Game thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "social_framework/event_dispatcher.h"
#include "social_framework/sns_network_data.h"

namespace sociallib {
class ClientSNSInterface;
class SNSRequestState;
}  // namespace sociallib

namespace socialframework {

enum SNSEvent : int32_t {
  SNS_LOGGED_OUT = 2,
  SNS_LOGGED_IN = 3,
  SNS_GET_USER_NAME = 4,
  SNS_POST_TO_WALL = 5,
  SNS_GET_FRIENDS_UID_LIST = 6,
  SNS_GET_PLAYING_FRIENDS_UID_LIST = 7,
  SNS_GET_NONPLAYING_FRIENDS_UID_LIST = 8,
  SNS_GET_UID = 9,
  SNS_GET_USER_DATA_ALL = 11,
  SNS_GET_USER_NAMES = 12,
  SNS_POST_ACHIEVEMENT = 13,
  SNS_GET_USER_ACHIEVEMENTS = 14,
  SNS_INIT = 15,
  SNS_MESSAGE_SENT = 16,
  SNS_AVATAR_URL = 17,
  SNS_POST_SCORE = 18,
  SNS_HAS_PERMISSION = 19,
};

// One queued post.
struct SNSPost {
  static constexpr int32_t kGameRequest = 1;
  static constexpr int32_t kWallPost = 2;

  uint8_t active = 1;
  int32_t network = 0;
  std::string message, name, link, description, picture;
  std::string friendId;  // empty: the player's own wall
  std::string actionName, caption;
  std::vector<std::string> recipients;
  std::set<int32_t> pendingPlaceholders;
  int32_t kind = kWallPost;
  bool waitingForLogin = false;  // held at the head until the network's LOGIN answers
};

class SNSManager {
 public:
  using Callback = EventListener<int32_t>::Callback;
  // Event 5 is reported for this network whatever the post's network.
  static constexpr int32_t kPostEventNetwork = 1;
  static constexpr int32_t kNetworkStride = 32;

  SNSManager();
  virtual ~SNSManager();
  SNSManager(const SNSManager&) = delete;
  SNSManager& operator=(const SNSManager&) = delete;

  // The bridge made last, or null.
  static SNSManager* GetInstance() { return s_instance; }

  // Listens under event + 32 x network: network 0 hears the event of every network.
  void RegisterEventListener(int32_t event, int32_t network, Callback callback, void* userData);
  void UnregisterListener(void* userData) { m_listeners.UnregisterListener(userData); }

  void Update();
  SNSNetworkData* GetNetworkData(int32_t network);

  void InitSNS(int32_t network);
  bool IsInitialized(int32_t network);
  int IsLoggedIn(int32_t network);
  void Login(int32_t network);
  void Logout(int32_t network);
  void RequestUid(int32_t network);
  std::string GetAccessToken(int32_t network);
  void GetFriends(int32_t network, int32_t filter);
  // Queues the ids in batches (50; 1 on Sina Weibo; 3 on the test network) and returns their
  // number. Event 11 follows when the last batch is answered; an empty list raises it at once.
  int GetUserData(int32_t network, const std::vector<std::string>& ids, int32_t option);
  // The number of the network's last GetUserData call (from 1), and, while event 11 is
  // dispatched, the number of the call it completes (0 otherwise).
  int32_t GetLastUserDataCall(int32_t network) const;
  int32_t GetCompletingUserDataCall() const { return m_completingUserDataCall; }
  int IsRequestPending();
  void PostAchievement(int32_t network, int32_t achievementId);
  void PostScore(int32_t network, int32_t score, const std::string& category);
  void PostToWall(int32_t network, const std::string& message, const std::string& link, const std::string& name,
                  const std::string& description, const std::string& picture, const std::string& actionName,
                  const std::string& caption, const std::string& friendId, int32_t kind);
  void Share(int32_t network, const std::string& message, const std::string& link, const std::string& name,
             const std::string& description, const std::string& picture, const std::vector<std::string>& recipients,
             int32_t kind);
  // Sends a message with every "%player%" replaced by the player's id on the network.
  void SendMsg(int32_t network, const std::string& message, const std::vector<std::string>& recipients,
               const std::string& subject, int32_t option);

  const std::deque<SNSPost>& GetPosts() const { return m_posts; }

  // Every occurrence of the placeholder replaced by the value; the value is not searched again.
  static std::string ReplaceAll(const std::string& text, const std::string& placeholder, const std::string& value);

 private:
  struct UserDataCall {
    int32_t call;
    int32_t remaining;
  };

  // False when a listener destroyed the bridge.
  bool Dispatch(int32_t event, int32_t success, int32_t network);
  // A Game Center score submission's end, for the bridge that asked when it still exists.
  static void OnScoreSubmitted(bool success, void* bridge);
  void HandleFailure(sociallib::SNSRequestState& request);
  void HandleSuccess(sociallib::SNSRequestState& request);
  void FinishUserDataBatch(int32_t network, bool success, const std::map<std::string, sociallib::SNSUserData>* users);
  void FillPlaceholder(SNSPost& post, int32_t index, const std::string& value);
  void StartPost();
  void SendPost(SNSPost& post);
  void AdvancePostQueue(bool success);
  bool HeadPostWaitsOn(int32_t network) const;
  bool HasQueuedRequest(int32_t network, int32_t type);
  sociallib::ClientSNSInterface* Interface();

  static SNSManager* s_instance;

  SimpleEventDispatcher<int32_t> m_listeners;
  std::deque<SNSPost> m_posts;
  std::map<int32_t, std::unique_ptr<SNSNetworkData>> m_networkData;
  std::map<int32_t, std::string> m_placeholders;
  std::map<int32_t, std::deque<UserDataCall>> m_userDataCalls;
  std::map<int32_t, int32_t> m_lastUserDataCall;
  int32_t m_completingUserDataCall = 0;
};

}  // namespace socialframework
