#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The device's identifiers as texts, and the record of them that the global device id service
// receives. Every function answers a text and never fails: what cannot be read is the empty text,
// or the all-zero identifier for the advertising identifier.
namespace ostrum {

inline constexpr char kZeroAdvertisingIdentifier[] = "00000000-0000-0000-0000-000000000000";
inline constexpr char kDeviceIdKindUnknown[] = "UNKNOWN";
inline constexpr char kDeviceIdKindImei[] = "IMEI";
inline constexpr char kDeviceIdKindHdidfv[] = "HDIDFV";

// The 13 texts, named as the request parameters that carry them.
struct DeviceIdentifiers {
  std::string device_type;
  std::string device_version;
  std::string idfa;
  std::string idfv;
  std::string hdidfv;
  std::string mac;
  std::string macw32;
  std::string imei;
  std::string sn;
  std::string aid;
  std::string udid;
  std::string gdid;
  std::string phid;
};

// What the platform answers. On this platform: the kernel release, the hardware address of the
// interface the host's setting names, no vendor identifier and advertising tracking off.
class DeviceIdentifierSource {
 public:
  virtual ~DeviceIdentifierSource() = default;
  virtual std::string SystemVersion();
  // The link-level address bytes of the interface; empty when it has none.
  virtual std::vector<uint8_t> HardwareAddress();
  virtual std::string VendorIdentifier() { return std::string(); }
  virtual bool AdvertisingTrackingEnabled() { return false; }
  virtual std::string AdvertisingIdentifier() { return std::string(); }
};

// The source to use from now on (not owned; null returns to the platform's).
void SetDeviceIdentifierSource(DeviceIdentifierSource* source);

std::string GetSystemVersion();
std::string GetMacAddress();
std::string GetVendorIdentifier();
int IsAdvertisingTrackingEnabled();
std::string GetAdvertisingIdentifier();
// Fills device_type, device_version, idfa, idfv and mac; the other texts stay.
void FillDeviceIdentifiers(DeviceIdentifiers& record);

// "%02X:%02X:%02X:%02X:%02X:%02X" of the first six bytes; empty when fewer lie in the buffer.
std::string FormatHardwareAddress(const uint8_t* bytes, size_t available);

}  // namespace ostrum
