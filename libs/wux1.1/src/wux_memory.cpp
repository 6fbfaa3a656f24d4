/*
 * Passes allocation and release through two replaceable function pointers held in atomics, which
 * start out as wrappers of malloc and free.
 */
#include "libs/wux1.1/src/wux_memory.h"

#include <atomic>
#include <cstdlib>

namespace wux {
namespace {

void* MallocHook(size_t size, int, const char*, const char*) { return malloc(size); }
void FreeWithFree(void* block) { free(block); }

std::atomic<AllocHook> g_alloc{&MallocHook};
std::atomic<FreeHook> g_free{&FreeWithFree};

}  // namespace

void SetAllocHooks(AllocHook alloc, FreeHook release) {
  // One null argument is enough to restore both defaults, so half a pair is not installed.
  g_alloc = alloc && release ? alloc : &MallocHook;
  g_free = alloc && release ? release : &FreeWithFree;
}

void* HostAlloc(size_t size, const char* path, const char* label) {
  return g_alloc.load()(size, 0, path, label);
}

void HostFree(void* block) {
  if (block) g_free.load()(block);
}

}  // namespace wux
