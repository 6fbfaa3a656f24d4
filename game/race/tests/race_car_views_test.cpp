// The police chase's view of the player's drawn car: the acceleration statistic comes from the car
// numbers of its definition, and the bump effect shakes the drawn car's body, fading, when the
// extra car effects are on.

#include <gtest/gtest.h>

#include <memory>

#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/fake_track.h"
#include "game/race/race_car_views.h"

namespace {

namespace cars = kovo::cars;
using cars::test::ChunkKind;
using cars::test::FakeTrack;

// Builds a player car on lane 4 of chunk 0, enabled and driving, and hands it to the caller. Setup
// is checked with EXPECT_TRUE because googletest's fatal assertions need a function returning
// void, so after a failed setup the car is still returned.
std::unique_ptr<cars::CarVisualEntity> DrivingCar(FakeTrack& track, bool carEffects) {
  auto car = std::make_unique<cars::CarVisualEntity>(nullptr);
  car->SetName("car");
  cars::CarVisualOptions options;
  options.carEffects = carEffects;
  car->SetOptions(options);
  car->SetPosition({FakeTrack::LaneX(4), -20.0f, FakeTrack::kRestHeight});
  car->SetPlayer(true);
  EXPECT_TRUE(car->Setup(*track.custom, false, &track.chassisShape));
  car->ApplySpeeds(100.0f, 10000.0f);
  car->GetTrackPosition().chunk = 0;
  car->GetTargetPosition().chunk = 0;
  car->SetLane(4);
  car->SetEnabled(true);
  car->SetDrivingActive(true);
  return car;
}

TEST(RaceCarViewsTest, TheAccelerationStatisticIsTheCarNumbersOfItsDefinition) {
  FakeTrack track{{ChunkKind::kStraight}};
  ASSERT_TRUE(track.loaded);
  track.services.stats[1] = 37.0f;
  auto car = DrivingCar(track, true);
  CarEntityChaseCar view(car.get());
  EXPECT_EQ(view.GetAccelerationStat(), 37.0f);
  // The number changes after the view was built and already read once; a view that kept its first
  // answer would still give 37 here.
  track.services.stats[1] = 52.0f;
  EXPECT_EQ(view.GetAccelerationStat(), 52.0f) << "read when asked: owned upgrades count";
}

TEST(RaceCarViewsTest, TheBumpShakesTheBodyFadingOnlyWithTheExtraCarEffects) {
  for (const bool carEffects : {true, false}) {
    SCOPED_TRACE(carEffects ? "extra effects on" : "extra effects off");
    // Each pass has its own track and car, so no bump time carries over from the pass with effects
    // on.
    FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
    ASSERT_TRUE(track.loaded);
    auto car = DrivingCar(track, carEffects);
    CarEntityChaseCar view(car.get());
    view.PlayBumpEffect();
    EXPECT_EQ(car->GetBumpMsLeft(), carEffects ? cars::CarVisualEntity::kBumpMs : 0);
    track.Run(*car, 1);
    // After one frame the fade has barely begun, hence a bound just under full strength. Without
    // the effects the bound is loose, as other vibration need not be zero.
    if (carEffects) {
      EXPECT_GT(car->GetVibration(), 0.9f) << "the bump's first frame shakes at about full strength";
    } else {
      EXPECT_LT(car->GetVibration(), 0.5f);
    }
    // Taking a frame as 20 ms, this covers the bump's length. The frame already run makes up for
    // what the integer division drops: 490 ms would give 24 frames, and 25 with the earlier one.
    track.Run(*car, cars::CarVisualEntity::kBumpMs / 20);
    EXPECT_EQ(car->GetBumpMsLeft(), 0) << "faded out";
  }
}

}  // namespace
