/*
 * Routes allocation, release and resizing through three replaceable function pointers, which start
 * out as thin wrappers of malloc, free and realloc.
 */
#include "libs/zkwebtools/memory.h"

#include <atomic>
#include <cstdlib>

namespace zkwebtools {
namespace {

// Zero becomes one byte, so that null means failure and not an empty block.
void* MallocHook(size_t size, MemHint, const char*, const char*) { return std::malloc(size == 0 ? 1 : size); }
void FreeHookDefault(void* block) { std::free(block); }
void* ReallocHookDefault(void* block, size_t size, MemHint, const char*) {
  return std::realloc(block, size == 0 ? 1 : size);
}

std::atomic<AllocHook> g_alloc{&MallocHook};
std::atomic<FreeHook> g_free{&FreeHookDefault};
std::atomic<ReallocHook> g_realloc{&ReallocHookDefault};

}  // namespace

void SetAllocHooks(AllocHook alloc, FreeHook free, ReallocHook realloc) {
  // A single null restores all three, so one allocator's hooks are not paired with another's.
  const bool restore = alloc == nullptr || free == nullptr || realloc == nullptr;
  g_alloc.store(restore ? &MallocHook : alloc);
  g_free.store(restore ? &FreeHookDefault : free);
  g_realloc.store(restore ? &ReallocHookDefault : realloc);
}

void* Alloc(size_t size, MemHint hint, const char* file, const char* function) {
  return g_alloc.load(std::memory_order_relaxed)(size, hint, file, function);
}

void Free(void* block) {
  if (block != nullptr) g_free.load(std::memory_order_relaxed)(block);
}

void* Realloc(void* block, size_t size, MemHint hint, const char* file) {
  // A null block is a first allocation, so the realloc hook is not handed null from here.
  if (block == nullptr) return Alloc(size, hint, file, "");
  return g_realloc.load(std::memory_order_relaxed)(block, size, hint, file);
}

}  // namespace zkwebtools
