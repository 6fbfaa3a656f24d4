#pragma once

// The player of the menus' movies for movies the tests compile: started (when nobody has) over a
// recording host with the menus' window, every movie opened as a menu's movie; the movie's traces
// are the result.

#include <string>

#include "game/app/game.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/test_support.h"

namespace kovo::online_bindings::test {

class MovieFileOpener : public flinta::MovieOpener {
 public:
  flinta::Vistelle* open(const char* path) override { return OpenFlashMenuMovie(path); }
};

class MovieHost {
 protected:
  void StartPlayer() {
    Game::SetVideo(&video_);
    started_ = flinta::initialize(&host);
    flinta::setMovieOpener(&opener_);
  }
  void StopPlayer() {
    flinta::setMovieOpener(nullptr);
    if (started_) flinta::shutdown();
    started_ = false;
    Game::SetVideo(nullptr);
  }
  // The traced lines, in order.
  std::string Traces() const {
    std::string text;
    for (const auto& line : host.lines) {
      if (line.level == flinta::HostInterface::kLogMessage) text += line.text;
    }
    return text;
  }

  flinta::testing::RecordingHost host;

 private:
  menu_test::FixedWindowVideo video_;
  MovieFileOpener opener_;
  bool started_ = false;
};

}  // namespace kovo::online_bindings::test
