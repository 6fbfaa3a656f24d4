// The end of a run as the running game makes it: the quest manager over the running world, the
// race session with the player's drawn car and its sound set, the game's sound manager over the
// fake audio engine (the only fake: the device behind the manager), and the game itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game_state.h"
#include "game/app/tests/named_state.h"
#include "game/app/tests/test_game.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"
#include "game/missions/running_quest_world.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_session.h"
#include "game/race/tests/quiet_gameplay_state.h"
#include "libs/orlet/tests/temp_folder.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace {

using kovo::cars::CarSoundSet;
using kovo::cars::test::ChunkKind;
using kovo::cars::test::FakeTrack;
using wux::testing::FakeEngine;

// The groups of the game, the car's sounds by their own names (no level renames them) and the
// debrief music.
std::string SoundPack() {
  wux::testing::SoundPackText pack;
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)",
                          R"(<group name="voice"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  for (const char* sound : {"k_SND_SFX_Air_Sound", "k_SND_Ambiance_Beach", "ev_drift", "k_SND_Evt_Car_Tire_Skid"}) {
    pack.sounds.elements.push_back(std::string("<sound label=\"") + sound + "\" group=\"sfx\" filename=\"" + sound +
                                   ".ogg\" format=\"ogg\"/>");
  }
  pack.sounds.elements.push_back(R"(<sound label="m_debrief" group="music" filename="m_debrief.ogg" format="ogg"/>)");
  return wux::testing::WriteSoundPack(pack);
}

class QuestEndWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(track_.loaded);
    WriteWholeFile(folder_.File("soundpack"), SoundPack());
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    FakeEngine::Install(&log_);
    wux::vs::VehicleSounds::SetSharedThreadEnabled(false);
    sound_.emplace();
    sound_->LoadSoundPack();
    kovo::cars::CarSoundPlayer::Set(&player_);
    CarSoundSet::SetAmbianceId(-1);
    session_ = std::make_unique<RaceSession>();
    car_ = track_.MakeDrawnPlayerCar();
    ASSERT_NE(car_, nullptr);
    car_->SetSoundEnabled(true);
    car_->SetEnabled(true);
    ASSERT_NE(car_->GetSoundSet(), nullptr);
    controller_ = std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                                      kovo::cars::PlayerInputBlock{});
    session_->GetRaceManager().AddRacer(car_.get(), controller_.get());
    ASSERT_EQ(session_->GetRaceManager().GetPlayerCar(), car_.get());
  }
  void TearDown() override {
    manager_.reset();
    session_.reset();
    car_.reset();
    kovo::cars::CarSoundPlayer::Set(nullptr);
    CarSoundSet::SetAmbianceId(-1);
    sound_.reset();
    wux::vs::VehicleSounds::SetSharedThreadEnabled(true);
    FakeEngine::Uninstall();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount_);
    OnlineGameConfig::SetRoot(Json::Value());
  }
  // The manager over the running world with one quest of that first objective, current.
  Quest* StartQuest(const char* objective) {
    OnlineGameConfig::SetRoot(mission_test::Config({{"q", objective}}));
    manager_ = std::make_unique<QuestManager>(world_, profile_);
    manager_->Load(1);
    Quest* quest = manager_->FindQuest(kovo::String("q"));
    manager_->MakeQuestCurrent(quest);
    return quest;
  }
  // The name of the sound a fake-engine voice plays, "" when none.
  std::string SoundOf(int32_t id) {
    FakeEngine* engine = FakeEngine::Current();
    const wux::EmitterHandle& emitter = sound_->GetEmitter(id);
    if (engine == nullptr || engine->FindVoice(emitter) == nullptr) return "";
    const char* name = nullptr;
    sound_->GetSoundPack().GetSoundName(engine->GetDataSourceGroup(engine->GetDataSourceOf(emitter)), &name);
    return name != nullptr ? name : "";
  }
  bool IsPlaying(int32_t id) {
    const FakeEngine::Voice* voice = FakeEngine::Current()->FindVoice(sound_->GetEmitter(id));
    return voice != nullptr && voice->state == FakeEngine::kPlaying;
  }

  FakeTrack track_{{ChunkKind::kStraight, ChunkKind::kStraight}};
  TempFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  wux::testing::FakeEngineLog log_;
  std::optional<kovo::SoundMgr> sound_;
  RaceCarSoundPlayer player_;
  std::unique_ptr<RaceSession> session_;
  std::unique_ptr<kovo::cars::CarVisualEntity> car_;
  std::unique_ptr<kovo::cars::PlayerInputController> controller_;
  kovo::profile::PlayerProfile profile_;
  RunningQuestWorld world_{profile_};
  std::unique_ptr<QuestManager> manager_;
};

// The end of a won Distance run: the quest completes at once (no outro for its kind), the debrief
// music starts from its "win" segment and loops over the paused music group, and the player's car
// shuts its run effects down: the held air sound fades out over 0.2 s, the drift loop over 0.5 s,
// the scenery's loop stops (sound 23), the engine's model starts over, and traffic no longer plays
// its pass-by sounds at the car.
TEST_F(QuestEndWiring, AWonRunEndsTheCarsEffectsAndStartsTheDebriefFromItsWinSegment) {
  Quest* quest = StartQuest("Distance");
  CarSoundSet& sounds = *car_->GetSoundSet();
  car_->SetOnAir(1.0f);
  car_->Update();
  sounds.StartDrift();
  car_->PlayCarSound(0);
  const int32_t ambiance = CarSoundSet::GetAmbianceId();
  const int32_t drift = sounds.GetDriftLoop();
  ASSERT_EQ(SoundOf(ambiance), "k_SND_Ambiance_Beach");
  ASSERT_EQ(SoundOf(drift), "ev_drift");
  int32_t air = -1;
  for (int32_t id = 0; id < 8; ++id) {
    if (SoundOf(id) == "k_SND_SFX_Air_Sound") air = id;
  }
  ASSERT_NE(air, -1) << "the car holds its air sound";
  ASSERT_TRUE(car_->ArePassByEffectsOn());
  ASSERT_FALSE(sounds.IsResetRequested());
  log_.calls.clear();

  manager_->FinishRun(true);
  EXPECT_EQ(quest->state, Quest::kStateCompleted);
  for (int32_t id : {air, drift, ambiance}) EXPECT_FALSE(IsPlaying(id)) << SoundOf(id);
  const auto stops = log_.With("Stop ");
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_NE(stops[0].find(" 0.2"), std::string::npos) << stops[0] << ": the held sound's fade";
  EXPECT_NE(stops[1].find(" 0.5"), std::string::npos) << stops[1] << ": the drift loop's fade";
  EXPECT_EQ(CarSoundSet::GetAmbianceId(), -1) << "sound 23: no scenery loop";
  EXPECT_FALSE(car_->ArePassByEffectsOn());
  EXPECT_TRUE(sounds.IsResetRequested()) << "the engine's model starts over";

  EXPECT_EQ(log_.With("PauseGroup").size(), 1u) << "the music group pauses";
  const auto segments = log_.With("PlayFromSegment");
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NE(segments[0].find(" win 0.5"), std::string::npos) << segments[0];
  EXPECT_EQ(log_.With("SetLoop").size(), 1u) << "the debrief loops";
}

// A getaway's end takes the player's racer out of the race: its controller goes to throttle only
// on the first frame of the end, through the quest manager's step over the running world.
TEST_F(QuestEndWiring, AGetawaysEndPutsThePlayersControllerToThrottleOnly) {
  QuietGameplayState gameplay;
  gameplay.SetSubState(GameplayState::kSubStateRacing);
  GameStateStack::Get().Clear();
  GameStateStack::Get().Push(std::make_shared<NamedState>("GS_GamePlay"));
  OnlineGameConfig::SetRoot(mission_test::Config({{"q", "Getaway", 0, 0.05f}}));
  manager_ = std::make_unique<QuestManager>(world_, profile_);
  manager_->Load(1);
  manager_->MakeQuestCurrent(manager_->FindQuest(kovo::String("q")));
  manager_->BeginCurrentQuest();
  controller_->SetEnabled(true);
  for (int i = 0; i < 3 && !manager_->IsQuestEnded(); ++i) manager_->Update(20);
  ASSERT_TRUE(manager_->IsQuestEnded());
  EXPECT_EQ(controller_->GetMode(), kovo::cars::PlayerInputController::kNormal) << "not before the end's first frame";
  manager_->Update(20);
  EXPECT_EQ(controller_->GetMode(), kovo::cars::PlayerInputController::kThrottleOnly);
  kovo::cars::CarInput input;
  input.laneChange = 7;
  controller_->GetInput(nullptr, nullptr, 20, &input);
  EXPECT_EQ(input.speedFactor, 1.0f);
  EXPECT_EQ(input.laneChange, 7) << "throttle only: no gesture reaches the car";
  GameStateStack::Get().Clear();
}

// A lost run starts the debrief from its "lose" segment.
TEST_F(QuestEndWiring, ALostRunsDebriefIsTheLoseSegment) {
  Quest* quest = StartQuest("Distance");
  manager_->FinishRun(false);
  EXPECT_EQ(quest->state, Quest::kStateFailed);
  const auto segments = log_.With("PlayFromSegment");
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_NE(segments[0].find(" lose 0.5"), std::string::npos) << segments[0];
}

// While the user's music player plays, the real game yields its music: a run's end starts no
// debrief, and once the player stops the debrief of the next end plays again.
TEST(QuestEndMusic, NoDebriefWhileTheUsersMusicPlays) {
  game_test::TestGame game;
  WriteWholeFile((game.DataFolder() / "soundpack").string(), SoundPack());
  game_test::TestGame::Options options;
  options.init = false;
  game.Start(options);
  wux::testing::FakeEngineLog log;
  FakeEngine::Install(&log);
  {
    kovo::SoundMgr sound;
    sound.LoadSoundPack();
    kovo::profile::PlayerProfile profile;
    RunningQuestWorld world(profile);
    OnlineGameConfig::SetRoot(mission_test::Config({{"q", "Distance"}}));
    QuestManager manager(world, profile);
    manager.Load(1);
    Quest* quest = manager.FindQuest(kovo::String("q"));
    EXPECT_FALSE(world.IsMusicYielded());
    game->OnUserMusicStarted();
    EXPECT_TRUE(world.IsMusicYielded());
    manager.MakeQuestCurrent(quest);
    manager.FinishRun(false);
    EXPECT_EQ(quest->state, Quest::kStateFailed);
    EXPECT_TRUE(log.With("PlayFromSegment").empty()) << "the user's music plays on";
    game->OnUserMusicStopped();
    EXPECT_FALSE(world.IsMusicYielded());
    manager.MakeQuestCurrent(quest);
    manager.FinishRun(false);
    EXPECT_EQ(log.With("PlayFromSegment").size(), 1u);
    OnlineGameConfig::SetRoot(Json::Value());
  }
  FakeEngine::Uninstall();
}

}  // namespace
