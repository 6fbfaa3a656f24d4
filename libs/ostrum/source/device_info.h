#pragma once

#include <cstdint>
#include <string>

// The device information record the client sends to its services.
namespace ostrum {

inline constexpr char kDeviceIdItem[] = "VEXMOOR_ZKDID";

struct DeviceInfo {
  std::string model;
  std::string carrier;      // mobile country and network code, "N/A" without them
  std::string country;      // carrier's, else the locale's, else "XX"; "001" reads "us"
  std::string language;     // "en" when none is set
  std::string identifiers;  // "md5mac=... idfa=... idfv=... ", parts with values only
  std::string deviceId;     // MD5 of the interface address, else the keychain's UUID
};

// What the device reports, gathered by GetDeviceInfo.
struct DeviceFacts {
  std::string model;
  std::string language;
  std::string carrierCountry;
  std::string mobileCountryCode;
  std::string mobileNetworkCode;
  std::string localeCountry;
  bool hasAddress = false;
  uint8_t address[6] = {};
  std::string advertisingIdentifier;
  std::string vendorIdentifier;
};

// Fills the six texts under the identity lock.
void GetDeviceInfo(DeviceInfo& out);

// The record of the given facts; the device id falls back to the keychain UUID (made and stored
// when the item is empty) only when the facts hold no address.
void MakeDeviceInfo(const DeviceFacts& facts, DeviceInfo& out);

// Lower-case MD5 of the address as "%02X:%02X:%02X:%02X:%02X:%02X".
std::string AddressDeviceId(const uint8_t address[6]);
// The keychain item "VEXMOOR_ZKDID"'s UUID, made and stored when empty.
std::string KeychainDeviceId();

}  // namespace ostrum
