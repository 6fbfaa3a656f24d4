// The car numbers as the game installs them for the cars: found by id or display name.
#include "game/missions/car_number_services.h"

#include <gtest/gtest.h>

#include <string>

#include "game/cars/boss_input.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/race/race_session.h"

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

// The boss's speeds are its car's entry of the game configuration: the boss controller taking its
// car sets the top speed (truncated) as both its maximum and its minimum.
TEST(CarNumberServices, TheBossTakesItsSpeedsFromItsCarsConfiguration) {
  kovo::cars::test::FakeTrack track{{kovo::cars::test::ChunkKind::kStraight}};
  ASSERT_TRUE(track.loaded);
  std::unique_ptr<kovo::cars::test::TestCar> car = track.MakeCar(4, 50.0f);
  Json::Value root(Json::objectValue);
  root["cars"]["car"]["carName"] = "car";  // the fake track's definition
  root["cars"]["car"]["topSpeedKmh"] = 120.6;
  root["cars"]["car"]["accelerationMilliseconds"] = 2500;
  mission_test::Missions missions(root);
  CarNumberServices services;
  kovo::cars::BossInputController boss(nullptr, kovo::cars::AiInputParams{});
  boss.AttachRacer(car.get());
  EXPECT_FLOAT_EQ(car->GetMaxSpeed(), 120.0f);
  EXPECT_FLOAT_EQ(car->GetMinSpeed(), 120.0f) << "the boss keeps its speed: no acceleration from a minimum";
}

// A car definition's live tuning reaches the cars of the current race through the installed
// services: the racers of the race session, each with its definition.
TEST(CarNumberServices, TheCurrentRacesCarsTakeTheirDefinitionsTuning) {
  kovo::cars::test::FakeTrack track{{kovo::cars::test::ChunkKind::kStraight}};
  ASSERT_TRUE(track.loaded);
  std::unique_ptr<kovo::cars::test::TestCar> car = track.MakeCar();
  CarNumberServices services;
  EXPECT_EQ(services.GetRacerCount(), 0u) << "no race session";
  EXPECT_EQ(services.GetRacerCar(0), nullptr);
  RaceSession session;
  kovo::cars::PlayerInputController controller(nullptr, kovo::cars::AiInputParams{}, kovo::cars::PlayerInputBlock{});
  session.GetRaceManager().AddRacer(car.get(), &controller);
  ASSERT_EQ(services.GetRacerCount(), 1u);
  EXPECT_EQ(services.GetRacerCar(1), nullptr) << "past the racers";
  kovo::cars::CarTuningTarget* target = services.GetRacerCar(0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetCarDefinition(), track.carDef);
  ASSERT_NE(track.carDef->laneChangeMeters, 20.0f) << "the car was made with a span of 20 m";
  track.carDef->OnParamChanged("LaneChangeMeters");
  EXPECT_FLOAT_EQ(car->GetLaneChangeSpan(), track.carDef->laneChangeMeters);
  target->SetLaneChangeSpans(7.0f, 9.0f, 0.25f);
  EXPECT_FLOAT_EQ(car->GetLaneChangeSpan(), 7.0f);
}

}  // namespace
