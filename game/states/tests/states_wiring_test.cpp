// The states in the real Game: the first loading state reads the fixture level from the game's
// data, pushes the gameplay state, which Pause and Resume exit and enter; the editor's level-load
// request brings up the remote level loader.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/text/text_input.h"
#include "game/app/game.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/tests/test_game.h"
#include "game/level/entity_factory.h"
#include "game/level/game_level.h"
#include "game/race/race_session.h"
#include "game/states/gs_gameplay.h"
#include "game/states/gs_load_remote_level.h"
#include "game/states/gs_loading.h"
#include "game/states/tests/loading_fixture.h"
#include "game/app/local_store.h"
#include "libs/orlet/database.h"
#include "libs/orlet/record_db.h"

namespace kovo::states {
namespace {

namespace fs = std::filesystem;

using game_test::FakeNow;
using game_test::g_nowMs;

class CountingServices : public RunningGameplayServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
  void ResetTrackChunks() override { ++chunkResets; }
  int chunkResets = 0;
};

class ClockedLoading : public RunningLoadingServices {
 public:
  uint64_t NowMs() override { return g_nowMs; }
  orlet::EntityFactory* GetEntityFactory() override { return &factory; }
  LevelEntityFactory factory;
};

// The executable's state hooks, over the test's services.
class StateHooks : public StandardGameHooks {
 public:
  GameStatePtr CreateLoadingState(const char* library, const char* level, int next) override {
    loads.push_back(std::string(library) + " " + level + " " + std::to_string(next));
    // The first state races the fixture level.
    return std::make_shared<GS_Loading>(&loading, kovo::String("libraries.bliborlet"), kovo::String("qf_track.borlet"),
                                        GS_Loading::kNextGamePlay);
  }
  GameStatePtr CreateGamePlayState() override {
    auto state = std::make_shared<GS_GamePlay>(&gameplay);
    GS_GamePlay::Tuning tuning = state->GetTuning();
    tuning.chunkReset = true;
    state->SetTuning(tuning);
    return state;
  }
  GameStatePtr CreateRemoteLevelLoaderState() override {
    RemoteLevelPorts ports;
    ports.editor = 0;
    return std::make_shared<GS_LoadRemoteLevel>(ports, &FakeNow);
  }
  ClockedLoading loading;
  CountingServices gameplay;
  std::vector<std::string> loads;
};

class StatesWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path levels = game_.DataFolder() / "levels";
    fs::create_directories(levels);
    std::ofstream(levels / "libraries.bliborlet", std::ios::binary) << states_test::LoadingLibraryBytes();
    std::ofstream(levels / "qf_track.borlet", std::ios::binary) << states_test::LoadingLevelBytes(true);
    game_test::TestGame::Options options;
    options.hooks = &hooks_;
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
  }
  void TearDown() override { game_.Stop(); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      g_nowMs += 33;
      game_->Update();
    }
  }

  StateHooks hooks_;
  RaceSession race_;
  game_test::TestGame game_;
};

TEST_F(StatesWiringTest, TheFirstLoadingStateRacesTheLevelAndPauseAndResumeExitAndEnterTheRace) {
  GameStateStack& stack = GameStateStack::Get();
  ASSERT_TRUE(stack.IsTop(kStateLoading));
  game_->GetLocalStore()->GetSettings().Set("InputMap", orlet::RecordDB::Value::MakeUInt(1));
  Frames(200);
  ASSERT_TRUE(stack.IsTop(kStateGamePlay)) << "the loading state pushed the race";
  EXPECT_EQ(stack.Size(), 2u) << "the loading state stays below with the world it loaded";
  auto* gameplay = static_cast<GS_GamePlay*>(stack.Top());
  EXPECT_EQ(GameplayState::GetCurrent(), gameplay);
  EXPECT_EQ(race_.GetGameplay(), gameplay) << "the race session answers the level with it";
  ASSERT_NE(GameLevel::GetCurrent(), nullptr);
  EXPECT_TRUE(GameLevel::GetCurrent()->IsLoadingFinished());
  EXPECT_FALSE(game_->IsGamePaused());
  EXPECT_TRUE(game_->IsRaceActive());
  EXPECT_EQ(game_->GetInputMap()->GetScheme(), 1) << "the player's control scheme";

  game_->Pause();
  EXPECT_TRUE(game_->IsGamePaused()) << "Exit paused the game";
  EXPECT_FALSE(game_->IsRaceActive());
  game_->Resume();
  EXPECT_FALSE(game_->IsGamePaused());
  EXPECT_TRUE(game_->IsRaceActive());
  EXPECT_EQ(hooks_.gameplay.chunkResets, 1) << "the resume did not rebuild the track";

  // Leaving: a new loading state over the race; Exit pauses the game for it too.
  gameplay->RequestEndLevel();
  Frames(1);
  ASSERT_TRUE(stack.IsTop(kStateLoading));
  EXPECT_TRUE(game_->IsGamePaused());
  // Its step 2 releases the race and the old world top first; then it loads the next (ASan
  // watches the race's teardown on the world below it).
  for (int round = 0; round < 2; ++round) {
    Frames(200);
    ASSERT_TRUE(stack.IsTop(kStateGamePlay)) << "round " << round;
    EXPECT_EQ(stack.Size(), 2u);
    static_cast<GS_GamePlay*>(stack.Top())->RequestEndLevel();
    Frames(1);
  }
}

// The level the loading state made reads the game's text input: the pixelated code typed into it
// toggles the game's pixelated effect at the next frame of the level.
TEST_F(StatesWiringTest, TheLoadedLevelReadsThePixelatedCodeFromTheGamesTextInput) {
  Frames(200);
  ASSERT_TRUE(GameStateStack::Get().IsTop(kStateGamePlay));
  GameLevel* level = GameLevel::GetCurrent();
  ASSERT_NE(level, nullptr);
  kovo::text::TextInput* input = kovo::text::TextInput::GetInstance();
  ASSERT_NE(input, nullptr);
  const bool before = level->IsPixelated();
  input->SetText(kovo::String("5kophane"));
  level->Render();
  EXPECT_NE(level->IsPixelated(), before);
  level->Render();
  EXPECT_NE(level->IsPixelated(), before) << "once per typing";
  input->SetText(kovo::String());
}

TEST_F(StatesWiringTest, AnEditorLevelLoadWithTheEditorConnectedBringsUpTheRemoteLoader) {
  orlet::Database* database = game_->GetEntityDatabase();
  ASSERT_NE(database, nullptr);
  kovo::net::TcpListener connector;
  std::unique_ptr<kovo::net::TcpConnection> editor = connector.Connect("127.0.0.1", database->GetEditorLinkPort());
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < 2000 && !database->IsEditorLinkConnected(); ++i) {
    database->Update(0);
    usleep(500);
  }
  ASSERT_TRUE(database->IsEditorLinkConnected());
  // A state that does not keep the game stepping, so the frame switches states.
  Frames(3);
  game_->SetKeepStepping(false);
  game_->RequestEditorLevelLoad();
  Frames(1);
  GameStateStack& stack = GameStateStack::Get();
  ASSERT_TRUE(stack.IsTop(kStateLoadRemoteLevel));
  EXPECT_EQ(stack.Size(), 1u) << "every other state went";
  EXPECT_FALSE(game_->IsEditorLevelLoadRequested()) << "pushing the loader served the request";
  EXPECT_EQ(static_cast<GS_LoadRemoteLevel*>(stack.Top())->GetStep(), 4) << "the editor was connected";
  Frames(2);
  EXPECT_EQ(stack.Size(), 1u) << "not pushed again";
}

TEST_F(StatesWiringTest, AnEditorLevelLoadWithoutAnEditorReloadsTheLevelTheWorldCameFrom) {
  GameStateStack& stack = GameStateStack::Get();
  Frames(200);
  ASSERT_TRUE(stack.IsTop(kStateGamePlay));
  EXPECT_STREQ(game_->GetCurrentLevelName().c_str(), "qf_track.borlet") << "the loading state named its level";
  hooks_.loads.clear();
  game_->SetKeepStepping(false);
  game_->RequestEditorLevelLoad();
  Frames(1);
  EXPECT_FALSE(game_->IsEditorLevelLoadRequested()) << "the request lapsed";
  EXPECT_EQ(hooks_.loads, std::vector<std::string>{"libraries.bliborlet qf_track.borlet 2"}) << "the race again";
  ASSERT_TRUE(stack.IsTop(kStateLoading));
  EXPECT_EQ(stack.Size(), 1u) << "the old world went first";
  Frames(200);
  EXPECT_TRUE(stack.IsTop(kStateGamePlay)) << "and it races";
}

}  // namespace
}  // namespace kovo::states
