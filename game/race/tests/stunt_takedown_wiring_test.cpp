// The game's own race hooks and links on the real race manager, session, level and cars: a swipe
// starts the armed stunt of the drawn car, the landing state is the car's, a takedown slows the
// real Game and a wreck switches the level's crash camera, and the player's hits on the boss count.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/tests/test_game.h"
#include "game/cars/boss_input.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/stunt_interface.h"
#include "game/level/camera_rig.h"
#include "game/race/quest_link.h"
#include "game/race/race_car_sounds.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/race_session.h"
#include "game/race/stunt_base.h"
#include "game/race/score_keeper.h"
#include "game/race/tests/race_fixture.h"
#include "game/race/tests/recording_score_services.h"

namespace race_test {
namespace {

using kovo::cars::CarVisualEntity;

TEST(StuntWiringTest, ASwipeStartsTheArmedStuntOfTheDrawnCarAndGradesItIntoItsRecord) {
  InstallStunts();
  RaceFixture f;
  LevelRaceHooks hooks;
  hooks.SetLevel(&f.track.level);
  f.manager->SetHooks(&hooks);
  std::unique_ptr<CarVisualEntity> car = f.track.MakeDrawnPlayerCar();
  ASSERT_NE(car, nullptr);
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  ASSERT_EQ(racer, f.manager->GetPlayerRacer());

  // The takeoff point ahead at a share of the activation distance: 0.5625 lies inside the
  // perfect window (0.2 to 0.8 without tuning), 0.9025 before it (early); the early tilt is the
  // window's before vector (the fixture's: (index, 0, 0) degrees, barrel roll 2, flip 3).
  const struct Case {
    const char* why;
    int32_t armed;
    int32_t swipeX, tap, swipeY;
    float ahead;  // metres to the takeoff point, of 40
    int32_t type;
    int32_t rating;
    float tiltDegrees;
  } cases[] = {
      {"a barrel roll ramp takes an upward swipe", 2, 0, 0, 1, 30.0f, 2, 1, 0.0f},
      {"a flip ramp takes a side swipe, early: the flip keeps its tilt", 4, 1, 0, 0, 38.0f, 4, 2, 3.0f * 0.5125f},
      {"a jump ramp takes a tap", 1, 0, 1, 0, 30.0f, 1, 1, 0.0f},
      {"a jump ramp takes a downward swipe as a twister", 1, 0, 0, -1, 30.0f, 6, 1, 0.0f},
      {"a 360 ramp takes an upward swipe", 6, 0, 0, 1, 30.0f, 7, 1, 0.0f},
      {"a barrel roll swiped early tilts the flight", 3, 0, 0, -1, 38.0f, 3, 2, 2.0f * 0.5125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    car->SetMotionState(kovo::cars::kStuntNone);
    car->SetStuntPathPoint(car->GetPosition() + car->GetLaneForward() * c.ahead, 40.0f * 40.0f);
    car->SetArmedStunt(c.armed);
    f.Gesture(racer, c.swipeX, c.tap, c.swipeY);
    f.Steps(1);
    EXPECT_EQ(car->GetMotionState(), c.type);
    ASSERT_NE(car->GetStunt(), nullptr) << "the drawn car's stunt slot took the factory's stunt";
    EXPECT_EQ(car->GetStunt()->GetType(), c.type);
    const kovo::cars::StuntRecord& record = car->GetStuntSlot().GetRecord();
    EXPECT_EQ(record.rating, c.rating);
    EXPECT_NEAR(record.rotationOffset.x, c.tiltDegrees * 0.017453292f, 1e-4f);
  }
  car->GetStuntSlot().Clear();
  f.manager->RemoveRacer(car.get());
}

TEST(StuntWiringTest, TheLandingStateIsTheCarsOwn) {
  RaceFixture f;
  LevelRaceHooks hooks;
  f.manager->SetHooks(&hooks);
  auto car = f.MakeSettledCar();
  auto controller = f.MakePlayerController();
  Racer* racer = f.manager->AddRacer(car.get(), controller.get());
  ASSERT_EQ(car->GetLandingState(), 0);
  // Air time from the step before: in the air; the wheels touch, so the step clears it.
  car->SetOnAir(60.0f);
  f.Gesture(racer, 0, 0, 0);
  f.Steps(1);
  EXPECT_EQ(car->GetLandingState(), 1) << "what the chase camera reads to hold its vibration";
  f.Gesture(racer, 0, 0, 0);
  f.Steps(1);
  EXPECT_EQ(car->GetLandingState(), 0) << "down again";
  f.manager->RemoveRacer(car.get());
}

// The grind's balance needle reaches the drawn car's grind loop: the level follows the needle at
// once, over the level the grind sound started at.
TEST(StuntWiringTest, TheGrindNeedleSetsTheDrawnCarsGrindLoop) {
  RaceFixture f;
  RaceCarSoundPlayer sounds;
  kovo::cars::CarSoundPlayer::Set(&sounds);
  std::unique_ptr<CarVisualEntity> car = f.track.MakeDrawnPlayerCar();
  ASSERT_NE(car, nullptr);
  car->SetSoundEnabled(true);
  ASSERT_NE(car->GetSoundSet(), nullptr);
  car->SetGrindSound(true);
  ASSERT_FLOAT_EQ(car->GetSoundSet()->GetGrindLevel(), 1.0f);
  kovo::cars::StuntCar& stunts = *car;
  stunts.SetSoundNeedle(0.4f);
  EXPECT_FLOAT_EQ(car->GetSoundSet()->GetGrindLevel(), 0.4f);
  car.reset();
  kovo::cars::CarSoundPlayer::Set(nullptr);
}

// A race session with its own hooks and links on the race fixture's level, its cars the test cars.
struct SessionOnFixture {
  explicit SessionOnFixture(RaceFixture& fixture) : cars(fixture) {
    session.SetSpawnerHooks(&cars);
    session.SetSequencerLink(&sequencer);
  }
  // The session goes first: its spawner calls the car hooks to the end.
  TrackCarHooks cars;
  FakeRaceTrack sequencer;
  RaceSession session;
};

// The session's race on the fixture's level, with the level's camera rig, against a real Game.
class TakedownWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_test::TestGame::Options options;
    options.init = false;
    game_.Start(options);
    InstallCameraRig();
    f_ = std::make_unique<RaceFixture>();
    race_ = std::make_unique<SessionOnFixture>(*f_);
  }
  void TearDown() override {
    if (f_ != nullptr) f_->track.level.ResetRace();
    race_.reset();
    f_.reset();
    GameLevel::SetCameraRigMaker(nullptr);
    game_.Stop();
  }
  CameraRig* Rig() { return dynamic_cast<CameraRig*>(f_->track.level.GetCameraRig()); }

  game_test::TestGame game_;
  std::unique_ptr<RaceFixture> f_;
  std::unique_ptr<SessionOnFixture> race_;
};

// The session's own takedown hooks: the real Game slows down, and the crash camera follows the
// player car's wreck; the race reset puts the gameplay camera back.
TEST_F(TakedownWiringTest, ATakedownSlowsTheGameAndTheWreckSwitchesTheCrashCamera) {
  GameLevel& level = f_->track.level;
  level.StartRace();
  CarEntity* player = race_->session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(level.GetFocusedCar(), player);
  ASSERT_NE(Rig(), nullptr);

  // The fixture's race tuning: without a level's GlobalParams every limit is 0 and the car,
  // not settled on its wheels, would be respawned in every step, which puts the game back to
  // normal speed.
  race_->session.GetRaceManager().SetTuning(f_->tuning);
  race_->session.GetRaceManager().ResetAirTimeBeforeRespawn();

  // A breakable's explosion names the car itself as its takedown partner: the car's listeners
  // hear of it at its next update, and 100 ms later the slow motion starts.
  EXPECT_FALSE(game_->IsTimeFactorMoving());
  player->SetTakedownPartner(player);
  level.Update(RaceFixture::kStepMs);
  EXPECT_TRUE(race_->session.GetTakedown().IsActive());
  for (int i = 0; i < 6; ++i) level.Update(RaceFixture::kStepMs);
  EXPECT_TRUE(game_->IsTimeFactorMoving()) << "Game::StartSlowMotion towards the takedown ratio";

  player->StartInvulnerability(0.0f);
  player->SetWrecked(true);
  ASSERT_TRUE(player->IsWrecked());
  EXPECT_EQ(Rig()->GetCrashCameras().GetMode(), 1) << "the wreck switched the crash camera on";
  player->SetWrecked(false);
  EXPECT_EQ(Rig()->GetCrashCameras().GetMode(), 0) << "the car's restoring switched it off";
  player->SetWrecked(true);
  ASSERT_EQ(Rig()->GetCrashCameras().GetMode(), 1);
  race_->session.ResetRaceManager();
  EXPECT_EQ(Rig()->GetCrashCameras().GetMode(), 0) << "the race reset";
}

// The player's hit on the boss reaches the boss controller through the session's car link: without
// tuning the boss has no health left, so the first accepted hit ends the duel (and starts its
// quick-time event); a hit in the cooldown does not count.
TEST(BossHitWiringTest, ThePlayersHitOnTheBossCountsOnceItsCooldownAllows) {
  ScriptedQuestLink quests;
  RaceFixture f;
  RaceSession session;
  std::unique_ptr<TestCar> bossCar = f.track.MakeCar(5, 100.0f, 60.0f);
  kovo::cars::BossInputController boss(nullptr, kovo::cars::AiInputParams{});
  boss.AttachRacer(bossCar.get());
  bossCar->StopNitro();
  session.GetRaceManager().SetBossCar(bossCar.get());
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  ASSERT_EQ(link, &session.GetCarLink());
  ASSERT_TRUE(link->IsBossFightRunning());

  EXPECT_FALSE(link->OnPlayerHitBoss()) << "the hit beat the boss";
  EXPECT_FALSE(bossCar->IsWrecked()) << "it races on through the event, whose win wrecks it";
  EXPECT_LT(boss.GetHealth(), 0);
  EXPECT_TRUE(session.GetRaceManager().IsQteActive()) << "the duel's end starts the quick-time event";
  EXPECT_FALSE(quests.ended) << "which decides the fight";
  // The boss back on the road: a hit within the cooldown is refused before it costs health.
  bossCar->SetWrecked(false);
  const int32_t health = boss.GetHealth();
  EXPECT_FALSE(link->OnPlayerHitBoss());
  EXPECT_EQ(boss.GetHealth(), health) << "within the cooldown the hit is refused";
  session.GetRaceManager().SetBossCar(nullptr);
}

// The run's score keeper, counting the high flyers it hears of (it scores nothing on them).
class HighFlyerKeeper : public ScoreKeeper {
 public:
  using ScoreKeeper::ScoreKeeper;
  void OnHighFlyer() override { ++highFlyers; }
  int32_t highFlyers = 0;
};

// The player's first landing after a long flight reaches the run's score keeper through the
// game's own race hooks on the real race manager.
TEST(HighFlyerWiringTest, TheFirstLongLandingReachesTheRunsScoreKeeper) {
  RaceFixture f;
  LevelRaceHooks hooks;
  hooks.SetLevel(&f.track.level);
  f.manager->SetHooks(&hooks);
  RecordingScoreServices scoreServices;
  HighFlyerKeeper keeper{&scoreServices};
  ASSERT_EQ(ScoreKeeper::GetInstance(), &keeper);
  auto car = f.MakeSettledCar(4);
  auto controller = f.MakePlayerController();
  f.manager->AddRacer(car.get(), controller.get());
  f.manager->Reset();
  const kovo::math::Vec3 road = car->GetPosition();
  // 600 ms in the air, above the race's 500 ms minimum, then back on the road.
  RaceManager::TeleportCar(car.get(), road + kovo::math::Vec3{0, 0, 30}, car->GetRotation(), 0.0f, 0);
  for (int i = 0; i < 30; ++i) {
    f.track.world()->Step(20);
    car->UpdateWheels(20);
    car->Update();  // the car's own landing flag
    f.Steps(1);
  }
  EXPECT_EQ(keeper.highFlyers, 0) << "still in the air";
  RaceManager::TeleportCar(car.get(), road, car->GetRotation(), 0.0f, 0);
  for (int i = 0; i < 25; ++i) {
    f.track.world()->Step(20);
    car->UpdateWheels(20);
  }
  car->Update();
  f.Steps(1);
  EXPECT_EQ(keeper.highFlyers, 1);
  f.manager->SetHooks(&f.hooks);
}

}  // namespace
}  // namespace race_test
