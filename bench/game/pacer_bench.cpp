// The frame pacer on the real monotonic clock: how late each frame wakes after its deadline, how
// much CPU the wait itself costs, and the frame rate held, against the wait it replaced (whole
// milliseconds of sleep, then sched_yield until the deadline). Each frame's own work is a 5 ms
// sleep, as a frame waiting on the GPU would be.

#include <sched.h>
#include <unistd.h>

#include <vector>

#include "bench/common/paired.h"
#include "engine/core/clock.h"
#include "game/app/frame_clock.h"

namespace {

using kovo::bench::Median;
using kovo::bench::ThreadCpuNs;

constexpr uint64_t kTarget = GamePacer::kTargetFrameUs;
constexpr int kFrames = 60;

// The replaced wait: sleep whole milliseconds while more than 2 ms are left, then yield.
void OldWait(uint64_t deadlineUs) {
  for (;;) {
    const uint64_t now = kovo::GetTickUs();
    if (now >= deadlineUs) return;
    const uint64_t left = deadlineUs - now;
    if (left > 2000) {
      ::usleep(static_cast<useconds_t>(left / 1000) * 1000u);
    } else {
      sched_yield();
    }
  }
}

struct Result {
  double lateUsMedian;
  double lateUsWorst;
  double waitCpuUsPerFrame;
  double framesPerSecond;
};

template <class Wait>
Result RunFrames(Wait wait) {
  std::vector<double> late;
  uint64_t waitCpu = 0;
  const uint64_t start = kovo::GetTickUs();
  uint64_t deadline = start + kTarget;
  for (int frame = 0; frame < kFrames; ++frame) {
    ::usleep(5000);
    const uint64_t cpuBefore = ThreadCpuNs();
    wait(deadline);
    waitCpu += ThreadCpuNs() - cpuBefore;
    const uint64_t now = kovo::GetTickUs();
    late.push_back(static_cast<double>(now - deadline));
    deadline += kTarget;
  }
  const uint64_t elapsed = kovo::GetTickUs() - start;
  Result result;
  result.lateUsMedian = Median(late);
  std::sort(late.begin(), late.end());
  result.lateUsWorst = late.back();
  result.waitCpuUsPerFrame = static_cast<double>(waitCpu) / 1000.0 / kFrames;
  result.framesPerSecond = kFrames * 1e6 / static_cast<double>(elapsed);
  return result;
}

void Report(benchmark::State& state, const Result& result) {
  state.counters["late_us_median"] = result.lateUsMedian;
  state.counters["late_us_worst"] = result.lateUsWorst;
  state.counters["wait_cpu_us_per_frame"] = result.waitCpuUsPerFrame;
  state.counters["fps"] = result.framesPerSecond;
}

// The pacer itself: GamePacer::Tick on the monotonic clock.
void BM_PacerDeadlineSleep(benchmark::State& state) {
  Result result{};
  for (auto _ : state) {
    GamePacer pacer;
    pacer.Start(kTarget);
    // Ticks of the pacer; the deadline it keeps is one target after the previous one.
    result = RunFrames([&pacer](uint64_t) { pacer.Tick(GamePacer::kWaitForTarget); });
  }
  Report(state, result);
}

void BM_OldSleepThenYield(benchmark::State& state) {
  Result result{};
  for (auto _ : state) result = RunFrames(OldWait);
  Report(state, result);
}

BENCHMARK(BM_PacerDeadlineSleep)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OldSleepThenYield)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
