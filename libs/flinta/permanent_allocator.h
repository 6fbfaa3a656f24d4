#pragma once

// A page allocator for records that live as long as their player: interned names, loaded bytecode
// and action blocks. Pages never move once used; memory is returned only when the allocator goes.

#include <cstdint>

#include "libs/flinta/array.h"

namespace flinta {

class PermanentAllocator {
 public:
  static constexpr int kPageSize = 65536;

  PermanentAllocator() = default;
  PermanentAllocator(const PermanentAllocator&) = delete;
  PermanentAllocator& operator=(const PermanentAllocator&) = delete;
  ~PermanentAllocator();

  // size bytes rounded up to a multiple of 8 (pointer alignment), from one of the last three pages when it fits there,
  // else from a new page of at least kPageSize bytes. Null for a negative or refused size, or when
  // no page can be had.
  void* allocate(int size);
  // Bytes handed out so far.
  int64_t total() const { return total_; }
  int pageCount() const { return pages_.size(); }

 private:
  struct Page {
    uint8_t* data;
    int32_t used;
    int32_t capacity;
  };

  array<Page> pages_;
  int64_t total_ = 0;
};

}  // namespace flinta
