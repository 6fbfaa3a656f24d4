#pragma once

// The player's memory functions. Every allocation of the Flash player goes through these five
// functions, which forward to the host's hooks (malloc and free until the host installs its own).
// Blocks are never zeroed. Sizes above kMaxBlockBytes are refused before they reach the hook.

#include <cstddef>
#include <cstdint>

namespace flinta {

using AllocHook = void* (*)(size_t size, int memoryTag);
using FreeHook = void (*)(void* block);

// The largest block a container, string or buffer asks for: counts read from files are checked
// against it so that a lying count fails its operation instead of reaching the host.
inline constexpr int64_t kMaxBlockBytes = int64_t{256} << 20;

// Installs the host's hooks; null restores malloc and free. Blocks must be freed by the hooks
// that made them, so the hooks are installed before the player allocates anything.
void setMemoryHooks(AllocHook alloc, FreeHook free);

// A buffer of a container, hash table or string text; null on failure or a refused size.
void* allocBuffer(size_t size, int memoryTag = 0);
// Memory of a new player object. Never null: an object that cannot be allocated is logged and
// ends the process, since callers have no way to go on without it.
void* allocObject(size_t size, int memoryTag = 0);
// Raw memory (image pixels, scratch blocks); null on failure or a refused size.
void* allocMemory(size_t size, int memoryTag = 0);
// A new block of newSize bytes holding the first min(oldSize, newSize) bytes of the old one, which
// is then freed (never grown in place). On failure null, and the old block is left untouched.
void* reallocBuffer(void* old, size_t newSize, size_t oldSize, int memoryTag = 0);
// Returns a block; null is ignored; the size is informative only.
void freeMemory(void* block, size_t size = 0);

// True when count elements of elementSize bytes fit in one block (count >= 0, 64-bit arithmetic).
// Inline: every array growth asks it.
inline bool fitsInBlock(int64_t count, size_t elementSize) {
  if (count < 0) return false;
  if (elementSize == 0) return true;
  return count <= kMaxBlockBytes / static_cast<int64_t>(elementSize);
}

}  // namespace flinta
