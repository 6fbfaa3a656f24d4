#pragma once

// "Online.OfflineItems": read-only views of the offline store's feed for the store menus (the
// item list, items, billing methods and price lists) and the running promotion.

#include <cstddef>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace oi {
class StoreOfflineItem;
}  // namespace oi

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kOfflineItemsPackage = "Online.OfflineItems";

flinta::smart_ptr<flinta::ASPackage> BuildOfflineItemsPackage(flinta::Player* player);

// Into the call's result: a new StoreOfflineItem over the item at that index of the store's
// current list; one that wraps nothing past the list (SIZE_MAX: none) or before the list exists.
void ReturnStoreOfflineItem(const flinta::FunctionCall& call, size_t index);
// The store item a StoreOfflineItem argument stands for; null for any other value, one wrapping
// nothing, or a view of a list the store has replaced since.
const oi::StoreOfflineItem* StoreOfflineItemOfArgument(const flinta::FunctionCall& call, int index);

}  // namespace kovo::online_bindings
