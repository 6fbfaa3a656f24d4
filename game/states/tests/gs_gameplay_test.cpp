#include "game/states/gs_gameplay.h"
#include "game/states/thirty_frame.h"
#include "game/cars/tests/car_model_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <lua.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/game.h"
#include "game/app/performance_settings.h"
#include "game/app/debug_settings.h"
#include "game/app/local_store.h"
#include "engine/stream/memory_stream.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/nitro_effects.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/scene/camera.h"
#include "game/level/background_chunk.h"
#include "game/level/camera_director.h"
#include "game/level/car_camera.h"
#include "game/level/camera_entity.h"
#include "game/online/online_game_config.h"
#include "game/race/physics_chase_world.h"
#include "game/race/police_chase.h"
#include "game/race/race_session.h"
#include "game/race/main_hud.h"
#include "game/race/tests/chase_fakes.h"
#include "libs/flinta/tests/recording_movie.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/movie.h"
#include "data/game_data.h"
#include "game/missions/sequence_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/states/tutorial_links.h"
#include "data/writers/orlet_file_writer.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/scene/scene_mgr.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/shader_parameter.h"
#include "game/level/deco.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/level/track_chunk.h"
#include "game/level/tests/level_fakes.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/render_records_writer.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/orlet/tests/temp_folder.h"
#include "libs/wux1.1/src/wux.h"
#include "engine/ext/sound_mgr.h"
#include "game/missions/script_component.h"

namespace kovo::states {
namespace {

using cars::test::FakeTrack;
using cars::test::TestCar;

// A state that records being entered, standing in for the garage's loading state.
class MarkerState : public GameState {
 public:
  explicit MarkerState(std::vector<std::string>* log) : log_(log) {}
  void Enter() override { log_->push_back("loading entered"); }
  void Exit() override {}
  void UpdateState() override {}
  void Draw() override {}
  const char* GetName() const override { return kStateLoading; }

 private:
  std::vector<std::string>* log_;
};

// The neighbours as calls in order, with a clock the test moves.
class RecordingServices : public RunningGameplayServices {
 public:
  uint64_t NowMs() override { return now; }
  void HudSetVisible(bool visible) override { log.push_back(visible ? "hud visible" : "hud hidden"); }
  void HudShowBoostIntro(bool withBoost) override { log.push_back(withBoost ? "boost intro on" : "boost intro off"); }
  void HudStartQte() override { log.push_back("StartQTE start_qte"); }
  void HudUpdateProgress(float) override { ++progressCalls; }
  void HudStartFinishAnimation(const char* kind, const char* text) override {
    log.push_back(std::string("StartFinishAnimation ") + kind + " " + text);
  }
  void HudSetPreRaceCutScene(bool on) override {
    log.push_back(on ? "cut scene on" : "cut scene off");
    hudSequence.push_back(on ? "cut scene on" : "cut scene off");
  }
  void HudAdvance(uint32_t ms) override {
    ++hudAdvances;
    hudSequence.push_back("advance " + std::to_string(ms));
  }
  void HudRenew() override { log.push_back("hud renewed"); }
  void TrackLoadingTime(int32_t id, bool start) override {
    RunningGameplayServices::TrackLoadingTime(id, start);
    log.push_back("loading timer " + std::to_string(id) + (start ? " start" : " end"));
  }
  bool HasQuest() override { return quest; }
  void FailQuest() override {
    RunningGameplayServices::FailQuest();
    log.push_back("quest failed");
  }
  void CompleteQuest() override {
    RunningGameplayServices::CompleteQuest();
    log.push_back("quest completed");
  }
  void ClearCurrentQuest() override { log.push_back("quest cleared"); }
  bool IsWelcomeScreenShown() override { return welcome; }
  void ResetTrackChunks() override { log.push_back("chunks reset"); }
  void ReleaseGarageCars() override { log.push_back("garage cars released"); }
  GameStatePtr CreateGarageLoadingState() override {
    log.push_back("garage loading made");
    return std::make_shared<MarkerState>(&log);
  }
  void HudStartOutroTrails() override { log.push_back("onStartOutroTrails"); }
  void HudUpdateOutroTrails(float value) override { lastTrails = value; }
  bool IsGetAwayBossFight() override { return bossFight; }
  bool HasObjectiveKind(int32_t kind) override { return kind == objectiveKind; }
  int32_t GetTierLevel() override { return tier; }
  bool IsTutorialStepDone() override { return tutorialDone; }
  bool CurrentCarHasPerk(int32_t perk) override { return perk == carPerk; }
  bool IsSoundGroupPlaying(const char* group) override { return movieSoundsPlaying && std::string(group) == "sfx_fmv"; }
  void SetSoundGroupMuted(const char* group, bool muted) override {
    log.push_back(std::string(muted ? "mute " : "unmute ") + group);
  }
  int32_t PlaySound(const char* name) override {
    log.push_back(std::string("play ") + name);
    return 7;
  }
  void StopSound(int32_t id) override { log.push_back("stop " + std::to_string(id)); }
  void StopAllSounds(uint32_t fadeMs) override { log.push_back("stop all " + std::to_string(fadeMs)); }

  bool bossFight = false;
  int32_t objectiveKind = 0;
  int32_t tier = 0;
  bool tutorialDone = true;
  int32_t carPerk = 0;
  bool movieSoundsPlaying = false;
  float lastTrails = -1.0f;

  uint64_t now = 100000;
  bool quest = true;
  bool welcome = false;
  int progressCalls = 0;
  int hudAdvances = 0;
  std::vector<std::string> hudSequence;  // the cut-scene switches and the advances in order
  std::vector<std::string> log;

  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& entry : log) n += entry == call ? 1 : 0;
    return n;
  }
};

// The real level of the cars' fake track with a car in focus on lane 2, the state made as the
// loading state makes it, 20 ms steps on the injected clock.
class GameplayFixture {
 public:
  static constexpr uint32_t kStepMs = 20;

  explicit GameplayFixture(uint32_t fadeTimeMs = 1000)
      : track({cars::test::ChunkKind::kStraight, cars::test::ChunkKind::kStraight}) {
    car = track.MakeCar(2);
    state = std::make_unique<GS_GamePlay>(&services, &track.level);
    // The state's construction resets the level's race; the race start then focuses the player.
    track.level.SetFocusedCar(car.get());
    GS_GamePlay::Tuning tuning;
    tuning.fadeTimeMs = fadeTimeMs;
    tuning.qteFlashMs = 300;
    tuning.introOn = false;
    tuning.chunkReset = true;
    tuning.start.qteSpeed = 1.0f;
    tuning.start.qteMaxSpeedPoint = 50.0f;
    state->SetTuning(tuning);
  }
  ~GameplayFixture() {
    state.reset();
    track.level.SetFocusedCar(nullptr);
    GameStateStack::Get().Clear();
    Game::SetStepMs(Game::kStartStepMs);
  }

  // Steps of the application's step length, the clock moving with them.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) {
      services.now += kStepMs;
      state->UpdateState();
    }
  }
  // Steps until the sub-state is reached (at most limit); the sub-states seen on the way.
  std::vector<int32_t> StepUntil(int32_t subState, int limit = 2000) {
    std::vector<int32_t> seen{state->GetSubState()};
    for (int i = 0; i < limit && state->GetSubState() != subState; ++i) {
      Steps(1);
      if (seen.back() != state->GetSubState()) seen.push_back(state->GetSubState());
    }
    return seen;
  }

  // The intro's deco camera: with it the intro leads into play where the movie left the car.
  void UseIntroDecoCamera(CameraEntity* introCamera = nullptr) { state->SetIntroCamera(introCamera, &introDeco); }
  // The intro switched on with a movie of the fixture's world (MakeIntroMovie) of endMs, kept
  // here; withDecoCamera gives it the deco camera that leads it into play.
  orlet::Movie& PlayIntro(int32_t endMs, bool withDecoCamera, bool thirdTrack = false);

  FakeTrack track;
  std::unique_ptr<TestCar> car;
  RecordingServices services;
  GameEntity introDeco{nullptr};
  // The database's in the game: it outlives the state.
  std::unique_ptr<orlet::Movie> introMovie;
  std::unique_ptr<GS_GamePlay> state;
};

TEST(GameplayStateTest, IsTheCurrentGameplayStateTheRaceCodeReads) {
  GameplayFixture f;
  EXPECT_EQ(GameplayState::GetCurrent(), f.state.get());
  EXPECT_EQ(GS_GamePlay::GetCurrentGamePlay(), f.state.get());
  EXPECT_STREQ(f.state->GetName(), "GS_GamePlay");
  EXPECT_EQ(f.services.log.front(), "hud renewed") << "each race starts on a HUD of its own";
  f.state.reset();
  EXPECT_EQ(GameplayState::GetCurrent(), nullptr);
  EXPECT_EQ(GS_GamePlay::GetCurrentGamePlay(), nullptr);
}

TEST(GameplayStateTest, WithoutIntroTheFirstStepStartsPlayOnTheCentralLaneAtFullSpeed) {
  GameplayFixture f;
  f.Steps(1);
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kPlayStepMs);
  EXPECT_NEAR(f.car->GetPosition().x, FakeTrack::LaneX(4), 1e-3f) << "moved from lane 2 to lane 4's start";
  // Placed at the start (y = 0), then driven by the level's step of the same frame at full speed.
  const float stepMetres = 100.0f * 0.2777778f * 0.001f * static_cast<float>(GameplayFixture::kStepMs);
  EXPECT_NEAR(f.car->GetPosition().y, -stepMetres, 0.01f);
  // Full top speed (100 km/h) along the engine's forward axis.
  EXPECT_NEAR(-f.car->GetRigidBody()->GetLinearVelocity().y, 100.0f * 0.2777778f, 0.05f);
  EXPECT_EQ(f.services.Count("boost intro off"), 1);
  EXPECT_TRUE(f.track.level.IsRaceStarted());
}

// Without an intro the HUD still runs through its pre-race cut scene before play: three advances,
// the cut scene, five more, out of it, two more.
TEST(GameplayStateTest, WithoutIntroTheHudRunsThroughItsCutSceneBeforePlay) {
  GameplayFixture f;
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  std::vector<std::string> expected(3, "advance 20");
  expected.push_back("cut scene on");
  expected.insert(expected.end(), 5, "advance 20");
  expected.push_back("cut scene off");
  expected.insert(expected.end(), 2, "advance 20");
  const std::vector<std::string>& seen = f.services.hudSequence;
  const auto on = std::find(seen.begin(), seen.end(), "cut scene on");
  ASSERT_NE(on, seen.end());
  ASSERT_GE(on - seen.begin(), 3);
  ASSERT_GE(seen.end() - on, 9);
  EXPECT_EQ(std::vector<std::string>(on - 3, on + 9), expected);
}

TEST(GameplayStateTest, WithoutAFocusedCarTheStateWaitsInInitialisation) {
  GameplayFixture f;
  f.track.level.SetFocusedCar(nullptr);
  f.Steps(3);
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kInit);
  f.track.level.SetFocusedCar(f.car.get());
  f.Steps(1);
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
}

// The race event's scripts on the game's Lua state: its start with the race, then its gameplay
// script when play begins after the start, once, not again while play goes on.
TEST(GameplayStateTest, PlayStartRunsTheRaceEventsGameplayScriptOnce) {
  LevelScriptHost host;  // outlives the records' scripts and the level
  ASSERT_NE(host.OpenVM(), nullptr);
  GameplayFixture f;
  f.track.level.scriptHost = &host;
  level_test::RecordFixture records;
  records.library.AddClass("leveldef", 0, {{"DefaultRaceEvent", orlet::test::kTPath}})
      .AddClass("RaceEvent", 0, {{"OnStart", orlet::test::kTScript}, {"OnStartGameplay", orlet::test::kTScript}});
  namespace element = orlet::test::element;
  using orlet::test::ParamWriter;
  orlet::test::FolderWriter top("Top");
  top.AddEntity("RaceEvent",
                orlet::test::EntityWriter("race")
                    .Param(ParamWriter().Element(element::Script("seen = (seen or '') .. 'start '")))
                    .Param(ParamWriter().Element(element::Script("seen = (seen or '') .. 'gameplay '"))))
      .AddEntity("leveldef", orlet::test::EntityWriter("def").Param(ParamWriter().Element(element::Path("race"))));
  ASSERT_TRUE(records.Load(top));

  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  f.Steps(10);
  lua_State* state = host.GetVM()->GetState();
  lua_getglobal(state, "seen");
  EXPECT_STREQ(lua_tostring(state, -1), "start gameplay ");
  lua_pop(state, 1);
  f.track.level.scriptHost = nullptr;
}

// Before the race the profile section goes to its file and the debug section is read again from its.
TEST(GameplayStateTest, TheFirstStepSavesTheProfileSectionAndReloadsTheDebugSection) {
  TempFolder folder;
  LocalStore store;
  store.SetFolder(kovo::String(folder.Path().c_str()));
  store.GetProfile().Set("coins", orlet::RecordDB::Value::MakeInt(5));
  orlet::RecordDB debug(kovo::String(LocalStore::kDebugSettingsName));
  debug.SetBasePath(kovo::String(folder.Path().c_str()));
  debug.Set(DebugSettings::kEnabledKey, orlet::RecordDB::Value::MakeBool(true));
  ASSERT_TRUE(debug.SaveFile());
  GameplayFixture f;
  f.Steps(1);
  EXPECT_TRUE(store.GetDebugSettings().Get(DebugSettings::kEnabledKey).GetBool(false)) << "read from its file";
  orlet::RecordDB saved(kovo::String(LocalStore::kProfileName));
  saved.SetBasePath(kovo::String(folder.Path().c_str()));
  ASSERT_TRUE(saved.LoadFile()) << "the profile section was written";
  EXPECT_EQ(saved.Get("coins").GetInt(), 5);
  store.GetProfile().Set("coins", orlet::RecordDB::Value::MakeInt(6));
  f.Steps(3);
  ASSERT_TRUE(saved.LoadFile());
  EXPECT_EQ(saved.Get("coins").GetInt(), 5) << "once per race";
}

// A mission's end through fade, outro (no outro movie: it ends at once) and the end of the race.
TEST(GameplayStateTest, EndsOfTheMissionRunTheirFadeOutroAndEnd) {
  struct Case {
    bool won;
    uint32_t fadeTimeMs;
    bool quest;
    std::vector<int32_t> sequence;
    int fadeInSteps;  // steps from the request to the outro
    const char* questCall;
  } cases[] = {
      {true, 1000, true, {2, 5, 6, 7}, 25, "quest completed"},
      {false, 1000, true, {2, 3, 4, 7}, 25, "quest failed"},
      {true, 1, true, {2, 5, 6, 7}, 1, "quest completed"},
      {false, 0, true, {2, 3, 4, 7}, 1, "quest failed"},
      {true, 1000, false, {2, 5, 6, 7}, 25, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.won ? "won" : "lost") + " fade " + std::to_string(c.fadeTimeMs));
    GameplayFixture f(c.fadeTimeMs);
    f.services.quest = c.quest;
    f.Steps(1);
    ASSERT_TRUE(f.state->RequestSubState(c.won ? GS_GamePlay::kWinFade : GS_GamePlay::kLoseFade));
    const int32_t outro = c.won ? GS_GamePlay::kWinOutro : GS_GamePlay::kLoseOutro;
    std::vector<int32_t> seen{GS_GamePlay::kPlaying, f.state->GetSubState()};
    int stepsToOutro = 0;
    float brightest = 0.0f;
    uint32_t outroStepMs = 0;
    for (int i = 0; i < 400 && f.state->GetSubState() != GS_GamePlay::kEndRace; ++i) {
      f.Steps(1);
      brightest = std::max(brightest, f.state->GetOverlayAlpha());
      if (f.state->GetSubState() == outro) outroStepMs = Game::GetStepMs();
      if (seen.back() != f.state->GetSubState()) {
        if (f.state->GetSubState() >= outro && stepsToOutro == 0) stepsToOutro = i + 1;
        seen.push_back(f.state->GetSubState());
      }
    }
    if (seen.size() == 3) seen.insert(seen.begin() + 2, outro);  // the outro began and ended in one step
    EXPECT_EQ(seen, c.sequence);
    EXPECT_EQ(stepsToOutro, c.fadeInSteps);
    if (c.fadeTimeMs > 100) {
      EXPECT_GT(brightest, 0.97f) << "white at the fade's top";
    }
    if (c.fadeTimeMs > 100) {
      EXPECT_EQ(outroStepMs, GS_GamePlay::kOutroStepMs) << "the outro steps a 30 fps clock";
    }
    EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kPlayStepMs);
    EXPECT_EQ(f.services.Count("quest completed") + f.services.Count("quest failed"), c.quest ? 1 : 0);
    if (c.questCall != nullptr) {
      EXPECT_EQ(f.services.Count(c.questCall), 1);
    }
    // The results: nothing before 501 ms on the end clock, then they fade in from the outro's
    // end, with no second white.
    f.Steps(24);
    EXPECT_FALSE(f.state->IsEndFadeStarted());
    EXPECT_FLOAT_EQ(f.state->GetFade().current, 0.0f) << "the end fade waits for the results";
    float whiteAfterOutro = 0.0f;
    for (int i = 0; i < 400; ++i) {
      f.Steps(1);
      whiteAfterOutro = std::max(whiteAfterOutro, f.state->GetOverlayAlpha());
    }
    EXPECT_TRUE(f.state->IsEndFadeStarted());
    EXPECT_FLOAT_EQ(whiteAfterOutro, 0.0f) << "no second white under the results";
    EXPECT_FLOAT_EQ(f.state->GetFade().current, 0.0f);
    EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kEndRace) << "7 is final";
  }
}

TEST(GameplayStateTest, AnEndOnceBegunIsNotStartedOverOrLeftBackwards) {
  struct Case {
    std::vector<int32_t> requests;
    std::vector<bool> accepted;
    int32_t final;
    const char* why;
  } cases[] = {
      {{5, 3}, {true, false}, 5, "a loss during the win fade"},
      {{3, 5}, {true, false}, 3, "a win during the lose fade"},
      {{5, 5}, {true, false}, 5, "the same end twice does not restart its fade"},
      {{7, 3}, {true, false}, 7, "nothing leaves the end of the race"},
      {{7, 5}, {true, false}, 7, "not even a win"},
      {{3, 6}, {true, false}, 3, "the other branch's outro"},
      {{3, 7}, {true, true}, 7, "the end of the race from a fade"},
      {{9}, {false}, 2, "a value that is no sub-state"},
      {{-1}, {false}, 2, "a negative one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameplayFixture f;
    f.Steps(1);
    for (size_t i = 0; i < c.requests.size(); ++i) EXPECT_EQ(f.state->RequestSubState(c.requests[i]), c.accepted[i]);
    EXPECT_EQ(f.state->GetSubState(), c.final);
  }
}

// An end without an outro (the level's and the car's direct write: a boss beaten, a time-out, a
// distance run) plays its own sequence: the race stands still for its delay, then the white comes
// up over half the fade time and clears with the results over the whole of it.
TEST(GameplayStateTest, TheLevelsRaceEndFadesToWhiteAfterItsOwnDelayAndBackWithTheResults) {
  GameplayFixture f;
  f.Steps(1);
  f.services.now += 60000;  // a minute of play: the end clock must not count it
  f.state->SetSubState(GS_GamePlay::kEndRace);
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kEndRace);
  f.Steps(24);
  EXPECT_FALSE(f.state->IsEndFadeStarted()) << "480 ms: not yet";
  EXPECT_FLOAT_EQ(f.state->GetOverlayAlpha(), 0.0f) << "the race stands still, not yet white";
  float brightest = 0.0f;
  int steps = 0;
  for (; steps < 100 && !f.state->IsEndFadeStarted(); ++steps) {
    f.Steps(1);
    brightest = std::max(brightest, f.state->GetOverlayAlpha());
  }
  EXPECT_TRUE(f.state->IsEndFadeStarted()) << "the results come with the white";
  EXPECT_FLOAT_EQ(brightest, 1.0f) << "full white before the results";
  EXPECT_GT(steps, 5) << "the white rises over frames, not at once";
  f.Steps(100);
  EXPECT_FLOAT_EQ(f.state->GetOverlayAlpha(), 0.0f) << "and clears again";
  f.state->SetSubState(GS_GamePlay::kEndRace);
  EXPECT_TRUE(f.state->IsEndFadeStarted()) << "a second write does not restart the end";
  EXPECT_FLOAT_EQ(f.state->GetOverlayAlpha(), 0.0f);
}

TEST(GameplayStateTest, AClockSetBackHoldsTheResultsInsteadOfEndingEveryStep) {
  GameplayFixture f;
  f.Steps(1);
  f.state->SetSubState(GS_GamePlay::kEndRace);
  f.services.now -= 3600000;
  f.Steps(30);
  EXPECT_LT(f.state->GetEndClockElapsedMs(), 0);
  EXPECT_FALSE(f.state->IsEndFadeStarted());
  f.services.now += 3600000;
  f.Steps(30);
  EXPECT_TRUE(f.state->IsEndFadeStarted());
}

TEST(GameplayStateTest, EndLevelAndLeaveGoToTheGarageOnceWithTheQuestForgotten) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "leave" : "end level");
    GameplayFixture f;
    auto* raw = f.state.get();
    // The state on the stack as the game holds it (the fixture keeps ownership).
    GameStateStack::Get().Push(GameStatePtr(raw, [](GameState*) {}));
    f.Steps(1);
    leave ? f.state->RequestLeave() : f.state->RequestEndLevel();
    f.Steps(1);
    EXPECT_EQ(f.services.Count("quest cleared"), 1);
    EXPECT_EQ(f.services.Count("garage loading made"), 1);
    EXPECT_EQ(f.services.Count("loading entered"), 1);
    EXPECT_TRUE(GameStateStack::Get().IsTop(kStateLoading));
    EXPECT_EQ(GameStateStack::Get().Size(), 2u) << "the gameplay state stays below";
    f.Steps(3);
    EXPECT_EQ(f.services.Count("garage loading made"), 1) << "the request was acted on once";
    GameStateStack::Get().Clear();
  }
}

// A tutorial's leave ends a race being played under a white that grows over frames to full before
// the garage's loading comes; with no fade time, or once the race has ended, the race is left at
// the next update.
TEST(GameplayStateTest, ATutorialsLeaveFadesARaceBeingPlayedToWhiteBeforeTheLoading) {
  struct Case {
    const char* name;
    uint32_t fadeTimeMs;
    bool raceEnded;
    int leaveAfterMoreThan;  // steps
  };
  const Case cases[] = {{"playing", 1000, false, 5}, {"no fade time", 0, false, 0}, {"race ended", 1000, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameplayFixture f(c.fadeTimeMs);
    auto* raw = f.state.get();
    GameStateStack::Get().Push(GameStatePtr(raw, [](GameState*) {}));
    f.Steps(1);
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
    if (c.raceEnded) f.state->SetSubState(GS_GamePlay::kEndRace);
    const float whiteBefore = f.state->GetOverlayAlpha();
    f.state->SetTutorialRaceLeft();
    int steps = 0;
    float brightest = 0.0f;
    bool rising = true;
    while (f.services.Count("garage loading made") == 0 && steps < 200) {
      const float before = f.state->GetOverlayAlpha();
      f.Steps(1);
      ++steps;
      if (f.services.Count("garage loading made") != 0) break;
      rising = rising && f.state->GetOverlayAlpha() >= before;
      brightest = std::max(brightest, f.state->GetOverlayAlpha());
    }
    EXPECT_EQ(f.services.Count("garage loading made"), 1);
    EXPECT_EQ(f.services.Count("quest cleared"), 1);
    EXPECT_TRUE(GameStateStack::Get().IsTop(kStateLoading));
    if (c.leaveAfterMoreThan > 0) {
      EXPECT_GT(steps, c.leaveAfterMoreThan) << "the white grows over frames, not at once";
      EXPECT_TRUE(rising) << "the white only grows on its way to the loading";
      EXPECT_GT(brightest, 0.9f) << "nearly full white before the loading";
      EXPECT_FLOAT_EQ(whiteBefore, 0.0f);
    } else {
      EXPECT_EQ(steps, 1) << "left at the next update";
    }
    f.Steps(3);
    EXPECT_EQ(f.services.Count("garage loading made"), 1) << "the leave was acted on once";
    GameStateStack::Get().Clear();
  }
}

TEST(GameplayStateTest, TheWelcomeScreenHoldsTheSubStatesButNotTheFlash) {
  GameplayFixture f;
  f.services.welcome = true;
  f.state->FlashScreen(100);
  f.Steps(2);
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kInit);
  EXPECT_NEAR(f.state->GetOverlayAlpha(), 0.6f, 1e-4f) << "the flash ran 40 of its 100 ms";
  f.services.welcome = false;
  f.Steps(1);
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
}

TEST(GameplayStateTest, EnterResetsTheTrackAndGarageOnlyTheFirstTime) {
  GameplayFixture f;
  f.state->Enter();
  f.Steps(5);
  f.state->Exit();  // a pause
  f.state->Enter();  // its resume
  f.state->Exit();
  f.state->Enter();
  EXPECT_EQ(f.services.Count("chunks reset"), 1);
  EXPECT_EQ(f.services.Count("garage cars released"), 1);
  EXPECT_EQ(f.services.Count("hud visible"), 5) << "every Enter and Exit shows the HUD";
}

TEST(GameplayStateTest, ATapGradesTheStartOnceAndLaterTapsAnswerTheGrade) {
  GameplayFixture f;
  f.state->StartIntroQte();
  EXPECT_TRUE(f.state->IsQteRunning());
  EXPECT_EQ(f.state->OnQteInteraction(true), 0) << "this tap graded";
  EXPECT_FALSE(f.state->IsQteRunning());
  EXPECT_EQ(f.state->GetStartGrade(), kGradeEarly) << "a tap before the bar moved is early";
  EXPECT_FLOAT_EQ(f.state->GetOverlayAlpha(), 1.0f) << "the tap flashes white";
  EXPECT_EQ(f.state->OnQteInteraction(false), kGradeEarly);
  EXPECT_EQ(f.services.Count("StartFinishAnimation show_anim_soon STR_INITIAL_QTE_EARLY"), 1);
}

TEST(GameplayDrawTest, DrawsNothingBeforePlayThenTheDefaultThenTheMissionsEnd) {
  for (bool won : {false, true}) {
    SCOPED_TRACE(won ? "won" : "lost");
    GameplayFixture f;
    f.state->Draw();
    EXPECT_EQ(f.state->GetPostEffect(), kFxCount) << "nothing in initialisation";
    f.Steps(1);
    f.state->Draw();
    EXPECT_EQ(f.state->GetPostEffect(), kFxDefault);
    EXPECT_TRUE(f.track.level.GetColorGrading().IsSlotEnabled(0));
    f.services.SetQuestResult(won);
    f.state->SetSubState(GS_GamePlay::kEndRace);
    f.Steps(10);
    f.state->Draw();
    EXPECT_EQ(f.state->GetPostEffect(), kFxDefault) << "before the results";
    f.Steps(30);
    f.state->Draw();
    EXPECT_EQ(f.state->GetPostEffect(), kFxDefault) << "the end's white still rising";
    f.Steps(30);
    f.state->Draw();
    EXPECT_EQ(f.state->GetPostEffect(), won ? kFxMissionEndWin : kFxMissionEndFail);
  }
}

// An intro movie of the fixture's world (frames in ms): a camera track and the player's track,
// whose placeholder is the plain "traffic" record; with a third track, one more of the camera.
std::unique_ptr<orlet::Movie> MakeIntroMovie(GameplayFixture& f, int32_t endMs, const char* name = "intro",
                                             bool thirdTrack = false) {
  using orlet::test::MovieWriter;
  using orlet::test::TrackWriter;
  MovieWriter writer(name, 0, endMs, 0);
  writer.Track(TrackWriter::Entity("camera").Key(0).Position(0, math::Vec3{0, 0, 5}))
      .Track(TrackWriter::Entity("player").Key(0).Position(0, math::Vec3{0, -10, 1}));
  if (thirdTrack) writer.Track(TrackWriter::Entity("camera").Key(0).Position(0, math::Vec3{0, 5, 1}));
  const std::string bytes = writer.Bytes();
  auto movie = std::make_unique<orlet::Movie>();
  stream::MemoryStream in(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  in.Open();
  EXPECT_TRUE(movie->Read(in, f.track.records.database));
  movie->SetEntityTrackEntity(1, f.track.records.Find("traffic"));
  return movie;
}

orlet::Movie& GameplayFixture::PlayIntro(int32_t endMs, bool withDecoCamera, bool thirdTrack) {
  introMovie = MakeIntroMovie(*this, endMs, "intro", thirdTrack);
  GS_GamePlay::Tuning tuning = state->GetTuning();
  tuning.introOn = true;
  state->SetTuning(tuning);
  if (withDecoCamera) UseIntroDecoCamera();
  state->SetIntroMovie(introMovie.get());
  return *introMovie;
}

// The intro's steps stand in for the level's own: they place the sun's lens flare at the sun.
TEST(GameplayIntroTest, IntroStepsPlaceTheSunsLensFlare) {
  level_test::RecordFixture sun;  // made first: the track's database is the current one
  GameplayFixture f;
  render_test::RenderClasses(sun.library);
  orlet::test::FolderWriter top("Top");
  top.AddEntity("LensFlareDef", render_test::WriteFlareDef("def", {}, {}))
      .AddEntity("light", render_test::WriteLight("Lightshaft_light_MAIN", {true, {}, {}, {}}).Position({1, 2, 3}))
      .AddEntity("LensFlareEntity",
                 render_test::WriteFlare("FX_LensFlare_MAIN", {}, {}, std::string("def")).Position({9, 9, 9}));
  ASSERT_TRUE(sun.Load(top));
  GameEntity* flare = sun.Find("FX_LensFlare_MAIN");
  ASSERT_NE(flare, nullptr);
  f.PlayIntro(9000, true);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  // The sun's records are a database of their own: the level looks there for one intro step.
  f.track.level.SetDatabase(&sun.database);
  f.Steps(1);
  f.track.level.SetDatabase(nullptr);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  EXPECT_EQ(flare->GetPosition(), math::Vec3(1, 2, 3));
}

// The race's loading time runs through an intro without the start QTE up to play, and ends once.
TEST(GameplayIntroTest, TheRaceLoadingTimerEndsWhenPlayBegins) {
  const auto ends = [](const std::vector<std::string>& log) {
    return std::count(log.begin(), log.end(), std::string("loading timer 108492 end"));
  };
  GameplayFixture f;
  f.PlayIntro(3000, true);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  EXPECT_EQ(ends(f.services.log), 0) << "the intro still counts as loading";
  f.StepUntil(GS_GamePlay::kPlaying);
  EXPECT_EQ(ends(f.services.log), 1);

  GameplayFixture plain;
  plain.Steps(1);
  ASSERT_EQ(plain.state->GetSubState(), GS_GamePlay::kPlaying);
  EXPECT_EQ(ends(plain.services.log), 1) << "without intro play begins at once";
}

TEST(GameplayIntroTest, WithoutTheStartQteTheIntroPassesItsLoopFrameAndStartsAtHalfSpeed) {
  GameplayFixture f;
  orlet::Movie* movie = &f.PlayIntro(9000, true);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kIntroStepMs);
  EXPECT_EQ(movie->GetEntityTrackEntity(1), f.car.get()) << "the car drives the player's track";
  int introSteps = 0;
  bool jumped = false;
  uint32_t previous = 0;
  while (f.state->GetSubState() == GS_GamePlay::kIntro && introSteps < 1000) {
    f.Steps(1);
    ++introSteps;
    if (f.state->GetIntroFrameCounter() < previous && !jumped) {
      jumped = true;
      // The movie went on at the frame after the loop frame and played that frame in the same step.
      const uint32_t loopFrame = static_cast<uint32_t>(f.state->GetIntroMarks()[0]);
      EXPECT_EQ(static_cast<uint32_t>(movie->GetClock().current), ThirtyFrameStartMs(loopFrame + 1) + ThirtyFrameLengthMs(0));
    }
    previous = f.state->GetIntroFrameCounter();
  }
  EXPECT_TRUE(jumped) << "the loop frame moved the movie on by one frame";
  EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  EXPECT_GT(movie->GetClock().current + 72, 9000) << "it ended 72 ms before the movie's end";
  EXPECT_LE(movie->GetClock().current, 9000);
  EXPECT_EQ(movie->GetEntityTrackEntity(1), f.track.records.Find("traffic")) << "the placeholder is back";
  EXPECT_EQ(f.state->GetStartGrade(), kGradeNone);
  EXPECT_NEAR(-f.car->GetRigidBody()->GetLinearVelocity().y, 50.0f * 0.2777778f, 0.05f) << "half the top speed";
  EXPECT_EQ(f.state->GetCameraSettleMs(), GS_GamePlay::kCameraSettleMs);
  EXPECT_EQ(f.services.Count("cut scene on"), 1);
}

// The intro leads into play where the movie left the car only with its deco camera; without it
// play starts as without an intro: on the central lane's start at full speed, with no settle time.
TEST(GameplayIntroTest, WithoutItsDecoCameraTheIntroEndsInTheStartWithoutIntro) {
  struct Case {
    const char* why;
    bool deco;
    bool atLaneStart;
    float speedKmh;
    int32_t settleMs;
  };
  const Case cases[] = {
      {"with the deco camera play starts where the intro left the car", true, false, 50.0f,
       GS_GamePlay::kCameraSettleMs},
      {"without it the car is put on the road's start lane", false, true, 100.0f, 0},
  };
  for (const Case& c : cases) {
    GameplayFixture f;
    orlet::Movie& movie = f.PlayIntro(2000, c.deco);
    f.Steps(1);
    EXPECT_EQ(f.state->GetSubState() == GS_GamePlay::kPlaying, !c.deco) << c.why << ": without it play starts at once";
    if (!c.deco) {
      EXPECT_EQ(movie.GetClock().current, movie.GetClock().start) << "the intro movie never played";
    }
    f.StepUntil(GS_GamePlay::kPlaying);
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying) << c.why;
    // The lane starts at y = 0; the movie left the car 10 m down the road. One step of play drives
    // the car less than a metre.
    const math::Vec3 laneStart{FakeTrack::LaneX(TrackChunk::kCentralLane), 0.0f, f.car->GetPosition().z};
    EXPECT_EQ((f.car->GetPosition() - laneStart).Length() < 1.0f, c.atLaneStart) << c.why;
    EXPECT_NEAR(-f.car->GetRigidBody()->GetLinearVelocity().y, c.speedKmh * 0.2777778f, 0.05f) << c.why;
    EXPECT_EQ(f.state->GetCameraSettleMs(), c.settleMs) << c.why;
  }
}

// The game runs one step a frame through the intro and on the first step of play only; play then
// runs as many steps as each frame's time holds (real time), and the outro one step a frame again.
TEST(GameplayIntroTest, OneStepAFrameHoldsForTheIntroAndTheFirstStepOfPlayOnly) {
  Game game;  // the flag's owner
  GameplayFixture f;
  f.PlayIntro(3000, true);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  EXPECT_TRUE(game.IsOneStepPerFrame()) << "the intro shows every movie frame";
  f.StepUntil(GS_GamePlay::kPlaying);
  ASSERT_EQ(f.state->GetCameraSettleMs(), GS_GamePlay::kCameraSettleMs);
  f.Steps(1);
  EXPECT_TRUE(game.IsOneStepPerFrame()) << "the step on which the settle time is 1000";
  f.Steps(1);
  EXPECT_FALSE(game.IsOneStepPerFrame()) << "play keeps real time";
  f.Steps(100);
  EXPECT_FALSE(game.IsOneStepPerFrame());
  ASSERT_TRUE(f.state->RequestSubState(GS_GamePlay::kWinFade));
  f.Steps(1);
  EXPECT_FALSE(game.IsOneStepPerFrame()) << "the race goes on under the fade";
  f.StepUntil(GS_GamePlay::kWinOutro);
  EXPECT_TRUE(game.IsOneStepPerFrame()) << "the outro shows every movie frame";
  f.StepUntil(GS_GamePlay::kEndRace);
  f.Steps(1);
  EXPECT_FALSE(game.IsOneStepPerFrame());
}

TEST(GameplayIntroTest, ABarNobodyTapsFillsGradesLateAndPlaysTheLateSegment) {
  GameplayFixture f;
  f.PlayIntro(9000, true);
  GS_GamePlay::Tuning tuning = f.state->GetTuning();
  tuning.start.lateStartingSpeed = 0.6f;
  f.state->SetTuning(tuning);
  f.state->SetStartQteWithIntro(true);
  f.Steps(1);
  EXPECT_TRUE(f.state->IsQteRunning());
  EXPECT_EQ(f.services.Count("StartQTE start_qte"), 1);
  int steps = 0;
  while (f.state->IsQteRunning() && steps < 400) {
    f.Steps(1);
    ++steps;
  }
  EXPECT_GE(f.state->GetQteProgress(), 100.0f) << "the bar filled before the loop frame";
  EXPECT_LT(steps, 199);
  EXPECT_EQ(f.state->GetStartGrade(), kGradeLate);
  EXPECT_EQ(f.services.Count("StartFinishAnimation show_anim_late STR_INITIAL_QTE_LATE"), 1);
  EXPECT_GT(f.services.progressCalls, 10);
  // On to the loop frame, then the late segment of 256 - 200 = 56 frames.
  while (f.state->GetStartGrade() == kGradeLate && steps < 1000) {
    f.Steps(1);
    ++steps;
  }
  EXPECT_EQ(f.state->GetStartGrade(), kGradeLateSegment);
  int segmentSteps = 0;
  while (f.state->GetSubState() == GS_GamePlay::kIntro && segmentSteps < 1000) {
    f.Steps(1);
    ++segmentSteps;
  }
  EXPECT_EQ(1 + segmentSteps, 56) << "the jump's own step plays the segment's first frame";
  EXPECT_NEAR(-f.car->GetRigidBody()->GetLinearVelocity().y, 60.0f * 0.2777778f, 0.05f) << "the late factor";
  EXPECT_EQ(f.state->OnQteInteraction(false), kGradeNone) << "the grade is cleared when play starts";
}

TEST(GameplayIntroTest, ATapInTheIntroGradesTheBarWhereItIs) {
  GameplayFixture f;
  f.PlayIntro(9000, true);
  f.state->SetStartQteWithIntro(true);
  f.Steps(1);
  while (f.state->GetQteProgress() < 50.0f) f.Steps(1);
  InputActionEvent tap;
  tap.action = kGameInputStuntStabilize;
  EXPECT_TRUE(f.state->OnInput(tap));
  EXPECT_EQ(f.state->GetStartGrade(), kGradePerfect) << "a tap in the middle of the bar";
  EXPECT_TRUE(f.state->IsPerfectStart());
  EXPECT_FALSE(f.state->IsQteRunning());
  EXPECT_GT(f.state->GetOverlayAlpha(), 0.9f) << "the tap's white flash";
}

// A perfect start starts the boost effect of the focused drawn car, except in a quest with a
// destruction objective; an early or a late start starts none.
TEST(GameplayIntroTest, APerfectStartStartsTheFocusedCarsBoostEffect) {
  struct Case {
    const char* why;
    float x;  // the bar position graded
    int32_t objective;
    int32_t boostMs;  // the effect's start-boost time afterwards
  } const cases[] = {
      {"a perfect start", 0.0f, 0, cars::NitroEffects::kStartBoostMs},
      {"a destruction quest's perfect start", 0.0f, 8, 0},
      {"an early start", -1.0f, 0, 0},
      {"a late start", 5.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameplayFixture f;
    f.services.objectiveKind = c.objective;
    std::unique_ptr<cars::CarVisualEntity> drawn = f.track.MakeDrawnPlayerCar();
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->GetNitroEffects(), nullptr);
    f.track.level.SetFocusedCar(drawn.get());
    f.state->GradeStart(c.x);
    EXPECT_EQ(drawn->GetNitroEffects()->GetStartBoostTimer(), c.boostMs);
    f.track.level.SetFocusedCar(nullptr);
  }
}

// While the scripts ask for the intro's engine sound, each intro step feeds the focused drawn car's
// sound set (a fading grind loop fades on); otherwise the intro leaves it alone.
TEST(GameplayIntroTest, TheIntroEngineSoundFeedsTheFocusedCarsEngine) {
  for (bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked for" : "not asked for");
    GameplayFixture f;
    std::unique_ptr<cars::CarVisualEntity> drawn = f.track.MakeDrawnPlayerCar();
    ASSERT_NE(drawn, nullptr);
    drawn->SetSoundEnabled(true);
    ASSERT_NE(drawn->GetSoundSet(), nullptr);
    f.PlayIntro(9000, true);
    f.track.level.SetFocusedCar(drawn.get());
    f.state->SetIntroEngineSound(asked);
    drawn->GetSoundSet()->SetGrindLevel(1.0f);
    drawn->GetSoundSet()->EndGrind();
    f.Steps(3);
    EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
    EXPECT_EQ(drawn->GetSoundSet()->GetGrindLevel() < 1.0f, asked);
    // The intro's movie holds the car it drove: the state goes first.
    f.state.reset();
    f.track.level.SetFocusedCar(nullptr);
  }
}

TEST(GameplayOutroTest, TheOutroStepsThirtyFramesWithTheCarOnItsTrackThenGivesThePlaceBack) {
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  movie = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
  f.Steps(1);
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kOutroStepMs);
  EXPECT_EQ(movie->GetEntityTrackEntity(1), f.car.get());
  int frames = 0;
  while (f.state->UpdateOutro(33) && frames < 100) ++frames;
  // Frames 1, 2, ... of the 30 fps clock: after frame 29 the movie stands at 968 ms, and that
  // frame's 40 ms reach its end, so it hands its entities back.
  EXPECT_EQ(frames, 29);
  EXPECT_EQ(movie->GetClock().current, 968);
  EXPECT_EQ(movie->GetEntityTrackEntity(1), f.track.records.Find("traffic")) << "the placeholder is back";
  EXPECT_FALSE(f.state->UpdateOutro(33)) << "an ended outro stays ended";
  EXPECT_FALSE(f.state->PlayOutroMovie(movie.get(), 5)) << "a track the movie lacks: no outro";
  EXPECT_FALSE(f.state->PlayOutroMovie(nullptr, 1));
}

// The car plays the outro track's part as it plays the intro's: its animation from the start and
// not looping, and out of ghost mode (the movie drives it, not the road).
TEST(GameplayOutroTest, TheCarTakesTheTracksPartFromTheStartOutOfGhostModeWithoutLooping) {
  cars::test::CarModelFolder models;
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  std::unique_ptr<cars::CarVisualEntity> drawn = f.track.MakeDrawnPlayerCar();
  ASSERT_NE(drawn, nullptr);
  ASSERT_NE(drawn->GetModel(), nullptr);
  scene::AnimationPlayer* player = drawn->GetModel()->GetPlayer();
  ASSERT_NE(player, nullptr);
  f.Steps(1);
  f.track.level.SetFocusedCar(drawn.get());
  drawn->SetGhostMode(true);
  player->frame = 640;
  player->loop = 1;
  movie = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  EXPECT_EQ(movie->GetEntityTrackEntity(1), drawn.get());
  EXPECT_FALSE(drawn->IsDrivingActive()) << "ghost mode off";
  EXPECT_EQ(player->frame, 0);
  EXPECT_EQ(player->loop, 0);
  // The movie holds the car it drives: the state goes first.
  f.state.reset();
  f.track.level.SetFocusedCar(nullptr);
}

// A movie actor that counts its updates.
class UpdateCounter : public GameEntity {
 public:
  UpdateCounter() : GameEntity(nullptr) {}
  void Update() override { ++updates; }
  int updates = 0;
};

// The car's loops stop under the outro's movie; without background chunks of its own the outro
// keeps the road (its background chunks take the road's place, below).
TEST(GameplayOutroTest, TheOutroHidesTheRoadsChunksAndStopsTheCarsLoops) {
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  std::unique_ptr<cars::CarVisualEntity> drawn = f.track.MakeDrawnPlayerCar();
  ASSERT_NE(drawn, nullptr);
  drawn->SetSoundEnabled(true);
  ASSERT_NE(drawn->GetSoundSet(), nullptr);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  ASSERT_NE(sequencer, nullptr);
  TrackChunk* under = sequencer->GetChunk(f.car->GetTrackPosition().chunk);
  ASSERT_NE(under, nullptr);
  ASSERT_TRUE(under->HasFlag(orlet::Entity::FlagVisible));
  // A level's chunks used in game are registered as they load; the fixture's are put in place.
  TrackChunkSequencer::RegisterChunk(under);

  f.track.level.SetFocusedCar(drawn.get());
  drawn->GetSoundSet()->SetGrindLevel(1.0f);
  movie = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
  orlet::Entity* placeholder = movie->GetEntityTrackEntity(1);
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  EXPECT_EQ(drawn->GetSoundSet()->GetGrindLevel(), 0.0f) << "the grind loop went silent";

  // The movie poses its actors; their own updates run once per outro frame.
  UpdateCounter actor;
  orlet::Entity* cameraTrack = movie->GetEntityTrackEntity(0);
  movie->SetEntityTrackEntity(0, &actor);
  ASSERT_TRUE(f.state->UpdateOutro(33));
  ASSERT_TRUE(f.state->UpdateOutro(33));
  EXPECT_EQ(actor.updates, 2);
  movie->SetEntityTrackEntity(0, cameraTrack);

  // The scripts' outro runs through the same start; the level has no background chunks for it.
  EXPECT_FALSE(
      f.state->PlayOutro({kovo::String("Movie_Outro_Missing"), kovo::String("Outro_Win_Camera"), 1, nullptr}));
  EXPECT_TRUE(under->HasFlag(orlet::Entity::FlagVisible)) << "the road stays under an outro without its own";
  TrackChunkSequencer::UnregisterChunk(under);
  movie->SetEntityTrackEntity(1, placeholder);
  f.state.reset();
  f.track.level.SetFocusedCar(nullptr);
}

// Play start runs the race's start: a car the spawner made stands on no chunk yet (the fixture's
// cars are put on one), and the sequencer moves only a car on a live chunk, asking for the next
// chunk once the player's car passes its own.
TEST(GameplayRaceTest, PlayStartPutsTheRacesCarOnTheTrackSoPassingItsChunkAsksForTheNext) {
  GameplayFixture f;
  RaceSession session;  // the race the game installs
  f.track.level.StartRace();  // binds the session's race to the level; no car of its own spawns
  RaceManager& race = session.GetRaceManager();
  f.car->GetTrackPosition() = TrackPosition{};
  f.car->GetTargetPosition() = TrackPosition{};
  cars::PlayerInputController controller(nullptr, cars::AiInputParams{}, cars::PlayerInputBlock{});
  controller.SetEnabled(true);
  race.AddRacer(f.car.get(), &controller);
  ASSERT_EQ(RaceManagerLink::Get()->GetPlayerRacer(), f.car.get());
  // The car drives on: no respawn of a car that left the ground or slowed down for a moment.
  RaceTuning tuning;
  tuning.airTimeBeforeRespawnMs = tuning.corruptedStateTimeBeforeRespawnMs = tuning.stoppedTimeBeforeRespawnMs = 60000;
  race.SetTuning(tuning);
  race.ResetAirTimeBeforeRespawn();
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  EXPECT_EQ(f.car->GetTrackPosition().chunk, 0) << "the first chunk";
  EXPECT_EQ(f.car->GetTrackPosition().lane, 4) << "the start lane play put the car on";
  EXPECT_EQ(f.track.sequencer.GetState(), TrackChunkSequencer::kIdle);
  for (int i = 0; i < 2000 && f.car->GetTrackPosition().chunk == 0; ++i) f.Steps(1);
  EXPECT_EQ(f.car->GetTrackPosition().chunk, 1) << "the car drove across the first chunk";
  EXPECT_EQ(f.track.sequencer.GetState(), TrackChunkSequencer::kPassed) << "the pass asks for a chunk";
  race.RemoveRacer(f.car.get());
}

// A boss that plays no part in the intro movie stands ahead of the player's car from the intro's
// first frame, where its spawn at the player's place would show the two cars inside each other;
// play starts with it still there.
TEST(GameplayRaceTest, TheIntroStandsTheBossAheadOfThePlayersCar) {
  GameplayFixture f;
  RaceSession session;
  f.track.level.StartRace();
  RaceManager& race = session.GetRaceManager();
  cars::PlayerInputController controller(nullptr, cars::AiInputParams{}, cars::PlayerInputBlock{});
  std::unique_ptr<TestCar> boss = f.track.MakeCar(2);
  cars::CarInputController bossController(nullptr, cars::AiInputParams{}, cars::CarInputController::kKindBoss);
  race.AddRacer(f.car.get(), &controller);
  race.AddRacer(boss.get(), &bossController);
  race.SetBossCar(boss.get());
  boss->SetPosition(f.car->GetPosition());
  f.PlayIntro(2000, true);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  const math::Vec3 forward = math::Quaternion::Rotate(f.car->GetRotation(), math::Vec3::Forward);
  const math::Vec3 apart = boss->GetPosition() - f.car->GetPosition();
  EXPECT_NEAR(math::Dot(apart, forward), 40.0f, 0.5f) << "ahead of the car where the movie put it";
  EXPECT_NEAR(math::Cross(apart, forward).Length(), 0.0f, 1.0f) << "on the player's line";
  race.SetBossCar(nullptr);
  race.RemoveRacer(boss.get());
  race.RemoveRacer(f.car.get());
}

// A camera entity of the level with its own cinematic camera.
class TestCamera : public CameraEntity {
 public:
  TestCamera() : CameraEntity(nullptr), controller(&modelCamera) {}
  CameraController* GetController() override { return &controller; }
  scene::Camera modelCamera;
  CinematicCamera controller;
};

// The running game's chunk reset: every chunk of the active sequencer's ring is spawned again;
// without a sequencer nothing happens.
TEST(GameplayServicesTest, TheChunkResetRespawnsEveryChunkOfTheActiveSequencer) {
  FakeTrack track({cars::test::ChunkKind::kStraight, cars::test::ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  ASSERT_FALSE(track.chunks.empty());
  for (TrackChunk* chunk : track.chunks) chunk->SetSpawned(false);
  RunningGameplayServices services;
  services.ResetTrackChunks();
  for (TrackChunk* chunk : track.chunks) EXPECT_TRUE(chunk->IsSpawned());
  TrackChunkSequencer::SetActive(nullptr);
  for (TrackChunk* chunk : track.chunks) chunk->SetSpawned(false);
  services.ResetTrackChunks();
  for (TrackChunk* chunk : track.chunks) EXPECT_FALSE(chunk->IsSpawned());
}

// Building the race's state makes the race's road-reflection target at the settings' scale of
// the screen: a scale that leaves less than a pixel turns road reflections off, a usable one keeps
// them on.
TEST(GameplayStateTest, BuildingTheStateMakesTheRacesRoadReflectionTarget) {
  level_test::TestApplication app;
  kovo::scene::SetScreenSource([] {
    kovo::scene::ScreenInfo screen;
    screen.width = 640;
    screen.height = 480;
    return screen;
  });
  const std::pair<float, bool> cases[] = {{0.0001f, false}, {0.5f, true}};
  for (const auto& [scale, reflections] : cases) {
    SCOPED_TRACE(scale);
    PerformanceSettings settings;
    settings.roadReflection = true;
    settings.garageHighQualityReflections = true;
    settings.roadReflectionScale = scale;
    GameLevel level(&settings);
    level.SetReflectionMode(true, true);
    ASSERT_TRUE(level.AreReflectionsOn());
    RecordingServices services;
    GS_GamePlay state(&services, &level);
    EXPECT_EQ(level.AreReflectionsOn(), reflections);
  }
  kovo::scene::SetScreenSource(nullptr);
}

TEST(GameplayHudTest, TheHudIsDrawnAfterTheFrameAndOfferedEveryInputBeforeTheLevel) {
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud("MainHUD.swf", hudServices);
  flinta_test::RecordingMovie& movie = *opener.last;
  GameplayFixture f;
  f.state->Draw();
  EXPECT_EQ(movie.rendered, 0) << "nothing is drawn in initialisation";
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  f.state->Draw();
  EXPECT_EQ(movie.rendered, 1);

  TouchSet touches;
  touches.slots[0].id = 3;
  touches.slots[0].state = kTouchBegan;
  touches.slots[0].changed = true;
  touches.slots[0].curX = 40.0f;
  touches.slots[0].curY = 60.0f;
  touches.slots[1].id = 4;  // a free slot's phase: no touch
  InputActionEvent event;
  event.touches = &touches;
  EXPECT_TRUE(f.state->OnInput(event));
  // The HUD's menu hands the movie the whole set of active touches in slot order.
  ASSERT_EQ(movie.inputs.size(), 1u);
  EXPECT_TRUE(movie.inputs[0].touchSet);
  ASSERT_EQ(movie.inputs[0].touchCount, 1);
  touches.slots[0].state = kTouchEnded;
  movie.takesInput = false;
  EXPECT_FALSE(f.state->OnInput(event)) << "without a race the level takes nothing";
  ASSERT_EQ(movie.inputs.size(), 2u);
  EXPECT_EQ(movie.inputs[1].touchCount, 1);
  // What the HUD leaves goes to the level, and the state answers what the race did with it.
  level_test::CallLog log;
  level_test::RecordingRaceLink race(log);
  for (const bool taken : {true, false}) {
    race.takesInput = taken;
    log.clear();
    EXPECT_EQ(f.state->OnInput(event), taken);
    EXPECT_EQ(log, level_test::CallLog{"input"});
  }
}

TEST(GameplayChaseTest, TheChaseIsPreparedWithTheRaceStartsWithPlayAndStopsForTheOutro) {
  chase_test::ScriptedCar chaseCar;
  chase_test::RecordingWorld world;
  world.car = &chaseCar;
  chase_test::FixedMission missions;
  missions.mission = chase_test::Getaway();
  PoliceChase chase;
  chase.SetWorld(&world);
  chase.SetMissionSource(&missions);
  GameplayFixture f;
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  EXPECT_TRUE(chase.IsActive()) << "play started the mission's chase";
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kRunning);
  f.state->RequestSubState(GS_GamePlay::kWinFade);
  f.StepUntil(GS_GamePlay::kWinOutro);
  EXPECT_FALSE(chase.IsActive()) << "the outro stopped it";
  chase.SetWorld(nullptr);
}

// Caught by the police, the player loses to the scripts' alternative outro: the chase's world sets
// the gameplay state's busted flag.
TEST(GameplayChaseTest, ABustedPlayerLosesToTheAlternativeOutroWithTheLoseOutrosGroup) {
  struct Case {
    const char* why;
    bool busted;
    const char* alternative;  // the scripts' third outro movie ("" for none)
    const char* played;
  } cases[] = {
      {"a plain loss", false, "Outro_Busted", "Outro_Lose"},
      {"busted", true, "Outro_Busted", "Outro_Busted"},
      {"busted, but the scripts gave no alternative", true, "", "Outro_Lose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameplayFixture f;
    orlet::Group loseGroup;
    f.state->SetOutroMovieParams({kovo::String("Outro_Lose"), kovo::String("Lose_Camera"), 1, &loseGroup},
                                 {kovo::String("Outro_Win"), kovo::String("Win_Camera"), 1, nullptr});
    f.state->SetThirdOutro({kovo::String(c.alternative), kovo::String("Busted_Camera"), 2, nullptr});
    PhysicsChaseWorld world(nullptr, nullptr);
    if (c.busted) world.SetBusted();
    const GameplayState::OutroDescription outro = f.state->GetLoseOutroToPlay();
    EXPECT_EQ(outro.movie.ToStdString(), c.played);
    EXPECT_EQ(outro.track, std::string(c.played) == "Outro_Busted" ? 2 : 1);
    EXPECT_EQ(outro.group, &loseGroup);
  }
}

// A level entity that drives the car 2 m down the track each update.
class CarMover : public GameEntity {
 public:
  explicit CarMover(RacerEntity* car) : GameEntity(nullptr), car_(car) {}
  void Update() override { car_->SetPosition(car_->GetPosition() + math::Vec3{0.0f, -2.0f, 0.0f}); }

 private:
  RacerEntity* car_;
};

TEST(GameplayCameraTest, TheIntroCameraLeadsThenRidesWithTheCarWhileTheCarCameraBlendsIn) {
  GameplayFixture f;
  ASSERT_NE(f.track.level.GetCameraManager(), nullptr);
  CameraManager& manager = *f.track.level.GetCameraManager();
  CameraDirector director(&manager, nullptr);
  DirectCamera gameplay{math::Vec3(), math::Quaternion()};
  director.SetSlotCamera(CameraDirector::kMenuSlot, &gameplay, 0);
  director.SetSlotActive(CameraDirector::kMenuSlot, true, 0);
  TestCamera camera;
  camera.SetPositionRotation(math::Vec3{1, 2, 3}, math::Quaternion());
  f.UseIntroDecoCamera(&camera);
  f.PlayIntro(3000, false);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  EXPECT_EQ(director.GetSlot(CameraDirector::kGameplaySlot).controller, &camera.controller);
  EXPECT_TRUE(director.GetSlot(CameraDirector::kGameplaySlot).enabled);
  EXPECT_FALSE(director.GetSlot(CameraDirector::kMenuSlot).enabled) << "the menu's slot gives way";
  EXPECT_EQ(director.GetSlot(CameraDirector::kMenuSlot).controller, nullptr);
  EXPECT_EQ(director.GetTopSlot(), CameraDirector::kGameplaySlot);
  f.StepUntil(GS_GamePlay::kPlaying);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  EXPECT_EQ(director.GetCarCameraMode(), 0);
  EXPECT_EQ(f.state->GetCameraSettleMs(), GS_GamePlay::kCameraSettleMs);

  // The settle steps carry the intro camera by exactly the car's travel (the level moves the car).
  CarMover mover(f.car.get());
  f.track.level.GameLevel::SetEntityUpdateListed(&mover, true);
  for (int i = 0; i < 5; ++i) {
    const math::Vec3 carBefore = f.car->GetPosition();
    const math::Vec3 cameraBefore = camera.GetPosition();
    f.Steps(1);
    const math::Vec3 carMoved = f.car->GetPosition() - carBefore;
    const math::Vec3 cameraMoved = camera.GetPosition() - cameraBefore;
    EXPECT_NEAR(cameraMoved.x, carMoved.x, 1e-3f);
    EXPECT_NEAR(cameraMoved.y, carMoved.y, 1e-3f);
    EXPECT_NEAR(cameraMoved.z, carMoved.z, 1e-3f);
  }
  EXPECT_GT((camera.GetPosition() - math::Vec3{1, 2, 3}).Length(), 0.1f) << "the car drove and the camera rode along";
  f.track.level.GameLevel::SetEntityUpdateListed(&mover, false);
  f.state.reset();
  EXPECT_NEAR((camera.GetPosition() - math::Vec3{1, 2, 3}).Length(), 0.0f, 1e-4f)
      << "the level gets its intro camera back where it stood";
}

// A level without an intro camera keeps its own view through the intro: with the controllers
// cleared nothing would give it back, since play starts by switching to the car camera's mode 0,
// which is current already.
TEST(GameplayCameraTest, WithoutAnIntroCameraTheLevelKeepsItsView) {
  GameplayFixture f;
  ASSERT_NE(f.track.level.GetCameraManager(), nullptr);
  CameraManager& manager = *f.track.level.GetCameraManager();
  CameraDirector director(&manager, nullptr);
  DirectCamera gameplay{math::Vec3(), math::Quaternion()};
  director.SetSlotCamera(CameraDirector::kGameplaySlot, &gameplay, 0);
  director.SetSlotActive(CameraDirector::kGameplaySlot, true, 0);
  ASSERT_EQ(manager.GetActiveController(), &gameplay);
  f.state->SetIntroCamera(nullptr, nullptr);
  f.PlayIntro(1000, false);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying) << "no deco camera: no intro to play";
  EXPECT_EQ(manager.GetActiveController(), &gameplay) << "play starts with the level's view";
}

// Play starts on the car camera: mode 0 is current from the level's start, so the director is
// marked first and the switch hands the gameplay slot to the car camera, with an intro or without.
TEST(GameplayCameraTest, PlayStartHandsTheGameplaySlotToTheCarCameraThoughModeZeroIsCurrent) {
  for (const bool intro : {false, true}) {
    GameplayFixture f;
    ASSERT_NE(f.track.level.GetCameraManager(), nullptr);
    CameraDirector director(f.track.level.GetCameraManager(), nullptr);
    DirectCamera level{math::Vec3(), math::Quaternion()};
    director.SetSlotCamera(CameraDirector::kGameplaySlot, &level, 0);
    director.SetSlotActive(CameraDirector::kGameplaySlot, true, 0);
    CameraCarEntity carCamera(nullptr);
    director.SetCarCameraEntity(&carCamera);
    ASSERT_EQ(director.GetCarCameraMode(), 0);
    if (intro) f.PlayIntro(1000, true);
    f.StepUntil(GS_GamePlay::kPlaying);
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
    EXPECT_NE(director.GetSlot(CameraDirector::kGameplaySlot).controller, &level) << "intro " << intro;
    EXPECT_EQ(director.GetSlot(CameraDirector::kGameplaySlot).controller, carCamera.GetController()) << "intro " << intro;
    EXPECT_EQ(director.GetCarCameraMode(), 0);
    director.SetCarCameraEntity(nullptr);
  }
}

TEST(GameplayActorTest, AnActorTakesThePlaceholdersPlaceAndEveryEntityAttachedToIt) {
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  movie = MakeIntroMovie(f, 1000);
  GameEntity placeholder(nullptr);
  placeholder.SetPositionRotation(math::Vec3{5, 6, 7}, math::Quaternion());
  movie->SetEntityTrackEntity(0, &placeholder);
  GameEntity children[3] = {GameEntity(nullptr), GameEntity(nullptr), GameEntity(nullptr)};
  for (GameEntity& child : children) child.AttachTo(&placeholder, kovo::String(), 0);
  ASSERT_EQ(placeholder.GetAttachedChildCount(), 3u);
  GameEntity actor(nullptr);
  actor.SetVisible(false);
  f.state->BindMovieActor(movie.get(), 0, &actor, false);
  EXPECT_EQ(movie->GetEntityTrackEntity(0), &actor);
  EXPECT_NE(actor.GetFlags() & orlet::Entity::FlagVisible, 0);
  EXPECT_EQ(placeholder.GetFlags() & orlet::Entity::FlagVisible, 0);
  EXPECT_NEAR((actor.GetPosition() - math::Vec3{5, 6, 7}).Length(), 0.0f, 1e-5f);
  EXPECT_EQ(placeholder.GetAttachedChildCount(), 0u);
  for (GameEntity& child : children) EXPECT_EQ(child.GetAttachParent(), &actor) << "every child moved, none skipped";
  for (GameEntity& child : children) child.AttachTo(nullptr, kovo::String(), 0);
  GameEntity other(nullptr);
  f.state->BindMovieActor(movie.get(), 9, &other, false);
  EXPECT_EQ(movie->GetEntityTrackEntity(0), &actor) << "a track the movie lacks binds nothing";
}

TEST(GameplayOutroTest, BackgroundChunkNamesFollowTheEnvironment) {
  struct Case {
    int32_t environment;
    const char* first;
    const char* third;
    bool offset;
  };
  const Case cases[] = {
      {1, "chunk_trans_beach_tunnel_01_A", "chunk_trans_tunnel_hills", true},
      {3, "chunk_hills_split_01_B", "chunk_hills_curve_rl_u_01_D", true},
      {14, "chunk_fin_straight_A", "chunk_fin_straight_C", true},
      {18, "chunk_night_beach_straight_A", "chunk_night_beach_straight_C", true},
      {21, "chunk_night_beach_straight_A", "chunk_night_beach_straight_C", true},
      {22, "chunk_beach_curve_rl_01_A", "chunk_beach_curve_rl_01_B", false},  // outside the table: the beach
      {-1, "chunk_beach_curve_rl_01_A", "chunk_beach_curve_rl_01_B", false},  // no chunk under the car
  };
  for (const Case& c : cases) {
    const OutroChunkNames names = OutroChunkDefaults(c.environment);
    EXPECT_STREQ(names.first, c.first) << c.environment;
    EXPECT_STREQ(names.third, c.third) << c.environment;
    EXPECT_EQ(names.offset, c.offset) << c.environment;
  }
}

// The outro's background chunks go where the outro plays with what they hold: a background
// chunk's own moves carry its group.
TEST(GameplayOutroTest, BackgroundChunksCarryTheirGroupsToTheOutro) {
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  level_test::RecordFixture records;
  records.library.AddClass("BackgroundChunk", 0, {{"Entities", orlet::test::kTPath}, {"isSpecial", orlet::test::kTInt8}})
      .AddClass("marker", 0, {});
  namespace element = orlet::test::element;
  using orlet::test::ParamWriter;
  orlet::test::FolderWriter top("Top");
  top.AddEntity("marker", orlet::test::EntityWriter("prop").Position(math::Vec3{1, 2, 0}))
      .AddEntity("BackgroundChunk", orlet::test::EntityWriter("bg")
                                        .Param(ParamWriter().Element(element::Path("prop")))
                                        .Param(ParamWriter().Int8(1)));
  ASSERT_TRUE(records.Load(top));
  auto* background = records.FindAs<BackgroundChunk>("bg");
  GameEntity* prop = records.Find("prop");
  ASSERT_NE(background, nullptr);
  ASSERT_NE(prop, nullptr);

  f.Steps(1);
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  ASSERT_NE(sequencer, nullptr);
  TrackChunk* under = sequencer->GetChunk(f.car->GetTrackPosition().chunk);
  ASSERT_NE(under, nullptr);
  f.state->SetBackgroundOutroChunks(under->GetId(), background, nullptr, nullptr, math::Vec3());
  movie = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  orlet::Entity* track = movie->GetEntityTrackEntity(1);
  ASSERT_NE(track, nullptr);
  const math::Vec3 middle = track->GetPosition();
  const math::Quaternion rotation = track->GetRotation();

  f.state->PlaceOutroChunks();
  EXPECT_NEAR((background->GetPosition() - middle).Length(), 0.0f, 1e-4f) << "a chunk of no size: at the middle";
  const math::Vec3 carried = middle + math::Quaternion::Rotate(rotation, math::Vec3{1, 2, 0});
  EXPECT_NEAR((prop->GetPosition() - carried).Length(), 0.0f, 1e-3f) << "the group went with its chunk";

  // Without its movie the outro places no background chunks: the car stays on the road it drove
  // on, which stays, rather than standing over an empty sky.
  TrackChunkSequencer::RegisterChunk(under);
  EXPECT_FALSE(
      f.state->PlayOutro({kovo::String("Movie_Outro_Missing"), kovo::String("Outro_Win_Camera"), 1, nullptr}));
  EXPECT_TRUE(under->HasFlag(orlet::Entity::FlagVisible));
  EXPECT_TRUE(under->HasFlag(orlet::Entity::FlagEnabled));
  TrackChunkSequencer::UnregisterChunk(under);
}

TEST(GameplayOutroTest, TheRevealStartsOnceTwoAndAHalfSecondsBeforeTheEndEvenInAShortOutro) {
  struct Case {
    const char* why;
    int32_t movieMs;
    bool tutorialDone;
    int32_t startsAtOrAfterMs;  // -1: never
  };
  const Case cases[] = {
      {"a long outro waits for its last 2.5 s", 4000, true, 1500},
      {"an outro shorter than 2.5 s reveals at once (the lead is signed)", 1000, true, 0},
      {"before the tutorial's first step nothing is revealed", 4000, false, -1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<orlet::Movie> movie;
    GameplayFixture f;
    f.services.tutorialDone = c.tutorialDone;
    movie = MakeIntroMovie(f, c.movieMs, "Movie_Outro_Win");
    f.Steps(1);
    ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
    int32_t startedAt = -1;
    for (int i = 0; i < 200 && f.state->UpdateOutro(33); ++i) {
      if (startedAt < 0 && f.state->GetOutroFx().started) startedAt = movie->GetClock().current;
    }
    if (c.startsAtOrAfterMs < 0) {
      EXPECT_EQ(startedAt, -1) << c.why;
      continue;
    }
    EXPECT_GE(startedAt, c.startsAtOrAfterMs) << c.why;
    EXPECT_LT(startedAt, c.startsAtOrAfterMs + 41) << c.why;
    EXPECT_EQ(f.services.Count("onStartOutroTrails"), 1) << c.why;
  }
}

TEST(GameplayOutroTest, TheRevealEasesInThenTheTextFadesOut) {
  GameplayFixture f;
  f.state->StartOutroFx(400, 550, true);
  const OutroFx& fx = f.state->GetOutroFx();
  ASSERT_TRUE(fx.started);
  OutroFx copy = fx;
  copy.StepReveal(200);
  EXPECT_FLOAT_EQ(copy.reveal.current, 0.25f) << "quadratic ease-in: (1/2)^2";
  copy.StepReveal(200);
  EXPECT_FLOAT_EQ(copy.reveal.current, 1.0f);
  EXPECT_FALSE(copy.reveal.active);
  f.state->StartOutroFx(0, 0, false);
  EXPECT_EQ(fx.reveal.duration, 400) << "started once per state";

  GameplayFixture g;
  g.state->StartOutroFx(0, 0, true);
  EXPECT_FLOAT_EQ(g.state->GetOutroFx().reveal.current, 1.0f) << "a reveal of 0 ms shows at once";
  EXPECT_FLOAT_EQ(g.state->GetOutroFx().fade.current, 0.0f);
}

TEST(GameplayIntroTest, PausingTheIntroMutesTheMovieSoundsAndPlaysThePauseSound) {
  struct Case {
    const char* why;
    bool movieSoundsPlaying;
    std::vector<std::string> pause;
    std::vector<std::string> resume;
  };
  const Case cases[] = {
      {"movie sounds on", true, {"mute sfx_fmv", "play ev_tutorial_fmv_pause"}, {"unmute sfx_fmv", "stop 7"}},
      {"movie sounds off: left alone", false, {"play ev_tutorial_fmv_pause"}, {"stop 7"}},
  };
  for (const Case& c : cases) {
    GameplayFixture f;
    f.services.movieSoundsPlaying = c.movieSoundsPlaying;
    f.services.log.clear();
    f.state->SetIntroPaused(true);
    f.state->SetIntroPaused(true);
    EXPECT_EQ(f.services.log, c.pause) << c.why << " (a second pause does nothing)";
    f.services.log.clear();
    f.services.movieSoundsPlaying = false;  // muted now: the record of before counts
    f.state->SetIntroPaused(false);
    EXPECT_EQ(f.services.log, c.resume) << c.why;
    EXPECT_FALSE(f.state->IsIntroPaused());
  }
}

// The first race's welcome as the data writer writes it, run by the sequences with the game's
// tutorial links: it holds the race's intro under its dialog (the intro's frame and the movie's
// clock stand, play does not begin) until the dialog's wait ends, then the intro plays on into
// the race. The default data's dialog waits for its "OK" alone: without the tap the race never
// starts. The tests' data wait 200 ms for it.
TEST(GameplayIntroTest, TheFirstRacesWelcomeHoldsTheIntroUntilItsDialogGoes) {
  struct Case {
    const char* why;
    const char* waitMs;
    bool plays;
  };
  const Case cases[] = {{"the default data: the tap alone", nullptr, false}, {"the tests' data: 200 ms", "200", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string welcome;
    for (const game_data::File& file : game_data::Files(true, true, c.waitMs, true, true)) {
      if (file.name == "fixture_welcome.xml") welcome = file.bytes;
    }
    ASSERT_FALSE(welcome.empty());
    GameplayFixture f;
    orlet::Movie& movie = f.PlayIntro(9000, true);
    GameStateStack::Get().Push(GameStatePtr(f.state.get(), [](GameState*) {}));
    GameTutorialLinks links;
    TutorialManager tutorials(links);
    SequenceManager sequences;
    ASSERT_FALSE(sequences.LoadText(welcome, "fixture_welcome.xml").empty());
    auto frame = [&] {
      f.Steps(1);
      sequences.Update(static_cast<int32_t>(GameplayFixture::kStepMs));
    };
    frame();
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
    EXPECT_FALSE(f.state->IsIntroPaused()) << "the welcome waited for the intro";
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(f.state->IsIntroPaused());
    const uint32_t held = f.state->GetIntroFrameCounter();
    const int32_t clock = movie.GetClock().current;
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_EQ(f.state->GetIntroFrameCounter(), held) << "the intro stands under the dialog";
    EXPECT_EQ(movie.GetClock().current, clock);
    EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
    for (int i = 0; i < 1000 && f.state->GetSubState() == GS_GamePlay::kIntro; ++i) frame();
    if (c.plays) {
      EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying) << "the intro played on into the race";
      EXPECT_FALSE(f.state->IsIntroPaused());
      EXPECT_GT(movie.GetClock().current, clock);
      EXPECT_EQ(sequences.Find("fixture_welcome"), nullptr) << "the welcome ended";
    } else {
      EXPECT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro) << "a thousand steps on, still held";
      EXPECT_EQ(f.state->GetIntroFrameCounter(), held);
      EXPECT_EQ(movie.GetClock().current, clock);
    }
    GameStateStack::Get().Clear();
  }
}

TEST(GameplayStateTest, PerkElevenStartsRageWithPlayAndTheStateStopsItsSoundsWhenItGoes) {
  for (bool perk : {false, true}) {
    GameplayFixture f;
    f.services.carPerk = perk ? GS_GamePlay::kRagePerk : 0;
    f.Steps(1);
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
    EXPECT_EQ(f.car->IsRageActive(), perk);
    f.services.log.clear();
    f.state.reset();
    EXPECT_EQ(f.services.Count("stop all 200"), 1);
  }
}

TEST(GameplayStateTest, TheMotionBlurRunsOnTheBaseStepAndAMissingCinematicChangesNothing) {
  GameplayFixture f;
  f.state->StartMotionBlur(0.0f, 1.0f, 1000);
  f.Steps(1);
  EXPECT_FLOAT_EQ(f.state->GetMotionBlur().to, 0.0f) << "a blur asked for before the race is aimed back at 0";
  ASSERT_EQ(Game::GetStepMs(), GS_GamePlay::kPlayStepMs);
  f.state->StartMotionBlur(0.0f, 1.0f, 100);
  f.Steps(2);
  EXPECT_NEAR(f.state->GetMotionBlur().current, 0.4f, 1e-4f) << "two 20 ms steps of 100 ms";
  f.Steps(3);
  EXPECT_FLOAT_EQ(f.state->GetMotionBlur().current, 1.0f);
  f.state->StartMotionBlur(1.0f, 0.0f, 0);
  EXPECT_FLOAT_EQ(f.state->GetMotionBlur().current, 0.0f) << "0 ms: at once";
  EXPECT_FALSE(f.state->PlayCinematic(kovo::String("no_such_movie"), kovo::String("cam"), 1, nullptr));
  EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kPlayStepMs) << "no cinematic, no thirty-frame stepping";
  EXPECT_EQ(f.state->GetCinematicMovie(), nullptr);
}

// An engine that keeps where the listener was put, made through the engine's accessor.
class ListenerEngine : public wux::WuxEngine {
 public:
  void SetListenerPosition(float x, float y, float z) override {
    position = math::Vec3(x, y, z);
    ++positions;
  }
  void SetListenerOrientation(float lx, float ly, float lz, float ux, float uy, float uz) override {
    look = math::Vec3(lx, ly, lz);
    up = math::Vec3(ux, uy, uz);
  }
  math::Vec3 position, look, up;
  int positions = 0;
};

TEST(GameplayStateTest, TheListenerFollowsTheSceneCameraEveryPlayStep) {
  ASSERT_EQ(SoundMgr::GetInstance(), nullptr) << "no sound manager holds the engine the test replaces";
  wux::WuxEngine::ReleaseEngine();
  wux::SetEngineMaker([]() -> wux::WuxEngine* { return new ListenerEngine; });
  {
    GameplayFixture f;
    f.Steps(1);
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
    EXPECT_EQ(PeekWuxEngine(), nullptr) << "the state never makes an engine";
    auto* engine = static_cast<ListenerEngine*>(GetWuxEngine());
    scene::SceneMgr sceneMgr;
    f.Steps(1);
    EXPECT_EQ(engine->positions, 0) << "no scene camera: the listener stays";

    // Looking along +x with z up, from (3, 4, 5).
    scene::Camera camera(math::Vec3(3.0f, 4.0f, 5.0f));
    camera.SetRotation(math::Quaternion::FromAxisAngle(math::Vec3(0.0f, 0.0f, 1.0f), 1.5707964f));
    sceneMgr.SetCamera(&camera);
    f.Steps(1);
    EXPECT_EQ(engine->positions, 1);
    EXPECT_NEAR(math::Length(engine->position - math::Vec3(3.0f, 4.0f, 5.0f)), 0.0f, 1e-5f);
    EXPECT_FALSE(camera.IsDirty()) << "a moved camera is brought up to date first";
    EXPECT_NEAR(math::Length(engine->look - camera.GetForward()), 0.0f, 1e-5f);
    EXPECT_NEAR(math::Length(engine->up - camera.GetUp()), 0.0f, 1e-5f);
    EXPECT_GT(math::Length(engine->look - math::Vec3(0.0f, -1.0f, 0.0f)), 0.5f) << "the turned look, not the default";
    camera.SetPosition(math::Vec3(-1.0f, 0.0f, 2.0f));
    f.Steps(1);
    EXPECT_NEAR(math::Length(engine->position - math::Vec3(-1.0f, 0.0f, 2.0f)), 0.0f, 1e-5f);
  }
  wux::WuxEngine::ReleaseEngine();
  wux::SetEngineMaker(nullptr);
}

// An engine that keeps each group's gain, made through the engine's accessor.
class GroupGainEngine : public wux::WuxEngine {
 public:
  void SetGroupGain(const char* group, float gain, float) override { gains[group] = gain; }
  float GetGroupGain(const char* group) override {
    const auto found = gains.find(group);
    return found != gains.end() ? found->second : 1.0f;
  }
  std::map<std::string, float> gains;
};

// A cinematic's pause silences the movie's sounds and its resume brings back the volume they had,
// through the game's own services and sound manager.
TEST(GameplayServicesTest, MutingTheMovieSoundsSilencesThemAndUnmutingBringsTheirVolumeBack) {
  ASSERT_EQ(SoundMgr::GetInstance(), nullptr) << "no sound manager holds the engine the test replaces";
  wux::WuxEngine::ReleaseEngine();
  wux::SetEngineMaker([]() -> wux::WuxEngine* { return new GroupGainEngine; });
  {
    SoundMgr sounds;
    const kovo::String group(GS_GamePlay::kMovieSoundGroup);
    sounds.SetGroupVolume(group, 0.6f, 0);
    RunningGameplayServices services;
    services.SetSoundGroupMuted(GS_GamePlay::kMovieSoundGroup, true);
    EXPECT_FLOAT_EQ(sounds.GetGroupVolume(group), 0.0f) << "the pause silences them";
    sounds.SetGroupVolume(group, 0.4f, 0);
    EXPECT_FLOAT_EQ(sounds.GetGroupVolume(group), 0.0f) << "held silent while paused";
    services.SetSoundGroupMuted(GS_GamePlay::kMovieSoundGroup, false);
    EXPECT_FLOAT_EQ(sounds.GetGroupVolume(group), 0.4f) << "the resume brings the kept volume back";
    services.SetSoundGroupMuted(GS_GamePlay::kMovieSoundGroup, false);
    EXPECT_FLOAT_EQ(sounds.GetGroupVolume(group), 0.4f) << "a second resume changes nothing";
  }
  wux::WuxEngine::ReleaseEngine();
  wux::SetEngineMaker(nullptr);
}

// A decoration whose one mesh is drawn in a material with the float parameter "trailsAlpha" in
// both passes, its model file in a folder of the test's own.
class TrailsDeco {
 public:
  TrailsDeco() : deco(nullptr) {
    scene::test::ModelDesc desc;
    desc.nodes.resize(2);
    desc.nodes[0].name = "root";
    desc.nodes[1].name = "trail";
    desc.nodes[1].parent = 0;
    scene::test::SubMeshDesc sub;
    sub.material = "trails";
    scene::test::MeshSlotDesc slot;
    slot.node = 1;
    slot.meshes.resize(1);
    slot.meshes[0].subMeshes = {sub};
    desc.slots.push_back(slot);
    folder.Write("trails.pig", scene::test::WriteModelFile(desc).bytes);
    mount = stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
    deco.SetModel(kovo::String("trails.pig"));
    scene::Model* model = deco.GetModel();
    if (model == nullptr) return;
    video::RenderTechniquePtr technique = scene::test::MakeTechnique({0, 3});
    for (size_t pass = 0; pass < technique->passes.size(); ++pass) {
      video::ShaderParameter alpha;
      alpha.SetType(video::kUniformFloat, 1);
      alpha.SetBinding(0);
      technique->passes[pass]->materialInputs.AddUniform(kovo::String("trailsAlpha"), alpha);
    }
    video::Material material;
    material.SetTechnique(technique);
    model->SetMaterial(0, material);
  }
  // The folder goes with the decoration: its mount too, or a later decoration of the same file
  // would open the gone one.
  ~TrailsDeco() {
    deco.SetModel(kovo::String());
    stream::StreamMgr::GetInstance().Unmount(mount);
    mount.reset();
  }
  // The parameter's value in a pass; NaN without it.
  float Alpha(uint32_t pass) {
    scene::Model* model = deco.GetModel();
    if (model == nullptr) return NAN;
    video::Material& material = *model->GetMaterialPtr(0);
    const int32_t index = material.FindParameter(pass, kovo::String("trailsAlpha"));
    if (index < 0) return NAN;
    const video::ShaderParameter value = material.GetParameter(pass, index);
    return value.GetData() != nullptr ? *static_cast<const float*>(value.GetData()) : NAN;
  }

  stream::testing::TestFolder folder;
  std::shared_ptr<stream::IStreamFactory> mount;
  Deco deco;
};

// The outro's three background chunks stand side by side along x by their anchors' size (the
// anchor decoration's model box, 2 m wide).
TEST(GameplayOutroTest, BackgroundChunksStandSideBySideByTheirAnchorsSize) {
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  TrailsDeco files;  // mounts the folder with the model "trails.pig"
  level_test::RecordFixture records;
  records.library.AddClass("BackgroundChunk", 0, {{"DecoRef", orlet::test::kTPath}, {"isSpecial", orlet::test::kTInt8}})
      .AddClass("deco", 0, {{"Model", orlet::test::kTString}});
  namespace element = orlet::test::element;
  using orlet::test::ParamWriter;
  orlet::test::FolderWriter top("Top");
  for (const char* name : {"a", "b", "c"}) {
    const std::string anchorName = std::string("anchor_") + name;
    top.AddEntity("deco", orlet::test::EntityWriter(anchorName).Param(ParamWriter().Str("trails.pig")));
    top.AddEntity("BackgroundChunk", orlet::test::EntityWriter(std::string("bg_") + name)
                                         .Param(ParamWriter().Element(element::Path(anchorName)))
                                         .Param(ParamWriter().Int8(1)));
  }
  ASSERT_TRUE(records.Load(top));
  BackgroundChunk* chunks[3] = {records.FindAs<BackgroundChunk>("bg_a"), records.FindAs<BackgroundChunk>("bg_b"),
                                records.FindAs<BackgroundChunk>("bg_c")};
  for (BackgroundChunk* chunk : chunks) {
    ASSERT_NE(chunk, nullptr);
    ASSERT_FLOAT_EQ(chunk->GetExtent().x, 2.0f);
  }

  f.Steps(1);
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  ASSERT_NE(sequencer, nullptr);
  TrackChunk* under = sequencer->GetChunk(f.car->GetTrackPosition().chunk);
  ASSERT_NE(under, nullptr);
  f.state->SetBackgroundOutroChunks(under->GetId(), chunks[0], chunks[1], chunks[2], math::Vec3());
  movie = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  const math::Vec3 middle = movie->GetEntityTrackEntity(1)->GetPosition();
  f.state->PlaceOutroChunks();
  const float expectedX[3] = {middle.x - 2.0f, middle.x, middle.x + 2.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(chunks[i]->GetPosition().x, expectedX[i], 1e-4f) << "chunk " << i;
    EXPECT_NEAR(chunks[i]->GetPosition().y, middle.y, 1e-4f) << "chunk " << i;
  }
}

// The game's default track has no outro chunks of its own and drops the road behind the car as it
// drives: the outro's car stands on the default data's three chunks of the names the state looks
// up, the middle one's road under it reaching far ahead and the other two beside it.
TEST(GameplayOutroTest, TheDefaultDatasOutroChunksPutTheRoadUnderTheCar) {
  std::unique_ptr<orlet::Movie> movie;
  stream::testing::TestFolder models;
  for (const game_data::File& file : game_data::TrackContentFiles()) {
    if (file.folder == "models") models.Write(file.name, file.bytes);
  }
  auto mount = stream::StreamMgr::GetInstance().Mount(kovo::String(models.Path().c_str()), kovo::String());
  level_test::RecordFixture records;
  GameplayFixture f;
  f.Steps(1);
  TrackChunk* under = TrackChunkSequencer::GetActive()->GetChunk(f.car->GetTrackPosition().chunk);
  ASSERT_NE(under, nullptr);
  const OutroChunkNames names = OutroChunkDefaults(under->GetId());
  const std::string wanted[3] = {names.first, names.second, names.third};
  orlet::test::FolderWriter top("Top");
  bool classWritten = false;
  for (const game_data::Record& record : game_data::RaceTrackRecords()) {
    if (std::find(std::begin(wanted), std::end(wanted), record.name) == std::end(wanted)) continue;
    if (!classWritten) {
      std::vector<orlet::test::LibraryFileWriter::Def> defs;
      for (const auto& field : record.fields) defs.push_back({field.name, field.type});
      records.library.AddClass(record.className, 0, defs);
      classWritten = true;
    }
    orlet::test::EntityWriter entity(record.name);
    for (const auto& field : record.fields) entity.Param(field.value);
    top.AddEntity(record.className, entity);
  }
  ASSERT_TRUE(records.Load(top));
  Deco* chunks[3];
  for (int i = 0; i < 3; ++i) {
    chunks[i] = records.FindAs<Deco>(wanted[i].c_str());
    ASSERT_NE(chunks[i], nullptr) << "the default data has no outro chunk " << wanted[i];
    ASSERT_NE(chunks[i]->GetModel(), nullptr) << wanted[i];
  }
  f.state->SetBackgroundOutroChunks(under->GetId(), chunks[0], chunks[1], chunks[2], math::Vec3());
  movie = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  f.state->PlaceOutroChunks();

  const math::Vec3 car = f.car->GetPosition();
  math::Vec3 lo[3];
  math::Vec3 hi[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(chunks[i]->HasFlag(orlet::Entity::FlagVisible)) << wanted[i];
    lo[i] = chunks[i]->GetPosition() + chunks[i]->GetModel()->boxMin;
    hi[i] = chunks[i]->GetPosition() + chunks[i]->GetModel()->boxMax;
  }
  EXPECT_GT(car.x, lo[1].x);
  EXPECT_LT(car.x, hi[1].x);
  EXPECT_GT(hi[1].y, car.y + 8.0f) << "the road reaches under the chase camera behind the car";
  EXPECT_LT(lo[1].y, car.y - 100.0f) << "and far ahead of the car (the engine's forward axis)";
  EXPECT_LE(hi[1].z, car.z);
  EXPECT_GT(hi[1].z, car.z - 2.0f) << "the road's top face carries the car's wheels";
  EXPECT_NEAR(hi[0].x, lo[1].x, 1e-3f) << "the first chunk ends where the middle one begins";
  EXPECT_NEAR(lo[2].x, hi[1].x, 1e-3f) << "the third begins where the middle one ends";
  for (Deco* chunk : chunks) chunk->SetModel(kovo::String());
  stream::StreamMgr::GetInstance().Unmount(mount);
}

TEST(GameplayOutroTest, TheOutroTrailsEaseOverOutroFramesOnEveryPassOfTheEntitysModel) {
  std::unique_ptr<orlet::Movie> movie;
  GameplayFixture f;
  TrailsDeco trails;
  ASSERT_NE(trails.deco.GetModel(), nullptr);
  movie = MakeIntroMovie(f, 2000, "Movie_Outro_Win");
  f.Steps(1);
  f.state->SetOutroTrails(&trails.deco, kovo::String("trailsAlpha"), 1.0f, 0.0f, 4);
  EXPECT_FLOAT_EQ(trails.Alpha(0), 1.0f) << "the start value is written at once";
  f.state->UpdateOutro(33);
  EXPECT_FLOAT_EQ(trails.Alpha(0), 1.0f) << "no outro running: the timer waits";
  ASSERT_TRUE(f.state->PlayOutroMovie(movie.get(), 1));
  const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (float value : expected) {
    // Whatever the step's length, one outro frame moves the trails a quarter.
    ASSERT_TRUE(f.state->UpdateOutro(500));
    EXPECT_FLOAT_EQ(trails.Alpha(0), value);
    EXPECT_FLOAT_EQ(trails.Alpha(1), value) << "every pass";
  }
  EXPECT_FALSE(f.state->GetOutroTrails().active);
  f.state->SetOutroTrails(&trails.deco, kovo::String("trailsAlpha"), 0.0f, 0.6f, 0);
  EXPECT_FLOAT_EQ(trails.Alpha(0), 0.6f) << "0 frames: at once";
  f.state->SetOutroTrails(nullptr, kovo::String("trailsAlpha"), 0.0f, 1.0f, 3);
  f.state->UpdateOutro(33);  // an entity without a model: the timer runs, nothing is written
  EXPECT_FLOAT_EQ(trails.Alpha(0), 0.6f);
}

TEST(GameplayIntroTest, TheIntrosTrackEntitiesAndActorsStartTheirModelsAnimationsFromTheFirstFrame) {
  GameplayFixture f;
  TrailsDeco onTrack;
  Deco actor(nullptr);
  actor.SetModel(kovo::String("trails.pig"));  // from the same folder
  ASSERT_NE(onTrack.deco.GetModel(), nullptr);
  ASSERT_NE(actor.GetModel(), nullptr);
  ASSERT_NE(onTrack.deco.GetModel(), actor.GetModel());
  // Both animations part-way through, stopped and not looping.
  for (Deco* deco : {&onTrack.deco, &actor}) {
    scene::AnimationPlayer* player = deco->GetModel()->GetPlayer();
    player->endFrame = 1000;
    player->frame = 640;
    player->fraction = 0x8000;
    player->playing = 0;
    player->loop = 0;
  }
  orlet::Movie* movie = &f.PlayIntro(9000, true, true);
  movie->SetEntityTrackEntity(2, &onTrack.deco);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  struct Case {
    const char* why;
    Deco* deco;
    bool bound;  // by BindMovieActor after the set-up
  };
  const Case cases[] = {{"an entity of the intro's tracks", &onTrack.deco, false},
                        {"an actor bound to a track", &actor, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.bound) f.state->BindMovieActor(movie, 2, c.deco, false);
    const scene::AnimationPlayer* player = c.deco->GetModel()->GetPlayer();
    EXPECT_EQ(player->frame, 0);
    EXPECT_EQ(player->fraction, 0);
    EXPECT_EQ(player->playing, 0) << "only its time is reset";
    EXPECT_EQ(player->loop, 0);
  }
  // The track has its own entity again before the decorations go.
  movie->SetEntityTrackEntity(2, f.track.records.Find("camera"));
}

TEST(GameplayActorTest, AnActorTakesThePlaceholdersAnimationOnlyWhenAskedTo) {
  GameplayFixture f;
  std::unique_ptr<orlet::Movie> movie = MakeIntroMovie(f, 1000, "intro", true);
  TrailsDeco placeholder;
  ASSERT_NE(placeholder.deco.GetModel(), nullptr);
  anim::test::AnimDesc desc;
  desc.nodeTracks.push_back(scene::test::PositionTrack("trail", {0, 100}, {{0, 0, 0}, {1, 0, 0}}));
  std::unique_ptr<anim::Animation> animation = scene::test::LoadAnimation(desc);
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(placeholder.deco.GetModel()->SetAnimation(animation.get(), 0));
  struct Case {
    const char* why;
    bool takeAnimation;
    anim::Animation* expected;
  };
  const Case cases[] = {{"a decoy keeps its own", false, nullptr},
                        {"the boss plays the placeholder's", true, animation.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Deco actor(nullptr);
    actor.SetModel(kovo::String("trails.pig"));
    ASSERT_NE(actor.GetModel(), nullptr);
    movie->SetEntityTrackEntity(2, &placeholder.deco);
    f.state->BindMovieActor(movie.get(), 2, &actor, c.takeAnimation);
    EXPECT_EQ(actor.GetModel()->GetAnimation(), c.expected);
    movie->SetEntityTrackEntity(2, &placeholder.deco);
    actor.SetModel(kovo::String());
  }
  placeholder.deco.GetModel()->SetAnimation(nullptr, 0);
}


// A decoration of the car's model file (the models of a mounted CarModelFolder), its animation
// player part-way through a played-out run: stopped, at its end, not at its first frame.
class PartWayDeco {
 public:
  PartWayDeco() : deco(nullptr) {
    deco.SetModel(kovo::String("car.mdl"));
    if (deco.GetModel() == nullptr) return;
    scene::AnimationPlayer* player = deco.GetModel()->GetPlayer();
    player->endFrame = 1000;
    player->frame = 640;
    player->fraction = 0x8000;
    player->playing = 0;
    player->reachedEnd = 1;
    player->loopCount = 2;
  }
  ~PartWayDeco() {
    if (deco.GetModel() != nullptr) deco.GetModel()->SetAnimation(nullptr, 0);
    deco.SetModel(kovo::String());
  }
  const scene::AnimationPlayer& Player() { return *deco.GetModel()->GetPlayer(); }

  Deco deco;
};

// An animation of the car model's body node, for a placeholder to play and the car to take.
std::unique_ptr<anim::Animation> BodyAnimation() {
  anim::test::AnimDesc desc;
  desc.nodeTracks.push_back(scene::test::PositionTrack("Car", {0, 500}, {{0, 0, 0}, {0, 0, 1}}));
  return scene::test::LoadAnimation(desc);
}

// The level's own records for a cinematic: the movie "Cinematic" of three entity tracks (the
// test puts its entities on them), looked up by name as the scripts' call looks it up.
class CinematicRecords {
 public:
  explicit CinematicRecords(GameplayFixture& f) : level_(&f.track.level) {
    using orlet::test::TrackWriter;
    records.library.AddClass("marker", 0, {});
    orlet::test::FolderWriter top("Top");
    for (const char* name : {"cine_a", "cine_b", "cine_c"}) top.AddEntity("marker", orlet::test::EntityWriter(name));
    top.AddMovie(orlet::test::MovieWriter("Cinematic", 0, 2000, 1)
                     .Track(TrackWriter::Entity("cine_a").Key(0).Position(0, math::Vec3{0, 0, 5}))
                     .Track(TrackWriter::Entity("cine_b").Key(0).Position(0, math::Vec3{0, -10, 1}))
                     .Track(TrackWriter::Entity("cine_c").Key(0).Position(0, math::Vec3{0, 5, 1})));
    loaded = records.Load(top);
    level_->SetDatabase(&records.database);
  }
  ~CinematicRecords() { level_->SetDatabase(nullptr); }
  orlet::Movie* Movie() { return records.database.FindMovieByName(kovo::String("Cinematic")); }

  level_test::RecordFixture records;
  bool loaded = false;

 private:
  level_test::TestLevel* level_;
};

// A cinematic rewinds the animations of its tracks' entities and gives the car the track's part
// from the start: out of ghost mode, not looping, its animation time back at 0; its end hands the
// track back and puts the car in ghost mode again. The scripts reach both through the state's own
// entries (the current gameplay state's), with the cinematic's group kept as the outro's group
// while it runs.
// The outro takes a running crash shot's slot away before its camera comes on top; a cinematic
// puts its camera on top and leaves the crash slot as it is.
TEST(GameplayCinematicTest, TheOutroEndsTheCrashShotACinematicLeavesIt) {
  struct Case {
    const char* why;
    bool outro;
    bool crashSlotAfter;
  };
  for (const Case& c : {Case{"the outro", true, false}, Case{"a cinematic", false, true}}) {
    SCOPED_TRACE(c.why);
    GameplayFixture f;
    ASSERT_NE(f.track.level.GetCameraManager(), nullptr);
    CameraDirector director(f.track.level.GetCameraManager(), nullptr);
    DirectCamera crash{math::Vec3(), math::Quaternion()};
    director.SetSlotCamera(CameraDirector::kCrashSlot, &crash, 0);
    director.SetSlotActive(CameraDirector::kCrashSlot, true, 0);
    f.Steps(1);
    ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
    CinematicRecords cinematic(f);
    ASSERT_TRUE(cinematic.loaded);
    if (c.outro) {
      f.state->PlayOutro({kovo::String("Cinematic"), kovo::String("no_camera"), 1, nullptr});
    } else {
      ASSERT_TRUE(f.state->PlayCinematic(kovo::String("Cinematic"), kovo::String("no_camera"), 1, nullptr));
    }
    EXPECT_EQ(director.GetSlot(CameraDirector::kCrashSlot).enabled, c.crashSlotAfter);
    if (!c.outro) f.state->FinishCinematic();
    // The state holds the movie: it goes before the records.
    f.state.reset();
  }
}

TEST(GameplayCinematicTest, TheCarPlaysTheTracksPartFromTheStartAndGoesBackToGhostModeAtTheEnd) {
  cars::test::CarModelFolder models;
  PartWayDeco first;
  PartWayDeco placeholder;
  PartWayDeco third;
  ASSERT_NE(first.deco.GetModel(), nullptr);
  GameplayFixture f;
  std::unique_ptr<cars::CarVisualEntity> drawn = f.track.MakeDrawnPlayerCar();
  ASSERT_NE(drawn, nullptr);
  scene::AnimationPlayer* carPlayer = drawn->GetModel()->GetPlayer();
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kPlaying);
  f.track.level.SetFocusedCar(drawn.get());
  drawn->SetGhostMode(true);
  carPlayer->frame = 640;
  carPlayer->fraction = 0x8000;
  carPlayer->loop = 1;

  CinematicRecords cinematic(f);
  ASSERT_TRUE(cinematic.loaded);
  orlet::Movie* movie = cinematic.Movie();
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(movie->GetEntityTrackCount(), 3u);
  movie->SetEntityTrackEntity(0, &first.deco);
  movie->SetEntityTrackEntity(1, &placeholder.deco);
  movie->SetEntityTrackEntity(2, &third.deco);
  movie->GetClock().SetFrame(1500);
  movie->GetClock().finished = 1;
  orlet::Group extras;

  GameplayState* scripts = GameplayState::GetCurrent();
  ASSERT_EQ(scripts, f.state.get());
  ASSERT_TRUE(scripts->PlayCinematic(kovo::String("Cinematic"), kovo::String("no_camera"), 1, &extras));
  EXPECT_EQ(f.state->GetCinematicMovie(), movie);
  struct Case {
    const char* why;
    PartWayDeco* deco;
  };
  for (const Case& c : {Case{"the first track's entity", &first}, Case{"the car's placeholder", &placeholder},
                        Case{"the third track's entity", &third}}) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.deco->Player().frame, 0);
    EXPECT_EQ(c.deco->Player().fraction, 0);
    EXPECT_EQ(c.deco->Player().reachedEnd, 0) << "rewound, not only moved to frame 0";
    EXPECT_EQ(c.deco->Player().loopCount, 0);
  }
  EXPECT_EQ(movie->GetEntityTrackEntity(1), drawn.get()) << "the car plays the track's part";
  EXPECT_FALSE(placeholder.deco.HasFlag(orlet::Entity::FlagVisible));
  EXPECT_FALSE(drawn->IsDrivingActive()) << "ghost mode off: the movie drives the car";
  EXPECT_EQ(carPlayer->frame, 0);
  EXPECT_EQ(carPlayer->fraction, 0);
  EXPECT_EQ(carPlayer->loop, 0);
  EXPECT_EQ(movie->GetClock().current, movie->GetClock().start) << "the movie from its start";
  EXPECT_EQ(movie->GetClock().finished, 0);
  EXPECT_EQ(movie->GetClock().playing, 1);
  EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kOutroStepMs);
  EXPECT_EQ(f.state->GetOutroGroup(), &extras) << "the cinematic's group is the outro's group";
  f.Steps(2);
  EXPECT_EQ(f.state->GetOutroGroup(), &extras) << "kept while the cinematic runs";

  scripts->FinishCinematic();
  EXPECT_EQ(movie->GetEntityTrackEntity(1), &placeholder.deco) << "the track has its entity back";
  EXPECT_TRUE(drawn->IsDrivingActive()) << "ghost mode on again";
  EXPECT_EQ(f.state->GetOutroGroup(), nullptr) << "the group goes with the cinematic";
  EXPECT_EQ(f.state->GetCinematicMovie(), nullptr);
  EXPECT_EQ(Game::GetStepMs(), GS_GamePlay::kPlayStepMs);
  // The state holds the car it drove: it goes first.
  f.state.reset();
  f.track.level.SetFocusedCar(nullptr);
}

// The car takes the placeholder's animation as it takes its place, for the outro and for a
// cinematic: the same animation, from its first frame, blended in from the car's pose over 100 ms.
TEST(GameplayOutroTest, TheCarPlaysThePlaceholdersAnimationBlendedInOverATenthOfASecond) {
  for (bool cinematicCase : {false, true}) {
    SCOPED_TRACE(cinematicCase ? "a cinematic" : "the outro");
    cars::test::CarModelFolder models;
    std::unique_ptr<anim::Animation> own = BodyAnimation();
    std::unique_ptr<anim::Animation> taken = BodyAnimation();
    ASSERT_NE(taken, nullptr);
    PartWayDeco placeholder;
    ASSERT_NE(placeholder.deco.GetModel(), nullptr);
    ASSERT_TRUE(placeholder.deco.GetModel()->SetAnimation(taken.get(), 0));
    placeholder.deco.GetModel()->GetPlayer()->frame = 300;
    std::unique_ptr<orlet::Movie> outro;
    GameplayFixture f;
    std::unique_ptr<cars::CarVisualEntity> drawn = f.track.MakeDrawnPlayerCar();
    ASSERT_NE(drawn, nullptr);
    scene::Model* model = drawn->GetModel();
    // The car's model cross-fades and has shown a pose of its own animation: a new one blends in.
    model->animFlags |= scene::Model::kCrossFade;
    ASSERT_TRUE(model->SetAnimation(own.get(), 0));
    model->Update(200);
    model->ApplyAnimation(true);
    f.Steps(1);
    f.track.level.SetFocusedCar(drawn.get());
    std::unique_ptr<CinematicRecords> cinematic;
    if (cinematicCase) {
      cinematic = std::make_unique<CinematicRecords>(f);
      ASSERT_TRUE(cinematic->loaded);
      cinematic->Movie()->SetEntityTrackEntity(1, &placeholder.deco);
      ASSERT_TRUE(f.state->PlayCinematic(kovo::String("Cinematic"), kovo::String("no_camera"), 1, nullptr));
    } else {
      outro = MakeIntroMovie(f, 1000, "Movie_Outro_Win");
      outro->SetEntityTrackEntity(1, &placeholder.deco);
      ASSERT_TRUE(f.state->PlayOutroMovie(outro.get(), 1));
    }
    EXPECT_EQ(model->GetAnimation(), taken.get()) << "the placeholder's animation";
    EXPECT_EQ(model->GetPlayer()->frame, 0) << "from its start, not where the placeholder was";
    EXPECT_FLOAT_EQ(model->GetBlendFactor(), 0.0f) << "the blend begins at the car's pose";
    model->Update(50);
    EXPECT_FLOAT_EQ(model->GetBlendFactor(), 0.5f) << "half way after 50 ms";
    model->Update(50);
    EXPECT_FLOAT_EQ(model->GetBlendFactor(), 1.0f) << "done after 100 ms";
    if (cinematicCase) f.state->FinishCinematic();
    // The state holds the car it drove: it goes first.
    f.state.reset();
    f.track.level.SetFocusedCar(nullptr);
    model->SetAnimation(nullptr, 0);
  }
}

// The intro's player-track entity (the one the car stands in for) is at its animation's first
// frame when the intro starts, wherever its animation stood before.
TEST(GameplayIntroTest, ThePlayerTracksEntityStandsAtItsFirstFrameWhenTheIntroStarts) {
  cars::test::CarModelFolder models;
  PartWayDeco placeholder;
  ASSERT_NE(placeholder.deco.GetModel(), nullptr);
  GameplayFixture f;
  orlet::Movie& movie = f.PlayIntro(9000, true);
  movie.SetEntityTrackEntity(1, &placeholder.deco);
  placeholder.deco.SetVisible(false);
  f.Steps(1);
  ASSERT_EQ(f.state->GetSubState(), GS_GamePlay::kIntro);
  ASSERT_EQ(movie.GetEntityTrackEntity(1), f.car.get());
  EXPECT_EQ(placeholder.Player().frame, 0);
  EXPECT_EQ(placeholder.Player().fraction, 0);
  EXPECT_TRUE(placeholder.deco.HasFlag(orlet::Entity::FlagVisible));
  // The track has its own entity again before the decoration goes.
  f.state.reset();
  movie.SetEntityTrackEntity(1, f.track.records.Find("traffic"));
}

}  // namespace
}  // namespace kovo::states

// The boss fight's duel pushes both cars across the road towards its left lane: the default data
// gives the boss fight chunks of its own (one for each general chunk) on which nothing stands in
// that lane, while the general chunks keep their traffic, truck and barrier there.
TEST(GameplayDefaultTrackTest, TheBossFightsChunksLeaveTheDuelsLaneClear) {
  const auto isDuel = [](const std::string& name) { return name.rfind("cduel", 0) == 0; };
  int duelChunks = 0;
  int generalChunks = 0;
  int inLeftLaneOfGeneral = 0;
  std::vector<std::string> inLeftLaneOfDuel;
  for (const game_data::Record& record : game_data::RaceTrackRecords()) {
    if (record.className == "TrackChunk") ++(isDuel(record.name) ? duelChunks : generalChunks);
    const bool standing = record.className == "TrafficCar" || record.className == "Unbreakable" ||
                          record.className == "Breakable" || record.className == "Collectible" ||
                          record.className == "StuntInitiator";
    if (!standing || std::fabs(record.position.x - game_data::kLeftLaneX) > 2.5f) continue;
    if (isDuel(record.name)) {
      inLeftLaneOfDuel.push_back(record.name);
    } else {
      ++inLeftLaneOfGeneral;
    }
  }
  EXPECT_GT(duelChunks, 0);
  EXPECT_EQ(duelChunks, generalChunks);
  EXPECT_GT(inLeftLaneOfGeneral, 0) << "the general chunks' left lane holds the traffic, the truck and the barrier";
  EXPECT_TRUE(inLeftLaneOfDuel.empty()) << "first in the duel's lane: " << inLeftLaneOfDuel.front();
}
