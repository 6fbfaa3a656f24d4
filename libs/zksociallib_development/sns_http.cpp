/*
 * Carries one HTTP exchange from start to finish on the calling thread, which sleeps in short
 * steps until the connection stops running. The HTTP tools, the connection and the request are
 * made for the one call and released before it returns, so nothing is kept between calls. A
 * failure comes back as `answered` false with a fixed reason, while an answer with an error status
 * still counts as answered.
 */
#include "libs/zksociallib_development/sns_http.h"

#include <time.h>

#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace sociallib {

namespace {
constexpr timespec kPollInterval{0, 2 * 1000 * 1000};
// 4u << 20 is 4,194,304 bytes, or 4 MiB.
constexpr uint32_t kMaxAnswerBytes = 4u << 20;
}  // namespace

SnsHttpResult SnsHttpExchange(const SnsHttpRequest& in) {
  SnsHttpResult result;
  zkwebtools::ZkWebTools webTools;
  zkwebtools::ZkWebTools::CreationSettings toolSettings;
  toolSettings.updateIntervalMs = 5;
  if (webTools.Initialize(toolSettings) != zkwebtools::kResultOk) {
    result.reason = "the HTTP layer could not start";
    return result;
  }
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.caBundlePath = in.caBundlePath;
  settings.followRedirects = false;
  settings.connectTimeoutSeconds = in.timeoutSeconds;
  settings.stallLimit = in.timeoutSeconds;
  settings.maxBodyBytes = kMaxAnswerBytes;
  zkwebtools::UrlConnection connection = webTools.CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = webTools.CreateUrlRequest();
  const int32_t method = in.post ? zkwebtools::UrlRequest::kMethodPost : zkwebtools::UrlRequest::kMethodGet;
  // The && chain stops at its first failure, so neither setter runs unless both handles are valid.
  bool started = connection.IsHandleValid() && request.IsHandleValid() &&
                 request.SetMethod(method) == zkwebtools::kResultOk && request.SetUrl(in.url, 0) == zkwebtools::kResultOk;
  if (started && in.post) {
    started = (in.binaryBody ? request.SetBinaryData(in.body) : request.SetData(in.body)) == zkwebtools::kResultOk &&
              request.AddHeader("Content-Type", in.contentType) == zkwebtools::kResultOk;
  }
  if (started && connection.StartRequest(request) == zkwebtools::kResultOk) {
    while (connection.IsRunning()) nanosleep(&kPollInterval, nullptr);
    zkwebtools::UrlResponse response = connection.GetUrlResponse();
    if (!connection.HasFailed() && response.IsHandleValid() && response.HasResponse()) {
      result.answered = true;
      result.status = response.GetResponseCode();
      response.GetDataAsString(result.body);
    } else {
      result.reason = "the service could not be reached";
    }
  } else {
    result.reason = "the request could not be made";
  }
  // The failed paths come through here too once the tools have started; both handles go before the
  // layer that made them is shut down.
  request.Release();
  connection.Release();
  webTools.Terminate();
  return result;
}

}  // namespace sociallib
