// The race manager steps its own mini-game and reaches the HUD and the chase through its hooks.

#include "game/race/set_piece_race_hooks.h"

#include "game/race/race_session.h"

#include <gtest/gtest.h>

#include "engine/core/game_random.h"
#include "game/race/main_hud.h"
#include "game/race/race_set_pieces.h"
#include "game/race/tests/chase_fakes.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

// Stands in for the game around the mini-game: it is never paused, and slow motion and device
// motion requests do nothing.
struct QuietHost : MiniGameHost {
  void StartSlowMotion(float, uint32_t, int32_t) override {}
  bool IsGamePaused() override { return false; }
  void EnableDeviceMotion(bool) override {}
};

// Member order matters here: the opener must exist before the HUD opens its movie, and movie binds
// to opener.last only after hud is built. The services are passed to the HUD, so they precede it
// too.
class SetPieceHooksTest : public ::testing::Test {
 protected:
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud{"MainHUD.swf", hudServices};
  flinta_test::RecordingMovie& movie = *opener.last;
  QuietHost host;
  // The game's hooks, whose HUD and chase calls are the set pieces'.
  LevelRaceHooks hooks;
};

TEST_F(SetPieceHooksTest, TheRaceManagersStepAndResetReachTheMiniGame) {
  // A fixed seed makes any random draws the same on each run.
  kovo::GameRandom::Seed(3);
  MiniGameTuning tuning;
  tuning.slomoRatio = 1.0f;
  tuning.redZone = 0.8f;
  tuning.startPerfectSpot = 0.1f;
  RaceManager manager;
  // Hooks, host, HUD and tuning are all in place before the mini-game starts.
  manager.SetHooks(&hooks);
  RaceSetPieces& pieces = manager.GetSetPieces();
  pieces.GetMiniGame().SetHost(&host);
  pieces.SetHud(&hud);
  pieces.GetMiniGame().SetTuning(tuning);
  manager.StartGrindMiniGame();
  EXPECT_TRUE(manager.IsMiniGameRunning());
  manager.Update(20);
  // The manager's single 20 ms step arrives as 20 elapsed ms, and the same step reaches the HUD
  // movie.
  EXPECT_EQ(pieces.GetMiniGame().GetElapsedMs(), 20u);
  EXPECT_EQ(movie.Last(), "UpdateMiniGame(0)");
  manager.Reset();
  EXPECT_EQ(pieces.GetMiniGame().GetState(), MiniGameController::kNeverStarted);
}

TEST_F(SetPieceHooksTest, GradesAndTheBust) {
  // Index 0 is a filler, so grades 1 to 3 index their expected calls directly.
  const char* shown[] = {"", "DisplayStuntPerformance(\"perfect_performance\", \"!STR_STUNTRATING_PERFECT\")",
                         "DisplayStuntPerformance(\"early_performance\", \"!STR_STUNTRATING_EARLY\")",
                         "DisplayStuntPerformance(\"late_performance\", \"!STR_STUNTRATING_LATE\")"};
  for (int32_t grade = 1; grade <= 3; ++grade) {
    hooks.ShowStuntGrade(grade);
    EXPECT_EQ(movie.Last(), shown[grade]);
  }
  // Without clearing, the three calls above would hide whether grade 0 adds one.
  movie.calls.clear();
  hooks.ShowStuntGrade(0);
  EXPECT_TRUE(movie.calls.empty());

  EXPECT_FALSE(hooks.IsPlayerBusted()) << "no chase";
  chase_test::ScriptedCar car;
  chase_test::RecordingWorld world;
  world.car = &car;
  chase_test::FixedMission missions;
  PoliceChase chase;
  chase_test::StartGetaway(chase, &world, missions);
  chase.SetDistanceAndSpeed(0.1f, 30.0f);
  chase.Update(20);
  // A running chase alone is not a bust; the answer changes once the player is wrecked.
  EXPECT_FALSE(hooks.IsPlayerBusted());
  chase.OnPlayerWrecked();
  EXPECT_TRUE(hooks.IsPlayerBusted());
}

}  // namespace
