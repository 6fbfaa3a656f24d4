#include "game/running/data_store_catalogue.h"

#include <cstdint>
#include <string>

#include "engine/core/memory.h"
#include "engine/core/refused_file.h"
#include "engine/ext/data_paths.h"
#include "libs/oi/offline_store.h"

namespace kovo::running {

namespace {
// A catalogue of the game data is small; a larger file is no catalogue of ours.
constexpr uint32_t kMaxCatalogueBytes = 1u << 20;
}  // namespace

bool InitStoreFromGameData(oi::OfflineStore& store, kovo::DataPaths* paths) {
  if (paths == nullptr || store.GetItems() != nullptr) return false;
  uint32_t size = 0;
  char* bytes = paths->LoadFile(kDataStoreCatalogueName, &size, kMaxCatalogueBytes);
  if (bytes == nullptr) return false;
  const std::string text(bytes, size);
  kovo::Free(bytes);
  const int32_t result = store.Init(text);
  if (result != 0) {
    kovo::log::RefuseDataFile(kDataStoreCatalogueName, "is no store catalogue the game can use (error %d)",
                              static_cast<int>(result));
    return false;
  }
  return true;
}

}  // namespace kovo::running
