// The store feed's catalogue: what Init and Update take, what they refuse whole, and the order of
// the first and the later catalogues.
#include "libs/oi/offline_store.h"

#include <gtest/gtest.h>

#define RAPIDJSON_HAS_STDSTRING 1
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace oi {
namespace {

// The first item fills every member and the second gives only its name, so the defaults show too.
// The tests rely on the order of the items and of the prices.
constexpr const char* kCatalogue = R"({"items": [
  {"item": "c_up1_engine_fm", "quantity": 150, "replaced_quantity": 100, "category": ["upgrade", "locked"],
   "billing_methods": [{"name": "soft", "type": "coins",
                        "price": [{"currency": "coins", "price": 500}, {"currency": "cash", "price": 3}],
                        "replaced_price": [{"currency": "coins", "price": 800}]}]},
  {"item": "plain"}],
 "promotion": {"description": "Spring", "end_date": "2026-04-01 00:00:00"}})";

// The store is one object for the whole process, so each test clears it before and after;
// otherwise a leftover catalogue would make the next Init answer kAlreadyInitialized.
class OfflineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store.ClearItems(); }
  void TearDown() override { store.ClearItems(); }
  OfflineStore& store = OfflineStore::Get();
};

TEST_F(OfflineStoreTest, InitTakesTheCatalogueWithItsOrder) {
  EXPECT_EQ(store.GetItems(), nullptr);
  ASSERT_EQ(store.Init(kCatalogue), 0);
  ASSERT_EQ(store.GetItemCount(), 2u);
  const StoreOfflineItem* item = store.FindItem("c_up1_engine_fm");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetQuantity(), 150);
  EXPECT_EQ(item->GetReplacedQuantity(), 100);
  EXPECT_EQ(item->GetCategory(1), "locked");
  EXPECT_EQ(item->GetFirstCurrency(), "coins") << "the feed's order";
  // The second entry of the price list, found by its currency and not by its position.
  EXPECT_EQ(item->GetPrice("cash"), 3.0f);
  EXPECT_FALSE(item->IsPriceDiscounted(0)) << "two prices are no single discounted price";
  EXPECT_EQ(item->GetBillingMethods()[0].type, "coins");
  // The item "plain" has no quantity member, which reads as 0.
  EXPECT_EQ(store.GetItemAt(1)->GetQuantity(), 0);
  EXPECT_EQ(store.GetPromotionDescription(), "Spring");
  EXPECT_EQ(store.GetPromotionEndDate(), "2026-04-01 00:00:00");
}

// Works on items built by hand, so it needs neither the store nor the fixture.
TEST(StoreOfflineItemTest, ADiscountIsOnePriceBelowOneRegularPriceOfItsCurrency) {
  using Prices = std::vector<std::pair<std::string, float>>;
  // The first row is a discount; every later row breaks one condition of it, such as an equal
  // price, another currency or a second entry on either side.
  const struct {
    const char* why;
    Prices prices;
    Prices regular;
    bool discounted;
  } rows[] = {
      {"one price below one regular price", {{"cash", 3}}, {{"cash", 4}}, true},
      {"no regular price", {{"cash", 3}}, {}, false},
      {"the regular price is not above", {{"cash", 4}}, {{"cash", 4}}, false},
      {"the regular price is of another currency", {{"cash", 3}}, {{"coins", 40}}, false},
      {"two prices", {{"coins", 5}, {"cash", 3}}, {{"cash", 4}}, false},
      {"two regular prices", {{"cash", 3}}, {{"cash", 4}, {"coins", 40}}, false},
  };
  for (const auto& row : rows) {
    StoreBillingMethod method(row.prices);
    method.replacedPrices = row.regular;
    const StoreOfflineItem item("pack", {}, 1, {method});
    EXPECT_EQ(item.IsPriceDiscounted(0), row.discounted) << row.why;
  }
  // With an empty billing list even index 0 lies past the end, which answers false.
  EXPECT_FALSE(StoreOfflineItem("pack", {}, 1, {}).IsPriceDiscounted(0)) << "no billing method";
}

// Walks one store through its states, so the order of the steps matters: refused update, first
// catalogue, refused second Init, good update, damaged update.
TEST_F(OfflineStoreTest, InitOnceThenUpdate) {
  EXPECT_EQ(store.Update(kCatalogue), OfflineStore::kNotInitialized) << "no update before the first catalogue";
  EXPECT_EQ(store.GetItems(), nullptr);
  ASSERT_EQ(store.Init(R"({"items": []})"), 0);
  EXPECT_NE(store.GetItems(), nullptr) << "an empty list is a list";
  EXPECT_EQ(store.Init(kCatalogue), OfflineStore::kAlreadyInitialized);
  // The refused Init carried two items; the count of 0 shows that none of them was taken.
  EXPECT_EQ(store.GetItemCount(), 0u);
  ASSERT_EQ(store.Update(kCatalogue), 0);
  EXPECT_EQ(store.GetItemCount(), 2u);
  EXPECT_EQ(store.Update("{broken"), OfflineStore::kParseFailed);
  EXPECT_EQ(store.GetItemCount(), 2u) << "a damaged catalogue keeps the items";
}

TEST_F(OfflineStoreTest, AFirstCatalogueThatIsNoJsonAnswersWithTheParsersCode) {
  const std::string text = "{items";
  rapidjson::Document parsed;
  // Parsed with the same flag as the store uses, so that both report the same error code for this
  // text.
  parsed.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  ASSERT_TRUE(parsed.HasParseError());
  // Capturing has to begin before Init, which writes its message to stderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.Init(text), static_cast<int32_t>(parsed.GetParseError()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Offline Store failed to parse the initial buffer."),
            std::string::npos);
  EXPECT_FALSE(store.IsInitialized());
  EXPECT_EQ(store.GetItems(), nullptr);
  // Succeeds only because the failed Init left the store uninitialised; the two checks after it
  // need an initialised store.
  ASSERT_EQ(store.Init(R"({"items": []})"), 0);
  EXPECT_EQ(store.Update(text), OfflineStore::kParseFailed) << "a later catalogue answers with the store's own code";
  EXPECT_EQ(store.Init(text), OfflineStore::kAlreadyInitialized) << "the first check is whether the store is initialised";
}

TEST_F(OfflineStoreTest, ADamagedCatalogueIsRefusedWhole) {
  // Each text is valid JSON with one thing wrong, so kParseFailed comes from reading the catalogue
  // and not from the parser. The row with a good item "a" before the entry 3 shows that items
  // already read are dropped as well. The name of 300 letters exceeds the limit of 256.
  const struct {
    const char* why;
    std::string text;
  } rows[] = {
      {"not an object", "[]"},
      {"items not a list", R"({"items": {}})"},
      {"an item that is no object", R"({"items": [{"item": "a"}, 3]})"},
      {"an item without a name", R"({"items": [{"quantity": 1}]})"},
      {"a quantity that is no whole number", R"({"items": [{"item": "a", "quantity": 1.5}]})"},
      {"a category that is no text", R"({"items": [{"item": "a", "category": [1]}]})"},
      {"a price that is a text", R"({"items": [{"item": "a", "billing_methods": [{"price": [{"currency": "coins", "price": "5"}]}]}]})"},
      {"a price beyond a float", R"({"items": [{"item": "a", "billing_methods": [{"price": [{"currency": "c", "price": 1e300}]}]}]})"},
      {"a price without currency", R"({"items": [{"item": "a", "billing_methods": [{"price": [{"price": 5}]}]}]})"},
      {"a promotion that is no object", R"({"items": [], "promotion": 3})"},
      {"an overlong name", std::string(R"({"items": [{"item": ")") + std::string(300, 'n') + "\"}]}"},
  };
  for (const auto& row : rows) {
    // Cleared for every row, so that a catalogue taken by mistake would fail its own row only and
    // not the following ones.
    store.ClearItems();
    EXPECT_EQ(store.Init(row.text), OfflineStore::kParseFailed) << row.why;
    EXPECT_FALSE(store.IsInitialized()) << row.why;
    EXPECT_EQ(store.GetItems(), nullptr) << row.why;
  }
}

}  // namespace
}  // namespace oi
