/*
 * Seed fills the lag words, carry and index; each Next then replaces one word and returns it.
 */
#include "libs/orlet/random.h"

namespace orlet {

namespace {
constexpr uint32_t kZeroSeedReplacement = 12345u;
constexpr uint32_t kInitialCarry = 362436u;
constexpr uint64_t kMultiplier = 716514398u;
}  // namespace

void Random::Seed(uint32_t seed) {
  // Xorshift turns 0 into 0, which would leave every lag word zero.
  uint32_t x = seed != 0 ? seed : kZeroSeedReplacement;
  for (uint32_t& word : lag_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    word = x;
  }
  carry_ = kInitialCarry;
  // Next steps first: (7 + 1) & 7 = 0.
  index_ = 7;
}

uint32_t Random::Next() {
  index_ = (index_ + 1) & 7;
  const uint64_t t = lag_[index_] * kMultiplier + carry_;
  carry_ = static_cast<uint32_t>(t >> 32);
  uint32_t x = static_cast<uint32_t>(t) + carry_;
  if (x < carry_) {
    ++x;
    ++carry_;
  }
  lag_[index_] = 0xFFFFFFFEu - x;
  return lag_[index_];
}

}  // namespace orlet
