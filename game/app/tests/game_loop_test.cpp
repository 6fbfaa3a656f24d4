/*
 * Runs a whole game in the test process and checks what its frame loop, set-up and shutdown do. A
 * test calls Start, which builds and initialises a game on a made-up clock, then moves time with
 * Frame and looks at what the top state and the hooks recorded. TestHooks hands the game a
 * RecordingState in place of the loading state, so steps, draws and enters end up in plain fields.
 * The hooks must be installed before a game is made and stay until it is gone, since its shutdown
 * calls them too. Much of what is touched is process-wide, such as the hooks, the step length and
 * the mounts, so the fixture resets it after a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_random.h"
#include "engine/core/log.h"
#include "engine/core/net.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/ps/particle_random.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/video/driver.h"
#include "engine/video/tests/recording_fakes.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/memory_stream.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/sprite.h"
#include "data/writers/sprite_writer.h"
#include "engine/ext/text_mgr.h"
#include "engine/ext/trail_mgr.h"
#include "game/app/game.h"
#include "game/app/game_video.h"
#include "game/app/standard_game_hooks.h"
#include "game/profile/profile_save_files.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/savemanager/save_manager.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/tests/editor_message_writer.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "data/writers/orlet_file_writer.h"
#include "host/native_ui.h"
#include "host/system_info.h"
#include "engine/core/tests/log_lines.h"

namespace {

namespace fs = std::filesystem;

// The game's real time in milliseconds, moved by hand. It is a global because FakeNow, given to
// the game as a plain function, has no object to read it from.
uint64_t g_nowMs = 0;
uint64_t FakeNow() { return g_nowMs; }

// Records what the game gives the top state: one entry per step with the step time (ms) and the
// game clock seen then.
class RecordingState : public GameState {
 public:
  struct Step {
    uint32_t stepMs;
    uint64_t clockMs;
  };
  void Enter() override { ++enters; }
  void Exit() override { ++exits; }
  void UpdateState() override {
    // Start has registered the game with SetApplication, so this is the game under test.
    const kovo::Application* application = kovo::GetApplication();
    // The step time counts in thousandths of a millisecond: 20000 is recorded as 20, and a paused
    // step as 0.
    steps.push_back({application->GetStepTime().value / 1000, application->GetGameClockMs()});
  }
  void Draw() override { ++draws; }
  bool OnInput(const InputActionEvent& event) override {
    // The update action is left out of the count, so a test can compare inputs with the events it
    // sent.
    if (event.action != kGameInputUpdate) ++inputs;
    return true;
  }
  const char* GetName() const override { return name; }

  // Swapped by the resume test, since the top state's name decides what a resume shows. Just the
  // pointer is kept, so the text has to outlive the state.
  const char* name = "GS_Recording";
  std::vector<Step> steps;
  int enters = 0;
  int exits = 0;
  int draws = 0;
  int inputs = 0;
};

// Keeps the standard hooks and overrides those a test watches or steers: some append to a list,
// others answer from a public field that the test sets.
class TestHooks : public StandardGameHooks {
 public:
  // Gives the shared recording state whatever level is asked for, and keeps the request as text:
  // library, level and next state joined by spaces.
  GameStatePtr CreateLoadingState(const char* library, const char* level, int next) override {
    firstState = std::string(library) + " " + level + " " + std::to_string(next);
    return state;
  }
  void PurgeCaches() override {
    ++purges;
    // The standard purge still has to run, as the animation test checks that cached files really
    // are unloaded.
    StandardGameHooks::PurgeCaches();
  }
  bool OverlayOnInput(const InputActionEvent& event) override { return event.action != kGameInputUpdate && overlayTakes; }
  bool IsLoadingScreenShown() override { return loadingScreen; }
  void PauseAllSounds(int) override { log.push_back("PauseAll"); }
  // The entry tells whether the sound manager existed at the moment of the call, which a check
  // after InitGame could no longer tell.
  void CreateScoreKeeper() override {
    scoreKeepers.push_back(kovo::SoundMgr::GetInstance() != nullptr ? "after sound" : "before sound");
  }
  void CreateGarageScene() override { setupLog.push_back("GarageScene"); }
  // Notes whether the entity database still stands at this moment; the shutdown test needs the
  // garage to go first.
  void DestroyGarageScene() override {
    setupLog.push_back(orlet::Database::GetInstance() != nullptr ? "GarageGone before database" : "GarageGone after database");
  }
  void OnLanguageApplied(int language) override { setupLog.push_back("Language " + std::to_string(language)); }
  // Shares one log with PauseAllSounds and ShowMiniPausePopUp, so a test can check the order
  // across the three.
  bool SendHudMessage(const char* message) override {
    log.push_back(message);
    return true;
  }
  SequenceActivity GetSequenceActivity() override { return sequences; }
  void UpdateManagers(uint32_t ms) override { managerUpdates.push_back(ms); }
  void ShowMiniPausePopUp() override { log.push_back("MiniPausePopUp"); }
  // Without a gameplay state it returns false and leaves both outputs as they were, so a caller
  // must not rely on them then.
  bool GetGameplayProgress(int32_t* subState, uint32_t* framesDrawn) override {
    if (!inGameplay) return false;
    *subState = gameplaySubState;
    *framesDrawn = gameplayFrames;
    return true;
  }

  // Start replaces it for the game it makes, so the counts begin at zero again.
  std::shared_ptr<RecordingState> state = std::make_shared<RecordingState>();
  std::string firstState;
  std::vector<std::string> setupLog;
  std::vector<std::string> log;
  std::vector<std::string> scoreKeepers;
  std::vector<uint32_t> managerUpdates;
  int purges = 0;
  bool overlayTakes = false;
  bool loadingScreen = false;
  SequenceActivity sequences;
  bool inGameplay = false;
  int32_t gameplaySubState = 0;
  uint32_t gameplayFrames = 0;
};

int g_alerts = 0;
void CountAlert(const char*, const char*) { ++g_alerts; }

// Gives a test its own temporary folder and platform paths, and a game made on demand. No game
// exists until the test calls Start or makes one itself, because some tests check what happens
// before the data is mounted.
class GameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Also removed when the binary ends: the process's keychain stays beside the documents folder of
    // the first game made ("<documents>-keychain"), and the games after it write there.
    m_root = zkwebtools::testing::MakeTemporaryFolder("/tmp/game_loop_XXXXXX");
    ASSERT_FALSE(m_root.empty());
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle");
    // The bundle becomes the current folder, so relative paths such as data/ui_hi, written by the
    // tests and read by the game, lie in it.
    fs::current_path(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents").c_str());
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    // A fixed model keeps the quality settings independent of the machine; the UI quality test
    // sets others.
    kovo::platform::SetDeviceModel("x86_64");
    Game::SetHooks(&hooks);
  }
  void TearDown() override {
    // The game goes first: its shutdown still calls the hooks, so they can be taken out only
    // afterwards. The mounts and the step length outlive a game and would otherwise reach the next
    // test.
    game.reset();
    kovo::stream::StreamMgr::DestroyInstance();
    Game::SetHooks(nullptr);
    Game::SetStepMs(Game::kStartStepMs);
    kovo::platform::SetAlertHandler(nullptr);
    // The current folder lies inside m_root, so it is left before the delete below.
    fs::current_path(m_oldFolder);
    // The settings and tracking files are written behind the game: they land before the folder goes.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    fs::remove_all(m_root);
  }
  // editorAddress, editorPort: the editor link's address and port settings, none when null;
  // usualPort: the link's port without a setting (0: a free one).
  void Start(const char* editorAddress = nullptr, const char* editorPort = nullptr, uint32_t usualPort = 0) {
    // The old game has to be gone before the new one is built. Assigning the result of make_unique
    // alone would construct the second game while the first still lives.
    game.reset();
    hooks.state = std::make_shared<RecordingState>();
    // Not zero, so simulated times stand apart from the game clock, which begins at 0: after two
    // 20 ms steps the first reads 1040 and the second 40.
    g_nowMs = 1000;
    game = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), game.get(), kovo::String());
    // The port and address must be set before InitGame, which opens the editor link. Port 0 lets
    // the system choose a free one, so two test processes don't compete for the same port.
    game->SetEditorLinkPort(usualPort);
    if (editorAddress != nullptr) game->SetSetting(orlet::EditorLinkConstants::kAddressSetting, editorAddress);
    if (editorPort != nullptr) game->SetSetting(orlet::EditorLinkConstants::kPortSetting, editorPort);
    game->SetTimeSource(&FakeNow);
    // The clock moves by hand, so there is no real frame time to keep and nothing to wait for.
    game->SetPacing(false);
    // Mounts the data; without it InitGame returns false and has to be called again.
    game->SetupFileSystem(0);
    // An ASSERT needs a function that returns void, hence Start hands nothing back.
    ASSERT_TRUE(game->InitGame());
  }
  // One frame after ms of real time; the number of steps it ran.
  size_t Frame(uint64_t ms) {
    // The list covers the whole game so far, so the frame's own share is its growth during Update.
    const size_t before = hooks.state->steps.size();
    g_nowMs += ms;
    game->Update();
    return hooks.state->steps.size() - before;
  }
  // A relative path lands in the bundle, one that begins with m_root elsewhere in the test's
  // folder. Missing folders are made and an existing file is replaced.
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Reads through the game's mounts, so among files of the same name it returns the one that wins.
  // A name that no mount holds gives a marker text, which keeps it apart from an empty file.
  std::string ReadData(const char* name) {
    std::unique_ptr<kovo::stream::IStream> stream(game->GetDataPaths()->OpenFile(name));
    if (stream == nullptr) return "<none>";
    stream->Open();
    std::string text(stream->GetSize(), '\0');
    stream->Read(text.data(), static_cast<uint32_t>(text.size()));
    stream->Close();
    return text;
  }

  // Declared before the game and so destroyed after it, since members go in reverse order.
  TestHooks hooks;
  std::unique_ptr<Game> game;
  fs::path m_root;
  fs::path m_oldFolder;
};

// A single entry means a single call, and its text says that the sound manager was there already.
TEST_F(GameLoopTest, InitMakesTheScoreKeeperOnceTheSoundManagerExists) {
  Start();
  EXPECT_EQ(hooks.scoreKeepers, (std::vector<std::string>{"after sound"}));
}

// Traced from the start at 1000 with a first deadline of 1033. In the first row 45 ms give two
// steps and leave 5, so the game is simulated until 1045 - 5 = 1040. In the third, ten steps use
// 200 of 250 ms; the other 50 are given up, not carried, so the clock stands at 1250. In the last,
// the frame comes at 1020, before its deadline, and is credited the full 33 ms: one step, 13
// carried, 1020 again.
TEST_F(GameLoopTest, StepsPerFrameAndTheCarriedRemainder) {
  struct Case {
    const char* why;
    uint32_t baseMs;
    uint64_t elapsedMs;
    size_t steps;
    uint32_t frameGameMs;
    uint64_t simulatedUntil;  // after the frame
  };
  const Case cases[] = {
      {"two steps, 5 ms carried", 20, 45, 2, 40, 1040},
      {"intro steps, 8 ms carried", 36, 80, 2, 72, 1072},
      {"ten steps at most, the rest dropped", 20, 250, 10, 200, 1250},
      {"an early frame runs up to the old deadline only", 20, 20, 1, 20, 1020},
  };
  for (const Case& c : cases) {
    // The step length is static, so it is set before Start makes the game that uses it.
    Game::SetStepMs(c.baseMs);
    Start();
    EXPECT_EQ(Frame(c.elapsedMs), c.steps) << c.why;
    EXPECT_EQ(game->GetGameTimeThisFrame(), c.frameGameMs) << c.why;
    EXPECT_EQ(game->GetFrameClock().GetSimulatedUntilMs(), c.simulatedUntil) << c.why;
    // The game clock begins at 0 with the new game, so after one frame it equals that frame's game
    // time.
    EXPECT_EQ(game->GetGameClockMs(), c.frameGameMs) << c.why;
    for (const RecordingState::Step& step : hooks.state->steps) EXPECT_EQ(step.stepMs, c.baseMs) << c.why;
  }
}

// At 1045 two steps leave the game simulated until 1040. The next frame, at 1080, is measured from
// there: 40 ms, two steps. Without the carry its 35 ms would give one step and the clock would
// read 60.
TEST_F(GameLoopTest, CarriedTimeRunsInTheNextFrame) {
  Start();
  EXPECT_EQ(Frame(45), 2u);
  EXPECT_EQ(Frame(35), 2u) << "35 ms and the 5 carried";
  EXPECT_EQ(game->GetGameClockMs(), 80u);
}

TEST_F(GameLoopTest, PausedGameStepsWithZeroAndTheClockStands) {
  Start();
  Frame(40);
  const uint64_t clock = game->GetGameClockMs();
  game->SetGamePaused(1);
  EXPECT_EQ(Frame(40), 2u) << "the states still step";
  // Steps 0 and 1 belong to the frame before the pause.
  for (size_t i = 2; i < hooks.state->steps.size(); ++i) EXPECT_EQ(hooks.state->steps[i].stepMs, 0u);
  EXPECT_EQ(game->GetGameClockMs(), clock);
  game->SetGamePaused(0);
  Frame(40);
  // Just the 40 ms since the pause ended are added; the paused frame's time is not made up.
  EXPECT_EQ(game->GetGameClockMs(), clock + 40);
}

TEST_F(GameLoopTest, CamerasTimeTheirEffectsOnTheGamesClock) {
  Start();
  Frame(40);
  EXPECT_EQ(kovo::GetCameraGameClockMs(), game->GetGameClockMs());
  const uint64_t clock = kovo::GetCameraGameClockMs();
  game->SetGamePaused(1);
  Frame(40);
  EXPECT_EQ(kovo::GetCameraGameClockMs(), clock) << "the cameras' clock stands with the game's";
  game->SetGamePaused(0);
  Frame(40);
  EXPECT_EQ(kovo::GetCameraGameClockMs(), clock + 40);
  game.reset();
  EXPECT_EQ(kovo::GetCameraGameClockMs(), 0u) << "without a game the clock reads 0";
  // The camera clocks are process-wide, so they are cleared for the tests that follow.
  kovo::SetCameraClocks(nullptr, nullptr);
}

namespace {

// A still target for a camera's catch-up draw.
class StillTarget : public kovo::CameraTarget {
 public:
  // The target's values play no part in the result: the test reads just the catch-up's duration,
  // which comes from the random draw.
  kovo::math::Vec3 GetTargetPosition() const override { return {0.0f, -10.0f, 0.0f}; }
  kovo::math::Quaternion GetTargetRotation() const override { return {}; }
  kovo::math::Quaternion GetTargetHeading() const override { return {}; }
  float GetTargetSize() const override { return 1.0f; }
};

}  // namespace

TEST_F(GameLoopTest, ParticlesAndCamerasDrawOneSequenceSeededAtInit) {
  // InitGame seeds from the wall clock; the seed lies between the readings around it.
  const int64_t before = kovo::GetTimeMs();
  Start();
  const int64_t after = kovo::GetTimeMs();
  // Draws after the start-up, alternating between the particle code and a camera (whose
  // catch-up takes 300 + ((r >> 2) mod 50) ms of its draw r).
  const uint32_t particle1 = ps::ParticleRandom::Next31();
  // Nothing else may draw between the two particle draws and the camera's, as the three are looked
  // for as neighbours in one run.
  StillTarget target;
  const kovo::StaticCamera camera({}, 1.0f, &target, {}, 0, 0.0f);
  // The camera's draw is seen only through its duration, which lies from 300 to 349. A draw of 407
  // gives 407 >> 2 = 101, 101 mod 50 = 1, so 301.
  const int32_t catchUp = camera.GetTrackingWeight().duration;
  const uint32_t particle2 = ps::ParticleRandom::Next31();

  // The same run of a freshly seeded generator, for some seed in the window and a few draws made
  // during the start-up.
  constexpr int kMaxStartUpDraws = 64;
  bool found = false;
  // Both ends of the window are tried, since the seed may equal either reading. The search reseeds
  // the shared generator, so the draws under test had to be taken before it.
  for (int64_t time = before; time <= after && !found; ++time) {
    kovo::GameRandom::Seed(static_cast<uint32_t>(time));
    std::vector<uint32_t> run;
    // Three more draws than skips keep the look-ahead in range: the last skip, 63, reads up to
    // index 65 of 67.
    for (int i = 0; i < kMaxStartUpDraws + 3; ++i) run.push_back(kovo::GameRandom::Next31());
    for (int skip = 0; skip < kMaxStartUpDraws && !found; ++skip) {
      // The duration alone fits about one draw in fifty; the exact particle draws on either side
      // are what make a chance match unlikely.
      found = run[skip] == particle1 && static_cast<int32_t>(300 + (run[skip + 1] >> 2) % 50) == catchUp &&
              run[skip + 2] == particle2;
    }
  }
  EXPECT_TRUE(found) << "the particle and camera draws are not one sequence from the start-up seed";
}

TEST_F(GameLoopTest, TimeFactorScalesStepsOrElapsedTime) {
  Start();
  // With a transition of 0 the factor holds from the next frame on. Below 1 it shortens the steps:
  // 40 ms still give two, each of 20 * 0.5 = 10 ms, so slow motion does not lower the step rate.
  game->StartSlowMotion(0.5f, 0, 0);
  EXPECT_EQ(Frame(40), 2u) << "still one step per 20 ms of real time";
  EXPECT_EQ(hooks.state->steps.back().stepMs, 10u);
  // Above 1 it stretches the elapsed time instead: 40 * 2 = 80 ms give four steps of the usual 20
  // ms, so no step grows longer than normal.
  game->StartSlowMotion(2.0f, 0, 0);
  EXPECT_EQ(Frame(40), 4u);
  EXPECT_EQ(hooks.state->steps.back().stepMs, 20u);
}

TEST_F(GameLoopTest, SlowMotionReturnsAfterItsDuration) {
  Start();
  // The factor takes 200 ms to settle and is held for 1000 more, so the way back begins after 1200
  // ms. These are real milliseconds, not slowed ones: 36 frames reach 1188, the 37th reaches 1221,
  // and the seven after it add 231, more than the 200 the return takes.
  game->StartSlowMotion(0.3f, 200, 1000);
  for (int i = 0; i < 36; ++i) Frame(33);  // 1188 ms
  EXPECT_FLOAT_EQ(game->GetTimeFactor(), 0.3f);
  Frame(33);
  EXPECT_TRUE(game->IsTimeFactorMoving()) << "on its way back to 1 after 1200 ms";
  for (int i = 0; i < 7; ++i) Frame(33);
  EXPECT_FLOAT_EQ(game->GetTimeFactor(), 1.0f);
}

TEST_F(GameLoopTest, LoadingScreenAndOneStepPerFrameRunOneStep) {
  Start();
  hooks.loadingScreen = true;
  // 100 ms hold five steps of 20 ms, but under the loading screen one runs and the frame's game
  // time is a single step.
  EXPECT_EQ(Frame(100), 1u);
  EXPECT_EQ(game->GetGameTimeThisFrame(), 20u);
  hooks.loadingScreen = false;
  game->SetOneStepPerFrame(true);
  // The flag alone has the same effect now that the loading screen is gone.
  EXPECT_EQ(Frame(100), 1u);
}

TEST_F(GameLoopTest, FirstStateAndRenderingEachFrame) {
  Start();
  EXPECT_EQ(hooks.firstState, "garagelib.bliborlet qf_garage.borlet 1");
  // The graphics set-up applies the language (the content packs follow it) before it makes the garage.
  EXPECT_EQ(hooks.setupLog, (std::vector<std::string>{"Language 0", "GarageScene"}));
  // The state was entered during InitGame, before any frame.
  EXPECT_EQ(hooks.state->enters, 1);
  Frame(33);
  Frame(33);
  // One draw per frame, however many steps it ran: here one step in the first (33 ms, 13 carried)
  // and two in the second (46 ms).
  EXPECT_EQ(hooks.state->draws, 2);
  EXPECT_EQ(game->GetRenderCount(), 2u);
  EXPECT_STREQ(kovo::GetApplication()->GetSetting("version").c_str(), Game::kVersion);
}

TEST_F(GameLoopTest, PauseStopsRenderingAndResumeEntersAgain) {
  Start();
  Frame(33);
  game->Pause();
  EXPECT_EQ(hooks.state->exits, 1);
  const int draws = hooks.state->draws;
  EXPECT_EQ(Frame(40), 0u) << "no steps while not rendering";
  EXPECT_EQ(hooks.state->draws, draws);
  // If Resume did not restart the frame clock, these 5 seconds would fill the next frame up to its
  // limit of ten steps.
  g_nowMs += 5000;
  game->Resume();
  EXPECT_EQ(hooks.state->enters, 2);
  EXPECT_EQ(Frame(40), 2u) << "the time paused is not made up";
  // The order counts as well: the sounds stop before the HUD is told of the suspension.
  EXPECT_EQ(hooks.log, (std::vector<std::string>{"PauseAll", "OnSuspend", "OnResume"}));
}

TEST_F(GameLoopTest, SequencesAndTutorialsUpdateUnlessTheGameIsSuspended) {
  struct Case {
    const char* why;
    bool viewerPaused;
    bool suspended;
    std::vector<uint32_t> updates;
  };
  const Case cases[] = {
      {"running: the frame's game time", false, false, {40}},
      {"the viewer's pause keeps them going", true, false, {40}},
      {"suspended: no render, no update", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Start();
    Frame(33);
    kovo::GetApplication()->SetPaused(c.viewerPaused);
    if (c.suspended) game->Pause();
    // The first frame has already left an entry, which is not part of the check.
    hooks.managerUpdates.clear();
    // The first frame ran one step and left 13 of its 33 ms, so this one has 53 and runs two. The
    // managers are given those 2 * 20 = 40 ms of game time; the 13 left over are carried again.
    Frame(40);
    EXPECT_EQ(hooks.managerUpdates, c.updates);
    kovo::GetApplication()->SetPaused(false);
  }
}

// What a resume shows over the top state: the HUD's pause screen, the tutorials' mini pop-up or
// nothing, by the top state, the overlay, the race's progress and the sequences.
TEST_F(GameLoopTest, ResumeShowsThePauseScreenOrTheMiniPopUp) {
  struct Case {
    const char* why;
    const char* top;
    bool overlay;
    bool loadingScreen;
    bool inGameplay;
    int32_t subState;
    uint32_t framesDrawn;
    GameHooks::SequenceActivity sequences;
    const char* shown;  // null: nothing
  };
  // The rows come down to a few rules. The overlay has to be there, the loading screen must not,
  // and the third sequence flag (busy) keeps both screens away. Otherwise the first or second flag
  // turns the pause screen into the mini pop-up. A race, sub-state 2, needs more than five drawn
  // frames: six show the pause screen, five show nothing. Sub-state 1 gives the mini pop-up and 3
  // gives nothing.
  const Case cases[] = {
      {"over the pause state", kStatePause, true, false, false, 0, 0, {}, "ShowPause"},
      {"without the overlay", kStatePause, false, false, false, 0, 0, {}, nullptr},
      {"under the loading screen", kStatePause, true, true, false, 0, 0, {}, nullptr},
      {"a race in play, seen six frames", kStateGamePlay, true, false, true, 2, 6, {}, "ShowPause"},
      {"a race seen five frames", kStateGamePlay, true, false, true, 2, 5, {}, nullptr},
      {"the intro: the mini pop-up", kStateGamePlay, true, false, true, 1, 6, {}, "MiniPausePopUp"},
      {"the results", kStateGamePlay, true, false, true, 3, 60, {}, nullptr},
      {"no gameplay state behind the name", kStateGamePlay, true, false, false, 2, 60, {}, nullptr},
      {"a race with a sequence running", kStateGamePlay, true, false, true, 2, 60, {true, false, false},
       "MiniPausePopUp"},
      {"the pause state with a sequence running", kStatePause, true, false, false, 0, 0, {true, false, false},
       "MiniPausePopUp"},
      {"the pause menu locked", kStatePause, true, false, false, 0, 0, {false, true, false}, "MiniPausePopUp"},
      {"the sequences busy", kStateGamePlay, true, false, true, 2, 60, {true, false, true}, nullptr},
      {"busy over the pause state", kStatePause, true, false, false, 0, 0, {false, false, true}, nullptr},
      {"another state", "GS_MainMenu", true, false, false, 0, 0, {}, nullptr},
  };
  NativeUIBridge overlay;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Start();
    // Set after Start, which made a new state with the default name.
    hooks.state->name = c.top;
    hooks.log.clear();
    hooks.loadingScreen = c.loadingScreen;
    hooks.inGameplay = c.inGameplay;
    hooks.gameplaySubState = c.subState;
    hooks.gameplayFrames = c.framesDrawn;
    hooks.sequences = c.sequences;
    // The overlay is in place for the pause and the resume alone, and is taken out before the next
    // row replaces the game.
    FlashUIBridge::Set(c.overlay ? &overlay : nullptr);
    game->Pause();
    game->Resume();
    FlashUIBridge::Set(nullptr);
    // These three come in any case; what the resume shows, if anything, follows them.
    std::vector<std::string> expected{"PauseAll", "OnSuspend", "OnResume"};
    if (c.shown != nullptr) expected.push_back(c.shown);
    EXPECT_EQ(hooks.log, expected);
  }
}

TEST_F(GameLoopTest, MemoryWarningPurgesOnceOnTheNextUpdate) {
  Start();
  // The warning just leaves a request. The next Update carries it out and drops it, so the twenty
  // frames after that purge nothing more.
  game->OnMemoryWarning();
  EXPECT_EQ(hooks.purges, 0);
  Frame(33);
  EXPECT_EQ(hooks.purges, 1);
  for (int i = 0; i < 20; ++i) Frame(33);
  EXPECT_EQ(hooks.purges, 1);
}

TEST_F(GameLoopTest, MemoryWarningUnloadsEveryCachedAnimationOnce) {
  Start();
  kovo::anim::test::AnimDesc desc;
  desc.nodeTracks.resize(1);
  desc.nodeTracks[0].name = "lid";
  desc.nodeTracks[0].position.times = {0, 10};
  desc.nodeTracks[0].position.values = {{0, 0, 0}, {1, 0, 0}};
  const std::vector<uint8_t> bytes = kovo::anim::test::WriteAnimationFile(desc).bytes;
  Write(m_root / "anims" / "lid.anim", std::string(bytes.begin(), bytes.end()));
  // A second file shows that the purge goes through the cache and not just to the animation used
  // last.
  Write(m_root / "anims" / "hood.anim", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(kovo::stream::StreamMgr::GetInstance().Mount((m_root / "anims").c_str(), ""));
  kovo::anim::AnimationMgr& animations = kovo::anim::AnimationMgr::GetInstance();
  kovo::anim::Animation* lid = animations.Get("lid.anim");
  kovo::anim::Animation* hood = animations.Get("hood.anim");
  ASSERT_NE(lid, nullptr);
  ASSERT_NE(hood, nullptr);
  Frame(33);
  EXPECT_TRUE(lid->IsLoaded());  // no warning: nothing purged

  game->OnMemoryWarning();
  EXPECT_TRUE(lid->IsLoaded());
  Frame(33);
  // Unloading empties the animation but keeps the object, so the pointers held here stay valid and
  // a later use can load it again.
  EXPECT_FALSE(lid->IsLoaded());
  EXPECT_FALSE(hood->IsLoaded());
  kovo::math::Vec3 position;
  lid->SamplePosition(&position, 0, 40);  // used again: reloaded
  for (int i = 0; i < 20; ++i) Frame(33);
  EXPECT_TRUE(lid->IsLoaded());
  // Generation 2 stands for the first load and one reload; another purge in the twenty frames
  // would have left the animation unloaded.
  EXPECT_EQ(lid->GetNodeTrackGeneration(), 2u);
  // The look-up ignores case and still finds the same object.
  EXPECT_EQ(animations.Get("LID.anim"), lid);
  kovo::anim::AnimationMgr::Destroy();
}

TEST_F(GameLoopTest, InitSetsUpTheModelLayerAndShutdownEndsIt) {
  // A value that differs from the expected 80, so the check below proves that InitGame sets the
  // threshold rather than finding it there.
  kovo::scene::Model::SetDefaultLodThreshold(1, 140.0f);
  Start();
  const float expected[4] = {80.0f, 70.0f, 50.0f, 20.0f};
  // Levels count from 1, the array from 0.
  for (int32_t level = 1; level <= 4; ++level) {
    EXPECT_EQ(kovo::scene::Model::GetDefaultLodThreshold(level), expected[level - 1]) << level;
  }
  ASSERT_TRUE(kovo::scene::ModelMgr::HasInstance());
  const int32_t* settings = kovo::scene::ModelMgr::GetInstance().GetCacheSettings();
  EXPECT_EQ(settings[0], 0);
  EXPECT_EQ(settings[1], 1000);
  EXPECT_EQ(settings[2], 0);

  // Models come through the manager by file name and take the game's thresholds.
  const std::vector<uint8_t> bytes =
      kovo::scene::test::WriteModelFile(kovo::scene::test::OneMeshModel({kovo::scene::test::SubMeshDesc()})).bytes;
  Write(m_root / "models" / "box.pig", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(kovo::stream::StreamMgr::GetInstance().Mount((m_root / "models").c_str(), ""));
  kovo::scene::Model* model = kovo::scene::ModelMgr::GetInstance().Create("box.pig");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetLodThreshold(2), 70.0f);

  // A scene camera pushed on the driver is copied through the installed filler.
  kovo::scene::Camera camera(kovo::math::Vec3(1, 2, 3));
  camera.SetFarPlane(321.0f);
  {
    // The game runs here without a driver: the engine's own driver base class, as a recorder.
    kovo::video::testing::RecordingDriver recorder;
    kovo::video::Driver* driver = &recorder;
    // The count before the push is also the index of the new snapshot.
    const uint32_t before = driver->GetCameraCount();
    driver->PushCamera(&camera);
    ASSERT_EQ(driver->GetCameraCount(), before + 1);
    const kovo::video::CameraSnapshot& snapshot = driver->GetCameraSnapshot(before);
    EXPECT_EQ(snapshot.farPlane, 321.0f);
    EXPECT_EQ(snapshot.position[2], 3.0f);
  }

  game.reset();  // shuts down
  EXPECT_FALSE(kovo::scene::ModelMgr::HasInstance());
}

TEST_F(GameLoopTest, InputTakenByTheOverlayNeverReachesTheState) {
  Start();
  InputActionEvent event;
  event.action = kGameInputNitro;
  EXPECT_TRUE(game->OnInputEvent(event));
  EXPECT_EQ(hooks.state->inputs, 1);
  hooks.overlayTakes = true;
  // The result is true whether the state or the overlay took the event, so the state's own count
  // has to tell the two apart.
  EXPECT_TRUE(game->OnInputEvent(event));
  EXPECT_EQ(hooks.state->inputs, 1);
}

TEST_F(GameLoopTest, WithoutMountsInitWaitsAndTheAlertShowsOnce) {
  kovo::platform::SetAlertHandler(&CountAlert);
  g_alerts = 0;
  // Made by hand because Start would mount the data.
  game = std::make_unique<Game>();
  EXPECT_FALSE(game->InitGame());
  game->Update();
  game->Update();
  EXPECT_FALSE(game->InitGame());
  // One alert covers two failed InitGame calls and two Updates.
  EXPECT_EQ(g_alerts, 1);
  game->SetupFileSystem(0);
  EXPECT_TRUE(game->InitGame()) << "tried again, it succeeds";
}

std::string g_alertText;
// The text is copied, so the check does not depend on how long the caller's buffer lives; null is
// kept as empty text.
void KeepAlertText(const char*, const char* message) { g_alertText = message != nullptr ? message : ""; }

// Before the data is mounted no language is applied: the storage alert speaks the device's.
TEST_F(GameLoopTest, TheStorageAlertSpeaksTheDevicesLanguage) {
  struct Case {
    const char* code;
    const char* text;
  } cases[] = {
      {"en", "Free up some space and try again."},
      {"fr", "Merci de libérer de l'espace et de réessayer."},
      {"de", "Mache Speicherplatz frei und versuche es erneut."},
      {"xx", "Free up some space and try again."},
  };
  kovo::platform::SetAlertHandler(&KeepAlertText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    kovo::platform::SetLanguage(c.code);
    g_alertText.clear();
    game = std::make_unique<Game>();
    // An Update without mounts is enough to raise the alert; InitGame is not called here.
    game->Update();
    EXPECT_EQ(g_alertText, c.text);
    game.reset();
  }
  kovo::platform::SetLanguage(nullptr);
}

TEST_F(GameLoopTest, UiQualityChoosesTheUiFolders) {
  Write("data/ui_hi/panel.tga", "ui_hi");
  Write("data/ui_med/panel.tga", "ui_med");
  // Files that exist in one folder alone show whether the other is mounted as well. The names both
  // folders share could show only which one wins.
  Write("data/ui_hi/only_hi.tga", "ui_hi");
  Write("data/ui_med/only_med.tga", "ui_med");
  Write("data/ui/textures_hi_ios/icon.tga", "textures_hi");
  Write("data/ui/textures_med_ios/icon.tga", "textures_med");
  struct Case {
    const char* model;
    int32_t uiQuality;
    const char* panel;  // the file both UI folders hold
    const char* icon;   // the file both UI texture folders hold
    const char* onlyHi;
    const char* onlyMed;
  };
  // Low and medium quality both use the medium folders; high alone uses the high ones.
  const Case cases[] = {
      {"iPhone1,1", PerformanceSettings::kUiLow, "ui_med", "textures_med", "<none>", "ui_med"},
      {"iPhone3,1", PerformanceSettings::kUiMedium, "ui_med", "textures_med", "<none>", "ui_med"},
      {"iPhone5,1", PerformanceSettings::kUiHigh, "ui_hi", "textures_hi", "ui_hi", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    kovo::platform::SetDeviceModel(c.model);
    game.reset();
    // The mounts outlive the game, so without this the folders chosen for the last model would
    // still answer.
    kovo::stream::StreamMgr::DestroyInstance();
    Start();
    ASSERT_EQ(game->GetPerformanceSettings().uiQuality, c.uiQuality);
    EXPECT_EQ(ReadData("panel.tga"), c.panel);
    EXPECT_EQ(ReadData("icon.tga"), c.icon);
    EXPECT_EQ(ReadData("only_hi.tga"), c.onlyHi) << "only one UI folder is mounted";
    EXPECT_EQ(ReadData("only_med.tga"), c.onlyMed) << "only one UI folder is mounted";
  }
}

TEST_F(GameLoopTest, FrontFoldersWinAndTheUnpackMarkerIsWrittenOnlyWhenAsked) {
  Write("data/sounds/clash.txt", "sounds");
  Write("data/levels/clash.txt", "levels");
  Write(m_root / "caches/data/textures_ios/road.tga", "unpacked");
  Write("data/textures_ios/road.tga", "bundle");
  Start();
  // Both folders hold this name, and the sounds folder comes before the levels in the search.
  EXPECT_EQ(ReadData("clash.txt"), "sounds");
  const std::string marker = Game::GetUnpackMarkerPath();
  EXPECT_FALSE(fs::exists(marker)) << "starting does not vouch for an unpack";
  // The unpacked file is there, but without the marker the bundle's copy is read, so an unfinished
  // unpack is not used.
  EXPECT_EQ(ReadData("road.tga"), "bundle");

  ASSERT_TRUE(game->OnDataUnpacked());
  EXPECT_TRUE(fs::exists(marker));
  // The marker's presence is the whole message; it has no content.
  EXPECT_EQ(fs::file_size(marker), 0u);
  game.reset();
  // The folders are chosen while mounting, so the mounts have to be built again for the marker to
  // count.
  kovo::stream::StreamMgr::DestroyInstance();
  Start();
  EXPECT_EQ(ReadData("road.tga"), "unpacked");

  game->OnDataCorrupted();
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(GameLoopTest, InitMakesTheEntityDatabaseAndShutdownDeletesItAndTheCaches) {
  Start();
  orlet::Database* database = game->GetEntityDatabase();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(orlet::Database::GetInstance(), database);

  using namespace orlet::test;
  LibraryFileWriter lib;
  // The level's entity is of this class, which is why the library is loaded before the level.
  lib.AddClass("Prop", 0, {});
  std::string libraryBytes = lib.Bytes();
  std::string levelBytes = DocumentWriter("qf_track", FolderWriter("Top").AddEntity("Prop", EntityWriter("crate"))).Bytes();
  kovo::stream::MemoryStream library(libraryBytes.data(), static_cast<uint32_t>(libraryBytes.size()));
  kovo::stream::MemoryStream level(levelBytes.data(), static_cast<uint32_t>(levelBytes.size()));
  ASSERT_TRUE(database->LoadLibraries(&library, nullptr, "libraries.bliborlet"));
  ASSERT_TRUE(database->LoadLevel(&level, nullptr, "qf_track.borlet"));
  EXPECT_NE(database->FindEntityByName("crate"), nullptr);

  // The engine's caches go with the game: the animation cache and the model cache.
  kovo::anim::AnimationMgr::GetInstance().Get(kovo::String("missing.anim"));
  // Both caches exist from here on, so their absence after Shutdown means that they were deleted.
  kovo::scene::ModelMgr::GetInstance();

  // Drops the start-up's entries, so the list holds what Shutdown adds.
  hooks.setupLog.clear();
  game->Shutdown();
  EXPECT_EQ(game->GetEntityDatabase(), nullptr);
  EXPECT_EQ(orlet::Database::GetInstance(), nullptr);
  EXPECT_FALSE(kovo::anim::AnimationMgr::HasInstance());
  EXPECT_FALSE(kovo::scene::ModelMgr::HasInstance());
  EXPECT_EQ(hooks.setupLog, std::vector<std::string>{"GarageGone before database"}) << "the garage's cars live in the database";
}

// The names of the process's threads of the online client: its own thread, its queued calls'
// workers and the transfer library's update thread.
std::vector<std::string> OnlineClientThreads() {
  std::vector<std::string> names;
  // Linux lists a process's threads here, one folder for each, with the thread's name in comm.
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // Linux cuts thread names to 15 characters, so a longer name could not be compared whole.
    if (name.rfind("Ostrum", 0) == 0 || name.rfind("ZkWebTools", 0) == 0 || name.rfind("Thread from", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// The game's end gives back the save manager's use of the online client, and the client the
// manager started goes with its threads when nothing else uses it.
TEST_F(GameLoopTest, ShutdownEndsTheOnlineClientTheSaveManagerStarted) {
  Start();
  // Without this check the threads found below might belong to a client that something else
  // started.
  ASSERT_FALSE(ostrum::Ostrum::IsInitialized());
  savemanager::SaveManager::GetInstance()->Initialize(kovo::profile::kSaveClientIdentifier);
  EXPECT_FALSE(OnlineClientThreads().empty());
  game->Shutdown();
  // Compared with an empty list instead of tested for emptiness, so a failure prints the names of
  // the threads left.
  EXPECT_EQ(OnlineClientThreads(), std::vector<std::string>{});
}

// The editor link: InitGame listens on the loopback address (or the one the setting names),
// OnBackground closes it.
TEST_F(GameLoopTest, EditorLinkListensWhereItsSettingSaysUntilTheGameGoesToTheBackground) {
  struct Case {
    const char* why;
    const char* setting;
    const char* reachable;
    const char* unreachable;
  };
  // Both addresses are loopback ones, which Linux answers without any set-up. A listener on all
  // addresses would accept the second as well, so its refusal shows that just the named one is
  // bound.
  const Case cases[] = {
      {"no setting: loopback only", nullptr, "127.0.0.1", "127.0.0.2"},
      {"the setting names another address", "127.0.0.2", "127.0.0.2", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    Start(c.setting);
    orlet::Database* database = orlet::Database::GetInstance();
    ASSERT_NE(database, nullptr) << c.why;
    ASSERT_TRUE(database->IsEditorLinkListening()) << c.why;
    const uint32_t port = database->GetEditorLinkPort();
    kovo::net::TcpListener connector;
    EXPECT_NE(connector.Connect(c.reachable, port), nullptr) << c.why;
    EXPECT_EQ(connector.Connect(c.unreachable, port), nullptr) << c.why;
    game->OnBackground();
    EXPECT_FALSE(database->IsEditorLinkListening()) << c.why;
    // The same connection worked before OnBackground, so the refusal now comes from the closed
    // link.
    EXPECT_EQ(connector.Connect(c.reachable, port), nullptr) << c.why;
    game->Shutdown();
  }
}

// The editor link listens on the port its setting names; a port another program holds leaves the
// game without the link, said once at the default level when the setting asked for that port
// (its usual port held, as by a second game, is only a debug line), and a setting that is no port
// is said and the usual port used.
TEST_F(GameLoopTest, EditorLinkListensOnItsPortSettingAndSaysOnceWhenItCannot) {
  using Lines = kovo::testing::LogLines;
  // A sink joins every channel, the warnings' among them.
  kovo::log::Init(nullptr);
  kovo::net::TcpListener held;
  // Port 0 asks the system for a free port, and this listener then holds it for the whole test.
  ASSERT_TRUE(held.Listen(0));
  const std::string heldPort = std::to_string(held.GetBoundPort());
  uint32_t freePort = 0;
  {
    kovo::net::TcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    // The probe closes at the end of the block, which leaves its port free for the game to take.
    freePort = probe.GetBoundPort();
  }
  struct Case {
    const char* why;
    std::string setting;  // empty: none, the usual port (here the held one)
    bool listens;
    uint32_t port;  // 0: any
    const char* said;
  };
  // 70000 lies above 65535, the highest TCP port, so the setting is passed over. The usual port is
  // 0 in that row, a free one, and the link still listens.
  const Case cases[] = {
      {"a free port", std::to_string(freePort), true, freePort, nullptr},
      {"a port another program holds", heldPort, false, 0, "the editor link cannot listen on 127.0.0.1:"},
      {"the usual port held, no setting", "", false, 0, nullptr},
      {"no port", "70000", true, 0, "the setting editor_link_port=70000 is no port"},
  };
  for (const Case& c : cases) {
    // A new collector for the row, so a count of 1 means once during this game.
    Lines lines;
    Start(nullptr, c.setting.empty() ? nullptr : c.setting.c_str(),
          c.setting.empty() ? static_cast<uint32_t>(held.GetBoundPort()) : 0);
    orlet::Database* database = orlet::Database::GetInstance();
    ASSERT_NE(database, nullptr) << c.why;
    EXPECT_EQ(database->IsEditorLinkListening(), c.listens) << c.why;
    if (c.port != 0) {
      EXPECT_EQ(database->GetEditorLinkPort(), c.port) << c.why;
    }
    if (c.said != nullptr) {
      EXPECT_EQ(lines.Count(c.said), 1u) << c.why << ": " << lines.text;
    } else {
      EXPECT_EQ(lines.Count("editor link cannot listen") + lines.Count("is no port"), 0u) << c.why << ": " << lines.text;
    }
    game->Shutdown();
  }
}

// The shell's window video that notes each Finish with the number of states then on the stack.
class FinishRecordingVideo : public ShellWindowVideo {
 public:
  void Finish() override {
    // Noted before the base class does its work, while the stack is still as the caller left it.
    finishes.push_back(GameStateStack::Get().Size());
    ShellWindowVideo::Finish();
  }
  std::vector<size_t> finishes;
};

// Without an editor a level-load request loads the level the world came from again: the driver
// finishes its work while the old states still stand, then they go and the loading state for the
// same library, level and next state is the only one; a mission being played starts again.
TEST_F(GameLoopTest, WithoutAnEditorALevelLoadRequestReloadsTheCurrentLevel) {
  FinishRecordingVideo video;
  Game::SetVideo(&video);
  Start();
  GameStateStack& stack = GameStateStack::Get();
  stack.Clear();
  stack.Push(std::make_shared<RecordingState>());
  // Two states, so the size noted by Finish (2) can't be confused with the single state that
  // stands at the end.
  stack.Push(std::make_shared<RecordingState>());
  game->SetCurrentLevelName("libraries.bliborlet", "qf_track.borlet", 2);
  hooks.firstState.clear();
  // The start-up may finish work too; only what the reload does is checked.
  video.finishes.clear();
  game->RequestEditorLevelLoad();
  Frame(33);
  EXPECT_FALSE(game->IsEditorLevelLoadRequested());
  EXPECT_EQ(hooks.firstState, "libraries.bliborlet qf_track.borlet 2");
  ASSERT_EQ(stack.Size(), 1u);
  EXPECT_EQ(stack.Top(), hooks.state.get());
  EXPECT_EQ(video.finishes, std::vector<size_t>{2u}) << "the driver finished before the two states went";
  // The video is local to this test and would be gone before TearDown ends the game, so the game
  // is ended first and the pointer cleared after it.
  game.reset();
  Game::SetVideo(nullptr);
}

// An editor level-load request lapses in UpdateStates unless a level fetched from the editor
// waits; the load that takes the level ends it.
TEST_F(GameLoopTest, EditorLevelLoadRequestStandsWhileItsFetchedLevelWaits) {
  Start();
  orlet::Database* database = game->GetEntityDatabase();
  ASSERT_NE(database, nullptr);
  game->RequestEditorLevelLoad();
  Frame(33);
  EXPECT_FALSE(game->IsEditorLevelLoadRequested()) << "nothing was fetched: the request lapses";

  // The editor connects to the game's link and answers the fetch on that connection.
  using namespace orlet::test;
  LibraryFileWriter lib;
  lib.AddClass("Prop", 0, {});
  const std::string levelBytes =
      DocumentWriter("qf_remote", FolderWriter("Top").AddEntity("Prop", EntityWriter("beacon"))).Bytes();
  const std::string reply =
      FetchReplyWriter().Companion("props.bliborlet", lib.Bytes()).Level("qf_remote.borlet", levelBytes).Bytes();
  kovo::net::TcpListener connector;
  std::unique_ptr<kovo::net::TcpConnection> editor = connector.Connect("127.0.0.1", database->GetEditorLinkPort());
  ASSERT_NE(editor, nullptr);
  // The link takes the connection inside Update, so the test polls it: up to 2000 tries, half a
  // millisecond apart, or about a second of waiting.
  for (int frame = 0; frame < 2000 && !database->IsEditorLinkConnected(); ++frame) {
    database->Update(0);
    if (!database->IsEditorLinkConnected()) usleep(500);
  }
  ASSERT_TRUE(database->IsEditorLinkConnected());
  // The fetch holds up the calling thread until the answer comes, so the editor's side needs a
  // thread of its own.
  std::thread answer([&] {
    uint8_t request[8];
    // The reply goes out once the whole 8-byte request has come. Both calls have a limit of 5
    // seconds, so the join below comes to an end even without a request.
    if (editor->Receive(request, sizeof(request), 5.0f) == sizeof(request)) {
      editor->Send(reply.data(), reply.size(), 5.0f);
    }
  });
  auto fetched = std::make_unique<Game::EditorLevel>();
  fetched->name = database->FetchRemoteLevel("", fetched->files, fetched->level);
  // Joined before the first ASSERT that follows: a failed one leaves the function, and destroying
  // a thread that was not joined ends the program.
  answer.join();
  ASSERT_EQ(fetched->name, "qf_remote.borlet");
  ASSERT_NE(fetched->level, nullptr);

  game->RequestEditorLevelLoad();
  game->SetFetchedEditorLevel(std::move(fetched));
  Frame(33);
  Frame(33);
  // With nothing fetched, one frame was enough to end the request; two have passed here.
  EXPECT_TRUE(game->IsEditorLevelLoadRequested()) << "the fetched level still waits";
  // The level and its files change owner here, so a second call finds nothing. The request ends at
  // once, without waiting for a frame.
  std::unique_ptr<Game::EditorLevel> taken = game->TakeFetchedEditorLevel();
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(game->IsEditorLevelLoadRequested()) << "the load was handed on";
  EXPECT_EQ(game->TakeFetchedEditorLevel(), nullptr);
  Frame(33);
  EXPECT_FALSE(game->IsEditorLevelLoadRequested());

  // The handed-on level loads from memory.
  ASSERT_TRUE(database->LoadLibraries(taken->files.at(kovo::String("props.bliborlet")).get(), nullptr, "props"));
  ASSERT_TRUE(database->LoadLevel(taken->level.get(), nullptr, "qf_remote.borlet"));
  EXPECT_NE(database->FindEntityByName("beacon"), nullptr);
}

}  // namespace

namespace {

// The first frame's initialisation makes the text, sprite and trail managers, and the game's
// destruction removes them.
TEST_F(GameLoopTest, InitGameMakesTheMediaManagers) {
  Start();
  ASSERT_NE(kovo::TextMgr::GetInstance(), nullptr);
  ASSERT_NE(kovo::SpriteMgr::GetInstance(), nullptr);
  ASSERT_NE(kovo::TrailMgr::GetInstance(), nullptr);
  // No graphics configuration has given the sprites a source yet.
  EXPECT_EQ(kovo::SpriteMgr::GetInstance()->GetSprite(kovo::String("flare")), nullptr);
  EXPECT_NE(kovo::TrailMgr::GetInstance()->AllocTrail(), nullptr);
  // A key that has no text comes back with an exclamation mark in front.
  EXPECT_EQ(kovo::TextMgr::GetInstance()->GetText(kovo::String("STR_NONE")), "!STR_NONE");
  game.reset();
  EXPECT_EQ(kovo::TextMgr::GetInstance(), nullptr);
  EXPECT_EQ(kovo::SpriteMgr::GetInstance(), nullptr);
  EXPECT_EQ(kovo::TrailMgr::GetInstance(), nullptr);
}

}  // namespace

TEST_F(GameLoopTest, EachFramePublishesTheSpriteAndTrailPagesThenClearsThePainterDispatches) {
  Start();
  kovo::SpriteMgr* sprites = kovo::SpriteMgr::GetInstance();
  kovo::TrailMgr* trails = kovo::TrailMgr::GetInstance();
  ASSERT_NE(sprites, nullptr);
  ASSERT_NE(trails, nullptr);
  // Subscribed before the frame, since it is the frame that fills the pages.
  sprites->GetStatPage().SetSubscribed(true);
  trails->GetStatPage().SetSubscribed(true);

  // One module drawn through a painter counts one dispatch.
  Write(m_root / "sprites" / "s.bsprite", kovo::testing::WriteSpriteFile(kovo::testing::SampleSprite()));
  auto source = kovo::stream::CreateStreamFactory(kovo::String((m_root / "sprites").c_str()), kovo::String("*"));
  std::unique_ptr<kovo::Sprite> sprite = kovo::Sprite::Create(*source, kovo::String("s"));
  ASSERT_NE(sprite, nullptr);
  sprite->AddPage(std::make_shared<kovo::video::testing::NamedTexture>(kovo::String("page")));
  {
    // The painter ends with this block, before the count is read and before the frame runs.
    kovo::video::Painter painter(5000, 4, 4);
    sprite->DrawFrame(painter, 0, kovo::SpriteTransform());
  }
  ASSERT_GT(kovo::SpriteMgr::GetPainterDispatches(), 0u);

  Frame(40);
  auto text = [](const kovo::StatPage& page) {
    // The page is a block of bytes with a size and need not end in a zero, so the length is passed
    // along.
    return std::string(reinterpret_cast<const char*>(page.GetData().GetData()), page.GetData().GetSize());
  };
  EXPECT_NE(text(sprites->GetStatPage()).find("PainterDisp"), std::string::npos);
  EXPECT_NE(text(trails->GetStatPage()).find("Dips"), std::string::npos);
  // The counter is static and adds up across draws; without the clearing a later page would
  // include the draws of earlier frames.
  EXPECT_EQ(kovo::SpriteMgr::GetPainterDispatches(), 0u) << "cleared after the pages";
}
