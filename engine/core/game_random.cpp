/*
 * Keeps the generator's four words in g_state, which Step advances; Next31 and Draw filter its
 * results, so one draw may take several steps.
 */
#include "engine/core/game_random.h"

namespace kovo {

namespace {

struct Words {
  int64_t x = 0;
  int64_t y = 0x32378fc7;
  int64_t z = 0xd55f8767;
  int64_t w = 0x104aa1ad;
};

Words g_state;

}  // namespace

void GameRandom::Seed(uint32_t seed) {
  // The fixed words keep the state nonzero even for seed 0; from four zero words Step would return
  // 0 forever.
  g_state = Words();
  g_state.x = static_cast<int32_t>(seed);
}

uint32_t GameRandom::Step() {
  Words& s = g_state;
  // Left shifts on the unsigned pattern, right shifts arithmetic on the signed words.
  const int64_t t = s.x ^ static_cast<int64_t>(static_cast<uint64_t>(s.x) << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return static_cast<uint32_t>(s.w);
}

uint32_t GameRandom::Next31() {
  constexpr uint32_t kMask = 0x7FFFFFFFu;
  for (;;) {
    const uint32_t value = Step() & kMask;
    if (value != kMask) return value;
  }
}

uint32_t GameRandom::Draw() {
  constexpr uint32_t kMask = 0x7FFFFFFFu;
  for (;;) {
    const uint32_t value = Step();
    // Bit 31 survives here: 0x80000000 is returned, while 0x7FFFFFFF and 0xFFFFFFFF are redrawn,
    // the same steps Next31 rejects.
    if ((value & kMask) != kMask) return value;
  }
}

GameRandom::State GameRandom::GetState() { return {g_state.x, g_state.y, g_state.z, g_state.w}; }

void GameRandom::SetState(const State& state) {
  g_state.x = state.x;
  g_state.y = state.y;
  g_state.z = state.z;
  g_state.w = state.w;
}

}  // namespace kovo
