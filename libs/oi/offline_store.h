#pragma once

// The offline store's item list as the game reads it: each item with its name, categories,
// quantity and billing methods with their prices by currency. The store itself (billing, the
// platform's purchase flow, the list fetched from the servers) is not built yet: until it is, the
// list is the one handed to SetItems, and there is none before.

#include <cstdint>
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
  // Whether billing method i has a regular price above its price in the same currency.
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

  // The catalogue of the remote configuration, as a JSON text or a parsed value. Until the store
  // itself is built both refuse with kNotInitialized and change nothing.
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

  void SetItems(std::vector<StoreOfflineItem> items);
  // Back to no list.
  void ClearItems();
  // Counts the lists handed over: items read under an older revision are gone.
  uint64_t GetRevision() const { return revision_; }

  // The running promotion's "description" and "end_date" texts (empty without one).
  const std::string& GetPromotionDescription() const { return promotionDescription_; }
  const std::string& GetPromotionEndDate() const { return promotionEndDate_; }
  void SetPromotion(std::string description, std::string endDate);

 private:
  std::vector<StoreOfflineItem> items_;
  bool hasItems_ = false;
  uint64_t revision_ = 0;
  std::string promotionDescription_;
  std::string promotionEndDate_;
};

}  // namespace oi
