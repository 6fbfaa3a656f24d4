// The store item list's reader over any text, then the look-ups the car numbers make on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/missions/store_items_until_store.h"
#include "libs/zkwebtools/json.h"

// Input that is not JSON, or that ParseStoreItems refuses, ends early; the store is filled only
// from a list that was read whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value root;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root,
                                 zkwebtools::JsonReader::kDefaultMaxNesting)) {
    return 0;
  }
  std::vector<oi::StoreOfflineItem> items;
  std::string error;
  if (!kovo::missions::ParseStoreItems(root, &items, &error)) return 0;
  // The items are moved into the store, so the loop below has to read them back from there.
  oi::OfflineStore::Get().SetItems(std::move(items));
  for (size_t i = 0; i < oi::OfflineStore::Get().GetItemCount(); ++i) {
    const oi::StoreOfflineItem* item = oi::OfflineStore::Get().GetItemAt(i);
    (void)oi::OfflineStore::Get().FindItem(item->GetName());
    (void)item->GetPrice("coins");
    (void)item->GetFirstCurrency();
    (void)item->GetCategory(0);
  }
  // The store is shared by the whole process: without this the next input would start with these
  // items.
  oi::OfflineStore::Get().ClearItems();
  return 0;
}
