// The gift command that resets the inventory and gives the starting car: the balances stay, the
// rest goes, the starting car is current and on its way, all in one save, and the online copy
// receives the reset inventory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

// The online copy's standard profile as far as the reset reaches it: the objects it is sent.
class SentObjects : public OfflineOnlineCopy {
 public:
  void SaveToStandardProfile(const Json::Value& object) override { sent.push_back(object); }
  std::vector<Json::Value> sent;
};

class StarterCar : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    config["cars"]["starter"]["timeOfDelivery"] = 5;
    profile = MakeProfile();
    profile->SetConfigSource([this] { return &config; });
    ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
    PlayerInventory& inventory = profile->GetInventory();
    inventory.SetMaxEnergy(8);
    inventory.SetCoins(500);
    inventory.SetCash(7);
    ASSERT_TRUE(inventory.ConsumeCoins(100));
    inventory.AddBoost(Boost::kFullNitro, 2);
    inventory.AddCar("old");
    inventory.SetCurrentCar("old_entity");
    inventory.AddLeagueRank(2);
    ASSERT_TRUE(inventory.ConsumeEnergy(3));
    profile->SetStarterCarHook([this] { ++given; });
    profile->SetOnlineCopy(&online);
    files->writes = 0;
  }
  Json::Value config;
  SentObjects online;
  std::unique_ptr<PlayerProfile> profile;
  int given = 0;
};

TEST_F(StarterCar, TheBalancesStayAndTheStartingCarIsOnItsWayInOneSave) {
  profile->SetStarterCarSource([](std::string* entity, std::string* carName) {
    *entity = "starter_entity";
    *carName = "starter";
    return true;
  });
  profile->ResetAndGiveStarterCar();
  PlayerInventory& inventory = profile->GetInventory();
  EXPECT_EQ(files->writes, 1);
  EXPECT_EQ(given, 1);
  EXPECT_EQ(inventory.GetCoins(), 400);
  EXPECT_EQ(inventory.GetCash(), 7);
  EXPECT_EQ(inventory.GetConsumedCoins(), 100);
  EXPECT_EQ(inventory.GetFullNitro(), 0);
  EXPECT_EQ(inventory.GetLeagueRank(), 1);
  EXPECT_EQ(inventory.GetEnergy(), 8);
  EXPECT_EQ(inventory.GetTimeLeftForEnergyRegeneration(), -1);
  EXPECT_EQ(inventory.GetCarCount(), 1);
  EXPECT_EQ(inventory.FindOwnedCar("old"), nullptr);
  ASSERT_NE(inventory.FindOwnedCar("starter"), nullptr);
  EXPECT_GT(inventory.GetDeliveryTimeLeft("starter"), 0);  // not delivered at once
  EXPECT_EQ(inventory.GetCurrentCarName(), "starter_entity");
  // The online copy holds the reset inventory at once.
  ASSERT_EQ(online.sent.size(), 1u);
  EXPECT_EQ(online.sent[0].getMemberNames(), (std::vector<std::string>{"_inventoryItemState", "inventory"}));
  EXPECT_TRUE(online.sent[0]["_inventoryItemState"]["cars"].isMember("starter"));
  EXPECT_EQ(online.sent[0]["inventory"]["coins"].asInt(), 400);

  // What was saved is what a reload reads.
  profile.reset();
  profile = MakeProfile();
  profile->SetConfigSource([this] { return &config; });
  ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
  EXPECT_EQ(profile->GetInventory().GetCarCount(), 1);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 400);
  EXPECT_EQ(profile->GetInventory().GetFullNitro(), 0);
}

TEST_F(StarterCar, WithoutAStartingCarTheInventoryIsEmpty) {
  profile->SetStarterCarSource([](std::string*, std::string*) { return false; });
  profile->ResetAndGiveStarterCar();
  EXPECT_EQ(files->writes, 1);
  EXPECT_EQ(profile->GetInventory().GetCarCount(), 0);
  EXPECT_EQ(profile->GetInventory().GetCurrentCarName(), "");
  EXPECT_EQ(profile->GetInventory().GetCash(), 7);
  EXPECT_EQ(given, 1);
}

}  // namespace
}  // namespace kovo::profile::testing
