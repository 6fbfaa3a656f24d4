#pragma once

// A bump allocator that carves several arrays out of one block: reserve every piece (size and
// alignment, in the order they will be taken), Allocate once, Get the pieces in the same order,
// Release everything at once.

#include <cstdint>

namespace wux {

class LinearAllocator {
 public:
  LinearAllocator() = default;
  ~LinearAllocator() { Release(); }
  LinearAllocator(const LinearAllocator&) = delete;
  LinearAllocator& operator=(const LinearAllocator&) = delete;

  // Adds a piece of `bytes` aligned to `alignment` (a power of two) to the reservation.
  void Reserve(uint64_t bytes, uint32_t alignment);
  // Takes the block for everything reserved (plus slack for alignments above 8); false when the
  // block cannot be had or the reservation overflowed.
  bool Allocate();
  // The next piece, or null without a block or when the piece would end past the block. After a
  // failure every later Get fails too.
  void* Get(uint64_t bytes, uint32_t alignment);
  void Release();

  uint64_t GetSize() const { return size_; }
  uint32_t GetMaxAlignment() const { return maxAlignment_; }

 private:
  uint8_t* base_ = nullptr;
  uint64_t current_ = 0;  // offset of the next free byte from base_
  uint64_t size_ = 0;
  uint32_t maxAlignment_ = 8;
  bool overflowed_ = false;
};

}  // namespace wux
