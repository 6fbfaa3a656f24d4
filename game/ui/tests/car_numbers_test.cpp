/*
 * Checks the car figures and purchase suggestions against numbers worked out by hand. Each test
 * runs on a small JSON configuration, a list of store items and the fixture's profile, which the
 * functions read without being handed them. The configuration and the store outlive a test, so the
 * fixture sets them up before it and empties them afterwards. Tests that go through a table of
 * cases also reset the profile between rows.
 */
#include "game/ui/car_numbers.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <climits>
#include <memory>
#include <string>

#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "libs/oi/offline_store.h"

namespace kovo::ui {
namespace {

// Uses EXPECT_TRUE because ASSERT_TRUE cannot stand in a function that returns a value. A bad text
// fails the test with the parser's message, and the root is still returned.
Json::Value Parse(const std::string& text) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
  return root;
}

// One car entry of the configuration: its statistics and its upgrade levels' increments.
std::string Car(const char* name, const char* tier, const char* speed, const char* extra = "") {
  // The speed is pasted without quotes and must be a JSON number. extra goes in just before the
  // closing brace, so it has to bring its own leading comma.
  return std::string(R"({"carName": ")") + name + R"(", "tier": ")" + tier + R"(", "topSpeedKmh": )" + speed +
         R"(, "accelerationMilliseconds": 3000, "nitroTankGameUnit": 250, "initialMetascore": 10)" + extra + "}";
}

// The engine gains 1.5, 2.25 and 4, which is 7.75 in all. The tanker and the transmission have an
// increment in the first level alone, so their higher levels add nothing.
constexpr const char* kUpgrades =
    R"(, "upgrades": [{"engine": {"topSpeed": 1.5}, "tanker": {"nitroTank": 60}, "transmission": {"acceleration": -500}},)"
    R"( {"engine": {"topSpeed": 2.25}}, {"engine": {"topSpeed": 4}}])";

// Alpha is the one car with upgrades. Gamma's "tier 2" is in lower case on purpose: BestCarToBuy
// expects it to be found among the "Tier 2" cars.
std::string Config(const std::string& nitroTable) {
  return std::string(R"({"cars": {"alpha": )") + Car("Alpha", "Tier 1", "199.9", kUpgrades) +
         R"(, "beta": )" + Car("Beta", "Tier 2", "300") + R"(, "gamma": )" + Car("Gamma", "tier 2", "250") +
         R"(, "delta": )" + Car("Delta", "Tier 2", "400") + R"(, "epsilon": )" + Car("Epsilon", "Tier 2", "500") +
         R"(, "zeta": )" + Car("Zeta", "Tier 3", "600") + R"(},)"
         R"( "globals": {"PowerForNitroStat": )" + nitroTable +
         R"(, "PowerForAccelStat": [{"accel": 4000, "power": 1}, {"accel": 3000, "power": 2}, {"accel": 2000, "power": 3}]},)"
         R"( "modifier": {"metascoreOffset": {"value": 100}, "metascoreMultiplier": {"value": 0.5}}})";
}

constexpr const char* kNitroList = R"([{"nitro": 1, "power": 5}, {"nitro": 2, "power": 9}, {"nitro": 3, "power": 12}])";
// The same table as an object: walked in key order.
constexpr const char* kNitroObject =
    R"({"a": {"nitro": 1, "power": 5}, "b": {"nitro": 2, "power": 9}, "c": {"nitro": 3, "power": 12}})";

// Makes an item with one billing method that holds one price. BestCarToBuy uses the second
// category to mark a car as locked.
oi::StoreOfflineItem Item(const std::string& name, const char* currency, float price, const char* category2 = "") {
  return oi::StoreOfflineItem(name, {"car", category2}, 1, {oi::StoreBillingMethod{{{currency, price}}}});
}

class CarNumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OnlineGameConfig::SetRoot(Parse(Config(kNitroList)));
    // Tests start without store items, and several check that case before they call SetItems.
    oi::OfflineStore::Get().ClearItems();
  }
  void TearDown() override {
    OnlineGameConfig::SetRoot(Json::Value());
    oi::OfflineStore::Get().ClearItems();
  }
  // Levels 0, 1 and 2 are engine, tanker and transmission. Calling it again for a car already
  // owned sets its levels anew, which BestUpgradeToBuy uses.
  profile::OwnedCar& Own(const char* id, int32_t engine = 0, int32_t tanker = 0, int32_t transmission = 0) {
    profile_.GetInventory().AddCar(id);
    profile::OwnedCar* car = profile_.GetInventory().FindOwnedCar(id);
    car->levels[0] = engine;
    car->levels[1] = tanker;
    car->levels[2] = transmission;
    return *car;
  }
  profile::PlayerProfile profile_;
};

TEST_F(CarNumbersTest, StatisticsWithAndWithoutUpgrades) {
  struct Case {
    const char* why;
    bool owned;
    int32_t engineLevel;
    // Stat 0 is top speed, 1 acceleration and 2 nitro. Upgrade types 0, 1 and 2 follow the order
    // of the levels in Own, and 3 means no type.
    int32_t stat, extraLevels, upgradeType;
    float expected;
  };
  // The engine rows end at 199.9 + 1.5 + 2.25 + 4 = 207.65, cut to 207. The INT32_MAX rows make
  // sure that adding saved and extra levels cannot overflow and that the list's end bounds the
  // sum.
  const Case cases[] = {
      {"a car not owned ignores extra levels", false, 0, 0, 2, 0, 199.0f},
      {"199.9 with no upgrades truncates to 199", true, 0, 0, 0, 3, 199.0f},
      {"engine level 2 adds the first two levels", true, 2, 0, 0, 3, 203.0f},  // 199.9 + 2.25 + 1.5
      {"one extra engine level adds the third", true, 2, 0, 1, 0, 207.0f},
      {"extra levels of another type add nothing to speed", true, 2, 0, 1, 1, 203.0f},
      {"levels past the upgrade list add nothing", true, 2, 0, INT32_MAX, 0, 207.0f},
      {"a saved level past the list adds nothing and cannot wrap", true, INT32_MAX, 0, INT32_MAX, 0, 207.0f},
      {"a type outside 0..3 counts as none", true, 2, 0, 1, 7, 203.0f},
      {"a negative type counts as none", true, 2, 0, 1, -1, 203.0f},
      {"acceleration from its own base", true, 0, 1, 0, 3, 3000.0f},
      {"a stat outside 0..2 reads 0", true, 2, 3, 1, 0, 0.0f},
      {"a negative stat reads 0", false, 0, -1, 0, 3, 0.0f},
  };
  for (const Case& c : cases) {
    // Removes the car left by the row before; otherwise the rows for a car that is not owned would
    // still find it.
    profile_.Reset();
    if (c.owned) Own("alpha", c.engineLevel);
    // Exact comparison of floats works here because the results are cut to whole numbers.
    EXPECT_EQ(ComputeCarStat("alpha", c.stat, c.extraLevels, c.upgradeType), c.expected) << c.why;
  }
  EXPECT_EQ(ComputeCarStat("nobody", 0, 0, 3), 0.0f) << "a car without an entry";
  EXPECT_EQ(ComputeCarStat("", 0, 0, 3), 0.0f) << "an empty id";
}

TEST_F(CarNumbersTest, StatisticsForGivenLevelsIgnoreOwnership) {
  // Each pair is an upgrade type and its level, and alpha is not owned in this test. Three engine
  // levels give 207.65, cut to 207.
  EXPECT_EQ(ComputeCarStatForLevels("alpha", 0, {{0, 3}}), 207.0f);
  // Nitro is 250 + 60 = 310; the engine pair in the same list has no effect on it.
  EXPECT_EQ(ComputeCarStatForLevels("alpha", 2, {{1, 1}, {0, 3}}), 310.0f);
  // The single transmission increment applies once: 3000 - 500 = 2500.
  EXPECT_EQ(ComputeCarStatForLevels("alpha", 1, {{2, INT32_MAX}}), 2500.0f) << "bounded by the list";
  EXPECT_EQ(ComputeCarStatForLevels("alpha", 0, {}), 199.0f);
}

TEST_F(CarNumbersTest, PowerAndMetascores) {
  // The list and the object hold the same steps, so both forms must give the same power.
  for (const char* table : {kNitroList, kNitroObject}) {
    OnlineGameConfig::SetRoot(Parse(Config(table)));
    // Nitro 250 is 2.5 in table units: the walk keeps 1 and 2 (power 9); 3000 ms keeps 4000 and
    // 3000 (power 2). 199 + 9 + 2.
    EXPECT_EQ(ComputeCarPower("alpha", 0, 3), 210.0f) << table;
    // Comes to 10 + 0.5 * 110 = 65.
    EXPECT_EQ(ComputeCarMetascore("alpha", 0, 3), 10.0f + 0.5f * (210.0f - 100.0f)) << table;
  }
  // Owned with one tanker and one transmission level: nitro 310 (power 12), 2500 ms (power 2).
  Own("alpha", 0, 1, 1);
  // Nitro 3.1 now passes the step at 3, while 2500 ms has not reached the one at 2000. The engine
  // is still at level 0, so the sum is 199 + 12 + 2 = 213.
  EXPECT_EQ(ComputeCarPower("alpha", 0, 3), 199.0f + 12.0f + 2.0f);
  // The base metascore takes the raw top speed, owned or not.
  EXPECT_EQ(ComputeCarBaseMetascore("alpha"), 10.0f + 0.5f * (199.9f - 100.0f));
  // Alpha is still owned here, so the zeros below come from the missing configuration and not from
  // a missing car.
  OnlineGameConfig::SetRoot(Json::Value());
  EXPECT_EQ(ComputeCarPower("alpha", 0, 3), 0.0f) << "no configuration";
  EXPECT_EQ(ComputeCarBaseMetascore("alpha"), 0.0f);
}

TEST_F(CarNumbersTest, UpgradeItemsByName) {
  // The number in an item's name is the level being bought, one above the car's own: an engine at
  // level 2 looks for "up3". In these tests "_pm" items cost cash and "_fm" items coins.
  oi::OfflineStore::Get().SetItems({Item("alpha_up1_transmission_pm", "cash", 4.0f),
                                    Item("alpha_up3_engine_fm", "coins", 900.0f)});
  struct Case {
    const char* why;
    int32_t engineLevel;
    int32_t type;
    const char* currency;
    bool found;
    float price;
  };
  const Case cases[] = {
      {"the first transmission level in cash", 0, 2, "cash", true, 4.0f},
      {"the third engine level in coins", 2, 0, "coins", true, 900.0f},
      {"\"Coins\" is not \"coins\": the cash item", 2, 0, "Coins", false, -1.0f},
      {"no such item", 0, 1, "coins", false, -1.0f},
  };
  for (const Case& c : cases) {
    profile_.Reset();
    Own("alpha", c.engineLevel);
    // Starts at a value no item has, so the rows without a match also show that price is left
    // untouched.
    float price = -1.0f;
    const oi::StoreOfflineItem* item = nullptr;
    EXPECT_EQ(FindCarUpgradeItem(&price, "alpha", c.type, c.currency, &item), c.found) << c.why;
    EXPECT_EQ(price, c.price) << c.why;
    EXPECT_EQ(item != nullptr, c.found) << c.why;
  }
  EXPECT_EQ(GetCarUpgradeLevel("beta", 0), 0) << "not owned";
  oi::OfflineStore::Get().ClearItems();
  float price = -1.0f;
  // The last argument may be null when the caller does not want the item.
  EXPECT_FALSE(FindCarUpgradeItem(&price, "alpha", 2, "cash", nullptr)) << "no item list";
  EXPECT_EQ(price, -1.0f);
}

TEST_F(CarNumbersTest, BestCarToBuy) {
  Own("alpha");
  profile_.GetInventory().AddCoins(500);
  profile_.GetInventory().AddCash(10);
  EXPECT_EQ(FindBestCarUserCanBuy(2), String()) << "no item list";
  // With 500 coins, beta and gamma are the two cars of tier 2 that can be bought. The other three
  // are each ruled out by a different rule.
  oi::OfflineStore::Get().SetItems({
      Item("beta_fm", "coins", 300.0f),
      Item("gamma_fm", "coins", 300.0f),  // the same price later in the list wins the tie
      Item("delta_fm", "coins", 400.0f, "locked"),  // locked and nothing else: unavailable
      Item("epsilon_fm", "coins", 600.0f),  // more than the balance
      Item("zeta_fm", "coins", 1.0f),  // another tier
  });
  EXPECT_EQ(FindBestCarUserCanBuy(2), String("gamma"));
  EXPECT_EQ(FindBestCarUserCanBuy(1), String()) << "the owned car is the only one of tier 1";
  // Owning a stronger car than every candidate of the tier leaves none.
  Own("zeta");
  EXPECT_EQ(FindBestCarUserCanBuy(2), String());
}

TEST_F(CarNumbersTest, BestUpgradeToBuy) {
  // One level in each part, so the items looked for are the "up2" ones.
  Own("alpha", 1, 1, 1);
  profile_.GetInventory().SetCurrentCar("alpha");
  profile_.GetInventory().AddCoins(500);
  // The answer is an upgrade type: 0 engine, 1 tanker, 2 transmission, and 3 for no suggestion.
  EXPECT_EQ(FindBestUpgradeUserCanBuy(String()), 3) << "no upgrade items";
  EXPECT_EQ(GetBestUpgradePartTextId(String()), String());
  oi::OfflineStore::Get().SetItems({Item("alpha_up2_engine_fm", "coins", 200.0f),
                                    Item("alpha_up2_tanker_fm", "coins", 400.0f),
                                    Item("alpha_up2_transmission_fm", "coins", 800.0f)});
  // Of 200, 400 and 800 coins, a balance of 500 covers the first two, and the dearer one is the
  // tanker.
  EXPECT_EQ(FindBestUpgradeUserCanBuy(String()), 1) << "the dearest affordable";
  // Leaves 100 coins, less than the cheapest item.
  profile_.GetInventory().ConsumeCoins(400);
  EXPECT_EQ(FindBestUpgradeUserCanBuy(String()), 3) << "no affordable upgrade";
  profile_.GetInventory().AddCoins(400);
  EXPECT_EQ(GetBestUpgradePartTextId(String("alpha")), String("STR_PART_TANKER"));
  profile_.GetInventory().AddCoins(1000);
  // The balance is now 1500, so the transmission at 800 becomes the dearest affordable item.
  EXPECT_EQ(GetBestUpgradePartTextId(String()), String("STR_PART_GEAR"));
  // An owned garage car with 15 levels in all has nothing more to suggest.
  Own("alpha", 5, 5, 5);
  // This item would be affordable. Without an id the current car is used and the engine is
  // suggested, but alpha named as a garage car stops at the level total and gives 3.
  oi::OfflineStore::Get().SetItems({Item("alpha_up6_engine_fm", "coins", 200.0f)});
  EXPECT_EQ(FindBestUpgradeUserCanBuy(String()), 0);
  EXPECT_EQ(FindBestUpgradeUserCanBuy(String("alpha")), 3);
  EXPECT_EQ(FindBestUpgradeUserCanBuy(String("beta")), 0) << "a garage car not owned";
}

}  // namespace
}  // namespace kovo::ui
