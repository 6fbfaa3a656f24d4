#pragma once

// The store feed ("offline store"): the list of items the game sells, each with its name,
// categories, quantity and billing methods with their prices by currency, and the running
// promotion. Its catalogue is the remote configuration's "offline_store" member:
//   {"items": [{"item", "quantity", "replaced_quantity", "category": [...],
//               "billing_methods": [{"name", "type", "price": [{"currency", "price"}, ...],
//                                    "replaced_price": [...]}, ...]}, ...],
//    "promotion": {"description", "end_date"}}
// Init takes the first catalogue, Update later ones; there is no item list before.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// RapidJSON's value, declared as its own forward header does but without its configuration:
// every library sets that before it includes RapidJSON itself.
namespace rapidjson {
template <typename CharType>
struct UTF8;
class CrtAllocator;
template <typename BaseAllocator>
class MemoryPoolAllocator;
template <typename Encoding, typename Allocator>
class GenericValue;
typedef GenericValue<UTF8<char>, MemoryPoolAllocator<CrtAllocator> > Value;
}  // namespace rapidjson

namespace oi {

// One way of paying for an item: its prices, each with its currency ("coins", "cash", ...), and
// the regular prices a promotion replaced (empty without one).
struct StoreBillingMethod {
  StoreBillingMethod() = default;
  // Prices alone, as most lists give them.
  StoreBillingMethod(std::vector<std::pair<std::string, float>> pricesByCurrency) : prices(std::move(pricesByCurrency)) {}

  std::vector<std::pair<std::string, float>> prices;
  std::string name;
  std::string type;
  std::vector<std::pair<std::string, float>> replacedPrices;
};

class StoreOfflineItem {
 public:
  StoreOfflineItem() = default;
  StoreOfflineItem(std::string name, std::vector<std::string> categories, int32_t quantity,
                   std::vector<StoreBillingMethod> billing)
      : name_(std::move(name)), categories_(std::move(categories)), quantity_(quantity), billing_(std::move(billing)) {}

  const std::string& GetName() const { return name_; }
  // Category i ("skip", "locked", ...); empty past the end.
  const std::string& GetCategory(size_t index) const;
  size_t GetCategoryCount() const { return categories_.size(); }
  int32_t GetQuantity() const { return quantity_; }
  // The regular quantity a promotion replaced; 0 without one.
  int32_t GetReplacedQuantity() const { return replacedQuantity_; }
  void SetReplacedQuantity(int32_t quantity) { replacedQuantity_ = quantity; }
  // Whether billing method i has one price and one regular price, in the same currency, the price
  // below the regular one.
  bool IsPriceDiscounted(size_t method) const;
  const std::vector<StoreBillingMethod>& GetBillingMethods() const { return billing_; }
  // The price for a currency in the first billing method; 0 when it has none.
  float GetPrice(std::string_view currency) const;
  // The currency of the first price of the first billing method; empty when there is none.
  const std::string& GetFirstCurrency() const;
  // That first price; 0 when there is none.
  float GetFirstPrice() const;

 private:
  std::string name_;
  std::vector<std::string> categories_;
  int32_t quantity_ = 0;
  int32_t replacedQuantity_ = 0;
  std::vector<StoreBillingMethod> billing_;
};

class OfflineStore {
 public:
  static constexpr int32_t kAlreadyInitialized = static_cast<int32_t>(0x80000003u);
  static constexpr int32_t kParseFailed = static_cast<int32_t>(0x8000001au);
  static constexpr int32_t kNotInitialized = static_cast<int32_t>(0x8000001bu);

  static OfflineStore& Get();
  static OfflineStore* GetInstance() { return &Get(); }

  // The catalogue of the remote configuration, as a JSON text or a parsed value, under the store's
  // mutex. Init: kAlreadyInitialized once initialised; RapidJSON's parse error code for a text that
  // is no JSON and kParseFailed for a catalogue that is not of the form above (items capped at
  // 65536, categories, billing methods and prices at 64 each, texts at 256 characters), the store
  // staying uninitialised either way. Update: kNotInitialized before Init; kParseFailed keeping the
  // items. Else 0.
  int32_t Init(const std::string& catalogue);
  int32_t Init(const rapidjson::Value& catalogue);
  int32_t Update(const std::string& catalogue);
  int32_t Update(const rapidjson::Value& catalogue);

  // The item list; null while the store has none.
  const std::vector<StoreOfflineItem>* GetItems() const { return hasItems_ ? &items_ : nullptr; }
  size_t GetItemCount() const { return items_.size(); }
  // Null past the end.
  const StoreOfflineItem* GetItemAt(size_t index) const { return index < items_.size() ? &items_[index] : nullptr; }
  // The item of exactly that name; null when none (or no list).
  const StoreOfflineItem* FindItem(std::string_view name) const;

  bool IsInitialized() const { return initialized_; }
  void SetItems(std::vector<StoreOfflineItem> items);
  // Back to no list, not initialised.
  void ClearItems();
  // Counts the lists handed over: items read under an older revision are gone.
  uint64_t GetRevision() const { return revision_; }

  // The running promotion's "description" and "end_date" texts (empty without one).
  const std::string& GetPromotionDescription() const { return promotionDescription_; }
  const std::string& GetPromotionEndDate() const { return promotionEndDate_; }
  void SetPromotion(std::string description, std::string endDate);

 private:
  // Reads a catalogue into items and promotion; false when it is not one.
  static bool ReadCatalogue(const rapidjson::Value& catalogue, std::vector<StoreOfflineItem>* items,
                            std::string* description, std::string* endDate);
  // parseCode: the parser's code when the catalogue's text is no JSON, else 0.
  int32_t Take(const rapidjson::Value& catalogue, bool first, int32_t parseCode);
  int32_t TakeText(const std::string& catalogue, bool first);

  std::mutex mutex_;
  bool initialized_ = false;
  std::vector<StoreOfflineItem> items_;
  bool hasItems_ = false;
  uint64_t revision_ = 0;
  std::string promotionDescription_;
  std::string promotionEndDate_;
};

}  // namespace oi
