// The police chase as the running game wires it: the player's car tells the game's chase through
// the race's car link, and the level's chase world answers with the level's camera manager and
// camera director, the gameplay state and the sound manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ext/camera_manager.h"
#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/level/camera_director.h"
#include "game/level/camera_rig.h"
#include "game/race/game_scoring.h"
#include "game/online/online_game_config.h"
#include "game/race/physics_chase_world.h"
#include "game/race/police_chase.h"
#include "game/race/race_session.h"
#include "game/race/tests/chase_fakes.h"
#include "game/race/tests/race_fixture.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace race_test {
namespace {

using kovo::cars::CarRaceLink;

// The rig installed before the level is made, so the level has its own camera director.
struct RigInstalled {
  RigInstalled() { InstallCameraRig(); }
  ~RigInstalled() { GameLevel::SetCameraRigMaker(nullptr); }
};

// The level's hooks with a running mission (nitro starts only then) and no score keeper.
class RunningMissionHooks : public LevelRaceHooks {
 public:
  int32_t GetMissionState() override { return kMissionStarted; }
};

// The game's chase, then a race session on the race fixture's level started through the level:
// the level's chase world is the one the race installs on the chase. The player's car stands
// settled on the road (all wheels down, as the police decoration needs) and a getaway runs with
// the chase fakes' round tuning, the Mondeo decoration placed in the level.
struct ChaseRace {
  ChaseRace() : cars(f), mondeo("DECO_policeCar_fordMondeo") {
    session.SetSpawnerHooks(&cars);
    session.SetRaceHooks(&hooks);
    session.SetSequencerLink(&sequencer);
    f.track.level.StartRace();
    RaceManager& manager = session.GetRaceManager();
    player = dynamic_cast<TestCar*>(manager.GetPlayerCar());
    world = manager.GetChaseWorld();
    if (player == nullptr || world == nullptr) return;
    player->StartInvulnerability(0.0f);  // a wreck counts at once
    for (int i = 0; i < 25; ++i) {
      f.track.world()->Step(RaceFixture::kStepMs);
      player->UpdateWheels(RaceFixture::kStepMs);
    }
    world->AddDecoration(mondeo.name, &mondeo);
    chase_test::StartGetaway(chase, world, missions);
  }
  ~ChaseRace() { DestroyRaceScoreKeeper(); }

  // Police 15 m behind, as fast as the standing player: the decoration shows and stays.
  void PoliceShownBehind() {
    chase.SetDistanceAndSpeed(15.0f, 0.0f);
    chase.Update(RaceFixture::kStepMs);
  }
  // Police on the player's bumper at 72 km/h: the last call begins.
  void LastCall() {
    chase.SetDistanceAndSpeed(0.0f, 20.0f);
    chase.Update(RaceFixture::kStepMs);
  }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) chase.Update(RaceFixture::kStepMs);
  }
  CameraDirector* Director() {
    auto* rig = dynamic_cast<CameraRig*>(f.track.level.GetCameraRig());
    return rig != nullptr ? &rig->GetDirector() : nullptr;
  }

  RigInstalled rig;
  RaceFixture f;
  PoliceChase chase;
  TrackCarHooks cars;
  RunningMissionHooks hooks;
  FakeRaceTrack sequencer;
  chase_test::FixedMission missions;
  chase_test::RecordingDecoration mondeo;
  // The session goes before the chase and the fixture: its level world leaves the chase.
  RaceSession session;
  TestCar* player = nullptr;
  PhysicsChaseWorld* world = nullptr;
};

TEST(ChaseWiringTest, ThePlayersCarTellsTheChaseThroughTheRacesLink) {
  ChaseRace race;
  ASSERT_NE(race.player, nullptr);
  ASSERT_NE(race.world, nullptr);
  ASSERT_EQ(CarRaceLink::Get(), &race.session.GetCarLink()) << "the cars reach the session's link";
  ASSERT_EQ(race.chase.GetWorld(), race.world) << "the race installed its level's world";
  ASSERT_TRUE(race.player->AllWheelsOnGround());
  PoliceChase& chase = race.chase;
  race.PoliceShownBehind();
  ASSERT_TRUE(chase.IsPoliceShown());
  // Another car of the race tells the chase nothing.
  std::unique_ptr<TestCar> other = race.f.track.MakeCar(3);

  // Nitro: a full tank spreads "Chase_NitroGain" + "Chase_NitroGainExtra" (40 m) over its 10 s.
  other->AddNitro(-1.0f, true);
  other->StartNitro();
  EXPECT_FLOAT_EQ(chase.GetNitroGain(), 0.0f) << "not the player's nitro";
  race.player->AddNitro(-1.0f, true);
  ASSERT_FALSE(race.player->IsNitroActive());
  race.player->StartNitro();
  ASSERT_TRUE(race.player->IsNitroActive());
  EXPECT_GE(chase.GetNitroGain(), 4.0f - 1e-4f);
  race.player->StopNitro();
  EXPECT_FLOAT_EQ(chase.GetNitroGain(), 0.0f);
  EXPECT_FLOAT_EQ(chase.GetDropBack(), 0.0f);

  // The police fall back 4 m and close in again: over 1800 ms after landing on a traffic car, over
  // 900 ms after a respawn and after a stunt.
  struct Row {
    const char* why;
    std::function<void()> event;
    float after900ms;
  };
  TestCar* player = race.player;
  const Row rows[] = {
      {"a landing on a traffic car", [player] { player->OnTrafficOutcome(nullptr, 2); }, 2.0f},
      {"a respawn", [player] { player->Respawn(player->GetPosition(), 0.0f, 0); }, 0.0f},
      {"back on the road after a stunt",
       [player] {
         player->SetMotionState(1);
         player->SetMotionState(0);
       },
       0.0f},
  };
  for (const Row& row : rows) {
    other->SetMotionState(1);
    other->SetMotionState(0);
    EXPECT_FLOAT_EQ(chase.GetDropBack(), 0.0f) << row.why << ": another car's stunt";
    row.event();
    EXPECT_FLOAT_EQ(chase.GetDropBack(), 4.0f) << row.why;
    race.Steps(45);
    EXPECT_NEAR(chase.GetDropBack(), row.after900ms, 0.3f) << row.why;
    race.Steps(50);
    ASSERT_FLOAT_EQ(chase.GetDropBack(), 0.0f) << row.why;
  }

  // During the last call a stunt buys time: at most 500 ms of the 2000 ms are gone after it.
  race.LastCall();
  ASSERT_TRUE(chase.IsLastCall());
  race.Steps(60);
  ASSERT_GE(chase.GetLastCallMs(), 1000u);
  other->SetMotionState(1);
  other->SetMotionState(0);
  EXPECT_GE(chase.GetLastCallMs(), 1000u) << "another car's stunt";
  race.player->SetMotionState(1);
  race.player->SetMotionState(0);
  EXPECT_EQ(chase.GetLastCallMs(), 500u);

  // A wreck outside the last call takes half the QTE distance (100 m) off the lead, not below 0.
  chase.Stop();
  chase.Reset(false);
  chase.Start(false);
  chase.SetDistanceAndSpeed(70.0f, 0.0f);
  other->SetWrecked(true);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 70.0f) << "another car's wreck";
  race.player->SetWrecked(true);
  ASSERT_TRUE(race.player->IsWrecked());
  EXPECT_FLOAT_EQ(chase.GetDistance(), 20.0f);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kPursuing);
}

// The second chance is the online configuration's perk of the car in use, read through the race's
// hooks at each reset: present with any value, absent, and present with 0 (a perk the car has).
TEST(ChaseWiringTest, TheSecondChanceIsTheCarsPerkFromTheOnlineConfiguration) {
  ChaseRace race;
  struct Row {
    const char* why;
    bool set;
    float value;
    int32_t chances;
  } rows[] = {{"the perk", true, 1.0f, 1}, {"no perk", false, 0.0f, 0}, {"another perk only", false, 0.0f, 0}};
  for (const Row& row : rows) {
    OnlineGameConfig::ClearCurrentCarPerks();
    if (row.set) OnlineGameConfig::SetCurrentCarPerk(PoliceChase::kSecondChancePerk, row.value);
    if (std::string(row.why) == "another perk only") OnlineGameConfig::SetCurrentCarPerk(15, 2.0f);
    race.chase.Stop();
    race.chase.Reset(true);
    EXPECT_EQ(race.chase.GetSecondChances(), row.chances) << row.why;
  }
  float value = -1.0f;
  OnlineGameConfig::ClearCurrentCarPerks();
  RaceHooks& hooks = race.session.GetRaceHooks();
  EXPECT_FALSE(hooks.GetCarPerk(race.player, 15, &value));
  EXPECT_FLOAT_EQ(value, -1.0f) << "untouched without the perk";
  OnlineGameConfig::SetCurrentCarPerk(15, 0.0f);
  EXPECT_TRUE(hooks.GetCarPerk(race.player, 15, &value)) << "a perk of value 0 is still the car's";
  EXPECT_FLOAT_EQ(value, 0.0f);
  OnlineGameConfig::ClearCurrentCarPerks();
}

TEST(ChaseWiringTest, TheLevelsChaseWorldMovesTheLevelsCamerasAndTheGameplayState) {
  ChaseRace race;
  ASSERT_NE(race.player, nullptr);
  ASSERT_NE(race.world, nullptr);
  PoliceChase& chase = race.chase;
  CameraDirector* director = race.Director();
  ASSERT_NE(director, nullptr);
  kovo::CameraManager* cameras = race.f.track.level.GetCameraManager();
  ASSERT_NE(cameras, nullptr);

  // The police car behind the player turns the car camera to the police chase's; it leaves the
  // screen after a wreck and the director's default car camera returns.
  ASSERT_EQ(director->GetCarCameraMode(), CameraDirector::kCentralLaneMode);
  race.PoliceShownBehind();
  ASSERT_TRUE(chase.IsPoliceShown());
  EXPECT_EQ(director->GetCarCameraMode(), CameraDirector::kPoliceChaseMode);
  race.player->SetWrecked(true);
  EXPECT_FALSE(chase.IsPoliceShown());
  EXPECT_EQ(director->GetCarCameraMode(), 0);
  EXPECT_FALSE(race.f.gameplay.IsBusted()) << "a wreck while pursued does not bust";
  race.player->SetWrecked(false);

  // Caught at the end of the last call: the level's camera shakes once the police car hits.
  race.LastCall();
  ASSERT_TRUE(chase.IsLastCall());
  ASSERT_TRUE(chase.IsPoliceShown());
  EXPECT_FALSE(cameras->IsShaking());
  for (int i = 0; i < 200 && chase.GetPursuit() != PoliceChase::kBusted; ++i) race.Steps(1);
  ASSERT_EQ(chase.GetPursuit(), PoliceChase::kBusted);
  EXPECT_TRUE(cameras->IsShaking());
  EXPECT_FALSE(race.f.gameplay.IsBusted()) << "the timer's bust leaves the gameplay state's flag";

  // A wreck during the last call busts at once and tells the gameplay state.
  chase.Reset(false);
  chase.Start(false);
  race.LastCall();
  ASSERT_TRUE(chase.IsLastCall());
  race.player->SetWrecked(true);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kBusted);
  EXPECT_TRUE(race.f.gameplay.IsBusted());
}

// The siren plays through the game's sound manager over the fake audio engine and follows the
// player's car.
class ChaseSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/chase_sound_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.c_str()), kovo::String());
    wux::testing::FakeEngine::Install(&log_);
    wux::testing::SoundPackText pack;
    pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="sfx"/>)"};
    pack.banks.elements = {R"(<bank label="default"/>)"};
    pack.sounds.elements = {R"(<sound label="sfx_siren_loop" group="sfx" loop="yes" filename="siren.ogg" format="ogg"/>)"};
    std::ofstream(folder_ / "soundpack", std::ios::binary) << wux::testing::WriteSoundPack(pack);
    kovo::stream::StreamMgr::GetInstance().RescanAll();
    sounds_.emplace();
    sounds_->LoadSoundPack();
    engine_ = wux::testing::FakeEngine::Current();
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    sounds_.reset();
    wux::testing::FakeEngine::Uninstall();
    kovo::stream::StreamMgr::DestroyInstance();
    std::filesystem::remove_all(folder_);
  }
  wux::testing::FakeEngine::Voice* SirenVoice(int32_t id) { return engine_->FindVoice(sounds_->GetEmitter(id)); }

  std::filesystem::path folder_;
  wux::testing::FakeEngineLog log_;
  std::optional<kovo::SoundMgr> sounds_;
  wux::testing::FakeEngine* engine_ = nullptr;
};

TEST_F(ChaseSoundTest, TheSirenFollowsThePlayerAndStopsWhenThePoliceFallBack) {
  chase_test::ScriptedCar car;
  car.position = {3.0f, 40.0f, 1.0f};
  PhysicsChaseWorld world(nullptr, nullptr);
  world.SetPlayerCar(&car);
  PoliceChase chase;
  chase_test::FixedMission missions;
  chase_test::StartGetaway(chase, &world, missions);
  // 30 m behind, inside the warning distance (50 m): half-way between far (25 m) and close (5 m).
  chase.SetDistanceAndSpeed(30.0f, 0.0f);
  chase.Update(20);
  const int32_t siren = chase.GetSirenId();
  ASSERT_GE(siren, 0);
  wux::testing::FakeEngine::Voice* voice = SirenVoice(siren);
  ASSERT_NE(voice, nullptr) << "the siren plays through the sound manager";
  EXPECT_EQ(voice->state, wux::testing::FakeEngine::kPlaying);
  const kovo::math::Vec3 behind = chase.GetSirenPosition();
  EXPECT_NEAR(behind.y, 40.0f - 15.0f, 1e-4f);

  chase.Update(20);
  EXPECT_NEAR(voice->x, behind.x, 1e-4f);
  EXPECT_NEAR(voice->y, behind.y, 1e-4f) << "the emitter moved to the siren's place";
  EXPECT_NEAR(voice->z, behind.z, 1e-4f);

  // The police fall back beyond the warning distance: the siren fades out.
  chase.SetDistanceAndSpeed(80.0f, 0.0f);
  chase.Update(20);
  EXPECT_LT(chase.GetSirenId(), 0);
  EXPECT_FALSE(sounds_->IsSoundPlaying(siren));
  chase.SetWorld(nullptr);
}

}  // namespace
}  // namespace race_test
