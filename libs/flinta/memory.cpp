/*
 * Sends allocations through one size check to the installed hooks. Buffer and raw memory requests
 * report failure as null, while object requests end the process. Reallocation is built from
 * allocate, copy and free, so hosts need to supply only two hooks.
 */
#include "libs/flinta/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/flinta/log.h"

namespace flinta {
namespace {

void* mallocHook(size_t size, int) { return std::malloc(size); }
void freeHook(void* block) { std::free(block); }

AllocHook g_alloc = mallocHook;
FreeHook g_free = freeHook;

void* allocChecked(size_t size) {
  if (static_cast<uint64_t>(size) > static_cast<uint64_t>(kMaxBlockBytes)) return nullptr;
  // A zero-byte request still gets a distinct block, as malloc's callers expect.
  return g_alloc(size == 0 ? 1 : size, 0);
}

}  // namespace

// The two fall back separately, so they must be given as a matching pair or both as null.
void setMemoryHooks(AllocHook alloc, FreeHook free) {
  g_alloc = alloc ? alloc : mallocHook;
  g_free = free ? free : freeHook;
}

void* allocBuffer(size_t size, int) { return allocChecked(size); }

void* allocMemory(size_t size, int) { return allocChecked(size); }

void* allocObject(size_t size, int) {
  void* block = allocChecked(size);
  if (!block) {
    logError("flinta: out of memory allocating an object of %zu bytes\n", size);
    // Repeated on stderr because logError prints nothing while there is no host interface.
    std::fprintf(stderr, "flinta: out of memory allocating an object of %zu bytes\n", size);
    std::abort();
  }
  return block;
}

void* reallocBuffer(void* old, size_t newSize, size_t oldSize, int) {
  void* block = allocChecked(newSize);
  if (!block) return nullptr;
  if (old) {
    // Copies the smaller size: going from 100 to 40 bytes keeps the first 40, and going from 40 to
    // 100 leaves the last 60 unset.
    std::memcpy(block, old, oldSize < newSize ? oldSize : newSize);
    g_free(old);
  }
  return block;
}

void freeMemory(void* block, size_t) {
  if (block) g_free(block);
}

}  // namespace flinta
