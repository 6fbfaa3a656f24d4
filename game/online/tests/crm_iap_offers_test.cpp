/*
 * Feeds small JSON documents to CrmIapOffers::Parse and checks the packs, promotion, tags and
 * purchase JSON that come out. Item builds one offer and Document wraps offers and a promotion, so
 * a case spells out just the values it cares about. Parse fills packs and promo by reference; the
 * tag cases then hand the whole pack list back, because a pack's rate tag depends on its
 * neighbours. The promotion's clock is tested without a document, on an end date set by hand.
 */
#include "game/online/crm_iap_offers.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

// One offer item as the purchase library writes it; fields to replace are given as raw JSON.
std::string Item(const std::string& entry, const std::string& quantity, const std::string& price = "2.99",
                 const std::string& replacedQuantity = "null", const std::string& replacedPrice = "null") {
  // Arguments are pasted in unescaped, so the entry must need no JSON escaping, while "1e12" or
  // "null" goes in as a bare token. The content id is "c" plus the entry: "a" gives "ca".
  return R"({"description":"d","entry_id":")" + entry + R"(","hidden":false,"icon":"i","item":"cash","locale":"en",)"
         R"("name":"n","quantity":)" + quantity + R"(,"replaced_quantity":)" + replacedQuantity +
         R"(,"billing_methods":[{"content_id":"c)" + entry + R"(","currency":"USD","currency_symbol":"$",)"
         R"("display_price":"$2.99","name":"apple","price":)" + price + R"(,"type":"iap","replaced_price":)" +
         replacedPrice + "}]}";
}

std::string Document(const std::vector<std::string>& items, const std::string& promotion = "null") {
  std::string text = R"({"promotion":)" + promotion + R"(,"items":[)";
  for (size_t i = 0; i < items.size(); ++i) text += (i > 0 ? "," : "") + items[i];
  return text + "]}";
}

TEST(CrmIapOffersTest, PacksAscendByQuantityWithEqualOnesInDocumentOrder) {
  std::vector<CrmIapPack> packs;
  CrmIapPromo promo;
  ASSERT_TRUE(CrmIapOffers::Parse(Document({Item("a", "500"), Item("b", "100"), Item("c", "1200"), Item("d", "100")}),
                                  packs, promo));
  std::string order;
  for (const CrmIapPack& pack : packs) order += pack.entryId;
  // The quantities run 100, 100, 500, 1200; b and d tie, and b leads because the document lists it
  // first.
  EXPECT_EQ(order, "bdac");
  EXPECT_EQ(promo.endDate, DateTime::Invalid);
  // A null replaced value falls back to the pack's own: quantity 100, content id "cb", price 2.99.
  // With both prices equal there is no discount, hence the empty tag.
  EXPECT_EQ(packs[0].replacedQuantity, 100);
  EXPECT_EQ(packs[0].billing.replacedContentId, "cb");
  EXPECT_FLOAT_EQ(packs[0].billing.replacedPrice, 2.99f);
  EXPECT_EQ(packs[0].billing.GetOffTag(0), "");
}

TEST(CrmIapOffersTest, DocumentsThatFailOrPass) {
  struct Case {
    std::string text;
    bool ok;
    const char* why;
  };
  const Case cases[] = {
      {R"({"promotion":null})", true, "no items: empty list"},
      {"{", false, "not JSON"},
      {"[]", false, "not an object"},
      {Document({Item("a", "1e12")}), false, "quantity past the cap"},
      {Document({Item("a", "-1")}), false, "negative quantity"},
      {Document({Item("a", "0")}), false, "zero quantity"},
      {Document({Item("a", "2.5")}), false, "fractional quantity"},
      {Document({Item("a", "10", "-1")}), false, "negative price"},
      {Document({Item("a", "10", "1e400")}), false, "infinite price"},
      {Document({Item("a", "10", "1", "null", "-3")}), false, "negative replaced price"},
      {Document({Item("a", "10", "1", "-5")}), false, "negative replaced quantity"},
      {Document({Item("a", "10", "1", "0")}), true, "replaced quantity 0 is read, its tag is empty"},
      {Document({Item("a", "10", "0")}), true, "price 0 is read, its tags are empty"},
      {Document({Item("a", "10"), R"({"entry_id":"x"})"}), false, "an incomplete item fails the document"},
      {Document({}, R"({"description":"sale","end_date":null})"), false, "description without end date"},
      {Document({}, R"({"description":"sale","end_date":"soon"})"), false, "unreadable end date"},
      {Document({}, R"({"description":null,"end_date":null})"), true, "both null"},
      {Document({}, R"({"description":"sale","end_date":"2030-01-02 03:04:05"})"), true, "a promotion"},
  };
  for (const Case& c : cases) {
    // Starts with one pack so that the emptiness check proves a failed parse clears old contents;
    // an empty vector would pass either way.
    std::vector<CrmIapPack> packs(1);
    CrmIapPromo promo;
    EXPECT_EQ(CrmIapOffers::Parse(c.text, packs, promo), c.ok) << c.why;
    if (!c.ok) {
      EXPECT_TRUE(packs.empty()) << c.why;
    }
  }
  std::vector<CrmIapPack> packs;
  CrmIapPromo promo;
  EXPECT_FALSE(CrmIapOffers::Parse(Document({Item("a", "101")}), packs, promo, 100)) << "the cap setting";
  ASSERT_TRUE(CrmIapOffers::Parse(Document({}, R"({"description":null,"end_date":null})"), packs, promo));
  // A promotion object with a null description stores the text "null", whereas a null promotion
  // leaves promo untouched, which is why "kept" survives below.
  EXPECT_EQ(promo.description, "null");
  promo.description = "kept";
  ASSERT_TRUE(CrmIapOffers::Parse(Document({}), packs, promo));
  EXPECT_EQ(promo.description, "kept");
}

TEST(CrmIapOffersTest, TagsAndTheirZeroDivisors) {
  std::vector<CrmIapPack> packs;
  CrmIapPromo promo;
  ASSERT_TRUE(CrmIapOffers::Parse(Document({Item("off", "100", "2.99", "null", "4.99"), Item("more", "300", "10", "100"),
                                            Item("half", "150", "10", "100"), Item("zero", "100", "1", "0"),
                                            Item("free", "100", "0", "null", "0")}),
                                  packs, promo));
  auto find = [&](const std::string& id) -> const CrmIapPack& {
    for (const CrmIapPack& pack : packs) {
      if (pack.entryId == id) return pack;
    }
    // Reached only for an id that is not in the list; the caller then gets the smallest pack, here
    // "off". The assertion above must hold first, since front() needs a non-empty vector.
    return packs.front();
  };
  // (4.99 - 2.99) / 4.99 is about 0.401, shown as 40.
  EXPECT_EQ(find("off").billing.GetOffTag(0), "40% OFF!");
  // (300 - 100) / 100 is 2, so the quantities alone give 200%.
  EXPECT_EQ(find("more").GetMoreTag(packs, 0), "200% MORE!");
  // 150 / 100 is 1 in whole numbers: no tag from the quantities; 15 per unit of price against the
  // lowest 15 (this pack and "more" are 30 and 15): none.
  EXPECT_EQ(find("half").GetMoreTag(packs, 0), "");
  // Replaced quantity 0 gives no quantity tag; 100 per unit against the lowest 15 gives the rate tag.
  EXPECT_EQ(find("zero").GetMoreTag(packs, 0), "567% MORE!");
  EXPECT_EQ(find("free").GetMoreTag(packs, 0), "");
  EXPECT_EQ(find("free").billing.GetOffTag(0), "");
  // "off" has no replaced quantity of its own, and an empty list offers no lowest rate to compare
  // with.
  EXPECT_EQ(find("off").GetMoreTag({}, 0), "");
}

TEST(CrmIapOffersTest, PurchaseJsonIsCompactSortedWithoutReplacedValues) {
  std::vector<CrmIapPack> packs;
  CrmIapPromo promo;
  ASSERT_TRUE(CrmIapOffers::Parse(Document({Item("a", "500", "2.99", "250", "4.99")}), packs, promo));
  // The price is printed from a double, hence the 17 digits; passing it through a float would
  // change them. The replaced 250 and 4.99 went in but must not appear here.
  EXPECT_EQ(zkwebtools::CompactJson(packs[0].ToPurchaseJson()),
            R"({"billing_methods":[{"content_id":"ca","currency":"USD","currency_symbol":"$","display_price":"$2.99",)"
            R"("name":"apple","price":2.9900000000000002,"type":"iap"}],"description":"d","entry_id":"a",)"
            R"("hidden":false,"icon":"i","item":"cash","locale":"en","name":"n","quantity":500})"
            "\n");
}

TEST(CrmIapOffersTest, PromotionRunsOnlyWhileTheServerTimeIsKnownAndBeforeItsEnd) {
  CrmIapPromo promo;
  promo.endDate = DateTime(1000);
  EXPECT_FALSE(promo.IsActive(0)) << "server time unknown";
  EXPECT_TRUE(promo.IsActive(999));
  EXPECT_EQ(promo.GetRemainingTime(990), 10);
  // The end second itself no longer counts as active, and the remaining time there is -1, not 0.
  EXPECT_FALSE(promo.IsActive(1000));
  EXPECT_EQ(promo.GetRemainingTime(1000), -1);
  promo.endDate = DateTime::Invalid;
  EXPECT_FALSE(promo.IsActive(5));
  EXPECT_FALSE(promo.HasEndDate());
}

}  // namespace
}  // namespace kovo::online
