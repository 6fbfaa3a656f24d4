// The balance mini-game's end through the real score keeper and the player car's reaction.

#include "game/race/race_scoring.h"

#include <gtest/gtest.h>

#include "engine/core/game_random.h"
#include "game/race/score_keeper.h"
#include "game/race/tests/fake_stunt_car.h"
#include "game/race/tests/recording_score_services.h"

namespace {

struct QuietHost : MiniGameHost {
  void StartSlowMotion(float, uint32_t, int32_t) override {}
  bool IsGamePaused() override { return false; }
  void EnableDeviceMotion(bool) override {}
};

class RaceScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keeper.Reset(&player);
    kovo::GameRandom::Seed(5);
    MiniGameTuning tuning;
    tuning.slomoRatio = 1.0f;
    tuning.redZone = 0.8f;
    tuning.startPerfectSpot = 0.1f;
    tuning.minPeriod = tuning.maxPeriod = 1000;
    game.SetTuning(tuning);
  }
  // Ends a stunt with the needle held at needle.
  void EndAt(BalanceStunt stunt, float needle) {
    game.Start();
    game.SetNeedle(needle);
    game.Update(20);
    EndBalanceStunt(game, stunt, 25, &scoring, true);
  }
  double Stat(int32_t statistic) const { return keeper.GetRunStats().Get(statistic); }

  RecordingScoreServices services;
  FakeScorePlayer player;
  ScoreKeeper keeper{&services};
  FakeStuntCar car;
  ScoreKeeperBalanceScoring scoring{&keeper, &car};
  QuietHost host;
  MiniGameController game{&host, nullptr};
};

TEST_F(RaceScoringTest, TheStuntsOutcomeReachesTheKeeperOrTheCar) {
  EndAt(BalanceStunt::kGrind, 0.0f);
  EXPECT_EQ(Stat(ScoreKeeper::kSlide), 1.0);
  EndAt(BalanceStunt::kTwoWheels, 0.5f);
  EXPECT_EQ(Stat(ScoreKeeper::kTwoWheels), 1.0);
  EXPECT_TRUE(car.results.empty());

  // The red zone: the car's failure reaction alone reports the wrong jump.
  EndAt(BalanceStunt::kGrind, 0.95f);
  EXPECT_EQ(car.results, (std::vector<bool>{false}));
  EXPECT_EQ(Stat(ScoreKeeper::kWrongJump), 0.0) << "no direct count beside the car's";
  EXPECT_EQ(Stat(ScoreKeeper::kSlide), 1.0);
}

}  // namespace
