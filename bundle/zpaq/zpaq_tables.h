#pragma once

#include <cstdint>

namespace kovo::zpaq {

// The fixed tables every ZPAQ model shares: logistic squash/stretch, reciprocals and the
// bit-history state machine. Built once, on first use.
struct Tables {
  int16_t squash[4096];    // indexed by x + 2048 for x in -2048..2047
  int16_t stretch[32768];  // inverse of squash, -710..710
  int32_t dt[1024];        // learning rate by hit count for CM and SSE
  int32_t dt2k[256];       // 2048 / match length
  uint8_t next[256][2];    // bit-history state after a 0 or a 1
  uint8_t n0[256];
  uint8_t n1[256];
  uint32_t cminit[256];    // initial P(1) of a state, scaled by 2^23
};

const Tables& GetTables();

inline int Squash(const Tables& tables, int x) {
  if (x < -2048) x = -2048;
  if (x > 2047) x = 2047;
  return tables.squash[x + 2048];
}

}  // namespace kovo::zpaq
