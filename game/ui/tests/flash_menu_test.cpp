#include "libs/flinta/flash_menu.h"

#include <gtest/gtest.h>

#include "libs/flinta/tests/recording_movie.h"

namespace {

TEST(FlashMenuTest, HostsTheOpenedMovie) {
  flinta_test::RecordingMovieOpener opener;
  flinta::FlashMenu menu;
  ASSERT_TRUE(menu.Load("menus/Hud.swf"));
  ASSERT_NE(opener.last, nullptr);
  EXPECT_EQ(menu.GetController(), opener.last);
  menu.Update(2);
  menu.Update(1);
  menu.Render();
  EXPECT_EQ(opener.last->advanced, 3);
  EXPECT_EQ(opener.last->rendered, 1);
  flinta::MovieInputEvent press;
  press.x = 3.0f;
  EXPECT_TRUE(menu.HandleInput(press));
  opener.last->takesInput = false;
  EXPECT_FALSE(menu.HandleInput(press));
  EXPECT_EQ(opener.last->inputs.size(), 2u);
  EXPECT_TRUE(menu.GetController()->getRoot().invokeMethod("Go", nullptr, 0));
  EXPECT_FALSE(menu.GetController()->getRoot().invokeMethod("Go", nullptr, 2)) << "arguments promised, none given";
}

TEST(FlashMenuTest, WithoutAMovieNothingHappens) {
  struct Case {
    const char* why;
    bool opener;
    bool refuse;
    const char* path;
  };
  const Case cases[] = {
      {"no opener installed", false, false, "Hud.swf"},
      {"the opener refuses", true, true, "Hud.swf"},
      {"no path", true, false, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<flinta_test::RecordingMovieOpener> opener;
    if (c.opener) {
      opener = std::make_unique<flinta_test::RecordingMovieOpener>();
      opener->refuse = c.refuse;
    }
    flinta::FlashMenu menu;
    EXPECT_FALSE(menu.Load(c.path)) << c.why;
    EXPECT_FALSE(menu.HasMovie()) << c.why;
    menu.Update(1);
    menu.Render();
    EXPECT_FALSE(menu.HandleInput(flinta::MovieInputEvent())) << c.why;
    EXPECT_FALSE(flinta::CharacterHandle().invokeMethod("Go", nullptr, 0));
  }
}

}  // namespace
