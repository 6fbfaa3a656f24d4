#pragma once

// Fixtures of the menu tests: the Flash player started with a plain host and the menus' own movie
// opener installed, a window of a chosen size standing in for the video driver's, movies written
// by the player's test writers, and a callback that records the events it hears.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/game.h"
#include "game/app/game_video.h"
#include "game/ui/flash_callback.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/touch_layout_movie.h"

namespace menu_test {

// The screen the menus see: the video driver's window of a set size.
class FixedWindowVideo : public ShellWindowVideo {
 public:
  bool GetWindowSize(int index, uint32_t* width, uint32_t* height) override {
    (void)index;
    *width = this->width;
    *height = this->height;
    return true;
  }
  uint32_t width = 480;
  uint32_t height = 320;
};

// Starts the player (when nobody has) and opens every movie as a menu's movie; records the paths.
class MenuMovieOpener : public flinta::MovieOpener {
 public:
  MenuMovieOpener() {
    started_ = flinta::initialize(&host_);
    flinta::setMovieOpener(this);
  }
  ~MenuMovieOpener() override {
    flinta::setMovieOpener(nullptr);
    if (started_) flinta::shutdown();
  }
  MenuMovieOpener(const MenuMovieOpener&) = delete;
  MenuMovieOpener& operator=(const MenuMovieOpener&) = delete;
  flinta::Vistelle* open(const char* path) override {
    paths.push_back(path);
    return OpenFlashMenuMovie(path);
  }
  std::vector<std::string> paths;

 private:
  flinta::HostInterface host_;
  bool started_ = false;
};

// What a game object heard: the event types with the named numbers asked for.
class EventRecorder {
 public:
  void Heard(const flinta::FunctionCall& call) {
    std::string text;
    flinta::ASObject* event = call.argCount > 0 ? call.arg(0).toObject() : nullptr;
    if (event != nullptr && event->is(flinta::kClassEvent)) text = static_cast<flinta::ASEvent*>(event)->type.c_str();
    for (const char* name : numbers) {
      flinta::ASValue value;
      if (event != nullptr && event->getMember(flinta::StringI(flinta::String(name)), &value)) {
        text += " " + std::string(name) + "=" + value.convertToString().c_str();
      }
    }
    heard.push_back(text);
  }
  FlashCallback* Callback() { return new FlashMemberCallback<EventRecorder>(this, &EventRecorder::Heard); }
  std::vector<const char*> numbers;
  std::vector<std::string> heard;
};

// A menu test: the window, the opener and a folder for the movies.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Game::SetVideo(&video); }
  void TearDown() override { Game::SetVideo(nullptr); }
  // Writes an ActionScript 3 movie of named clips (10 x 10 squares) and gives its path.
  std::string WriteMovie(const char* name, const std::vector<flinta::testing::TouchLayoutClip>& clips) {
    folder.write(name, flinta::testing::touchLayoutMovie(clips, true));
    return folder / name;
  }

  FixedWindowVideo video;
  MenuMovieOpener opener;
  flinta::testing::TempFolder folder;
};

}  // namespace menu_test
