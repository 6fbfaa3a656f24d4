#include "game/online/online_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"

namespace kovo::online {

namespace {

constexpr unsigned long kMaxPort = 65535;
constexpr size_t kMaxHostLength = 253;

bool IsHostText(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  for (const char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

OnlineSettings& GetOnlineSettings() {
  static OnlineSettings* settings = new OnlineSettings();
  return *settings;
}

bool ApplyOnlineEnvironment(OnlineSettings& settings) {
  const char* locator = std::getenv("KOVO_ONLINE_LOCATOR");
  if (locator == nullptr || *locator == '\0') return true;
  const std::string text(locator);
  const size_t colon = text.rfind(':');
  const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
  unsigned long port = settings.locatorPort;
  bool portRead = true;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    port = std::strtoul(digits.c_str(), &end, 10);
    portRead = !digits.empty() && digits.size() <= 5 && end != nullptr && *end == '\0' && port >= 1 && port <= kMaxPort;
  }
  if (!IsHostText(host) || !portRead) {
    std::fprintf(stderr, "online: KOVO_ONLINE_LOCATOR \"%s\" is not host:port; the default locator stays\n", locator);
    return false;
  }
  settings.locatorHost = host;
  settings.locatorPort = static_cast<uint32_t>(port);
  return true;
}

bool ApplyConfigRecordKeySetting(const std::string& hex) {
  if (hex.empty()) {
    ostrum::ClearConfigRecordKey();
    log::Print("online: no config_record_key setting; the configuration cache is off\n");
    return true;
  }
  ostrum::ConfigRecordKey key;
  if (!ostrum::ParseConfigRecordKey(hex, &key)) {
    ostrum::ClearConfigRecordKey();
    log::Print("online: the config_record_key setting is not 32 hexadecimal digits; the configuration cache is off\n");
    return false;
  }
  ostrum::SetConfigRecordKey(key);
  log::Print("online: configuration cache keyed by the config_record_key setting\n");
  return true;
}

}  // namespace kovo::online
