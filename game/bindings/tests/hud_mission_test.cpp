// The race HUD's mission objects with the bindings installed: the HUD's movie gets the package's
// Mission class and the objects the HUD hands it stand for the quest manager's record.

#include "game/race/main_hud.h"
#include "game/race/main_hud_movie.h"
#include "game/race/tests/neutral_hud_services.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace {

using bindings_test::BindingsTest;

TEST_F(BindingsTest, TheHudsMovieGetsThePackagesMissionObjectsForTheRecord) {
  flinta::testing::TempFolder folder;
  flinta::testing::SwfMovie file;
  file.frameCount = 2;
  file.tags.tag(flinta::kTagFileAttributes, flinta::testing::Bytes{0x08, 0, 0, 0});
  for (int frame = 0; frame < file.frameCount; ++frame) file.tags.tag(flinta::kTagShowFrame, flinta::testing::Bytes{});
  folder.write("mainhud.fws", file.build(false));
  HudMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud(folder / MainHud::kMovieName, hudServices);
  ASSERT_TRUE(hud.GetMovie().HasMovie());
  flinta::ASObject* mission = MakeHudMissionObject(hud.GetMovie().GetController(), Record("L2"));
  ASSERT_NE(mission, nullptr);
  EXPECT_STREQ(mission->getClass()->name().c_str(), "Mission");
  EXPECT_EQ(mission->getPlayer(), hud.GetMovie().GetController()->getPlayer());
  flinta::ASEnvironment env(mission->getPlayer());
  flinta::ASValue id;
  flinta::callMethodByName(&id, &env, mission, "GetQuestID", nullptr, 0);
  EXPECT_STREQ(id.convertToString().c_str(), "L2");
  mission->dropRef();
  EXPECT_EQ(MakeHudMissionObject(hud.GetMovie().GetController(), nullptr), nullptr);
}

}  // namespace
