#include "game/online/online_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "libs/zkwebtools/url_connection.h"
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

bool ApplyLocatorText(const std::string& text, OnlineSettings& settings) {
  const size_t colon = text.rfind(':');
  const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
  unsigned long port = settings.locatorPort;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port < 1 || port > kMaxPort) return false;
  }
  if (!IsHostText(host)) return false;
  settings.locatorHost = host;
  settings.locatorPort = static_cast<uint32_t>(port);
  return true;
}

bool ApplyOnlineEnvironment(OnlineSettings& settings) {
  const char* locator = std::getenv("KOVO_ONLINE_LOCATOR");
  bool applied = true;
  if (locator != nullptr && *locator != '\0' && !ApplyLocatorText(locator, settings)) {
    std::fprintf(stderr, "online: KOVO_ONLINE_LOCATOR \"%s\" is not host:port; the default locator stays\n", locator);
    applied = false;
  }
  // Redirects lead only to loopback, a request's own host and the hosts configured here.
  std::vector<std::string> hosts;
  if (!settings.locatorHost.empty()) hosts.push_back(settings.locatorHost);
  zkwebtools::SetRedirectHosts(hosts);
  return applied;
}

bool ApplyConfigRecordKeySetting(const std::string& hex) {
  if (hex.empty()) {
    ostrum::SetConfigRecordKey(ostrum::kDefaultConfigRecordKey);
    log::Print("online: configuration cache keyed by the built-in config_record_key\n");
    return true;
  }
  ostrum::ConfigRecordKey key;
  if (!ostrum::ParseConfigRecordKey(hex, &key)) {
    ostrum::SetConfigRecordKey(ostrum::kDefaultConfigRecordKey);
    log::Print("online: the config_record_key setting is not 32 hexadecimal digits; the built-in key keys the "
               "configuration cache\n");
    return false;
  }
  ostrum::SetConfigRecordKey(key);
  log::Print("online: configuration cache keyed by the config_record_key setting\n");
  return true;
}

}  // namespace kovo::online
