// A bought paint in the running game: the paint choice the game installs looks among the visuals of
// the car the real garage shows, and the inventory gives that visual to the owned car of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/cars/tests/garage_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/running/starter_car_links.h"

namespace kovo::running {
namespace {

class PaintChoiceTest : public kovo::profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->Load();
    InstallPaintChoice(*profile);
  }
  void TearDown() override {
    profile.reset();
    ProfileFiles::TearDown();
  }
  static kovo::profile::StoreItem Paint(const std::string& name) {
    kovo::profile::StoreItem item;
    item.name = name;
    item.category = "color";
    item.currency = "coins";
    item.price = 10;
    return item;
  }
  std::unique_ptr<kovo::profile::PlayerProfile> profile;
};

TEST_F(PaintChoiceTest, APaintIsOneOfTheShownCarsVisualsOrChangesNone) {
  kovo::cars::garage_test::GarageWorld world;
  ASSERT_TRUE(world.loaded);
  world.garage->OnEnter();
  world.garage->SetSelectedCarName(String("CarDef_Starter"));
  world.RunFrames(200);
  ASSERT_EQ(world.garage->GetSelectedCarDef(), world.Def("CarDef_Starter"));
  kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCar("starter", true);
  inventory.AddCar("truck", true);
  inventory.SetCoins(100);
  // The game drives the car under its definition's name; the car is owned under its car name.
  inventory.SetCurrentCar("CarDef_Starter");

  ASSERT_TRUE(inventory.BuyItem(Paint("VISUAL_STARTER")));
  EXPECT_EQ(inventory.GetCarVisualName("starter", ""), "Visual_starter") << "the visual's own name";
  EXPECT_EQ(inventory.GetCoins(), 90);
  // The truck's paint is none of the shown car's visuals: paid, and no visual changes.
  ASSERT_TRUE(inventory.BuyItem(Paint("Visual_truck")));
  EXPECT_EQ(inventory.GetCarVisualName("starter", ""), "Visual_starter");
  EXPECT_EQ(inventory.GetCarVisualName("truck", ""), "");
  EXPECT_EQ(inventory.GetCoins(), 80);
}

}  // namespace
}  // namespace kovo::running
