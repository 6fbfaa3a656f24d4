// "QF.Cars"."CarInfo": filled from a configuration entry and the offline store's items, called as
// the garage screens' scripts call it.

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "game/bindings/car_classes.h"
#include "data/writers/text_table_writer.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "game/online/achievements.h"
#include "game/app/camel_case_id.h"
#include "game/online/online_game_config.h"
#include "game/profile/server_timer.h"
#include "libs/oi/offline_store.h"

namespace {

using bindings_test::N;
using bindings_test::S;

// Builds a store item of one unit sold in a single currency. The tests tie an item to a car by its
// name: the car's id, for an upgrade "_up", the level counted from 1 and the part, then "_fm" for
// the coin price or "_pm" for the cash price, as in "redFox_up1_engine_fm".
oi::StoreOfflineItem Item(const std::string& name, const char* currency, float price) {
  return oi::StoreOfflineItem(name, {"car"}, 1, {oi::StoreBillingMethod{{{currency, price}}}});
}


// Sets up the three things a purchase touches: the store's item list, the waiting times the
// profile reads, and the tutorials that a purchase starts.
class CarInfoTest : public bindings_test::BindingsTest {
 protected:
  void SetUp() override {
    // The base goes first: it creates the profile used below, with Red Fox owned, 1000 coins and
    // 50 cash, which several tests count on.
    BindingsTest::SetUp();
    // The prices cover the different cases: Blue Jay sells for both currencies, "onlyCash" for
    // cash alone, the engine's first level for both, and the tanker's for 5000 coins, more than
    // the starting balance. The fraction in 20.7 shows that prices are truncated.
    oi::OfflineStore::Get().SetItems({Item("blueJay_fm", "coins", 500), Item("blueJay_pm", "cash", 20.7f),
                                      Item("onlyCash_pm", "cash", 5), Item("redFox_up1_engine_fm", "coins", 1000),
                                      Item("redFox_up1_engine_pm", "cash", 60), Item("redFox_up1_tanker_fm", "coins", 5000)});
    // The game configuration's delivery and upgrade waiting times.
    config["cars"]["blueJay"]["timeOfDelivery"] = 30;
    // Position 0 is level 1, which waits nothing, and position 1 is level 2, which waits 600
    // seconds. The delivery time above is in minutes: 30 becomes a wait of 1800 seconds.
    for (const int seconds : {0, 600}) {
      Json::Value level;
      level["waitingTime"] = seconds;
      config["cars"]["redFox"]["upgrades"].append(level);
    }
    // The profile gets a pointer to the member, not a copy, so the fixture has to outlive the
    // profile. It does, as the base's TearDown destroys the profile before the members go.
    missions->profile.SetConfigSource([this] { return &config; });
    tutorials.emplace(tutorialLinks);
    tutorials->ReadList(sequence_test::TutorialListXml({{"Tutorial_bought_car", "bought.xml"},
                                                         {"Tutorial_bought_upgrade", "bought.xml"}}));
  }
  // Undoes SetUp in reverse. The store is shared by the whole process, so a list left in it would
  // reach the next test.
  void TearDown() override {
    tutorials.reset();
    oi::OfflineStore::Get().ClearItems();
    BindingsTest::TearDown();
  }
  // A configuration entry with values that need converting: the tier is read out of "Tier 2", the
  // level out of the text "7", and 180.9 is truncated. The two upgrades are plain numbers because
  // here just their count is read; their waits come from the fixture's config.
  static Json::Value Entry(const char* name, const char* brand) {
    Json::Value entry;
    entry["carName"] = name;
    entry["brand"] = brand;
    entry["textNameID"] = std::string("STR_") + name;
    entry["tier"] = "Tier 2";
    entry["topSpeedKmh"] = 180.9;
    entry["accelerationMilliseconds"] = 4200;
    entry["nitroTankGameUnit"] = 30;
    entry["freemiumLv"] = "7";
    entry["upgrades"] = Json::Value(Json::arrayValue);
    entry["upgrades"].append(1);
    entry["upgrades"].append(2);
    return entry;
  }
  // The caller must keep the returned pointer while it uses the raw one from get(), as the tables
  // of rows do.
  flinta::smart_ptr<flinta::ASObject> Car(const Json::Value& entry) {
    return kovo::bindings::MakeCarInfoObject(player.get(), entry);
  }
  kovo::profile::PlayerInventory& Inventory() { return missions->profile.GetInventory(); }
  // Empties both balances before adding, so the result is exact whatever an earlier row spent or
  // left over.
  void SetBalances(int32_t coins, int32_t cash) {
    Inventory().ConsumeCoins(Inventory().GetCoins());
    Inventory().ConsumeCash(Inventory().GetCash());
    Inventory().AddCoins(coins);
    Inventory().AddCash(cash);
  }

  // Whether the purchase started the tutorial; its sequence file is missing, so the next update
  // ends it and the next purchase may start it again.
  bool Started(const char* id) {
    // Read before the update, which ends the tutorial and would make the answer false every time.
    // The id must be one of the two listed in SetUp, since the found tutorial is dereferenced
    // unchecked.
    const bool active = tutorials->FindTutorial(id)->active;
    tutorials->Update(20);
    // A tutorial still active here would make the next row report a start that its own purchase
    // did not cause.
    EXPECT_FALSE(tutorials->FindTutorial(id)->active);
    return active;
  }

  // What the profile reads its waiting times from. It is separate from the OnlineGameConfig root,
  // so a change in one does not show in the other.
  Json::Value config;
  mission_test::QuietTutorialLinks tutorialLinks;
  std::optional<TutorialManager> tutorials;
};

TEST_F(CarInfoTest, TheEntryAndTheStoreFillTheCar) {
  // The name becomes the id "blueJay", and the store's items are found by that id. With both a
  // coin and a cash item the payment method is 2, and the cash price 20.7 is shown as 20.
  flinta::smart_ptr<flinta::ASObject> car = Car(Entry("Blue Jay", "Big Brand"));
  ASSERT_NE(car, nullptr);
  const struct {
    const char* member;
    const char* answer;
  } rows[] = {
      {"GetName", "\"blueJay\""},
      {"GetBrandName", "\"Big Brand\""},
      {"GetNameID", "\"STR_Blue Jay\""},
      {"GetTier", "2"},
      {"GetFreemiumLevel", "7"},
      {"BuyPaymentMethod", "2"},
      {"GetSoftPrice", "500"},
      {"GetHardPrice", "20"},
      {"GetCarBaseStat", "180"},
      {"GetMaxUpgrades", "2"},
      {"GetCarMinPower", "180"},
      {"IsOwned", "false"},
      {"GetLogoPath", "\"logo_Big_Brand.png\""},
  };
  for (const auto& row : rows) EXPECT_EQ(Call(car.get(), row.member), row.answer) << row.member;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("CarInfo"), true);
  // Constants live on the class and are read as members, as below; calling one like a method gives
  // undefined rather than its value.
  EXPECT_EQ(Call(cls, "PAYMENT_METHOD_FREEMIUM_AND_PREMIUM"), "undefined") << "a constant is no method";
  flinta::ASValue constant;
  ASSERT_TRUE(cls->getMember(flinta::StringI("ERROR_NOT_ENOUGH_CASH"), &constant));
  // The same 3 that Buy, Upgrade and the skips answer when the cash is short.
  EXPECT_EQ(bindings_test::Describe(constant), "3");
  // The argument picks the statistic: 0 is the speed, also taken when there is no argument, 1 the
  // acceleration and 2 the nitro.
  EXPECT_EQ(Call(car.get(), "GetCarBaseStat", {N(1)}), "4200");
  EXPECT_EQ(Call(car.get(), "GetCarBaseStat", {N(2)}), "30");
  // The file name uses the camel case id, so "my car" gives "myCar". The temporary object lives
  // until the end of the statement, long enough for the call.
  EXPECT_EQ(Call(Car(Entry("my car", "Big Brand")).get(), "GetThumbnailPath"), "\"thumb_myCar.png\"");
}

// A method of 1 is also what a car with neither item gets, so it does not prove that a cash item
// exists. A coin price of 0 likewise stands for a missing item.
TEST_F(CarInfoTest, PaymentMethodsAndPricesFollowTheStoresItems) {
  const struct {
    const char* name;
    bool withList;
    const char* method;
    const char* soft;
  } rows[] = {
      {"Only Cash", true, "1", "0"},   // only a "_pm" item
      {"Nothing", true, "1", "0"},     // neither item
      {"Blue Jay", false, "0", "0"},   // no store list: unset
  };
  for (const auto& row : rows) {
    // The list is not filled again in this test, so the row without it has to come last.
    if (!row.withList) oi::OfflineStore::Get().ClearItems();
    flinta::smart_ptr<flinta::ASObject> car = Car(Entry(row.name, "B"));
    EXPECT_EQ(Call(car.get(), "BuyPaymentMethod"), row.method) << row.name;
    EXPECT_EQ(Call(car.get(), "GetSoftPrice"), row.soft) << row.name;
  }
  // An empty entry fills the identity only.
  flinta::smart_ptr<flinta::ASObject> empty = Car(Json::Value(Json::objectValue));
  EXPECT_EQ(Call(empty.get(), "GetName"), "\"\"");
  EXPECT_EQ(Call(empty.get(), "GetMaxUpgrades"), "0");
}

// Buy takes the payment method, 0 for coins and 1 for cash. It answers 0 when bought, 2 when the
// coins or the coin item are missing, 3 when the cash is short, and 1 for an unknown method or a
// car already owned.
TEST_F(CarInfoTest, BuyingPaysTheItemOrAnswersTheMissingCurrency) {
  const struct {
    const char* name;
    int method;
    int32_t coins, cash;
    const char* answer;
    bool owned;
  } rows[] = {
      {"Only Cash", 0, 1000, 50, "2", false},  // no "_fm" item
      {"Blue Jay", 1, 1000, 10, "3", false},   // cash short
      {"Blue Jay", 2, 1000, 50, "1", false},   // no such method
      {"Blue Jay", 0, 500, 0, "0", true},      // the price equals the balance
      {"Red Fox", 0, 1000, 50, "1", true},     // owned already, before any store look-up
  };
  // The balances are set per row but ownership carries over, so the refused Blue Jay rows must
  // stand before the one that buys it.
  for (const auto& row : rows) {
    SetBalances(row.coins, row.cash);
    flinta::smart_ptr<flinta::ASObject> car = Car(Entry(row.name, "B"));
    EXPECT_EQ(Call(car.get(), "Buy", {N(row.method)}), row.answer) << row.name << " " << row.method;
    // Blue Jay counts as owned straight after the purchase, although its delivery still takes 30
    // minutes.
    EXPECT_EQ(Call(car.get(), "IsOwned"), row.owned ? "true" : "false") << row.name;
    // Called for the refused rows too, since they must not start the tutorial.
    EXPECT_EQ(Started("Tutorial_bought_car"), std::string(row.answer) == "0") << row.name;
  }
  EXPECT_EQ(Inventory().GetCoins(), 1000) << "the failed purchases took nothing";
}

// Upgrade takes the part (0 engine, 1 tanker) and the payment method. An answer of 0 does not by
// itself mean bought: a car not owned, missing arguments and an unknown part give it too, so the
// level and the tutorial are checked beside it.
TEST_F(CarInfoTest, AnUpgradeIsBoughtOnlyWhenPaid) {
  flinta::smart_ptr<flinta::ASObject> owned = Car(Entry("Red Fox", "Fox"));
  flinta::smart_ptr<flinta::ASObject> notOwned = Car(Entry("Blue Jay", "B"));
  EXPECT_EQ(Call(owned.get(), "UpgradePaymentMethod", {N(0)}), "2");
  // The tanker's first level has a coin item and no cash item, which is method 0; the engine has
  // both, which is 2.
  EXPECT_EQ(Call(owned.get(), "UpgradePaymentMethod", {N(1)}), "0");
  EXPECT_EQ(Call(owned.get(), "GetUpgradeSoftPrice", {N(0)}), "1000");
  EXPECT_EQ(Call(owned.get(), "GetUpgradeHardPrice", {N(0)}), "60");
  const struct {
    flinta::ASObject* car;
    std::vector<flinta::ASValue> arguments;
    const char* answer;
    int32_t engineLevel;
    bool told;
  } rows[] = {
      {notOwned.get(), {N(0), N(0)}, "0", 0, 0},  // not owned: nothing bought, nothing told
      {owned.get(), {}, "0", 0, 0},               // no arguments
      {owned.get(), {N(5), N(0)}, "0", 0, 0},     // no such part
      {owned.get(), {N(1), N(0)}, "2", 0, 0},     // the tanker's price is above the balance
      {owned.get(), {N(0), N(1)}, "3", 0, 0},     // 60 cash of 50
      {owned.get(), {N(0), N(0)}, "0", 1, 1},     // 1000 coins of 1000
  };
  // The balances are not reset between rows: they stay at 1000 coins and 50 cash until the last
  // row spends the coins, so that row must remain last.
  for (const auto& row : rows) {
    EXPECT_EQ(Call(row.car, "Upgrade", row.arguments), row.answer);
    // Asked of Red Fox in every row, also when the row's call was made on the car that is not
    // owned.
    EXPECT_EQ(Call(owned.get(), "GetNumberOfUpgrades", {N(0)}), std::to_string(row.engineLevel));
    EXPECT_EQ(Started("Tutorial_bought_upgrade"), row.told) << row.answer;
  }
  // 1000 - 1000 = 0: the paid level took its price once and the refusals before it took nothing.
  EXPECT_EQ(Inventory().GetCoins(), 0);
  EXPECT_EQ(Call(owned.get(), "GetNumberOfUpgrades", {N(7)}), "0");
}

TEST_F(CarInfoTest, ASkipIsMadeOnlyWhenPaid) {
  // No delivery or upgrade timer runs yet: every owned car's wait is -1 seconds, which the
  // store's one skip item covers.
  const struct {
    const char* why;
    float skipPrice;
    int32_t cash;
    const char* answer;
    int32_t cashLeft;
  } rows[] = {
      {"the cash is short", 30.0f, 20, "3", 20},
      {"the store refuses the payment", -5.0f, 20, "3", 20},
      {"paid", 30.0f, 50, "0", 20},
  };
  flinta::smart_ptr<flinta::ASObject> owned = Car(Entry("Red Fox", "Fox"));
  // Both skips run through the same rows. Each row sets the store and the balances again, so the
  // second pass does not depend on the first.
  for (const char* member : {"SkipCarWaitingTime", "SkipUpgradeWaitingTime"}) {
    for (const auto& row : rows) {
      oi::StoreOfflineItem skip("skip_1", {"skip"}, 60, {oi::StoreBillingMethod{{{"cash", row.skipPrice}}}});
      // Replaces the fixture's whole list, leaving the skip as the store's single item. In the
      // refused row its price of -5 is not above the 20 cash held, yet the answer is 3 and the
      // cash stays 20.
      oi::OfflineStore::Get().SetItems({skip});
      SetBalances(0, row.cash);
      EXPECT_EQ(Call(owned.get(), member), row.answer) << member << ": " << row.why;
      EXPECT_EQ(Inventory().GetCash(), row.cashLeft) << member << ": " << row.why;
    }
  }
  // The store still holds the last row's skip at 30 cash, which is the cost the getters below show
  // for the owned car. For a car not owned the cost is 0, and skipping answers 0 with nothing
  // done.
  flinta::smart_ptr<flinta::ASObject> notOwned = Car(Entry("Blue Jay", "B"));
  const struct {
    flinta::ASObject* car;
    const char* member;
    const char* answer;
  } getters[] = {
      {owned.get(), "GetTimeLeftForCar", "-1"},      {notOwned.get(), "GetTimeLeftForCar", "-1"},
      {owned.get(), "GetTimeLeftForUpgrade", "-1"},  {notOwned.get(), "GetTimeLeftForUpgrade", "-1"},
      {owned.get(), "GetSkipCostForCar", "30"},      {notOwned.get(), "GetSkipCostForCar", "0"},
      {owned.get(), "GetSkipCostForUpgrade", "30"},  {notOwned.get(), "GetSkipCostForUpgrade", "0"},
      {notOwned.get(), "SkipCarWaitingTime", "0"},   {owned.get(), "GetPerkText", "\"0\""},
  };
  for (const auto& row : getters) EXPECT_EQ(Call(row.car, row.member), row.answer) << row.member;
  // An unknown part reads like a part without a running wait, -1 seconds, and below it costs 0 to
  // skip.
  EXPECT_EQ(Call(owned.get(), "GetTimeLeftForUpgrade", {N(3)}), "-1") << "no such part";
  EXPECT_EQ(Call(owned.get(), "GetSkipCostForUpgrade", {N(-1)}), "0") << "no such part";
}

// Deliveries and upgrades wait the configured times; cash, or a paid skip, ends the wait.
TEST_F(CarInfoTest, DeliveriesAndUpgradesWaitTheirTimes) {
  // The item's 3600 is larger than both waits of this test, 1800 seconds of delivery and 600 of
  // the upgrade, so this one skip serves for either.
  oi::StoreOfflineItem skip("skip_1", {"skip"}, 3600, {oi::StoreBillingMethod{{{"cash", 30.0f}}}});
  // SetItems replaces the list, so the additions go into a copy that keeps the fixture's prices.
  std::vector<oi::StoreOfflineItem> items = *oi::OfflineStore::Get().GetItems();
  items.push_back(skip);
  // Every level has an item of its own. The fixture lists the engine's first level only, and the
  // second could not be bought without this one.
  items.push_back(Item("redFox_up2_engine_fm", "coins", 1000));
  oi::OfflineStore::Get().SetItems(items);
  // Turns the described number into an integer so that it can be compared with a range. An answer
  // such as "undefined" makes stoi throw, which fails the test.
  const auto seconds = [this](flinta::ASObject* car, const char* member, std::vector<flinta::ASValue> arguments = {}) {
    return std::stoi(Call(car, member, std::move(arguments)));
  };

  flinta::smart_ptr<flinta::ASObject> jay = Car(Entry("Blue Jay", "B"));
  SetBalances(1000, 100);
  EXPECT_EQ(Call(jay.get(), "Buy", {N(0)}), "0");
  // Time passes between the purchase and the question, so the wait is checked against a range
  // instead of exactly 1800.
  EXPECT_GT(seconds(jay.get(), "GetTimeLeftForCar"), 1700) << "30 minutes of delivery";
  EXPECT_LE(seconds(jay.get(), "GetTimeLeftForCar"), 1800);
  EXPECT_EQ(Call(jay.get(), "GetSkipCostForCar"), "30");
  // Bought again while on its way: paid, and delivered now.
  EXPECT_EQ(Call(jay.get(), "Buy", {N(1)}), "0");
  // Only the second purchase is paid in cash, at 20.7 truncated to 20; the first took coins.
  EXPECT_EQ(Inventory().GetCash(), 100 - 20);
  EXPECT_EQ(seconds(jay.get(), "GetTimeLeftForCar"), -1);
  EXPECT_EQ(Call(jay.get(), "Buy", {N(1)}), "1") << "delivered: owned";

  flinta::smart_ptr<flinta::ASObject> fox = Car(Entry("Red Fox", "Fox"));
  // Enough for two engine levels at 1000 coins each.
  SetBalances(2000, 100);
  EXPECT_EQ(Call(fox.get(), "Upgrade", {N(0), N(0)}), "0");
  EXPECT_EQ(Call(fox.get(), "GetNumberOfUpgrades", {N(0)}), "1") << "level 1 waits nothing";
  // Level 1 is already owned, so the same call now buys level 2. It is paid for at once, while the
  // level shown stays 1 until the wait ends.
  EXPECT_EQ(Call(fox.get(), "Upgrade", {N(0), N(0)}), "0");
  EXPECT_EQ(Call(fox.get(), "GetNumberOfUpgrades", {N(0)}), "1") << "level 2 waits 600 s";
  EXPECT_GT(seconds(fox.get(), "GetTimeLeftForUpgrade", {N(0)}), 500);
  EXPECT_LE(seconds(fox.get(), "GetTimeLeftForUpgrade", {N(0)}), 600);
  EXPECT_EQ(seconds(fox.get(), "GetTimeLeftForUpgrade", {N(1)}), -1) << "another part";
  EXPECT_EQ(Call(fox.get(), "SkipUpgradeWaitingTime", {N(0)}), "0");
  // The skip costs its own 30 cash and no coins, and the level counts immediately afterwards.
  EXPECT_EQ(Inventory().GetCash(), 100 - 30);
  EXPECT_EQ(Call(fox.get(), "GetNumberOfUpgrades", {N(0)}), "2");
  EXPECT_EQ(seconds(fox.get(), "GetTimeLeftForUpgrade", {N(0)}), -1);
}

// The achievements' outside world, answering nothing: the server's list never arrives, so an
// unlock waits in the pending list.
class SilentAchievementServices : public kovo::online::AchievementServices {
 public:
  void AwardTrophy(int32_t) override {}
  void RequestTrophies(TrophiesAnswer) override {}
  bool IsGameCenterLoggedIn() override { return false; }
  void SubmitToGameCenter(const std::string&, bool) override {}
  bool PushNotification(const char*, const char*, const char*) override { return false; }
  void TrackSocialAction(int32_t, int32_t, int32_t) override {}
  void TrackAchievement(int32_t) override {}
  void OnWallPost(std::function<void()>) override {}
  void OnLoggedOut(std::function<void()>) override {}
};

// A paid skip is reported as currency spent on the skip (the wait's seconds as the item number, the
// part and the level it brings), and skipping an upgrade's wait unlocks its achievement.
TEST_F(CarInfoTest, PaidSkipsAreTrackedAndAnUpgradeSkipUnlocksItsAchievement) {
  constexpr int32_t kCurrencySpent = 51908;
  // Positions of the values in a recorded event. The values are kept as text behind a prefix, as
  // in "i:30".
  constexpr size_t kLevel = 5, kNumber = 7, kSubCategory = 9, kPrice = 10;
  // Installed before the first purchase, so that the events of the calls below land in its sink.
  kovo::tracking::test::ProcessTracking& tracking = kovo::tracking::test::ProcessTracking::Install();
  // Declared before the achievements that use it, so it is destroyed after them.
  SilentAchievementServices services;
  kovo::online::GameAchievements achievements(services, nullptr);
  oi::StoreOfflineItem skip("skip_1", {"skip"}, 3600, {oi::StoreBillingMethod{{{"cash", 30.0f}}}});
  std::vector<oi::StoreOfflineItem> items = *oi::OfflineStore::Get().GetItems();
  items.push_back(skip);
  items.push_back(Item("redFox_up2_engine_fm", "coins", 1000));
  oi::OfflineStore::Get().SetItems(items);

  flinta::smart_ptr<flinta::ASObject> jay = Car(Entry("Blue Jay", "B"));
  SetBalances(1000, 100);
  ASSERT_EQ(Call(jay.get(), "Buy", {N(0)}), "0");
  // Drops what the purchase itself recorded, so the count below is that of the skip alone.
  tracking.sink.events.clear();
  ASSERT_EQ(Call(jay.get(), "SkipCarWaitingTime"), "0");
  std::vector<kovo::tracking::test::Recorded> spent = tracking.sink.Of(kCurrencySpent);
  ASSERT_EQ(spent.size(), 1u) << "the delivery's skip";
  EXPECT_EQ(spent[0].at(kSubCategory), "i:123145") << "a delivery";
  EXPECT_EQ(spent[0].at(kLevel), "i:0");
  // Cuts the two characters "i:" off, so "i:1799" is read as 1799.
  const int32_t skippedSeconds = std::stoi(spent[0].at(kNumber).substr(2));
  EXPECT_GT(skippedSeconds, 1700) << "the delivery's 30 minutes";
  EXPECT_LE(skippedSeconds, 1800);
  EXPECT_EQ(spent[0].at(kPrice), "i:30");
  // Has to be checked before the upgrade's skip, which adds to the same list.
  EXPECT_TRUE(achievements.GetPendingUnlocks().empty()) << "a delivery's skip unlocks nothing";

  flinta::smart_ptr<flinta::ASObject> fox = Car(Entry("Red Fox", "Fox"));
  SetBalances(2000, 100);
  ASSERT_EQ(Call(fox.get(), "Upgrade", {N(0), N(0)}), "0");
  // The second call buys level 2, which starts the 600 second wait that is skipped below; level 1
  // has no wait to skip.
  ASSERT_EQ(Call(fox.get(), "Upgrade", {N(0), N(0)}), "0");
  ASSERT_EQ(Call(fox.get(), "GetNumberOfUpgrades", {N(0)}), "1") << "level 2 waits";
  tracking.sink.events.clear();
  ASSERT_EQ(Call(fox.get(), "SkipUpgradeWaitingTime", {N(0)}), "0");
  spent = tracking.sink.Of(kCurrencySpent);
  ASSERT_EQ(spent.size(), 1u) << "the upgrade's skip";
  EXPECT_EQ(spent[0].at(kSubCategory), "i:123174") << "the engine";
  EXPECT_EQ(spent[0].at(kLevel), "i:2") << "the level the skip completes";
  // The list was empty after the delivery's skip, so this entry comes from the upgrade's. It stays
  // pending because the services never deliver the server's list.
  EXPECT_EQ(achievements.GetPendingUnlocks(), (std::vector<int32_t>{30}));

  // Without a skip item the wait is paid in cash alone, and nothing is tracked.
  oi::OfflineStore::Get().SetItems({Item("blueJay_fm", "coins", 500)});
  tracking.sink.events.clear();
  Call(fox.get(), "SkipUpgradeWaitingTime", {N(1)});
  EXPECT_TRUE(tracking.sink.Of(kCurrencySpent).empty());
}

// The garage's buy, upgrade and skip buttons hand the store these items: each a StoreOfflineItem
// of the store's list, one over nothing when the car has no such item, no result where the car
// or the part gives none.
TEST_F(CarInfoTest, TheStoreItemsOfPurchasesUpgradesAndSkips) {
  std::vector<oi::StoreOfflineItem> items = *oi::OfflineStore::Get().GetItems();
  items.push_back(oi::StoreOfflineItem("skip_1", {"skip"}, 60, {oi::StoreBillingMethod{{{"cash", 30.0f}}}}));
  oi::OfflineStore::Get().SetItems(items);
  flinta::smart_ptr<flinta::ASObject> jay = Car(Entry("Blue Jay", "B"));
  flinta::smart_ptr<flinta::ASObject> fox = Car(Entry("Red Fox", "Fox"));  // owned, no upgrade yet
  flinta::smart_ptr<flinta::ASObject> cashOnly = Car(Entry("Only Cash", "C"));
  // The item's name, "none" for a wrapper over nothing, or the result as the tables write it.
  const auto itemOf = [this](flinta::ASObject* car, const char* member, std::vector<flinta::ASValue> arguments) {
    // Kept in a local so that the object behind it stays alive for the calls below.
    const flinta::ASValue item = CallValue(car, member, arguments);
    // Anything but a wrapper is returned as described. That keeps "undefined", no result at all,
    // apart from "none", a wrapper without an item.
    if (bindings_test::Describe(item) != "[StoreOfflineItem]") return bindings_test::Describe(item);
    if (Call(item.toObject(), "IsValid") != "true") return std::string("none");
    return Call(item.toObject(), "GetName");
  };
  const struct {
    const char* why;
    flinta::ASObject* car;
    const char* member;
    std::vector<flinta::ASValue> arguments;
    const char* item;
  } rows[] = {
      {"bought with coins", jay.get(), "GetSoftOfflineItem", {}, "\"blueJay_fm\""},
      {"bought with cash", jay.get(), "GetHardOfflineItem", {}, "\"blueJay_pm\""},
      {"a car without a coin item", cashOnly.get(), "GetSoftOfflineItem", {}, "none"},
      {"the engine's next level in coins", fox.get(), "GetUpgradeSoftOfflineItem", {N(0)}, "\"redFox_up1_engine_fm\""},
      {"the engine's next level in cash", fox.get(), "GetUpgradeHardOfflineItem", {N(0)}, "\"redFox_up1_engine_pm\""},
      {"no tanker level in cash", fox.get(), "GetUpgradeHardOfflineItem", {N(1)}, "none"},
      {"no part named", fox.get(), "GetUpgradeSoftOfflineItem", {}, "undefined"},
      {"the delivery's skip", fox.get(), "GetSkipOfflineItemForCar", {}, "\"skip_1\""},
      {"the engine wait's skip", fox.get(), "GetSkipOfflineItemForUpgrade", {}, "\"skip_1\""},
      {"a car not owned has no skip", jay.get(), "GetSkipOfflineItemForCar", {}, "undefined"},
      {"nor an upgrade skip", jay.get(), "GetSkipOfflineItemForUpgrade", {N(0)}, "undefined"},
  };
  // Without an argument the skip of an upgrade falls back to the engine, whereas the upgrade's
  // purchase item gives no result until a part is named.
  for (const auto& row : rows) EXPECT_EQ(itemOf(row.car, row.member, row.arguments), row.item) << row.why;
  // The car was made while the list existed, yet its item is gone now: it is looked up at the
  // call, not kept from the start.
  oi::OfflineStore::Get().ClearItems();
  EXPECT_EQ(itemOf(jay.get(), "GetSoftOfflineItem", {}), "undefined") << "no item list";
}

// The timers' clock of a test: the device uptime is set by hand, the server time is never known.
class UptimeClock : public kovo::profile::ServerClock {
 public:
  // Registers itself as the process's clock for as long as it lives. The destructor takes it out
  // again, so that no timer is left with a dangling clock.
  UptimeClock() { kovo::profile::ServerClock::Set(this); }
  ~UptimeClock() override { kovo::profile::ServerClock::Set(nullptr); }
  int64_t GetSystemUptime() override { return uptime; }
  // With the server time unknown the timers go by the uptime, which is why moving that one field
  // is enough to end a wait.
  bool IsServerTimeKnown() override { return false; }
  int64_t GetServerTimeNow() override { return 0; }
  void RequestServerTime(kovo::profile::ServerTimer*) override {}
  void CancelRequests(kovo::profile::ServerTimer*) override {}
  int64_t uptime = 1000;
};

// Red Fox's engine upgraded to level 1 (no wait) and bought at level 2, which waits 600 s on a
// clock set by hand; each level adds speed to a base of 100.
class CarInfoWaitTest : public CarInfoTest {
 protected:
  void SetUp() override {
    CarInfoTest::SetUp();
    std::vector<oi::StoreOfflineItem> items = *oi::OfflineStore::Get().GetItems();
    items.push_back(Item("redFox_up2_engine_fm", "coins", 1000));
    oi::OfflineStore::Get().SetItems(items);
    // Works on a copy of the root and sets it back, which keeps the rest of the configuration that
    // the base installed.
    Json::Value root = OnlineGameConfig::GetRoot();
    Json::Value& entry = root["cars"]["redFox"];
    entry = Entry("Red Fox", "Fox");
    entry["topSpeedKmh"] = 100;
    // Replaces the two plain numbers of Entry with levels that carry a speed. They add up: 100 +
    // 10 = 110 at level 1 and 110 + 20 = 130 at level 2. The waits still come from the fixture's
    // config.
    entry["upgrades"] = Json::Value(Json::arrayValue);
    for (const double speed : {10.0, 20.0}) entry["upgrades"].append(Json::Value(Json::objectValue))["engine"]["topSpeed"] = speed;
    OnlineGameConfig::SetRoot(root);
    fox = Car(entry);
    SetBalances(2000, 0);
    ASSERT_EQ(Call(fox.get(), "Upgrade", {N(0), N(0)}), "0");
    // Level 2 starts waiting at uptime 1000, so its 600 seconds are over at 1600.
    ASSERT_EQ(Call(fox.get(), "Upgrade", {N(0), N(0)}), "0");
  }
  // Built with the fixture, before SetUp, so the waits begun there already run on it, and
  // destroyed after TearDown has removed the profile.
  UptimeClock clock;
  flinta::smart_ptr<flinta::ASObject> fox;
};

// An upgrade whose wait has run out counts as soon as the garage asks for the level, without
// waiting for the inventory's next update.
TEST_F(CarInfoWaitTest, TheLevelOfAnUpgradeWhoseWaitRanOut) {
  EXPECT_EQ(Call(fox.get(), "GetNumberOfUpgrades", {N(0)}), "1") << "level 2 waits";
  // Moves the uptime to 1601, one second past the end of the wait.
  clock.uptime += 601;
  EXPECT_EQ(Call(fox.get(), "GetNumberOfUpgrades", {N(0)}), "2");
  // No update of the inventory ran in between: asking for the level above is what completed the
  // upgrade in the inventory itself.
  EXPECT_EQ(Inventory().FindOwnedCar("redFox")->GetUpgradeLevel(0), 2) << "the upgrade is completed";
  EXPECT_EQ(Call(fox.get(), "GetTimeLeftForUpgrade", {N(0)}), "-1");
}

// The statistics ask for the levels the same way.
TEST_F(CarInfoWaitTest, TheStatisticsOfAnUpgradeWhoseWaitRanOut) {
  EXPECT_EQ(Call(fox.get(), "GetCurrentStat", {N(0)}), "110") << "level 2 waits";
  clock.uptime += 601;
  // The level is not asked for first, so the statistic has to complete the upgrade on its own to
  // reach 130.
  EXPECT_EQ(Call(fox.get(), "GetCurrentStat", {N(0)}), "130");
}

TEST_F(CarInfoTest, AScriptsOwnInstanceIsEmpty) {
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("CarInfo"), true);
  ASSERT_NE(cls, nullptr);
  // Creates the object the way a script's own "new" would, without a configuration entry to fill
  // it.
  flinta::smart_ptr<flinta::ASObject> car = cls->createInstance(player.get());
  cls->initializeInstance(car.get());
  EXPECT_EQ(Call(car.get(), "GetName"), "\"\"");
  // The empty name matches no coin item, so the answer is the one for missing coins.
  EXPECT_EQ(Call(car.get(), "Buy", {N(0)}), "2");
}


// The perk text comes from the car's perk sentence in the online game configuration: the perk's
// text with its value grouped in place of "<value>".
TEST_F(CarInfoTest, ThePerkTextIsTheConfiguredPerksTextWithItsValue) {
  // A writable array and not a literal pointer, because mkdtemp puts the folder's real name in
  // place of the X's.
  char pattern[] = "/tmp/kovo_car_perk_texts_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  // Writes the same texts for every language, under the file name that carries the language's
  // code.
  for (int32_t language = 0; language < kovo::TextMgr::kLanguageCount; ++language) {
    kovo::testing::WriteTextTable(folder / (std::string("texts_") + kovo::TextMgr::CodeOf(language)),
                                  kovo::testing::TextTableBytes({{"STR_ECP_INVINCIBLE_DURING_X_SECONDS",
                                                                  "Invincible for <value> s"},
                                                                 {"STR_ECP_MORE_COINS", "<value>% more coins"},
                                                                 {"STR_ECP_BONUS_TO_THE_FINAL_SCORE",
                                                                  "<value> points more at the end"}}));
  }
  kovo::TextMgr texts;
  ASSERT_NE(texts.SetTextSource(kovo::String(folder.c_str()), kovo::String("*")), nullptr);
  // English groups thousands with a comma, which turns the 12000 of the last row into "12,000".
  ASSERT_TRUE(texts.SetLanguage(kovo::TextMgr::kEnglish));
  const struct {
    const char* carName;
    const char* perks;
    const char* text;
  } rows[] = {
      {"Red Fox", "Invincible during 5 seconds", "\"Invincible for 5 s\""},
      {"Blue Jay", "15% more coins", "\"15% more coins\""},
      {"Gold Hawk", "12000 bonus to the final score", "\"12,000 points more at the end\""},
  };
  Json::Value root;
  // Keyed by the camel case id, "goldHawk" for "Gold Hawk", since that is the name the car looks
  // its perks up by. The entry passed to Car has no perks of its own.
  for (const auto& row : rows) root["cars"][kovo::ToCamelCaseId(row.carName)]["perks"] = row.perks;
  OnlineGameConfig::SetRoot(root);
  for (const auto& row : rows) {
    EXPECT_EQ(Call(Car(Entry(row.carName, "B")).get(), "GetPerkText"), row.text) << row.perks;
  }
  // The root is shared by the whole process, so the perks are removed before another test can read
  // them.
  OnlineGameConfig::SetRoot(Json::Value());
  // The stream manager goes while the folder still exists; the files are deleted after it.
  kovo::stream::StreamMgr::DestroyInstance();
  std::filesystem::remove_all(folder);
}

}  // namespace
