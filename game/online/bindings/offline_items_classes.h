#pragma once

// "Online.OfflineItems": read-only views of the offline store's feed for the store menus (the
// item list, items, billing methods and price lists) and the running promotion.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kOfflineItemsPackage = "Online.OfflineItems";

flinta::smart_ptr<flinta::ASPackage> BuildOfflineItemsPackage(flinta::Player* player);

}  // namespace kovo::online_bindings
