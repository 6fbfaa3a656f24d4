#include "libs/zkotv3/src/porting.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/utils.h"
#include "libs/zkwebtools/encoding.h"
#include "host/host.h"
#include "host/network_info.h"
#include "host/system_info.h"

namespace zkotv3::Porting {
namespace {

constexpr char kAnonymousIdKey[] = "GetDeviceAnonymousId";
constexpr char kNotApplicable[] = "N/A";
constexpr char kPlatformNames[][8] = {"win32", "android", "ios", "w8", "wp8"};

std::atomic<kovo::host::Host*> g_host{nullptr};
std::atomic<OnlineClient*> g_client{nullptr};
std::atomic<uint32_t> g_nki{0};

// The anonymous identifier is cached by the package builder's thread and cleared at resume on the
// game thread.
std::mutex g_cacheLock;
std::map<std::string, std::string> g_cache;

void GameKeyBytes(uint8_t bytes[16]) {
  uint32_t words[4];
  MakeGameKey(g_nki.load(), words);
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string TwoLetterCountry(std::string country) {
  if (country.size() != 2 || !IsAsciiLetter(country[0]) || !IsAsciiLetter(country[1])) return "XX";
  for (char& c : country) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return country;
}

}  // namespace

void SetHost(kovo::host::Host* host) { g_host.store(host); }
void SetOnlineClient(OnlineClient* client) { g_client.store(client); }
OnlineClient* GetOnlineClient() { return g_client.load(); }
void SetNki(uint32_t nki) { g_nki.store(nki); }

int GetPlatform() { return kPlatformIos; }

// The tracking server knows only its five platform names, so this platform reports itself as iOS.
std::string GetPlatformName() { return GetPlatformName(GetPlatform()); }

std::string GetPlatformName(int platform) {
  if (platform < 0 || platform >= static_cast<int>(std::size(kPlatformNames))) return std::string();
  return kPlatformNames[platform];
}

std::string GetDocumentsDirectory() {
  std::string folder = kovo::platform::GetDocumentsPath();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string GetResourcesDirectory() {
  kovo::host::Host* host = g_host.load();
  std::string folder = host != nullptr ? host->GetResourcesFolder() : std::string();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/cfg";
}

int GetMinWorkerCount() { return 3; }
int GetMaxWorkerCount() { return 4; }

bool SetLowestThreadPriority(pthread_t thread) {
  sched_param parameters{};
  int policy = 0;
  if (::pthread_getschedparam(thread, &policy, &parameters) != 0) return true;
  parameters.sched_priority = ::sched_get_priority_min(SCHED_OTHER);
  if (::pthread_setschedparam(thread, SCHED_OTHER, &parameters) != 0) return true;
  // Within the time-sharing policy the nice value is what lowers a thread; Linux sets it per thread.
  if (::pthread_equal(thread, ::pthread_self())) {
    const pid_t threadId = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), 19) != 0) return true;
  }
  return false;
}

std::string GetDeviceModel() { return kovo::platform::GetDeviceModel(); }
std::string GetFirmware() { return kovo::platform::GetOSVersion(); }

std::string GetLanguage() {
  const std::string language = kovo::platform::GetLanguage();
  return language.empty() ? std::string("en") : language;
}

std::string CountryOfLocale(const std::string& locale) { return TwoLetterCountry(kovo::platform::LocaleCountry(locale.c_str())); }

// No SIM provider on this platform: the locale's country answers.
std::string GetCountry() { return TwoLetterCountry(kovo::platform::GetLocaleCountry()); }

std::string GetCarrier() { return "0"; }

std::string FormatMacAddress(const uint8_t address[6]) {
  char text[18];
  std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  return text;
}

std::string GetMacAddress() {
  uint8_t address[6] = {};
  if (!kovo::platform::GetInterfaceHardwareAddress(kovo::platform::GetDeviceIdInterface(), address)) {
    return defaults::kMacAddress;
  }
  return FormatMacAddress(address);
}

std::string GetIdentifierForVendor() { return defaults::kAdvertisingIdentifier; }
std::string GetAdvertisingIdentifier() { return defaults::kAdvertisingIdentifier; }
std::string GetUdid() { return GetAdvertisingIdentifier(); }
std::string GetHdIdentifierForVendor() { return defaults::kHdVendorIdentifier; }
std::string GetXpnCode() { return kNotApplicable; }
std::string GetInjectedXpnCode() { return kNotApplicable; }
std::string GetDownloadCode() { return kNotApplicable; }
std::string GetPhoneId() { return defaults::kPhoneIdentifier; }
std::string GetImei() { return defaults::kOtherPlatformIdentifier; }
std::string GetAndroidId() { return defaults::kOtherPlatformIdentifier; }
std::string GetSerialNumber() { return defaults::kOtherPlatformIdentifier; }
std::string GetGoogleAdvertisingId() { return defaults::kOtherPlatformIdentifier; }
std::string GetWindowsAdvertisingId() { return defaults::kOtherPlatformIdentifier; }
bool HasInstallReferrer() { return false; }
uint32_t GetChannelId() { return 0; }

int GetConnectionType() {
  // This machine's networks are its Wi-Fi: no cellular radio to tell apart.
  kovo::host::Host* host = g_host.load();
  const bool reachable = host != nullptr ? host->IsNetworkReachable() : kovo::platform::IsNetworkReachable();
  return reachable ? kConnectionWifi : kConnectionNone;
}

uint64_t GetFreeSpaceMB() {
  const std::string folder = kovo::platform::GetDocumentsPath();
  uint64_t freeBytes = kovo::platform::kFreeDiskSpaceUnknown;
  int error = 0;
  if (kovo::host::Host* host = g_host.load()) {
    freeBytes = host->GetFreeDiskSpace(folder);
    if (freeBytes == kovo::platform::kFreeDiskSpaceUnknown) error = errno;
  } else if (!kovo::platform::QueryFreeDiskSpace(folder.c_str(), &freeBytes)) {
    error = errno;
    freeBytes = kovo::platform::kFreeDiskSpaceUnknown;
  }
  if (freeBytes == kovo::platform::kFreeDiskSpaceUnknown) {
    Log(msg::kFsFreeSpaceFailed + Utils::toString(error) + " on domain: statvfs");
    return kFreeSpaceUnknown;
  }
  return freeBytes >> 20;
}

bool IsFreeSpaceBelow(uint64_t thresholdMb) {
  const uint64_t freeMb = GetFreeSpaceMB();
  return freeMb != kFreeSpaceUnknown && freeMb < thresholdMb;
}

std::string GetPersistentValue(const std::string& key) {
  OnlineClient* client = g_client.load();
  return client != nullptr ? client->GetPersistentValue(key) : std::string();
}

bool SetPersistentValue(const std::string& key, const std::string& value) {
  OnlineClient* client = g_client.load();
  // Without a client nothing can be stored: the secure storage's "missing" code.
  const int result = client != nullptr ? client->SetPersistentValue(key, value) : 2;
  if (result == 0) return true;
  Log(msg::kPortingSecureStorage + Utils::toString(result));
  return false;
}

bool HasInstallMarker() { return GetPersistentValue(kInstallMarkerKey) == kInstallMarkerValue; }
bool StoreInstallMarker() { return SetPersistentValue(kInstallMarkerKey, kInstallMarkerValue); }

std::string GetDeviceAnonymousId() {
  std::lock_guard<std::mutex> lock(g_cacheLock);
  const auto cached = g_cache.find(kAnonymousIdKey);
  if (cached != g_cache.end()) return cached->second;
  std::string identifier = Utils::GenerateUUID();
  OnlineClient* client = g_client.load();
  if (client != nullptr && client->IsInitialized()) {
    std::string credential;
    if (client->GetCredentialDetails(kAnonymousAccountType, kCredentialTypeAndUser, credential) == 0) {
      identifier = credential;
    }
  }
  g_cache[kAnonymousIdKey] = identifier;
  return identifier;
}

std::string GetFederationAccessToken() {
  OnlineClient* client = g_client.load();
  std::string token;
  if (client == nullptr || client->GetAccessToken(kAnonymousAccountType, token) != 0) token.clear();
  return token;
}

std::string GetDeviceIdentifier() {
  OnlineClient* client = g_client.load();
  std::string identifier;
  if (client == nullptr || client->GetDeviceIdentifier(identifier) != 0) identifier = defaults::kDeviceIdentifier;
  return identifier;
}

void ClearCache() {
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache.clear();
}

void MakeGameKey(uint32_t nki, uint32_t words[4]) {
  words[0] = nki * 0x9E3779B9u + 0x7A6B6F74u;
  words[1] = (nki ^ 0x5BD1E995u) * 0x01000193u;
  words[2] = ((nki << 7) | (nki >> 25)) + 0x33766B7Au;
  words[3] = ~nki * 0x27D4EB2Fu ^ 0x165667B1u;
}

bool EncodeWithGameKey(const std::string& input, std::string& output) {
  output.clear();
  if (input.empty()) return true;
  uint8_t key[16];
  GameKeyBytes(key);
  const uint32_t padded = zkwebtools::GetXXTEAPaddedSize(static_cast<uint32_t>(input.size()));
  std::vector<uint8_t> buffer(padded);
  if (zkwebtools::EncryptXXTEA(reinterpret_cast<const uint8_t*>(input.data()), static_cast<uint32_t>(input.size()),
                               buffer.data(), padded, key) != 1) {
    return false;
  }
  return zkwebtools::Base64Encode(buffer.data(), padded, output, 0) == 1;
}

bool DecodeWithGameKey(const std::string& input, std::string& output) {
  output.clear();
  if (input.empty()) return true;
  std::vector<uint8_t> bytes(zkwebtools::GetBase64DecodedSize(input, false) + 4);
  const uint32_t length = zkwebtools::Base64Decode(input, bytes.data(), false);
  if (length == 0) return false;
  uint8_t key[16];
  GameKeyBytes(key);
  std::vector<uint8_t> plain(length);
  if (zkwebtools::DecryptXXTEA(bytes.data(), length, plain.data(), length, key) != 1) return false;
  // The cipher's zero padding is no part of the text.
  while (!plain.empty() && plain.back() == 0) plain.pop_back();
  output.assign(plain.begin(), plain.end());
  return true;
}

}  // namespace zkotv3::Porting
