#include "libs/ostrum/source/device_identifiers.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdio>

#include "host/network_info.h"

namespace ostrum {
namespace {

DeviceIdentifierSource platformSource;
std::atomic<DeviceIdentifierSource*> currentSource{&platformSource};

DeviceIdentifierSource& Source() { return *currentSource.load(); }

}  // namespace

std::string DeviceIdentifierSource::SystemVersion() {
  utsname names{};
  if (::uname(&names) != 0) return std::string();
  return names.release;
}

std::vector<uint8_t> DeviceIdentifierSource::HardwareAddress() {
  uint8_t address[6];
  if (!kovo::platform::GetInterfaceHardwareAddress(kovo::platform::GetDeviceIdInterface(), address)) return {};
  return std::vector<uint8_t>(address, address + 6);
}

void SetDeviceIdentifierSource(DeviceIdentifierSource* source) {
  currentSource.store(source != nullptr ? source : &platformSource);
}

std::string FormatHardwareAddress(const uint8_t* bytes, size_t available) {
  if (bytes == nullptr || available < 6) return std::string();
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return text;
}

std::string GetSystemVersion() { return Source().SystemVersion(); }

std::string GetMacAddress() {
  const std::vector<uint8_t> address = Source().HardwareAddress();
  return FormatHardwareAddress(address.data(), address.size());
}

std::string GetVendorIdentifier() { return Source().VendorIdentifier(); }

int IsAdvertisingTrackingEnabled() { return Source().AdvertisingTrackingEnabled() ? 1 : 0; }

std::string GetAdvertisingIdentifier() {
  if (IsAdvertisingTrackingEnabled() == 0) return kZeroAdvertisingIdentifier;
  const std::string identifier = Source().AdvertisingIdentifier();
  return identifier.empty() ? std::string(kZeroAdvertisingIdentifier) : identifier;
}

void FillDeviceIdentifiers(DeviceIdentifiers& record) {
  record.device_type = "ios";
  record.device_version = GetSystemVersion();
  record.idfa = GetAdvertisingIdentifier();
  record.idfv = GetVendorIdentifier();
  record.mac = GetMacAddress();
}

}  // namespace ostrum
