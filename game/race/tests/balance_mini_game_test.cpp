/*
 * Drives the balance mini-game in 20 ms steps and checks its time limits, needle, zones and
 * scoring. A recording host feeds in tilt, pause and wreck flags and logs what the controller asks
 * for, a recording movie logs the HUD calls, and a recording scorer logs how EndBalanceStunt pays
 * out. Tests that change the tuning pass it to SetTuning again before they start a run.
 */
#include "game/race/balance_mini_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_random.h"
#include "game/race/main_hud.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

// Plays the game around the controller. Slow motion and device motion calls go into one log in
// order, so comparing the whole log also catches calls that should not have come. Tests set the
// other fields between steps to script the player.
struct RecordingHost : MiniGameHost {
  std::vector<std::string> log;
  float tilt = 0.0f;
  bool hasCar = true;
  bool wrecked = false;
  bool paused = false;
  void StartSlowMotion(float ratio, uint32_t transitionMs, int32_t durationMs) override {
    char text[64];
    // %g drops trailing zeros, so a ratio of 1.0f is logged as "slowmo 1 0 -1".
    std::snprintf(text, sizeof(text), "slowmo %g %u %d", ratio, transitionMs, durationMs);
    log.push_back(text);
  }
  bool IsGamePaused() override { return paused; }
  void EnableDeviceMotion(bool enabled) override { log.push_back(enabled ? "motion on" : "motion off"); }
  bool GetPlayerTilt(float* value) override {
    if (!hasCar) return false;
    *value = tilt;
    return true;
  }
  bool IsPlayerWrecked() override { return wrecked; }
};

struct RecordingScoring : BalanceScoring {
  std::vector<std::string> log;
  void OnSlide(int32_t rating, int32_t coins) override {
    log.push_back("slide " + std::to_string(rating) + " " + std::to_string(coins));
  }
  void OnTwoWheels(int32_t rating, int32_t coins) override {
    log.push_back("two wheels " + std::to_string(rating) + " " + std::to_string(coins));
  }
  // The car's failure reaction: its sound and the one wrong jump it counts.
  void OnStuntFailed() override { log.push_back("failed"); }
};

// No random force (attractions 0): the needle moves only by the tilt script.
MiniGameTuning StillTuning() {
  // Equal period bounds leave no random spread: both are 1000 ms, which the 0.5 ratio turns into
  // 500 ms. The zones are perfect up to 0.1, middle up to 0.8 and red beyond.
  MiniGameTuning tuning;
  tuning.slomoRatio = 0.5f;
  tuning.maxTilting = 0.5f;
  tuning.minPeriod = 1000;
  tuning.maxPeriod = 1000;
  tuning.minAttraction = 0.0f;
  tuning.maxAttraction = 0.0f;
  tuning.carLeaningDelay = 200;
  tuning.carLeaningRandomNoise = 0.0f;
  tuning.redZone = 0.8f;
  tuning.startPerfectSpot = 0.1f;
  tuning.grindDuration = 1000.0f;
  tuning.twoWheelsDistance = 20.0f;
  return tuning;
}

class MiniGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kovo::GameRandom::Seed(1234);
    game.SetTuning(tuning);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) game.Update(20);
  }

  MiniGameTuning tuning = StillTuning();
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud{"MainHUD.swf", hudServices};
  // Members are built in the order they are declared, so the opener and the HUD have to stand
  // above this line: opener.last is dereferenced right here, once the HUD exists.
  flinta_test::RecordingMovie& movie = *opener.last;
  RecordingHost host;
  MiniGameController game{&host, &hud};
};

TEST_F(MiniGameTest, GrindStartsInSlowMotionAndEndsByTime) {
  game.StartGrind();
  EXPECT_EQ(game.GetState(), MiniGameController::kRunning);
  EXPECT_EQ(host.log, (std::vector<std::string>{"motion on", "slowmo 0.5 0 -1"}));
  EXPECT_EQ(movie.Last(), "StartMiniGame(0)");
  // 1000 ms of grind at ratio 0.5 gives 500 ms. The run ends beyond the limit and not on it, so
  // step 25 at 500 ms keeps it running and step 26 at 520 ms ends it.
  EXPECT_EQ(game.GetDurationMs(), 500u);
  EXPECT_EQ(game.GetPeriodMs(), 500u) << "periods are scaled by the ratio";
  Steps(25);  // 500 ms: not yet beyond the limit
  EXPECT_TRUE(game.IsRunning());
  Steps(1);
  EXPECT_EQ(game.GetState(), MiniGameController::kEnded);
  EXPECT_EQ(host.log.back(), "slowmo 1 0 -1");
  EXPECT_EQ(movie.calls[movie.calls.size() - 2].text, "HideMinigame(true)");
  EXPECT_EQ(movie.Last(), "UpdateMiniGame(0)") << "the step that ends still runs";
}

TEST_F(MiniGameTest, TwoWheelsTimeLimit) {
  // 20 m at 10 m/s takes 2 s, which half speed makes 1000 ms. Without forward speed the limit is 1
  // ms rather than 0, because 0 means no limit at all. The last row's time is far beyond 32 bits
  // and stays at the largest value instead of wrapping.
  struct Case {
    const char* why;
    float distance;
    float speed;
    uint32_t durationMs;
  };
  const Case cases[] = {
      {"20 m at 10 m/s in half speed", 20.0f, 10.0f, 1000u},
      {"standing still", 20.0f, 0.0f, 1u},
      {"driving backwards", 20.0f, -5.0f, 1u},
      {"saturated", 1.0e9f, 1.0e-3f, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    tuning.twoWheelsDistance = c.distance;
    game.SetTuning(tuning);
    game.StartTwoWheels(c.speed);
    EXPECT_EQ(game.GetDurationMs(), c.durationMs) << c.why;
  }
}

TEST_F(MiniGameTest, PeriodsOfEqualScaledBoundsAreExact) {
  // Scaled by 0.1 the bounds are 100 and 100.4 ms, which both come to 100 whole milliseconds, so
  // the period is known although it is drawn from a range.
  tuning.slomoRatio = 0.1f;
  tuning.minPeriod = 1000;
  tuning.maxPeriod = 1004;
  tuning.minAttraction = 0.5f;
  tuning.maxAttraction = 0.5f;
  game.SetTuning(tuning);
  game.Start();
  EXPECT_EQ(game.GetPeriodMs(), 100u);
  const float direction = game.GetDirection();
  EXPECT_FLOAT_EQ(game.GetForce(), 0.5f * direction);
  EXPECT_FLOAT_EQ(game.GetEchoForce(), -0.5f * direction);
  // 100 ms of period: the sixth 20 ms step starts the next one, turned the other way.
  Steps(5);
  EXPECT_FLOAT_EQ(game.GetDirection(), direction);
  // The echo starts opposite to the force and keeps 95 % of itself each step: 0.5 falls to about
  // 0.387 after five. The next period sets it afresh.
  EXPECT_NEAR(game.GetEchoForce(), -0.5f * direction * std::pow(0.95f, 5.0f), 1e-6f);
  Steps(1);
  EXPECT_FLOAT_EQ(game.GetDirection(), -direction);
  EXPECT_FLOAT_EQ(game.GetForce(), -0.5f * direction);
  EXPECT_FLOAT_EQ(game.GetEchoForce(), 0.5f * direction);
  EXPECT_EQ(game.GetPeriodMs(), 100u);
}

TEST_F(MiniGameTest, TiltMovesTheNeedleThroughTheZones) {
  game.Start();
  host.tilt = 0.25f;  // half the maximum: 0.5 into the ring, 0.0075 per step
  Steps(10);
  EXPECT_NEAR(game.GetNeedle(), 0.075f, 1e-5f);
  EXPECT_EQ(game.GetZone(), MiniGameController::kPerfect);
  Steps(10);
  EXPECT_NEAR(game.GetNeedle(), 0.15f, 1e-5f);
  EXPECT_EQ(game.GetZone(), MiniGameController::kMiddle);
  // The depth is the share of the middle zone already crossed: (0.15 - 0.1) / (0.8 - 0.1), about
  // 0.071.
  EXPECT_NEAR(game.GetZoneDepth(), 0.05f / 0.7f, 1e-5f);
  // The lean goes towards the depth on the needle's side.
  EXPECT_GT(game.GetLean(), 0.0f);
  EXPECT_NEAR(game.GetLeanTransition().to, 0.05f / 0.7f, 1e-5f);
  host.tilt = 5.0f;  // clamped to the maximum: 0.015 per step
  // 50 steps of 0.015 add 0.75 to 0.15, which takes the needle to about 0.9, past the red edge at
  // 0.8, where the depth stays at 1.
  Steps(50);
  EXPECT_EQ(game.GetZone(), MiniGameController::kRed);
  EXPECT_FLOAT_EQ(game.GetZoneDepth(), 1.0f);
}

TEST_F(MiniGameTest, NeedleOnTheZoneEdges) {
  struct Case {
    const char* why;
    float needle;
    int32_t zone;
    float depth;
  };
  // A needle exactly on an edge still belongs to the inner zone. The depth ignores the side: -0.45
  // gives (0.45 - 0.1) / 0.7 = 0.5.
  const Case cases[] = {
      {"exactly on the perfect zone", 0.1f, MiniGameController::kPerfect, 0.0f},
      {"exactly on the red zone: still the middle", 0.8f, MiniGameController::kMiddle, 1.0f},
      {"past the red zone on the left", -0.81f, MiniGameController::kRed, 1.0f},
      {"the middle on the left", -0.45f, MiniGameController::kMiddle, 0.5f},
  };
  for (const Case& c : cases) {
    game.Start();
    game.SetNeedle(c.needle);
    // With no tilt and no force the step leaves the needle where it was put, which lets the edge
    // values be tested exactly.
    Steps(1);
    EXPECT_FLOAT_EQ(game.GetNeedle(), c.needle) << c.why;
    EXPECT_EQ(game.GetZone(), c.zone) << c.why;
    EXPECT_NEAR(game.GetZoneDepth(), c.depth, 1e-5f) << c.why;
  }
}

TEST_F(MiniGameTest, DegenerateTuning) {
  // No maximum tilt adds no tilt (no NaN); no slow-motion ratio runs at normal speed.
  tuning.maxTilting = 0.0f;
  tuning.slomoRatio = 0.0f;
  game.SetTuning(tuning);
  // A tilt other than 0, so that the needle resting at 0 below shows the tilt was dropped and not
  // merely absent.
  host.tilt = 0.3f;
  game.StartGrind();
  EXPECT_EQ(host.log.back(), "slowmo 1 0 -1");
  EXPECT_FLOAT_EQ(game.GetSlowMotionRatio(), 1.0f);
  Steps(5);
  EXPECT_FLOAT_EQ(game.GetNeedle(), 0.0f);
  EXPECT_EQ(game.GetZone(), MiniGameController::kPerfect);
  EXPECT_FALSE(std::isnan(game.GetLean()));
}

TEST_F(MiniGameTest, NoTimeLimitPausesAndWrecks) {
  game.Start();
  EXPECT_EQ(game.GetDurationMs(), 0u);
  Steps(500);
  EXPECT_TRUE(game.IsRunning()) << "duration 0 never ends by time";
  host.paused = true;
  const uint32_t elapsed = game.GetElapsedMs();
  Steps(3);
  EXPECT_EQ(game.GetElapsedMs(), elapsed);
  host.paused = false;
  host.wrecked = true;
  // Cleared so that the log holds what Stop does. No "slowmo 1 0 -1" joins it, unlike when a run
  // ends by time.
  host.log.clear();
  game.Stop();
  EXPECT_EQ(host.log, (std::vector<std::string>{"motion off"})) << "a wrecked player keeps the time speed";
  game.Stop();
  EXPECT_EQ(host.log.size(), 1u) << "a second stop does nothing";
}

TEST_F(MiniGameTest, EndingTheStuntScoresByZone) {
  // The logged numbers are rating and coins: 1 for perfect, 3 for middle, with the 30 coins passed
  // on unchanged. Red pays nothing and goes to the car's failure reaction, which is skipped
  // without a car.
  struct Case {
    const char* why;
    BalanceStunt stunt;
    float needle;
    bool hasCar;
    std::vector<std::string> scored;
  };
  const Case cases[] = {
      {"perfect slide", BalanceStunt::kGrind, 0.0f, true, {"slide 1 30"}},
      {"middle two wheels", BalanceStunt::kTwoWheels, 0.5f, true, {"two wheels 3 30"}},
      {"red zone: the car's reaction counts one wrong jump", BalanceStunt::kGrind, 0.95f, true, {"failed"}},
      {"red zone without a car", BalanceStunt::kGrind, 0.95f, false, {}},
  };
  for (const Case& c : cases) {
    RecordingScoring scoring;
    game.Start();
    game.SetNeedle(c.needle);
    Steps(1);
    EndBalanceStunt(game, c.stunt, 30, &scoring, c.hasCar);
    EXPECT_EQ(scoring.log, c.scored) << c.why;
    EXPECT_EQ(game.GetState(), MiniGameController::kEnded) << c.why;
    EndBalanceStunt(game, c.stunt, 30, &scoring, c.hasCar);
    EXPECT_EQ(scoring.log, c.scored) << "scored once: " << c.why;
  }
}

// The run's own timer may stop it before the stunt ends: the stunt's end still scores it, once,
// by the zone the needle was in when it stopped; a run never started, or reset, scores nothing.
TEST_F(MiniGameTest, ARunItsTimerStoppedIsScoredOnce) {
  struct Case {
    const char* why;
    BalanceStunt stunt;
    float needle;
    std::vector<std::string> scored;
  };
  const Case cases[] = {
      {"two wheels past its distance, perfect", BalanceStunt::kTwoWheels, 0.0f, {"two wheels 1 7"}},
      {"slide past its time, middle", BalanceStunt::kGrind, 0.5f, {"slide 3 7"}},
      {"two wheels past its distance, red", BalanceStunt::kTwoWheels, 0.95f, {"failed"}},
  };
  for (const Case& c : cases) {
    RecordingScoring scoring;
    if (c.stunt == BalanceStunt::kGrind) {
      game.StartGrind();
    } else {
      game.StartTwoWheels(10.0f);
    }
    game.SetNeedle(c.needle);
    Steps(60);  // 1200 ms: past both limits (500 and 1000 ms)
    // Makes sure the timer ended the run; otherwise EndBalanceStunt would stop it itself and the
    // case would repeat the test above.
    ASSERT_EQ(game.GetState(), MiniGameController::kEnded) << c.why;
    EndBalanceStunt(game, c.stunt, 7, &scoring, true);
    EXPECT_EQ(scoring.log, c.scored) << c.why;
    EndBalanceStunt(game, c.stunt, 7, &scoring, true);
    EXPECT_EQ(scoring.log, c.scored) << "once: " << c.why;
  }
  RecordingScoring scoring;
  MiniGameController fresh{&host, &hud};
  EndBalanceStunt(fresh, BalanceStunt::kTwoWheels, 7, &scoring, true);
  game.StartTwoWheels(10.0f);
  // Reset drops the score a started run still had pending; the fresh controller never had one.
  game.Reset();
  EndBalanceStunt(game, BalanceStunt::kTwoWheels, 7, &scoring, true);
  EXPECT_TRUE(scoring.log.empty()) << "never started, or reset";
}

TEST_F(MiniGameTest, LeanNoise) {
  game.Start();
  // The needle rests at 0, so the lean is 0 and the values drawn further down are noise alone.
  EXPECT_FLOAT_EQ(GetMiniGameLean(game), 0.0f);
  tuning.carLeaningRandomNoise = -0.2f;  // the magnitude counts
  game.SetTuning(tuning);
  game.Start();
  bool varied = false;
  float first = GetMiniGameLean(game);
  for (int i = 0; i < 50; ++i) {
    const float lean = GetMiniGameLean(game);
    EXPECT_GE(lean, -0.2f);
    EXPECT_LT(lean, 0.2f);
    varied = varied || lean != first;
  }
  EXPECT_TRUE(varied);
}

}  // namespace
