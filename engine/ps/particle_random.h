#pragma once

// The random numbers of the particle code: one process-wide xorshift generator for new objects,
// particle start values and Brownian intervals, and cheap per-object seeds (one multiplication
// per draw) for everything drawn per particle.

#include <cstdint>

#include "engine/core/game_random.h"
#include "engine/ps/ps_math.h"

namespace ps {

// The particle code's name for the game's shared generator (kovo::GameRandom).
class ParticleRandom {
 public:
  static void Seed(uint32_t seed) { kovo::GameRandom::Seed(seed); }
  static uint32_t Step() { return kovo::GameRandom::Step(); }
  static uint32_t Next31() { return kovo::GameRandom::Next31(); }
};

// A draw of a 32-bit object seed: seed *= 16807 (mod 2^32); the result lies in [-1, 1).
inline float SeedValue(uint32_t product) {
  return BitsToFloat((product & 0x7FFFFFu) | 0x40000000u) - 3.0f;
}
inline float DrawSigned(uint32_t& seed) {
  seed *= 16807u;
  return SeedValue(seed);
}
// A draw in [0, 1).
inline float DrawUnit(uint32_t& seed) { return DrawSigned(seed) * 0.5f + 0.5f; }

// Degrees of the 16.16 angle scale: 1024 / (2 pi), rounded.
inline constexpr float kAngleScale = 162.98f;

// Radians (or radians per second) as a 16.16 value whose integer part counts 1024ths of a turn;
// only the low 16 bits of the integer part survive.
int32_t ToFixedAngle(float radians);

}  // namespace ps
