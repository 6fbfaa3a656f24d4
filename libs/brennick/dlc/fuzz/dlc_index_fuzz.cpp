// The content index as the asset service hands it: any bytes are read or refused, never more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/brennick/dlc/asset_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  brennick::dlc::DlcIndex index;
  std::string error;
  if (!brennick::dlc::ParseDlcIndex(std::string(reinterpret_cast<const char*>(data), size), &index, &error)) return 0;
  // An asset read is active for a version or not, whatever its list holds.
  for (const brennick::dlc::DlcAsset& asset : index.assets) asset.IsActiveFor("1.0.2a");
  return 0;
}
