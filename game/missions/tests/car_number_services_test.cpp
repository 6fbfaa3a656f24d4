// The car numbers as the game installs them for the cars: found by id or display name.
#include "game/missions/car_number_services.h"

#include <gtest/gtest.h>

#include <string>

#include "game/missions/tests/mission_test_world.h"

namespace {

TEST(CarNumberServices, InstalledForTheCarsByIdOrName) {
  Json::Value root(Json::objectValue);
  root["cars"]["redFoxGT2"]["carName"] = "Red Fox GT-2";
  root["cars"]["redFoxGT2"]["tier"] = "Tier 9";
  root["cars"]["redFoxGT2"]["topSpeedKmh"] = 181.7;
  root["cars"]["noTier"]["topSpeedKmh"] = 1;
  root["cars"]["empty"] = Json::Value(Json::objectValue);
  mission_test::Missions missions(root);
  {
    CarNumberServices services;
    ASSERT_EQ(kovo::cars::GetCarServices(), &services);
    struct Case {
      const char* name;
      bool configured;
      const char* tier;
      float topSpeed;
    };
    const Case cases[] = {
        {"redFoxGT2", true, "Tier 9", 181.0f}, {"Red Fox GT-2", true, "Tier 9", 181.0f}, {"noTier", true, "", 1.0f},
        {"empty", false, "unchanged", 0.0f},   {"nobody", false, "unchanged", 0.0f},
    };
    for (const Case& c : cases) {
      std::string tier = "unchanged";
      EXPECT_EQ(services.GetConfiguredTier(c.name, tier), c.configured) << c.name;
      EXPECT_EQ(tier, c.tier) << c.name;
      EXPECT_EQ(services.ComputeCarStat(c.name, 0, 0, 3), c.topSpeed) << c.name;
    }
    EXPECT_EQ(services.GetRacerCount(), 0u);
  }
  EXPECT_EQ(kovo::cars::GetCarServices(), nullptr) << "removed with the services";
}

}  // namespace
