// The menu side in the real Game: the game's hooks make the Flash overlay, which the Game installs
// and whose movies it loads before the first state; the overlay draws after the states, sees input
// before them and is told of every state update; the debug screen comes on the stack's request.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/tests/test_game.h"
#include "game/states/flash_overlay.h"
#include "game/states/gs_debug_screen.h"
#include "game/states/gs_pause.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/tests/recording_movie.h"

namespace kovo::states {
namespace {

using game_test::g_nowMs;

class OverlayHooks : public StandardGameHooks {
 public:
  std::unique_ptr<FlashUIBridge> CreateFlashUIBridge() override {
    auto overlay = std::make_unique<FlashOverlay>([] { return 0; });
    made = overlay.get();
    return overlay;
  }
  GameStatePtr CreateDebugScreenState() override { return std::make_shared<GS_DebugScreen>(); }
  FlashOverlay* made = nullptr;
};

class MenuWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_test::TestGame::Options options;
    options.hooks = &hooks_;
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
  }
  void TearDown() override { game_.Stop(); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      g_nowMs += 20;
      game_->Update();
    }
  }
  flinta_test::RecordingMovieOpener opener_;
  OverlayHooks hooks_;
  game_test::TestGame game_;
};

TEST_F(MenuWiringTest, TheGameInstallsTheOverlayAndDrivesIt) {
  ASSERT_NE(hooks_.made, nullptr);
  EXPECT_EQ(&FlashUIBridge::Get(), hooks_.made) << "installed at start-up";
  EXPECT_TRUE(hooks_.made->AreMoviesLoaded()) << "its movies loaded before the first state";
  FlashMenu* loading = hooks_.made->GetLoading();
  FlashMenu* notifications = hooks_.made->GetNotifications();
  ASSERT_NE(loading, nullptr);
  ASSERT_NE(notifications, nullptr);
  EXPECT_TRUE(FlashMenu::IsLive(loading));
  EXPECT_TRUE(FlashMenu::IsLive(notifications));
  auto* loadingMovie = static_cast<flinta_test::RecordingMovie*>(loading->GetController());
  auto* notificationsMovie = static_cast<flinta_test::RecordingMovie*>(notifications->GetController());

  Frames(3);
  EXPECT_GT(loadingMovie->rendered, 0) << "the shown loading screen is drawn over the states";
  EXPECT_GT(notificationsMovie->rendered, 0);
  EXPECT_EQ(hooks_.made->GetHiddenUpdates(), 0) << "shown: no hidden update counted";

  // The overlay takes the input before the top state.
  TouchSet touches;
  InputActionEvent event;
  event.touches = &touches;
  notificationsMovie->takesInput = false;
  loadingMovie->takesInput = true;
  EXPECT_TRUE(game_->OnInputEvent(event));
  EXPECT_EQ(loadingMovie->inputs.size(), 1u);

  // Hidden, the loading movie goes after its third state update.
  hooks_.made->HideLoadingScreen();
  Frames(3);
  EXPECT_EQ(hooks_.made->GetLoading(), nullptr);
  EXPECT_GE(hooks_.made->GetHiddenUpdates(), 3);

  game_.Stop();
  EXPECT_NE(&FlashUIBridge::Get(), hooks_.made) << "the stand-in again once the game is gone";
}

TEST_F(MenuWiringTest, TheDebugScreenComesOnRequestAndPausesTheGame) {
  GameStateStack& stack = GameStateStack::Get();
  const size_t below = stack.Size();
  stack.debugScreenRequested = true;
  Frames(1);
  ASSERT_TRUE(stack.IsTop(kStateDebugScreen));
  EXPECT_TRUE(game_->IsGamePaused());
  EXPECT_FALSE(stack.debugScreenRequested);
  const auto* screen = static_cast<GS_DebugScreen*>(stack.Top());
  Frames(1);
  EXPECT_EQ(screen->GetEntries().back().enabled, below >= 1) << "Back needs a state below";
  stack.Top()->Exit();
  EXPECT_FALSE(game_->IsGamePaused()) << "its Exit unpauses";
}

TEST_F(MenuWiringTest, ThePauseKeepsTheGamePausedWhenTheApplicationItselfPauses) {
  auto pause = std::make_shared<GS_Pause>();
  PushStateAndEnter(pause);
  EXPECT_TRUE(game_->IsGamePaused());
  game_->Pause();
  EXPECT_TRUE(game_->IsGamePaused()) << "Exit in the background leaves the game paused";
  game_->Resume();
  EXPECT_TRUE(game_->IsGamePaused());
  PopStateAndEnter();
  EXPECT_FALSE(game_->IsGamePaused()) << "an Exit outside an application pause unpauses";
}


// A device the game cannot run on: the loading screen stays up with the reason and no state comes.
TEST(UnsupportedDeviceTest, TheLoadingScreenSaysSoAndNoStateIsPushed) {
  flinta_test::RecordingMovieOpener opener;
  OverlayHooks hooks;
  game_test::TestGame game;
  game_test::TestGame::Options options;
  options.hooks = &hooks;
  options.deviceModel = "iPhone2,1";
  ASSERT_NO_FATAL_FAILURE(game.Start(options));
  ASSERT_FALSE(game->GetPerformanceSettings().deviceSupported);
  ASSERT_NE(hooks.made, nullptr);
  EXPECT_EQ(GameStateStack::Get().Size(), 0u);
  EXPECT_TRUE(hooks.made->IsLoadingScreenShown());
  FlashMenu* loading = hooks.made->GetLoading();
  ASSERT_NE(loading, nullptr);
  auto* movie = static_cast<flinta_test::RecordingMovie*>(loading->GetController());
  // No text table is loaded here, so the text manager answers its mark of an unknown id.
  EXPECT_EQ(movie->Texts(), std::vector<std::string>{"setLoadingText(\"!STR_DEVICE_NOT_SUPPORTED\")"});
  for (int i = 0; i < 5; ++i) {
    g_nowMs += 20;
    game->Update();
  }
  EXPECT_EQ(GameStateStack::Get().Size(), 0u);
  EXPECT_EQ(hooks.made->GetLoading(), loading) << "the shown screen is kept";
  EXPECT_GT(movie->rendered, 0);
}

}  // namespace
}  // namespace kovo::states
