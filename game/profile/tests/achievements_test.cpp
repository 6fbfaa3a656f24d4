// The achievements the inventory and the plate unlock: the cars (every tier, thirty cars, four
// makers), the spending thresholds, a paint, the last upgrade level and a new plate, through the
// achievements record of the online layer (recorded here; it does not exist until made).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

class RecordedAchievements : public ProfileAchievements {
 public:
  bool Exists() override { return exists; }
  void Unlock(int32_t index) override { unlocked.push_back(index); }
  bool exists = true;
  std::vector<int32_t> unlocked;
};

class Achievements : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    const char* tiers[] = {"T1", "T2", "T3", "T4", "T5"};
    for (int i = 0; i < 40; ++i) {
      Json::Value& car = config["cars"]["car" + std::to_string(i)];
      car["tier"] = tiers[i % 4];  // four tiers among the ordinary cars
      car["brand"] = "Generic";
    }
    config["cars"]["top"]["tier"] = tiers[4];
    config["cars"]["top"]["brand"] = "FERRARI";
    config["cars"]["bull"]["brand"] = "lamborghini";
    config["cars"]["small"]["brand"] = "Fiat";
    config["cars"]["pony"]["brand"] = "Ford";
    config["cars"]["pony"]["tier"] = 5;  // not a text: no tier
    config["cars"]["tuned"]["upgrades"].append(Json::Value(Json::objectValue));
    config["cars"]["tuned"]["upgrades"].append(Json::Value(Json::objectValue));
    profile = MakeProfile();
    profile->SetConfigSource([this] { return &config; });
    ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
    profile->GetInventory().SetAchievements(&record);
  }
  PlayerInventory& Inventory() { return profile->GetInventory(); }

  Json::Value config;
  RecordedAchievements record;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(Achievements, CarsUnlockTheTiersTheGarageAndTheMakers) {
  const struct {
    const char* car;
    std::vector<int32_t> unlocked;
  } kCases[] = {
      {"car0", {}},
      {"car1", {}},
      {"car2", {}},
      {"pony", {34}},  // its tier is no text
      {"car3", {}},    // four tiers
      {"top", {26, 32}},  // the fifth tier, a maker in capitals
      {"car4", {26}},  // still exactly five
      {"bull", {26, 31}},
      {"small", {26, 33}},
      {"top", {}},  // owned already: nothing
  };
  for (const auto& c : kCases) {
    record.unlocked.clear();
    Inventory().AddCar(c.car);
    EXPECT_EQ(record.unlocked, c.unlocked) << c.car;
  }
  // The thirtieth car unlocks the garage, every later one again (the record keeps it once).
  for (int i = 5; i < 25; ++i) Inventory().AddCar("car" + std::to_string(i));
  ASSERT_EQ(Inventory().GetCarCount(), 29);
  record.unlocked.clear();
  Inventory().AddCar("car25");
  EXPECT_EQ(record.unlocked, (std::vector<int32_t>{26, 27}));
}

TEST_F(Achievements, NothingUnlocksFromCarsOrSpendingWithoutTheRecord) {
  record.exists = false;
  Inventory().SetCoins(2000001);
  Inventory().SetCash(1001);
  for (const char* car : {"car0", "car1", "car2", "car3", "top", "bull"}) Inventory().AddCar(car);
  EXPECT_TRUE(Inventory().ConsumeCoins(2000001));
  EXPECT_TRUE(Inventory().ConsumeCash(1001));
  EXPECT_TRUE(record.unlocked.empty());
}

TEST_F(Achievements, SpendingPastTheThresholds) {
  Inventory().SetCoins(INT32_MAX);
  Inventory().SetCash(INT32_MAX);
  const struct {
    bool coins;
    int32_t amount;
    std::vector<int32_t> unlocked;
  } kCases[] = {
      {true, 1999999, {}},
      {true, 1, {}},  // exactly 2000000
      {true, 1, {35}},
      {false, 1000, {}},  // exactly 1000
      {false, 1, {36}},
      {false, -5, {}},  // refused: nothing paid
  };
  for (const auto& c : kCases) {
    record.unlocked.clear();
    if (c.coins) {
      Inventory().ConsumeCoins(c.amount);
    } else {
      Inventory().ConsumeCash(c.amount);
    }
    EXPECT_EQ(record.unlocked, c.unlocked) << c.coins << " " << c.amount;
  }
}

TEST_F(Achievements, APaintTheLastUpgradeAndAPlate) {
  Inventory().SetCash(100);
  Inventory().AddCar("tuned");
  Inventory().SetCurrentCar("tuned");
  record.unlocked.clear();
  ASSERT_TRUE(Inventory().BuyItem({"red", "color", "cash", 5, 1}));
  EXPECT_EQ(record.unlocked, (std::vector<int32_t>{28}));
  // Two configured levels: all three slots at the second.
  record.unlocked.clear();
  for (int32_t slot = 0; slot < 3; ++slot) Inventory().CompleteUpgrade("tuned", slot);
  for (int32_t slot = 0; slot < 2; ++slot) Inventory().CompleteUpgrade("tuned", slot);
  EXPECT_TRUE(record.unlocked.empty());
  Inventory().CompleteUpgrade("tuned", 2);
  EXPECT_EQ(record.unlocked, (std::vector<int32_t>{25}));
  record.unlocked.clear();
  profile->SetLicencePlateName("fast 1");
  EXPECT_EQ(record.unlocked, (std::vector<int32_t>{29}));
}

}  // namespace
}  // namespace kovo::profile::testing
