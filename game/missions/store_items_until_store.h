#pragma once

// Until the store lands, which fetches its item list from the servers: the running game reads the
// offline store's items from the game data's "store_items.json" when the store has no list. The
// file holds {"items": [{"name", "categories": [...], "quantity", "billing": [{"prices":
// [{"currency", "price"}, ...]}, ...]}, ...]}; prices keep their order (the first is the item's
// first price).

#include <json/value.h>

#include <string>
#include <vector>

#include "libs/oi/offline_store.h"

namespace kovo::missions {

inline constexpr const char* kStoreItemsFile = "store_items.json";

// The items of such a document. False, with the reason, when it is not one: a list member or an
// item that is not an object, an item without a name, a price that is not a finite number. Items
// are capped at 65536, categories and prices at 64 each, names at 256 characters.
bool ParseStoreItems(const Json::Value& root, std::vector<oi::StoreOfflineItem>* items, std::string* error);

// True when the file was read and its items installed; a missing file leaves the store as it was,
// a malformed one is logged and leaves it as it was too.
bool ReadStoreItemsUntilStore();

}  // namespace kovo::missions
