// The engine allocator against malloc/free, paired (see bench/common/paired.h), on 1 and 4
// threads: tracking off, tracking off with the video driver's frame counter attached, and
// tracking on. Each round starts the threads afresh and adds up their own CPU time.

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "engine/core/memory.h"

namespace {

using kovo::bench::RunPaired;
using kovo::bench::ThreadCpuNs;

constexpr size_t kBatch = 256;
constexpr int kRepeats = 200;

size_t SizeOf(size_t i) { return 16 + (i * 37) % 480; }

template <class AllocFn, class FreeFn>
uint64_t RunThreads(int threads, AllocFn alloc, FreeFn release) {
  std::atomic<uint64_t> total{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      void* blocks[kBatch];
      const uint64_t start = ThreadCpuNs();
      for (int r = 0; r < kRepeats; ++r) {
        for (size_t i = 0; i < kBatch; ++i) blocks[i] = alloc(SizeOf(i));
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks) release(block);
      }
      total += ThreadCpuNs() - start;
    });
  }
  for (std::thread& worker : workers) worker.join();
  return total.load();
}

std::atomic<uint32_t> g_frameCounter{0};

void BM_Allocator(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));  // 0 tracking off, 1 frame counter attached, 2 tracking on
  kovo::MemSetFrameAllocCounter(mode == 1 ? &g_frameCounter : nullptr);
  // Tracking stays on once switched on: blocks recorded by it must be freed with it on.
  if (mode == 2) kovo::MemSetTracking(true);
  auto ours = [&](int) {
    return RunThreads(threads, [](size_t size) { return kovo::AllocUninitialized(size); },
                      [](void* block) { kovo::Free(block); });
  };
  auto base = [&](int) {
    return RunThreads(threads, [](size_t size) { return std::malloc(size); }, [](void* block) { std::free(block); });
  };
  RunPaired(state, 1, ours, base);
  kovo::MemSetFrameAllocCounter(nullptr);
}

// Tracking on against malloc/free that also take and give an uncontended lock of their own per
// call (one atomic exchange and a store, on a line of the thread's own): the least any tracker
// pays that keeps block records where every thread can find them. What is left above 1 is the
// record table itself.
void BM_TrackingAgainstLockedMalloc(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  kovo::MemSetTracking(true);
  struct alignas(64) Lock {
    std::atomic<bool> held{false};
  };
  auto ours = [&](int) {
    return RunThreads(threads, [](size_t size) { return kovo::AllocUninitialized(size); },
                      [](void* block) { kovo::Free(block); });
  };
  auto base = [&](int) {
    return RunThreads(
        threads,
        [](size_t size) {
          thread_local Lock lock;
          void* block = std::malloc(size);
          while (lock.held.exchange(true, std::memory_order_acquire)) {
          }
          lock.held.store(false, std::memory_order_release);
          return block;
        },
        [](void* block) {
          thread_local Lock lock;
          while (lock.held.exchange(true, std::memory_order_acquire)) {
          }
          lock.held.store(false, std::memory_order_release);
          std::free(block);
        });
  };
  RunPaired(state, 1, ours, base);
}

// The tracking-on runs come last.
BENCHMARK(BM_Allocator)
    ->ArgNames({"threads", "mode"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({1, 2})
    ->Args({4, 2})
    ->Iterations(21);
BENCHMARK(BM_TrackingAgainstLockedMalloc)->ArgName("threads")->Arg(1)->Arg(4)->Iterations(21);

}  // namespace

BENCHMARK_MAIN();
