#pragma once

// The clock, calendar and random numbers of the ActionScript classes.

#include <cstdint>

namespace flinta {

// Seconds since 1970 (C library time).
int64_t currentTime();

struct LocalTime {
  int dayOfMonth;
  int dayOfWeek;
  int hour;
  int fullYear;  // tm_year + 1900
  int month;     // 0-11
  int minutes;
  int seconds;
  int yearsSince1900;
  int milliseconds;  // always 0
  int64_t timeMilliseconds;
};
// The local-time fields of a time in seconds (C library localtime).
LocalTime localTime(int64_t seconds);

// Milliseconds since an arbitrary start, from the monotonic clock; a test may install its own
// source (null restores the monotonic clock).
uint64_t tickMilliseconds();
using TickSource = uint64_t (*)();
void setTickSource(TickSource source);

// Complementary multiply-with-carry generator with eight lags.
class RandomGenerator {
 public:
  // Seeded from the fixed start value, so every run gives the same sequence.
  RandomGenerator();
  void seed();
  uint32_t next();

 private:
  uint32_t lags_[8];
  uint32_t carry_;
  int index_;
};

// The next value of the player's global generator.
uint32_t random();
// Discards count values of the global generator (the player does so at start-up with the current
// time AND 255, so that runs differ).
void discardRandom(int count);

}  // namespace flinta
