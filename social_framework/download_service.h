#pragma once

// The framework's own HTTP downloads on named channels ("import", "opengraph", "common", "avatar"
// and any a caller adds). Each channel has its own task-layer instance with one connection, runs
// one request at a time from a priority queue and keeps a minimum interval between two starts. The
// service is stepped once per frame on the game thread; owners hear of a task's end through the
// callback of its description, called from that step. Results are of the family
// "social::request": 11001 channel name taken, 12001 task null, in a channel already or in none,
// 13001 the channel's library would not start.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"
#include "social_framework/param_map.h"
#include "social_framework/result.h"

namespace socialframework {

class DownloadChannel;

// (response, owner's data, failed: no valid response, cancelled: the task's flag). An HTTP error
// status is not failed: callers check the response code.
using DownloadCallback = void (*)(const zkwebtools::UrlResponse& response, void* userData, bool failed,
                                  bool cancelled);

struct RequestDescription {
  static constexpr int32_t kGet = 1;
  static constexpr int32_t kPost = 2;
  static constexpr int32_t kHead = 3;
  static constexpr int32_t kDelete = 4;

  RequestDescription();
  RequestDescription(const RequestDescription& other);
  RequestDescription& operator=(const RequestDescription& other);
  ~RequestDescription();
  bool operator==(const RequestDescription& other) const;

  std::string url;
  // The query string for GET, HEAD and DELETE, the body for POST.
  std::string data;
  int32_t method = kGet;
  void* userData = nullptr;
  DownloadCallback callback = nullptr;
  int32_t priority = 1;
  // Counted and shared by copies; when it holds entries they are the body in place of data.
  ParamMap* parameters = nullptr;
  std::map<std::string, std::string> headers;
};

// One request on its way through a channel. Counted: the holder drops its reference with Release
// and deletes the task at 0.
class DownloadTask {
 public:
  explicit DownloadTask(const RequestDescription& description) : m_description(description) {}
  virtual ~DownloadTask() = default;
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  int32_t AddRef() { return ++m_references; }
  int32_t Release() { return --m_references; }

  bool IsCancelled() const { return m_cancelled; }
  const RequestDescription& GetDescription() const { return m_description; }
  DownloadChannel* GetChannel() const { return m_channel; }
  bool IsBound() const { return m_bound; }

 private:
  friend class DownloadChannel;
  friend class DownloadService;
  // Creates the task's request in the library and fills it from the description.
  void ApplyRequest(zkwebtools::ZkWebTools& library);

  int32_t m_references = 1;
  bool m_cancelled = false;
  zkwebtools::UrlRequest m_request;
  RequestDescription m_description;
  bool m_bound = false;
  DownloadChannel* m_channel = nullptr;
};

// The settings of a channel's task-layer instance.
struct ChannelSettings {
  static constexpr uint32_t kDefaultMaxBodyBytes = 4u << 20;
  // The two library settings the channel table gives (the task group's worker bounds).
  uint32_t minWorkers = 1;
  uint32_t maxWorkers = 2;
  // A body past this ends the task failed.
  uint32_t maxBodyBytes = kDefaultMaxBodyBytes;
  // Empty: the online client's CA setting (KOVO_ONLINE_CA_BUNDLE), else the system's CAs.
  std::string caBundlePath;
};

class DownloadChannel {
 public:
  static constexpr uint32_t kHistorySize = 20;
  static constexpr int32_t kConnectionMaxConnections = 2;

  DownloadChannel(const std::string& name, int32_t creationFlag, uint32_t intervalMs);
  // Frees the library, detaches and releases every task without callbacks.
  ~DownloadChannel();
  DownloadChannel(const DownloadChannel&) = delete;
  DownloadChannel& operator=(const DownloadChannel&) = delete;

  // -1 at first, then 0 or 13001.
  Result Init(const ChannelSettings& settings);
  Result Enqueue(DownloadTask* task);
  void Update(uint32_t elapsedMs);
  // Hands the current task's request to the connection.
  void StartCurrent();
  // Takes the task out: the current one silently (its transfer cancelled), a queued one with a
  // cancelled callback when notify is 1.
  void Remove(DownloadTask* task, int32_t notify);
  float GetRequestsPerMinute() const;

  const std::string& GetName() const { return m_name; }
  DownloadTask* GetCurrent() const { return m_current; }
  bool IsStarted() const { return m_started; }
  size_t GetQueueSize() const { return m_queue.size(); }
  uint32_t GetInterval() const { return m_interval; }
  uint32_t GetClock() const { return m_clock; }
  size_t GetHistorySize() const { return m_history.size(); }
  bool IsInitialised() const { return m_initialised; }
  int32_t GetCreationFlag() const { return m_creationFlag; }

 private:
  void Insert(DownloadTask* task);
  void Finish(const zkwebtools::UrlResponse& response, bool failed);

  std::unique_ptr<zkwebtools::ZkWebTools> m_library;
  DownloadTask* m_current = nullptr;
  std::list<DownloadTask*> m_queue;
  uint32_t m_interval;
  uint32_t m_sinceLastStart;
  int32_t m_creationFlag;
  bool m_initialised = false;
  uint32_t m_clock = 0;
  bool m_started = false;
  // A cancelled transfer still ending on the connection: nothing starts until it has.
  bool m_draining = false;
  std::string m_name;
  zkwebtools::UrlConnection m_connection;
  std::list<uint32_t> m_history;  // newest first
};

class DownloadService {
 public:
  static constexpr float kDefaultRateLimit = 15.0f;

  explicit DownloadService(float rateLimit = kDefaultRateLimit);
  virtual ~DownloadService();
  DownloadService(const DownloadService&) = delete;
  DownloadService& operator=(const DownloadService&) = delete;

  // The service made by the framework, or null.
  static DownloadService* GetInstance();

  // "import", "opengraph", "common" and "avatar"; existing channels stay as they are.
  void CreateDefaultChannels(const ChannelSettings& base = ChannelSettings());
  Result AddChannel(const std::string& name, int32_t creationFlag, uint32_t intervalMs,
                    const ChannelSettings& settings);
  int32_t HasChannel(const std::string& name) const { return GetChannel(name) != nullptr ? 1 : 0; }
  DownloadChannel* GetChannel(const std::string& name) const;
  // A new counted task with a copy of the description.
  DownloadTask* CreateTask(const RequestDescription& description) const { return new DownloadTask(description); }
  void Enqueue(DownloadChannel* channel, DownloadTask* task);
  Result Cancel(DownloadTask* task, int32_t notify);
  // The task ends silently: its description loses callback and user data.
  Result Detach(DownloadTask* task);
  void Update(uint32_t elapsedMs);
  float GetMeasuredRate() const { return m_measuredRate; }
  float GetRateLimit() const { return m_rateLimit; }

 private:
  std::map<std::string, std::unique_ptr<DownloadChannel>> m_channels;
  float m_measuredRate = 0.0f;
  float m_rateLimit;
};

// Releases a task reference, deleting the task at 0.
void ReleaseTask(DownloadTask* task);

}  // namespace socialframework
