#pragma once

// The Flash player started for one test, with a host that opens names as given (the game starts
// it with its own host before the race opens movies); ended with the test when it started it.

#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace race_test {

class StartedFlashPlayer {
 public:
  StartedFlashPlayer() : started_(flinta::initialize(flinta::InitParams{.host = &host_})) {}
  ~StartedFlashPlayer() {
    if (started_) flinta::shutdown();
  }
  StartedFlashPlayer(const StartedFlashPlayer&) = delete;
  StartedFlashPlayer& operator=(const StartedFlashPlayer&) = delete;

 private:
  flinta::HostInterface host_;
  bool started_;
};

}  // namespace race_test
