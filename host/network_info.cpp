#include "host/network_info.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kovo::platform {

std::string GetDeviceIdInterface() {
  const char* name = std::getenv(kDeviceIdInterfaceVariable);
  return name == nullptr || name[0] == '\0' ? std::string(kDefaultDeviceIdInterface) : std::string(name);
}

bool GetInterfaceHardwareAddress(const std::string& name, uint8_t address[6]) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || name != entry->ifa_name) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen != 6) continue;
    std::memcpy(address, link->sll_addr, 6);
    found = true;
  }
  ::freeifaddrs(list);
  return found;
}

std::string LocaleCountry(const char* locale) {
  if (locale == nullptr) return std::string();
  const char* underscore = std::strchr(locale, '_');
  if (underscore == nullptr) return std::string();
  std::string country;
  for (const char* c = underscore + 1; *c != '\0' && *c != '.' && *c != '@'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return std::string();
    country += *c;
  }
  return country;
}

std::string GetLocaleCountry() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return LocaleCountry(value);
  }
  return std::string();
}

bool IsNetworkReachable() {
  const char* forced = std::getenv("KOVO_NETWORK_REACHABLE");
  if (forced != nullptr && std::strcmp(forced, "1") == 0) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool reachable = false;
  for (const ifaddrs* entry = list; entry != nullptr && !reachable; entry = entry->ifa_next) {
    const unsigned flags = entry->ifa_flags;
    reachable = entry->ifa_addr != nullptr && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 &&
                (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return reachable;
}

}  // namespace kovo::platform
