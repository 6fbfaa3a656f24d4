#pragma once

// The game's one random generator: an xorshift over four signed 64-bit words, seeded once at
// start-up and drawn from by the particle code and the cameras alike, so every draw advances the
// same sequence. Main thread only.

#include <cstdint>

namespace kovo {

class GameRandom {
 public:
  // Sets the state from the game's 32-bit start-up seed (sign-extended into the first word; the
  // other three words are fixed).
  static void Seed(uint32_t seed);
  // One step; the low 32 bits of the new last word.
  static uint32_t Step();
  // A value in [0, 0x7FFFFFFE]: the low 31 bits of a step, stepping again while all are ones.
  static uint32_t Next31();
  // The low 32 bits of a step, stepping again while the low 31 bits are all ones.
  static uint32_t Draw();

  // The four state words, for saving and restoring a sequence.
  struct State {
    int64_t x, y, z, w;
  };
  static State GetState();
  static void SetState(const State& state);
};

}  // namespace kovo
