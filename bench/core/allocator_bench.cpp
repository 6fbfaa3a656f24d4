// The engine allocator with tracking off (the normal case) against plain malloc/free, and with
// tracking on under a memory tag.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/memory.h"

namespace {

constexpr size_t kBatch = 256;

size_t SizeOf(size_t i) { return 16 + (i * 37) % 480; }

void BM_MallocFree(benchmark::State& state) {
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (size_t i = 0; i < kBatch; ++i) blocks[i] = std::malloc(SizeOf(i));
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void RunEngineAllocator(benchmark::State& state) {
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (size_t i = 0; i < kBatch; ++i) blocks[i] = kovo::AllocUninitialized(SizeOf(i));
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) kovo::Free(block);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_EngineAllocTrackingOff(benchmark::State& state) {
  kovo::MemSetTracking(false);
  RunEngineAllocator(state);
}

void BM_EngineAllocTrackingOn(benchmark::State& state) {
  kovo::MemSetTracking(true);
  kovo::MemTagPush();
  kovo::MemTagSet("Bench");
  RunEngineAllocator(state);
  kovo::MemTagPop();
  // Tracking stays on: with several threads, switching it off here could let the others free
  // their blocks untracked. These are the last runs of the program.
}

BENCHMARK(BM_MallocFree);
BENCHMARK(BM_EngineAllocTrackingOff);
BENCHMARK(BM_EngineAllocTrackingOff)->Threads(4);
BENCHMARK(BM_MallocFree)->Threads(4);
BENCHMARK(BM_EngineAllocTrackingOn);
BENCHMARK(BM_EngineAllocTrackingOn)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
