#include "host/resident_heap.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// A sanitizer replaces the allocator, which then ignores glibc's settings.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVO_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KOVO_OWN_ALLOCATOR 1
#endif
#endif

namespace kovo::host {

namespace {

// glibc's own limits are 128 KiB for a block served by a mapping of its own, then (dynamically) the
// size of the largest such block freed so far, and twice that for the freed top kept. The GL
// driver renews its 1 MiB stream buffer every few hundred frames, freeing the old one first, and
// at those sizes each new buffer came from a fresh mapping: zeroing it faulted in its 257 pages
// inside one draw, about a millisecond of the main thread. The limits below keep such blocks in
// the heap, where a freed one is reused resident.
constexpr int kMappedBlockAtLeast = 32 << 20;
constexpr int kFreedTopKept = 64 << 20;
constexpr size_t kPage = 4096;

bool keptResident = false;

}  // namespace

bool KeepFreedMemoryResident() {
#if defined(__GLIBC__) && !defined(KOVO_OWN_ALLOCATOR)
  keptResident = mallopt(M_MMAP_THRESHOLD, kMappedBlockAtLeast) == 1 && mallopt(M_TRIM_THRESHOLD, kFreedTopKept) == 1;
  return keptResident;
#else
  return false;
#endif
}

void FaultInHeapHeadroom(size_t bytes) {
  // Without the freed top kept the pages would go back to the system at the free.
  if (!keptResident || bytes == 0) return;
  // volatile: the compiler may otherwise drop an allocation that is only written and freed.
  volatile unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (block == nullptr) return;
  for (size_t offset = 0; offset < bytes; offset += kPage) block[offset] = 0;
  block[bytes - 1] = 0;
  std::free(const_cast<unsigned char*>(block));
}

}  // namespace kovo::host
