#include "libs/zksociallib_development/vk_sign_in.h"

#include <sys/random.h>

#include <cstdio>
#include <ctime>

#include "engine/core/clock.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zksociallib_development/token_lifetime.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "libs/zkwebtools/encoding.h"
#include "host/host.h"
#include "host/keychain.h"

namespace sociallib {

namespace {

constexpr char kStoreService[] = "kovo.vk";

VkScreen* g_screen = nullptr;
std::unique_ptr<VKSignInPage> (*g_pageFactory)() = nullptr;

int64_t MonotonicMs() { return static_cast<int64_t>(kovo::GetTickMs()); }
int64_t WallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::string Encode(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

std::string Decode(const std::string& text) {
  std::string out;
  zkwebtools::UrlDecode(text, out);
  return out;
}

// The stored sign-in: the protected item store; a value left in the user defaults by an older
// build moves into the store and leaves the defaults.
std::string ReadStored(const char* name) {
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return "";
  std::string value;
  if (host->GetKeychain().Get(kStoreService, name, "", &value) == kovo::host::kKeychainSuccess) return value;
  value = host->GetUserDefaults().Get(name);
  if (!value.empty()) {
    host->GetKeychain().Add(kStoreService, name, "", value);
    host->GetUserDefaults().Remove(name);
    host->GetUserDefaults().Synchronize();
  }
  return value;
}

void WriteStored(const char* name, const std::string& value) {
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return;
  kovo::host::Keychain& store = host->GetKeychain();
  if (store.Update(kStoreService, name, "", value) == kovo::host::kKeychainItemNotFound) {
    store.Add(kStoreService, name, "", value);
  }
}

void RemoveStored(const char* name) {
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return;
  host->GetKeychain().Delete(kStoreService, name, "");
  host->GetUserDefaults().Remove(name);
}

std::string RandomState() {
  unsigned char bytes[16] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness: a state that no redirect can match, so the sign-in fails safely.
    return "";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string state;
  for (unsigned char byte : bytes) {
    state.push_back(kHex[byte >> 4]);
    state.push_back(kHex[byte & 15]);
  }
  return state;
}

// The parameters of the fragment (or, without one, the query) of an address.
std::vector<std::pair<std::string, std::string>> RedirectParameters(const std::string& url) {
  std::vector<std::pair<std::string, std::string>> parameters;
  size_t start = url.find('#');
  if (start == std::string::npos) start = url.find('?');
  if (start == std::string::npos) return parameters;
  const std::string text = url.substr(start + 1);
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('&', begin);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(begin, end - begin);
    const size_t equals = pair.find('=');
    if (!pair.empty()) {
      parameters.emplace_back(Decode(pair.substr(0, equals)),
                              equals == std::string::npos ? "" : Decode(pair.substr(equals + 1)));
    }
    begin = end + 1;
  }
  return parameters;
}

const std::string* Parameter(const std::vector<std::pair<std::string, std::string>>& parameters, const char* name) {
  for (const auto& [key, value] : parameters) {
    if (key == name) return &value;
  }
  return nullptr;
}

bool IsDecimal(const std::string& text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The address without its query and fragment.
std::string AddressPart(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::vector<std::string> VKHosts() {
  const VKSettings& settings = GetVKSettings();
  std::vector<std::string> hosts;
  for (const std::string& host : {settings.siteHost, settings.apiHost, settings.loginHost, settings.oauthHost}) {
    hosts.push_back(host);
    hosts.push_back("." + host);
    hosts.push_back("https://" + host);
    hosts.push_back("https://." + host);
  }
  return hosts;
}

}  // namespace

int64_t (*VkScreen::s_clock)() = MonotonicMs;
int64_t (*VkScreen::s_wallClock)() = WallSeconds;

bool StringBetween(const std::string& text, const std::string& start, const std::string& end, std::string* out) {
  const size_t first = text.find(start);
  if (first == std::string::npos) return false;
  const size_t from = first + start.size();
  const size_t last = text.find(end, from);
  if (last == std::string::npos) return false;
  *out = text.substr(from, last - from);
  return true;
}

VkScreen::VkScreen(std::unique_ptr<VKSignInPage> page)
    : m_page(std::move(page)) {}

const std::string& VkScreen::GetVKLink() {
  const VKSettings& settings = GetVKSettings();
  m_urlAddressVKAuth = "https://" + settings.apiHost +
                       "/oauth/authorize?client_id=" + Encode(VKZKSocialLib::getInstance()->m_appId) +
                       "&scope=wall,photos,friends,offline&redirect_uri=" +
                       Encode("https://" + settings.oauthHost + "/blank.html") +
                       "&display=touch&response_type=token&state=" + m_state;
  return m_urlAddressVKAuth;
}

void VkScreen::ShowOnView(int32_t requestId) {
  if (m_isInVKScreen) return;
  m_requestId = requestId;
  m_state = RandomState();
  GetVKLink();
  m_isInVKScreen = true;
  m_watchdogDeadline = -1;
  SNSSignInPage::Catcher catcher;
  catcher.shouldStartLoad = [this](const std::string& url, const std::string&) { return ShouldStartLoad(url); };
  catcher.didFinishLoad = [this] { DidFinishLoad(); };
  catcher.didFailLoad = [this](const std::string& description) { DidFailLoad(description); };
  catcher.closedByUser = [this] { Cancel(); };
  if (m_page == nullptr ||
      !m_page->Open(m_urlAddressVKAuth, "https://" + GetVKSettings().oauthHost + "/blank.html", std::move(catcher))) {
    AuthorizeNotComplete("VK sign-in needs the sign-in view");
  }
}

bool VkScreen::ShouldStartLoad(const std::string& url) {
  if (!m_isInVKScreen) return true;
  m_watchdogDeadline = s_clock() + kVKWatchdogMs;
  const std::string redirect = "https://" + GetVKSettings().oauthHost + "/blank.html";
  if (AddressPart(url) != redirect) return true;
  const auto parameters = RedirectParameters(url);
  const std::string* token = Parameter(parameters, "access_token");
  const std::string* userId = Parameter(parameters, "user_id");
  const std::string* state = Parameter(parameters, "state");
  const std::string* expiresIn = Parameter(parameters, "expires_in");
  const bool hasToken = token != nullptr && !token->empty();
  if (Parameter(parameters, "error") != nullptr || !hasToken) {
    // An address without a token may be shown as the reason; one with a token never is.
    AuthorizeNotComplete(hasToken ? "VK sign-in answer refused: " + redirect : url);
    return false;
  }
  int64_t lifetime = 0;
  if (userId == nullptr || !IsDecimal(*userId) || state == nullptr || m_state.empty() || *state != m_state ||
      (expiresIn != nullptr && !expiresIn->empty() && !ReadTokenLifetime(*expiresIn, &lifetime))) {
    AuthorizeNotComplete("VK sign-in answer refused: " + redirect);
    return false;
  }
  VKZKSocialLib* core = VKZKSocialLib::getInstance();
  WriteStored(kVKAccessUserIdKey, *userId);
  core->m_uid = *userId;
  WriteStored(kVKAccessTokenKey, *token);
  core->m_accessToken = *token;
  WriteStored(kVKAccessTokenDateKey, std::to_string(static_cast<long long>(s_wallClock() + lifetime)) + " " +
                                         std::to_string(static_cast<long long>(lifetime)));
  AuthorizeComplete(*token);
  return false;
}

void VkScreen::DidFinishLoad() { m_watchdogDeadline = -1; }

void VkScreen::DidFailLoad(const std::string& description) {
  if (m_isInVKScreen) AuthorizeNotComplete(description);
}

void VkScreen::Cancel() {
  if (m_isInVKScreen) AuthorizeNotComplete("User Canceled!");
}

void VkScreen::Update(int64_t nowMs) {
  if (m_isInVKScreen && m_watchdogDeadline >= 0 && nowMs >= m_watchdogDeadline) {
    AuthorizeNotComplete("Login request timed out");
  }
}

void VkScreen::AuthorizeComplete(const std::string&) {
  if (SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(m_requestId)) {
    request->m_status = SNSRequestState::kStatusDone;
  }
  VKZKSocialLib::getInstance()->m_isLoggedIn = true;
  QuitVK();
}

void VkScreen::AuthorizeNotComplete(const std::string& message) {
  if (SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(m_requestId)) {
    request->m_text = message;
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
  }
  VKZKSocialLib* core = VKZKSocialLib::getInstance();
  core->m_isLoggedIn = false;
  core->m_accessToken.clear();
  core->m_uid.clear();
  QuitVK();
}

void VkScreen::QuitVK() {
  const bool wasShowing = m_isInVKScreen;
  m_isInVKScreen = false;
  m_watchdogDeadline = -1;
  m_requestId = -1;
  m_state.clear();
  if (wasShowing && m_page != nullptr) m_page->Close();
}

VkScreen* GetVkScreen() { return g_screen; }

void SetVKSignInPageFactory(std::unique_ptr<VKSignInPage> (*factory)()) { g_pageFactory = factory; }

void vk_createInstance() {
  if (g_screen == nullptr) g_screen = new VkScreen(g_pageFactory != nullptr ? g_pageFactory() : nullptr);
  vk_restoreSession();
}

void vk_destroyInstance() {
  delete g_screen;
  g_screen = nullptr;
}

void vk_login(int32_t requestId) {
  if (g_screen != nullptr) g_screen->ShowOnView(requestId);
}

void vk_clearSession() {
  if (g_screen != nullptr && g_screen->Page() != nullptr) g_screen->Page()->ClearSession(VKHosts());
  RemoveStored(kVKAccessUserIdKey);
  RemoveStored(kVKAccessTokenKey);
  RemoveStored(kVKAccessTokenDateKey);
  if (kovo::host::Host* host = GetHost()) host->GetUserDefaults().Synchronize();
}

void vk_restoreSession() {
  const std::string token = ReadStored(kVKAccessTokenKey);
  const std::string userId = ReadStored(kVKAccessUserIdKey);
  const std::string date = ReadStored(kVKAccessTokenDateKey);
  if (token.empty()) {
    vk_clearSession();
    return;
  }
  long long expiry = 0;
  long long lifetime = 0;
  if (std::sscanf(date.c_str(), "%lld %lld", &expiry, &lifetime) == 2 && lifetime != 0 && expiry <= VkScreen::s_wallClock()) {
    vk_clearSession();
    return;
  }
  VKZKSocialLib* core = VKZKSocialLib::getInstance();
  core->m_isLoggedIn = true;
  core->m_accessToken = token;
  core->m_uid = userId;
}

}  // namespace sociallib
