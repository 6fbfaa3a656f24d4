#pragma once

// The store's catalogue of the game data. Without online services named the configuration service
// never starts, so the offline store would stay without items and the garage's cars without prices:
// the catalogue shipped beside the game configuration ("offline_store.json") stands in for it.

namespace oi {
class OfflineStore;
}
namespace kovo {
class DataPaths;
}

namespace kovo::running {

inline constexpr const char* kDataStoreCatalogueName = "offline_store.json";

// Initialises the store with the game data's catalogue when it has none yet. False, the store
// unchanged, when the store has items already, the file is missing or its catalogue is refused
// (said once on stderr).
bool InitStoreFromGameData(oi::OfflineStore& store, kovo::DataPaths* paths);

}  // namespace kovo::running
