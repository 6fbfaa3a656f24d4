#pragma once

// One asynchronous HTTPS request to the game portal of the current data center, with
// percent-encoded parameters, the game version and the anonymous account's access token. Started
// requests wait in the task pool's pending list; its Update answers the finished ones on the game
// thread.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libs/zkwebtools/url_connection.h"

namespace zkwebtools {
class ZkWebTools;
}

namespace kovo::online {

class TaskThread;

// What a request needs of the online side: the online manager answers it.
class GamePortalSource {
 public:
  virtual ~GamePortalSource() = default;
  // The current data center's name, or null while none is known.
  virtual const char* GetDataCenter() = 0;
  // The anonymous device account's access token as the online client reports it.
  virtual std::string GetAccessToken() = 0;
  // The HTTP task layer instance that carries the transfers.
  virtual zkwebtools::ZkWebTools& GetWebTools() = 0;
};

class GamePortalRequest {
 public:
  static constexpr const char* kVersion = "1.0.2a";
  static constexpr const char* kPathPrefix = "2519/public/";
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  GamePortalRequest() = default;
  // Releases the handles it still holds.
  virtual ~GamePortalRequest();
  GamePortalRequest(const GamePortalRequest&) = delete;
  GamePortalRequest& operator=(const GamePortalRequest&) = delete;

  // The source every request asks; the online manager sets itself. Null: no request can be sent.
  static void SetSource(GamePortalSource* source);
  static GamePortalSource* GetSource();
  // The portal's host for a data center, from the settings' pattern.
  static std::string GetPortalHost(const std::string& dataCenter);

  // Prepares the request (1 GET, 2 POST); sends nothing. False, with nothing prepared, when no
  // data center is known.
  bool Send(const std::string& name, const std::string& path, int32_t method, const Parameters& parameters);
  // Hands the request to the process's pool (taking ownership) and starts the transfer. Without a
  // prepared request (no data center) the result is -1 at once and nothing is sent.
  static void Start(GamePortalRequest* request);
  static void Start(GamePortalRequest* request, TaskThread& pool);
  // 1 when the request has finished, else 0. Called by the pool under its lock.
  int Poll();
  // On the game thread when the request has finished: a subclass calls the base first, then reads
  // the result code and the body.
  virtual void OnResponse();

  // The object a subclass answers; TaskThread::RemoveCallbacksFor with it drops the request.
  void SetUserData(const void* userData) { userData_ = userData; }
  const void* GetUserData() const { return userData_; }
  void Drop() { dropped_ = true; }
  bool IsDropped() const { return dropped_; }

  // 0 until known; the connection's error code; -1 when it could not start; else the HTTP status.
  int32_t GetResultCode() const { return resultCode_; }
  const std::string& GetBody() const { return body_; }
  const std::string& GetName() const { return name_; }
  // The query or form the request carries (holds the access token: never logged).
  const std::string& GetData() const { return data_; }

 private:
  void ReleaseHandles();

  zkwebtools::UrlConnection connection_;
  zkwebtools::UrlRequest request_;
  zkwebtools::UrlResponse response_;
  int32_t resultCode_ = 0;
  std::string body_;
  std::string name_;
  std::string host_;
  std::string path_;
  std::string data_;
  int32_t method_ = 1;
  bool prepared_ = false;
  bool hasResponse_ = false;
  const void* userData_ = nullptr;
  bool dropped_ = false;
};

// Percent-encodes every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~".
std::string PercentEncode(const std::string& text);

}  // namespace kovo::online
