#pragma once

#include <cstdint>

namespace orlet {

// A small deterministic generator: complementary multiply-with-carry with a lag of 8 and 32-bit
// outputs. Every user owns its own; equal seeds give equal sequences.
class Random {
 public:
  static constexpr uint32_t kDefaultSeed = 987654321u;

  Random() { Seed(kDefaultSeed); }
  explicit Random(uint32_t seed) { Seed(seed); }

  // Refills the lag table from the seed by xorshift steps; 0 is taken as 12345.
  void Seed(uint32_t seed);
  uint32_t Next();

 private:
  uint32_t lag_[8] = {};
  uint32_t carry_ = 0;
  uint32_t index_ = 0;  // the word the last Next used
};

}  // namespace orlet
