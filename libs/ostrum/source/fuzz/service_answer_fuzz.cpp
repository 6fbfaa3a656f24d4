// What the asset, leaderboard and social services answer to a list read: any body, read strictly
// (and, as the older services read theirs, leniently) into items.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (bool strict : {true, false}) {
    std::vector<ostrum::BaseJsonServiceResponse> items;
    const int32_t result = ostrum::BaseServiceManager::ParseJsonResponse(text, static_cast<uint32_t>(size), items, 4,
                                                                         strict);
    if (result != 0 && !items.empty()) __builtin_trap();  // a failed read appends nothing
  }
  return 0;
}
