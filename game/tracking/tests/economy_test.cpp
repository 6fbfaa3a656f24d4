// Currency spent with energy pooling and discounts, purchase clicks and purchases with the store
// certificate, messages with rewards and the 32-bit limits.

#include <cstdlib>

#include "game/tracking/tests/tracking_fixture.h"

namespace kovo::tracking::test {
namespace {

// Event type ids, used to pick one kind of event out of what the sink has recorded.
constexpr int32_t kCurrencySpent = 51908;
constexpr int32_t kIapPurchased = 51806;
constexpr int32_t kIapClick = 51810;
constexpr int32_t kMessage = 51817;
constexpr int32_t kInventory = 51904;

// Value indexes of Currency spent.
enum SpentValue {
  // The gaps are positions that these tests do not read. Values are compared as text with a type
  // letter in front: "i:" for a signed integer, "u:" unsigned, "f:" float and "s:" string.
  kCurrency = 1,
  kCategory = 4,
  kLevel = 5,
  kName = 6,
  kNumber = 7,
  kNumberDiscount = 8,
  kSubCategory = 9,
  kPrice = 10,
  kPriceDiscount = 11,
  kPricePaid = 12,
  kSpendAction = 16
};

class TrackingEconomy : public TrackingTest {};

StoreItemInfo EnergyRefill() {
  StoreItemInfo item;
  item.name = "energy_1";
  item.category = "energyRecovery";
  item.quantity = 1;
  item.currency = "cash";
  item.price = 4;
  return item;
}

// The energy set here is the amount before the refill. With a capacity of 5, refills at 2 and 3
// reach 3 and 4 and stay pooled; the one at 4 reaches 5 and releases a single event for all three,
// with number 3 and price 3 * 4 = 12.
TEST_F(TrackingEconomy, EnergyRefillsArePooledUntilTheEnergyIsFull) {
  data.energyCapacity = 5;
  for (const int32_t energy : {2, 3}) {
    data.energy = energy;
    Manager().TrackStoreItemSpent(EnergyRefill());
    EXPECT_TRUE(sink.Of(kCurrencySpent).empty()) << "not full after a refill at " << energy;
  }
  data.energy = 4;
  Manager().TrackStoreItemSpent(EnergyRefill());
  const auto spent = sink.Of(kCurrencySpent);
  // ASSERT, not EXPECT: the lines below index the first event, which must exist.
  ASSERT_EQ(spent.size(), 1u);
  EXPECT_EQ(spent[0].at(kNumber), "i:3");
  EXPECT_EQ(spent[0].at(kPrice), "i:12");
  EXPECT_EQ(spent[0].at(kPricePaid), "i:12");
  EXPECT_EQ(spent[0].at(kCategory), "i:123173");
  EXPECT_EQ(spent[0].at(kCurrency), "i:121383");
}

TEST_F(TrackingEconomy, PooledCountsAndPricesSaturateAtThe32BitLimit) {
  StoreItemInfo item = EnergyRefill();
  // 2e9 fits in 32 bits, but two of them make 4e9, which does not. The first refill stays below
  // the capacity of 2147483647 and is pooled; the second starts at 2147483000, so energy plus
  // quantity also passes the 32-bit range and must still count as full.
  item.quantity = 2e9f;
  item.price = 2e9f;
  data.energyCapacity = 2147483647;
  data.energy = 0;
  Manager().TrackStoreItemSpent(item);
  EXPECT_TRUE(sink.events.empty()) << "below capacity";
  data.energy = 2147483000;
  Manager().TrackStoreItemSpent(item);
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_EQ(sink.events[0].at(kNumber), "i:2147483647") << "4e9 pending, saturated";
  EXPECT_EQ(sink.events[0].at(kPrice), "i:2147483647");
}

// A larger quantity or a lower price than the replaced one counts as a discount: 120 in place of
// 100 gives 20, and 75 in place of 100 gives 25. A change the other way gives 0, never a negative
// number, and a replaced value of 0 means there was none.
TEST_F(TrackingEconomy, Discounts) {
  const struct {
    float quantity, replacedQuantity, price, replacedPrice;
    std::string numberDiscount, priceDiscount;
    const char* why;
  } cases[] = {
      {10, 0, 5, 0, "i:0", "i:0", "replaced 0"},
      {120, 100, 5, 0, "i:20", "i:0", "120 of 100"},
      {100, 120, 5, 0, "i:0", "i:0", "fewer than before"},
      {10, 0, 75, 100, "i:0", "i:25", "a quarter off"},
      {10, 0, 100, 75, "i:0", "i:0", "dearer than before"},
  };
  for (const auto& c : cases) {
    // Clearing the sink for each row is what lets the size check below expect exactly one event.
    sink.events.clear();
    StoreItemInfo item;
    item.name = "coinPack_2";
    item.category = "coinPack";
    item.quantity = c.quantity;
    item.replacedQuantity = c.replacedQuantity;
    item.price = c.price;
    item.replacedPrice = c.replacedPrice;
    item.currency = "coins";
    Manager().TrackStoreItemSpent(item);
    ASSERT_EQ(sink.events.size(), 1u) << c.why;
    EXPECT_EQ(sink.events[0].at(kNumberDiscount), c.numberDiscount) << c.why;
    EXPECT_EQ(sink.events[0].at(kPriceDiscount), c.priceDiscount) << c.why;
    EXPECT_EQ(sink.events[0].at(kName), "i:156821") << c.why;
  }
}

// A fee of zero sends no event, so the first call yields one and the second three. They arrive in
// a fixed order: energy, coins, cash.
TEST_F(TrackingEconomy, MissionFeesAndCosts) {
  MissionFees fees;
  fees.energy = 5;
  fees.missionLevel = 4;
  Manager().TrackMissionEntryCost(fees);
  auto spent = sink.Of(kCurrencySpent);
  ASSERT_EQ(spent.size(), 1u) << "one event for the one fee";
  EXPECT_EQ(spent[0].at(kCurrency), "i:121385");
  EXPECT_EQ(spent[0].at(kPrice), "i:5");
  EXPECT_EQ(spent[0].at(kLevel), "i:4");
  EXPECT_EQ(spent[0].at(kSpendAction), "i:128192");
  // The energy fee of 5 is still set, which makes this call report three fees and not two.
  fees.coins = 3, fees.cash = 1;
  sink.events.clear();
  Manager().TrackMissionEntryCost(fees);
  spent = sink.Of(kCurrencySpent);
  ASSERT_EQ(spent.size(), 3u);
  // Each fee with its own currency and its own amount.
  EXPECT_EQ(spent[1].at(kCurrency), "i:121384");
  EXPECT_EQ(spent[1].at(kPrice), "i:3");
  EXPECT_EQ(spent[2].at(kCurrency), "i:121383");
  EXPECT_EQ(spent[2].at(kPrice), "i:1");

  const struct {
    std::vector<std::pair<std::string, std::string>> cost;
    std::string currency, price;
    const char* why;
  } costs[] = {
      {{{"cash", "7"}, {"coins", "30"}}, "i:121384", "i:30", "coins before cash"},
      {{{"energy", "2"}}, "i:121385", "i:2", "energy"},
      {{{"gems", "2"}}, "i:0", "i:0", "no known currency"},
      {{{"coins", "abc"}}, "i:121384", "i:0", "no number"},
      {{{"coins", "99999999999999999999"}}, "i:121384", "i:2147483647", "saturated, not undefined"},
      {{{"coins", "-99999999999999999999"}}, "i:121384", "i:-2147483648", "saturated below"},
  };
  // A cost list sends one event however many currencies it holds: with 7 cash and 30 coins, the
  // coins are reported although cash is listed first. Amounts arrive as text, and the twenty-digit
  // ones exceed even 64 bits, so the parsing itself has to saturate, not just the final narrowing.
  for (const auto& c : costs) {
    sink.events.clear();
    Manager().TrackCostSpent(c.cost);
    ASSERT_EQ(sink.events.size(), 1u) << c.why;
    EXPECT_EQ(sink.events[0].at(kCurrency), c.currency) << c.why;
    EXPECT_EQ(sink.events[0].at(kPrice), c.price) << c.why;
    EXPECT_EQ(sink.events[0].at(kCategory), "i:169519") << c.why;
  }
}

TEST_F(TrackingEconomy, SkipsSendTheUpgradeKind) {
  StoreItemInfo item;
  item.name = "skipLevel3";
  item.category = "skip";
  item.price = 2;
  item.currency = "cash";
  // Kinds 0, 1 and 2 map to the codes that upgrade names give for engine, tanker and transmission.
  // The value -1 has a code of its own, and an unknown kind such as 7 gives 0.
  const int32_t kinds[][2] = {{-1, 123145}, {0, 123174}, {1, 123178}, {2, 123176}, {7, 0}};
  for (const auto& [kind, code] : kinds) {
    sink.events.clear();
    Manager().TrackSkipSpent(item, 1, "hummerH4", kind, 2);
    EXPECT_EQ(sink.events.at(0).at(kSubCategory), "i:" + std::to_string(code)) << kind;
    // The event names the car being worked on, not the skip item, and its level is 2 and not the 3
    // in "skipLevel3".
    EXPECT_EQ(sink.events.at(0).at(kName), "i:123102") << kind;
    EXPECT_EQ(sink.events.at(0).at(kLevel), "i:2") << kind;
    EXPECT_EQ(sink.events.at(0).at(kSpendAction), "i:117677") << kind;
  }
}

TEST_F(TrackingEconomy, PurchasesAndTheFirstPurchase) {
  StoreItemInfo item;
  item.name = "cash_pack_2";
  item.quantity = 120;
  item.replacedQuantity = 100;
  item.price = 3.99f;
  item.replacedPrice = 7.99f;
  item.currency = "EUR";
  item.countryCode = "FR";
  Manager().TrackIAPPurchased(item, {"T-1", ""});
  Manager().TrackIAPPurchased(item, {"T-2", ""});
  const auto bought = sink.Of(kIapPurchased);
  ASSERT_EQ(bought.size(), 2u);
  EXPECT_EQ(bought[0].at(8), "f:3.99") << "the price paid is a float";
  // 3.99 / 7.99 is 49.94 percent, which rounds to 50 and leaves a discount of 50.
  EXPECT_EQ(bought[0].at(9), "i:50") << "100 - round(49.94)";
  EXPECT_EQ(bought[0].at(11), "i:1") << "the first purchase";
  EXPECT_EQ(bought[0].at(13), "i:20");
  EXPECT_EQ(bought[0].at(15), "s:0") << "no receipt";
  EXPECT_EQ(bought[1].at(11), "i:2");
  // Comparing the whole vector also checks the number of calls: two purchases, one call.
  EXPECT_EQ(data.pau, std::vector<bool>{true}) << "the paying-user flag once";

  // The reason lies above 2147483647; sent as a signed 32-bit value it would come out as -43.
  Manager().TrackIAPClick("cash_pack_2", 121027, 4294967253u);
  EXPECT_EQ(sink.Of(kIapClick)[0].at(4), "u:4294967253") << "the reason is unsigned";
}

// The result "0" stands for "no certificate" whatever the cause: no key, a receipt too short or a
// key that cannot be read.
TEST_F(TrackingEconomy, TheCertificateNeedsAKeyAndDeciphersBack) {
  const std::string receipt = "{\"receipt\":\"MIIT-test-receipt\",\"store\":\"apple\"}";
  EXPECT_EQ(Manager().EncodeStoreCertificate(receipt), "0") << "no key set";
  const std::string key = "00112233445566778899aabbccddeeff";
  Manager().Configure(docs, key);
  EXPECT_EQ(Manager().EncodeStoreCertificate("short"), "0") << "too short to encipher";
  const std::string certificate = Manager().EncodeStoreCertificate(receipt);
  ASSERT_NE(certificate, "0");
  EXPECT_EQ(certificate.find(receipt), std::string::npos);
  const std::string out = docs + "receipt.txt";
  // The deciphering is done by a separate Python script, so a mistake shared by both directions of
  // the C++ code could not hide. It needs python3 on the path. The single quotes hand the
  // certificate to the shell unchanged.
  const std::string command =
      std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/decipher_certificate.py '" + certificate + "' " + key + " > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadDocument("receipt.txt"), receipt);
  // A malformed key must also displace the good one set before; if that key stayed in force, a
  // certificate would come back here.
  Manager().Configure(docs, "not-a-key");
  EXPECT_EQ(Manager().EncodeStoreCertificate(receipt), "0") << "a malformed key";
}

TEST_F(TrackingEconomy, MessagesWithRewards) {
  Manager().TrackMessageReward(0, 0, 0, 121280, "", "", true, "", 0, false);
  auto messages = sink.Of(kMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].at(1), "i:161717");
  EXPECT_EQ(messages[0].at(7), "i:0") << "no item, no car";
  EXPECT_EQ(messages[0].at(8), "i:0");
  EXPECT_EQ(sink.Of(kInventory).size(), 1u) << "a gift is followed by the inventory";
  // With a car name given, the message carries the car's category and code, 123148 and 123102, the
  // same pair the item lookups give for "hummerH4". The sender "facebook:F9" is split into the
  // name F9 and its credential code.
  Manager().TrackMessageReward(0, 0, 0, 121281, "hummerH4", "facebook:F9", false, "", 1, false);
  messages = sink.Of(kMessage);
  EXPECT_EQ(messages[1].at(1), "i:0");
  EXPECT_EQ(messages[1].at(2), "s:F9");
  EXPECT_EQ(messages[1].at(3), "i:126309");
  EXPECT_EQ(messages[1].at(7), "i:123148");
  EXPECT_EQ(messages[1].at(8), "i:123102");
  // The sink is not cleared in between, so the one inventory event counted here is still the
  // gift's.
  EXPECT_EQ(sink.Of(kInventory).size(), 1u) << "a restore message is not";
}

}  // namespace
}  // namespace kovo::tracking::test
