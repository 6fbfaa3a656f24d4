// The store's item list read from the game data until the store lands: the documents it takes and
// the ones it refuses whole, and the file read into the store.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "game/missions/store_items_until_store.h"
#include "libs/zkwebtools/json.h"

namespace {

// Turns literal text into the value tree that ParseStoreItems takes. The check is EXPECT because
// gtest's ASSERT macros need a void function, so after a syntax error the test is marked failed
// but still goes on with whatever root holds.
Json::Value Parse(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root,
                                        zkwebtools::JsonReader::kDefaultMaxNesting))
      << text;
  return root;
}

TEST(StoreItemsTest, AListKeepsItsItemsCategoriesAndPricesInOrder) {
  std::vector<oi::StoreOfflineItem> items;
  std::string error;
  ASSERT_TRUE(kovo::missions::ParseStoreItems(
      Parse(R"({"items": [{"name": "c_up1_engine_fm", "categories": ["upgrade", "locked"], "quantity": 2,
                           "billing": [{"prices": [{"currency": "coins", "price": 500}, {"currency": "cash", "price": 3}]}]},
                          {"name": "plain"}]})"),
      &items, &error))
      << error;
  // Fatal on a wrong count, since the lines below index both items.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].GetName(), "c_up1_engine_fm");
  EXPECT_EQ(items[0].GetCategory(1), "locked");
  EXPECT_EQ(items[0].GetQuantity(), 2);
  // Sorted keys would put "cash" before "coins", so this fails if prices are kept by name instead
  // of by position.
  EXPECT_EQ(items[0].GetFirstCurrency(), "coins") << "the file's order, not the keys' order";
  EXPECT_EQ(items[0].GetPrice("cash"), 3.0f);
  // The second item gives only a name: a missing quantity reads as 0 and missing billing as an
  // empty list, neither being an error.
  EXPECT_EQ(items[1].GetQuantity(), 0);
  EXPECT_TRUE(items[1].GetBillingMethods().empty());
}

TEST(StoreItemsTest, ADamagedDocumentIsRefusedWhole) {
  // Each text is valid JSON, so the refusal comes from ParseStoreItems and not from Parse. Item
  // numbers in the errors count from 0: in the third row "a" is item 0 and the bare 3 is item 1.
  // The price 1e300 fits a double but exceeds a float's range of about 3.4e38, and it gets the
  // same error as a price written as text.
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"[]", "no \"items\" list"},
      {R"({"items": {}})", "no \"items\" list"},
      {R"({"items": [{"name": "a"}, 3]})", "item 1 has no name"},
      {R"({"items": [{"name": ""}]})", "item 0 has no name"},
      {R"({"items": [{"name": "a", "categories": "skip"}]})", "item 0: bad categories"},
      {R"({"items": [{"name": "a", "categories": [1]}]})", "item 0: a category is not a text"},
      {R"({"items": [{"name": "a", "quantity": 1.5}]})", "item 0: the quantity is not a whole number"},
      {R"({"items": [{"name": "a", "billing": [{}]}]})", "item 0: a billing method has no prices"},
      {R"({"items": [{"name": "a", "billing": [{"prices": [{"currency": "coins", "price": "5"}]}]}]})",
       "item 0: a price is not a currency with a finite number"},
      {R"({"items": [{"name": "a", "billing": [{"prices": [{"currency": "coins", "price": 1e300}]}]}]})",
       "item 0: a price is not a currency with a finite number"},
  };
  for (const auto& row : rows) {
    // Starts with one item, so the empty check below shows that a refusal clears the output and
    // doesn't just leave it untouched.
    std::vector<oi::StoreOfflineItem> items(1);
    std::string error;
    EXPECT_FALSE(kovo::missions::ParseStoreItems(Parse(row.text), &items, &error)) << row.text;
    EXPECT_EQ(error, row.error) << row.text;
    EXPECT_TRUE(items.empty()) << row.text;
  }
}

TEST(StoreItemsTest, TheGameDataFileFillsAStoreWithoutList) {
  kovo::stream::testing::TestFolder folder;
  {
    // The inner block closes the stream, which flushes the text to disk before the store reads it.
    std::ofstream out(folder.Path() + "/store_items.json");
    out << R"({"items": [{"name": "skip_wait_1", "billing": [{"prices": [{"currency": "cash", "price": 2}]}]}]})";
  }
  auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  // The store is one shared instance, and a list left in it would make the first read return
  // false.
  oi::OfflineStore::Get().ClearItems();
  EXPECT_TRUE(kovo::missions::ReadStoreItemsUntilStore());
  ASSERT_NE(oi::OfflineStore::Get().FindItem("skip_wait_1"), nullptr);
  EXPECT_FALSE(kovo::missions::ReadStoreItemsUntilStore()) << "a store with a list keeps it";
  // Without this the next read would return false because of the list already there, whatever the
  // file held.
  oi::OfflineStore::Get().ClearItems();
  {
    std::ofstream out(folder.Path() + "/store_items.json");
    out << R"({"items": [{"name": 5}]})";
  }
  EXPECT_FALSE(kovo::missions::ReadStoreItemsUntilStore());
  // A refused file leaves the store with no list at all, not an empty one.
  EXPECT_EQ(oi::OfflineStore::Get().GetItems(), nullptr);
  kovo::stream::StreamMgr::DestroyInstance();
}

}  // namespace
