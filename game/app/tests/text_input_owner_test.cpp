// The native text field's bridge belongs to the application base's life: the real Game makes it
// in the base's Init and deletes it in the base's Shutdown, the last step of the game's own.
#include <gtest/gtest.h>

#include "engine/text/text_input.h"
#include "game/app/tests/test_game.h"

namespace {

using kovo::text::TextInput;

TEST(GameTextInputBridge, TheBaseInitMakesItAndTheBaseShutdownEndsIt) {
  game_test::TestGame game;
  game_test::TestGameOptions options;
  options.init = false;
  game.Start(options);
  ASSERT_EQ(TextInput::GetInstance(), nullptr);
  game->kovo::Application::Init();
  ASSERT_NE(TextInput::GetInstance(), nullptr) << "made by the base's Init";
  game->kovo::Application::Shutdown();
  EXPECT_EQ(TextInput::GetInstance(), nullptr) << "deleted by the base's Shutdown";
}

TEST(GameTextInputBridge, LivesFromTheGameSetUpToTheEndOfItsShutdown) {
  game_test::TestGame game;
  game.Start();
  ASSERT_NE(TextInput::GetInstance(), nullptr);
  game->Shutdown();
  EXPECT_EQ(TextInput::GetInstance(), nullptr);
}

}  // namespace
