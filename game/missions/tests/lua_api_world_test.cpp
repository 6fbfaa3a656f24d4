// The level scripts' sound, rendering, race and mission functions on the real classes: the game's
// sound manager over the fake audio engine (the device), the level, the race session with the
// player's drawn car, the quest manager, the local store in a test folder, and the game; the
// recording stand-ins replace only the parts not built yet (the car's scripted moves, the main
// menu, the tutorials, the tracking) and the gameplay state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ext/sound_mgr.h"
#include "engine/scene/scene_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/local_store.h"
#include "game/app/tests/test_game.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/tests/level_test_support.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/missions/tests/recording_gameplay_state.h"
#include "game/missions/tests/sequence_writer.h"
#include "game/missions/tutorial_manager.h"
#include "game/race/race_session.h"
#include "libs/orlet/tests/temp_folder.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "libs/wux1.1/src/tests/soundpack_writer.h"

namespace {

using Lines = std::vector<std::string>;
using wux::testing::FakeEngine;

// The VM with the game's functions; scripts run as chunks or as script threads.
struct Scripts {
  Scripts() {
    vm.SetDebugOutput([this](std::string_view line) { log.emplace_back(line); });
    LuaGameApi::Register(&vm);
  }
  Lines Run(const std::string& chunk) {
    log.clear();
    EXPECT_TRUE(vm.DoString(chunk.c_str())) << chunk;
    return log;
  }
  GameLuaVM vm;
  Lines log;
};

std::string SoundPack() {
  wux::testing::SoundPackText pack;
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)",
                          R"(<group name="voice"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  pack.sounds.elements.push_back(R"(<sound label="x" group="sfx" filename="x.ogg" format="ogg"/>)");
  return wux::testing::WriteSoundPack(pack);
}

class LuaApiSound : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(folder_.File("soundpack"), SoundPack());
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    FakeEngine::Install(&log_);
    sound_.emplace();
    sound_->LoadSoundPack();
  }
  void TearDown() override {
    sound_.reset();
    FakeEngine::Uninstall();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount_);
  }
  float GainOf(int32_t handle) {
    const FakeEngine::Voice* voice = FakeEngine::Current()->FindVoice(sound_->GetEmitter(handle));
    return voice != nullptr ? voice->gain : -1.0f;
  }

  TempFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  wux::testing::FakeEngineLog log_;
  std::optional<kovo::SoundMgr> sound_;
  Scripts scripts_;
};

TEST_F(LuaApiSound, VolumesHandlesAndFades) {
  struct Case {
    const char* why;
    const char* call;
    float gain;
  };
  for (const Case& c : {Case{"above 100 per cent is 100", "PlaySound('x', nil, 250)", 1.0f},
                        Case{"a negative volume is silence", "PlaySound('x', nil, -5)", 0.0f},
                        Case{"the default is full volume", "PlaySound('x')", 1.0f},
                        Case{"half", "PlaySound('x', true, 50)", 0.5f}}) {
    SCOPED_TRACE(c.why);
    const Lines printed = scripts_.Run(std::string("print(") + c.call + ")");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_FLOAT_EQ(GainOf(std::stoi(printed[0])), c.gain);
  }
  EXPECT_EQ(scripts_.Run("print(PlaySound('missing'), select('#', PlaySound()))"), Lines{"-1\t0"})
      << "an unknown sound answers -1; no name, no values";

  struct StopCase {
    const char* why;
    std::string arguments;
    std::string logged;  // the engine's stop, "" when none
  };
  const std::string h = scripts_.Run("print(PlaySound('x'))").at(0);
  const std::string low = std::to_string(sound_->GetEmitter(std::stoi(h)).GetIdLow());
  for (const StopCase& c : {StopCase{"a text is no handle", "'" + h + "'", ""},
                            StopCase{"the default fade is 2 seconds", h, "Stop " + low + " 2"},
                            StopCase{"0 stops at once", h + ", 0", "Stop " + low + " 0"}}) {
    SCOPED_TRACE(c.why);
    log_.calls.clear();
    scripts_.Run("StopSound(" + c.arguments + ")");
    const Lines stops = log_.With("Stop ");
    EXPECT_EQ(stops, c.logged.empty() ? Lines{} : Lines{c.logged});
  }
}

TEST_F(LuaApiSound, WooshSoundsWaitForTheMenuCameraAndMusicForTheGame) {
  test::RecordingMainMenu menu;
  LuaApiLinks::Get().mainMenu = &menu;
  menu.locked = true;
  EXPECT_EQ(scripts_.Run("print(select('#', PlayWooshSound('x')))"), Lines{"0"}) << "the menu camera is locked";
  menu.locked = false;
  const Lines played = scripts_.Run("print(PlayWooshSound('x'))");
  LuaApiLinks::Get().mainMenu = nullptr;
  ASSERT_EQ(played.size(), 1u);
  EXPECT_GE(std::stoi(played[0]), 0);
  EXPECT_EQ(scripts_.Run("print(select('#', PlayMusic('x')))"), Lines{"0"}) << "no game, no music";
}

TEST(LuaApiGame, MusicBlockedSlowMotionAndTheInputLock) {
  game_test::TestGame game;
  game_test::TestGame::Options options;
  options.init = false;
  game.Start(options);
  Scripts scripts;
  game->SetMusicBlocked(true);
  EXPECT_EQ(scripts.Run("print(select('#', PlayMusic('m_ingame2')))"), Lines{"0"}) << "music is blocked";
  game->SetMusicBlocked(false);
  EXPECT_EQ(scripts.Run("print(select('#', PlayMusic('m_ingame2')))"), Lines{"1"});

  scripts.Run("_StartSlowMotion(-50, 0)");
  EXPECT_FLOAT_EQ(game->GetTimeFactor(), 1.0f) << "a negative ratio is refused";
  scripts.Run("_StartSlowMotion(1/0, 0)");
  EXPECT_FLOAT_EQ(game->GetTimeFactor(), 1.0f) << "an endless ratio is refused";
  scripts.Run("_StartSlowMotion(50, 0)");
  EXPECT_FLOAT_EQ(game->GetTimeFactor(), 0.5f);
  EXPECT_EQ(scripts.Run("print(IsTimeSpeedChanging())"), Lines{"false"});
  scripts.Run("_StopSlowMotion(0)");
  EXPECT_FLOAT_EQ(game->GetTimeFactor(), 1.0f);

  InputMap* input = game->GetInputMap();
  if (input != nullptr) {
    struct Case {
      int32_t index;
      uint32_t mask;
    };
    for (const Case& c : {Case{1, 0xFFFFF80Fu}, Case{9, 0xFFFFFFFFu}, Case{6, 0xFFFFFBFFu}, Case{-2, 0xFFFFFFFFu}}) {
      SCOPED_TRACE(c.index);
      scripts.Run("SetInputLock(" + std::to_string(c.index) + ")");
      EXPECT_EQ(input->GetActionMask(), c.mask);
    }
  }
}

TEST(LuaApiRendering, FogWaitTimesAndGrading) {
  level_test::TestLevel level;
  Scripts scripts;
  level.calls.clear();
  scripts.Run("SetFogColor(300, -1, 10) SetFogDepth() EnableFog(true)");
  EXPECT_EQ(level.calls, (Lines{"fog colour FFFFFF0A", "fog range 10.000000 50.000000", "fog on"}))
      << "alpha 255 by default, 300 and -1 (as unsigned) cut to 255";

  struct Case {
    const char* why;
    uint32_t stepMs;
    const char* call;
    const char* wait;
  };
  for (const Case& c : {Case{"the next step after 100", 20, "GetWaitTime(100)", "120"},
                        Case{"0 waits one step", 20, "GetWaitTime(0)", "20"},
                        Case{"inside a step", 16, "GetWaitTime(40)", "48"},
                        Case{"before any update the step is 1 ms", 0, "GetWaitTime(5)", "6"}}) {
    SCOPED_TRACE(c.why);
    Scripts fresh;
    if (c.stepMs > 0) fresh.vm.Update(c.stepMs);
    EXPECT_EQ(fresh.Run(std::string("print(") + c.call + ")"), Lines{c.wait});
  }

  level.OnLevelLoaded();
  kovo::scene::SceneMgr* scene = level.GetSceneMgr();
  ASSERT_NE(scene, nullptr);
  struct CullCase {
    const char* why;
    const char* call;
    float distance, factor;
  };
  for (const CullCase& c : {CullCase{"at least 30, factor 0.5", "SetDistanceCulling(10)", 30.0f, 0.5f},
                            CullCase{"a factor of 100 or more is 0.5", "SetDistanceCulling(50, 200)", 50.0f, 0.5f},
                            CullCase{"a factor inside the range is kept", "SetDistanceCulling(60, 2)", 60.0f, 2.0f},
                            CullCase{"a factor that is no number cancels", "SetDistanceCulling(80, 'x')", 60.0f, 2.0f},
                            CullCase{"a distance that is no number cancels", "SetDistanceCulling('80')", 60.0f, 2.0f}}) {
    SCOPED_TRACE(c.why);
    scripts.Run(c.call);
    EXPECT_FLOAT_EQ(scene->GetCullMaxRadius(), c.distance);
    EXPECT_FLOAT_EQ(scene->GetCullDistance(), c.factor);
  }
  scripts.Run("SetScreenRadiusCulling(0.25)");
  EXPECT_FLOAT_EQ(scene->GetMinScreenSize(), 1.0f) << "at least 1";

  ColorGradingStack& grading = level.GetColorGrading();
  scripts.Run("ChangeLUT('lut_a', 100)");
  EXPECT_TRUE(grading.IsSlotEnabled(0));
  const uint32_t blend = grading.GetBlendMs();
  scripts.Run("ChangeLUT('lut_b', 700)");
  EXPECT_EQ(grading.GetBlendMs(), blend) << "slot 0 taken: the second change does nothing";
  EXPECT_EQ(scripts.Run("print(GetLUTTextureName() == '')"), Lines{"true"}) << "no texture of that name loads";
}

// The player's drawn car in a race session, with the car's scripted moves recorded.
class LuaApiRace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(track_.loaded);
    LuaApiLinks::Get().carMoves = &moves_;
    session_ = std::make_unique<RaceSession>();
  }
  void TearDown() override {
    session_.reset();
    car_.reset();
    LuaApiLinks::Get().carMoves = nullptr;
  }
  void AddPlayerCar() {
    car_ = track_.MakeDrawnPlayerCar();
    ASSERT_NE(car_, nullptr);
    controller_ = std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                                      kovo::cars::PlayerInputBlock{});
    session_->GetRaceManager().AddRacer(car_.get(), controller_.get());
  }

  kovo::cars::test::FakeTrack track_{{kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight}};
  test::RecordingCarMoves moves_;
  std::unique_ptr<RaceSession> session_;
  std::unique_ptr<kovo::cars::CarVisualEntity> car_;
  std::unique_ptr<kovo::cars::PlayerInputController> controller_;
  Scripts scripts_;
};

TEST_F(LuaApiRace, WithoutThePlayersCarNothingIsAnswered) {
  EXPECT_EQ(scripts_.Run("print(select('#', GetPlayerRacer()), select('#', GetPlayerLane()), "
                         "select('#', GetUserCarSpeedMS()))"),
            Lines{"0\t0\t0"});
  scripts_.Run("StartSkateJump(2) StopUserCar()");
  EXPECT_TRUE(moves_.calls.empty());
  scripts_.Run("SetEnabledPlayerCarLights(true)");
  EXPECT_TRUE(session_->GetRaceManager().ArePlayerLightsWanted()) << "kept for the car's spawn";
  scripts_.Run("SetEnabledPlayerCarLights(false)");
  EXPECT_FALSE(session_->GetRaceManager().ArePlayerLightsWanted());
}

TEST_F(LuaApiRace, RacersLanesAndTheCarsMoves) {
  AddPlayerCar();
  const std::string id = std::to_string(car_->GetId());
  EXPECT_EQ(scripts_.Run("print(GetPlayerRacer(), GetRacerByRacePosition(1))"), Lines{id + "\t" + id});
  EXPECT_EQ(scripts_.Run("print(GetEntityId(" + id + "))"), Lines{id}) << "a racer's car by its id, outside the database";
  EXPECT_EQ(scripts_.Run("print(select('#', GetRacerByGridPosition(0)), select('#', GetRacerByRacePosition(-1)), "
                         "select('#', GetRacerByRacePosition(2)))"),
            Lines{"0\t0\t0"})
      << "0, -1 and past the end name no racer";
  struct LaneCase {
    int32_t lane;
    const char* answer;
  };
  for (const LaneCase& c : {LaneCase{7, "3"}, LaneCase{4, "0"}, LaneCase{1, "-3"}, LaneCase{9, "0"}, LaneCase{0, "0"}}) {
    SCOPED_TRACE(c.lane);
    car_->GetTrackPosition().lane = c.lane;
    EXPECT_EQ(scripts_.Run("print(GetPlayerLane())"), Lines{c.answer});
  }
  struct MoveCase {
    const char* why;
    std::string chunk;
    Lines calls;
  };
  const std::vector<MoveCase> cases = {
      {"a high skate jump", "StartSkateJump(2)", {"skate jump true 2 -1"}},
      {"a low one with both values", "StartSkateJump(0.5, 3)", {"skate jump false 0.5 3"}},
      {"the defaults", "StartSkateJump()", {"skate jump false -1 -1"}},
      {"drift, stop, fuel, reverb", "StartAutoDrift(12.5, 800) StopAutoDrift() StopUserCar() SetPlayerOutOfFuel() "
                                    "RefillPlayerFuel() ActivateReverb(true) EndStunt()",
       {"auto drift 12.5 800", "stop auto drift", "stop 1", "out of fuel 1", "refill", "reverb 1", "end stunt"}},
      {"the drift friction in per cent", "SetAdditionalDriftFrictionMultiplier(" + id + ", 2, 50) SetAdditionalDriftFrictionMultiplier(-1, 2, 50)", {"drift friction 2 0.5"}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.why);
    moves_.calls.clear();
    scripts_.Run(c.chunk);
    EXPECT_EQ(moves_.calls, c.calls);
  }
  scripts_.Run("SetEnabledPlayerCarLights(false)");
  EXPECT_FALSE(car_->AreLightsEnabled());
  scripts_.Run("SetEnabledPlayerCarLights(true)");
  EXPECT_TRUE(car_->AreLightsEnabled());
  scripts_.Run("SetAirTimeBeforeRespawn(1.5)");
  EXPECT_FLOAT_EQ(session_->GetRaceManager().GetAirTimeBeforeRespawn(), 1500.0f);
}

// --- Missions, dialogs and persistent values ---

TEST(LuaApiMissions, QueriesCompletionAndTheBackgroundChunk) {
  mission_test::Missions missions(mission_test::Config({{"b", "Distance", 0, 0, 0, 2, "", "Boss"}}));
  QuestManager& manager = *missions.manager;
  Scripts scripts;
  EXPECT_EQ(scripts.Run("print(select('#', GetCurrentMissionID()), select('#', IsCurrentMissionCompleted()))"),
            Lines{"0\t0"})
      << "no current mission";
  manager.LoadLevelDesignText(R"({"Boss_Tier_2": [{"bkg": "HIGHWAY"}, {"bkg": "moon"}]})");
  Quest* quest = manager.FindQuest(kovo::String("b"));
  ASSERT_NE(quest, nullptr);
  manager.MakeQuestCurrent(quest);
  ASSERT_EQ(manager.GetLevelDesignCount(), 2);
  const int32_t first = manager.GetLevelDesignEntry(0)->bkg;
  const int32_t second = manager.GetLevelDesignEntry(1)->bkg;
  ASSERT_NE(first, second);
  struct Case {
    const char* why;
    int32_t startingChunk;
    int32_t bkg;
  };
  for (const Case& c : {Case{"the index", 1, second}, Case{"at the count: the first", 2, first},
                        Case{"negative: the first", -1, first}}) {
    SCOPED_TRACE(c.why);
    quest->startingChunk = c.startingChunk;
    EXPECT_EQ(scripts.Run("print(GetCurrentMissionStartingBackgroundChunk())"), Lines{std::to_string(c.bkg)});
  }
  manager.LoadLevelDesignText("{}");
  EXPECT_EQ(scripts.Run("print(select('#', GetCurrentMissionStartingBackgroundChunk()))"), Lines{"0"})
      << "no entries, no values";
  EXPECT_EQ(scripts.Run("print(select('#', GetCurrentMissionCurrentBackgroundChunk()))"), Lines{"0"})
      << "no car on a live chunk";

  EXPECT_EQ(scripts.Run("print(GetCurrentMissionID(), IsCurrentMissionCompleted())"), Lines{"b\tfalse"});
  quest->state = Quest::kStateFailed;
  EXPECT_EQ(scripts.Run("print(IsCurrentMissionCompleted())"), Lines{"true"}) << "a failed mission has ended";
  quest->state = Quest::kStateStarted;
  scripts.Run("SetEndingTransitionTime(-5)");
  EXPECT_EQ(manager.GetEndingDelay(), 0u) << "a negative delay is none";
  scripts.Run("SetEndingTransitionTime(1500) SetNoOutro()");
  EXPECT_EQ(manager.GetEndingDelay(), 1500u);
}

// The tutorials' game-state side: no state follows loading and no race waits to start.
class QuietTutorialLinks : public TutorialGameLinksUntilOnline {
 public:
  bool SetStateAfterLoading(int32_t) override { return false; }
  void SetIntroPaused(bool) override {}
  bool IsWaitingForRaceStart() override { return false; }
  void SetRaceIntro(bool, bool) override {}
  void ShowRateThisGame() override {}
};

TEST(LuaApiMissions, TheIntroQteTutorialsAndDialogs) {
  Scripts scripts;
  test::RecordingGameplayState gameplay;
  test::RecordingTracking tracking;
  QuietTutorialLinks links;
  TutorialManager tutorials(links);
  tutorials.ReadList(sequence_test::TutorialListXml({{"t_jump", "jump.xml"}, {"5", "five.xml"}}));
  LuaApiLinks::Get().tracking = &tracking;
  scripts.Run("StartIntroQTE() StartTutorial('t_jump') StartTutorial(5) StartTutorial('t_none')");
  LuaApiLinks::Get().tracking = nullptr;
  EXPECT_EQ(gameplay.calls, Lines{"intro qte"});
  EXPECT_EQ(tracking.calls, Lines{"loading time 108492"});
  EXPECT_TRUE(tutorials.FindTutorial("t_jump")->active);
  EXPECT_FALSE(tutorials.FindTutorial("5")->active) << "only a text names a tutorial";
  EXPECT_TRUE(tutorials.WasStartAttempted());

  // ShowDialog returns at once inside a script thread: no dialog stays open.
  ASSERT_TRUE(scripts.vm.DoString("function Talk() ShowDialog('STR_HELLO', 1, 500) print('after') end"));
  scripts.log.clear();
  EXPECT_EQ(scripts.vm.StartThread(scripts.vm.GetFunctionRef(kovo::String("Talk")), {}), GameLuaVM::kStarted);
  EXPECT_EQ(scripts.log, Lines{"after"});
}

class LuaApiPersistent : public ::testing::Test {
 protected:
  void SetUp() override { store_.SetFolder(kovo::String((folder_.Path() + "/").c_str())); }
  // Times a file of the store's folder was written so far (each write replaces the file).
  int Writes() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      if (!entry.is_regular_file()) continue;
      const auto stamp = entry.last_write_time();
      if (stamp != stamp_) ++writes_;
      stamp_ = stamp;
    }
    return writes_;
  }

  TempFolder folder_;
  LocalStore store_;
  Scripts scripts_;
  std::filesystem::file_time_type stamp_{};
  int writes_ = 0;
};

TEST_F(LuaApiPersistent, ValuesKeepTheirTypeAndOnlyChangesAreSaved) {
  struct Case {
    const char* why;
    const char* set;
    const char* read;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"a number reads back as a number", "SetPersistentValue('k', 3)", "3", true},
      {"a text replaces it", "SetPersistentValue('k', 'a')", "a", true},
      {"the same text again is no change", "SetPersistentValue('k', 'a')", "a", false},
      {"nil stores nothing", "SetPersistentValue('k', nil)", "a", false},
      {"a table stores nothing", "SetPersistentValue('k', {})", "a", false},
      {"no key stores nothing", "SetPersistentValue(nil, 5) SetPersistentValue({}, 5)", "a", false},
      {"a boolean", "SetPersistentValue('k', false)", "false", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int before = Writes();
    scripts_.Run(c.set);
    EXPECT_EQ(scripts_.Run("print(GetPersistentValue('k'))"), Lines{c.read});
    EXPECT_EQ(Writes() - before, c.saved ? 1 : 0);
  }
  EXPECT_EQ(scripts_.Run("print(type(GetPersistentValue('k')), select('#', GetPersistentValue('other')))"),
            Lines{"boolean\t0"});
  scripts_.Run("SetPersistentValue('n', 3)");
  EXPECT_EQ(scripts_.Run("print(GetPersistentValue('n') == 3.0, type(GetPersistentValue('n')))"), Lines{"true\tnumber"});
  const orlet::RecordDB::Value& table = store_.GetProfile().Get(kovo::String("script_persistent_values"));
  ASSERT_NE(table.GetTable(), nullptr) << "the values live in their own table of the profile";
  EXPECT_EQ(table.GetTable()->Get(kovo::String("n")).type, orlet::RecordDB::kTypeDouble);
}

}  // namespace
