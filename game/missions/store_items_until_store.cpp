/*
 * Fills the offline store from a JSON file when the store has no item list yet. The reader loads
 * the whole file, has it parsed and passes the tree to ParseStoreItems, which checks every item
 * before handing over any. One bad item therefore rejects the entire list and the store is left as
 * it was.
 */
#include "game/missions/store_items_until_store.h"

#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "libs/zkwebtools/json.h"

namespace kovo::missions {

namespace {

constexpr Json::ArrayIndex kMaxItems = 65536;
constexpr Json::ArrayIndex kMaxEntries = 64;
constexpr size_t kMaxName = 256;

// Fails for a value that is not a string or is longer than 256 bytes. A text that is too long has
// already been written to out, so callers must go by the result.
bool Text(const Json::Value& value, std::string* out) {
  if (!value.isString()) return false;
  *out = value.asString();
  return out->size() <= kMaxName;
}

// The result is false by design, so a caller can record the reason and leave in one statement.
bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

bool ParseStoreItems(const Json::Value& root, std::vector<oi::StoreOfflineItem>* items, std::string* error) {
  // Items are collected in a separate list and moved over at the end, so after a failure the
  // caller's list is empty, not half filled.
  items->clear();
  // A root that is not an object is replaced by null, because looking up a key in it would be an
  // error; the array test then refuses it.
  const Json::Value& list = root.isObject() ? root["items"] : Json::Value::nullSingleton();
  if (!list.isArray()) return Fail(error, "no \"items\" list");
  if (list.size() > kMaxItems) return Fail(error, "more than 65536 items");
  std::vector<oi::StoreOfflineItem> read;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& item = list[i];
    const std::string where = "item " + std::to_string(i);
    std::string name;
    if (!item.isObject() || !Text(item["name"], &name) || name.empty()) return Fail(error, where + " has no name");
    std::vector<std::string> categories;
    const Json::Value& categoryList = item["categories"];
    // Missing or null categories are allowed and give an empty list; the same goes for billing
    // below.
    if (!categoryList.isNull()) {
      if (!categoryList.isArray() || categoryList.size() > kMaxEntries) return Fail(error, where + ": bad categories");
      for (const Json::Value& category : categoryList) {
        std::string text;
        if (!Text(category, &text)) return Fail(error, where + ": a category is not a text");
        categories.push_back(std::move(text));
      }
    }
    const Json::Value& quantity = item["quantity"];
    // The test also covers the int range, so asInt below cannot fail. A missing quantity becomes
    // 0.
    if (!quantity.isNull() && !quantity.isInt()) return Fail(error, where + ": the quantity is not a whole number");
    std::vector<oi::StoreBillingMethod> billing;
    const Json::Value& methods = item["billing"];
    if (!methods.isNull()) {
      if (!methods.isArray() || methods.size() > kMaxEntries) return Fail(error, where + ": bad billing methods");
      for (const Json::Value& method : methods) {
        const Json::Value& prices = method.isObject() ? method["prices"] : Json::Value::nullSingleton();
        if (!prices.isArray() || prices.size() > kMaxEntries) return Fail(error, where + ": a billing method has no prices");
        // This name hides the outer item list until the method is stored.
        oi::StoreBillingMethod read;
        for (const Json::Value& price : prices) {
          std::string currency;
          // The number test must come before asDouble. The limit of 3.0e38 lies under the float
          // maximum of about 3.4e38, so the cast below stays finite.
          if (!price.isObject() || !Text(price["currency"], &currency) || !price["price"].isNumeric() ||
              !std::isfinite(price["price"].asDouble()) || std::fabs(price["price"].asDouble()) > 3.0e38) {
            return Fail(error, where + ": a price is not a currency with a finite number");
          }
          read.prices.emplace_back(std::move(currency), static_cast<float>(price["price"].asDouble()));
        }
        billing.push_back(std::move(read));
      }
    }
    read.emplace_back(std::move(name), std::move(categories), quantity.isNull() ? 0 : quantity.asInt(),
                      std::move(billing));
  }
  *items = std::move(read);
  return true;
}

bool ReadStoreItemsUntilStore() {
  // An existing list is kept. False thus means either that or a failed read; true means that this
  // call set the items.
  if (oi::OfflineStore::Get().GetItems() != nullptr) return false;
  std::unique_ptr<stream::IStream> file(stream::StreamMgr::GetInstance().Open(String(kStoreItemsFile)));
  if (file == nullptr || file->Open() == 0) return false;
  std::string text(file->GetSize(), '\0');
  file->Seek(0);
  const int32_t read = text.empty() ? 0 : file->Read(text.data(), static_cast<uint32_t>(text.size()));
  file->Close();
  // Cutting the text to the bytes read keeps filler zeros away from the parser. A failed read
  // leaves it empty.
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  Json::Value root;
  std::vector<oi::StoreOfflineItem> items;
  // This reason stands when the parser fails, since ParseStoreItems then does not run; otherwise
  // that function replaces it.
  std::string error = "not JSON";
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root,
                                 zkwebtools::JsonReader::kDefaultMaxNesting) ||
      !ParseStoreItems(root, &items, &error)) {
    log::Print("missions: %s is not a store item list (%s); the store has no items", kStoreItemsFile, error.c_str());
    return false;
  }
  // The count is logged before the list is moved away.
  log::Print("missions: %zu store items come from %s", items.size(), kStoreItemsFile);
  oi::OfflineStore::Get().SetItems(std::move(items));
  return true;
}

}  // namespace kovo::missions
