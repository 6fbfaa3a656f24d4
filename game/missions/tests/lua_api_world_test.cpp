// The level scripts' sound, rendering, race and mission functions on the real classes: the game's
// sound manager over the fake audio engine (the device), the level, the race session with the
// player's drawn car, traffic cars and a trigger, the race HUD, the quest manager, the local store
// in a test folder, and the game; recording ones replace only the main menu, the tutorials'
// links, the tracking and the gameplay state.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/ext/sound_mgr.h"
#include "engine/scene/model.h"
#include "engine/scene/scene_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/local_store.h"
#include "game/app/tests/test_game.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"
#include "game/level/camera_entities.h"
#include "game/level/entity_factory.h"
#include "game/level/lens_flare.h"
#include "game/level/light_entity.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/render_records_writer.h"
#include "game/level/trigger_base.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/missions/tests/recording_gameplay_state.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"
#include "game/race/entity_ref_list.h"
#include "game/race/global_sound_params.h"
#include "game/race/main_hud.h"
#include "game/race/police_chase.h"
#include "game/race/race_session.h"
#include "game/race/tests/neutral_hud_services.h"
#include "game/race/tests/traffic_fixture.h"
#include "game/race/traffic_car.h"
#include "libs/flinta/tests/recording_movie.h"
#include "libs/orlet/tests/temp_folder.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace {

using Lines = std::vector<std::string>;
using wux::testing::FakeEngine;

// The VM with the game's functions; scripts run as chunks or as script threads.
struct Scripts {
  // Output is captured before the functions are registered, and the callback holds this, so the
  // object must not move while the VM is in use.
  Scripts() {
    vm.SetDebugOutput([this](std::string_view line) { log.emplace_back(line); });
    LuaGameApi::Register(&vm);
  }
  // Each call starts with an empty log. A chunk that fails is reported with its text, and the
  // lines printed up to then are still returned.
  Lines Run(const std::string& chunk) {
    log.clear();
    EXPECT_TRUE(vm.DoString(chunk.c_str())) << chunk;
    return log;
  }
  GameLuaVM vm;
  Lines log;
};

// Both sounds name the same file and differ in label and group. The long label is the one the
// voice test reaches by asking for 'crash', and the groups music, sfx and voice are the ones whose
// gains are checked.
std::string SoundPack() {
  wux::testing::SoundPackText pack;
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)",
                          R"(<group name="voice"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  pack.sounds.elements.push_back(R"(<sound label="x" group="sfx" filename="x.ogg" format="ogg"/>)");
  pack.sounds.elements.push_back(
      R"(<sound label="ev_vo_getaway_girl_crash_low" group="voice" filename="x.ogg" format="ogg"/>)");
  return wux::testing::WriteSoundPack(pack);
}

class LuaApiSound : public ::testing::Test {
 protected:
  // The pack is written before the folder is mounted and loaded, and the fake engine is installed
  // before the sound manager exists, so that the manager finds the engine when it is built.
  void SetUp() override {
    WriteWholeFile(folder_.File("soundpack"), SoundPack());
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    FakeEngine::Install(&log_);
    // An optional lets the manager be built at this point and not together with the other members,
    // when neither the engine nor the mount would be ready.
    sound_.emplace();
    sound_->LoadSoundPack();
  }
  // Undoes SetUp in reverse: the manager goes while its engine is still installed, and the mounted
  // folder is released last.
  void TearDown() override {
    sound_.reset();
    FakeEngine::Uninstall();
    kovo::stream::StreamMgr::GetInstance().Unmount(mount_);
  }
  // Goes from a script's handle through the manager's emitter to the engine's voice. A missing
  // voice gives -1, which none of the expected gains equals, so a sound that never started can't
  // pass as silence.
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
  // The volume is given in per cent and reaches the engine as a gain from 0 to 1: 50 becomes 0.5,
  // 250 is cut to 1 and -5 is raised to 0.
  for (const Case& c : {Case{"above 100 per cent is 100", "PlaySound('x', nil, 250)", 1.0f},
                        Case{"a negative volume is silence", "PlaySound('x', nil, -5)", 0.0f},
                        Case{"the default is full volume", "PlaySound('x')", 1.0f},
                        Case{"half", "PlaySound('x', true, 50)", 0.5f}}) {
    SCOPED_TRACE(c.why);
    const Lines printed = scripts_.Run(std::string("print(") + c.call + ")");
    // One printed line is required before its number is read as the handle.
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
  // One sound is started for all the rows below. The engine logs its own emitter id and not the
  // script's handle, so the handle is translated for the expected text.
  const std::string h = scripts_.Run("print(PlaySound('x'))").at(0);
  const std::string low = std::to_string(sound_->GetEmitter(std::stoi(h)).GetIdLow());
  // The rows share one voice and run in this order. The quoted handle must not stop it, and a
  // second stop with another fade still reaches the engine after the first.
  for (const StopCase& c : {StopCase{"a text is no handle", "'" + h + "'", ""},
                            StopCase{"the default fade is 2 seconds", h, "Stop " + low + " 2"},
                            StopCase{"0 stops at once", h + ", 0", "Stop " + low + " 0"}}) {
    SCOPED_TRACE(c.why);
    // Removes the calls of earlier rows, so that what is left is the stop of this one.
    log_.calls.clear();
    scripts_.Run("StopSound(" + c.arguments + ")");
    const Lines stops = log_.With("Stop ");
    EXPECT_EQ(stops, c.logged.empty() ? Lines{} : Lines{c.logged});
  }
}

// A voice line is the sound manager's: the getaway girl's line of any urgency, one voice at a time.
TEST_F(LuaApiSound, VoiceOverLines) {
  struct Case {
    const char* why;
    const char* chunk;
    const char* answer;
  };
  // The order carries the test: the third row starts a voice, and the fourth is refused because
  // that voice is still sounding. The third compares with 0 inside Lua, since the number of the
  // handle is not fixed.
  for (const Case& c : {Case{"no name, no values", "print(select('#', PlayVoiceOverSound()))", "0"},
                        Case{"a line nobody speaks", "print(PlayVoiceOverSound('silence'))", "-1"},
                        Case{"a number is no police flag", "print(PlayVoiceOverSound('crash', 1) >= 0)", "true"},
                        Case{"one voice at a time", "print(PlayVoiceOverSound('crash', true, 100))", "-1"}}) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scripts_.Run(c.chunk), Lines{c.answer});
  }
}

TEST_F(LuaApiSound, WooshSoundsWaitForTheMenuCameraAndMusicForTheGame) {
  test::RecordingMainMenu menu;
  // The link is a global pointer to an object on this test's stack. It is cleared right after the
  // last call that needs it and before the ASSERT, because a failing ASSERT leaves the function at
  // once and would keep the pointer set for later tests.
  LuaApiLinks::Get().mainMenu = &menu;
  menu.locked = true;
  EXPECT_EQ(scripts_.Run("print(select('#', PlayWooshSound('x')))"), Lines{"0"}) << "the menu camera is locked";
  menu.locked = false;
  const Lines played = scripts_.Run("print(PlayWooshSound('x'))");
  LuaApiLinks::Get().mainMenu = nullptr;
  ASSERT_EQ(played.size(), 1u);
  // The handle's number is not fixed; anything from 0 up is a started sound, while -1 would mean
  // that none was found.
  EXPECT_GE(std::stoi(played[0]), 0);
  EXPECT_EQ(scripts_.Run("print(select('#', PlayMusic('x')))"), Lines{"0"}) << "no game, no music";
}

// The cinematic volumes come from the level's sound parameters (50 per cent each by default), the
// restored ones from the player's settings; a 3D sound needs an entity, a duration a name or handle.
TEST_F(LuaApiSound, CinematicVolumesTheirRestoreAnd3DSounds) {
  TempFolder storeFolder;
  LocalStore store;
  store.SetFolder(kovo::String((storeFolder.Path() + "/").c_str()));
  // Three different values, so that a volume sent to the wrong group shows in the log.
  store.GetSettings().Set(kovo::String("MusicVolume"), orlet::RecordDB::Value::MakeFloat(0.25f));
  store.GetSettings().Set(kovo::String("SoundVolume"), orlet::RecordDB::Value::MakeFloat(0.5f));
  store.GetSettings().Set(kovo::String("VoiceOverVolume"), orlet::RecordDB::Value::MakeFloat(0.75f));
  struct Case {
    const char* why;
    const char* chunk;
    Lines gains;
  };
  // This first call runs before the level's sound parameters exist and must leave the engine's
  // group gains untouched.
  log_.calls.clear();
  scripts_.Run("EnableCinematicSoundVolumes()");
  EXPECT_TRUE(log_.With("SetGroupGain").empty()) << "no sound parameters in the level";
  // Creating the object is enough for the script functions to find it; nothing here hands it over.
  // It has to come after the check above for that reason.
  GlobalSoundParams params(nullptr);
  // The whole list of calls is compared. The cinematic set must therefore change music and sfx and
  // leave the voice group alone, whereas the restore sets all three.
  for (const Case& c : {Case{"the cinematic set", "EnableCinematicSoundVolumes()",
                             {"SetGroupGain music 0.5 0", "SetGroupGain sfx 0.5 0"}},
                        Case{"the settings' volumes", "RestoreSoundVolumes()",
                             {"SetGroupGain music 0.25 0", "SetGroupGain sfx 0.5 0", "SetGroupGain voice 0.75 0"}}}) {
    SCOPED_TRACE(c.why);
    log_.calls.clear();
    scripts_.Run(c.chunk);
    EXPECT_EQ(log_.With("SetGroupGain"), c.gains);
  }
  // Four calls with something missing: no entity, an unknown entity, no argument, and a boolean
  // where a name or handle belongs. Each has to return no value rather than nil or -1.
  EXPECT_EQ(scripts_.Run("print(select('#', Play3DSound('x')), select('#', Play3DSound('x', 'nobody')), "
                         "select('#', GetSoundDuration()), select('#', GetSoundDuration(true)))"),
            Lines{"0\t0\t0\t0"})
      << "no entity, no sound; no name or handle, no duration";
}

TEST(LuaApiGame, MusicBlockedSlowMotionAndTheInputLock) {
  game_test::TestGame game;
  game_test::TestGame::Options options;
  // The game is started without its initialisation, which is why the input map is tested for null
  // further down.
  options.init = false;
  game.Start(options);
  Scripts scripts;
  // The same call is made with the block on and then off, so the lack of a value can be put down
  // to the block and not to the name of the music.
  game->SetMusicBlocked(true);
  EXPECT_EQ(scripts.Run("print(select('#', PlayMusic('m_ingame2')))"), Lines{"0"}) << "music is blocked";
  game->SetMusicBlocked(false);
  EXPECT_EQ(scripts.Run("print(select('#', PlayMusic('m_ingame2')))"), Lines{"1"});

  // The first argument is a percentage of normal speed: 50 gives the factor 0.5. With 0 as the
  // second argument the change is complete when the call returns, so the factor can be read
  // without updating the game and IsTimeSpeedChanging is already false.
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
    // Index 1 clears bits 4 to 10 of the mask and index 6 clears bit 10 alone. The rows for 9 and
    // -2 each follow one that cleared bits and expect them all set again, so a call replaces the
    // mask and doesn't add to it.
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
  // Drops whatever the level recorded while it was set up.
  level.calls.clear();
  scripts.Run("SetFogColor(300, -1, 10) SetFogDepth() EnableFog(true)");
  // The colour is logged as alpha, red, green, blue: FF by default, 300 cut to FF, -1 read as a
  // huge unsigned number and cut to FF, and 10 as 0A. SetFogDepth without arguments uses the range
  // 10 to 50.
  EXPECT_EQ(level.calls, (Lines{"fog colour FFFFFF0A", "fog range 10.000000 50.000000", "fog on"}))
      << "alpha 255 by default, 300 and -1 (as unsigned) cut to 255";

  struct Case {
    const char* why;
    uint32_t stepMs;
    const char* call;
    const char* wait;
  };
  // The answer is the first multiple of the update step that lies after the asked time. For 100
  // with a step of 20 that is (100 / 20 + 1) * 20 = 120, and for 40 with 16 it is (2 + 1) * 16 =
  // 48. A time that already falls on a step moves on by a whole one.
  for (const Case& c : {Case{"the next step after 100", 20, "GetWaitTime(100)", "120"},
                        Case{"0 waits one step", 20, "GetWaitTime(0)", "20"},
                        Case{"inside a step", 16, "GetWaitTime(40)", "48"},
                        Case{"before any update the step is 1 ms", 0, "GetWaitTime(5)", "6"}}) {
    SCOPED_TRACE(c.why);
    // The step belongs to the VM, so each row needs a new one. The row with a step of 0 skips
    // Update to see the value in use before the first update.
    Scripts fresh;
    if (c.stepMs > 0) fresh.vm.Update(c.stepMs);
    EXPECT_EQ(fresh.Run(std::string("print(") + c.call + ")"), Lines{c.wait});
  }

  // The scene manager is asked for after the level has been told that it is loaded, and the
  // culling calls below act on that scene.
  level.OnLevelLoaded();
  kovo::scene::SceneMgr* scene = level.GetSceneMgr();
  ASSERT_NE(scene, nullptr);
  struct CullCase {
    const char* why;
    const char* call;
    float distance, factor;
  };
  // The rows build on each other. The third sets 60 and 2, and the last two must leave both as
  // they are, since an argument of the wrong type cancels the whole call. The text '80' is refused
  // here although SetEntityPosition takes a numeric string.
  for (const CullCase& c : {CullCase{"at least 30, factor 0.5", "SetDistanceCulling(10)", 30.0f, 0.5f},
                            CullCase{"a factor of 100 or more is 0.5", "SetDistanceCulling(50, 200)", 50.0f, 0.5f},
                            CullCase{"a factor inside the range is kept", "SetDistanceCulling(60, 2)", 60.0f, 2.0f},
                            CullCase{"a factor that is no number cancels", "SetDistanceCulling(80, 'x')", 60.0f, 2.0f},
                            CullCase{"a distance that is no number cancels", "SetDistanceCulling('80')", 60.0f, 2.0f}}) {
    SCOPED_TRACE(c.why);
    scripts.Run(c.call);
    // The script's distance is read back through GetCullMaxRadius and its factor through
    // GetCullDistance; the two are easily swapped by their names.
    EXPECT_FLOAT_EQ(scene->GetCullMaxRadius(), c.distance);
    EXPECT_FLOAT_EQ(scene->GetCullDistance(), c.factor);
  }
  scripts.Run("SetScreenRadiusCulling(0.25)");
  EXPECT_FLOAT_EQ(scene->GetMinScreenSize(), 1.0f) << "at least 1";

  ColorGradingStack& grading = level.GetColorGrading();
  scripts.Run("ChangeLUT('lut_a', 100)");
  EXPECT_TRUE(grading.IsSlotEnabled(0));
  // The blend time of the first change is kept to compare with, so the check doesn't depend on how
  // the 100 of the call is stored.
  const uint32_t blend = grading.GetBlendMs();
  scripts.Run("ChangeLUT('lut_b', 700)");
  EXPECT_EQ(grading.GetBlendMs(), blend) << "slot 0 taken: the second change does nothing";
  EXPECT_EQ(scripts.Run("print(GetLUTTextureName() == '')"), Lines{"true"}) << "no texture of that name loads";
}

// A light, a light shaft and a lens flare loaded from records: the scripts attach them to the
// camera with their offsets and colour the light; other entities are left alone.
TEST(LuaApiRendering, LightsShaftsAndFlaresOnTheCamera) {
  level_test::RecordFixture records;
  render_test::RenderClasses(records.library);
  // Thing is a class that is neither light, shaft nor flare. Its entity is used to show that a
  // wrong class is ignored.
  records.library.AddClass("Thing", LevelEntityFactory::kPlainEntityKind, {});
  // The flare refers to its definition by the name def, so the two entries have to keep matching
  // names.
  level_test::FolderWriter top("Top");
  top.AddEntity("light", render_test::WriteLight("lamp", {}))
      .AddEntity("LightShaftEntity", render_test::WriteLightShaft("shaft", 0.3f, {1, 1, 0}, {0, 0, 1}))
      .AddEntity("LensFlareDef", render_test::WriteFlareDef("def", {}, {}))
      .AddEntity("LensFlareEntity", render_test::WriteFlare("flare", {}, {}, std::string("def")))
      .AddEntity("Thing", level_test::EntityWriter("plain"));
  ASSERT_TRUE(records.Load(top));
  LightEntity* lamp = records.FindAs<LightEntity>("lamp");
  LightShaftEntity* shaft = records.FindAs<LightShaftEntity>("shaft");
  LensFlareEntity* flare = records.FindAs<LensFlareEntity>("flare");
  // All three are needed by the rest of the test, and a name of the wrong class would give null,
  // so the test stops here if one is missing.
  ASSERT_TRUE(lamp != nullptr && shaft != nullptr && flare != nullptr);
  Scripts scripts;
  struct Case {
    const char* why;
    const char* chunk;
    bool attached;
    kovo::math::Vec3 offset;
  };
  // The rows act on the same lamp in this order. Detaching passes 7, 8, 9 and the last row passes
  // 4, 5, 6 to an entity that is no light; the offset (1, 2, 3) of the first row has to survive
  // both.
  const Case lights[] = {
      {"attached with its offset", "AttachLightToCamera('lamp', true, 1, 2, 3, 0, 0, -1)", true, {1, 2, 3}},
      {"detached: the offset stays", "AttachLightToCamera('lamp', false, 7, 8, 9)", false, {1, 2, 3}},
      {"not a light", "AttachLightToCamera('plain', true, 4, 5, 6)", false, {1, 2, 3}},
  };
  for (const Case& c : lights) {
    SCOPED_TRACE(c.why);
    scripts.Run(c.chunk);
    EXPECT_EQ(lamp->IsAttachedToCamera(), c.attached);
    EXPECT_EQ(lamp->GetOffset(), c.offset);
  }
  // The shaft keeps its offset to itself (it rides with the camera at that offset).
  const Case shafts[] = {
      {"attached", "AttachLightShaftToCamera('shaft', true, 1, 40, 2)", true, {}},
      {"a flare is no shaft", "AttachLightShaftToCamera('flare', false)", true, {}},
      {"detached", "AttachLightShaftToCamera('shaft', false, 5, 5, 5)", false, {}},
  };
  // The offsets in this table are left empty and not compared. What counts is that naming the
  // flare with false leaves the shaft attached, and that the last row then detaches it.
  for (const Case& c : shafts) {
    SCOPED_TRACE(c.why);
    scripts.Run(c.chunk);
    EXPECT_EQ(shaft->IsAttachedToCamera(), c.attached);
  }
  const Case flares[] = {
      {"attached with its offset", "AttachFlareToCamera('flare', true, 0, 100, 5)", true, {0, 100, 5}},
      {"a light is no flare", "AttachFlareToCamera('lamp', false, 1, 1, 1)", true, {0, 100, 5}},
      {"detached", "AttachFlareToCamera('flare', false)", false, {0, 100, 5}},
  };
  // The last row gives no offset at all, and the flare keeps the one from its first row instead of
  // falling back to zero.
  for (const Case& c : flares) {
    SCOPED_TRACE(c.why);
    scripts.Run(c.chunk);
    EXPECT_EQ(flare->IsAttached(), c.attached);
    EXPECT_EQ(flare->GetOffset(), c.offset);
  }
  // The last call names the shaft, which is no light, with values far from the lamp's. If it
  // reached the lamp, the comparison of the front colour below would fail.
  scripts.Run("SetLightFrontColor('lamp', 0.5, 0.25, 1) SetLightBackColor('lamp', 0.1, 0.2, 0.3) "
              "SetLightFrontColor('shaft', 9, 9, 9)");
  // The front colour is stored as the light's diffuse part and the back colour as its ambient
  // part.
  const float* front = lamp->GetLight().record.diffuse;
  const float* back = lamp->GetLight().record.ambient;
  EXPECT_EQ(kovo::math::Vec3(front[0], front[1], front[2]), kovo::math::Vec3(0.5f, 0.25f, 1.0f));
  EXPECT_EQ(kovo::math::Vec3(back[0], back[1], back[2]), kovo::math::Vec3(0.1f, 0.2f, 0.3f));
}

// The player's drawn car in a race session.
class LuaApiRace : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test's body from running, so no test works on a track
    // that didn't load.
    ASSERT_TRUE(track_.loaded);
    session_ = std::make_unique<RaceSession>();
  }
  // The session goes first because its race manager was given plain pointers to the car and the
  // controller. Destroying the car before it would leave the session with a dangling pointer.
  void TearDown() override {
    session_.reset();
    car_.reset();
  }
  // Kept apart from SetUp so that a test can also run in a session without a player's car. The
  // race manager gets plain pointers, so car_ and controller_ remain the owners and have to
  // outlive their use by the session.
  void AddPlayerCar() {
    car_ = track_.MakeDrawnPlayerCar();
    ASSERT_NE(car_, nullptr);
    controller_ = std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                                      kovo::cars::PlayerInputBlock{});
    session_->GetRaceManager().AddRacer(car_.get(), controller_.get());
  }

  // Two straight chunks. The track's entities can be reached from scripts by names such as chunk0
  // and chunk0_lane4, which the spline jump uses.
  kovo::cars::test::FakeTrack track_{{kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight}};
  GlobalSoundParams soundParams_{nullptr};
  std::unique_ptr<RaceSession> session_;
  std::unique_ptr<kovo::cars::CarVisualEntity> car_;
  std::unique_ptr<kovo::cars::PlayerInputController> controller_;
  Scripts scripts_;
};

TEST_F(LuaApiRace, WithoutThePlayersCarNothingIsAnswered) {
  // Without a player's car the three queries return no values at all, so a script can't mistake
  // the answer for lane 0 or speed 0.
  EXPECT_EQ(scripts_.Run("print(select('#', GetPlayerRacer()), select('#', GetPlayerLane()), "
                         "select('#', GetUserCarSpeedMS()))"),
            Lines{"0\t0\t0"});
  // The calls share one chunk that ends in a print. An error in one of them would end the chunk
  // early, so the printed line shows that they all returned.
  EXPECT_EQ(scripts_.Run("StartSkateJump(2) SetPreSplineJump() StopUserCar() StartAutoDrift(1, 100) EndStunt() "
                         "SetPlayerOutOfFuel() SetCarAsHit() ActivateReverb(true) print('nothing to move')"),
            Lines{"nothing to move"});
  EXPECT_FALSE(soundParams_.IsCarHit()) << "no player car, no hit";
  // Both values are tested, because the flag has to follow the last call and not just be raised
  // once.
  scripts_.Run("SetEnabledPlayerCarLights(true)");
  EXPECT_TRUE(session_->GetRaceManager().ArePlayerLightsWanted()) << "kept for the car's spawn";
  scripts_.Run("SetEnabledPlayerCarLights(false)");
  EXPECT_FALSE(session_->GetRaceManager().ArePlayerLightsWanted());
}

// The script's autopilot hands the player's car to the AI and gives it back.
TEST_F(LuaApiRace, TheAutopilotIsTheControllersMode) {
  AddPlayerCar();
  controller_->SetEnabled(true);
  track_.level.SetFocusedCar(car_.get());
  scripts_.Run("Autopilot(true)");
  EXPECT_EQ(controller_->GetMode(), kovo::cars::PlayerInputController::kAutopilot);
  EXPECT_FALSE(controller_->AreControlsLocked());
  kovo::cars::CarInput input;
  // The 7 is a mark. The same input goes through GetInput in both modes: under the autopilot the
  // mark is still there afterwards, in normal mode the player's frame overwrites it with 0.
  input.laneChange = 7;
  controller_->GetInput(&track_.sequencer, nullptr, 20, &input);
  EXPECT_EQ(input.noInput, 0);
  EXPECT_EQ(input.laneChange, 7) << "the AI drove, not the player's gestures";
  scripts_.Run("Autopilot(false)");
  EXPECT_EQ(controller_->GetMode(), kovo::cars::PlayerInputController::kNormal);
  // A new input with the mark set again, so that nothing from the autopilot's frame carries over
  // into the second half.
  input = kovo::cars::CarInput{};
  input.laneChange = 7;
  controller_->GetInput(&track_.sequencer, nullptr, 20, &input);
  EXPECT_EQ(input.laneChange, 0) << "the player's frame again";
}

TEST_F(LuaApiRace, RacersLanesAndTheCarsMoves) {
  AddPlayerCar();
  const std::string id = std::to_string(car_->GetId());
  // With one racer, the player's car is also first in the race. Positions are counted from 1.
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
  // The answer is the lane's distance from the middle lane 4: 7 gives 3 and 1 gives -3. Lanes
  // outside 1 to 7, such as 0 and 9, also answer 0, so a script can't tell them from the middle.
  for (const LaneCase& c : {LaneCase{7, "3"}, LaneCase{4, "0"}, LaneCase{1, "-3"}, LaneCase{9, "0"}, LaneCase{0, "0"}}) {
    SCOPED_TRACE(c.lane);
    car_->GetTrackPosition().lane = c.lane;
    EXPECT_EQ(scripts_.Run("print(GetPlayerLane())"), Lines{c.answer});
  }
  // The car's scripted moves, each read back from the car.
  struct MoveCase {
    const char* why;
    std::string chunk;
    // Prepares the car just before the chunk runs; none is used where the row needs nothing.
    std::function<void(kovo::cars::CarVisualEntity&)> before;
    std::function<void(const kovo::cars::CarVisualEntity&)> check;
  };
  const auto none = [](kovo::cars::CarVisualEntity&) {};
  // All rows use the same car without a reset between them, so a row may find values left by an
  // earlier one. The last row relies on this: it follows one that set 2 and 0.5 and has to bring
  // back 1 and 0.
  const std::vector<MoveCase> cases = {
      {"a drift: the steering override and its hold time", "StartAutoDrift(0.5, 800)", none,
       [](const kovo::cars::CarVisualEntity& car) {
         EXPECT_FLOAT_EQ(car.GetScriptedSteer(), 0.5f);
         EXPECT_EQ(car.GetScriptedHoldMs(), 800u);
       }},
      {"a NaN angle and a negative time drift nowhere", "StartAutoDrift(0/0, -5)", none,
       [](const kovo::cars::CarVisualEntity& car) {
         EXPECT_EQ(car.GetScriptedSteer(), 0.0f);
         EXPECT_EQ(car.GetScriptedHoldMs(), 0u);
       }},
      {"stopping the drift clears both", "StartAutoDrift(-0.75, 300) StopAutoDrift()", none,
       [](const kovo::cars::CarVisualEntity& car) {
         EXPECT_EQ(car.GetScriptedSteer(), 0.0f);
         EXPECT_EQ(car.GetScriptedHoldMs(), 0u);
         EXPECT_FALSE(car.IsDrifting());
       }},
      {"a stop damps the body", "StopUserCar()", none,
       [](const kovo::cars::CarVisualEntity& car) {
         EXPECT_TRUE(car.IsStopped());
         // The body is checked before it is used. The ASSERT returns from this lambda alone, so
         // the loop goes on with the next row.
         ASSERT_NE(car.GetBody(), nullptr);
         EXPECT_TRUE(car.GetBody()->GetHeavyDamping());
       }},
      {"out of fuel empties the gauge and damps the car", "SetPlayerOutOfFuel()", none,
       [](const kovo::cars::CarVisualEntity& car) {
         EXPECT_EQ(car.GetFuel(), 0.0f);
         EXPECT_TRUE(car.IsDamped());
         EXPECT_TRUE(car.GetBody()->GetHeavyDamping());
       }},
      {"a refill fills it to its maximum", "RefillPlayerFuel()",
       [](kovo::cars::CarVisualEntity& car) {
         // Sets a maximum of 80 and then lowers the level to 12, so that a fuel reading of 80
         // after the script can come from the refill and not from the start value.
         car.ResetCondition(80.0f);
         car.SetCondition(12.0f);
       },
       [](const kovo::cars::CarVisualEntity& car) { EXPECT_EQ(car.GetFuel(), 80.0f); }},
      {"the end of a stunt: no motion state", "EndStunt()", [](kovo::cars::CarVisualEntity& car) { car.SetMotionState(4); },
       [](const kovo::cars::CarVisualEntity& car) { EXPECT_EQ(car.GetMotionState(), 0); }},
      {"the car-hit sound value 30 and its flag", "SetCarAsHit()", none,
       [this](const kovo::cars::CarVisualEntity&) {
         // The result is held by the sound parameters and not by the car, which is why this check
         // captures the fixture and ignores its argument.
         EXPECT_TRUE(soundParams_.IsCarHit());
         EXPECT_EQ(soundParams_.GetCarHitValue(), 30.0f);
       }},
      {"the drift friction in per cent, only for a car", "SetAdditionalDriftFrictionMultiplier(" + id +
           ", 2, 50) SetAdditionalDriftFrictionMultiplier(-1, 7, 90)", none,
       [](const kovo::cars::CarVisualEntity& car) {
         // The per cent value 50 is stored as the factor 0.5. The second call of the chunk names
         // its car with -1, which stands for nothing outside a thread, so its 7 and 90 must not
         // show up here.
         EXPECT_EQ(car.GetAdditionalDriftFrictionMultiplier(), 2.0f);
         EXPECT_FLOAT_EQ(car.GetAdditionalDriftFrictionFactor(), 0.5f);
       }},
      {"the friction's defaults", "SetAdditionalDriftFrictionMultiplier(" + id + ")", none,
       [](const kovo::cars::CarVisualEntity& car) {
         EXPECT_EQ(car.GetAdditionalDriftFrictionMultiplier(), 1.0f);
         EXPECT_EQ(car.GetAdditionalDriftFrictionFactor(), 0.0f);
       }},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.why);
    c.before(*car_);
    scripts_.Run(c.chunk);
    c.check(*car_);
  }
  // A respawn releases the stop and the fuel pickup the damping.
  session_->GetRaceManager().RequestRespawn(session_->GetRaceManager().GetPlayerRacer());
  // The stop is checked after one update of the race manager, not straight after the request.
  session_->GetRaceManager().Update(20);
  EXPECT_FALSE(car_->IsStopped());
  // The stop and the empty tank both damped the body. The respawn lifts the stop, but the damping
  // stays although RefillPlayerFuel has filled the gauge in between; it takes the fuel pickup to
  // end it.
  EXPECT_TRUE(car_->GetBody()->GetHeavyDamping()) << "still out of fuel";
  car_->AddFuelPickup();
  EXPECT_FALSE(car_->GetBody()->GetHeavyDamping());
  // The jumps are the drawn car's own quick-time and rail states.
  struct JumpCase {
    const char* why;
    const char* chunk;
    int32_t motionState;
    int32_t mode;
    float a, b;
  };
  // A first argument of 0.5 stays low and drops the 3 given with it, while 2 is high and keeps its
  // value with -1 for the missing second one. The last row names no lanes: the motion state stays
  // 0, and mode and values are still those of the row before, so the order of the rows matters.
  for (const JumpCase& c : {JumpCase{"the defaults are low", "StartSkateJump()", 12, 0, 0.0f, 0.0f},
                            JumpCase{"a low one keeps no values", "StartSkateJump(0.5, 3)", 12, 0, 0.0f, 0.0f},
                            JumpCase{"a high one keeps both", "StartSkateJump(2)", 12, 1, 2.0f, -1.0f},
                            JumpCase{"a spline jump needs two lanes", "StartSplineJump(-1, -1, 0, 0, 0, 5)", 0, 1, 2.0f, -1.0f}}) {
    SCOPED_TRACE(c.why);
    // Clears the state left by the row before, so that a 12 can come from this row's call alone.
    car_->SetMotionState(0);
    scripts_.Run(c.chunk);
    EXPECT_EQ(car_->GetMotionState(), c.motionState);
    EXPECT_EQ(car_->GetQteMode(), c.mode);
    EXPECT_FLOAT_EQ(car_->GetQteA(), c.a);
    EXPECT_FLOAT_EQ(car_->GetQteB(), c.b);
  }
  EXPECT_FALSE(car_->IsQtePromptShown());
  scripts_.Run("SetPreSplineJump()");
  EXPECT_TRUE(car_->IsQtePromptShown());
  // The spline jump rides the first lane (the second while the prompt shows) with its time as an
  // unsigned number, saturated.
  struct SplineCase {
    const char* why;
    std::string chunk;
    bool prompt;
    const char* lane;  // null: no ride
    float value;
  };
  // An unfinished call: each row adds the time and the closing bracket. The lanes are two
  // neighbours on chunk 0.
  const std::string lanes = "StartSplineJump('chunk0_lane4', 'chunk0_lane5', 0, -30, 0, ";
  // The first two rows differ in the prompt alone. Nothing in the loop hides it by a call of its
  // own, so the second row also shows that the prompt doesn't last into the next jump. 4294967295
  // has no exact float and rounds to 4294967296 in this literal, which is the value that the
  // comparison uses for the saturated time.
  const std::vector<SplineCase> splines = {
      {"the prompt shown: the second lane", lanes + "250)", true, "chunk0_lane5", 250.0f},
      {"the first lane", lanes + "250)", false, "chunk0_lane4", 250.0f},
      {"a negative time is 0", lanes + "-5)", false, "chunk0_lane4", 0.0f},
      {"NaN is 0", lanes + "0/0)", false, "chunk0_lane4", 0.0f},
      {"past 32 bits: the largest", lanes + "2^40)", false, "chunk0_lane4", 4294967295.0f},
      {"an entity of another class is no lane", "StartSplineJump('chunk0', 'chunk0_lane5', 0, 0, 0, 5)", false,
       nullptr, 0.0f},
  };
  for (const SplineCase& c : splines) {
    SCOPED_TRACE(c.why);
    car_->SetMotionState(0);
    if (c.prompt) scripts_.Run("SetPreSplineJump()");
    // Kept for the row that must not start a ride. There the rail value has to stay whatever the
    // rows before it left, and not become 0.
    const float before = car_->GetRailValue();
    scripts_.Run(c.chunk);
    // Without a ride there is no new path or time to look at, so the remaining checks are skipped.
    if (c.lane == nullptr) {
      EXPECT_EQ(car_->GetMotionState(), 0);
      EXPECT_EQ(car_->GetRailValue(), before);
      continue;
    }
    EXPECT_EQ(car_->GetMotionState(), 13);
    ASSERT_NE(car_->GetRailPath(), nullptr);
    EXPECT_STREQ(car_->GetRailPath()->GetName().c_str(), c.lane);
    EXPECT_EQ(car_->GetRailValue(), c.value);
  }
  // With a car present the flag reaches the car itself at once; without one it is held by the race
  // manager, as the test without a car shows.
  scripts_.Run("SetEnabledPlayerCarLights(false)");
  EXPECT_FALSE(car_->AreLightsEnabled());
  scripts_.Run("SetEnabledPlayerCarLights(true)");
  EXPECT_TRUE(car_->AreLightsEnabled());
  // Scripts give seconds and the race manager keeps milliseconds: 1.5 becomes 1500.
  scripts_.Run("SetAirTimeBeforeRespawn(1.5)");
  EXPECT_FLOAT_EQ(session_->GetRaceManager().GetAirTimeBeforeRespawn(), 1500.0f);
}

// A follow camera of the level's records given the player's car to follow, and a second racer
// to look at; the test plays the camera's updates on its own clock.
class LuaApiLookAt : public LuaApiRace {
 protected:
  void SetUp() override {
    LuaApiRace::SetUp();
    // The player's car joins before the second racer, and the script in this SetUp finds it
    // through GetPlayerRacer.
    AddPlayerCar();
    other_ = track_.MakeCar(1, 100.0f, 60.0f);
    otherController_ = std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                                           kovo::cars::PlayerInputBlock{});
    session_->GetRaceManager().AddRacer(other_.get(), otherController_.get());
    // A follow camera without lags or collisions; its focus target names no entity, so that only
    // the script gives it the car.
    const std::vector<camera_test::RecordKey> follow = {
        camera_test::FloatKey("Distance", 6.0f),         camera_test::FloatKey("Height", 2.0f),
        camera_test::FloatKey("Fov", 50.0f),             camera_test::FloatKey("HorizontalDelayTime", 0.0f),
        camera_test::FloatKey("VerticalDelayTime", 0.0f), camera_test::PathKey("FocusTarget", "nobody"),
        camera_test::Vec3Key("FocusOffset", 0, 0, 1),    camera_test::BoolKey("AllowFreeRotation", false),
        camera_test::UIntKey("FreeRotationResetTime", 0), camera_test::BoolKey("TestCollisions", false)};
    // A camera of another class, which the last row of the test uses to show that a look-at on it
    // leaves the follow camera alone.
    const std::vector<camera_test::RecordKey> direct = {camera_test::FloatKey("Fov", 45.0f)};
    camera_test::AddClass(records_, "CameraFollow", follow);
    camera_test::AddClass(records_, "CameraDirect", direct);
    level_test::FolderWriter top("Top");
    top.AddEntity("CameraFollow", camera_test::Entity("follow", follow))
        .AddEntity("CameraDirect", camera_test::Entity("direct", direct));
    ASSERT_TRUE(records_.Load(top));
    CameraFollowEntity* entity = records_.FindAs<CameraFollowEntity>("follow");
    ASSERT_TRUE(entity != nullptr && entity->GetFollow() != nullptr);
    camera_ = entity->GetFollow();
    scripts_.Run("SetCameraTarget('follow', GetPlayerRacer())");
    // The records' own focus target names nobody, so a match here proves that the script call has
    // set the target. The aims checked later rest on it.
    ASSERT_EQ(camera_->GetFollowTarget(), car_->GetCameraTarget());
    // One update places the camera behind the car before a test reads its direction. As the lags
    // are 0, no further updates are needed for it to settle.
    Play(20);
  }
  // The session lists the second racer as well, so it is destroyed before that car. The base class
  // resets the session again, which does nothing on an empty pointer, and then frees the player's
  // car.
  void TearDown() override {
    session_.reset();
    other_.reset();
    LuaApiRace::TearDown();
  }
  // ms of camera time in updates of 20 ms.
  void Play(int64_t ms) {
    // The clock moves before each update, so the camera sees the time at the end of the step. A
    // span that is no multiple of 20 is rounded up: 50 ms would give three updates.
    for (int64_t played = 0; played < ms; played += 20) {
      clocks_.Advance(20);
      camera_->Update(20);
    }
  }
  kovo::math::Vec3 Forward() const {
    return kovo::math::Quaternion::Rotate(camera_->GetRotation(), kovo::math::Vec3::Forward);
  }
  bool LooksAt(const kovo::CameraTarget* target) const {
    const kovo::math::Vec3 towards = (target->GetTargetPosition() - camera_->GetPosition()).Normalized();
    // A cosine above 0.99999 allows roughly a quarter of a degree between the view and the
    // direction to the target.
    return kovo::math::Dot(Forward(), towards) > 0.99999f;
  }

  camera_test::TestClocks clocks_;
  std::unique_ptr<kovo::cars::test::TestCar> other_;
  std::unique_ptr<kovo::cars::PlayerInputController> otherController_;
  level_test::RecordFixture records_;
  // Points into the entity held by the records and is not owned here. It is null until SetUp has
  // found the follow camera.
  kovo::FollowCamera* camera_ = nullptr;
};

// One table of calls and camera time, played in order: the look weight's aim, its value and
// blend time, whether the look-at still runs and where the camera looks.
TEST_F(LuaApiLookAt, LookAtsStartHoldAndStop) {
  // What the view is compared with after a step. kAnywhere skips the check, mostly for steps that
  // end in the middle of a blend.
  enum Aim { kAnywhere, kFollowView, kOther, kPlayer };
  struct Step {
    const char* why;
    // May be empty: then just time passes and the step observes how the state left by the earlier
    // steps goes on.
    std::string chunk;
    int64_t playMs;
    float to;
    float current;      // < 0: not checked
    int32_t blendMs;    // < 0: not checked
    bool active;
    Aim aim;
  };
  const std::string other = std::to_string(other_->GetId());
  const std::string player = std::to_string(car_->GetId());
  // About 28 hours. In updates of 20 ms it would take five million of them.
  constexpr int64_t kAges = 100000000;  // played as one update
  // The weight follows the curve 3t² - 2t³. After 60 of 100 ms it is 3 * 0.36 - 2 * 0.216 = 0.648,
  // and easing back for 40 of 100 ms gives 1 - 0.352, again 0.648. The first look-at lasts its
  // blend of 100 plus its duration of 500: it still holds at 580 ms and releases at 600. The
  // default of 3 s is tested the same way at 2980 and 3000 ms.
  const std::vector<Step> steps = {
      {"a look-at blends in", "LookAt('follow', " + other + ", 100, 500)", 60, 1.0f, 0.648f, 100, true, kAnywhere},
      {"and holds for its duration after the blend", "", 520, 1.0f, 1.0f, 100, true, kOther},
      {"then releases by itself", "", 20, 0.0f, -1.0f, 100, true, kAnywhere},
      {"back to the view it started from", "", 200, 0.0f, 0.0f, 100, false, kFollowView},
      {"the default duration: 3 s", "LookAt('follow', " + other + ")", 2980, 1.0f, 1.0f, 0, true, kOther},
      {"over at 3 s", "", 20, 0.0f, 0.0f, 0, false, kFollowView},
      {"not kept: held, then left as it looks", "LookAt('follow', " + player + ", 0, 500, false)", 520, 1.0f, 1.0f, 0,
       false, kPlayer},
      {"a flag that is no boolean keeps it", "LookAt('follow', " + other + ", 0, 500, 'no')", 520, 0.0f, 0.0f, 0,
       false, kAnywhere},
      {"a negative duration holds until stopped", "LookAt('follow', " + other + ", 0, -1)", kAges, 1.0f, 1.0f, 0, true,
       kOther},
      {"no target eases back over the blend", "LookAt('follow', nil, 100)", 40, 0.0f, 0.648f, 100, true, kAnywhere},
      {"and ends", "", 100, 0.0f, 0.0f, 100, false, kAnywhere},
      {"a started look-at blends in", "StartLookAt('follow', " + other + ", 200)", 100, 1.0f, 0.5f, 200, true,
       kAnywhere},
      {"and holds", "", 200, 1.0f, 1.0f, 200, true, kOther},
      {"the same target again changes nothing", "StartLookAt('follow', " + other + ", 50)", 20, 1.0f, 1.0f, 200, true,
       kOther},
      {"held until stopped", "", kAges, 1.0f, 1.0f, 200, true, kOther},
      {"another target: a negative blend is none, still held", "StartLookAt('follow', " + player + ", -50)", 1000,
       1.0f, 1.0f, 0, true, kPlayer},
      {"stopped: eases back over its blend", "StopLookAt('follow', 200)", 100, 0.0f, 0.5f, 200, true, kAnywhere},
      {"and ends", "", 120, 0.0f, 0.0f, 200, false, kAnywhere},
      {"a blend past a billion ms", "StartLookAt('follow', " + other + ", 1500000000)", kAges, 1.0f, -1.0f,
       1500000000, true, kAnywhere},
      {"stopped at once by default", "StopLookAt('follow')", 20, 0.0f, 0.0f, 0, false, kAnywhere},
      {"only a follow camera looks",
       "LookAt('direct', " + other + ") StartLookAt('direct', " + other + ") LookAt('nobody', " + other + ")", 20,
       0.0f, 0.0f, 0, false, kAnywhere},
  };
  // Read before the first step, while no look-at has run. The steps that end with the camera back
  // in its normal view are compared with this direction.
  kovo::math::Vec3 followView = Forward();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    if (!s.chunk.empty()) scripts_.Run(s.chunk);
    // A very long span moves the clock in one go and is followed by a single update, so that a
    // look-at that must hold without end can be tested quickly.
    if (s.playMs >= kAges) {
      clocks_.Advance(s.playMs);
      camera_->Update(20);
    } else {
      Play(s.playMs);
    }
    const kovo::SmoothedFloat& weight = camera_->GetLookWeight();
    EXPECT_EQ(weight.to, s.to);
    // A negative expected value marks steps whose weight is not checked, such as the first update
    // of a release.
    if (s.current >= 0.0f) {
      EXPECT_NEAR(weight.current, s.current, 1e-3f);
    }
    if (s.blendMs >= 0) {
      EXPECT_EQ(weight.duration, s.blendMs);
    }
    // Active is not the same as a weight above 0: the look-at that is not kept ends while its
    // weight stays at 1 and the camera still faces the target.
    EXPECT_EQ(camera_->IsLookAtActive(), s.active);
    switch (s.aim) {
      case kFollowView: EXPECT_GT(kovo::math::Dot(Forward(), followView), 0.99999f); break;
      case kOther: EXPECT_TRUE(LooksAt(other_->GetCameraTarget())); break;
      case kPlayer: EXPECT_TRUE(LooksAt(car_->GetCameraTarget())); break;
      case kAnywhere: break;
    }
  }
  const kovo::math::Vec3 at = camera_->GetPosition();
  // If both cars lay in one direction, the checks for the other car and for the player's would
  // pass together. A cosine below 0.999 puts more than about 2.5 degrees between them, ten times
  // what LooksAt tolerates.
  EXPECT_LT(kovo::math::Dot((other_->GetPosition() - at).Normalized(), (car_->GetPosition() - at).Normalized()), 0.999f)
      << "the two cars are seen in different directions";
}

// Traffic cars on the fake track, listed by the race session, and a trigger owning the script
// thread that changes their lanes or plays their animations.
class LuaApiTraffic : public race_test::TrafficTest {
 protected:
  // A car 100 m along lane of chunk 0, named name, handed to the session's list.
  TrafficCar* ListedTraffic(int32_t lane, const char* name = "traffic", TrafficCarDef* def = nullptr) {
    // MakeTraffic leaves the new car as the last entry of cars_, which is the entry taken out
    // again below.
    TrafficCar* car = MakeTraffic(0, lane, 100.0f, 1, def);
    car->SetName(kovo::String(name));
    session_.GetEntityRefs().Add(car, EntityRefList::kListOnly);
    // Released before the entry is removed, because popping an owning pointer would destroy the
    // car that the session's list now refers to.
    cars_.back().release();
    cars_.pop_back();
    return car;
  }
  // The body as a script thread of owner, with other as its other entity.
  void RunThread(GameEntity* owner, GameEntity* other, const std::string& body) {
    // The body is wrapped in a global function that each call defines anew, so that it can be
    // started by reference like a script of the level.
    ASSERT_TRUE(scripts_.vm.DoString(("function ScriptedTraffic() " + body + " end").c_str()));
    // The owner and the other entity are set before the thread starts, since its body already runs
    // inside StartThread. They are cleared afterwards so that chunks run later don't inherit them.
    scripts_.vm.SetOwnerEntity(owner);
    scripts_.vm.SetOtherEntity(other);
    scripts_.vm.StartThread(scripts_.vm.GetFunctionRef(kovo::String("ScriptedTraffic")), {});
    scripts_.vm.SetOwnerEntity(nullptr);
    scripts_.vm.SetOtherEntity(nullptr);
  }

  RaceSession session_;
  Scripts scripts_;
};

TEST_F(LuaApiTraffic, ATriggersThreadChangesTheLaneOfItsPartnerOrOfTheNamedCar) {
  TriggerEntity trigger(nullptr);
  GameEntity plain(nullptr);
  struct Case {
    const char* why;
    uint32_t clients;  // the trigger's client mask; 0: the thread's owner is no trigger
    bool partner;      // the traffic car entered the trigger
    const char* call;
    int32_t target;  // -1: no change
  };
  // Each car starts in lane 4 and moves one lane at a time: 6 leads to 5 and 2 leads to 3. For a
  // trigger with traffic clients the entity that entered decides and the name is ignored, so
  // 'nobody' works with a partner and 'traffic' fails without one.
  const Case cases[] = {
      {"by name: one lane towards it", TriggerBase::kClientPlayer, false, "TrafficChangeLane('traffic', 6)", 5},
      {"towards a lower lane", TriggerBase::kClientPlayer, false, "TrafficChangeLane('traffic', 2)", 3},
      {"a rooted path's text is not the name", TriggerBase::kClientPlayer, false, "TrafficChangeLane('/traffic', 2)", -1},
      {"an unknown name", TriggerBase::kClientPlayer, false, "TrafficChangeLane('nobody', 6)", -1},
      {"traffic clients: the partner, whatever the name", TriggerBase::kClientTraffic, true,
       "TrafficChangeLane('nobody', 6)", 5},
      {"traffic clients without a partner", TriggerBase::kClientTraffic, false, "TrafficChangeLane('traffic', 6)", -1},
      {"0 picks a side", TriggerBase::kClientPlayer, false, "TrafficChangeLane('traffic', 0)", 0},
      {"lane 8 is no lane", TriggerBase::kClientPlayer, false, "TrafficChangeLane('traffic', 8)", -1},
      {"a negative lane", TriggerBase::kClientPlayer, false, "TrafficChangeLane('traffic', -1)", -1},
      {"no lane number", TriggerBase::kClientPlayer, false, "TrafficChangeLane('traffic', 'x')", -1},
      {"the owner is no trigger", 0, true, "TrafficChangeLane('traffic', 6)", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TrafficCar* car = ListedTraffic(4);
    trigger.SetClientMask(c.clients);
    // A client mask of 0 marks the row whose thread belongs to a plain entity instead of the
    // trigger.
    RunThread(c.clients != 0 ? static_cast<GameEntity*>(&trigger) : &plain, c.partner ? car : nullptr, c.call);
    // For lane 0 either neighbour of lane 4 is accepted, as the side is not fixed. The rows with
    // -1 expect the car to keep 4 as its target.
    if (c.target == 0) {
      EXPECT_TRUE(car->GetTargetLane() == 3 || car->GetTargetLane() == 5);
    } else {
      EXPECT_EQ(car->GetTargetLane(), c.target >= 0 ? c.target : 4);
    }
    // Empties the list, so that the name traffic stands for the next row's car and not for this
    // one.
    session_.GetEntityRefs().Purge();
  }
  // Outside a thread nothing changes.
  TrafficCar* car = ListedTraffic(4);
  // The same call that moves the car from a trigger's thread, now from a plain chunk without an
  // owner.
  scripts_.Run("TrafficChangeLane('traffic', 6)");
  EXPECT_EQ(car->GetTargetLane(), 4);
}

TEST_F(LuaApiTraffic, AnimationsOnTrafficNeedAListedCar) {
  ListedTraffic(4, "van");
  struct Case {
    const char* why;
    const char* chunk;
    const char* printed;
  };
  // The three zeros differ in meaning. The first two rows count the returned values and find none,
  // while the last prints a real answer: a duration of 0 for a car that has no model.
  for (const Case& c : {Case{"no name, no values", "print(select('#', PlayAnimOnTraffic()))", "0"},
                        Case{"a car nobody listed", "print(select('#', PlayAnimOnTraffic('truck', 'run.anim')))", "0"},
                        Case{"a listed car without a model: no time", "print(PlayAnimOnTraffic('van', 'run.anim'))", "0"}}) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scripts_.Run(c.chunk), Lines{c.printed});
  }
}

// Traffic of a definition whose model has a node that its two animations move.
class LuaApiAnimatedTraffic : public LuaApiTraffic {
 protected:
  void SetUp() override {
    LuaApiTraffic::SetUp();
    namespace scene_test = kovo::scene::test;
    scene_test::ModelDesc model = scene_test::OneMeshModel({scene_test::SubMeshDesc()});
    model.nodes.push_back(scene_test::NodeDesc());
    // The animation tracks address the node by this name, so the model and both animations have to
    // agree on it. It hangs below the first node.
    model.nodes[1].name = "door";
    model.nodes[1].parent = 0;
    shapeFolder_.Write("van.pig", Bytes(scene_test::WriteModelFile(model).bytes));
    // The tracks end at tick 125 and 300. The test reads them back as end frames 1000 and 2400,
    // eight times as much, and bases its durations on those numbers.
    for (const auto& [name, tick] : {std::pair<const char*, uint16_t>{"drive.anim", 125}, {"open.anim", 300}}) {
      kovo::anim::test::AnimDesc animation;
      animation.nodeTracks.push_back(scene_test::PositionTrack("door", {0, tick}, {{0, 0, 0}, {0, 0, 1}}));
      shapeFolder_.Write(name, Bytes(kovo::anim::test::WriteAnimationFile(animation).bytes));
    }
    kovo::anim::AnimationMgr::GetInstance();
    race_test::DefValues values = race_test::BaseTrafficDef();
    // Replaces the model of the base definition. The definition is built after the model and both
    // animations have been written.
    values.insert_or_assign("Model", race_test::DefValue("van.pig"));
    def_.emplace(values);
    ASSERT_NE(def_->def, nullptr);
  }
  void TearDown() override {
    // The cars are removed before the animation manager is destroyed, since their models play
    // animations that come from it.
    session_.GetEntityRefs().Purge();
    kovo::anim::AnimationMgr::Destroy();
  }
  static std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
  // The player's car in the session, its speed reading kmh.
  void AddPlayer(float kmh) {
    MakePlayer(1000.0f);
    controller_ = std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                                      kovo::cars::PlayerInputBlock{});
    // The race manager doesn't own what it gets; the player and the controller stay with the
    // fixture.
    session_.GetRaceManager().AddRacer(player_.get(), controller_.get());
    SetPlayerSpeed(kmh);
  }

  std::optional<race_test::TrafficDefRecord> def_;
  std::unique_ptr<kovo::cars::PlayerInputController> controller_;
};

// The animation plays at the player's speed / 200 within 0.5 ... 2 (1 without a player car), in
// 16.16 on the car's player; the duration is the animation's at that speed.
TEST_F(LuaApiAnimatedTraffic, TheAnimationRunsAtThePlayersSpeed) {
  TrafficCar* van = ListedTraffic(4, "van", def_->def);
  ASSERT_NE(van->GetModel(), nullptr) << "the definition's model";
  // Starts the other animation in a loop first, so that the script's call has to change the
  // animation, the loop flag and the mode, instead of finding them already right.
  van->PlayAnimation(kovo::String("open.anim"), true, 0);
  // The durations expected below are these end frames divided by the speed, so the test stops here
  // if the files were read differently.
  ASSERT_EQ(kovo::anim::AnimationMgr::GetInstance().Get(kovo::String("drive.anim"))->GetEndFrame(), 1000u);
  ASSERT_EQ(kovo::anim::AnimationMgr::GetInstance().Get(kovo::String("open.anim"))->GetEndFrame(), 2400u);
  EXPECT_EQ(scripts_.Run("print(PlayAnimOnTraffic('van', 'drive.anim'))"), Lines{"1000"}) << "no player car: 1.0";
  kovo::scene::AnimationPlayer* player = van->GetModel()->GetPlayer();
  ASSERT_NE(player, nullptr);
  // 0x10000 is 1.0 in 16.16: the whole part is in the upper 16 bits.
  EXPECT_EQ(player->speed, 0x10000);
  EXPECT_EQ(player->playing, 1);
  EXPECT_EQ(player->loop, 0);
  EXPECT_EQ(van->GetAnimationMode(), 1) << "the plain mode";

  // From here on there is a player's car, so the speed comes from it and no longer from the
  // default of 1.
  AddPlayer(0.0f);
  struct Case {
    const char* why;
    float kmh;
    const char* call;
    int32_t speed;
    const char* duration;
    uint8_t loop;
  };
  // The loop flag reaches the player when the animation changes.
  const Case cases[] = {
      {"250 km/h: 1.25", 250.0f, "PlayAnimOnTraffic('van', 'open.anim')", 0x14000, "1920", 0},
      {"standing: at least 0.5", 0.0f, "PlayAnimOnTraffic('van', 'drive.anim', true)", 0x8000, "2000", 1},
      {"50 km/h: 0.5", 50.0f, "PlayAnimOnTraffic('van', 'open.anim', 1)", 0x8000, "4800", 1},
      {"at most 2", 900.0f, "PlayAnimOnTraffic('van', 'drive.anim')", 0x20000, "500", 0},
      {"a loop flag alone plays the current animation; the duration truncated", 300.0f,
       "PlayAnimOnTraffic('van', true)", 0x18000, "666", 0},
  };

  // For example 250 / 200 = 1.25, which is 0x14000, and 2400 / 1.25 = 1920. At 50 km/h the
  // quotient 0.25 is raised to 0.5, and at 900 the quotient 4.5 is cut to 2. The last row plays
  // drive.anim on at 1.5: 1000 / 1.5 = 666.7 gives 666, and as the animation is the same, the loop
  // flag stays 0 in spite of the true.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetPlayerSpeed(c.kmh);
    // Stops the player by hand, so that a 1 afterwards can come from the call alone.
    player->playing = 0;
    EXPECT_EQ(scripts_.Run(std::string("print(") + c.call + ")"), Lines{c.duration});
    // Fetched again after the call, so the checks don't depend on the model keeping the same
    // player object.
    player = van->GetModel()->GetPlayer();
    EXPECT_EQ(player->speed, c.speed);
    EXPECT_EQ(player->playing, 1);
    EXPECT_EQ(player->loop, c.loop);
  }
}

// --- Missions, dialogs and persistent values ---

TEST(LuaApiMissions, QueriesCompletionAndTheBackgroundChunk) {
  mission_test::Missions missions(mission_test::Config({{"b", "Distance", 0, 0, 0, 2, "", "Boss"}}));
  QuestManager& manager = *missions.manager;
  Scripts scripts;
  // Both queries return nothing before a quest is made current, which a script can tell from an
  // answer of false.
  EXPECT_EQ(scripts.Run("print(select('#', GetCurrentMissionID()), select('#', IsCurrentMissionCompleted()))"),
            Lines{"0\t0"})
      << "no current mission";
  manager.LoadLevelDesignText(R"({"Boss_Tier_2": [{"bkg": "HIGHWAY"}, {"bkg": "moon"}]})");
  Quest* quest = manager.FindQuest(kovo::String("b"));
  ASSERT_NE(quest, nullptr);
  // The design text is already loaded when the quest becomes current, and its two entries are then
  // available by index.
  manager.MakeQuestCurrent(quest);
  ASSERT_EQ(manager.GetLevelDesignCount(), 2);
  // The background names are read as numbers. The test takes these from the manager instead of
  // fixing them, and requires that they differ, because otherwise the rows below couldn't tell the
  // first entry from the second.
  const int32_t first = manager.GetLevelDesignEntry(0)->bkg;
  const int32_t second = manager.GetLevelDesignEntry(1)->bkg;
  ASSERT_NE(first, second);
  struct Case {
    const char* why;
    int32_t startingChunk;
    int32_t bkg;
  };
  // With two entries the valid indices are 0 and 1. Both 2 and -1 fall back to entry 0 rather than
  // to the nearest end or to no answer.
  for (const Case& c : {Case{"the index", 1, second}, Case{"at the count: the first", 2, first},
                        Case{"negative: the first", -1, first}}) {
    SCOPED_TRACE(c.why);
    quest->startingChunk = c.startingChunk;
    EXPECT_EQ(scripts.Run("print(GetCurrentMissionStartingBackgroundChunk())"), Lines{std::to_string(c.bkg)});
  }
  // Replaces the design data by none while the quest stays current, so the fallback to the first
  // entry has nothing to return.
  manager.LoadLevelDesignText("{}");
  EXPECT_EQ(scripts.Run("print(select('#', GetCurrentMissionStartingBackgroundChunk()))"), Lines{"0"})
      << "no entries, no values";
  EXPECT_EQ(scripts.Run("print(select('#', GetCurrentMissionCurrentBackgroundChunk()))"), Lines{"0"})
      << "no car on a live chunk";

  EXPECT_EQ(scripts.Run("print(GetCurrentMissionID(), IsCurrentMissionCompleted())"), Lines{"b\tfalse"});
  // The state is set directly, so just the query is tested and not the way a mission comes to
  // fail. Completed here includes failed.
  quest->state = Quest::kStateFailed;
  EXPECT_EQ(scripts.Run("print(IsCurrentMissionCompleted())"), Lines{"true"}) << "a failed mission has ended";
  quest->state = Quest::kStateStarted;
  scripts.Run("SetEndingTransitionTime(-5)");
  EXPECT_EQ(manager.GetEndingDelay(), 0u) << "a negative delay is none";
  scripts.Run("SetEndingTransitionTime(1500) SetNoOutro()");
  EXPECT_EQ(manager.GetEndingDelay(), 1500u);
}

// The intro mini-map is the race HUD's scripted danger, handed to the police chase at its end.
TEST(LuaApiMissions, TheIntroMiniMapIsTheHuds) {
  Scripts scripts;
  // Without a HUD the three calls must do nothing and raise no error; the print at the end of the
  // chunk shows that it ran through.
  EXPECT_EQ(scripts.Run("IntroMinimapInit() IntroMinimapStart(true, 0) IntroMinimapEnd() print('no HUD')"),
            Lines{"no HUD"});
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices services;
  // From here on the script functions find the HUD and the chase although neither is passed to
  // them, so both have to exist before the first row runs.
  MainHud hud("menus/MainHUD.swf", services);
  PoliceChase chase;
  struct Case {
    const char* why;
    const char* chunk;
    bool scripted;
    float target;
    float current;
    uint32_t chaseSamples;
  };
  // The rows continue one another. No time passes in between, so a change over 400 ms moves the
  // target to 0.2 and leaves the current value at 0.99, whereas a time of 0 or below moves both.
  // In the fifth row the Init raises both to 0.99 before the Start takes them down to 0.2 again.
  const Case cases[] = {
      {"a start without the map changes nothing", "IntroMinimapStart(true, 0)", false, 0.0f, 0.0f, 0},
      {"on: towards 0.99, at once while the level has no time", "IntroMinimapInit()", true, 0.99f, 0.99f, 0},
      {"the flag's target over a time", "IntroMinimapStart(true, 400)", true, 0.2f, 0.99f, 0},
      {"no mission: the flag's target, at once with 0 ms", "IntroMinimapStart(false, 0)", true, 0.2f, 0.2f, 0},
      {"a negative time is none", "IntroMinimapInit() IntroMinimapStart(true, -50)", true, 0.2f, 0.2f, 0},
      {"off: the level joins the chase's ring", "IntroMinimapEnd()", false, 0.2f, 0.2f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    scripts.Run(c.chunk);
    EXPECT_EQ(hud.IsScriptedDanger(), c.scripted);
    EXPECT_NEAR(hud.GetDangerLevel().to, c.target, 1e-6f);
    EXPECT_NEAR(hud.GetDangerLevel().current, c.current, 1e-6f);
    // The sample count stays 0 while the danger is scripted and becomes 1 with the End call, which
    // is how the handover to the chase is seen.
    EXPECT_EQ(chase.GetDangerSampleCount(), c.chaseSamples);
  }
}

TEST(LuaApiMissions, TheIntroQteTutorialsAndDialogs) {
  Scripts scripts;
  test::RecordingGameplayState gameplay;
  test::RecordingTracking tracking;
  mission_test::QuietTutorialLinks links;
  TutorialManager tutorials(links);
  // One tutorial is named by a digit on purpose: StartTutorial(5) passes a number and must not
  // match the text 5.
  tutorials.ReadList(sequence_test::TutorialListXml({{"t_jump", "jump.xml"}, {"5", "five.xml"}}));
  // The link is a global pointer to an object of this test, so it is set for this one chunk and
  // cleared before the checks.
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
  // StartThread doesn't go through Run, so the log has to be emptied by hand.
  scripts.log.clear();
  EXPECT_EQ(scripts.vm.StartThread(scripts.vm.GetFunctionRef(kovo::String("Talk")), {}), GameLuaVM::kStarted);
  // The line is already in the log when StartThread returns. The thread thus ran past ShowDialog
  // without waiting for an update or for the 500 given to it.
  EXPECT_EQ(scripts.log, Lines{"after"});
}

class LuaApiPersistent : public ::testing::Test {
 protected:
  // The store works in a test folder of its own, where each file found comes from the store.
  void SetUp() override { store_.SetFolder(kovo::String((folder_.Path() + "/").c_str())); }
  // Removes the store's files, so that a later save shows as a file that is there again.
  void ForgetFiles() {
    // Waits for writes that are still queued. Otherwise one of them could put a file back after
    // the removal, and it would pass for the save of the next row.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    }
  }
  bool Saved() const {
    // The store's sections are written behind the game thread.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      if (entry.is_regular_file()) return true;
    }
    return false;
  }

  TempFolder folder_;
  LocalStore store_;
  Scripts scripts_;
};

TEST_F(LuaApiPersistent, ValuesKeepTheirTypeAndEverySetSavesTheProfile) {
  struct Case {
    const char* why;
    const char* set;
    const char* read;
  };
  // The key k carries its value from row to row. The rows that store nothing expect the a of the
  // second row, so they show both that the old value is kept and that the profile is written all
  // the same.
  const std::vector<Case> cases = {
      {"a number reads back as a number", "SetPersistentValue('k', 3)", "3"},
      {"a text replaces it", "SetPersistentValue('k', 'a')", "a"},
      {"the same text again is saved again", "SetPersistentValue('k', 'a')", "a"},
      {"nil stores nothing and still saves", "SetPersistentValue('k', nil)", "a"},
      {"a table stores nothing and still saves", "SetPersistentValue('k', {})", "a"},
      {"no key stores nothing and still saves", "SetPersistentValue(nil, 5) SetPersistentValue({}, 5)", "a"},
      {"a boolean", "SetPersistentValue('k', false)", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Done before each row, since the files of the row before would make Saved true without a new
    // save.
    ForgetFiles();
    scripts_.Run(c.set);
    EXPECT_TRUE(Saved()) << "every set saves the profile";
    EXPECT_EQ(scripts_.Run("print(GetPersistentValue('k'))"), Lines{c.read});
  }
  // A stored false is a real value of type boolean, while a key that was never set returns
  // nothing. A script can therefore tell the two apart.
  EXPECT_EQ(scripts_.Run("print(type(GetPersistentValue('k')), select('#', GetPersistentValue('other')))"),
            Lines{"boolean\t0"});
  // The number is written as an integer and compared with 3.0, and the check below finds it stored
  // as a double.
  scripts_.Run("SetPersistentValue('n', 3)");
  EXPECT_EQ(scripts_.Run("print(GetPersistentValue('n') == 3.0, type(GetPersistentValue('n')))"), Lines{"true\tnumber"});
  const orlet::RecordDB::Value& table = store_.GetProfile().Get(kovo::String("script_persistent_values"));
  // The table is dereferenced in the next line, so the test ends here if the profile has no such
  // entry.
  ASSERT_NE(table.GetTable(), nullptr) << "the values live in their own table of the profile";
  EXPECT_EQ(table.GetTable()->Get(kovo::String("n")).type, orlet::RecordDB::kTypeDouble);
}

}  // namespace
