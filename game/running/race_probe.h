#pragma once

#include "game/cars/car_visual_entity.h"

namespace kovo::running {

// The probe of --probe-race: while play runs, the player's car is kept armed for a barrel roll
// with its takeoff point 40 m ahead (what a stunt initiator ahead does; the fixture's track has
// none), so that a swipe starts one. kTakedownAfterFrames after the first arming the car takes
// itself down and wrecks (what a breakable's explosion and a crash do), which runs the takedown
// cinematic and the crash camera. Each step is logged.
class RaceProbe {
 public:
  static constexpr int kTakedownAfterFrames = 200;
  void Update(kovo::cars::CarVisualEntity* car);

 private:
  int armedFrames_ = -1;
  bool done_ = false;
};

}  // namespace kovo::running
