#pragma once

// The single front of the social-network layer. It reads snsconfig.json, decides which networks
// this device supports, keeps one wrapper per supported network and a class-wide "initialised"
// flag per network, and runs all network work as one queue of requests: each request operation
// admits or refuses its request (a refusal is itself queued as a failed request with its
// message), and processRequests starts one request at a time on its network's wrapper. The
// consumer reads the finished head request and removes it with popFinishedRequest. Game thread
// only. The interface owns its wrappers and every queued request.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zksociallib_development/sns_request_state.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"

namespace zkwebtools {
class JsonReader;
}

namespace sociallib {

class ClientSNSInterface {
 public:
  static constexpr char kConfigFileName[] = "snsconfig.json";
  static constexpr size_t kMaxUserDataIds = 100;

  // Loads the configuration and creates the wrappers of the supported networks.
  ClientSNSInterface();
  virtual ~ClientSNSInterface();
  ClientSNSInterface(const ClientSNSInterface&) = delete;
  ClientSNSInterface& operator=(const ClientSNSInterface&) = delete;

  // The instance, created on first use.
  static ClientSNSInterface* getInstance() { return CSingleton<ClientSNSInterface>::getInstance(); }

  // Configuration. loadSnsConfigJson answers whether the file was read and parsed.
  bool loadSnsConfigJson();
  // Reads one platform section: members that are not objects are skipped, keys that are not
  // texts read as empty.
  void readSnsConfigForDevice(const zkwebtools::JsonReader& root, int32_t platform);
  bool isSnsSupported(int32_t network) const;
  bool isSnsInitialized(int32_t network);
  void setSnsInitialized(int32_t network);

  // Per-frame update of the web request runner and of every supported wrapper.
  void update();
  // False offline, for an unsupported or uninitialised network, else the wrapper's answer.
  bool isLoggedIn(int32_t network);
  int handleOpenURL(int32_t network, const std::string& url);
  std::string getAccessToken(int32_t network);

  // Request operations.
  void initSNS(int32_t network);
  void getUid(int32_t network);
  void getFriends(int32_t network, int32_t filter, const std::vector<std::string>& ids);
  virtual void requestPermissions(int32_t network, const std::string& permissions, int32_t publish);
  void getUserData(int32_t network, const std::vector<std::string>& ids, bool withImages);
  void getName(int32_t network);
  void postMessageToWall(int32_t network, const std::string& message, const std::string& link,
                         const std::string& name, const std::string& picture, const std::string& description,
                         const std::string& actionName, const std::string& caption);
  virtual void postPhotoToWallWithoutDialog(int32_t network, const std::string& photo, const std::string& message);
  void postMessageToFriendsWall(int32_t network, const std::string& friendId, const std::string& message,
                                const std::string& link, const std::string& name, const std::string& picture,
                                const std::string& description, const std::string& caption);
  void sendGameRequestToFriends(int32_t network, const std::vector<std::string>& ids, const std::string& message,
                                const std::string& title);
  void login(int32_t network);
  void logout(int32_t network);
  void sendMessageTo(int32_t network, const std::string& message, const std::vector<std::string>& recipients,
                     const std::string& subject, bool html, int32_t option);
  // The achievement's identifier text.
  void gotAchievement(int32_t network, const std::string& achievement);

  // Admission of every request operation but initSNS: false (and a failed request queued with the
  // message) when the network is not supported, not initialised, or already has such a request.
  bool validateRequest(int32_t network, int32_t type);
  // Appends an already failed request and returns it; nothing (null) for a type outside the
  // request-type table.
  SNSRequestState* addErrorRequest(int32_t network, int32_t type, const std::string& message);

  // The per-frame step: 1 when the current request is finished and its result can be read.
  int processRequests();
  SNSRequestState* getCurrentActiveRequestState();
  bool isCurrentRequest(int32_t network, int32_t type);
  SNSRequestState* findLoginRequestState(int32_t network);
  // The queued request with this id while it is still running, else null: an asynchronous
  // platform answer writes only into the request it was started for.
  SNSRequestState* findRunningRequest(int32_t id);
  bool isRequestQueueEmpty();
  std::string getErrorMessage();
  std::string getUidResult();
  std::string getNameResult();
  bool getPermissionResult();
  std::map<std::string, std::string> getUserNamesResult();
  std::map<std::string, SNSUserData> getUserDataResult();
  std::vector<SNSAchievementData> getAchievementsResult();
  // 1 when the finished current request was removed, else 0.
  int popFinishedRequest();
  void pushRequestToFront(SNSRequestState* request);
  void insertRequestBehindCurrent(SNSRequestState* request);

  const std::list<SNSRequestState*>& getRequests() const { return m_requests; }
  SNSWrapperBase* getWrapper(int32_t network) const;

  // Test hooks: forget the instance and the class-wide state; put a wrapper in place of a
  // network's (the interface owns it).
  static void resetForTests();
  void replaceWrapperForTests(int32_t network, std::unique_ptr<SNSWrapperBase> wrapper);

  static std::map<int32_t, std::set<int32_t>> s_configuredNetworks;
  static std::set<int32_t> s_supportedNetworks;
  static std::map<int32_t, bool> s_initializedNetworks;

 private:
  SNSRequestState* makeRequest(int32_t network, SNSRequestHandler handler, int32_t type, int32_t resultType);
  void enqueue(SNSRequestState* request);
  void readNetworkKeys(const zkwebtools::JsonReader& section, const std::string& name, int32_t platform);

  std::map<int32_t, SNSWrapperBase*> m_wrappers;
  std::list<SNSRequestState*> m_requests;
  SNSRequestState* m_lastRefusal = nullptr;  // the request validateRequest queued last, while current
};

// The wrapper made for a supported network.
std::unique_ptr<SNSWrapperBase> CreateSNSWrapper(int32_t network);

}  // namespace sociallib
