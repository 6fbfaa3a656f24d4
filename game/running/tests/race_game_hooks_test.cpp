// The running game's hooks as the pause handling reads them: a tutorial that fences the player's
// taps keeps the pause menu closed while the fence stands.

#include "game/running/race_game_hooks.h"

#include <gtest/gtest.h>

#include "game/cars/garage.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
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

// The perks the race and the missions read are those of the car in use, from the online game
// configuration: outside a race the garage's choice, else the inventory's current car.
TEST_F(RaceGameHooksTest, TheCarInUseIsTheGaragesChoiceElseTheInventorys) {
  RaceGameHooks hooks;
  hooks.CreatePlayerProfile();
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  ASSERT_NE(profile, nullptr);
  OnlineGameConfig::ClearCurrentCarPerks();
  Json::Value tree;
  tree["cars"]["rager"]["perks"] = "Starts with rage";
  tree["cars"]["coiner"]["perks"] = "25% more coins";
  OnlineGameConfig::SetRoot(tree);
  profile->GetInventory().SetCurrentCar("rager");
  EXPECT_TRUE(OnlineGameConfig::CurrentCarHasPerk(11));
  EXPECT_FALSE(OnlineGameConfig::CurrentCarHasPerk(10));
  profile->GetInventory().SetCurrentCar("coiner");
  EXPECT_FLOAT_EQ(OnlineGameConfig::GetCurrentCarPerkValue(10, 1.0f), 25.0f);
  EXPECT_FALSE(OnlineGameConfig::CurrentCarHasPerk(11));
  {
    kovo::cars::Garage garage;
    garage.SetSelectedCarName("rager");
    EXPECT_EQ(CarInUseName(), "rager") << "the live garage's choice comes before the inventory's";
    EXPECT_TRUE(OnlineGameConfig::CurrentCarHasPerk(11));
  }
  EXPECT_EQ(CarInUseName(), "coiner");
  OnlineGameConfig::SetRoot(Json::Value());
}

}  // namespace
