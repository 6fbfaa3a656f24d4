#pragma once

// The engine allocator: every heap block of the engine and the game comes from these functions.
// They sit directly on calloc/malloc/realloc/free, count allocations for the statistics (per
// thread, added up when read) and, when the "MemProfile" switch is on, record each live block
// under the calling thread's memory tag (in tables sharded by address region, with the bytes
// counted per thread and added up when read).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo {

// Number of tag byte counters. Tag 0 is the unnamed default tag, so named tags are 1 to
// kMemTagCount - 1; names first used after that are counted under tag 0 and are not listed.
constexpr int32_t kMemTagCount = 256;

// Depth limit of a thread's tag stack: levels 0 to kMemTagStackDepth - 1.
constexpr int32_t kMemTagStackDepth = 1000;

// Zero-filled block (calloc(size, 1)) or null.
void* Alloc(size_t size);
// Block with undefined contents (malloc(size)) or null.
void* AllocUninitialized(size_t size);
// realloc(block, size); a tracked block keeps its tag record under the new address.
void* Realloc(void* block, size_t size);
// Same as Realloc(block, newSize); the old size is ignored (for allocator callbacks that pass it).
void* Realloc(void* block, size_t oldSize, size_t newSize);
// Null is ignored.
void Free(void* block);

// The tracking switch behind the debug option "MemProfile"; off at start.
void MemSetTracking(bool enabled);
bool MemIsTracking();

// Tagged work: MemTagPush(); MemTagSet("Textures"); ...allocations...; MemTagPop();
// A push opens a level that starts with the tag of the level below; pushes past the depth limit
// are dropped. All tag operations do nothing while tracking is off.
void MemTagPush();
// Makes the named tag current on the calling thread's current level, creating it on first use.
void MemTagSet(const char* name);
// Closes the current level; returns the new depth (0 while tracking is off or at depth 0).
int32_t MemTagPop();

// Bytes held under the tag (the null string stands for ""); creates the tag when it is new.
// 0 while tracking is off.
int32_t MemTagGetBytes(const String& name);
// Bytes of all recorded blocks plus external bytes, whether tracking is on or off.
int32_t MemGetTrackedBytes();
// Number of Alloc, AllocUninitialized and Realloc calls so far (failed calls included), summed over
// the per-thread counts.
uint32_t MemGetAllocCount();
// Names of all tags in bytewise ascending order; empty while tracking is off.
std::vector<String> MemGetTagNames();

// Memory obtained elsewhere (graphics buffers, textures) counted under the current tag.
void MemAddExternalBytes(int32_t bytes);
// Takes such memory off again; the tag and the total never go below 0.
void MemRemoveExternalBytes(int32_t bytes);

// Opens a tag level for the lifetime of a scope: MemTagPush and MemTagSet(name), then MemTagPop.
class MemTagScope {
 public:
  explicit MemTagScope(const char* name) {
    MemTagPush();
    MemTagSet(name);
  }
  ~MemTagScope() { MemTagPop(); }
  MemTagScope(const MemTagScope&) = delete;
  MemTagScope& operator=(const MemTagScope&) = delete;
};

// The video driver's per-frame allocation counter: the driver points this at the counter of its
// current bank (at every frame start, after flipping banks). Every allocation of the thread that
// attached it adds one to it at once; other threads add theirs in batches of 64 (and when they end).
// Null detaches it (then allocations are counted only in MemGetAllocCount).
void MemSetFrameAllocCounter(std::atomic<uint32_t>* counter);
std::atomic<uint32_t>* MemGetFrameAllocCounter();

}  // namespace kovo
