/*
 * Shows a promotion page in a web view over the game and turns the page's addresses into game
 * actions. showOnView stores the request, builds an encrypted link, lays the view out and starts
 * the load; the container is attached only when DidFinishLoad arrives. ShouldStartLoad then sees
 * each navigation and either lets it pass or cancels it and acts on its prefix. Closing goes
 * through quitInterstitial, which resets the state before it tells the delegate.
 * m_isInInterstitial marks an open page from the start of loading, m_isOnScreen only from its
 * first finished load.
 */
#include "promo/vexmoor_interstitial.h"

#include <cstring>

#include "promo/bridge.h"
#include "promo/game_online_link.h"
#include "promo/link_encoding.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {

constexpr size_t kMaxGameCommandBytes = 256;
constexpr float kQuarterTurn = 1.5707964f;

constexpr const char* kLanguageCodes[16] = {"EN", "FR", "DE", "IT", "SP", "JP", "KR", "CN",
                                            "BR", "RU", "TR", "AR", "TH", "ID", "VI", "ZT"};

constexpr char kQueryTemplate[] =
    "from=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&d=DEVICE&f=FIRMWARE&game_ver=VERSION&ver=1.0.0"
    "&width=DVC_PIXEL_WIDTH&height=DVC_PIXEL_HEIGHT&idfa=D_IDFA&idfv=D_IDFV";

// Types 1 to 3 have their own page; 0 and any unlisted number fall back to the plain interstitial,
// so no type is refused. The trailing '?' lets the envelope follow directly.
const char* PagePath(int type) {
  switch (type) {
    case 1: return "/redir/freecash/ro_view.php?";
    case 2: return "/redir/freecash/rv_view.php?";
    case 3: return "/redir/freecash/cinema_view.php?";
    default: return "/redir/ads/interstitial_view.php?";
  }
}

// With a start position of 0, rfind can match only at the beginning, so the rest of a long address
// is not searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Walks the text one UTF-8 sequence at a time and refuses it at the first bad byte. An empty
// command passes, since the loop never runs.
bool IsPassableGameCommand(const std::string& command) {
  if (command.size() > kMaxGameCommandBytes) return false;
  size_t i = 0;
  while (i < command.size()) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and would fail the control
    // character test below.
    const unsigned char c = static_cast<unsigned char>(command[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
    // is 14, so three; 0xF0 >> 3 is 30, so four. A stray continuation byte such as 0x80 matches
    // none and gives 0.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Checked before the inner loop, which would otherwise read past the end when the text stops
    // in mid-sequence.
    if (length == 0 || i + length > command.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(command[i + k]) & 0xC0) != 0x80) return false;
    }
    if (length == 2 && c < 0xC2) return false;  // overlong
    i += length;
  }
  return true;
}

void PassGameCommand(const std::string& command) {
  if (!IsPassableGameCommand(command)) {
    // Only the length is logged, so the refused bytes do not reach the log.
    kovo::host::LogFormat("a page command of %zu bytes was refused", command.size());
    return;
  }
  GetGameOnlineLink().HandleGameCommand(command.c_str());
}

bool IsStoreLink(const std::string& url) {
  for (const std::string& prefix : GetPromoSettings().storePrefixes) {
    // An empty prefix would match every address and send each page to the system, so it is
    // skipped.
    if (!prefix.empty() && StartsWith(url, prefix.c_str())) return true;
  }
  return false;
}

VexmoorInterstitial& VexmoorInterstitial::sharedVexmoorInterstitial() {
  static VexmoorInterstitial instance;
  return instance;
}

// Runs at the first call of sharedVexmoorInterstitial. If the bridge has no host by then, both
// sizes stay 0 until SetScreenSize is called.
VexmoorInterstitial::VexmoorInterstitial() {
  if (kovo::host::Host* host = GetBridgeHost()) {
    int width = 0;
    int height = 0;
    host->GetScreenSize(&width, &height);
    m_screenWidth = static_cast<float>(width);
    m_screenHeight = static_cast<float>(height);
  }
}

// A call while an interstitial is open is ignored, whatever its arguments. The game code, version,
// language and type must be stored before getInterstitialLink, which reads them from the members.
void VexmoorInterstitial::showOnView(int languageIndex, const std::string& gameCode, const std::string& gameVersion,
                                     int type) {
  if (m_isInInterstitial) return;
  m_gameVersion = gameVersion.empty() ? "x.x.x" : gameVersion;
  m_gameCode = gameCode.empty() ? "XXXX" : gameCode;
  m_languageIndex = languageIndex;
  m_type = type;
  m_container = kovo::host::PlainView();
  m_webView = MakeWebView();
  getInterstitialLink();
  kovo::host::WebViewLayout layout;
  layout.opaque = false;
  layout.inlineMedia = true;
  m_webView->SetLayout(layout);
  m_webView->SetDelegate(this);
  // Must be set before orientationChanged, which returns at once while no interstitial is open and
  // would leave the view without a size.
  m_isInInterstitial = true;
  orientationChanged();
  kovo::host::WebRequest request;
  request.url = m_urlAddressInterstitial;
  m_webView->LoadRequest(request);
}

// Builds the address from the members that showOnView filled, so it gives a meaningful link only
// after them.
void VexmoorInterstitial::getInterstitialLink() {
  PromoDevice device = ReadPromoDevice();
  // An index outside 0 to 15 becomes English: 5 gives "JP", while -1 and 16 both give "EN".
  const char* language = kLanguageCodes[m_languageIndex >= 0 && m_languageIndex < 16 ? m_languageIndex : 0];
  std::string query = FillTemplate(kQueryTemplate, {
                                                       {"VERSION", m_gameVersion},
                                                       {"FROM", m_gameCode},
                                                       {"LANG", language},
                                                       {"COUNTRY", device.country},
                                                       {"DEVICE", device.model},
                                                       {"FIRMWARE", device.firmware},
                                                       {"UDIDPHONE", device.macAddress},
                                                       {"DVC_PIXEL_WIDTH", std::to_string(static_cast<int>(m_screenWidth))},
                                                       {"DVC_PIXEL_HEIGHT", std::to_string(static_cast<int>(m_screenHeight))},
                                                       {"D_IDFA", device.idfa},
                                                       {"D_IDFV", device.idfv},
                                                   });
  kovo::host::LogFormat("%s", query.c_str());
  std::string envelope;
  if (!MakeEncryptedEnvelope(GetPromoSettings().linkKey, query, &envelope)) {
    // Clearing keeps the address of an earlier interstitial from being taken for this one.
    m_urlAddressInterstitial.clear();
    return;
  }
  m_urlAddressInterstitial = GetPromoSettings().serverBase + PagePath(m_type) + envelope;
}

// The page is landscape on a portrait screen, so width and height are swapped and the container is
// turned a quarter. On a 320 by 480 screen the view is 480 by 320; centred on (160, 240) and
// turned, it covers the screen exactly.
void VexmoorInterstitial::orientationChanged() {
  if (!m_isInInterstitial) return;
  if (m_webView != nullptr) {
    // Starting from the current layout keeps the opaque and inlineMedia settings made in
    // showOnView.
    kovo::host::WebViewLayout layout = m_webView->GetLayout();
    layout.x = 0;
    layout.y = 0;
    layout.width = m_screenHeight;
    layout.height = m_screenWidth;
    m_webView->SetLayout(layout);
  }
  m_container.transform = kovo::host::AffineTransform::Rotation(GetStatusBarOrientation() == 4 ? -kQuarterTurn
                                                                                               : kQuarterTurn);
  m_container.SetCentre(m_screenWidth / 2, m_screenHeight / 2);
  m_container.SetBounds(m_screenHeight, m_screenWidth);
}

bool VexmoorInterstitial::ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                                          kovo::host::WebNavigationType type) {
  const std::string& url = request.url;
  kovo::host::LogFormat("should start:%s", url.c_str());
  // A tapped link is cancelled and loaded again as a new request. The prefixes below are therefore
  // matched only for navigations that are not clicks.
  if (type == kovo::host::WebNavigationType::LinkClicked) {
    kovo::host::WebRequest fresh;
    fresh.url = url;
    view.LoadRequest(fresh);
    return false;
  }
  if (IsStoreLink(url)) {
    // Leaving for the store closes the page with shouldCheckReward false, as "link:" does; the
    // other closing commands pass true.
    kovo::host::OpenSystemUrl(url);
    quitInterstitial(false);
    return false;
  }
  if (StartsWith(url, "link:")) {
    kovo::host::OpenSystemUrl(url.substr(5));
    quitInterstitial(false);
    return false;
  }
  // The one command that leaves the interstitial open: the address goes to the system and the page
  // stays.
  if (StartsWith(url, "play:")) {
    kovo::host::OpenSystemUrl(url.substr(5));
    return false;
  }
  if (StartsWith(url, "exit:")) {
    quitInterstitial(true);
    return false;
  }
  if (StartsWith(url, "unavailable:")) {
    // The type is copied first because quitInterstitial calls the delegate, which may open another
    // interstitial and so change m_type.
    const int type = m_type;
    quitInterstitial(true);
    if (m_delegate != nullptr) m_delegate->VexmoorInterstitialDidFailToLoad(type);
    return false;
  }
  if (StartsWith(url, "goto:")) {
    // The page is closed before the command runs, so the handler finds no interstitial open unless
    // the delegate has just started a new one.
    quitInterstitial(true);
    PassGameCommand(url.substr(5));
    return false;
  }
  return true;
}

void VexmoorInterstitial::DidFinishLoad(kovo::host::WebView&) {
  // Later loads inside the same page also end here; m_isOnScreen keeps them from being reported to
  // the delegate again.
  if (m_isOnScreen || !m_isInInterstitial) return;
  m_container.attached = true;
  m_isOnScreen = true;
  if (m_delegate != nullptr) m_delegate->VexmoorInterstitialDidFinishLoading(m_type);
}

void VexmoorInterstitial::DidFailLoad(kovo::host::WebView&, const std::string& domain, int code,
                                      const std::string& description) {
  // WebKit reports 102 when a load is interrupted by a policy decision, which is what returning
  // false from ShouldStartLoad causes. It is no failure of the page.
  if (code == 102 && domain == "WebKitErrorDomain") return;
  if (!m_isInInterstitial) return;
  const int type = m_type;
  quitInterstitial(true);
  kovo::host::LogFormat("Error:%s", description.c_str());
  if (m_delegate != nullptr) m_delegate->VexmoorInterstitialDidFailToLoad(type);
}

void VexmoorInterstitial::quitInterstitial(bool shouldCheckReward) {
  kovo::host::LogLine("Quit interstitial...");
  m_urlAddressInterstitial.clear();
  if (m_webView != nullptr) {
    m_webView->StopLoading();
    // Detached before the view is retired, so a late callback from it cannot act on a newer
    // interstitial.
    m_webView->SetDelegate(nullptr);
    // The view may be the one asking; it goes at the next frame.
    RetireWebView(std::move(m_webView));
  }
  m_container = kovo::host::PlainView();
  m_isInInterstitial = false;
  m_isOnScreen = false;
  // Called last, with both flags already down, so the delegate may call showOnView from here.
  // m_type is not reset and still names the page that closed.
  if (m_delegate != nullptr) m_delegate->VexmoorInterstitialEnded(m_type, shouldCheckReward);
}

// Scripts are dropped unless an interstitial is open, so the application state calls below can be
// made at any time.
void VexmoorInterstitial::RunScript(const char* script) {
  if (!m_isInInterstitial || m_webView == nullptr) return;
  m_webView->EvaluateScript(script);
}

void VexmoorInterstitial::appEnterBackgroundActive() { RunScript("onPauseActive();"); }
void VexmoorInterstitial::appEnterForegroundActive() { RunScript("onResumeActive();"); }
void VexmoorInterstitial::appEnterBackground() { RunScript("onPause();"); }
void VexmoorInterstitial::appEnterForeground() { RunScript("onResume();"); }

}  // namespace promo
