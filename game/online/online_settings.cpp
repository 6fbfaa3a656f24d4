#include "game/online/online_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace kovo::online
