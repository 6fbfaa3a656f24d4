/*
 * Shows web pages over the game and exchanges news counts with the promotion server. The show
 * methods set a category, build a request and pass it to Open, which embeds a view or hands over
 * to the system browser. View callbacks then drive the page timer, the loading state and the
 * special links, and quitIGB undoes the whole state. News requests run beside the page, with one
 * connection for checking and one for reporting, and closing the news page starts a report. Update
 * must run regularly, since it frees closed views and acts on the timeout.
 */
#include "promo/in_game_browser.h"

#include <sys/stat.h>

#include <json/json.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/stream/atomic_file_stream.h"
#include "libs/zkwebtools/json.h"
#include "promo/bridge.h"
#include "promo/free_cash.h"
#include "promo/language.h"
#include "promo/link_encoding.h"
#include "promo/page_texts.h"
#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "host/atomic_write.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {

constexpr int kMaxJsonNesting = 16;
constexpr int kNewsTimeoutSeconds = 15;

// The casts to unsigned char matter: toupper is undefined for negative char values, which bytes
// above 127 can be.
bool SameNoCase(const std::string& a, const char* b) {
  size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Works on one source character at a time, so the ampersands it adds are not escaped again. Both
// quote signs are covered because the results go inside quoted attributes.
std::string HtmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// A JSON integer of 0 or more within 32 bits (a number or a decimal text); false otherwise.
bool ReadCount(const Json::Value& value, int64_t* out) {
  if (value.isString()) {
    const std::string text = value.asString();
    // Ten digits reach at most 9999999999, which fits int64_t, so the sum below cannot overflow. A
    // text such as "2147483648" passes here and is refused by the INT32_MAX test. On failure the
    // output stays untouched.
    if (text.empty() || text.size() > 10) return false;
    int64_t number = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + (c - '0');
    }
    if (number > INT32_MAX) return false;
    *out = number;
    return true;
  }
  // isIntegral also accepts a real number without a fraction, such as 3.0. The isInt64 test must
  // come before asInt64, which fails on values out of range.
  if (value.isIntegral() && value.isInt64() && value.asInt64() >= 0 && value.asInt64() <= INT32_MAX) {
    *out = value.asInt64();
    return true;
  }
  return false;
}

}  // namespace

InGameBrowser& InGameBrowser::sharedInGameBrowser() {
  static InGameBrowser browser;
  return browser;
}

// Reads languageIndex, accounts and m_banType at the time of the call, so these must be set
// beforehand. The news requests send this same body.
bool InGameBrowser::getIGBLink(std::string* body) const {
  std::string query = BuildBrowserQuery(ReadPromoDevice(), languageIndex, accounts, m_banType);
  kovo::host::LogFormat("%s\n", query.c_str());
  return MakeEncryptedEnvelope(GetPromoSettings().linkKey, query, body);
}

bool InGameBrowser::getForumLink(std::string* link) const {
  std::string envelope;
  if (!MakeEncryptedEnvelope(GetPromoSettings().linkKey, BuildForumQuery(ReadPromoDevice(), languageIndex), &envelope)) {
    return false;
  }
  *link = GetPromoSettings().secureServerBase + "/redir/?" + envelope;
  return true;
}

void InGameBrowser::showCustomerCare() {
  category = "SUPPORT";
  show();
}

void InGameBrowser::showNews() {
  category = "NEWS";
  show();
}

// The ban type has to be stored before show() builds the body from it. It stays set until quitIGB
// puts it back to -1.
void InGameBrowser::showCustomerCareWithBANType(int banType) {
  category = "BANNED";
  m_banType = banType;
  show();
}

// Does nothing while a page is open. A category that matches none of the three names, an empty one
// included, posts the same body to baseLink.
void InGameBrowser::show() {
  if (m_isInIGBrowser) return;
  kovo::host::WebRequest request;
  request.post = true;
  if (!getIGBLink(&request.body)) {
    kovo::host::LogLine("in-game browser: no link key, the page stays closed");
    return;
  }
  const std::string& base = GetPromoSettings().serverBase;
  if (SameNoCase(category, "SUPPORT")) {
    request.url = base + "/redir/ingamebrowser.php?ctg=SUPPORT";
  } else if (SameNoCase(category, "BANNED")) {
    request.url = base + "/redir/ingamebrowser.php?ctg=BANNED";
  } else if (SameNoCase(category, "NEWS")) {
    request.url = base + "/redir/ingamenews.php?action=displayNews";
  } else {
    request.url = baseLink;
  }
  Open(request);
}

void InGameBrowser::showForum() {
  std::string link;
  if (!getForumLink(&link)) {
    kovo::host::LogLine("in-game browser: no link key, no forum link");
    return;
  }
  openCustomLink(link);
}

void InGameBrowser::openCustomLink(const std::string& link) {
  if (m_isInIGBrowser) return;
  kovo::host::WebRequest request;
  request.url = link;
  Open(request);
}

// The name is fixed, so each new form replaces the last one instead of piling up files.
std::string InGameBrowser::PostFormFile() const {
  std::string caches = GetCachesPath();
  if (!caches.empty() && caches.back() != '/') caches += '/';
  return caches + "ingamebrowser_post.html";
}

// Turns each name=value pair of the body into a hidden input: "data=X&enc=2" gives two inputs,
// data with X and enc with 2.
bool InGameBrowser::OpenPostInSystemBrowser(const kovo::host::WebRequest& request) const {
  // A page that sends the POST body itself once the system browser loads it.
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>"
                     "<body onload=\"document.forms[0].submit()\">\n<form method=\"post\" action=\"" +
                     HtmlEscape(request.url) + "\">\n";
  size_t start = 0;
  // With start equal to the size, as for an empty body or one ending in an ampersand, the field is
  // empty and skipped, and start then passes the size and ends the loop.
  while (start <= request.body.size()) {
    size_t end = request.body.find('&', start);
    if (end == std::string::npos) end = request.body.size();
    const std::string field = request.body.substr(start, end - start);
    const size_t equals = field.find('=');
    if (!field.empty()) {
      // Without an equals sign, substr(0, npos) takes the whole field as the name and the value is
      // empty. Only the first equals sign splits, so later ones stay in the value.
      page += "<input type=\"hidden\" name=\"" + HtmlEscape(field.substr(0, equals)) + "\" value=\"" +
              HtmlEscape(equals == std::string::npos ? std::string() : field.substr(equals + 1)) + "\">\n";
    }
    start = end + 1;
  }
  // Where scripts are off, the onload submit does not run and this button lets the player send the
  // form.
  page += "<noscript><input type=\"submit\" value=\"OK\"></noscript>\n</form></body></html>\n";
  const std::string path = PostFormFile();
  kovo::host::AtomicWriteError failure;
  if (!kovo::host::WriteFileAtomically(path.c_str(), page.data(), page.size(), &failure)) {
    kovo::host::LogFormat("in-game browser: the page form could not be written (%s, %d)", failure.step,
                          failure.error);
    return false;
  }
  return kovo::host::OpenSystemFile(path);
}

// Chooses between three ways: an embedded view for either kind of request, the system browser for
// a plain link, and a self-posting form for a POST that cannot be embedded.
void InGameBrowser::Open(const kovo::host::WebRequest& request) {
  std::unique_ptr<kovo::host::WebView> view = MakeWebView();
  if (!view->IsEmbedded() && !request.post) {
    // A plain link needs no page of ours: the system browser shows it.
    kovo::host::OpenSystemUrl(request.url);
    return;
  }
  if (!view->IsEmbedded()) {
    // No page can be drawn over the game: the system browser gets the page as a form that posts
    // itself, and the browser closes at once (its closing steps run; no timer, no alert).
    kovo::host::LogFormat("url = %s", request.url.c_str());
    if (!OpenPostInSystemBrowser(request)) kovo::host::LogLine("in-game browser: the page cannot be shown");
    // quitIGB returns at once unless this flag is set, so it is raised just to let the closing
    // steps run.
    m_isInIGBrowser = true;
    quitIGB();
    return;
  }
  // The view and the flag must be in place before orientationChanged, which otherwise returns
  // without a layout. The delegate is set before the load so that the first callbacks reach this
  // object.
  m_webView = std::move(view);
  m_isInIGBrowser = true;
  m_backEnabled = m_forwardEnabled = false;
  m_loading = false;
  m_container.attached = m_navigationBar.attached = m_toolbar.attached = true;
  kovo::host::LogFormat("url = %s", request.url.c_str());
  m_webView->SetDelegate(this);
  orientationChanged();
  m_webView->LoadRequest(request);
}

void InGameBrowser::orientationChanged() {
  if (!m_isInIGBrowser || !m_webView) return;
  PromoDevice device = ReadPromoDevice();
  float width = static_cast<float>(device.screenWidth);
  float height = static_cast<float>(device.screenHeight);
  int orientation = GetBannerOrientation();
  bool landscape = orientation == 3 || orientation == 4;
  // The device size is taken as upright, so the sides are exchanged for orientations 3 and 4.
  if (landscape) std::swap(width, height);
  // Tablets use 44 points for the bar in both orientations, phones 32.
  const float bar = IsTablet() ? 44.0f : 32.0f;
  kovo::host::WebViewLayout layout;
  layout.y = bar;
  layout.width = width;
  // The page gets what the two bars leave. A 320 by 480 phone on its side has height 320, so the
  // page is 320 - 32 - 44 = 244 points high, starting at 32. The 44 must agree with
  // kToolbarHeight.
  layout.height = height - bar - 44.0f;
  layout.bounces = false;
  m_webView->SetLayout(layout);
  m_navigationBar.SetFrame(0, 0, width, bar);
  m_toolbar.SetFrame(0, height - kToolbarHeight, width, kToolbarHeight);
  // The container turns with the status bar about the screen's centre.
  constexpr float kPi = 3.1415927f;
  // The starting value is the quarter turn for orientation 3; the tests below replace it for 1, 2
  // and 4.
  float angle = kPi / 2;
  if (orientation == 1) angle = 0;
  if (orientation == 2) angle = kPi;
  if (orientation == 4) angle = -kPi / 2;
  const float screenWidth = static_cast<float>(device.screenWidth);
  const float screenHeight = static_cast<float>(device.screenHeight);
  m_container.SetFrame(0, 0, screenWidth, screenHeight);
  // The bounds use the turned size while the centre stays that of the upright screen. A 480 by 320
  // box centred on (160, 240) and turned a quarter covers a 320 by 480 screen exactly.
  m_container.SetBounds(width, height);
  m_container.SetCentre(screenWidth / 2, screenHeight / 2);
  m_container.transform = angle == 0 ? kovo::host::AffineTransform() : kovo::host::AffineTransform::Rotation(angle);
}

// Empty while the browser is closed. The last item follows m_loading, so the list has to be
// fetched again when loading starts or ends.
std::vector<InGameBrowser::ToolbarItem> InGameBrowser::GetToolbarItems() const {
  if (!m_isInIGBrowser) return {};
  return {ToolbarItem::kBack, ToolbarItem::kFixedSpace, ToolbarItem::kForward, ToolbarItem::kFlexibleSpace,
          m_loading ? ToolbarItem::kLoading : ToolbarItem::kReload};
}

// Returning false cancels the navigation in the view. Each path that cancels also stops the timer
// started here, so the timeout covers only loads that go ahead.
bool InGameBrowser::ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                                    kovo::host::WebNavigationType type) {
  kovo::host::LogFormat("should start loading with:%s", request.url.c_str());
  m_timer.Start(kPageTimeoutMs);
  // A clicked link is loaded again as a plain request carrying just its address. This test comes
  // first, so a clicked store, "play:" or "exit:" link is not examined in this call.
  if (type == kovo::host::WebNavigationType::LinkClicked) {
    kovo::host::WebRequest fresh;
    fresh.url = request.url;
    view.LoadRequest(fresh);
    m_timer.Stop();
    return false;
  }
  for (const std::string& prefix : GetPromoSettings().storePrefixes) {
    if (StartsWith(request.url, prefix.c_str())) {
      m_timer.Stop();
      kovo::host::OpenSystemUrl(request.url);
      return false;
    }
  }
  if (StartsWith(request.url, "play:")) {
    m_timer.Stop();
    // Drops the five characters of "play:" and passes on the rest: "play:abc" opens "abc".
    kovo::host::OpenSystemUrl(request.url.substr(5));
    return false;
  }
  if (StartsWith(request.url, "exit:")) {
    m_timer.Stop();
    // This runs inside the view's own callback; quitIGB keeps the view alive in m_retiredView, so
    // it is not destroyed while still executing.
    quitIGB();
    return false;
  }
  return true;
}

void InGameBrowser::DidStartLoad(kovo::host::WebView&) { m_loading = true; }

void InGameBrowser::DidFinishLoad(kovo::host::WebView&) {
  m_timer.Stop();
  m_loading = false;
  checkNavigationStatus();
}

// Unlike DidFinishLoad, this leaves the timer running, so Update can still show the alert and
// close the browser after a failed load.
void InGameBrowser::DidFailLoad(kovo::host::WebView&, const std::string& domain, int code,
                                const std::string& description) {
  kovo::host::LogFormat("Error:%s (%s %d)", description.c_str(), domain.c_str(), code);
  m_loading = false;
  checkNavigationStatus();
}

// Without a view both flags become false, which makes it callable at any time.
void InGameBrowser::checkNavigationStatus() {
  m_backEnabled = m_webView && m_webView->CanGoBack();
  m_forwardEnabled = m_webView && m_webView->CanGoForward();
}

void InGameBrowser::reload() {
  if (m_webView) m_webView->Reload();
}

void InGameBrowser::goBack() {
  if (m_webView && m_webView->CanGoBack()) {
    m_webView->GoBack();
    checkNavigationStatus();
  }
}

void InGameBrowser::goForward() {
  if (m_webView && m_webView->CanGoForward()) {
    m_webView->GoForward();
    checkNavigationStatus();
  }
}

// Frees the view retired since the last call, outside that view's callbacks. A view retired by the
// timeout below waits for the next call.
void InGameBrowser::Update() {
  m_retiredView.reset();
  if (m_isInIGBrowser && m_timer.Fire()) {
    ShowNoConnectionAlert(languageIndex);
    quitIGB();
  }
}

// The order matters: the category is compared before it is cleared, and the news report builds its
// body before the ban type is reset. The flag at the top makes a second call harmless.
void InGameBrowser::quitIGB() {
  if (!m_isInIGBrowser) return;
  if (SameNoCase(category, "NEWS")) refreshUnreadNewsNumberInternal();
  category.clear();
  m_banType = -1;
  if (m_webView) {
    m_webView->StopLoading();
    // The delegate is removed before the view is parked, so a retired view no longer calls back
    // into a closed browser.
    m_webView->SetDelegate(nullptr);
    m_retiredView = std::move(m_webView);
  }
  m_timer.Stop();
  m_container.attached = m_navigationBar.attached = m_toolbar.attached = false;
  m_loading = false;
  m_isInIGBrowser = false;
  CheckFreeCashReward("vexmoor");
}

// Depends on the current languageIndex, so changing it switches to another file with its own last
// index.
std::string InGameBrowser::LastNewsIndexFile() const {
  std::string caches = GetCachesPath();
  if (!caches.empty() && caches.back() != '/') caches += '/';
  return caches + "lastnewsindex/LNI_" + ReadPromoDevice().country + "_" + PromotionLanguageCode(languageIndex) + ".txt";
}

// A missing file, text that is no number, and a value below 0 or above INT32_MAX all read as 0.
int InGameBrowser::getLastNewsIndex() const {
  std::ifstream in(LastNewsIndexFile());
  long long value = 0;
  if (!(in >> value) || value < 0 || value > INT32_MAX) return 0;
  return static_cast<int>(value);
}

void InGameBrowser::saveLastNewsIndex(int64_t index) const {
  std::string caches = GetCachesPath();
  if (!caches.empty() && caches.back() != '/') caches += '/';
  // The result is ignored because the folder usually exists already; if it could not be made,
  // opening the file below fails and is logged.
  mkdir((caches + "lastnewsindex").c_str(), 0700);
  const std::string text = std::to_string(index);
  kovo::stream::AtomicFileStream stream(LastNewsIndexFile().c_str(), kovo::stream::AtomicFileStream::kModeWrite,
                                        kovo::stream::AtomicFileStream::kPathAsGiven);
  // Write is tried only after Open succeeds. Either failure leads to Discard rather than Close,
  // and the method returns without reporting to the caller.
  if (stream.Open() == 0 || stream.Write(text.data(), static_cast<uint32_t>(text.size())) < 0) {
    stream.Discard();
    kovo::host::LogFormat("in-game browser: %s could not be written", LastNewsIndexFile().c_str());
    return;
  }
  stream.Close();
}

bool InGameBrowser::ParseNewsAnswer(const std::string& data, const char* field, int64_t* value) {
  Json::Value root;
  // The object test must precede the lookups by name, which JsonCpp does not allow on arrays or
  // plain values. The nesting limit bounds how deep the parser goes.
  if (!zkwebtools::ParseJsonText(data.data(), data.data() + data.size(), &root, kMaxJsonNesting) || !root.isObject()) {
    kovo::host::LogLine("error parsing json: the news answer is no JSON object");
    return false;
  }
  if (!root["success"].isBool() || !root["success"].asBool()) {
    kovo::host::LogFormat("error getting news number: %s",
                          root["message"].isString() ? root["message"].asCString() : "");
    return false;
  }
  // A missing field reads as a null value, which ReadCount refuses, so it ends in the same log
  // line as a negative or too large number.
  if (!ReadCount(root[field], value)) {
    kovo::host::LogFormat("error getting news number: no %s of 0 or more within 32 bits", field);
    return false;
  }
  return true;
}

void InGameBrowser::refreshUnreadNewsNumber() { StartNewsRequest(false); }
void InGameBrowser::refreshUnreadNewsNumberInternal() { StartNewsRequest(true); }

// Sends either a check or a report. Each has its own connection number, with 0 meaning idle, so
// the two may overlap but a second request of the same kind is dropped.
void InGameBrowser::StartNewsRequest(bool save) {
  int& connection = save ? m_saveConnection : m_checkConnection;
  if (connection != 0) {
    kovo::host::LogLine(" refreshing news number in progress...");
    return;
  }
  // Without the promotion server and its link key there is no news to ask for: an offline game
  // says so only in its working detail.
  if (GetPromoSettings().linkKey.empty() || GetPromoSettings().serverBase.empty()) {
    kovo::host::LogDebug("in-game browser: no promotion server or link key named, no news request");
    return;
  }
  // With nothing stored this is 0, and the address then ends in "last-id=0".
  const int lastIndex = getLastNewsIndex();
  PromoRequest request;
  if (!getIGBLink(&request.body)) {
    kovo::host::LogLine("in-game browser: no link key, no news request");
    return;
  }
  request.url = GetPromoSettings().serverBase + "/redir/ingamenews.php?action=" + (save ? "saveNews" : "checkNews") +
                "&last-id=" + std::to_string(lastIndex);
  request.post = true;
  request.timeoutSeconds = kNewsTimeoutSeconds;
  kovo::host::LogFormat("urlString = %s", request.url.c_str());
  // Capturing this is fine because the browser is a static object that lasts until the program
  // ends. The number is cleared first, so an early return below does not block later requests.
  connection = PromoConnection::Start(request, [this, save](const PromoResponse& response) {
    (save ? m_saveConnection : m_checkConnection) = 0;
    if (response.failed) {
      kovo::host::LogFormat("connection did failed with error:%d", response.error);
      return;
    }
    int64_t number = 0;
    // A refused answer leaves the old count and the stored index alone, and the game is not
    // called.
    if (!ParseNewsAnswer(response.data, save ? "current-id" : "unread", &number)) return;
    if (!save) {
      m_unreadNewsNumber = static_cast<int>(number);
    } else {
      // A report stores the server's current id, which later requests send as last-id, and sets
      // the unread count to 0 without asking again.
      m_lastUnreadNewsIndex = number;
      saveLastNewsIndex(number);
      m_unreadNewsNumber = 0;
    }
    if (m_unreadNewsChangedCallback != nullptr) m_unreadNewsChangedCallback(m_unreadNewsNumber);
  });
}

}  // namespace promo
