#include "libs/wux1.1/src/wux_random.h"

#include <atomic>

namespace wux {
namespace {

constexpr uint32_t kDefaultSeed = 2463534242u;

std::atomic<uint32_t> g_state{kDefaultSeed};

// Marsaglia's 32-bit xorshift: never 0 from a state that is not 0.
uint32_t Step(uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace

int32_t Random() {
  uint32_t state = g_state.load(std::memory_order_relaxed);
  uint32_t next = Step(state);
  while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed)) next = Step(state);
  return static_cast<int32_t>(next >> 1);
}

void SeedRandom(uint32_t seed) {
  // Near seeds (start-up times a second apart) would begin near each other: mixed first.
  uint32_t x = seed;
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  g_state.store(x != 0 ? x : kDefaultSeed, std::memory_order_relaxed);
}

}  // namespace wux
