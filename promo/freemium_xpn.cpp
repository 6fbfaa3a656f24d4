/*
 * Shows a promotion web page over the game, follows its navigation, and closes it on an exit link
 * or when a load takes too long. showOnView builds the encrypted link and opens the view, which
 * then reports back through ShouldStartLoad and the load callbacks. Those start and stop a timer
 * that Update polls. Closing goes through quitXPNFreemium, which also starts a reward check.
 * openRedirectLinkWithType works apart from the page: it asks the server for an address and hands
 * it to the system.
 */
#include "promo/freemium_xpn.h"

#include <memory>

#include "promo/bridge.h"
#include "promo/free_cash.h"
#include "promo/link_encoding.h"
#include "promo/links.h"
#include "promo/page_texts.h"
#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kRedirectTimeoutSeconds = 15;
constexpr char kPlayPrefix[] = "play:";
constexpr char kExitPrefix[] = "exit:";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

FreemiumXPN& FreemiumXPN::sharedFreemiumXPN() {
  static FreemiumXPN page;
  return page;
}

// Reads the language and version members, so showOnView must set them first. On false, the
// caller's string is left unchanged.
bool FreemiumXPN::getFreemiumXPNLink(std::string* link) const {
  std::string query = BuildPageQuery(ReadPromoDevice(), m_languageIndex, m_gameVersion);
  std::string text;
  if (!EncryptAndEncode(GetPromoSettings().linkKey, query, &text)) return false;
  *link = GetPromoSettings().secureServerBase + "/redir/freemium/ifreemium.php?data=" + text + "&enc=2&xpn_rev=1.0.0";
  kovo::host::LogFormat("FreemiumXPN link: %s", link->c_str());
  return true;
}

void FreemiumXPN::showOnView(int languageIndex, const std::string& gameVersion) {
  if (m_isInFreemiumXPN) return;
  m_languageIndex = languageIndex;
  m_gameVersion = gameVersion;
  if (!getFreemiumXPNLink(&m_urlAddressXPNFreemium)) {
    kovo::host::LogLine("FreemiumXPN: no link key, the page stays closed");
    return;
  }
  // Must be set before any path to quitXPNFreemium, which returns at once while the flag is false.
  // The callback's 1 would then never be followed by its 0.
  m_isInFreemiumXPN = true;
  if (m_stateCallback != nullptr) m_stateCallback(1);
  m_webView = MakeWebView();
  if (!m_webView->IsEmbedded()) {
    // No page can be drawn over the game: the system browser shows the link and the page closes
    // at once (its closing steps run; no timer, no alert).
    if (!kovo::host::OpenSystemUrl(m_urlAddressXPNFreemium)) kovo::host::LogLine("FreemiumXPN: the page cannot be shown");
    quitXPNFreemium();
    return;
  }
  // The delegate and layout are set before loading, so the first navigation already passes
  // ShouldStartLoad and starts the timer.
  m_webView->SetDelegate(this);
  orientationChanged();
  kovo::host::WebRequest request;
  request.url = m_urlAddressXPNFreemium;
  m_webView->LoadRequest(request);
}

void FreemiumXPN::orientationChanged() {
  if (!m_webView) return;
  PromoDevice device = ReadPromoDevice();
  float width = static_cast<float>(device.screenWidth);
  float height = static_cast<float>(device.screenHeight);
  int orientation = GetBannerOrientation();
  // Orientations 3 and 4 are the quarter turns, so a 320 by 480 screen gives a 480 by 320 page.
  // Any value outside 1 to 4 keeps the previous rotation.
  if (orientation == 3 || orientation == 4) std::swap(width, height);
  kovo::host::WebViewLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bounces = false;
  layout.scrolls = false;
  layout.inlineMedia = true;
  m_webView->SetLayout(layout);
  switch (orientation) {
    case 1: m_containerRotation = 0; break;
    case 2: m_containerRotation = kPi; break;
    case 3: m_containerRotation = kPi / 2; break;
    case 4: m_containerRotation = -kPi / 2; break;
    default: break;
  }
}

void FreemiumXPN::reloadXPNWebview() {
  if (m_webView) m_webView->Reload();
}

bool FreemiumXPN::IsStoreLink(const std::string& url) const {
  for (const std::string& prefix : GetPromoSettings().storePrefixes) {
    if (StartsWith(url, prefix)) return true;
  }
  return false;
}

bool FreemiumXPN::ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                                  kovo::host::WebNavigationType type) {
  kovo::host::LogFormat("should start loading with:%s", request.url.c_str());
  // Restarted for each navigation, so the limit applies to one load and not to the whole visit.
  m_timer.Start(kPageTimeoutMs);
  // A clicked link is cancelled and loaded again with nothing but its address. Only loads reported
  // with another type reach the store, play and exit tests below.
  if (type == kovo::host::WebNavigationType::LinkClicked) {
    kovo::host::WebRequest fresh;
    fresh.url = request.url;
    view.LoadRequest(fresh);
    return false;
  }
  if (IsStoreLink(request.url)) {
    // A cancelled load will not finish, so the timer must stop here or it would close the page,
    // which stays open behind the store.
    m_timer.Stop();
    kovo::host::OpenSystemUrl(request.url);
    return false;
  }
  if (StartsWith(request.url, kPlayPrefix)) {
    m_timer.Stop();
    // The 5 is the length of "play:", so "play:abc" opens "abc". Both must change together.
    kovo::host::OpenSystemUrl(request.url.substr(5));
    return false;
  }
  if (StartsWith(request.url, kExitPrefix)) {
    m_timer.Stop();
    quitXPNFreemium();
    return true;
  }
  return true;
}

void FreemiumXPN::DidFinishLoad(kovo::host::WebView&) { m_timer.Stop(); }

void FreemiumXPN::DidFailLoad(kovo::host::WebView&, const std::string& domain, int code,
                              const std::string& description) {
  // The timer decides what a failure means.
  kovo::host::LogFormat("Error:%s (%s %d)", description.c_str(), domain.c_str(), code);
}

void FreemiumXPN::Update() {
  // A closed view is destroyed here and not in quitXPNFreemium, which can run inside that view's
  // own callback. Update must therefore not be called from a view callback.
  m_retiredView.reset();
  if (m_isInFreemiumXPN && m_timer.Fire()) {
    ShowNoConnectionAlert(m_languageIndex);
    quitXPNFreemium();
  }
}

void FreemiumXPN::quitXPNFreemium() {
  // Makes a second close harmless: no repeated reward check and no second callback.
  if (!m_isInFreemiumXPN) return;
  m_urlAddressXPNFreemium.clear();
  m_gameVersion.clear();
  if (m_webView) {
    m_webView->StopLoading();
    // Detached because the view outlives the close until the next Update and must not report to
    // this page any more.
    m_webView->SetDelegate(nullptr);
    m_retiredView = std::move(m_webView);
  }
  CheckFreeCashReward("vexmoor");
  m_timer.Stop();
  // Cleared before the callback, so a callback that opens the page again is not turned away.
  m_isInFreemiumXPN = false;
  if (m_stateCallback != nullptr) m_stateCallback(0);
}

void FreemiumXPN::openRedirectLinkWithType(int kind, int languageIndex, const std::string& gameVersion,
                                           const std::string& ctgSource) {
  const PromoDevice device = ReadPromoDevice();
  std::string query;
  // The product to buy is the game's own: no caller names another.
  if (!BuildRedirectQuery(kind, device, languageIndex, gameVersion, device.productCode, ctgSource, &query)) return;
  std::string text;
  if (!EncryptAndEncode(GetPromoSettings().linkKey, query, &text)) {
    kovo::host::LogLine("FreemiumXPN: no link key, no redirect");
    return;
  }
  PromoRequest request;
  request.url = GetPromoSettings().serverBase + "/redir/?data=" + text + "&enc=2&pp=1";
  request.timeoutSeconds = kRedirectTimeoutSeconds;
  kovo::host::LogFormat("redirect link: %s", request.url.c_str());
  // Only the latest redirect may open an address, so an earlier one still in flight is cancelled.
  if (m_redirectConnection != 0) PromoConnection::Cancel(m_redirectConnection);
  m_redirectConnection = PromoConnection::Start(request, [this, languageIndex, url = request.url](const PromoResponse& response) {
    m_redirectConnection = 0;
    if (response.failed) {
      ShowNoConnectionAlert(languageIndex);
      kovo::host::LogFormat("Connection failed! Error - %d %s", response.error, url.c_str());
      return;
    }
    // The body of the answer is itself the address to open and is passed on unchanged.
    kovo::host::OpenSystemUrl(response.data);
  });
}

}  // namespace promo
