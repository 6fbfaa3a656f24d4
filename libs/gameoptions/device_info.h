#pragma once

// What the options library knows of the device: the platform queries and the specifications
// table the reports and the device-specs event read.

#include <cstdint>
#include <map>
#include <string>

#include "libs/gameoptions/content_provider.h"

namespace gameoptions {

// Specification keys.
namespace spec {
inline constexpr const char* kDeviceId = "DEVICE_ID";
inline constexpr const char* kClientId = "CLIENT_ID";
inline constexpr const char* kManufacturer = "MANUF";
inline constexpr const char* kModel = "MODEL";
inline constexpr const char* kGpu = "GPU";
inline constexpr const char* kCores = "CORES";
inline constexpr const char* kCpuMaxFrequency = "CPUFMAX";
inline constexpr const char* kBuildDevice = "BUILD_DEVICE";
inline constexpr const char* kBuildProduct = "BUILD_PRODUCT";
inline constexpr const char* kChipset = "CHIPSET";
inline constexpr const char* kArchitecture = "ARCHITECTURE";
inline constexpr const char* kMicroArchitecture = "MICRO_ARCH";
inline constexpr const char* kFirmware = "FIRMWARE";
inline constexpr const char* kTotalMemory = "MEM_T";
inline constexpr const char* kWidth = "W";
inline constexpr const char* kHeight = "H";
}  // namespace spec

using DeviceSpecs = std::map<std::string, VariableAnyType>;

// The platform's device queries, answered from Linux.
class UIDeviceApple {
 public:
  // Online processors (sysconf).
  static int32_t coreNumber();
  // The top processor frequency in Hz from cpufreq's cpuinfo_max_freq (kHz) below the given
  // sysfs root; 0 when absent.
  static int32_t cpuFrequency(const std::string& sysRoot = "/sys");
  // Total memory in bytes, saturated at the largest 32-bit value.
  static int32_t totalMemory();
  // Host model (the machine's product name, else the processor architecture) and system version.
  static std::string platform(const std::string& sysRoot = "/sys");
  static std::string platformString() { return platform(); }
  static std::string firmware();
  static std::string docFolder();
};

// The integer slot of a specification.
VariableAnyType IntSpec(int32_t value);
VariableAnyType TextSpec(const std::string& text);

// Fills the queries' specifications; the window's size in pixels is the caller's.
void FillDeviceSpecs(DeviceSpecs& specs, int32_t widthPx, int32_t heightPx);

}  // namespace gameoptions
