// What the asset, leaderboard and social services answer to a list read: any body, read strictly
// (and, as the older services read theirs, leniently) into items; the whole body read as one
// record, as the social service's record reads do; and the body taken as a URL to download, as
// the avatar URLs of social answers are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/maravel.h"
#include "libs/zkwebtools/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  for (bool strict : {true, false}) {
    std::vector<ostrum::BaseJsonServiceResponse> items;
    const int32_t result = ostrum::BaseServiceManager::ParseJsonResponse(text, static_cast<uint32_t>(size), items, 4,
                                                                         strict);
    if (result != 0 && !items.empty()) __builtin_trap();  // a failed read appends nothing
  }
  Json::Value record;
  zkwebtools::ParseJsonText(text, text + size, &record, zkwebtools::JsonReader::kDefaultMaxNesting);
  const std::string url(text, size);
  if (ostrum::Maravel::IsDownloadableUrl(url) && url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
    __builtin_trap();  // only web URLs are fetched
  }
  return 0;
}
