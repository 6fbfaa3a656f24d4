/*
 * Turns a catalogue, given as JSON text or as a parsed value, into the store's item list and
 * promotion, and answers look-ups on them. Both Init and Update end in Take, which holds the
 * mutex, checks the order of calls and lets ReadCatalogue build everything in local values. Only a
 * catalogue read to its end replaces what the store holds, so a refused one changes nothing. The
 * look-ups hand out pointers and references into the held list, which end with the next SetItems
 * or ClearItems.
 */
#include "libs/oi/offline_store.h"

#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>

namespace oi {

namespace {

// Getters that return a reference answer with this when there is no entry; it must outlive the
// call, which a local string would not.
const std::string kNoText;
constexpr rapidjson::SizeType kMaxItems = 65536;
constexpr rapidjson::SizeType kMaxEntries = 64;
// Compared with GetStringLength, which counts UTF-8 bytes: 128 two-byte letters just fit.
constexpr rapidjson::SizeType kMaxText = 256;

// A text member: absent or null reads as empty; false for another type or an overlong text.
bool TextMember(const rapidjson::Value& object, const char* name, std::string* out) {
  out->clear();
  const auto found = object.FindMember(name);
  if (found == object.MemberEnd() || found->value.IsNull()) return true;
  if (!found->value.IsString() || found->value.GetStringLength() > kMaxText) return false;
  // The length is passed along so that a text with an embedded zero character is kept whole.
  out->assign(found->value.GetString(), found->value.GetStringLength());
  return true;
}

// A whole-number member: absent or null reads as 0.
bool IntMember(const rapidjson::Value& object, const char* name, int32_t* out) {
  *out = 0;
  const auto found = object.FindMember(name);
  if (found == object.MemberEnd() || found->value.IsNull()) return true;
  // IsInt refuses 1.5 and also 3000000000, which does not fit 32 bits.
  if (!found->value.IsInt()) return false;
  *out = found->value.GetInt();
  return true;
}

// A list member; absent or null is the empty list.
const rapidjson::Value* ListMember(const rapidjson::Value& object, const char* name, bool* ok) {
  // Static, because its address is returned: callers can loop over the result without a null
  // check.
  static const rapidjson::Value kEmpty(rapidjson::kArrayType);
  const auto found = object.FindMember(name);
  if (found == object.MemberEnd() || found->value.IsNull()) return &kEmpty;
  // The flag is only ever lowered, so one flag can serve several lists. The caller must set it to
  // true first and test it after its loops, as an overlong list is still returned and walked.
  if (!found->value.IsArray() || found->value.Size() > kMaxEntries) *ok = false;
  return found->value.IsArray() ? &found->value : &kEmpty;
}

// Appends to out in the feed's order and may leave it partly filled on false; the callers then
// drop the whole catalogue.
bool ReadPrices(const rapidjson::Value& method, const char* name, std::vector<std::pair<std::string, float>>* out) {
  bool ok = true;
  const rapidjson::Value* list = ListMember(method, name, &ok);
  for (const rapidjson::Value& entry : list->GetArray()) {
    std::string currency;
    const auto price = entry.IsObject() ? entry.FindMember("price") : entry.MemberEnd();
    // A currency and a numeric price are both required. The bound of 3.0e38 lies below the largest
    // float, about 3.4e38, so the cast below stays in range: 1e300 is finite as a double but
    // refused here.
    if (!entry.IsObject() || !TextMember(entry, "currency", &currency) || currency.empty() ||
        price == entry.MemberEnd() || !price->value.IsNumber() || !std::isfinite(price->value.GetDouble()) ||
        std::fabs(price->value.GetDouble()) > 3.0e38) {
      return false;
    }
    out->emplace_back(std::move(currency), static_cast<float>(price->value.GetDouble()));
  }
  return ok;
}

void Log(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

const std::string& StoreOfflineItem::GetCategory(size_t index) const {
  return index < categories_.size() ? categories_[index] : kNoText;
}

// Walks the prices in feed order, so the first entry wins when a currency is listed twice. A
// result of 0 can also be a listed price of 0.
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
  // Only a single price set against a single regular price of the same currency is a discount.
  const StoreBillingMethod& billing = billing_[method];
  if (billing.prices.size() != 1 || billing.replacedPrices.size() != 1) return false;
  const auto& [currency, price] = billing.prices.front();
  const auto& [regularCurrency, regular] = billing.replacedPrices.front();
  // The comparison is strict: 3 cash against a regular 4 is a discount, 4 against 4 is not.
  return currency == regularCurrency && price < regular;
}

OfflineStore& OfflineStore::Get() {
  static OfflineStore store;
  return store;
}

// A linear search in feed order; of two items with the same name the first is found.
const StoreOfflineItem* OfflineStore::FindItem(std::string_view name) const {
  if (!hasItems_) return nullptr;
  for (const StoreOfflineItem& item : items_) {
    if (item.GetName() == name) return &item;
  }
  return nullptr;
}

// Takes no lock itself: Take calls it while holding the mutex, which is not recursive. An empty
// vector still counts as a list.
void OfflineStore::SetItems(std::vector<StoreOfflineItem> items) {
  items_ = std::move(items);
  hasItems_ = true;
  ++revision_;
}

void OfflineStore::ClearItems() {
  items_.clear();
  hasItems_ = false;
  initialized_ = false;
  // Raised, not reset, so a revision remembered from before the clearing does not match again
  // after the next load.
  ++revision_;
}

void OfflineStore::SetPromotion(std::string description, std::string endDate) {
  promotionDescription_ = std::move(description);
  promotionEndDate_ = std::move(endDate);
}

bool OfflineStore::ReadCatalogue(const rapidjson::Value& catalogue, std::vector<StoreOfflineItem>* items,
                                 std::string* description, std::string* endDate) {
  if (!catalogue.IsObject()) return false;
  const auto list = catalogue.FindMember("items");
  // A missing or null "items" is accepted, so the catalogue {} reads as an empty list.
  const bool hasList = list != catalogue.MemberEnd() && !list->value.IsNull();
  if (hasList && (!list->value.IsArray() || list->value.Size() > kMaxItems)) return false;
  std::vector<StoreOfflineItem> read;
  if (hasList) {
    for (const rapidjson::Value& entry : list->value.GetArray()) {
      std::string name;
      int32_t quantity = 0;
      int32_t replaced = 0;
      if (!entry.IsObject() || !TextMember(entry, "item", &name) || name.empty() || !IntMember(entry, "quantity", &quantity) ||
          !IntMember(entry, "replaced_quantity", &replaced)) {
        return false;
      }
      // Shared by the category and billing method lists below and tested once both have been
      // walked.
      bool ok = true;
      std::vector<std::string> categories;
      for (const rapidjson::Value& category : ListMember(entry, "category", &ok)->GetArray()) {
        // Stricter than TextMember: a null category refuses the catalogue.
        if (!category.IsString() || category.GetStringLength() > kMaxText) return false;
        categories.emplace_back(category.GetString(), category.GetStringLength());
      }
      std::vector<StoreBillingMethod> billing;
      for (const rapidjson::Value& method : ListMember(entry, "billing_methods", &ok)->GetArray()) {
        StoreBillingMethod readMethod;
        if (!method.IsObject() || !TextMember(method, "name", &readMethod.name) ||
            !TextMember(method, "type", &readMethod.type) || !ReadPrices(method, "price", &readMethod.prices) ||
            !ReadPrices(method, "replaced_price", &readMethod.replacedPrices)) {
          return false;
        }
        billing.push_back(std::move(readMethod));
      }
      if (!ok) return false;
      read.emplace_back(std::move(name), std::move(categories), quantity, std::move(billing));
      read.back().SetReplacedQuantity(replaced);
    }
  }
  // Without a promotion both texts stay empty, and Take then overwrites the earlier ones, so a
  // promotion ends with the first catalogue that no longer names it.
  description->clear();
  endDate->clear();
  const auto promotion = catalogue.FindMember("promotion");
  if (promotion != catalogue.MemberEnd() && !promotion->value.IsNull()) {
    if (!promotion->value.IsObject() || !TextMember(promotion->value, "description", description) ||
        !TextMember(promotion->value, "end_date", endDate)) {
      return false;
    }
  }
  *items = std::move(read);
  return true;
}

int32_t OfflineStore::Take(const rapidjson::Value& catalogue, bool first, int32_t parseCode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The state is checked before the parse result, so a broken text given to an initialised store's
  // Init still answers kAlreadyInitialized.
  if (first && initialized_) {
    Log("Offline Store is already initialized.");
    return kAlreadyInitialized;
  }
  if (!first && !initialized_) return kNotInitialized;
  std::vector<StoreOfflineItem> items;
  std::string description;
  std::string endDate;
  if (parseCode != 0 || !ReadCatalogue(catalogue, &items, &description, &endDate)) {
    Log(first ? "Offline Store failed to parse the initial buffer." : "Offline Store failed to parse the buffer.");
    // The first catalogue's text that is no JSON at all answers with the parser's own code.
    return first && parseCode != 0 ? parseCode : kParseFailed;
  }
  initialized_ = true;
  SetItems(std::move(items));
  SetPromotion(std::move(description), std::move(endDate));
  return 0;
}

int32_t OfflineStore::TakeText(const std::string& catalogue, bool first) {
  // The iterative parser keeps no stack of its own; a text that does not parse is no catalogue.
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(catalogue.data(), catalogue.size());
  if (!document.HasParseError()) return Take(document, first, 0);
  // The code goes through Take instead of being returned here, because the checks on the store's
  // state come first and need the lock.
  const int32_t parseCode = static_cast<int32_t>(document.GetParseError());
  document.SetNull();
  return Take(document, first, parseCode);
}

int32_t OfflineStore::Init(const std::string& catalogue) { return TakeText(catalogue, true); }
int32_t OfflineStore::Init(const rapidjson::Value& catalogue) { return Take(catalogue, true, 0); }
int32_t OfflineStore::Update(const std::string& catalogue) { return TakeText(catalogue, false); }
int32_t OfflineStore::Update(const rapidjson::Value& catalogue) { return Take(catalogue, false, 0); }

}  // namespace oi
