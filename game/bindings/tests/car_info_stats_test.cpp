// "QF.Cars"."CarInfo" as the garage's statistics bars and car choice read it: the statistics with
// the owned upgrades, the next level and every level, the power and metascore over the
// configuration's tables, and the definition the showroom has for the car.

#include "game/bindings/car_classes.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "game/cars/garage.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "libs/oi/offline_store.h"

namespace {

using bindings_test::N;
using bindings_test::S;
namespace ct = kovo::cars::test;

// Red Fox: 180.9 km/h, 4200 ms, 30 units of nitro, three upgrade levels (the second engine level
// waits 600 s); Blue Jay is not owned. The power tables: nitro ascending, acceleration descending.
Json::Value Upgrade(double engineSpeed, double engineAccel, double tankerNitro, double transmissionAccel,
                    int waitingTime) {
  Json::Value level;
  if (engineSpeed != 0) level["engine"]["topSpeed"] = engineSpeed;
  if (engineAccel != 0) level["engine"]["acceleration"] = engineAccel;
  if (tankerNitro != 0) level["tanker"]["nitroTank"] = tankerNitro;
  if (transmissionAccel != 0) level["transmission"]["acceleration"] = transmissionAccel;
  level["waitingTime"] = waitingTime;
  return level;
}

class CarInfoStatsTest : public bindings_test::BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    Json::Value root = OnlineGameConfig::GetRoot();
    Json::Value& fox = root["cars"]["redFox"];
    fox["carName"] = "Red Fox";
    fox["brand"] = "Fox";
    fox["textBrandID"] = "STR_BRAND_FOX";
    fox["topSpeedKmh"] = 180.9;
    fox["accelerationMilliseconds"] = 4200;
    fox["nitroTankGameUnit"] = 30;
    fox["initialMetascore"] = 50;
    fox["upgrades"].append(Upgrade(10.5, -100, 5, 0, 0));
    fox["upgrades"].append(Upgrade(20.25, 0, 0, -200, 600));
    fox["upgrades"].append(Upgrade(7, 0, 0, 0, 600));
    Json::Value& jay = root["cars"]["blueJay"];
    jay["carName"] = "Blue Jay";
    jay["topSpeedKmh"] = 150.7;
    jay["upgrades"].append(Upgrade(10, 0, 0, 0, 0));
    // Grey Owl's last level changes every statistic through each part, so that a maximum that
    // leaves out the last level of any part shows it.
    Json::Value& owl = root["cars"]["greyOwl"];
    owl["carName"] = "Grey Owl";
    owl["topSpeedKmh"] = 100;
    owl["accelerationMilliseconds"] = 5000;
    owl["nitroTankGameUnit"] = 20;
    owl["upgrades"].append(Upgrade(1, 0, 0, 0, 0));
    owl["upgrades"].append(Upgrade(0, 0, 0, 0, 0));
    owl["upgrades"].append(Upgrade(10, -50, 4, -300, 0));
    Json::Value& globals = root["globals"];
    const double nitroTable[][2] = {{0.1, 5}, {0.25, 9}, {0.5, 12}};
    for (const auto& [nitro, power] : nitroTable) {
      Json::Value entry;
      entry["nitro"] = nitro;
      entry["power"] = power;
      globals["PowerForNitroStat"].append(entry);
    }
    const double accelTable[][2] = {{5000, 1}, {4100, 4}, {3000, 8}};
    for (const auto& [accel, power] : accelTable) {
      Json::Value entry;
      entry["accel"] = accel;
      entry["power"] = power;
      globals["PowerForAccelStat"].append(entry);
    }
    globals["minSpeed"] = 100.7;
    globals["minAcceleration"] = 2000;
    globals["minNitroTank"] = 10;
    globals["maxSpeed"] = 300;
    globals["maxAcceleration"] = 6000;
    globals["maxNitroTank"] = 90;
    root["modifier"]["metascoreOffset"]["value"] = 100;
    root["modifier"]["metascoreMultiplier"]["value"] = 0.5;
    OnlineGameConfig::SetRoot(root);
    config = root;
    missions->profile.SetConfigSource([this] { return &config; });
    // The first engine level is owned (it waits nothing).
    missions->profile.GetInventory().StartUpgrade("redFox", 0, false);
    // The showroom holds a definition of Red Fox only, a big car.
    set = std::make_unique<ct::CarRecordSet>(std::vector<ct::Record>{
        {"CarDef", "redFox", {ct::Text("CarName", "redFox"), ct::Bool("BigCar", true), ct::Bool("AvailableInGame", true)}}});
    ASSERT_TRUE(set->loaded);
  }
  void TearDown() override {
    set.reset();
    BindingsTest::TearDown();
  }
  flinta::smart_ptr<flinta::ASObject> Car(const char* id) {
    return kovo::bindings::MakeCarInfoObject(player.get(), OnlineGameConfig::GetRoot()["cars"][id]);
  }

  Json::Value config;
  kovo::cars::Garage showroom;
  std::unique_ptr<ct::CarRecordSet> set;
};

// Each row is a call of the garage's statistics screen and the number it shows.
TEST_F(CarInfoStatsTest, TheStatisticsShowTheOwnedUpgradesAndWhatTheNextOnesAdd) {
  flinta::smart_ptr<flinta::ASObject> fox = Car("redFox");
  flinta::smart_ptr<flinta::ASObject> jay = Car("blueJay");
  flinta::smart_ptr<flinta::ASObject> owl = Car("greyOwl");
  const struct {
    const char* why;
    flinta::ASObject* car;
    const char* member;
    std::vector<flinta::ASValue> arguments;
    const char* shown;
  } rows[] = {
      {"speed with engine level 1: 180.9 + 10.5, truncated", fox.get(), "GetCurrentStat", {N(0)}, "191"},
      {"the speed is the default statistic", fox.get(), "GetCurrentStat", {}, "191"},
      {"acceleration with engine level 1", fox.get(), "GetCurrentStat", {N(1)}, "4100"},
      {"nitro without a tanker level", fox.get(), "GetCurrentStat", {N(2)}, "30"},
      {"a car not owned shows its base", jay.get(), "GetCurrentStat", {N(0)}, "150"},
      {"the next engine level adds level 2", fox.get(), "GetCarStatForNextLevel", {N(0), N(0)}, "211"},
      {"the next tanker level", fox.get(), "GetCarStatForNextLevel", {N(2), N(1)}, "35"},
      {"a level without that part adds nothing", fox.get(), "GetCarStatForNextLevel", {N(1), N(2)}, "4100"},
      {"extra levels of a car not owned are ignored", jay.get(), "GetCarStatForNextLevel", {N(0), N(0)}, "150"},
      {"every part at level 3: 180.9 + 37.75", fox.get(), "GetCarMaxStat", {N(0)}, "218"},
      {"the acceleration at every level", fox.get(), "GetCarMaxStat", {N(1)}, "3900"},
      {"the nitro at every level", fox.get(), "GetCarMaxStat", {N(2)}, "35"},
      {"the engine's last level adds its speed", owl.get(), "GetCarMaxStat", {N(0)}, "111"},
      {"the engine's and the transmission's last levels", owl.get(), "GetCarMaxStat", {N(1)}, "4650"},
      {"the tanker's last level", owl.get(), "GetCarMaxStat", {N(2)}, "24"},
      {"the base speed", fox.get(), "GetCarBaseStat", {N(0)}, "180"},
      {"the bars' minimum speed, truncated", fox.get(), "GetMinStat", {N(0)}, "100"},
      {"the bars' minimum acceleration", fox.get(), "GetMinStat", {N(1)}, "2000"},
      {"the bars' maximum nitro", fox.get(), "GetMaxStat", {N(2)}, "90"},
      {"the bars' maximum speed", fox.get(), "GetMaxStat", {}, "300"},
      // 191 + nitro 0.3 (power 9) + acceleration 4100 (an equal entry is passed: power 4).
      {"the power now", fox.get(), "GetCurrentPower", {}, "204"},
      // 218 + nitro 0.35 (9) + acceleration 3900 (4).
      {"the power at every level", fox.get(), "GetCarMaxPower", {}, "231"},
      {"the power before upgrades is the whole top speed", fox.get(), "GetCarMinPower", {}, "180"},
      // 50 + 0.5 x (204 - 100).
      {"the metascore", fox.get(), "GetMetaScore", {}, "102"},
      {"the metascore of the next engine level: power 224", fox.get(), "GetMetaScoreForNextLevel", {N(0)}, "112"},
      {"the next tanker level keeps the nitro power", fox.get(), "GetMetaScoreForNextLevel", {N(1)}, "102"},
  };
  for (const auto& row : rows) EXPECT_EQ(Call(row.car, row.member, row.arguments), row.shown) << row.why;
}

// The car choice: the showroom's definition of the car, and the car the player races with.
TEST_F(CarInfoStatsTest, TheChoiceOfTheCarToRaceWith) {
  flinta::smart_ptr<flinta::ASObject> fox = Car("redFox");
  flinta::smart_ptr<flinta::ASObject> jay = Car("blueJay");
  missions->profile.GetInventory().SetCurrentCar("");
  const struct {
    const char* why;
    flinta::ASObject* car;
    const char* member;
    const char* shown;
  } rows[] = {
      {"the showroom has its definition", fox.get(), "IsDownloaded", "true"},
      {"its definition's name", fox.get(), "GetCarDefName", "\"redFox\""},
      {"a big car", fox.get(), "IsBig", "true"},
      {"the brand's text id", fox.get(), "GetBrandNameID", "\"STR_BRAND_FOX\""},
      {"a car the showroom lacks", jay.get(), "IsDownloaded", "false"},
      {"no definition, no name", jay.get(), "GetCarDefName", "\"\""},
      {"no definition, not big", jay.get(), "IsBig", "false"},
      {"nothing chosen yet", fox.get(), "IsSelectedForPlaying", "false"},
  };
  for (const auto& row : rows) EXPECT_EQ(Call(row.car, row.member), row.shown) << row.why;

  Call(fox.get(), "SelectForPlaying");
  EXPECT_EQ(Call(fox.get(), "IsSelectedForPlaying"), "true");
  EXPECT_EQ(Call(jay.get(), "IsSelectedForPlaying"), "false");
  EXPECT_EQ(missions->profile.GetInventory().GetCurrentCarName(), "redFox");
  EXPECT_EQ(showroom.GetRequestedCarName().ToStdString(), "redFox") << "the showroom shows the chosen car";
  // A car without a definition cannot be chosen: the choice stays.
  Call(jay.get(), "SelectForPlaying");
  EXPECT_EQ(Call(fox.get(), "IsSelectedForPlaying"), "true");
  EXPECT_EQ(missions->profile.GetInventory().GetCurrentCarName(), "redFox");
}

// The choice outlives the session: the profile is saved with it, and a reload finds it.
TEST_F(CarInfoStatsTest, TheChosenCarIsSavedWithTheProfile) {
  bindings_test::MemorySaveFiles files;
  kovo::profile::PlayerProfile& profile = missions->profile;
  profile.SetSaveFiles(&files);
  profile.Load();
  profile.GetInventory().SetCurrentCar("");
  flinta::smart_ptr<flinta::ASObject> fox = Car("redFox");
  Call(fox.get(), "SelectForPlaying");
  ASSERT_FALSE(files.written.empty()) << "the choice saves the profile";
  profile.GetInventory().SetCurrentCar("blueJay");  // a change the save does not hold
  profile.Load();
  EXPECT_EQ(profile.GetInventory().GetCurrentCarName(), "redFox") << "the reloaded profile races with the chosen car";
  EXPECT_EQ(Call(fox.get(), "IsSelectedForPlaying"), "true");
  profile.SetSaveFiles(nullptr);
}

}  // namespace
