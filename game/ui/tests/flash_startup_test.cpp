// The player's start-up in the real Game: the first frame's initialisation hands the hooks the
// performance settings' Flash values and the shape option, the player starts with the game's own
// host before the race's services exist, and ends at the game's end after the states went.

#include <gtest/gtest.h>

#include "game/app/game_state.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/tests/test_game.h"
#include "game/ui/flash_player.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/player.h"

namespace kovo::ui {
namespace {

// The hooks the game runs with, as far as the Flash player goes: the game's start and end of it,
// with what each was given and what stood around it.
class FlashHooks : public StandardGameHooks {
 public:
  bool StartFlashPlayer(const FlashPlayerStart& start) override {
    given = start;
    startedBeforeRaceServices = !raceServicesMade;
    return StartGameFlashPlayer(start, nullptr, false);
  }
  void StopFlashPlayer() override {
    statesLeftAtStop = static_cast<int>(GameStateStack::Get().Size());
    kovo::ui::StopFlashPlayer();
    ++stops;
  }
  std::unique_ptr<GameRaceServices> CreateRaceServices() override {
    raceServicesMade = true;
    playerRanForRaceServices = flinta::playerContext() != nullptr;
    return nullptr;
  }

  FlashPlayerStart given;
  bool raceServicesMade = false;
  bool startedBeforeRaceServices = false;
  bool playerRanForRaceServices = false;
  int statesLeftAtStop = -1;
  int stops = 0;
};

TEST(FlashStartup, TheGameStartsThePlayerWithItsSettingsAndEndsItAtItsEnd) {
  FlashHooks hooks;
  game_test::TestGame game;
  game_test::TestGame::Options options;
  options.hooks = &hooks;
  ASSERT_NO_FATAL_FAILURE(game.Start(options));
  const PerformanceSettings& performance = game->GetPerformanceSettings();
  EXPECT_EQ(hooks.given.glyphCacheWidth, performance.flashCacheWidth);
  EXPECT_EQ(hooks.given.glyphCacheHeight, performance.flashCacheHeight);
  EXPECT_FLOAT_EQ(hooks.given.scale, performance.flashScale);
  EXPECT_EQ(hooks.given.bitmapGlyphWidth, 64);
  EXPECT_EQ(hooks.given.bitmapGlyphHeight, 64);
  EXPECT_EQ(hooks.given.texturesPerBatch, performance.FlashTexturesPerBatch());
  EXPECT_EQ(hooks.given.antialiasedEdges, performance.optionBytes[PerformanceSettings::kFlashShapeEdgesOption]);
  EXPECT_EQ(flinta::antialiasedFillEdges(), hooks.given.antialiasedEdges) << "option byte 4 reaches the shapes";
  EXPECT_TRUE(hooks.startedBeforeRaceServices);
  EXPECT_TRUE(hooks.playerRanForRaceServices);
  ASSERT_NE(GetFlashHost(), nullptr);
  EXPECT_EQ(flinta::getHostInterface(), GetFlashHost()) << "the game's own host";
  game.Stop();
  EXPECT_EQ(hooks.stops, 1);
  EXPECT_EQ(hooks.statesLeftAtStop, 0) << "the menus went with the states first";
  EXPECT_EQ(flinta::playerContext(), nullptr);
  EXPECT_EQ(GetFlashHost(), nullptr);
}

TEST(FlashStartup, TheSingleTextureSettingsLimitABatchToOneTexture) {
  PerformanceSettings settings;
  EXPECT_EQ(settings.FlashTexturesPerBatch(), 4);
  settings.singleTextureUi = true;
  EXPECT_EQ(settings.FlashTexturesPerBatch(), 1);
  settings.singleTextureUi = false;
  settings.singleTextureDevice = true;
  EXPECT_EQ(settings.FlashTexturesPerBatch(), 1);
}

}  // namespace
}  // namespace kovo::ui
