#include "libs/zkf/memory.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>

namespace zkf {

namespace {

// Hint the framework passes for all its blocks.
constexpr int kMemoryHint = 1;

void* MallocHook(size_t size, int) { return malloc(size); }
void FreeFunction(void* block) { free(block); }

// Put in front of every block; 16 bytes keep the payload aligned for any type.
struct alignas(16) BlockHeader {
  FreeHook free;
};

// Installed and read together, so a change never mixes two hosts' functions. Lock objects
// are made rarely, so a mutex around the pair costs nothing that matters.
struct HookPair {
  AllocHook alloc;
  FreeHook free;
};
pthread_mutex_t g_hooksMutex = PTHREAD_MUTEX_INITIALIZER;
HookPair g_hooks{&MallocHook, &FreeFunction};

HookPair CurrentHooks() {
  pthread_mutex_lock(&g_hooksMutex);
  HookPair hooks = g_hooks;
  pthread_mutex_unlock(&g_hooksMutex);
  return hooks;
}

}  // namespace

void SetAllocHooks(AllocHook alloc, FreeHook free) {
  bool given = alloc != nullptr && free != nullptr;
  pthread_mutex_lock(&g_hooksMutex);
  g_hooks = given ? HookPair{alloc, free} : HookPair{&MallocHook, &FreeFunction};
  pthread_mutex_unlock(&g_hooksMutex);
}

void* Alloc(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  HookPair hooks = CurrentHooks();
  void* raw = hooks.alloc(sizeof(BlockHeader) + size, kMemoryHint);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->free = hooks.free;
  return header + 1;
}

void Free(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  header->free(header);
}

}  // namespace zkf
