#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "libs/ostrum/source/service_request.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"

// The base of every service object: its queue of HTTP calls, its connections, its located base
// URL and when that must be located again. Callers block in SendCompleteRequest while the client's
// thread runs Update, which starts queued calls, finishes running ones and wakes their callers.
namespace ostrum {

inline constexpr int32_t kStatusCancelled = 606;
inline constexpr int32_t kConfigOperationCode = 3005;
// A non-stream call waits at most this long (a setting) before it is cancelled and answered
// with the library's time-out code.
inline constexpr uint32_t kDefaultRequestDeadlineMs = 60000;

// Setting (environment): the certificate authorities that the services' TLS answers are verified
// against (default: the system's).
inline constexpr char kServiceCaBundleVariable[] = "KOVO_ONLINE_CA_BUNDLE";
std::string GetServiceCaBundle();

// Whole seconds since the epoch.
int32_t GetCurrentTimeSeconds();
// Monotonic seconds; tests inject their own clock (null returns to the process's).
using SecondsClock = uint64_t (*)();
uint64_t GetMonotonicSeconds();
void SetMonotonicClockForTesting(SecondsClock clock);
// The wait limit of non-stream calls; 0 waits without limit.
void SetRequestDeadlineMs(uint32_t milliseconds);
uint32_t GetRequestDeadlineMs();

// The shared HTTP library of the client (made on first use under the client's lock).
zkwebtools::ZkWebTools& GetSharedWebTools();
// Gives up the shared library's core (the handle stays and is initialised again on next use).
void TerminateSharedWebTools();

class BaseServiceManager {
 public:
  enum Credentials : int32_t { kAnonymous = 19 };
  static constexpr int32_t kRelocateAfterRequests = 14;
  static constexpr uint32_t kRelocateAfterSeconds = 300;

  BaseServiceManager(const std::string& serviceName, const std::string& clientId, int32_t maxConnections);
  virtual ~BaseServiceManager();
  BaseServiceManager(const BaseServiceManager&) = delete;
  BaseServiceManager& operator=(const BaseServiceManager&) = delete;

  virtual void ProcessFinishedConnection(zkwebtools::UrlConnection& connection, ServiceRequest* request);
  virtual int StartRequest(zkwebtools::UrlConnection& connection, ServiceRequest* request);
  virtual int GetConnectionState(const zkwebtools::UrlConnection& connection);
  virtual void Update();
  virtual bool IsRelocationNeeded();
  virtual void OnServerDate(const std::string& date);
  virtual std::string GetServerDate();
  virtual void OnConfigResponse(const std::string& body, ServiceRequest* request);
  // Called for a running stream once its caller is released, and once more when the stream's
  // connection has failed or finished (before the request is finished).
  virtual void ProcessStreamingConnection(zkwebtools::UrlConnection& connection);

  void SetServerUrl(const std::string& baseUrl);
  void ResetIdleState();
  std::string GetServerUrl();

  // Each form consumes the caller's reference on the request. The buffer is a new block of the C
  // heap (free), null with size 0 for an empty text.
  int32_t SendCompleteRequest(ServiceRequest* request, char** body, uint32_t* size);
  int32_t SendCompleteRequest(ServiceRequest* request, std::string& text);
  int32_t SendCompleteRequest(ServiceRequest* request);

  int32_t CancelRequest(int32_t operationCode);
  int32_t CancelAllRequests(int32_t mode);

  // 0, -22 for null data, -12 for text that is not one JSON document (the list unchanged). The
  // strict reading takes no comments and only an array or an object as the root; the lenient one
  // takes any root, and a null root appends no item.
  static int32_t ParseJsonResponse(const char* data, uint32_t size, std::vector<BaseJsonServiceResponse>& out,
                                   int32_t itemType, bool strict = false);
  static void AppendEncodedParams(std::string& query, const std::string& key, const std::string& value);
  static void AppendEncodedParams(std::string& query, const std::string& key, int32_t value, bool allowZero);
  static void AppendEncodedParams(std::string& query, const std::string& key, uint32_t value, bool allowZero);
  static const char* GetCredentialTypeName(int32_t type);

  const std::string& GetServiceName() const { return serviceName_; }
  const std::string& GetClientId() const { return clientId_; }
  int32_t GetRequestsStarted();
  int32_t GetConnectionCount();
  size_t GetQueueLength();
  size_t GetRunningCount();

  bool locateWithCredentials = false;
  int32_t locateAccountType = kAnonymous;

 protected:
  // The largest response body its connections hold (the HTTP task layer's default until set).
  void SetMaxBodyBytes(uint32_t bytes);

  zkwebtools::Mutex lock_;
  std::string baseUrl_;

 private:
  // The response text is copied out unless the wait limit passed (answered false then).
  int32_t Send(ServiceRequest* request, std::string* text, bool* answered);
  // With the object's lock held.
  void ProcessRunningRequests();
  void StartQueuedRequests();
  void CompactConnections();
  ServiceRequest* NextLiveRequest();
  static uint32_t TransferDeadlineMs(const ServiceRequest* request);
  bool Matches(const zkwebtools::UrlConnection& connection, const ServiceRequest* request) const;
  zkwebtools::UrlConnection MakeConnection(const ServiceRequest* request);
  bool StartInSlot(size_t slot, ServiceRequest* request);
  void FailQueued(int32_t operationCode, bool all);
  void CancelRunning(int32_t operationCode, bool all);
  // Takes the request out of the queue or its slot when it is still there; true when found.
  bool Withdraw(ServiceRequest* request);

  std::deque<ServiceRequest*> queue_;
  int32_t requestsStarted_ = 0;
  uint64_t baseUrlTime_ = 0;
  bool relocationNeeded_ = false;
  zkwebtools::ZkWebTools webTools_;
  std::string clientId_;
  int32_t connectionCount_ = 1;
  int32_t maxConnections_;
  std::vector<zkwebtools::UrlConnection> connections_;
  std::vector<ServiceRequest*> running_;
  std::string serviceName_;
  uint32_t maxBodyBytes_ = zkwebtools::UrlConnection::CreationSettings().maxBodyBytes;
};

}  // namespace ostrum
