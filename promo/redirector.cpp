#include "promo/redirector.h"

#include <memory>

#include "promo/promo_connection.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {
constexpr int kRedirectTimeoutSeconds = 13;
}

OpenURLRedirector& OpenURLRedirector::sharedOpenURLRedirector() {
  static OpenURLRedirector redirector;
  return redirector;
}

void OpenURLRedirector::openURLRedirector(const std::string& link) {
  PromoRequest request;
  request.url = link;
  request.timeoutSeconds = kRedirectTimeoutSeconds;
  // The callback learns its own id after the start, to tell whether it is still the current one.
  auto id = std::make_shared<int>(0);
  *id = PromoConnection::Start(request, [this, id](const PromoResponse& response) {
    if (*id != m_current) return;  // a replaced request only ends
    m_current = 0;
    if (response.failed) {
      kovo::host::LogLine("error : the redirect request failed");
      return;
    }
    kovo::host::LogFormat("Redirector Final URL = %s", response.data.c_str());
    kovo::host::OpenSystemUrl(response.data);
  });
  m_current = *id;
}

void OpenURLRedirector::openURLForHit(const std::string& link) {
  PromoRequest request;
  request.url = link;
  request.timeoutSeconds = kRedirectTimeoutSeconds;
  PromoConnection::Start(request, nullptr);
}

}  // namespace promo
