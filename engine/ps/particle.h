#pragma once

// One live particle, kept by value in its emitter's particle array.

#include <cstdint>

#include "engine/ps/ps_math.h"

namespace ps {

// A particle's state: age and life, motion, spin and the renderer's cached axes.
struct Particle {
  int32_t age = 0;   // ms since birth
  int32_t life = 0;  // removed once age reaches it
  Vec3 position;     // world space, or the system's frame for local-space definitions
  Vec3 velocity;     // units per second
  Vec3 drift;        // constant velocity taken from the system at birth
  uint32_t seed = 0;
  int32_t angle = 0;  // 16.16, integer part in 1024ths of a turn
  int16_t spinSign = 1;
  uint8_t renderCache[6] = {0, 0, 0, 0, 0, 0};  // the renderer's byte-encoded quad axes; 0 = none
  int16_t brownianCountdown = 0;                // ms to the next Brownian kick
};

}  // namespace ps
