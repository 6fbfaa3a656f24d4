// A pop-up asset's zip on outside bytes: unpacking with its bounds and the swap into place.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cmake/fuzz_folder.h"
#include "promo/popup_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kovo::fuzz::RunFolder made = [] {
    std::freopen("/dev/null", "w", stdout);
    return kovo::fuzz::RunFolder("/tmp/popup_zip_fuzz_XXXXXX");
  }();
  static const std::string folder = made.Path() + "/";
  std::string reason;
  PopUpsLib::InstallAsset(folder, "asset", std::string(reinterpret_cast<const char*>(data), size), &reason);
  PopUpsLib::RemoveTree(folder + "asset");
  return 0;
}
