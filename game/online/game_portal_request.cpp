/*
 * Carries one portal request through two phases and a callback. Send only assembles text: the
 * host, the path and an encoded parameter string. Start turns that text into web-tools handles and
 * hands the request to the task pool, which calls Poll until it answers 1; OnResponse then reads
 * the answer and lets the handles go. The phases talk through resultCode_, where 0 means no error
 * so far and a nonzero value ends the request. A single source pointer, shared by all requests,
 * supplies the data center, the token and the web tools.
 */
#include "game/online/game_portal_request.h"

#include "game/online/data_center.h"
#include "game/online/online_settings.h"
#include "game/online/task_thread.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace kovo::online {

namespace {
GamePortalSource* portalSource = nullptr;
constexpr const char* kDataCenterField = "{datacenter}";
}  // namespace

std::string PercentEncode(const std::string& text) {
  std::string encoded;
  zkwebtools::UrlEncode(text, encoded);
  return encoded;
}

GamePortalRequest::~GamePortalRequest() { ReleaseHandles(); }

void GamePortalRequest::SetSource(GamePortalSource* source) { portalSource = source; }
GamePortalSource* GamePortalRequest::GetSource() { return portalSource; }

std::string GamePortalRequest::GetPortalHost(const std::string& dataCenter) {
  std::string host = GetOnlineSettings().portalHostPattern;
  const size_t at = host.find(kDataCenterField);
  // A pattern without the field is returned unchanged, giving the same host for any data center.
  if (at != std::string::npos) host.replace(at, std::char_traits<char>::length(kDataCenterField), dataCenter);
  return host;
}

bool GamePortalRequest::Send(const std::string& name, const std::string& path, int32_t method,
                             const Parameters& parameters) {
  name_ = name;
  prepared_ = false;
  data_.clear();
  GamePortalSource* source = GetSource();
  const char* dataCenter = source != nullptr ? source->GetDataCenter() : nullptr;
  // The name reached the manager checked; checked again because the host is built from it.
  const std::string checked = dataCenter != nullptr ? CheckDataCenterName(dataCenter) : std::string();
  // Leaves prepared_ false, which Start turns into result -1. It also covers a null source, so the
  // source can be used unchecked below.
  if (checked.empty()) return false;

  bool hasVersion = false;
  auto add = [this](const std::string& key, const std::string& encodedValue) {
    if (!data_.empty()) data_.push_back('&');
    data_ += key;
    data_.push_back('=');
    data_ += encodedValue;
  };
  // Keys are appended as they are, only values are encoded: the pair "a", "x y" gives
  // "a=x%20y&version=1.0.2a&access_token=...". A "version" passed by the caller replaces the
  // built-in one instead of being sent twice.
  for (const auto& [key, value] : parameters) {
    hasVersion = hasVersion || key == "version";
    add(key, PercentEncode(value));
  }
  if (!hasVersion) add("version", kVersion);
  add("access_token", PercentEncode(source->GetAccessToken()));

  host_ = GetPortalHost(checked);
  path_ = std::string(kPathPrefix) + path;
  method_ = method;
  prepared_ = true;
  return true;
}

void GamePortalRequest::Start(GamePortalRequest* request) { Start(request, TaskThread::Get()); }

void GamePortalRequest::Start(GamePortalRequest* request, TaskThread& pool) {
  if (request == nullptr) return;
  GamePortalSource* source = GetSource();
  if (!request->prepared_ || source == nullptr) {
    // The failed request is still queued, so its owner hears of it through the same path as a
    // finished transfer; Poll answers 1 at once for the nonzero code.
    request->resultCode_ = -1;
    pool.AddPendingRequest(request);
    return;
  }
  zkwebtools::ZkWebTools& webTools = source->GetWebTools();
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = ostrum::GetServiceCaBundle();
  request->connection_ = webTools.CreateUrlConnection(settings);
  request->request_ = webTools.CreateUrlRequest();
  request->request_.SetUrl(1, request->host_, request->path_, GetOnlineSettings().portalPort);
  request->request_.SetMethod(request->method_);
  request->request_.SetData(request->data_);
  if (request->connection_.IsReadyForRequest() == 1) {
    request->resultCode_ = request->connection_.StartRequest(request->request_);
  } else {
    request->resultCode_ = -1;
  }
  // Queued last, when the handles and the start result are in place, because the pool may poll it
  // from here on.
  pool.AddPendingRequest(request);
}

int GamePortalRequest::Poll() {
  if (resultCode_ != 0) return 1;
  // Running is asked first: a transfer that ends between the two questions is then seen as failed, never as a
  // finished one without an answer.
  if (connection_.IsRunning() == 1) return 0;
  if (connection_.IsHandleValid() && connection_.HasFailed() == 1) {
    resultCode_ = connection_.GetLastError();
    return 1;
  }
  if (!hasResponse_) {
    response_ = connection_.GetUrlResponse();
    hasResponse_ = true;
  }
  return 1;
}

void GamePortalRequest::OnResponse() {
  // From here the code holds the HTTP status, so 200 and 404 both arrive as nonzero results. After
  // an earlier error the code is kept and the body stays empty.
  if (resultCode_ == 0) {
    std::string text;
    if (response_.IsHandleValid() && response_.GetDataAsString(text) == 0) body_ += text;
    resultCode_ = response_.IsHandleValid() ? response_.GetResponseCode() : -1;
  }
  ReleaseHandles();
}

void GamePortalRequest::ReleaseHandles() {
  // Released in the reverse order of their creation; the checks skip handles a request that failed
  // early has not made.
  if (response_.IsHandleValid()) response_.Release();
  if (request_.IsHandleValid()) request_.Release();
  if (connection_.IsHandleValid()) connection_.Release();
}

}  // namespace kovo::online
