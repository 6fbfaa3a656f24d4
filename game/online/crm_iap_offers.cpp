/*
 * Turns the offers document into pack records sorted by quantity, turns a pack back into purchase
 * JSON, and works out the discount and bonus tags. Parse reads the promotion first and then gives
 * each item to ReadItem, which passes the first billing method to the small readers above. A false
 * from one of those readers travels up and refuses the whole document. The tag and promotion
 * methods work later on the filled records.
 */
#include "game/online/crm_iap_offers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

constexpr int kMaxDocumentNesting = 16;
// Compared with the percentage after rounding, so 2.5 percent already counts as 3 and gets a tag.
constexpr int32_t kMinTagPercent = 3;

std::string FormatTag(const char* format, int32_t percent) {
  char text[64];
  std::snprintf(text, sizeof(text), format, percent);
  return text;
}

// The tag formats by language index (Vietnamese has no tag text); an index outside the table
// uses the English one.
constexpr int32_t kTagLanguages = 16;
// Entries stand at their language index, as in kMoreTagFormats. A new language needs an entry in
// both tables and a higher kTagLanguages; raising the count alone would still compile and leave
// null pointers, which snprintf cannot take as a format.
const char* const kOffTagFormats[kTagLanguages] = {
    "%d%% OFF!",       "- %d %% !",      "%d%% RABATT!", "-%d%%",         "¡%d%% MENOS!", "%d%% OFF!",
    "%d%% 할인!",      "%d%%折扣！",     "%d%% DE DESCONTO!", "СКИДКА %d%%!", "%%%d İNDİRİM!", "خصم %d%%!",
    "ลด %d%%!",        "DISKON %d%%!",   "",             "%d%%折扣！",
};
const char* const kMoreTagFormats[kTagLanguages] = {
    "%d%% MORE!",      "%d %% EN PLUS !", "%d%% MEHR!",  "+%d%%",         "¡%d%% MÁS!",   "%d%% MORE!",
    "%d%% 보너스!",    "赠送%d%%！",      "%d%% A MAIS!", "ЕЩЕ %d%%!",    "%%%d DAHA FAZLA!", "زائد %d%%!",
    "อีก %d%%!",       "%d%% LAGI!",      "",            "贈送%d%%！",
};
const char* OffTagFormat(int32_t languageIndex) {
  return kOffTagFormats[languageIndex >= 0 && languageIndex < kTagLanguages ? languageIndex : 0];
}
const char* MoreTagFormat(int32_t languageIndex) {
  return kMoreTagFormats[languageIndex >= 0 && languageIndex < kTagLanguages ? languageIndex : 0];
}

bool ReadText(const Json::Value& object, const char* key, std::string& out) {
  const Json::Value& value = object[key];
  if (!value.isString()) return false;
  out = value.asString();
  return true;
}

// A text that may be null (then the fallback).
bool ReadTextOrNull(const Json::Value& object, const char* key, const std::string& fallback, std::string& out) {
  const Json::Value& value = object[key];
  if (value.isNull()) {
    out = fallback;
    return true;
  }
  return ReadText(object, key, out);
}

bool ReadPrice(const Json::Value& value, float& out) {
  if (!value.isNumeric()) return false;
  const double price = value.asDouble();
  // The range is checked before the cast, because converting a double beyond the float range is
  // undefined.
  if (!std::isfinite(price) || price < 0.0 || price > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(price);
  return true;
}

bool ReadQuantity(const Json::Value& value, int32_t lowest, int32_t cap, int32_t& out) {
  if (!value.isNumeric()) return false;
  const double quantity = value.asDouble();
  if (!std::isfinite(quantity) || quantity != std::floor(quantity) || quantity < lowest || quantity > cap) {
    return false;
  }
  out = static_cast<int32_t>(quantity);
  return true;
}

bool ReadBillingMethod(const Json::Value& method, CrmIapBillingMethod& out) {
  if (!method.isObject()) return false;
  // The order matters: || evaluates from left to right, so contentId and displayPrice are already
  // filled when they serve as fallbacks for the replaced texts.
  if (!ReadText(method, "content_id", out.contentId) || !ReadText(method, "currency", out.currency) ||
      !ReadText(method, "currency_symbol", out.currencySymbol) ||
      !ReadText(method, "display_price", out.displayPrice) || !ReadText(method, "name", out.name) ||
      !ReadPrice(method["price"], out.price) || !ReadText(method, "type", out.type) ||
      !ReadTextOrNull(method, "replaced_content_id", out.contentId, out.replacedContentId) ||
      !ReadTextOrNull(method, "replaced_display_price", out.displayPrice, out.replacedDisplayPrice)) {
    return false;
  }
  const Json::Value& replaced = method["replaced_price"];
  if (replaced.isNull()) {
    // Equal prices make GetOffTag return no tag.
    out.replacedPrice = out.price;
    return true;
  }
  return ReadPrice(replaced, out.replacedPrice);
}

// The float's shortest decimal form as a double, so 2.99 is sent as 2.99.
double PriceForJson(float price) {
  // Widening the float directly would give about 2.9900000095; seven significant digits print it
  // as 2.99, which strtod reads back.
  char text[32];
  std::snprintf(text, sizeof(text), "%.7g", static_cast<double>(price));
  return std::strtod(text, nullptr);
}

}  // namespace

std::string CrmIapBillingMethod::GetOffTag(int32_t languageIndex) const {
  if (!(replacedPrice > price) || replacedPrice <= 0.0f) return std::string();
  // The added 0.5 makes the truncating cast round to the nearest percent. A price of 2.99 against
  // a replaced 4.99 gives about 40.58, so the tag says 40; a price of 0 gives 100.
  const double percent = 100.0 - 100.0 * static_cast<double>(price) / static_cast<double>(replacedPrice) + 0.5;
  const int32_t whole = static_cast<int32_t>(percent);
  return whole >= kMinTagPercent ? FormatTag(OffTagFormat(languageIndex), whole) : std::string();
}

Json::Value CrmIapPack::ToPurchaseJson() const {
  Json::Value pack(Json::objectValue);
  pack["description"] = description;
  pack["entry_id"] = entryId;
  pack["hidden"] = hidden;
  pack["icon"] = icon;
  pack["item"] = item;
  pack["locale"] = locale;
  pack["name"] = name;
  pack["quantity"] = quantity;
  Json::Value method(Json::objectValue);
  method["content_id"] = billing.contentId;
  method["currency"] = billing.currency;
  method["currency_symbol"] = billing.currencySymbol;
  method["display_price"] = billing.displayPrice;
  method["name"] = billing.name;
  method["price"] = PriceForJson(billing.price);
  method["type"] = billing.type;
  // append turns the new null member into an array, the shape ReadItem expects.
  pack["billing_methods"].append(method);
  return pack;
}

std::string CrmIapPack::GetMoreTag(const std::vector<CrmIapPack>& allPacks, int32_t languageIndex) const {
  if (replacedQuantity > 0 && replacedQuantity < quantity) {
    const int32_t whole = static_cast<int32_t>(100.0 * (quantity / replacedQuantity) - 100.0 + 0.5);
    if (whole >= kMinTagPercent) return FormatTag(MoreTagFormat(languageIndex), whole);
  }
  if (billing.price <= 0.0f) return std::string();
  const double rate = quantity / static_cast<double>(billing.price);
  double lowest = 0.0;
  bool any = false;
  // Finds the lowest quantity per unit of price, skipping free packs. The flag is needed because
  // lowest starts at 0, which no rate could undercut.
  for (const CrmIapPack& pack : allPacks) {
    if (pack.billing.price <= 0.0f) continue;
    const double packRate = pack.quantity / static_cast<double>(pack.billing.price);
    if (!any || packRate < lowest) lowest = packRate;
    any = true;
  }
  if (!(lowest > 0.0) || !(lowest < rate)) return std::string();
  // A pack of 1200 for 10.0 has a rate of 120; against a lowest rate of 100 this gives 20.5, cut
  // to 20.
  const double percent = rate / lowest * 100.0 - 100.0 + 0.5;
  // A very small price can push the ratio past the int32 range, where the cast below would be
  // undefined.
  if (percent >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::string();
  const int32_t whole = static_cast<int32_t>(percent);
  return whole >= kMinTagPercent ? FormatTag(MoreTagFormat(languageIndex), whole) : std::string();
}

bool CrmIapPromo::IsActive(int64_t serverSeconds) const {
  if (endDate == DateTime::Invalid || serverSeconds <= 0) return false;
  return serverSeconds < endDate.GetValue();
}

// The end second itself no longer counts: with an end of 1000, a server time of 990 gives 10 and
// 1000 gives -1. Spans too long for int32 are capped.
int32_t CrmIapPromo::GetRemainingTime(int64_t serverSeconds) const {
  if (!IsActive(serverSeconds)) return -1;
  const int64_t left = endDate.GetValue() - serverSeconds;
  return left > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(left);
}

// Fills pack member by member, so after false it may be half filled and must be dropped, as Parse
// does.
bool CrmIapOffers::ReadItem(const Json::Value& item, CrmIapPack& pack, int32_t quantityCap) {
  if (!item.isObject()) return false;
  const int32_t cap = quantityCap < 1 ? 1 : quantityCap;
  if (!ReadText(item, "description", pack.description) || !ReadText(item, "entry_id", pack.entryId) ||
      !ReadText(item, "icon", pack.icon) || !ReadText(item, "item", pack.item) ||
      !ReadText(item, "locale", pack.locale) || !ReadText(item, "name", pack.name) ||
      !ReadQuantity(item["quantity"], 1, cap, pack.quantity)) {
    return false;
  }
  const Json::Value& hidden = item["hidden"];
  pack.hidden = hidden.isBool() ? hidden.asBool() : false;
  const Json::Value& replaced = item["replaced_quantity"];
  if (replaced.isNull()) {
    // Equal quantities keep GetMoreTag out of its replaced-quantity branch, leaving only the
    // comparison with the other packs.
    pack.replacedQuantity = pack.quantity;
  } else if (!ReadQuantity(replaced, 0, cap, pack.replacedQuantity)) {
    return false;
  }
  const Json::Value& methods = item["billing_methods"];
  // Later billing methods are ignored, whatever they hold.
  return methods.isArray() && !methods.empty() && ReadBillingMethod(methods[0], pack.billing);
}

bool CrmIapOffers::Parse(const std::string& text, std::vector<CrmIapPack>& packs, CrmIapPromo& promotion,
                         int32_t quantityCap) {
  packs.clear();
  Json::Value document;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &document, kMaxDocumentNesting) ||
      !document.isObject()) {
    return false;
  }
  // The promotion is written before the items are read, so a bad item returns false with the new
  // promotion already in the caller's object.
  const Json::Value& promo = document["promotion"];
  if (promo.isNull()) {
    promotion.endDate = DateTime::Invalid;
  } else if (!promo.isObject()) {
    return false;
  } else if (promo["description"].isNull() && promo["end_date"].isNull()) {
    promotion.description = "null";
    promotion.endDate = DateTime::Invalid;
  } else {
    const Json::Value& description = promo["description"];
    const Json::Value& endDate = promo["end_date"];
    // Once either member is set, the end date must be a text: a description alone refuses the
    // document, while an end date alone gets an empty description.
    if (!endDate.isString()) return false;
    const DateTime end = DateTime::Parse(endDate.asCString());
    // The reader gives 0 for a text it cannot read.
    if (end == DateTime::Invalid || end == DateTime()) return false;
    promotion.description = description.isString() ? description.asString() : std::string();
    promotion.endDate = end;
  }
  const Json::Value& items = document["items"];
  if (items.isNull()) return true;
  if (!items.isArray()) return false;
  for (const Json::Value& item : items) {
    CrmIapPack pack;
    if (!ReadItem(item, pack, quantityCap)) {
      packs.clear();
      return false;
    }
    // Stepping past equal quantities keeps their document order: 500, 100, 500 ends as 100, the
    // first 500, the last 500.
    auto place = packs.begin();
    while (place != packs.end() && place->quantity <= pack.quantity) ++place;
    packs.insert(place, std::move(pack));
  }
  return true;
}

}  // namespace kovo::online
