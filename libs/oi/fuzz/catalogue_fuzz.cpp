// The store feed's catalogue as the remote configuration hands it: any text is taken or refused
// whole, then the look-ups of the menus and the cars run on what was taken.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/oi/offline_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  oi::OfflineStore& store = oi::OfflineStore::Get();
  store.ClearItems();
  if (store.Init(text) != 0) return 0;
  store.Update(text);
  for (size_t i = 0; i < store.GetItemCount(); ++i) {
    const oi::StoreOfflineItem* item = store.GetItemAt(i);
    (void)store.FindItem(item->GetName());
    (void)item->GetPrice("coins");
    (void)item->GetFirstCurrency();
    (void)item->GetCategory(0);
    (void)item->IsPriceDiscounted(0);
  }
  return 0;
}
