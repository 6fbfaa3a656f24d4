#include "libs/ostrum/source/vantis.h"

#include "libs/ostrum/source/service_call.h"
#include <climits>

#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum {
namespace {
constexpr char kServiceKey[] = "vantis";
}  // namespace

Vantis::Vantis(const std::string& serviceUrl, const std::string& clientId)
    : BaseServiceManager(kServiceKey, clientId, GetConcurrencyLimit()) {
  SetServerUrl(serviceUrl);
}

Vantis::~Vantis() { Report(kAlertServiceGone, std::string()); }

void Vantis::Report(int32_t kind, std::string text) {
  if (callback_ != nullptr) callback_(kind, &text, userData_);
}

void Vantis::ProcessStreamingConnection(zkwebtools::UrlConnection& connection) {
  const bool running = connection.IsHandleValid() == 1 && connection.IsRunning() == 1 && connection.IsEventStream() == 1;
  // What waits is handed on first; a stream that ended hands on all it still holds.
  int budget = running ? kAlertEventsPerUpdate : INT32_MAX;
  if (connection.IsHandleValid() == 1) {
    zkwebtools::ServerEvent event;
    while (budget-- > 0 && connection.HasEvent() == 1 && connection.PopEvent(event) == 0) {
      if (event.dataSet) Report(kAlertEvent, event.data);
      event = zkwebtools::ServerEvent();
    }
  }
  if (!running && !stopReported_) {
    stopReported_ = true;
    Report(kAlertStreamStopped, std::string());
  }
}

int32_t Vantis::GetAlerts(AlertCallback callback, void* userData, const std::string& token,
                          const std::string& contentType, const std::string& pushMethod, const std::string& alertTypes,
                          const OstrumRequest* request) {
  {
    zkwebtools::MutexLock lock(lock_);
    callback_ = callback;
    userData_ = userData;
    stopReported_ = false;
  }
  std::string query = TokenParameter(token);
  AppendEncodedParams(query, "&content_type=", contentType);
  AppendEncodedParams(query, "&push_method=", pushMethod);
  AppendEncodedParams(query, "&alert_types=", alertTypes);
  ServiceRequest* record = MakeServiceRequest(request, kOpGetAlerts, ServiceRequest::kGet, "/alerts/me", std::move(query));
  record->openEnded = 1;
  return SendCompleteRequest(record);
}

}  // namespace ostrum
