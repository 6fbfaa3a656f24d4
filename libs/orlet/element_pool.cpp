/*
 * Hands out fixed-size element slots cut from blocks of 512 and takes them back. Each slot carries
 * its block's index in the word after the element, so Release finds the block from the pointer
 * alone. open_ holds exactly the blocks with used below 512: Allocate serves its last entry, and
 * Release re-adds a block that was full. An emptied block gives up its memory but keeps its place
 * in blocks_ and open_, where Allocate gives it new memory.
 */
#include "libs/orlet/element_pool.h"

#include <cstring>

#include "engine/core/memory.h"

namespace orlet {

namespace {

uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

struct SharedPool {
  uint32_t size;
  uint32_t alignment;
  ElementPool* pool;
};

}  // namespace

// A 12-byte element aligned to 16 takes 3 words plus the index word, 16 bytes in all; a 16-byte
// one needs 20 bytes, rounded up to 32.
ElementPool::ElementPool(uint32_t elementSize, uint32_t alignment)
    : elementWords_(RoundUp(elementSize, 4) / 4),
      slotWords_(RoundUp(RoundUp(elementSize, 4) + 4, alignment < 4 ? 4 : alignment) / 4) {
  blocks_.reserve(kInitialBlockRoom);
}

ElementPool::~ElementPool() {
  for (Block& block : blocks_) kovo::Free(block.memory);
}

ElementPool& ElementPool::Shared(uint32_t elementSize, uint32_t alignment) {
  // Element sizes are few (the parameter kinds); the pools live until the process ends so that
  // parameters of static objects can still give their elements back.
  static std::vector<SharedPool>* pools = new std::vector<SharedPool>();
  for (const SharedPool& shared : *pools) {
    if (shared.size == elementSize && shared.alignment == alignment) return *shared.pool;
  }
  // Each pool is its own allocation, so references handed out stay valid when this list grows.
  pools->push_back({elementSize, alignment, new ElementPool(elementSize, alignment)});
  return *pools->back().pool;
}

void* ElementPool::Allocate() {
  if (open_.empty()) {
    blocks_.push_back(Block());
    open_.push_back(static_cast<uint32_t>(blocks_.size() - 1));
  }
  const uint32_t blockIndex = open_.back();
  Block& block = blocks_[blockIndex];
  uint32_t* slot = nullptr;
  if (block.memory != nullptr && block.freeHead >= 0) {
    slot = block.memory + block.freeHead;
    block.freeHead = static_cast<int32_t>(slot[0]);
  } else {
    if (block.memory == nullptr) {
      block.memory = static_cast<uint32_t*>(kovo::AllocUninitialized(size_t{slotWords_} * 4 * kSlotsPerBlock));
      if (block.memory == nullptr) return nullptr;
      block.bumpWords = 0;
      block.freeHead = -1;
    }
    // With the free list empty, the used slots are exactly those below bumpWords, so an open block
    // has room here.
    slot = block.memory + block.bumpWords;
    block.bumpWords += slotWords_;
  }
  slot[elementWords_] = blockIndex;
  if (++block.used == kSlotsPerBlock) open_.pop_back();
  return slot;
}

void ElementPool::Release(void* element) {
  if (element == nullptr) return;
  uint32_t* slot = static_cast<uint32_t*>(element);
  const uint32_t blockIndex = slot[elementWords_];
  Block& block = blocks_[blockIndex];
  if (block.used == kSlotsPerBlock) open_.push_back(blockIndex);
  // The freed element's first word becomes the link to the next free slot; -1 survives the trip
  // through uint32_t.
  slot[0] = static_cast<uint32_t>(block.freeHead);
  block.freeHead = static_cast<int32_t>(slot - block.memory);
  if (--block.used == 0) {
    kovo::Free(block.memory);
    block.memory = nullptr;
    block.freeHead = -1;
    block.bumpWords = 0;
  }
}

}  // namespace orlet
