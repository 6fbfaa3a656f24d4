/*
 * Shows a promotion page over the game, either live from the server or from a cached file, and
 * fills that cache in the background. Each link carries a token made from the clock, and the page
 * must answer with a hash of that token and the link key: a live page is checked after loading, a
 * downloaded one before it is stored. Page commands, load errors and the timeout all close the
 * screen through quitWelcomeScreen. Update has to run each frame, because it fires the timeout and
 * frees the closed view. One download batch runs at a time, its entries found by their position in
 * m_downloads.
 */
#include "promo/welcome_screen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/stream/atomic_file_stream.h"
#include "libs/ostrum/source/crm_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "promo/bridge.h"
#include "promo/game_online_link.h"
#include "promo/in_game_browser.h"
#include "promo/language.h"
#include "promo/link_encoding.h"
#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {

constexpr char kLinkTemplate[] =
    "from=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&d=DEVICE&f=FIRMWARE&game_ver=VERSION&ver=1.0.0&tk=TOKEN"
    "&is_pau=USER_IS_PAU&idfa=D_IDFA&idfv=D_IDFV";
// Used in two ways: as text to search for in a downloaded page, and as a script expression that
// reads the value from a loaded one.
constexpr char kValidationName[] = "CntntVldtnIdntfr";
constexpr size_t kMaxIdLength = 64;

// Returns 32 lower-case hex digits. Validation compares these as plain text, so a page that
// carries the same hash in upper case does not match.
std::string Md5Lower(const std::string& text) {
  char hex[33] = {};
  zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex);
  std::string out(hex, 32);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A text shorter than the prefix is compared as it is and simply differs: "li" does not start with
// "link:".
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Returns true only if opening, writing and closing all succeed. HasFailed is asked after Close,
// so that an error while finishing the file counts too.
bool WriteAtomically(const std::string& path, const std::string& text) {
  kovo::stream::AtomicFileStream stream(path.c_str(), kovo::stream::AtomicFileStream::kModeWrite,
                                        kovo::stream::AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return false;
  if (stream.Write(text.data(), static_cast<uint32_t>(text.size())) < 0) {
    stream.Discard();
    return false;
  }
  stream.Close();
  return !stream.HasFailed();
}

// Drops one trailing slash, since the callers add their own: "/data/caches/" becomes
// "/data/caches", and "/ws_" follows.
std::string CachesFolder() {
  std::string folder = GetCachesPath();
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

WelcomeScreen& WelcomeScreen::sharedWelcomeScreen() {
  static WelcomeScreen screen;
  return screen;
}

// The id becomes part of a file name and of a link. With '/' and '.' refused it cannot point
// outside the caches folder, and with ',' refused it can be told apart in a list of ids.
bool WelcomeScreen::IsValidId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// Hashes the current time in seconds with six decimals, such as "1700000000.250000". Two calls
// within the same microsecond give the same token.
std::string WelcomeScreen::MakeToken() {
  double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  char text[64];
  std::snprintf(text, sizeof(text), "%f", seconds);
  return Md5Lower(text);
}

// The order matters: the hash is taken over the token followed by the link key, and the page's
// value has to be made the same way.
std::string WelcomeScreen::ValidationValue(const std::string& token) {
  return Md5Lower(token + GetPromoSettings().linkKey);
}

// Finds the quoted value after the name without running the page. From CntntVldtnIdntfr = "abc";
// the rest is cut to = "abc" and abc is returned. If the closing quote is missing, everything
// after the opening one is returned.
std::string WelcomeScreen::ReceivedValidationValue(const std::string& page) {
  size_t start = page.find(kValidationName);
  if (start == std::string::npos) return std::string();
  std::string rest = page.substr(start + std::strlen(kValidationName));
  // Cutting at the semicolon keeps a quote from a later statement from being taken for the value.
  // Without a semicolon the whole rest is kept.
  rest = rest.substr(0, rest.find(';'));
  size_t open = rest.find('"');
  if (open == std::string::npos) return std::string();
  size_t close = rest.find('"', open + 1);
  return rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// The id "spring" gives ws_spring_, the language code and .html. The tag file differs only in its
// ending, so page and tag are kept per id and language.
std::string WelcomeScreen::getFilePathForWSWithId(const std::string& id, int languageIndex) const {
  if (!IsValidId(id)) return std::string();
  return CachesFolder() + "/ws_" + id + "_" + PromotionLanguageCode(languageIndex) + ".html";
}

std::string WelcomeScreen::getETagFilePathForWSWithId(const std::string& id, int languageIndex) const {
  if (!IsValidId(id)) return std::string();
  return CachesFolder() + "/ws_" + id + "_" + PromotionLanguageCode(languageIndex) + ".tag";
}

// Language and game version come from the members, not from arguments, so callers must set them
// first. On failure the result is false and *link is left as it was.
bool WelcomeScreen::BuildLink(const std::string& id, const std::string& token, std::string* link) const {
  const PromoDevice device = ReadPromoDevice();
  std::string query = kLinkTemplate;
  // The placeholder must be in the query before FillTemplate runs, which then puts the id in its
  // place.
  if (!id.empty()) query += "&id=WELCOME_SCREEN_ID";
  query = FillTemplate(query, {
                                  {"WELCOME_SCREEN_ID", id, ValueSource::Outside},
                                  {"VERSION", m_gameVersion},
                                  {"FROM", device.productCode},
                                  {"LANG", PromotionLanguageCode(m_languageIndex)},
                                  {"COUNTRY", device.country},
                                  {"DEVICE", device.model},
                                  {"FIRMWARE", device.firmware},
                                  {"UDIDPHONE", device.macAddress},
                                  {"TOKEN", token},
                                  {"USER_IS_PAU", m_isPAU ? "1" : "0"},
                                  {"D_IDFA", device.idfa},
                                  {"D_IDFV", device.idfv},
                              });
  kovo::host::LogFormat("%s\n", query.c_str());
  std::string text;
  if (!EncryptAndEncode(GetPromoSettings().linkKey, query, &text)) return false;
  *link = GetPromoSettings().serverBase + "/redir/ads/splashscreen_view.php?data=" + text + "&enc=2&xpn_rev=1";
  return true;
}

// An empty id is accepted here and is just left out of the link; showLocalOnView needs one,
// because it names the cached file. A call while a screen is open does nothing.
void WelcomeScreen::showOnView(int languageIndex, const std::string& gameVersion, const std::string& id) {
  if (m_isInWelcomeScreen) return;
  if (!id.empty() && !IsValidId(id)) {
    kovo::host::LogFormat("welcome screen: id refused (%zu characters)", id.size());
    return;
  }
  m_isLocalWS = false;
  m_isOnScreen = false;
  m_gameVersion = gameVersion;
  m_welcomeScreenID = id;
  m_languageIndex = languageIndex;
  // Kept in the member because DidFinishLoad needs the same token to check the page.
  m_token = MakeToken();
  kovo::host::WebRequest request;
  // The link is built before the view is made, so a failure here leaves no screen open and nothing
  // to undo.
  if (!BuildLink(id, m_token, &request.url)) {
    kovo::host::LogLine("welcome screen: no link key, nothing is shown");
    return;
  }
  m_webView = MakeWebView();
  m_webView->SetDelegate(this);
  // orientationChanged does nothing until this flag is set and the view exists, so both must come
  // before it.
  m_isInWelcomeScreen = true;
  orientationChanged();
  m_webView->LoadRequest(request);
}

// Shows the page only if it is already cached; otherwise it asks for the download and returns with
// no screen open. If another batch is running, that request is dropped, and the caller has to ask
// again later.
void WelcomeScreen::showLocalOnView(int languageIndex, const std::string& gameVersion, const std::string& id) {
  if (m_isInWelcomeScreen) return;
  if (!IsValidId(id)) {
    kovo::host::LogFormat("welcome screen: id refused (%zu characters)", id.size());
    return;
  }
  m_isLocalWS = true;
  m_isOnScreen = false;
  m_gameVersion = gameVersion;
  m_welcomeScreenID = id;
  m_languageIndex = languageIndex;
  if (!isWSReadyForId(id, languageIndex)) {
    // The download completes in the background for a later call.
    downloadWSWithIdArrayString(id, languageIndex, gameVersion);
    m_welcomeScreenID.clear();
    return;
  }
  m_webView = MakeWebView();
  m_webView->SetDelegate(this);
  m_isInWelcomeScreen = true;
  orientationChanged();
  // No token is needed here, as the page was checked before it was written to the cache.
  m_webView->LoadFileUrl(getFilePathForWSWithId(id, languageIndex));
}

bool WelcomeScreen::ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                                    kovo::host::WebNavigationType type) {
  const std::string& url = request.url;
  kovo::host::LogFormat("should start:%s", url.c_str());
  // Every navigation starts the 15 second limit anew, so it applies to each step of a redirect
  // chain and not to the whole chain. DidFinishLoad and quitWelcomeScreen stop it.
  m_timer.Start(kLoadTimeoutMs);
  // A tapped link is cancelled and loaded again as a new request; the commands below are matched
  // only for navigations that are not clicks.
  if (type == kovo::host::WebNavigationType::LinkClicked) {
    kovo::host::WebRequest fresh;
    fresh.url = url;
    view.LoadRequest(fresh);
    return false;
  }
  bool store = false;
  for (const std::string& prefix : GetPromoSettings().storePrefixes) store = store || StartsWith(url, prefix);
  if (store) {
    kovo::host::OpenSystemUrl(url);
    // For a cached page the campaign manager gets the address first and then "quit", which
    // quitWelcomeScreen reports.
    if (m_isLocalWS) Report(url);
    quitWelcomeScreen();
    return false;
  }
  // Both prefixes are five characters long, so substr(5) leaves the bare address for either. Both
  // also close the screen.
  if (StartsWith(url, "link:") || StartsWith(url, "play:")) {
    if (StartsWith(url, "play:")) m_timer.Stop();
    kovo::host::OpenSystemUrl(url.substr(5));
    if (m_isLocalWS) Report(url);
    quitWelcomeScreen();
    return false;
  }
  if (StartsWith(url, "exit:")) {
    quitWelcomeScreen();
    return false;
  }
  if (StartsWith(url, "browser:")) {
    InGameBrowser& browser = InGameBrowser::sharedInGameBrowser();
    browser.gameVersion = m_gameVersion;
    browser.languageIndex = m_languageIndex;
    browser.baseLink = url.substr(8);
    browser.category.clear();
    // Closing only moves the view to m_retiredView, where it lives until the next Update. That is
    // why view can still be asked below whether it is embedded.
    quitWelcomeScreen();
    // Without an embedded view the link goes to the system browser.
    if (view.IsEmbedded()) {
      browser.show();
    } else {
      kovo::host::OpenSystemUrl(browser.baseLink);
    }
    return false;
  }
  if (StartsWith(url, "goto:")) {
    GetGameOnlineLink().HandleGameCommand(url.substr(5).c_str());
    if (m_isLocalWS) Report(url);
    // The game command handler thus gets the page's own command first and "quitWS" after it.
    quitWelcomeScreen();
    return false;
  }
  return true;
}

// A live page counts as on screen only once its script value matches the hash for m_token;
// otherwise the screen is closed. A cached page skips this, since m_token is not set for it.
void WelcomeScreen::DidFinishLoad(kovo::host::WebView& view) {
  m_timer.Stop();
  if (!m_isLocalWS && view.EvaluateScript(kValidationName) != ValidationValue(m_token)) {
    kovo::host::LogLine("invalid content");
    quitWelcomeScreen();
    return;
  }
  m_isOnScreen = true;
}

void WelcomeScreen::DidFailLoad(kovo::host::WebView&, const std::string& domain, int code,
                                const std::string& description) {
  // WebKit's code 102 means that a policy decision interrupted the load, as happens whenever
  // ShouldStartLoad returns false. Closing here would end the screen on each cancelled link.
  if (domain == "WebKitErrorDomain" && code == 102) return;
  quitWelcomeScreen();
  kovo::host::LogFormat("Error:%s (%s %d)", description.c_str(), domain.c_str(), code);
}

// Centres a page of fixed size, larger on tablets. In landscape (3 or 4) the portrait screen sizes
// trade places: on a 375 by 667 phone the 278 by 438 page gets x = (667 - 438) / 2 = 114.5, y =
// (375 - 278) / 2 = 48.5 and a size of 438 by 278.
void WelcomeScreen::orientationChanged() {
  if (!m_isInWelcomeScreen || !m_webView) return;
  constexpr float kPi = 3.14159265358979f;
  const PromoDevice device = ReadPromoDevice();
  const float width = static_cast<float>(device.screenWidth);
  const float height = static_cast<float>(device.screenHeight);
  const float pageWidth = IsTablet() ? 504.0f : 278.0f;
  const float pageHeight = IsTablet() ? 760.0f : 438.0f;
  const int statusBar = GetStatusBarOrientation();
  kovo::host::WebViewLayout layout = m_webView->GetLayout();
  const bool landscape = statusBar == 3 || statusBar == 4;
  layout.x = landscape ? (height - pageHeight) / 2 : (width - pageWidth) / 2;
  layout.y = landscape ? (width - pageWidth) / 2 : (height - pageHeight) / 2;
  layout.width = landscape ? pageHeight : pageWidth;
  layout.height = landscape ? pageWidth : pageHeight;
  m_webView->SetLayout(layout);
  // Only the angle is stored here; others read it through GetContainerRotation. Orientation 3 and
  // any unknown value share the default quarter turn.
  switch (statusBar) {
    case 1: m_containerRotation = 0; break;
    case 2: m_containerRotation = kPi; break;
    case 4: m_containerRotation = -kPi / 2; break;
    default: m_containerRotation = kPi / 2; break;
  }
}

void WelcomeScreen::Update() {
  // Freed before the timer is looked at, so a view closed by the timeout below still lives until
  // the next frame.
  m_retiredView.reset();
  if (m_isInWelcomeScreen && m_timer.Fire()) quitWelcomeScreen();
}

// A cached page's actions ("quit" or the link followed) go to the campaign manager, which reports
// the click of the pop-up it showed.
void WelcomeScreen::Report(const std::string& action) const {
  ostrum::CrmManager::GetInstance()->OnPopupClick(action.c_str());
}

void WelcomeScreen::quitWelcomeScreen() {
  // Several paths can ask to close the same screen; once it is closed, further calls report
  // nothing and send no command.
  if (!m_isInWelcomeScreen) return;
  kovo::host::LogLine("WelcomeScreen...");
  if (m_isLocalWS) Report("quit");
  GetGameOnlineLink().HandleGameCommand("quitWS");
  m_token.clear();
  m_welcomeScreenID.clear();
  if (m_webView) {
    m_webView->StopLoading();
    // Detached first, so the retired view can no longer call back into this object.
    m_webView->SetDelegate(nullptr);
    // This often runs inside a callback of that very view, so destroying it here would pull it
    // away from under its caller.
    m_retiredView = std::move(m_webView);
  }
  m_isOnScreen = false;
  m_isInWelcomeScreen = false;
  // ShouldStartLoad has just started the timer when a page command closes the screen, so it has to
  // be stopped here.
  m_timer.Stop();
}

// Starts one conditional request for each valid id. While a batch is running the call is ignored
// and its ids are not queued. A repeated id gets an entry for each time it appears.
void WelcomeScreen::downloadWSWithIdArrayString(const std::string& ids, int languageIndex,
                                                const std::string& gameVersion) {
  if (m_isDownloadingWelcomeScreens) return;
  std::vector<std::string> list;
  size_t start = 0;
  // start may equal the size once, so that the part after a last comma is looked at too: "a,b,"
  // gives a, b and an empty id, which is refused and logged. The next start lies past the end and
  // stops the loop.
  while (!ids.empty() && start <= ids.size()) {
    size_t end = ids.find(',', start);
    if (end == std::string::npos) end = ids.size();
    std::string id = ids.substr(start, end - start);
    if (IsValidId(id)) {
      list.push_back(id);
    } else {
      kovo::host::LogFormat("welcome screen: id refused (%zu characters)", id.size());
    }
    start = end + 1;
  }
  if (list.empty()) return;
  m_isDownloadingWelcomeScreens = true;
  m_gameVersion = gameVersion;
  m_downloadLanguage = languageIndex;
  const int shownLanguage = m_languageIndex;
  // BuildLink reads the language from this member, so it is lent to the batch and given back on
  // both ways out. A screen that is open keeps its own language that way.
  m_languageIndex = languageIndex;
  m_downloads.clear();
  m_remainingWSToDownload = static_cast<int>(list.size());
  std::vector<PromoRequest> requests;
  for (const std::string& id : list) {
    Download entry;
    entry.id = id;
    entry.token = MakeToken();
    PromoRequest request;
    request.maxBytes = kMaxPageBytes;
    if (!BuildLink(id, entry.token, &request.url)) {
      kovo::host::LogLine("welcome screen: no link key, nothing is downloaded");
      // One failed link drops the whole batch. No connection has been started yet, so clearing the
      // list and the flag is enough.
      m_downloads.clear();
      m_isDownloadingWelcomeScreens = false;
      m_languageIndex = shownLanguage;
      return;
    }
    const std::string tagPath = getETagFilePathForWSWithId(id, languageIndex);
    std::ifstream tagFile(tagPath);
    if (tagFile) {
      std::stringstream text;
      text << tagFile.rdbuf();
      entry.etag = text.str();
      // Sends back the stored entity tag, so the server can answer 304 and spare the transfer when
      // the page has not changed.
      request.headers.emplace_back("If-None-Match", entry.etag);
    }
    kovo::host::LogFormat("tag from file:%s;langIndex:%d file:%s", entry.etag.c_str(), languageIndex, tagPath.c_str());
    m_downloads.push_back(entry);
    requests.push_back(request);
  }
  m_languageIndex = shownLanguage;
  // Requests start only after every entry is in place. The answers find their entry by position,
  // which holds because the list is not changed again until the last entry has ended.
  for (size_t i = 0; i < requests.size(); ++i) {
    m_downloads[i].connection =
        PromoConnection::Start(requests[i], [this, i](const PromoResponse& response) { OnDownloadAnswer(i, response); });
  }
}

// Handles the three outcomes: unchanged, a new page, or a failure. Each one ends the entry, as the
// batch closes only when all have been counted.
void WelcomeScreen::OnDownloadAnswer(size_t index, const PromoResponse& response) {
  Download& entry = m_downloads[index];
  entry.connection = 0;
  if (!response.failed && response.status == 304) {
    kovo::host::LogFormat("welcome screen %s is not modified", entry.id.c_str());
  } else if (!response.failed && response.status >= 200 && response.status < 300) {
    // An answer without a tag keeps the one read from the file.
    if (!response.etag.empty()) entry.etag = response.etag;
    const std::string pagePath = getFilePathForWSWithId(entry.id, m_downloadLanguage);
    // The order matters: the page is checked, then written, and its tag comes last. Were the tag
    // stored first and the page write to fail, the next request could get a 304 for a page that is
    // not in the cache.
    if (ReceivedValidationValue(response.data) == ValidationValue(entry.token) &&
        WriteAtomically(pagePath, response.data) &&
        WriteAtomically(getETagFilePathForWSWithId(entry.id, m_downloadLanguage), entry.etag)) {
      kovo::host::LogFormat("create file:%s", pagePath.c_str());
    } else {
      kovo::host::LogFormat("create file:%s failed. invalid content.", pagePath.c_str());
    }
  } else {
    kovo::host::LogFormat("welcome screen %s could not be downloaded", entry.id.c_str());
  }
  // Must stay the last step, because ending the last entry clears m_downloads and leaves the entry
  // reference dangling.
  EndDownloadEntry(index);
}

// With two entries the count goes from 2 to 1 and then to 0, where the list is emptied and a new
// batch may start.
void WelcomeScreen::EndDownloadEntry(size_t index) {
  m_downloads[index].open = false;
  if (--m_remainingWSToDownload == 0) {
    m_downloads.clear();
    m_isDownloadingWelcomeScreens = false;
  }
}

// While an id is being downloaded it is not ready, in any language, even if an older file exists.
// A refused id gives an empty path and is never ready.
bool WelcomeScreen::isWSReadyForId(const std::string& id, int languageIndex) const {
  for (const Download& entry : m_downloads) {
    if (entry.id == id && entry.open) return false;
  }
  const std::string path = getFilePathForWSWithId(id, languageIndex);
  return !path.empty() && access(path.c_str(), F_OK) == 0;
}

// Removes the pair for every language. The tag has to go with the page: left behind, it would be
// sent with the next download, and a 304 answer would bring no page.
void WelcomeScreen::deleteWSForId(const std::string& id) {
  if (!IsValidId(id)) {
    kovo::host::LogFormat("welcome screen: id refused (%zu characters)", id.size());
    return;
  }
  for (int language = 0; language < kLanguageCount; ++language) {
    for (const std::string& path : {getFilePathForWSWithId(id, language), getETagFilePathForWSWithId(id, language)}) {
      if (access(path.c_str(), F_OK) == 0) std::remove(path.c_str());
    }
  }
}

}  // namespace promo
