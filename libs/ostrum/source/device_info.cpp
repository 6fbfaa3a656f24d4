#include "libs/ostrum/source/device_info.h"

#include <sys/random.h>

#include <cerrno>
#include <cctype>
#include <cstdio>

#include "libs/ostrum/source/XCode/x_keychain_item_wrapper.h"
#include "libs/ostrum/source/device_identifiers.h"
#include "libs/ostrum/source/identity_lock.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "host/network_info.h"
#include "host/system_info.h"

namespace ostrum {
namespace {

std::string NewUuidText() {
  uint8_t bytes[16] = {};
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

void AppendPart(std::string& out, const char* name, const std::string& value) {
  if (value.empty()) return;
  out += name;
  out += '=';
  out += value;
  out += ' ';
}

}  // namespace

std::string AddressDeviceId(const uint8_t address[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  char hex[33] = {};
  zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(text), 17, hex);
  std::string id(hex, 32);
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id;
}

std::string KeychainDeviceId() {
  SecureStorageManager& storage = *SecureStorageManager::GetInstance();
  XKeychainItemWrapper wrapper(*storage.GetKeychain());
  if (!wrapper.initWithIdentifier(kDeviceIdItem, storage.GetBundleIdentifier(), "")) return NewUuidText();
  std::string id = wrapper.objectForKey(XKeychainItemWrapper::kValueData);
  if (id.empty()) {
    id = NewUuidText();
    wrapper.setObject(id.c_str(), XKeychainItemWrapper::kValueData);
  }
  return id;
}

void MakeDeviceInfo(const DeviceFacts& facts, DeviceInfo& out) {
  out.model = facts.model;
  out.language = facts.language.empty() ? "en" : facts.language;
  out.carrier = facts.mobileCountryCode.empty() || facts.mobileNetworkCode.empty()
                    ? std::string("N/A")
                    : facts.mobileCountryCode + facts.mobileNetworkCode;
  out.country = !facts.carrierCountry.empty() ? facts.carrierCountry
                : !facts.localeCountry.empty() ? facts.localeCountry
                                               : std::string("XX");
  if (out.country == "001") out.country = "us";
  out.deviceId = facts.hasAddress ? AddressDeviceId(facts.address) : KeychainDeviceId();
  out.identifiers.clear();
  AppendPart(out.identifiers, "md5mac", out.deviceId);
  AppendPart(out.identifiers, "idfa", facts.advertisingIdentifier);
  AppendPart(out.identifiers, "idfv", facts.vendorIdentifier);
}

void GetDeviceInfo(DeviceInfo& out) {
  zkwebtools::MutexLock lock(GetIdentityLock());
  DeviceFacts facts;
  facts.model = kovo::platform::GetDeviceModel();
  facts.language = kovo::platform::GetLanguage();
  // No mobile carrier on this platform: no provider country or codes.
  facts.localeCountry = kovo::platform::GetLocaleCountry();
  facts.hasAddress = kovo::platform::GetInterfaceHardwareAddress(kovo::platform::GetDeviceIdInterface(), facts.address);
  facts.advertisingIdentifier = GetAdvertisingIdentifier();
  facts.vendorIdentifier = GetVendorIdentifier();
  MakeDeviceInfo(facts, out);
}

}  // namespace ostrum
