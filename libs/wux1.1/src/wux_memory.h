#pragma once

// The audio engine's host allocation hooks. Every block the engine takes goes through them with its
// size, a memory hint (always 0), the source path and a label naming the allocating function; the
// game's media glue installs its own pair, the defaults use malloc and free.

#include <cstddef>
#include <new>
#include <utility>

namespace wux {

using AllocHook = void* (*)(size_t size, int hint, const char* path, const char* label);
using FreeHook = void (*)(void* block);

// Installs both hooks; a null pair restores malloc and free. Blocks must be freed by the pair that
// allocated them, so the hooks are set before the engine allocates anything.
void SetAllocHooks(AllocHook alloc, FreeHook release);

// A block of at least `size` bytes aligned to 8, or null.
void* HostAlloc(size_t size, const char* path, const char* label);
// Frees a block from HostAlloc; null is ignored.
void HostFree(void* block);

// Constructs a T in a block of the hooks; null when the block could not be had.
template <typename T, typename... Args>
T* HostNew(const char* path, const char* label, Args&&... args) {
  void* block = HostAlloc(sizeof(T), path, label);
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys an object made by HostNew; null is ignored.
template <typename T>
void HostDelete(T* object) {
  if (!object) return;
  object->~T();
  HostFree(object);
}

}  // namespace wux
