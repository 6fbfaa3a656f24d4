// The live tuning port's packet handling on outside bytes: parsing, the partial-packet values and
// the colour matrices rebuilt from them. Complete documents are saved below a temporary folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "libs/gameoptions/debug_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static gameoptions::CContentProvider values;
  static gameoptions::Utils::CColorMatrixManager effects(values);
  static const std::string folder = [] {
    std::freopen("/dev/null", "w", stdout);
    effects.AddEffect("Bloom");
    char pattern[] = "/tmp/tuning_packet_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp") + "/";
  }();
  static gameoptions::CDebugReporter reporter(values, &effects, folder);
  reporter.HandlePacket(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
