// The live tuning port's packet handling on outside bytes: parsing, the partial-packet values and
// the colour matrices rebuilt from them. Complete documents are saved below a temporary folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cmake/fuzz_folder.h"
#include "libs/gameoptions/debug_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static gameoptions::CContentProvider values;
  static gameoptions::Utils::CColorMatrixManager effects(values);
  static const kovo::fuzz::RunFolder folder = [] {
    std::freopen("/dev/null", "w", stdout);
    effects.AddEffect("Bloom");
    return kovo::fuzz::RunFolder("/tmp/tuning_packet_fuzz_XXXXXX");
  }();
  static gameoptions::CDebugReporter reporter(values, &effects, folder.Path() + "/");
  reporter.HandlePacket(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
