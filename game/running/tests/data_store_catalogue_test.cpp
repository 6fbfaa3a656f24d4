#include "game/running/data_store_catalogue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "data/career.h"
#include "engine/ext/data_paths.h"
#include "engine/stream/stream_mgr.h"
#include "libs/oi/offline_store.h"

namespace kovo::running {
namespace {

namespace fs = std::filesystem;

// Each case mounts a data folder of its own, as the game mounts its data.
class DataStoreCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/store_catalogue_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldFolder_ = fs::current_path();
    fs::current_path(root_);
    stream::StreamMgr::GetInstance().UnmountAll();
    fs::create_directories("data");
  }
  void TearDown() override {
    stream::StreamMgr::DestroyInstance();
    fs::current_path(oldFolder_);
    fs::remove_all(root_);
  }
  static void Write(const std::string& content) { std::ofstream("data/offline_store.json", std::ios::binary) << content; }
  fs::path root_;
  fs::path oldFolder_;
};

// The default data's catalogue sells the garage's cars for coins: the store the garage reads
// holds each at its price.
TEST_F(DataStoreCatalogueTest, TheGameDataCatalogueGivesTheGaragesCarsTheirPrices) {
  Write(game_data::career::StoreCatalogue());
  DataPaths paths;
  ASSERT_TRUE(paths.Mount("data", "*", DataPaths::kEnd));
  oi::OfflineStore store;
  ASSERT_TRUE(InitStoreFromGameData(store, &paths));
  for (const game_data::career::GarageCar& car : game_data::career::kGarageCars) {
    const oi::StoreOfflineItem* item = store.FindItem(std::string(car.id) + "_fm");
    ASSERT_NE(item, nullptr) << car.id;
    EXPECT_EQ(item->GetPrice("coins"), static_cast<float>(car.coins)) << car.id;
  }
  EXPECT_FALSE(InitStoreFromGameData(store, &paths)) << "a store with items keeps them";
}

// No file, a catalogue that does not read, or no data paths: the store stays without items.
TEST_F(DataStoreCatalogueTest, AMissingOrBadCatalogueLeavesTheStoreEmpty) {
  oi::OfflineStore store;
  {
    DataPaths paths;
    ASSERT_TRUE(paths.Mount("data", "*", DataPaths::kEnd));
    EXPECT_FALSE(InitStoreFromGameData(store, &paths));
    EXPECT_EQ(store.GetItems(), nullptr);
  }
  for (const char* bad : {"{\"items\": [{\"quantity\": 1}]}", "not json", "[]"}) {
    Write(bad);
    DataPaths paths;
    ASSERT_TRUE(paths.Mount("data", "*", DataPaths::kEnd));
    EXPECT_FALSE(InitStoreFromGameData(store, &paths)) << bad;
    EXPECT_EQ(store.GetItems(), nullptr) << bad;
  }
  EXPECT_FALSE(InitStoreFromGameData(store, nullptr));
}

}  // namespace
}  // namespace kovo::running
