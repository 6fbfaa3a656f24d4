#pragma once

#include <cstdint>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"

// The alerts service's HTTP layer: one long-lived GET answered as a server-sent event stream. The
// client's thread hands the data of every event to the caller's alert callback; the callback also
// hears when the stream stops running (kind 3) and when this object goes (kind 2).
namespace ostrum {

inline constexpr int32_t kOpGetAlerts = 7001;
inline constexpr int kAlertIndex = 13;
inline constexpr int32_t kAlertEvent = 1;
inline constexpr int32_t kAlertServiceGone = 2;
inline constexpr int32_t kAlertStreamStopped = 3;
// Setting: the most events handed on at one update of the service, in arrival order.
inline constexpr int kAlertEventsPerUpdate = 64;

class Vantis : public BaseServiceManager {
 public:
  Vantis(const std::string& serviceUrl, const std::string& clientId);
  ~Vantis() override;

  // The alerts service never turns stale: only the next start locates it anew.
  bool IsRelocationNeeded() override { return false; }
  void ProcessStreamingConnection(zkwebtools::UrlConnection& connection) override;

  int32_t GetAlerts(AlertCallback callback, void* userData, const std::string& token, const std::string& contentType,
                    const std::string& pushMethod, const std::string& alertTypes, const OstrumRequest* request);

 private:
  void Report(int32_t kind, std::string text);

  AlertCallback callback_ = nullptr;
  void* userData_ = nullptr;
  // Kind 3 goes out once per stream.
  bool stopReported_ = false;
};

}  // namespace ostrum
