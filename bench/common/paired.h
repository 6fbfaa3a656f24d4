#pragma once

// Paired measurement of one of our paths against the plain baseline it stands on: both run in the
// same process, one batch of each a round, each batch timed with the calling thread's CPU clock.
// Which of the two goes first is drawn at random for every two rounds, the second of the two
// taking the other order: other work that comes and goes at a steady beat (a paced game frame, a
// program that itself alternates) cannot keep falling on the same side, as it could when the
// order strictly alternated. The ratio reported is the median of the per-round ratios ours /
// baseline, which keeps it fair when other work shares the machine.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kovo::bench {

inline uint64_t ThreadCpuNs() {
  struct timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// One side of a pair: runs `calls` calls and returns the thread CPU nanoseconds they took.
// Work that must not be timed (fresh state before a batch) is done before starting the clock.
using TimedBatch = std::function<uint64_t(int calls)>;

// Times fn over a batch of calls with the thread CPU clock.
inline TimedBatch Timed(std::function<void()> fn) {
  return [fn = std::move(fn)](int calls) {
    const uint64_t start = ThreadCpuNs();
    for (int i = 0; i < calls; ++i) fn();
    return ThreadCpuNs() - start;
  };
}

// The steady clock in nanoseconds, for work that waits more than it computes (transfers, disk).
inline uint64_t WallNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// Times fn over a batch of calls on the wall clock.
inline TimedBatch WallTimed(std::function<void()> fn) {
  return [fn = std::move(fn)](int calls) {
    const uint64_t start = WallNs();
    for (int i = 0; i < calls; ++i) fn();
    return WallNs() - start;
  };
}

// Runs one round per benchmark iteration and reports, per call, the medians of both sides and
// the median ratio (counters "ours_ns", "base_ns", "ratio").
inline void RunPaired(benchmark::State& state, int callsPerBatch, const TimedBatch& ours, const TimedBatch& base) {
  // One untimed warm-up round of each.
  ours(callsPerBatch);
  base(callsPerBatch);
  std::vector<double> oursNs;
  std::vector<double> baseNs;
  std::vector<double> ratios;
  // A fixed seed: every run draws the same orders.
  uint32_t draw = 2463534242u;
  bool oursFirst = true;
  size_t round = 0;
  for (auto _ : state) {
    if (round++ % 2 == 0) {
      draw ^= draw << 13;
      draw ^= draw >> 17;
      draw ^= draw << 5;
      oursFirst = (draw & 1) != 0;
    }
    uint64_t oursTime;
    uint64_t baseTime;
    if (oursFirst) {
      oursTime = ours(callsPerBatch);
      baseTime = base(callsPerBatch);
    } else {
      baseTime = base(callsPerBatch);
      oursTime = ours(callsPerBatch);
    }
    oursFirst = !oursFirst;
    oursNs.push_back(static_cast<double>(oursTime) / callsPerBatch);
    baseNs.push_back(static_cast<double>(baseTime) / callsPerBatch);
    ratios.push_back(baseTime == 0 ? 0.0 : static_cast<double>(oursTime) / static_cast<double>(baseTime));
  }
  state.counters["ours_ns"] = Median(oursNs);
  state.counters["base_ns"] = Median(baseNs);
  state.counters["ratio"] = Median(ratios);
}

}  // namespace kovo::bench
