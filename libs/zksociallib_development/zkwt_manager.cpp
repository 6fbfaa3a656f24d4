/*
 * Works through the queue as a state machine that takes one step per update: start the front
 * request, poll the connection, deliver the result, go back to idle. The front entry stays in the
 * queue while its component is called and is deleted by a later idle step. m_busy is the gate:
 * update does nothing without it, and VKWebComponent::SendRequest refuses to queue while it is
 * set. m_mutex guards the queue during normal running and is released before a component is
 * called, since the component may queue again.
 */
#include "libs/zksociallib_development/zkwt_manager.h"

#include <cstring>
#include <vector>

#include "engine/core/clock.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace sociallib {

namespace {

ZKWTManager::Clock g_clock = nullptr;
// Read whenever a connection is created, which includes the replacement made in startRequest, so a
// running runner can pick up changed settings too.
zkwebtools::UrlConnection::CreationSettings& ConnectionSettings() {
  static zkwebtools::UrlConnection::CreationSettings settings;
  return settings;
}

}  // namespace

void ZKWTManager::SetClock(Clock clock) { g_clock = clock; }

void ZKWTManager::SetConnectionSettings(const zkwebtools::UrlConnection::CreationSettings& settings) {
  ConnectionSettings() = settings;
}

int64_t ZKWTManager::now() const { return static_cast<int64_t>(g_clock != nullptr ? g_clock() : kovo::GetTickMs()); }

ZKWTManager::ZKWTManager() {
  m_webTools = new zkwebtools::ZkWebTools;
  if (!m_webTools->IsInitialized()) m_webTools->Initialize(zkwebtools::ZkWebTools::CreationSettings());
  m_connection = m_webTools->CreateUrlConnection(ConnectionSettings());
}

ZKWTManager::~ZKWTManager() {
  // Unanswered requests hear that they were cancelled.
  while (!m_requests.empty()) {
    ServiceRequest* request = m_requests.front();
    // Taken off the queue before the call but deleted after it, since the call still uses its
    // fields. The loop runs until the queue is empty, so a request queued from inside the call is
    // cancelled as well.
    m_requests.pop_front();
    if (request->m_phase != ServiceRequest::kDone && request->m_component != nullptr) {
      request->m_component->OnUpdateResponse(request->m_id, kCancelledResponse, false);
    }
    delete request;
  }
  // The connection came from m_webTools, so it is given back before the library is terminated.
  if (m_connection.IsHandleValid()) {
    m_connection.CancelRequest();
    m_connection.Release();
  }
  m_webTools->Terminate();
  delete m_webTools;
}

void ZKWTManager::sendRequest(int32_t id, VKWebComponent* component, const std::string& url, const std::string& data,
                              bool isGet) {
  if (url.empty()) return;
  {
    zkwebtools::MutexLock lock(m_mutex);
    m_requests.push_back(new ServiceRequest(id, component, url, data, isGet));
  }
  // Set here and not at the start of the transfer, so a second SendRequest before the next update
  // already finds the runner busy.
  m_busy = true;
  m_sns = CLIENT_SNS_VK;
}

void ZKWTManager::sendRequest(const ServiceRequest& request) {
  if (request.m_url.empty()) return;
  {
    zkwebtools::MutexLock lock(m_mutex);
    m_requests.push_back(new ServiceRequest(request));
    // The caller's object may have been used before. Only a kNew entry is started, and one copied
    // as kDone would be deleted unsent.
    m_requests.back()->m_phase = ServiceRequest::kNew;
  }
  m_busy = true;
  m_sns = request.m_network;
}

// A delivered entry can still stand at the front, so a queue that is not empty does not mean there
// is work left.
bool ZKWTManager::hasWaitingRequests() {
  zkwebtools::MutexLock lock(m_mutex);
  for (const ServiceRequest* request : m_requests) {
    if (request->m_phase != ServiceRequest::kDone) return true;
  }
  return false;
}

void ZKWTManager::update() {
  // Cleared before the busy test, so the id lasts for one update even when the runner has nothing
  // more to do.
  m_expiredRequestId = -1;
  if (!m_busy) return;
  switch (m_state) {
    case kIdle:
      startNextRequest();
      break;
    case kRunning:
      m_state = pollRequest();
      break;
    case kResponseReady:
    // A failure is delivered like an answer, so the component hears of it.
    case kFailed: {
      const void* body = nullptr;
      unsigned length = 0;
      if (m_connection.IsHandleValid()) m_connection.GetUrlResponse().GetData(body, length);
      // The extra zero byte ends the text for deliverResponse, which appends it as a C string when
      // there is no connection; it also keeps the buffer from being empty at length 0.
      std::vector<char> buffer(length + 1, '\0');
      if (length > 0 && body != nullptr) std::memcpy(buffer.data(), body, length);
      deliverResponse(buffer.data(), length);
      m_state = kIdle;
      break;
    }
    default:
      break;
  }
  // Tested after the step, so an answer that becomes ready in the update that passes the limit is
  // dropped as well. With a limit of 180000 ms, 180000 is still in time and 180001 is not. A
  // failed transfer is left out: its failure is delivered in the next update.
  if ((m_state == kRunning || m_state == kResponseReady) && !m_noTimeout && now() - m_startTimeMs > m_timeoutLimitMs) {
    // Saved first, because cancelCurrentRequest resets m_currentRequestId to -1.
    const int32_t expired = m_currentRequestId;
    cancelCurrentRequest();
    m_expiredRequestId = expired;
  }
}

void ZKWTManager::startNextRequest() {
  // A cancelled transfer ends on the connection before the next one starts there.
  if (m_connection.IsHandleValid() && m_connection.IsRunning()) return;
  zkwebtools::MutexLock lock(m_mutex);
  // The entry whose answer was delivered earlier is deleted only now, when its component is no
  // longer using it.
  if (!m_requests.empty() && m_requests.front()->m_phase == ServiceRequest::kDone) {
    delete m_requests.front();
    m_requests.pop_front();
  }
  if (m_requests.empty()) {
    m_busy = false;
    return;
  }
  ServiceRequest& request = *m_requests.front();
  if (request.m_phase != ServiceRequest::kNew) return;
  // A GET without a limit of its own gets 180000 ms, a POST with 60000 gets 60000, and a POST with
  // 0 runs without a limit.
  m_noTimeout = !request.m_isGet && request.m_timeoutMs <= 0;
  m_timeoutLimitMs = request.m_timeoutMs > 0 ? request.m_timeoutMs : kGetTimeoutMs;
  m_currentRequestId = request.m_id;
  m_startTimeMs = now();
  // A request that could not be started goes to kFailed, so its component still gets an answer in
  // the next update.
  m_state = startRequest(request) ? kRunning : kFailed;
}

bool ZKWTManager::startRequest(ServiceRequest& request) {
  // A connection that cannot take a request is replaced once; if the new one is not ready either,
  // the request fails.
  if (!m_connection.IsHandleValid() || !m_connection.IsReadyForRequest()) {
    if (m_webTools == nullptr) return false;
    m_connection.Release();
    m_connection = m_webTools->CreateUrlConnection(ConnectionSettings());
    if (!m_connection.IsHandleValid() || !m_connection.IsReadyForRequest()) return false;
  }
  zkwebtools::UrlRequest http = m_webTools->CreateUrlRequest();
  if (!http.IsHandleValid()) return false;
  http.SetMethod(request.m_isGet ? zkwebtools::UrlRequest::kMethodGet : zkwebtools::UrlRequest::kMethodPost);
  http.SetUrl(request.m_url, 0);
  if (!request.m_data.empty()) {
    if (request.m_binaryData) {
      http.SetBinaryData(request.m_data);
    } else {
      http.SetData(request.m_data);
    }
  }
  for (const auto& [name, value] : request.m_headers) http.AddHeader(name, value);
  const int32_t started = m_connection.StartRequest(http);
  // Released whether or not the start succeeded, so that the early return below does not leave the
  // handle open.
  http.Release();
  if (started != zkwebtools::kResultOk) return false;
  request.m_phase = ServiceRequest::kStarted;
  return true;
}

uint32_t ZKWTManager::pollRequest() {
  if (!m_connection.IsHandleValid()) return kFailed;
  // Running first, so that a transfer ending between the two questions reads as failed, not as answered.
  if (m_connection.IsRunning()) return m_state;
  if (m_connection.HasFailed()) return kFailed;
  zkwebtools::UrlResponse response = m_connection.GetUrlResponse();
  if (!response.IsHandleValid()) return kFailed;
  // A status such as 404 ends here as kFailed; deliverResponse then asks the connection again and
  // passes on "404" as the text.
  if (response.IsHTTPError()) return kFailed;
  return kResponseReady;
}

void ZKWTManager::deliverResponse(const char* data, uint32_t length) {
  ServiceRequest* request = nullptr;
  {
    zkwebtools::MutexLock lock(m_mutex);
    if (!m_requests.empty()) request = m_requests.front();
  }
  if (request == nullptr) {
    m_busy = false;
    return;
  }
  request->m_success = false;
  if (m_connection.IsHandleValid()) {
    zkwebtools::UrlResponse response = m_connection.GetUrlResponse();
    if (response.IsHandleValid()) {
      const int32_t status = response.GetResponseCode();
      if (!response.IsHTTPError()) {
        request->m_success = status == 200;
        // The body is kept for each status that is no HTTP error, but only 200 counts as success:
        // a 204 arrives with false.
        request->m_response.assign(data, length);
      } else if (status != 0) {
        request->m_response += std::to_string(static_cast<long>(status));
      }
    }
  } else {
    request->m_response += data;
  }
  request->m_phase = ServiceRequest::kDelivering;
  // Cleared before the call so that the component can send its next request from inside the
  // answer; SendRequest would refuse it otherwise. The new entry goes behind this one.
  m_busy = false;
  if (request->m_component != nullptr) {
    request->m_component->OnUpdateResponse(request->m_id, request->m_response, request->m_success);
  }
  // Set only after the call has returned: a kDone entry may be deleted by the next idle step.
  request->m_phase = ServiceRequest::kDone;
  // Requests queued behind this one keep the runner busy, so that the next update starts them.
  if (hasWaitingRequests()) m_busy = true;
}

void ZKWTManager::cancelCurrentRequest() {
  m_startTimeMs = 0;
  m_currentRequestId = -1;
  if (m_connection.IsHandleValid()) m_connection.CancelRequest();
  {
    // The timed-out request is dropped without an answer; its id is published instead.
    zkwebtools::MutexLock lock(m_mutex);
    // Only a request that was started is dropped; one that is still kNew keeps its place and is
    // started later.
    if (!m_requests.empty() && m_requests.front()->m_phase != ServiceRequest::kNew) {
      delete m_requests.front();
      m_requests.pop_front();
    }
  }
  m_state = kIdle;
  // Called after the block above has released m_mutex, because hasWaitingRequests takes it itself.
  m_busy = hasWaitingRequests();
}

}  // namespace sociallib
