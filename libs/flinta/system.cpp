/*
 * Supplies wall-clock seconds, calendar fields, a replaceable millisecond tick and the one random
 * generator that random() and discardRandom() share, so discarding values shifts what random()
 * gives next.
 */
#include "libs/flinta/system.h"

#include <ctime>

namespace flinta {
namespace {

uint64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

TickSource g_tickSource = monotonicMilliseconds;

RandomGenerator& globalGenerator() {
  static RandomGenerator generator;
  return generator;
}

}  // namespace

int64_t currentTime() { return static_cast<int64_t>(std::time(nullptr)); }

LocalTime localTime(int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  tm fields{};
  localtime_r(&when, &fields);
  LocalTime result{};
  result.dayOfMonth = fields.tm_mday;
  result.dayOfWeek = fields.tm_wday;
  result.hour = fields.tm_hour;
  result.fullYear = fields.tm_year + 1900;
  result.month = fields.tm_mon;
  result.minutes = fields.tm_min;
  result.seconds = fields.tm_sec;
  result.yearsSince1900 = fields.tm_year;
  result.milliseconds = 0;
  result.timeMilliseconds = seconds * 1000;
  return result;
}

uint64_t tickMilliseconds() { return g_tickSource(); }

void setTickSource(TickSource source) { g_tickSource = source ? source : monotonicMilliseconds; }

RandomGenerator::RandomGenerator() { seed(); }

void RandomGenerator::seed() {
  // These shift steps never turn a non-zero value into zero, so no lag starts at zero.
  uint32_t x = 987654321u;
  for (uint32_t& lag : lags_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    lag = x;
  }
  carry_ = 362436u;
  // next() advances the index first, so starting at 7 makes the first draw use lag 0.
  index_ = 7;
}

uint32_t RandomGenerator::next() {
  index_ = (index_ + 1) & 7;
  const uint64_t t = uint64_t{716514398u} * lags_[index_] + carry_;
  carry_ = static_cast<uint32_t>(t >> 32);
  uint32_t x = static_cast<uint32_t>(t) + carry_;
  // The sum wrapped past 32 bits, so one is added back to both. With t = 0x2FFFFFFFF the carry is
  // 2 and x wraps to 1, which ends as x = 2 and carry 3.
  if (x < carry_) {
    ++x;
    ++carry_;
  }
  const uint32_t value = 0xFFFFFFFEu - x;
  lags_[index_] = value;
  return value;
}

uint32_t random() { return globalGenerator().next(); }

void discardRandom(int count) {
  for (int i = 0; i < count; ++i) globalGenerator().next();
}

}  // namespace flinta
