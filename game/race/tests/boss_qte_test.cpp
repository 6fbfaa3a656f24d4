/*
 * Drives the boss tug-of-war with two recording cars and a HUD whose movie calls are recorded, so
 * no race has to run. Progress is one signed number: Update pushes it up with time, taps pull it
 * down, and below -5 the player has won. The order is Start, SetProgress or taps, Update, End,
 * then KillBossEnemy. Update turns progress into car offsets and a HUD percentage; End and
 * KillBossEnemy act on the outcome, which stays until Reset.
 */
#include "game/race/boss_qte.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/race/main_hud.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

// Stands in for a racer: the setters store what the event asks for, and the tests set speed and
// reach directly.
struct RecordingCar : DuelCar {
  // At this default a 20 ms step adds 0.04 to the progress and a tap takes off 1.0.
  float speedKmh = 200.0f;
  // Starts outside the expected value, so finding lane 4 proves that SetLane was called.
  int32_t lane = -1;
  float offset = 0.0f;
  bool wrecked = false;
  bool stopped = false;
  // Zero means no limit on the offset.
  float reach = 0.0f;
  float GetSpeedKmh() const override { return speedKmh; }
  float GetOffsetReach() const override { return reach; }
  void SetLane(int32_t value) override { lane = value; }
  void SetLateralOffset(float metres) override { offset = metres; }
  void SetWrecked(bool value) override { wrecked = value; }
  void SetStopped(bool value) override { stopped = value; }
};

class BossQteTest : public ::testing::Test {
 protected:
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud{"menus/MainHUD.swf", hudServices};
  // Members initialise in declaration order, and this reads opener.last, so it has to stay below
  // the opener and the HUD.
  flinta_test::RecordingMovie& movie = *opener.last;
  RecordingCar player;
  RecordingCar boss;
  BossQte qte{&hud};
};

TEST_F(BossQteTest, StartPutsBothCarsInTheMiddleLane) {
  qte.Start(&player, &boss);
  EXPECT_TRUE(qte.IsActive());
  EXPECT_EQ(player.lane, 4);
  EXPECT_EQ(boss.lane, 4);
  EXPECT_EQ(movie.Last(), "StartQTE(\"rapid_0\")");
  EXPECT_TRUE(qte.TakeTrackRequest());
  EXPECT_FALSE(qte.TakeTrackRequest()) << "consumed by one update";
}

TEST_F(BossQteTest, TugOfWar) {
  struct Case {
    const char* why;
    float speedKmh;
    float start;
    int taps;
    int steps;
    float progress;
    bool won;
    const char* hud;
  };
  // A step adds speed / 100 per second and a tap removes speed / 200. The clamp to -6..6 runs
  // first, so 6.0 ends at 6.04, past the limit until the next update.
  const Case cases[] = {
      {"time works for the boss: 2.0 per second at 200 km/h", 200.0f, 0.0f, 0, 50, 2.0f, false, "UpdateProgress(0)"},
      {"a tap at 200 km/h wins back 1.0", 200.0f, 0.0f, 3, 0, -3.0f, false, ""},
      {"at speed 0 nothing moves", 0.0f, -1.0f, 5, 10, -1.0f, false, "UpdateProgress(16)"},
      {"exactly -5.0 is no win", 0.0f, -5.0f, 0, 1, -5.0f, false, "UpdateProgress(83)"},
      {"-5.01 is a win", 0.0f, -5.01f, 0, 1, -5.01f, true, "UpdateProgress(83)"},
      {"-6 shows 100", 0.0f, -6.0f, 0, 1, -6.0f, true, "UpdateProgress(100)"},
      {"below -6 is clamped and shows 100", 0.0f, -9.0f, 0, 1, -6.0f, true, "UpdateProgress(100)"},
      {"the clamp comes before the increment", 200.0f, 6.0f, 0, 1, 6.04f, false, "UpdateProgress(0)"},
  };
  for (const Case& c : cases) {
    movie.calls.clear();
    // An earlier row may have been won; without this its success would carry over.
    qte.Reset();
    qte.Start(&player, &boss);
    player.speedKmh = c.speedKmh;
    qte.SetProgress(c.start);
    for (int i = 0; i < c.taps; ++i) qte.OnInteraction(&player);
    for (int i = 0; i < c.steps; ++i) qte.Update(20, &player, &boss);
    // Fifty additions of 0.04 gather rounding error, hence the tolerance.
    EXPECT_NEAR(qte.GetProgress(), c.progress, 1e-4f) << c.why;
    EXPECT_EQ(qte.IsSuccess(), c.won) << c.why;
    if (c.steps > 0) {
      EXPECT_EQ(movie.Last(), c.hud) << c.why;
    }
  }
}

TEST_F(BossQteTest, StepsOffsetBothCarsAroundTheProgress) {
  qte.Start(&player, &boss);
  qte.SetProgress(-2.0f);
  qte.Update(20, &player, &boss);
  // The cars sit 0.75 either side of the progress as it was before the step's increment: -2.0 +
  // 0.75. The increased -1.96 would give -1.21.
  EXPECT_FLOAT_EQ(player.offset, -1.25f);
  EXPECT_FLOAT_EQ(boss.offset, -2.75f);
  qte.Update(20, nullptr, &boss);  // without a player racer the rest still runs
  EXPECT_EQ(boss.lane, 4);
}

// The road's reach holds the pair where the player's car meets it on the side time pushes to; the
// other side, where taps push the boss off the road, has no limit.
TEST_F(BossQteTest, TheRoadsReachHoldsThePairOnTheRoadOnTheSideTheBossPushesTo) {
  struct Case {
    const char* why;
    float reach;
    float progress;
    bool won;
    float playerTug;
    float bossTug;
    float playerEnd;
    float bossEnd;
  };
  // In the first row 6.0 + 0.75 is cut to the reach of 5.0, and the boss keeps its 1.5 gap at 3.5.
  // End sends the loser to 9.0 or -9.0, and the reach cuts just the positive side.
  const Case cases[] = {
      {"lost: the pair stops at the reach", 5.0f, 6.0f, false, 5.0f, 3.5f, 5.0f, 0.0f},
      {"within the reach nothing changes", 5.0f, 2.0f, false, 2.75f, 1.25f, 5.0f, 0.0f},
      {"won: the boss leaves the road", 5.0f, -5.5f, true, -4.75f, -6.25f, 0.0f, -9.0f},
      {"no reach: the offsets as they are", 0.0f, 6.0f, false, 6.75f, 5.25f, 9.0f, 0.0f},
  };
  for (const Case& c : cases) {
    RecordingCar you;
    RecordingCar them;
    you.reach = c.reach;
    qte.Reset();
    qte.Start(&you, &them);
    qte.SetProgress(c.progress);
    qte.Update(20, &you, &them);
    EXPECT_FLOAT_EQ(you.offset, c.playerTug) << c.why;
    EXPECT_FLOAT_EQ(them.offset, c.bossTug) << c.why;
    EXPECT_EQ(qte.IsSuccess(), c.won) << c.why;
    qte.End(&you, &them);
    EXPECT_FLOAT_EQ(you.offset, c.playerEnd) << c.why;
    EXPECT_FLOAT_EQ(them.offset, c.bossEnd) << c.why;
  }
}

// The percentage is -progress / 6 * 100, cut to a whole number and held to 0..100: -5.01 gives
// 83.5, shown as 83.
TEST(BossQteHudProgress, Values) {
  const struct {
    float progress;
    int32_t value;
  } cases[] = {{0.0f, 0}, {0.5f, 0}, {-3.0f, 50}, {-5.01f, 83}, {-6.0f, 100}, {-9.0f, 100}};
  for (const auto& c : cases) EXPECT_EQ(BossQte::HudProgress(c.progress), c.value) << c.progress;
}

TEST_F(BossQteTest, EndAndKill) {
  struct Case {
    const char* why;
    bool start;
    float progress;
    const char* animation;
    float playerOffset;
    float bossOffset;
    bool bossWrecked;
    bool playerStopped;
  };
  const Case cases[] = {
      {"won", true, -5.5f, "StartFinishAnimation(\"result_win_0\", \"STR_QTE_WON\")", 0.0f, -9.0f, true, false},
      {"lost while active", true, 0.0f, "StartFinishAnimation(\"result_lose_0\", \"STR_QTE_LOSE\")", 9.0f, 0.0f, false,
       true},
      {"neither active nor won still moves both cars", false, 0.0f, "", 9.0f, 0.0f, false, true},
  };
  for (const Case& c : cases) {
    RecordingCar you;
    RecordingCar them;
    qte.Reset();
    // The last row skips Start, so its lane 4 below comes from End itself.
    if (c.start) {
      qte.Start(&you, &them);
      qte.SetProgress(c.progress);
      qte.Update(20, &you, &them);
    }
    // Drops the progress call made by Update, leaving what End sends.
    movie.calls.clear();
    qte.End(&you, &them);
    EXPECT_FALSE(qte.IsActive()) << c.why;
    EXPECT_EQ(movie.Last(), c.animation) << c.why;
    EXPECT_EQ(you.lane, 4) << c.why;
    EXPECT_FLOAT_EQ(you.offset, c.playerOffset) << c.why;
    EXPECT_FLOAT_EQ(them.offset, c.bossOffset) << c.why;
    // The outcome picks the car: a win wrecks the boss, anything else stops the player.
    qte.KillBossEnemy(&you, &them);
    EXPECT_EQ(them.wrecked, c.bossWrecked) << c.why;
    EXPECT_EQ(you.stopped, c.playerStopped) << c.why;
    // The wreck leaves the offsets as the end gave them: the loser steers off by its offset.
    EXPECT_FLOAT_EQ(them.offset, c.bossOffset) << c.why;
    EXPECT_FLOAT_EQ(you.offset, c.playerOffset) << c.why;
    qte.KillBossEnemy(nullptr, nullptr);  // a missing car is skipped
  }
}

TEST_F(BossQteTest, ResetClearsTheOutcomeAndTheRaceStartOnlyTheEvent) {
  qte.Start(&player, &boss);
  // Far enough below -5 that the 0.04 added by the step cannot undo the win.
  qte.SetProgress(-5.5f);
  qte.Update(20, &player, &boss);
  ASSERT_TRUE(qte.IsSuccess());
  // Ends the event but keeps the win readable; clearing that takes Reset.
  qte.OnRaceStart();
  EXPECT_FALSE(qte.IsActive());
  EXPECT_TRUE(qte.IsSuccess());
  qte.Reset();
  EXPECT_FALSE(qte.IsSuccess());
}

}  // namespace
