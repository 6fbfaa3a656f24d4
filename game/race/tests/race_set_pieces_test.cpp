// A race on the real level: the duel and the mini-game run on the race manager's one set of set
// pieces, the duel's track request reaches the sequencer, the HUD movie hears both, and the
// game's police chase steps through the level's race link over the level's own chase world.

#include "game/race/race_set_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/race/gameplay_state.h"
#include "game/race/main_hud.h"
#include "game/race/main_hud_movie.h"
#include "game/race/stunt_base.h"
#include "game/race/physics_chase_world.h"
#include "game/race/race_session.h"
#include "game/race/tests/chase_fakes.h"
#include "game/race/tests/race_fixture.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace race_test {
namespace {

// The level's own hooks (chase and HUD steps included), with a running mission.
class RunningMissionHooks : public LevelRaceHooks {
 public:
  int32_t GetMissionState() override { return kMissionStarted; }
};

// A combo timer that is always running, so the HUD's combo step calls the movie.
class ComboServices : public hud_test::NeutralHudServices {
 public:
  float GetComboTimeFraction() override { return 0.5f; }
};

bool Called(const flinta_test::RecordingMovie& movie, const std::string& text) {
  const std::vector<std::string> texts = movie.Texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool CalledName(const flinta_test::RecordingMovie& movie, const std::string& name) {
  return std::any_of(movie.calls.begin(), movie.calls.end(),
                     [&name](const flinta_test::RecordingMovie::Call& call) { return call.name == name; });
}

class RaceSetPiecesWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session->SetSpawnerHooks(&cars);
    session->SetRaceHooks(&hooks);
    session->SetSequencerLink(&sequencer);
    missions.mission = chase_test::Getaway();
    chase.SetMissionSource(&missions);
    chase.LoadTuning(chase_test::RoundTuning());
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) f.track.level.Update(RaceFixture::kStepMs);
  }

  RaceFixture f;
  flinta_test::RecordingMovieOpener opener;
  ComboServices hudServices;
  MainHud hud{"MainHUD.swf", hudServices};
  flinta_test::RecordingMovie& movie = *opener.last;
  chase_test::FixedMission missions;
  PoliceChase chase;
  TrackCarHooks cars{f};
  RunningMissionHooks hooks;
  FakeRaceTrack sequencer;
  std::unique_ptr<RaceSession> session = std::make_unique<RaceSession>();
};

TEST_F(RaceSetPiecesWiringTest, TheDuelRunsOnTheManagersSetPiecesThroughTheLevel) {
  f.track.level.StartRace();
  RaceManager& manager = session->GetRaceManager();
  CarEntity* player = manager.GetPlayerCar();
  ASSERT_NE(player, nullptr);
  std::unique_ptr<TestCar> boss = f.MakeSettledCar(6);
  // What the spawner does for a boss race.
  manager.SetPlayerCar(player);
  manager.SetBossCar(boss.get());

  movie.calls.clear();
  manager.StartQTE();
  EXPECT_EQ(movie.Last(), "StartQTE(\"rapid_0\")");
  EXPECT_TRUE(manager.GetSetPieces().GetQte().IsActive()) << "one duel: the manager's is the set pieces'";
  Steps(3);
  ASSERT_EQ(sequencer.modes.size(), 1u) << "the duel's track request reached the sequencer once";
  EXPECT_EQ(sequencer.modes[0], (std::vector<int32_t>{5, 100, 10000}));
  EXPECT_TRUE(CalledName(movie, "UpdateProgress")) << "the level's race step ran the duel";
  EXPECT_EQ(player->GetTargetPosition().lane, BossQte::kMiddleLane);
  EXPECT_EQ(boss->GetTargetPosition().lane, BossQte::kMiddleLane);

  // A tap pushes by the player's speed (the duel's own tests); here the boss is pushed past the line.
  manager.OnQTEInteraction();
  manager.GetSetPieces().GetQte().SetProgress(-5.5f);
  Steps(1);
  ASSERT_TRUE(manager.IsQteSuccess());
  manager.EndQTE();
  EXPECT_TRUE(Called(movie, "StartFinishAnimation(\"result_win_0\", \"STR_QTE_WON\")"));
  manager.KillBossEnemy();
  EXPECT_TRUE(boss->IsWrecked());

  // The level's reset of the race clears the duel's outcome.
  f.track.level.ResetRace();
  manager.SetPlayerCar(nullptr);
  manager.SetBossCar(nullptr);
  f.track.level.StartRace();
  EXPECT_FALSE(session->GetRaceManager().IsQteSuccess());
}

// Starts the race and a duel of its player's car with a boss settled beside it: the boss (none
// when the race has no player car).
std::unique_ptr<TestCar> StartDuel(RaceFixture& f, RaceSession& session) {
  f.track.level.StartRace();
  RaceManager& manager = session.GetRaceManager();
  CarEntity* player = manager.GetPlayerCar();
  if (player == nullptr) return nullptr;
  std::unique_ptr<TestCar> boss = f.MakeSettledCar(6);
  manager.SetPlayerCar(player);
  manager.SetBossCar(boss.get());
  manager.StartQTE();
  return boss;
}

// The duel on a road whose lanes end 4 m out on the side time pushes the cars to (the chunks lack
// the two outer left lanes): a duel the boss wins holds the player's car at that lane and the
// boss beside it, and the lost end steers the player's car aside no further; a won duel still
// sends the boss out past the road's lanes.
TEST(RaceSetPiecesNarrowRoadTest, TheDuelKeepsBothCarsWithinTheRoadsLanesUnlessTheBossIsBeaten) {
  for (const bool won : {false, true}) {
    SCOPED_TRACE(won ? "won" : "lost");
    const std::vector<int> narrow = {1, 2};
    RaceFixture f({}, {narrow, narrow, narrow});
    flinta_test::RecordingMovieOpener opener;
    ComboServices hudServices;
    MainHud hud{"MainHUD.swf", hudServices};
    TrackCarHooks cars{f};
    RunningMissionHooks hooks;
    FakeRaceTrack sequencer;
    std::unique_ptr<RaceSession> session = std::make_unique<RaceSession>();
    session->SetSpawnerHooks(&cars);
    session->SetRaceHooks(&hooks);
    session->SetSequencerLink(&sequencer);
    std::unique_ptr<TestCar> boss = StartDuel(f, *session);
    ASSERT_NE(boss, nullptr);
    RaceManager& manager = session->GetRaceManager();
    CarEntity* player = manager.GetPlayerCar();
    const float reach = kovo::cars::test::FakeTrack::kLaneSpacing;
    manager.GetSetPieces().GetQte().SetProgress(won ? -5.5f : BossQte::kProgressLimit);
    for (int i = 0; i < 3; ++i) f.track.level.Update(RaceFixture::kStepMs);
    ASSERT_EQ(manager.IsQteSuccess(), won);
    if (won) {
      EXPECT_LT(boss->GetLaneOffsetTarget(), -reach) << "the beaten boss is pushed past the lanes";
    } else {
      EXPECT_NEAR(player->GetLaneOffsetTarget(), reach, 0.05f) << "the player's car held at the left lane";
      EXPECT_NEAR(boss->GetLaneOffsetTarget(), reach - 2.0f * BossQte::kCarOffset, 0.05f) << "the boss beside it";
    }
    manager.EndQTE();
    if (won) {
      EXPECT_FLOAT_EQ(boss->GetLaneOffsetTarget(), -BossQte::kLoserOffset);
    } else {
      EXPECT_NEAR(player->GetLaneOffsetTarget(), reach, 0.05f) << "steered aside only as far as the left lane";
      EXPECT_FLOAT_EQ(boss->GetLaneOffsetTarget(), 0.0f);
    }
    manager.SetPlayerCar(nullptr);
    manager.SetBossCar(nullptr);
  }
}

// The gameplay state's graded start, counting the taps it takes.
struct CountingIntroTaps : HudIntroTapTarget {
  int taps = 0;
  void OnStartQteTap() override { ++taps; }
};

TEST_F(RaceSetPiecesWiringTest, TheHudMoviesTapPushesTheDuelOutsideTheIntro) {
  std::unique_ptr<TestCar> boss = StartDuel(f, *session);
  ASSERT_NE(boss, nullptr);
  RaceManager& manager = session->GetRaceManager();
  CarEntity* player = manager.GetPlayerCar();
  RaceManager::TeleportCar(player, player->GetPosition(), player->GetRotation(), 25.0f, 0);
  const float kmh = player->GetSpeed();
  ASSERT_GT(kmh, 0.0f);
  ASSERT_EQ(RaceSession::GetCurrent(), session.get());

  CountingIntroTaps introTaps;
  SetHudIntroTapTarget(&introTaps);
  ASSERT_EQ(GameplayState::GetCurrent(), &f.gameplay);
  GameplayState& gameplay = f.gameplay;
  const struct {
    const char* why;
    int32_t subState;
    float progressChange;
    int introTaps;
  } cases[] = {
      {"racing: the duel is pushed by the speed / 200", GameplayState::kSubStateRacing, -kmh / 200.0f, 0},
      {"the intro: the graded start takes the tap", GameplayState::kSubStateIntro, 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    gameplay.SetSubState(c.subState);
    introTaps.taps = 0;
    manager.GetSetPieces().GetQte().SetProgress(0.0f);
    OnHudQteInteraction();
    EXPECT_FLOAT_EQ(manager.GetSetPieces().GetQte().GetProgress(), c.progressChange);
    EXPECT_EQ(introTaps.taps, c.introTaps);
  }
  SetHudIntroTapTarget(nullptr);
  gameplay.SetSubState(GameplayState::kSubStateRacing);
  manager.SetPlayerCar(nullptr);
  manager.SetBossCar(nullptr);
}

TEST_F(RaceSetPiecesWiringTest, TheChaseAndTheHudComboStepThroughTheLevelLink) {
  f.track.level.StartRace();
  RaceManager& manager = session->GetRaceManager();
  PhysicsChaseWorld* world = manager.GetChaseWorld();
  ASSERT_NE(world, nullptr) << "bound to the level, the manager made the level's chase world";
  EXPECT_EQ(chase.GetWorld(), world);
  EXPECT_EQ(StuntMiniGame::Get().game, &manager.GetSetPieces().GetMiniGame()) << "the balance stunts' mini-game";
  EXPECT_NE(StuntMiniGame::Get().scoring, nullptr);
  manager.SetPlayerCar(manager.GetPlayerCar());
  ASSERT_NE(world->GetPlayerCar(), nullptr);
  EXPECT_EQ(world->GetPlayerCar()->GetPosition().y, manager.GetPlayerCar()->GetPosition().y);

  manager.ResetPoliceChase();
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kRunning);
  chase.Start(false);
  const float distance = chase.GetDistance();
  movie.calls.clear();
  Steps(10);
  EXPECT_NE(chase.GetDistance(), distance) << "the level's chase step moved the police";
  EXPECT_TRUE(CalledName(movie, "UpdateTimeCombo")) << "the level's HUD step reached the HUD";

  // The race's clearing (also the level's teardown) drops the level's chase world, so the game's
  // chase keeps nothing of the level; the next race start makes it again.
  f.track.level.ResetRace();
  EXPECT_EQ(manager.GetChaseWorld(), nullptr);
  EXPECT_EQ(chase.GetWorld(), nullptr);
  f.track.level.StartRace();
  ASSERT_NE(session->GetRaceManager().GetChaseWorld(), nullptr);
  EXPECT_EQ(chase.GetWorld(), session->GetRaceManager().GetChaseWorld());
  session.reset();
  EXPECT_EQ(chase.GetWorld(), nullptr);
  EXPECT_EQ(StuntMiniGame::Get().game, nullptr);
  EXPECT_EQ(StuntMiniGame::Get().scoring, nullptr);
}

}  // namespace
}  // namespace race_test
