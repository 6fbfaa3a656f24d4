#pragma once

// Menus' movies compiled by Haxe for the bindings' tests: the Flash player started with a host that
// records the movies' traces, menus opened from the test's folder, and the game's packages
// installed, so a movie's externs of "QF.Game", "QF.HUD" and "QF.Cars" reach the real classes.

#include <gtest/gtest.h>

#include <string>

#include "game/app/game.h"
#include "game/bindings/game_bindings.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"

namespace bindings_test {

class MenuMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kovo::ui::test::HaveHaxe()) GTEST_SKIP() << "haxe is not installed";
    Game::SetVideo(&video_);
    started_ = flinta::initialize(&host);
    flinta::setMovieOpener(&opener_);
    kovo::bindings::InstallGameBindings();
  }
  void TearDown() override {
    kovo::bindings::UninstallGameBindings();
    flinta::setMovieOpener(nullptr);
    if (started_) flinta::shutdown();
    Game::SetVideo(nullptr);
  }
  // Compiles the program with the trace class and runs it in a menu for two frames; the traced
  // lines, or why there are none.
  std::string RunMovie(const char* program) {
    if (!kovo::ui::test::CompileNativesMovie(folder.path(), program, "natives.fws")) return "haxe failed";
    FlashMenu menu;
    if (!menu.Load((folder / "Natives.swf").c_str())) return "the menu did not load";
    menu.Update(34);
    menu.Update(34);
    std::string text;
    for (const auto& line : host.lines) {
      if (line.level == flinta::HostInterface::kLogMessage) text += line.text;
    }
    return text;
  }

  flinta::testing::RecordingHost host;
  flinta::testing::TempFolder folder;

 private:
  class Opener : public flinta::MovieOpener {
   public:
    flinta::Vistelle* open(const char* path) override { return OpenFlashMenuMovie(path); }
  };
  menu_test::FixedWindowVideo video_;
  Opener opener_;
  bool started_ = false;
};

}  // namespace bindings_test
