#include "game/race/race_session.h"

#include <gtest/gtest.h>

#include "game/race/tests/race_fixture.h"

namespace race_test {
namespace {

// The spawner's cars are the fake track's test cars.
class TrackCarHooks : public RacerSpawner::Hooks {
 public:
  explicit TrackCarHooks(RaceFixture& fixture) : f(fixture) {}
  kovo::cars::CarDefEntity* FindCarDefByEntityName(const kovo::String&) override { return f.track.carDef; }
  CarEntity* CreateCar(const kovo::cars::CarDefEntity*, const kovo::String& name, const kovo::String&) override {
    TestCar* car = f.track.MakeCar(4).release();
    car->SetName(name);
    return car;
  }
  void DestroyCar(CarEntity* car) override { delete car; }
  RaceFixture& f;
};

// The level's hooks with the recording stand-ins of the fixture.
class SessionHooks : public LevelRaceHooks {
 public:
  int32_t GetMissionState() override { return kMissionStarted; }
  int32_t GetHealth(CarEntity* car) override {
    const auto found = health.find(car);
    return found != health.end() ? found->second : LevelRaceHooks::GetHealth(car);
  }
  std::map<const CarEntity*, int32_t> health;
  void UpdatePoliceChase(uint32_t) override { ++chaseSteps; }
  void UpdateHudCombo(uint32_t) override { ++comboSteps; }
  void ResetScore() override { ++scoreResets; }
  int chaseSteps = 0, comboSteps = 0, scoreResets = 0;
};

TEST(RaceSessionTest, LevelRunsTheRaceThroughTheSession) {
  RaceFixture f;
  RaceSession session;
  TrackCarHooks cars(f);
  SessionHooks hooks;
  session.SetSpawnerHooks(&cars);
  session.SetRaceHooks(&hooks);
  FakeRaceTrack sequencer;
  session.SetSequencerLink(&sequencer);
  ASSERT_EQ(GameLevel::GetRaceLink(), &session);
  ASSERT_EQ(RaceManagerLink::Get(), &session);
  ASSERT_EQ(kovo::cars::ControllerRaceLink::Get(), &session);
  kovo::cars::CarRaceLink* carLink = kovo::cars::CarRaceLink::Get();
  ASSERT_NE(carLink, f.carLink.get()) << "the session answers the cars";

  GameLevel& level = f.track.level;
  level.StartRace();
  EXPECT_EQ(session.GetLevel(), &level);
  RaceManager& manager = session.GetRaceManager();
  ASSERT_NE(manager.GetPlayerCar(), nullptr) << "the level's race start spawned the player";
  EXPECT_EQ(level.GetFocusedCar(), manager.GetPlayerCar());
  EXPECT_EQ(RaceManagerLink::Get()->GetPlayerRacer(), manager.GetPlayerCar());
  EXPECT_EQ(hooks.scoreResets, 1);
  EXPECT_TRUE(RacerSpawner::GetPlayerController()->IsEnabled()) << "the race manager's reset enabled it";

  for (int i = 0; i < 5; ++i) level.Update(RaceFixture::kStepMs);
  EXPECT_EQ(sequencer.updates, 5) << "the level stepped the race manager";
  EXPECT_EQ(hooks.chaseSteps, 5);
  EXPECT_GE(hooks.comboSteps, 5);
  EXPECT_FLOAT_EQ(manager.GetPlayerCar()->GetThrottleInput(), 1.0f) << "the player's controller drove its car";

  // The track's calls reach the same manager.
  RaceManagerLink* link = RaceManagerLink::Get();
  link->MarkCollectibleUsed(kovo::String("coin7"));
  EXPECT_TRUE(link->IsCollectibleUsed(kovo::String("coin7")));
  EXPECT_EQ(link->AsRacer(manager.GetPlayerCar()), manager.GetPlayerCar());
  EXPECT_TRUE(link->IsLiveCar(manager.GetPlayerCar()));

  // A takedown by the focused car runs the cinematic through the level's step.
  struct SlowMotion : TakedownSlowMotion::Hooks {
    void StartSlowMotion(float, int32_t, int32_t) override { ++starts; }
    int starts = 0;
  } slowMotion;
  session.SetTakedownHooks(&slowMotion);
  session.GetTakedown().OnTakedown(manager.GetPlayerCar(), nullptr);
  for (int i = 0; i < 6; ++i) level.Update(RaceFixture::kStepMs);
  EXPECT_EQ(slowMotion.starts, 1);
  session.SetTakedownHooks(nullptr);

  EXPECT_TRUE(carLink->IsMissionRunning());
  EXPECT_FALSE(carLink->IsRaceOver());
  hooks.health[manager.GetPlayerCar()] = 0;
  level.Update(RaceFixture::kStepMs);
  EXPECT_TRUE(carLink->IsRaceOver()) << "the player's health below 1 ended the race";

  level.ResetRace();
  EXPECT_EQ(manager.GetPlayerCar(), nullptr);
  EXPECT_EQ(RacerSpawner::GetPlayerController(), nullptr);
  EXPECT_EQ(level.GetFocusedCar(), nullptr);
}

}  // namespace
}  // namespace race_test
