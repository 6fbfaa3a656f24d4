// The sound manager inside the running game: made by the first frame's initialisation after the
// other media managers, given its pack, volumes and master gain by the graphics set-up, driven
// through the game's hooks by pause and resume, and playing the music again after the user's own
// music stops. The fake audio engine stands behind the manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/engine.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/sprite.h"
#include "engine/ext/text_mgr.h"
#include "engine/ext/trail_mgr.h"
#include "engine/scene/camera.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/local_store.h"
#include "game/app/running_game_hooks.h"
#include "game/app/tests/named_state.h"
#include "libs/orlet/database.h"
#include "libs/orlet/record_db.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"
#include "data/writers/text_table_writer.h"
#include "game/app/language.h"
#include "host/native_ui.h"
#include "host/system_info.h"

namespace {

namespace fs = std::filesystem;
using wux::testing::FakeEngine;
using wux::testing::FakeEngineLog;

uint64_t g_nowMs = 0;
uint64_t FakeNow() { return g_nowMs; }

// Which managers exist when the sound manager asks for its engine.
std::string g_madeBeforeSound;
void NoteManagers() {
  g_madeBeforeSound.clear();
  if (kovo::TextMgr::GetInstance()) g_madeBeforeSound += "text ";
  if (orlet::Database::GetInstance()) g_madeBeforeSound += "entities ";
  if (kovo::SpriteMgr::GetInstance()) g_madeBeforeSound += "sprites ";
  if (kovo::TrailMgr::GetInstance()) g_madeBeforeSound += "trails ";
  if (Game::Get() && Game::Get()->IsGraphicsSetupDone()) g_madeBeforeSound += "graphics ";
}

// The standard hooks with a player's car that the slow-motion sound plays at, and a tutorial that
// may hold the screen.
class SoundHooks : public StandardGameHooks {
 public:
  bool GetSlowMotionSound(kovo::String* name, kovo::math::Vec3* position) override {
    if (slowMotionSound.IsEmpty()) return false;
    *name = slowMotionSound;
    *position = carPosition;
    return true;
  }
  kovo::String GetEngineSoundGroup() override { return engineGroup; }
  SequenceActivity GetSequenceActivity() override {
    SequenceActivity activity;
    activity.busy = tutorialPopUp;
    return activity;
  }

  kovo::String slowMotionSound;  // empty: no level with a player's car
  kovo::math::Vec3 carPosition;
  kovo::String engineGroup;
  bool tutorialPopUp = false;
};

class SoundWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sound_wiring_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle");
    fs::current_path(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents").c_str());
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    Game::SetHooks(&m_hooks);
    FakeEngine::Install(&m_log, &NoteManagers);
    wux::testing::SoundPackText pack;
    pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)",
                            R"(<group name="voice"/>)"};
    pack.banks.elements = {R"(<bank label="default"/>)"};
    pack.sounds.elements = {R"(<sound label="m_theme" group="music" filename="theme.ogg" format="ogg"/>)",
                            R"(<sound label="m_ingame2" group="music" filename="ingame2.ogg" format="ogg"/>)",
                            R"(<sound label="ev_music_menu" group="music" filename="menu.ogg" format="ogg"/>)",
                            R"(<sound label="hit" group="sfx" filename="hit.ogg" format="ogg"/>)",
                            R"(<sound label="slowmo" group="sfx" filename="slowmo.ogg" format="ogg"/>)"};
    Write(m_root / "bundle/data/soundpack/soundpack", wux::testing::WriteSoundPack(pack));
  }
  void TearDown() override {
    m_game.reset();
    FakeEngine::Uninstall();
    GameStateStack::Get().Clear();
    kovo::stream::StreamMgr::DestroyInstance();
    Game::SetHooks(nullptr);
    fs::current_path(m_oldFolder);
    // The settings and tracking files are written behind the test: they land before the folder goes.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    fs::remove_all(m_root);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void Start(bool noSound = false) {
    g_nowMs = 1000;
    m_game = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), m_game.get(), kovo::String());
    m_game->SetEditorLinkPort(0);
    m_game->SetTimeSource(&FakeNow);
    m_game->SetPacing(false);
    if (noSound) m_game->SetSetting("nosound", "1");
    m_game->SetupFileSystem(0);
    ASSERT_TRUE(m_game->InitGame());
    m_engine = FakeEngine::Current();
    ASSERT_NE(m_engine, nullptr);
  }
  kovo::SoundMgr& Sound() { return *kovo::SoundMgr::GetInstance(); }
  // The music sounds' play calls, by the sound they play.
  std::vector<std::string> MusicPlayed() {
    std::vector<std::string> played;
    for (const std::string& call : m_log.With("CreateEmitterFor")) played.push_back(call.substr(call.rfind(' ') + 1));
    return played;
  }

  SoundHooks m_hooks;
  FakeEngineLog m_log;
  FakeEngine* m_engine = nullptr;
  std::unique_ptr<Game> m_game;
  fs::path m_root;
  fs::path m_oldFolder;
};

TEST_F(SoundWiringTest, InitGameMakesTheSoundManagerAfterTheOtherManagers) {
  {
    LocalStore store;
    store.GetSettings().Set("MusicVolume", orlet::RecordDB::Value::MakeFloat(0.25f));
    store.GetSettings().Set("VoiceOverVolume", orlet::RecordDB::Value::MakeFloat(0.5f));
    ASSERT_TRUE(store.SaveSettings());
  }
  // The preload's time is working detail: told at the log's debug level.
  const int32_t shownLevel = kovo::log::GetShownLevel();
  kovo::log::SetShownLevel(kovo::log::kDebugLevel);
  testing::internal::CaptureStdout();
  Start();
  const std::string printed = testing::internal::GetCapturedStdout();
  kovo::log::SetShownLevel(shownLevel);
  EXPECT_EQ(g_madeBeforeSound, "text entities sprites trails ");
  ASSERT_NE(kovo::SoundMgr::GetInstance(), nullptr);
  // The pack came through the stream manager from the mounted data, its groups went to the engine.
  EXPECT_TRUE(m_engine->IsInitialized());
  EXPECT_EQ(Sound().GetSoundPack().GetSoundCount(), 5);
  EXPECT_EQ(m_engine->GetGroupIndex("voice"), 3);
  // Preloaded, and told how long it took.
  EXPECT_EQ(m_engine->DataCount(), 5);
  EXPECT_NE(printed.find("PRELOAD_SOUNDS : 0 ms\n"), std::string::npos) << printed;
  // The stored volumes, without fade; a volume never stored is full.
  EXPECT_EQ(m_log.With("SetGroupGain"), (std::vector<std::string>{"SetGroupGain music 0.25 0", "SetGroupGain sfx 1 0",
                                                                    "SetGroupGain voice 0.5 0"}));
  EXPECT_EQ(m_log.With("SetMasterGain").size(), 0u);
  m_game.reset();
  EXPECT_EQ(kovo::SoundMgr::GetInstance(), nullptr);
  EXPECT_EQ(m_log.enginesDestroyed, 1);
}

TEST_F(SoundWiringTest, NoSoundFadesTheMasterGainOut) {
  Start(true);
  EXPECT_EQ(m_log.With("SetMasterGain"), std::vector<std::string>{"SetMasterGain 0 1"});
  EXPECT_FLOAT_EQ(m_engine->GetMasterGain(), 0.0f);
}

TEST_F(SoundWiringTest, GamePauseFadesTheEffectsAndTheMusic) {
  Start();
  m_game->PlayMusic("m_theme", 0, true);
  Sound().PlaySound("hit", kovo::math::Vec3(), 0);
  m_log.calls.clear();
  m_game->SetGamePaused(1);
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"PauseGroup sfx 0.5", "PauseGroup music 0.5"}));
  EXPECT_FALSE(Sound().IsGroupPlaying("music"));
  EXPECT_FALSE(Sound().IsGroupPlaying("sfx"));
  Sound().SetAudioScale(0.0f);
  m_log.calls.clear();
  m_game->SetGamePaused(0);
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"ResumeGroup sfx 0.5", "ResumeGroup music 0.5"}));
  EXPECT_TRUE(Sound().IsGroupPlaying("music"));
  EXPECT_TRUE(Sound().IsGroupPlaying("sfx"));
  EXPECT_FLOAT_EQ(Sound().GetAudioScale(), 1.0f);
}

// Unpausing while a level from the editor waits to load keeps the race silent: the engines'
// group, the radio and the voices are paused at once instead of the effects and music resuming.
TEST_F(SoundWiringTest, UnpausingBeforeAnEditorLevelLoadSilencesTheRace) {
  Start();
  m_hooks.engineGroup = "sfx";
  m_game->SetGamePaused(1);
  m_game->RequestEditorLevelLoad();
  m_log.calls.clear();
  m_game->SetGamePaused(0);
  EXPECT_EQ(m_log.calls, (std::vector<std::string>{"PauseGroup sfx 0", "PauseGroup m_radio 0", "PauseGroup voice 0"}));
}

TEST_F(SoundWiringTest, TheUsersMusicStoppingInAPausedGameRestartsTheMusicOnResume) {
  Start();
  GameStateStack::Get().Push(std::make_shared<NamedState>(kStateGamePlay));
  ASSERT_EQ(m_game->PlayMusic("m_theme", 0, true), 0);
  EXPECT_EQ(m_game->GetCurrentMusic(), "m_theme");
  m_game->SetGamePaused(1);
  m_game->Pause();
  m_log.calls.clear();
  m_game->OnUserMusicStopped();
  EXPECT_FLOAT_EQ(Sound().GetAudioScale(), 0.0f);
  EXPECT_TRUE(MusicPlayed().empty());  // not while paused
  m_game->Resume();
  EXPECT_FLOAT_EQ(Sound().GetAudioScale(), 1.0f);
  EXPECT_EQ(MusicPlayed(), std::vector<std::string>{"0"});  // m_theme again
  const std::vector<std::string> plays = m_log.With("Play ");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].substr(plays[0].rfind(' ')), " 0.5");  // with the 500 ms fade
  EXPECT_EQ(m_log.With("SetLoop").size(), 1u);              // looping as the music asks
  m_log.calls.clear();
  m_game->Pause();
  m_game->Resume();
  EXPECT_TRUE(MusicPlayed().empty());  // once only
}

TEST_F(SoundWiringTest, TheMusicRestartFollowsTheStateThatExists) {
  struct Case {
    const char* why;
    std::vector<const char*> states;  // bottom to top
    std::vector<std::string> played;  // sound indices
  };
  const Case cases[] = {
      {"no gameplay or menu state: nothing", {}, {}},
      {"gameplay: the current music", {kStateGamePlay}, {"0"}},
      {"gameplay under the pause screen: nothing", {kStateGamePlay, kStatePause}, {}},
      {"the main menu: its own music", {kStateMainMenu}, {"2"}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameStateStack::Get().Clear();
    for (const char* name : c.states) GameStateStack::Get().Push(std::make_shared<NamedState>(name));
    m_game->PlayMusic("m_theme", 0, true);
    m_log.calls.clear();
    m_game->OnUserMusicStopped();  // not paused: plays again at once
    EXPECT_EQ(MusicPlayed(), c.played);
  }
}

TEST_F(SoundWiringTest, PlayMusicFallsBackToTheInGameMusic) {
  Start();
  struct Case {
    const char* name;
    std::string played;
  };
  const Case cases[] = {{"m_theme", "0"}, {"m_boss_missing", "1"}, {"m_ingame_missing", "1"}, {"other", "1"}};
  for (const Case& c : cases) {
    m_log.calls.clear();
    EXPECT_GE(m_game->PlayMusic(c.name, 0, true), 0) << c.name;
    EXPECT_EQ(MusicPlayed(), std::vector<std::string>{c.played}) << c.name;
    EXPECT_EQ(m_game->GetCurrentMusic(), c.name);
  }
}

// Slowing the game down starts the level's slow-motion sound at the player's car, once however
// often it slows further; back at normal speed the sound stops at once. A tutorial's pop-up or a
// level without a player's car plays nothing.
TEST_F(SoundWiringTest, SlowMotionPlaysItsSoundAtThePlayersCarUntilTheSpeedIsBack) {
  Start();
  m_hooks.slowMotionSound = "slowmo";
  m_hooks.carPosition = kovo::math::Vec3(3.0f, 4.0f, 5.0f);
  m_log.calls.clear();
  m_game->StartSlowMotion(0.3f, 0, -1);
  ASSERT_EQ(MusicPlayed(), std::vector<std::string>{"4"}) << "the slow-motion sound plays";
  ASSERT_EQ(m_log.With("SetPosition").size(), 1u);
  EXPECT_EQ(m_log.With("SetPosition")[0].substr(m_log.With("SetPosition")[0].find(' ', 12)), " 3 4 5");
  m_log.calls.clear();
  m_game->StartSlowMotion(0.2f, 0, -1);
  EXPECT_TRUE(MusicPlayed().empty()) << "still playing: not started twice";
  m_game->StartSlowMotion(1.0f, 0, -1);
  EXPECT_EQ(m_log.With("Stop ").size(), 1u) << "normal speed stops it";
  EXPECT_EQ(m_log.With("Stop ")[0].substr(m_log.With("Stop ")[0].rfind(' ')), " 0") << "at once";

  struct Case {
    const char* why;
    const char* sound;
    bool tutorialPopUp;
  };
  const Case cases[] = {{"no player's car", "", false}, {"a tutorial holds the screen", "slowmo", true}};
  for (const Case& c : cases) {
    m_hooks.slowMotionSound = c.sound;
    m_hooks.tutorialPopUp = c.tutorialPopUp;
    m_log.calls.clear();
    m_game->StartSlowMotion(0.3f, 0, -1);
    EXPECT_TRUE(MusicPlayed().empty()) << c.why;
    m_game->StartSlowMotion(1.0f, 0, -1);
  }
}

// The frame's listener is the camera manager's camera, in the pose it was given last; the fixed
// vectors only without a camera manager. It is written once, after the states' steps.
TEST_F(SoundWiringTest, TheFramesMoveTheListenerThroughTheHooks) {
  Start();
  const std::vector<std::string> fixed = {"SetListenerPosition 0 0 0", "SetListenerOrientation 0 -1 0 0 0 1"};
  m_log.calls.clear();
  g_nowMs += 40;
  m_game->Update();
  EXPECT_EQ(m_log.With("SetListener"), fixed) << "no camera manager: the fixed vectors";

  kovo::scene::Camera camera;
  kovo::CameraManager cameras(&camera);
  camera.Update();
  // Moved and turned after its last update: the listener must take the new pose.
  camera.SetPosition(kovo::math::Vec3(3.0f, -7.0f, 2.5f));
  camera.SetRotation(kovo::math::Quaternion::FromAxisAngle(kovo::math::Vec3(0.0f, 0.0f, 1.0f), 1.5707964f));
  kovo::scene::Camera expected(kovo::math::Vec3(3.0f, -7.0f, 2.5f), camera.GetRotation());
  expected.Update();
  char orientation[160];
  std::snprintf(orientation, sizeof orientation, "SetListenerOrientation %g %g %g %g %g %g", expected.GetForward().x,
                expected.GetForward().y, expected.GetForward().z, expected.GetUp().x, expected.GetUp().y,
                expected.GetUp().z);
  ASSERT_NE(orientation, fixed[1]);
  m_log.calls.clear();
  g_nowMs += 40;
  m_game->Update();
  EXPECT_EQ(m_log.With("SetListener"), (std::vector<std::string>{"SetListenerPosition 3 -7 2.5", orientation}));
  EXPECT_FALSE(camera.IsDirty());
}

// The settings' language loads its texts: the device's code through the text manager's table, a
// stored language over it, one stored with the earlier list still meaning the same language.
TEST_F(SoundWiringTest, TheLanguageLoadsItsTexts) {
  struct Case {
    const char* why;
    const char* device;
    int stored;  // -1: none
    bool marked;
    int language;
    const char* text;
  };
  const Case cases[] = {
      {"the device's French", "fr-CA", -1, false, kovo::TextMgr::kFrench, "Bonjour"},
      {"the device's traditional Chinese", "zh-Hant", -1, false, kovo::TextMgr::kTraditionalChinese, "zh-hant"},
      {"a stored German of the earlier list (2)", "fr", 2, false, kovo::TextMgr::kGerman, "Hallo"},
      {"a stored Spanish of the text manager's list (2)", "fr", 2, true, kovo::TextMgr::kSpanish, "Hola"},
  };
  const std::pair<const char*, const char*> tables[] = {
      {"fr", "Bonjour"}, {"de", "Hallo"}, {"es", "Hola"}, {"zh-hant", "zh-hant"}, {"en", "Hello"}};
  for (const auto& [code, text] : tables) {
    fs::create_directories(m_root / "bundle/data/text");
    kovo::testing::WriteTextTable(m_root / "bundle/data/text" / (std::string("texts_") + code),
                                  kovo::testing::TextTableBytes({{"STR_HELLO", text}}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    kovo::platform::SetLanguage(c.device);
    {
      LocalStore store;
      store.GetSettings().Clear();
      if (c.stored >= 0) store.GetSettings().Set(kStoredLanguageKey, orlet::RecordDB::Value::MakeInt(c.stored));
      if (c.marked) store.GetSettings().Set(kStoredLanguageTableKey, orlet::RecordDB::Value::MakeInt(kStoredLanguageTable));
      ASSERT_TRUE(store.SaveSettings());
    }
    Start();
    EXPECT_EQ(kovo::TextMgr::GetInstance()->GetLanguage(), c.language);
    EXPECT_EQ(m_game->GetSettingInt("language", -1), c.language);
    EXPECT_EQ(kovo::TextMgr::GetInstance()->GetText("STR_HELLO"), c.text);
    m_game.reset();
    kovo::stream::StreamMgr::DestroyInstance();
  }
  kovo::platform::SetLanguage(nullptr);
}

}  // namespace
