#pragma once

// The runner of the social-network layer's plain web requests: one at a time, in the order
// sent, on one connection of its own HTTP task library instance. Each answer goes to the
// request's receiver: the body and true for status 200, the body and false for another status
// below 400, the status in decimal and false for 400 or higher, an empty text and false when the
// connection failed, "606" and false when the runner is destroyed first. A GET that runs longer
// than 180 s on the monotonic clock is cancelled without an answer; its id stands in
// m_expiredRequestId for the rest of that update. The runner stays busy while requests remain.
// sendRequest and update run on the game thread; the transfers run on the library's threads.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zksociallib_development/vk_web_component.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/url_connection.h"

namespace zkwebtools {
class ZkWebTools;
}

namespace sociallib {

class ZKWTManager {
 public:
  static constexpr int64_t kGetTimeoutMs = 180000;
  static constexpr char kCancelledResponse[] = "606";

  enum State : uint32_t { kIdle = 0, kRunning = 1, kResponseReady = 2, kFailed = 3, kCancelled = 4 };

  struct ServiceRequest {
    enum Phase : int32_t { kNew = 0, kStarted = 1, kDelivering = 2, kDone = 4 };
    ServiceRequest(int32_t id, VKWebComponent* component, const std::string& url, const std::string& data,
                   bool isGet)
        : m_isGet(isGet), m_component(component), m_id(id), m_url(url), m_data(data) {}

    int32_t m_phase = kNew;
    bool m_isGet;
    void (*m_callback)() = nullptr;
    VKWebComponent* m_component;
    bool m_success = false;
    int32_t m_id;
    std::string m_url;
    std::string m_data;
    std::string m_response;
    // Headers added to the request, and its time limit (0: 180 s for a GET, none for a POST).
    std::vector<std::pair<std::string, std::string>> m_headers;
    int64_t m_timeoutMs = 0;
    // The network whose time-outs the runner reports (CLIENT_SNS_VK unless the sender says).
    int32_t m_network = 12;
    // The data is a body of bytes, sent whole (a POST's multipart body).
    bool m_binaryData = false;
  };

  // The monotonic clock of the time-out, in milliseconds.
  using Clock = uint64_t (*)();

  ZKWTManager();
  ~ZKWTManager();
  ZKWTManager(const ZKWTManager&) = delete;
  ZKWTManager& operator=(const ZKWTManager&) = delete;

  static ZKWTManager* getInstance() { return CSingleton<ZKWTManager>::getInstance(); }

  // Queues a request; an empty URL queues nothing and changes nothing.
  void sendRequest(int32_t id, VKWebComponent* component, const std::string& url, const std::string& data,
                   bool isGet);
  // Queues a copy of a request made by the caller (headers, time limit).
  void sendRequest(const ServiceRequest& request);
  void update();

  // Settings of runners made from now on: the clock (null: kovo::GetTickMs) and the connection's
  // settings (tests name their CA bundle here).
  static void SetClock(Clock clock);
  static void SetConnectionSettings(const zkwebtools::UrlConnection::CreationSettings& settings);

  bool m_noTimeout = false;
  int64_t m_timeoutLimitMs = kGetTimeoutMs;
  bool m_busy = false;
  int32_t m_expiredRequestId = -1;
  int64_t m_startTimeMs = 0;
  int32_t m_currentRequestId = -1;
  int32_t m_sns = 0;
  uint32_t m_state = kIdle;

 private:
  void startNextRequest();
  bool startRequest(ServiceRequest& request);
  uint32_t pollRequest();
  void deliverResponse(const char* data, uint32_t length);
  void cancelCurrentRequest();
  bool hasWaitingRequests();
  int64_t now() const;

  std::deque<ServiceRequest*> m_requests;
  zkwebtools::UrlConnection m_connection;
  zkwebtools::ZkWebTools* m_webTools = nullptr;
  zkwebtools::Mutex m_mutex;
};

}  // namespace sociallib
