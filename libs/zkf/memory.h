#pragma once

// The framework's allocation hooks. All memory of the framework's lock objects comes through
// them; they are malloc and free until the host installs its own (the engine forwards them to
// its allocator).

#include <cstddef>

namespace zkf {

// Allocates size bytes; hint says what the memory is for (the framework always passes 1).
using AllocHook = void* (*)(size_t size, int hint);
using FreeHook = void (*)(void* block);

// Installs the host's hooks; null restores malloc and free. Every block remembers the free hook
// of the hooks it came from, so blocks made before a change are still given back correctly.
void SetAllocHooks(AllocHook alloc, FreeHook free);

// A block from the allocate hook (hint 1), or null.
void* Alloc(size_t size);
// Null is ignored.
void Free(void* block);

}  // namespace zkf
