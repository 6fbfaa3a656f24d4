// The race HUD's mission objects with the bindings installed: the HUD's movie gets the package's
// Mission class and the objects the HUD hands it stand for the quest manager's record.

#include <memory>
#include <vector>

#include "game/app/game_hooks.h"
#include "game/app/game_state.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "game/missions/mission_ui_links.h"
#include "game/race/main_hud.h"
#include "game/ui/flash_menu.h"
#include "game/ui/ui_links.h"
#include "game/race/main_hud_movie.h"
#include "game/race/tests/neutral_hud_services.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/tag_loaders.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace {

using bindings_test::BindingsTest;
using bindings_test::S;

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

// The upper bars' "refresh" calls, by the bar they reached.
std::vector<const flinta::ASObject*> g_refreshed;
void Refresh(const flinta::FunctionCall& call) { g_refreshed.push_back(call.thisObject); }

// The main menu state as the element paths find it: on top, with its menu.
class MenuState : public EmptyGameState, public FlashMenuState {
 public:
  explicit MenuState(FlashMenu* menu) : menu_(menu) {}
  const char* GetName() const override { return kStateMainMenu; }
  FlashMenu* GetFlashMenu() override { return menu_; }
  bool ShouldOpenSplash() override { return false; }
  void SetGotoSectionOnNextEnter(const char*) override {}

 private:
  FlashMenu* menu_;
};

// The upper bar of a movie, as the map screens' movies nest it: "UpperBar.swf/root/upper_bar",
// whose "refresh" is recorded.
flinta::Character* AddUpperBar(FlashMenu& menu) {
  auto* root = static_cast<flinta::Sprite*>(menu.GetMovieController()->getRootInstance()->getRootMovie());
  flinta::Sprite* bar = root->createEmptyMovieClip(flinta::String("UpperBar.swf"), 10)
                            ->createEmptyMovieClip(flinta::String("root"), 1)
                            ->createEmptyMovieClip(flinta::String("upper_bar"), 1);
  flinta::ASValue refresh;
  refresh.setCppFunction(Refresh);
  flinta::CharacterHandle(bar).setMember(flinta::String("refresh"), refresh);
  return bar;
}

// CallUpperBarFunction calls the bar of the screen in front: the race HUD's while the HUD exists,
// else the main menu's; a name the bar lacks calls nothing.
TEST_F(BindingsTest, TheUpperBarCalledIsTheHudsWhileTheHudExists) {
  flinta::testing::TempFolder folder;
  flinta::testing::SwfMovie file;
  file.frameCount = 1;
  file.tags.tag(flinta::kTagFileAttributes, flinta::testing::Bytes{0x08, 0, 0, 0});  // ActionScript 3
  file.tags.tag(flinta::kTagShowFrame, flinta::testing::Bytes{});
  folder.write("mainhud.fws", file.build(false));
  folder.write("main.fws", file.build(false));
  MissionUiLinks links;
  UiGameLinks::Set(&links);
  HudMovieOpener opener;
  FlashMenu menu;
  ASSERT_TRUE(menu.Load((folder / "main.fws").c_str()));
  const flinta::Character* menuBar = AddUpperBar(menu);
  GameStateStack::Get().Clear();
  GameStateStack::Get().Push(std::make_shared<MenuState>(&menu));
  {
    hud_test::NeutralHudServices hudServices;
    MainHud hud(folder / MainHud::kMovieName, hudServices);
    ASSERT_TRUE(hud.GetMovie().HasMovie());
    const flinta::Character* hudBar = AddUpperBar(hud.GetMovie());
    g_refreshed.clear();
    EXPECT_EQ(Logic("CallUpperBarFunction", {S("refresh")}), "undefined");
    EXPECT_EQ(g_refreshed, std::vector<const flinta::ASObject*>{hudBar}) << "the HUD's bar, not the menu's";
    g_refreshed.clear();
    Logic("CallUpperBarFunction", {S("nothing")});
    Logic("CallUpperBarFunction");
    EXPECT_TRUE(g_refreshed.empty()) << "a name the bar lacks, and no name";
  }
  g_refreshed.clear();
  Logic("CallUpperBarFunction", {S("refresh")});
  EXPECT_EQ(g_refreshed, std::vector<const flinta::ASObject*>{menuBar}) << "no HUD: the main menu's bar";
  GameStateStack::Get().Clear();
  UiGameLinks::Set(nullptr);
}

}  // namespace
