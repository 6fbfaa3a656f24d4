// The pop-up working folder's time log on outside bytes: loading, expiry and a confirmation.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cmake/fuzz_folder.h"
#include "promo/popup_assets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one folder serves the whole process; opening with "wb" below empties the previous
  // run's file.
  static const kovo::fuzz::RunFolder made("/tmp/time_log_fuzz_XXXXXX");
  static const std::string folder = made.Path() + "/";
  std::FILE* file = std::fopen((folder + PopUpsLib::TimeLog::kFileName).c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  // Closing flushes the bytes to disk before Load reads them.
  std::fclose(file);
  PopUpsLib::TimeLog log(folder, [](const std::string& name) { return PopUpsLib::IsSafeAssetName(name); });
  log.Load();
  // A fixed time keeps expiry repeatable for the same input.
  log.Expire(1'700'000'000);
  return 0;
}
