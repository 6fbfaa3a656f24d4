// The slide and two wheels on the race's real balance mini-game, its needle held in one zone by
// script, scored through the real score keeper.
#include "game/race/balance_stunts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/race/balance_mini_game.h"
#include "game/race/race_scoring.h"
#include "game/race/race_set_pieces.h"
#include "game/race/score_keeper.h"
#include "game/race/tests/fake_stunt_car.h"
#include "game/race/tests/recording_score_services.h"

namespace {

namespace cars = kovo::cars;
using kovo::math::Vec3;

// Needle places around the fixture's zones, perfect up to 0.2 and red beyond 0.8: 0, 0.5, -0.9 and
// 0.9. Red has two sides because two wheels tips the car over on the right and not on the left.
enum class Needle { kPerfect, kMiddle, kRedLeft, kRedRight };

// Joins a real controller, score keeper and scoring adapter to a fake car through the
// StuntMiniGame global. The controller is built without a host or HUD, and Run moves time on by
// hand.
class BalanceStuntTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStunts();
    StuntTuning tuning;
    tuning.balanceNitroGain = 2.5f;   // units a second in the perfect zone
    tuning.balanceSpeedLoss = 40.0f;  // percent a second in the red zone
    tuning.slideCoins = 30.0f;        // coins a second in the perfect zone
    StuntTuning::Set(tuning);
    MiniGameTuning balance;
    balance.redZone = 0.8f;
    balance.startPerfectSpot = 0.2f;
    balance.slomoRatio = 1.0f;
    balance.twoWheelsDistance = 100.0f;  // 2 s at 50 m/s
    game.SetTuning(balance);
    // The global keeps pointers to members of this fixture, so TearDown has to clear them before
    // the fixture is destroyed; otherwise a later test could reach dead objects.
    StuntMiniGame::Get().game = &game;
    StuntMiniGame::Get().scoring = &scoring;
    scores.Reset(nullptr);
  }
  void TearDown() override {
    StuntMiniGame::Get() = StuntMiniGame();
    StuntTuning::Set({});
    cars::StuntFactory::SetMaker(nullptr);
  }

  void HoldNeedle(Needle needle) {
    switch (needle) {
      case Needle::kPerfect: game.SetNeedle(0.0f); break;
      case Needle::kMiddle: game.SetNeedle(0.5f); break;
      case Needle::kRedLeft: game.SetNeedle(-0.9f); break;
      case Needle::kRedRight: game.SetNeedle(0.9f); break;
    }
  }
  // Race frames: the mini-game steps with its needle held, then the car's stunt step.
  int32_t Run(int32_t type, Needle needle, int32_t limit = 2000) {
    car.PlaceAt(100.0f, 50.0f);
    car.slot.GetRecord().target = car.position;
    car.armedStunt = type == cars::kStuntSlide ? 7 : 8;
    car.SetMotionState(type);
    for (int32_t frame = 0; frame < limit; ++frame) {
      if (car.slot.Get() == nullptr) return frame;
      // Placed again before each step, so that drift from the steps cannot pile up and carry the
      // needle out of its zone.
      HoldNeedle(needle);
      game.Update(20);
      car.Frame(20);
    }
    return -1;
  }

  RecordingScoreServices services;
  ScoreKeeper scores{&services};
  FakeStuntCar car;
  MiniGameController game;
  ScoreKeeperBalanceScoring scoring{&scores, &car};
};

TEST_F(BalanceStuntTest, SlideByNeedleZone) {
  // The slide covers about 220 m at 50 m/s, which is 4.4 s, so 30 coins a second come to about
  // 132. The tolerance of 2 takes up the rounding to whole coins and frames.
  struct Case {
    const char* why;
    Needle needle;
    double slides;       // statistic 20
    double stuntScore;   // statistic 42: the whole coins
    bool nitro;
    std::vector<float> speedLoss;
    bool wrecked;
    std::vector<bool> failures;
  };
  const Case cases[] = {
      {"perfect", Needle::kPerfect, 1.0, 131.0, true, {}, false, {}},
      {"middle", Needle::kMiddle, 1.0, 0.0, false, {}, false, {}},
      {"red", Needle::kRedLeft, 0.0, 0.0, false, {0.30f}, true, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Assigning in place keeps the address that scoring holds. The extra SetUp resets the scores,
    // so that one case's statistics do not add to the next.
    car = FakeStuntCar();
    SetUp();
    const int32_t frames = Run(cars::kStuntSlide, c.needle);
    ASSERT_GT(frames, 0);
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kSlide), c.slides);
    EXPECT_NEAR(scores.GetRunStats().Get(ScoreKeeper::kStuntScoreMission), c.stuntScore, 2.0);
    // Nitro in whole units only, about 2.5 a second over the slide.
    float nitro = 0.0f;
    for (float units : car.nitroGains) {
      EXPECT_EQ(units, std::floor(units));
      EXPECT_GE(units, 1.0f);
      nitro += units;
    }
    if (c.nitro) {
      // About 220 frames at 0.05 units each make 11; a fraction left at the end is not paid, hence
      // the slack.
      EXPECT_NEAR(nitro, 2.5f * static_cast<float>(frames) * 0.02f, 2.5f);
    } else {
      EXPECT_TRUE(car.nitroGains.empty());
    }
    ASSERT_EQ(car.speedLosses.size(), c.speedLoss.size());
    for (size_t i = 0; i < c.speedLoss.size(); ++i) EXPECT_NEAR(car.speedLosses[i], c.speedLoss[i], 1e-6f);
    EXPECT_EQ(car.wrecks > 0, c.wrecked);
    EXPECT_EQ(car.results, c.failures);
    EXPECT_FALSE(game.IsRunning());
    EXPECT_EQ(car.bodyLinear.size(), 1u);
    EXPECT_EQ(car.grind.back(), "sound off");
  }
}

TEST_F(BalanceStuntTest, SlideRidesTheRailAndEndsAfterItsLength) {
  car.PlaceAt(100.0f, 50.0f);
  car.slot.GetRecord().target = car.position;
  car.SetMotionState(cars::kStuntSlide);
  float lastTrack = 0.0f;
  std::vector<std::pair<float, float>> heights;  // track metres from the start, height
  while (car.slot.Get() != nullptr) {
    HoldNeedle(Needle::kMiddle);
    game.Update(20);
    lastTrack = car.trackDistance;
    car.Frame(20);
    heights.push_back({car.trackDistance - 100.0f, car.position.z});
  }
  // 1.1 × 200 m of rail progress.
  EXPECT_NEAR(lastTrack - 100.0f, 220.0f, 2.0f);
  for (const auto& [metres, height] : heights) {
    SCOPED_TRACE(metres);
    if (metres > 20.0f && metres < 180.0f) {
      EXPECT_NEAR(height, 1.3f, 1e-4f);  // on the rail
    }
    if (metres > 200.0f && metres < 218.0f) {
      // Past 200 m the height falls in a straight line: 1.3 at 200 m, 0.65 at 210 m and 0 at 220
      // m.
      EXPECT_NEAR(height, 1.3f * 10.0f * (1.1f - metres / 200.0f), 0.15f);
    }
  }
  EXPECT_EQ(car.grind, (std::vector<std::string>{"effect on", "sound on", "effect off", "sound off"}));
}

// At the fixture's 2.5 a second a frame earns 0.05, so a unit falls due about every 20 frames.
// Here about five fall due in each frame, and paying a single one per frame would fail the check.
TEST_F(BalanceStuntTest, LargeNitroGainPaysEveryWholeUnitAtOnce) {
  StuntTuning tuning = StuntTuning::Get();
  tuning.balanceNitroGain = 250.0f;  // 5 units a 20 ms frame
  StuntTuning::Set(tuning);
  const int32_t frames = Run(cars::kStuntSlide, Needle::kPerfect);
  ASSERT_GT(frames, 0);
  float total = 0.0f;
  for (float units : car.nitroGains) {
    EXPECT_NEAR(units, 5.0f, 1.0f);
    total += units;
  }
  EXPECT_NEAR(total, 250.0f * static_cast<float>(car.nitroGains.size()) * 0.02f, 1.0f);
}

// Runs without the fixture, so it has to empty the globals itself at the end.
TEST(StuntMiniGameLinks, TheRacesSetPiecesMiniGame) {
  RaceSetPieces pieces(nullptr, nullptr);
  RecordingScoreServices services;
  ScoreKeeper scores(&services);
  ScoreKeeperBalanceScoring scoring(&scores, nullptr);
  InstallStuntMiniGame(&pieces, &scoring, nullptr);
  EXPECT_EQ(StuntMiniGame::Get().game, &pieces.GetMiniGame());
  EXPECT_EQ(StuntMiniGame::Get().scoring, &scoring);
  // A slide starts the race's grind mini-game.
  InstallStunts();
  FakeStuntCar car;
  car.PlaceAt(100.0f, 50.0f);
  car.slot.GetRecord().target = car.position;
  car.SetMotionState(cars::kStuntSlide);
  car.Frame(20);
  EXPECT_TRUE(pieces.IsMiniGameRunning());
  // Leaving the slide state ends the stunt, and the mini-game it had started stops with it.
  car.SetMotionState(0);
  EXPECT_FALSE(pieces.IsMiniGameRunning());
  // Null set pieces undo the whole link: the scoring is cleared too, although a valid one is
  // passed.
  InstallStuntMiniGame(nullptr, &scoring, nullptr);
  EXPECT_EQ(StuntMiniGame::Get().game, nullptr);
  EXPECT_EQ(StuntMiniGame::Get().scoring, nullptr);
  cars::StuntFactory::SetMaker(nullptr);
}

TEST_F(BalanceStuntTest, NonFiniteNitroGainAddsNothing) {
  StuntTuning tuning = StuntTuning::Get();
  // An infinite rate has no number of whole units that could be paid, so nothing is paid, while
  // the slide still runs to its end.
  tuning.balanceNitroGain = std::numeric_limits<float>::infinity();
  StuntTuning::Set(tuning);
  ASSERT_GT(Run(cars::kStuntSlide, Needle::kPerfect), 0);
  EXPECT_TRUE(car.nitroGains.empty());
}

// Perfect and middle last until the mini-game's own limit: 100 m at 50 m/s is 2 s, or 100 frames,
// plus one to go beyond the limit and one to notice it. Red fails on either side, but the spin and
// the wreck come on the right side alone.
TEST_F(BalanceStuntTest, TwoWheelsByNeedleZone) {
  struct Case {
    const char* why;
    Needle needle;
    double scored;  // statistic 21; -1: the mini-game's own time ended it
    size_t spins;
    bool wrecked;
    std::vector<bool> failures;
    int32_t rating;
  };
  const Case cases[] = {
      {"perfectUntilTheMiniGameEnds", Needle::kPerfect, -1.0, 0, false, {}, 0},
      {"middleUntilTheMiniGameEnds", Needle::kMiddle, -1.0, 0, false, {}, 0},
      {"redTipsOver", Needle::kRedRight, 0.0, 1, true, {false}, 0},
      {"redOtherSideNoTip", Needle::kRedLeft, 0.0, 0, false, {false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car = FakeStuntCar();
    services.messages.clear();
    SetUp();
    const int32_t frames = Run(cars::kStuntTwoWheels, c.needle);
    ASSERT_GT(frames, 0);
    if (c.scored >= 0.0) {
      EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kTwoWheels), c.scored);
    } else {
      // 100 m at 50 m/s, and one frame to notice.
      EXPECT_NEAR(frames, 102, 2);
    }
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kStuntScoreMission), 0.0);  // no coins of its own
    EXPECT_EQ(car.spins.size(), c.spins);
    EXPECT_EQ(car.wrecks > 0, c.wrecked);
    EXPECT_EQ(car.results, c.failures);
    if (c.rating != 0) {
      ASSERT_FALSE(services.messages.empty());
      EXPECT_EQ(services.messages.back().rating, c.rating);
    }
    EXPECT_EQ(car.grind, (std::vector<std::string>{"two wheels on", "two wheels off"}));
    EXPECT_FALSE(game.IsRunning());
  }
}

}  // namespace
