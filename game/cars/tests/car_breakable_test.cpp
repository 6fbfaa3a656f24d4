// What a breakable does to the car that broke it, through the level's breaker calls on the real
// car: the destroy voice line of the player's car, and an explosion that the car's wreck
// listeners hear of as a takedown of the car itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/cars/car_entity.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/breakable.h"
#include "game/level/racer_queries.h"

namespace kovo::cars {
namespace {

using test::FakeTrack;

class TakedownLog : public RacerWreckListener {
 public:
  void OnTakedown(RacerEntity* racer, RacerEntity* victim) override { heard.emplace_back(racer, victim); }
  std::vector<std::pair<RacerEntity*, RacerEntity*>> heard;
};

size_t CountOf(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

TEST(CarBreakableTest, TheBreakPlaysThePlayersDestroyVoice) {
  FakeTrack track{{test::ChunkKind::kStraight}};
  test::RecordingRaceLink link;
  BreakableDef definition(nullptr);
  for (const bool player : {true, false}) {
    SCOPED_TRACE(player ? "the player's car" : "another car");
    auto car = track.MakeCar(4);
    car->SetPlayer(player);
    link.calls.clear();
    RacerOnBreak(car.get(), definition);
    EXPECT_EQ(CountOf(link.calls, "voice destroy"), player ? 1u : 0u);
  }
}

TEST(CarBreakableTest, AnExplosionTakesTheCarItselfDown) {
  FakeTrack track{{test::ChunkKind::kStraight}};
  test::RecordingRaceLink link;
  BreakableDef definition(nullptr);
  auto car = track.MakeCar(4);
  TakedownLog listener;
  car->AddWreckListener(&listener);
  RacerWhileBroken(car.get(), definition, nullptr);
  track.Run(*car, 1);
  EXPECT_TRUE(listener.heard.empty()) << "no explosion, no push and no takedown";

  definition.explosion = 2.0f;
  RacerWhileBroken(car.get(), definition, nullptr);
  EXPECT_EQ(car->GetTakedownVictim(), car.get()) << "the pending partner until the car's update";
  track.Run(*car, 1);
  ASSERT_EQ(listener.heard.size(), 1u);
  EXPECT_EQ(listener.heard[0].first, car.get());
  EXPECT_EQ(listener.heard[0].second, car.get());
  car->RemoveWreckListener(&listener);
}

}  // namespace
}  // namespace kovo::cars
