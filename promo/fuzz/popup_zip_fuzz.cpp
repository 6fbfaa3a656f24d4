// A pop-up asset's zip on outside bytes: unpacking with its bounds and the swap into place.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "promo/popup_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    std::freopen("/dev/null", "w", stdout);
    char pattern[] = "/tmp/popup_zip_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp") + "/";
  }();
  std::string reason;
  PopUpsLib::InstallAsset(folder, "asset", std::string(reinterpret_cast<const char*>(data), size), &reason);
  PopUpsLib::RemoveTree(folder + "asset");
  return 0;
}
