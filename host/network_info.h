#pragma once

#include <cstdint>
#include <string>

// What the device tells of its network and region: a named interface's hardware address and the
// country of the user's locale. No mobile carrier exists on this platform.
//
// Settings (environment):
//   KOVO_DEVICE_ID_INTERFACE  interface whose hardware address identifies the device (default "en0")
namespace kovo::platform {

inline constexpr char kDeviceIdInterfaceVariable[] = "KOVO_DEVICE_ID_INTERFACE";
inline constexpr char kDefaultDeviceIdInterface[] = "en0";

// Whether a network can be reached from this machine: an interface other than loopback is up and
// running, or the setting KOVO_NETWORK_REACHABLE=1 says so (for runs against loopback services).
bool IsNetworkReachable();

// The interface named by the setting.
std::string GetDeviceIdInterface();

// The 6 bytes of the interface's link-level address; false when it has none or cannot be read.
bool GetInterfaceHardwareAddress(const std::string& name, uint8_t address[6]);

// The country part of the user's locale (LC_ALL, LC_MESSAGES, LANG: "pt_BR.UTF-8" gives "BR"); empty
// when the locale names none.
std::string GetLocaleCountry();
// The same of one locale name.
std::string LocaleCountry(const char* locale);

}  // namespace kovo::platform
