#pragma once

// The records of the purchase library's offers document: the packs on offer with their first
// billing method and the optional promotion, the JSON sent back to buy a pack, and the "% OFF"
// and "% MORE" tags the menus show. The document comes from outside: an item whose numbers are
// out of range fails the whole document, which the store glue then refuses.

#include <json/value.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/app/date_time.h"

namespace kovo::online {

struct CrmIapBillingMethod {
  std::string contentId;
  std::string currency;
  std::string currencySymbol;
  std::string displayPrice;
  std::string name;
  float price = 0.0f;
  std::string type;
  std::string replacedContentId;
  std::string replacedDisplayPrice;
  float replacedPrice = 0.0f;

  // "%d%% OFF!" of the language when the replaced price is higher by at least 3 percent; else empty.
  std::string GetOffTag(int32_t languageIndex) const;
};

struct CrmIapPack {
  std::string item;
  std::string name;
  int32_t quantity = 0;
  int32_t replacedQuantity = 0;
  std::string description;
  std::string entryId;
  bool hidden = false;
  std::string icon;
  std::string locale;
  CrmIapBillingMethod billing;

  // The pack for the store's purchase: its values without the replaced ones.
  Json::Value ToPurchaseJson() const;
  // "%d%% MORE!" from the replaced quantity, else from this pack's quantity per price against the
  // lowest of all packs; empty when neither reaches 3 percent or a divisor is zero.
  std::string GetMoreTag(const std::vector<CrmIapPack>& allPacks, int32_t languageIndex) const;
};

struct CrmIapPromo {
  // Invalid: no end date; zero: never set.
  DateTime endDate;
  // "null" while the offers have had no promotion.
  std::string description = "null";

  bool HasEndDate() const { return endDate != DateTime() && endDate != DateTime::Invalid; }
  // Running while the server time is before the end date; never while the server time is not
  // known (serverSeconds 0 or below).
  bool IsActive(int64_t serverSeconds) const;
  // Seconds to the end; -1 when not active.
  int32_t GetRemainingTime(int64_t serverSeconds) const;
};

class CrmIapOffers {
 public:
  static constexpr int32_t kMaxQuantity = std::numeric_limits<int32_t>::max();

  // Reads the document into packs (ascending quantity, equal quantities in document order) and
  // promotion (whose description stays when the document's promotion is null). False, with packs
  // emptied, for a text that is not a JSON object, an unparsable end date or any bad item; the
  // caller passes copies when it must keep the old offers. quantityCap is at most kMaxQuantity.
  static bool Parse(const std::string& text, std::vector<CrmIapPack>& packs, CrmIapPromo& promotion,
                    int32_t quantityCap = kMaxQuantity);
  // One item: every required member of its type, a quantity in 1 to the cap, a replaced quantity
  // in 0 to the cap, finite prices of 0 or more.
  static bool ReadItem(const Json::Value& item, CrmIapPack& pack, int32_t quantityCap = kMaxQuantity);
};

}  // namespace kovo::online
