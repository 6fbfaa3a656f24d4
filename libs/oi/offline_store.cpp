#include "libs/oi/offline_store.h"

#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>

namespace oi {

namespace {
const std::string kNoText;
}  // namespace

const std::string& StoreOfflineItem::GetCategory(size_t index) const {
  return index < categories_.size() ? categories_[index] : kNoText;
}

float StoreOfflineItem::GetPrice(std::string_view currency) const {
  if (billing_.empty()) return 0.0f;
  for (const auto& [name, price] : billing_.front().prices) {
    if (name == currency) return price;
  }
  return 0.0f;
}

const std::string& StoreOfflineItem::GetFirstCurrency() const {
  return billing_.empty() || billing_.front().prices.empty() ? kNoText : billing_.front().prices.front().first;
}

float StoreOfflineItem::GetFirstPrice() const {
  return billing_.empty() || billing_.front().prices.empty() ? 0.0f : billing_.front().prices.front().second;
}

bool StoreOfflineItem::IsPriceDiscounted(size_t method) const {
  if (method >= billing_.size()) return false;
  const StoreBillingMethod& billing = billing_[method];
  for (const auto& [currency, regular] : billing.replacedPrices) {
    for (const auto& [name, price] : billing.prices) {
      if (name == currency && regular > price) return true;
    }
  }
  return false;
}

OfflineStore& OfflineStore::Get() {
  static OfflineStore store;
  return store;
}

const StoreOfflineItem* OfflineStore::FindItem(std::string_view name) const {
  if (!hasItems_) return nullptr;
  for (const StoreOfflineItem& item : items_) {
    if (item.GetName() == name) return &item;
  }
  return nullptr;
}

void OfflineStore::SetItems(std::vector<StoreOfflineItem> items) {
  items_ = std::move(items);
  hasItems_ = true;
  ++revision_;
}

void OfflineStore::ClearItems() {
  items_.clear();
  hasItems_ = false;
  ++revision_;
}

void OfflineStore::SetPromotion(std::string description, std::string endDate) {
  promotionDescription_ = std::move(description);
  promotionEndDate_ = std::move(endDate);
}

int32_t OfflineStore::Init(const std::string&) { return kNotInitialized; }
int32_t OfflineStore::Init(const rapidjson::Value&) { return kNotInitialized; }
int32_t OfflineStore::Update(const std::string&) { return kNotInitialized; }
int32_t OfflineStore::Update(const rapidjson::Value&) { return kNotInitialized; }

}  // namespace oi
