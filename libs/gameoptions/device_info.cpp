#include "libs/gameoptions/device_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "libs/gameoptions/file_manager.h"

namespace gameoptions {

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line)) return std::string();
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

int32_t Saturate(uint64_t value) {
  return value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(value);
}

}  // namespace

int32_t UIDeviceApple::coreNumber() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? Saturate(static_cast<uint64_t>(count)) : 0;
}

int32_t UIDeviceApple::cpuFrequency(const std::string& sysRoot) {
  const std::string text = FirstLine(sysRoot + "/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
  if (text.empty()) return 0;
  char* end = nullptr;
  const unsigned long long kiloHertz = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str() || kiloHertz > UINT64_MAX / 1000) return 0;
  return Saturate(kiloHertz * 1000);
}

int32_t UIDeviceApple::totalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  const uint64_t unit = info.mem_unit != 0 ? info.mem_unit : 1;
  const uint64_t total = static_cast<uint64_t>(info.totalram);
  if (total != 0 && unit > UINT64_MAX / total) return std::numeric_limits<int32_t>::max();
  return Saturate(total * unit);
}

std::string UIDeviceApple::platform(const std::string& sysRoot) {
  const std::string product = FirstLine(sysRoot + "/devices/virtual/dmi/id/product_name");
  if (!product.empty()) return product;
  struct utsname name {};
  return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

std::string UIDeviceApple::firmware() {
  struct utsname name {};
  return uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : std::string();
}

std::string UIDeviceApple::docFolder() { return DocumentsFolder(); }

VariableAnyType IntSpec(int32_t value) {
  VariableAnyType spec;
  spec.intValue = value;
  spec.text = std::to_string(value);
  spec.type = 1;
  return spec;
}

VariableAnyType TextSpec(const std::string& text) {
  VariableAnyType spec;
  spec.text = text;
  spec.type = 3;
  return spec;
}

void FillDeviceSpecs(DeviceSpecs& specs, int32_t widthPx, int32_t heightPx) {
  specs[spec::kCores] = IntSpec(UIDeviceApple::coreNumber());
  specs[spec::kCpuMaxFrequency] = IntSpec(UIDeviceApple::cpuFrequency());
  specs[spec::kTotalMemory] = IntSpec(UIDeviceApple::totalMemory());
  specs[spec::kWidth] = IntSpec(widthPx);
  specs[spec::kHeight] = IntSpec(heightPx);
  specs[spec::kModel] = TextSpec(UIDeviceApple::platform());
  specs[spec::kFirmware] = TextSpec(UIDeviceApple::firmware());
  struct utsname name {};
  if (uname(&name) == 0) specs[spec::kArchitecture] = TextSpec(name.machine);
}

}  // namespace gameoptions
