#pragma once

// Pooled storage for single parameter elements, which most parameters are: one pool per element
// size carves 512-slot blocks instead of one heap allocation per element. Pools have no lock;
// parameters are made and destroyed on one thread at a time.

#include <cstdint>
#include <vector>

namespace orlet {

class ElementPool {
 public:
  static constexpr uint32_t kSlotsPerBlock = 512;
  static constexpr uint32_t kInitialBlockRoom = 1024;

  // Elements of elementSize bytes aligned to alignment (a power of two up to 16).
  ElementPool(uint32_t elementSize, uint32_t alignment);
  ~ElementPool();
  ElementPool(const ElementPool&) = delete;
  ElementPool& operator=(const ElementPool&) = delete;

  // The process-wide pool of that size and alignment, made on first use and never emptied.
  static ElementPool& Shared(uint32_t elementSize, uint32_t alignment);

  // Uninitialised room for one element; null only when memory runs out.
  void* Allocate();
  // Gives an element of this pool back; null is ignored.
  void Release(void* element);

  // Introspection for statistics and tests.
  uint32_t GetSlotBytes() const { return slotWords_ * 4; }
  uint32_t GetBlockCount() const { return static_cast<uint32_t>(blocks_.size()); }
  uint32_t GetUsedCount(uint32_t block) const { return block < blocks_.size() ? blocks_[block].used : 0; }
  const void* GetBlockMemory(uint32_t block) const {
    return block < blocks_.size() ? blocks_[block].memory : nullptr;
  }
  // The blocks that have a free slot, the one serving next on top.
  const std::vector<uint32_t>& GetOpenBlocks() const { return open_; }

 private:
  struct Block {
    uint32_t* memory = nullptr;  // null while the block holds no element
    int32_t freeHead = -1;       // slot offset in words, -1 when the free list is empty
    uint32_t used = 0;
    uint32_t bumpWords = 0;      // start of the never-used slots, in words
  };

  uint32_t elementWords_;  // the element rounded up to whole words; the block index follows
  uint32_t slotWords_;
  std::vector<Block> blocks_;
  std::vector<uint32_t> open_;
};

}  // namespace orlet
