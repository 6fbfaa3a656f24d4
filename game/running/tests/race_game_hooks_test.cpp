// The running game's hooks as the pause handling reads them: a tutorial that fences the player's
// taps keeps the pause menu closed while the fence stands.

#include "game/running/race_game_hooks.h"

#include <gtest/gtest.h>

#include "game/missions/tutorial_manager.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

class RaceGameHooksTest : public menu_test::MenuTest {};

TEST_F(RaceGameHooksTest, AFencedTapKeepsThePauseMenuClosed) {
  RaceGameHooks hooks;
  hooks.CreateTutorials();
  ::TutorialManager* tutorials = ::TutorialManager::Get();
  ASSERT_NE(tutorials, nullptr);
  {
    flinta_test::RecordingMovieOpener recording;
    tutorials->Init();
  }
  flinta::setMovieOpener(&opener);
  EXPECT_FALSE(hooks.GetSequenceActivity().locksPauseMenu);
  tutorials->RestrictTap(1, 2, 3, 4);
  ASSERT_TRUE(tutorials->IsTapRestricted());
  EXPECT_TRUE(hooks.GetSequenceActivity().locksPauseMenu);
  tutorials->UnRestrictTap();
  EXPECT_FALSE(hooks.GetSequenceActivity().locksPauseMenu);
  hooks.DestroyTutorials();
}

}  // namespace
