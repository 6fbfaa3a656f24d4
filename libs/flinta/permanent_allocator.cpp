/*
 * Hands out blocks by moving a fill mark forward inside pages; a single block is never given back,
 * and the destructor frees the pages together.
 */
#include "libs/flinta/permanent_allocator.h"

namespace flinta {
namespace {

constexpr int kPagesTried = 3;
// Records with pointers and doubles are placed in the pages, so every block starts 8-aligned.
constexpr int64_t kAlignment = 8;

}  // namespace

PermanentAllocator::~PermanentAllocator() {
  for (Page& page : pages_) freeMemory(page.data, page.capacity);
}

void* PermanentAllocator::allocate(int size) {
  if (size < 0 || size > kMaxBlockBytes) {
    logError("flinta::PermanentAllocator: refusing %d bytes\n", size);
    return nullptr;
  }
  // Rounds up to a multiple of 8: 13 becomes (13 + 7) & ~7 = 16. The sum is 64-bit, so it can't
  // overflow.
  const int32_t rounded = static_cast<int32_t>((int64_t{size} + kAlignment - 1) & ~(kAlignment - 1));
  const int first = pages_.size() > kPagesTried ? pages_.size() - kPagesTried : 0;
  for (int i = first; i < pages_.size(); ++i) {
    Page& page = pages_[i];
    // The kPageSize test also closes a page made for one oversized block, whose fill mark is
    // already past that size.
    if (int64_t{page.used} + rounded <= kPageSize && int64_t{page.used} + rounded <= page.capacity) {
      uint8_t* start = page.data + page.used;
      page.used += rounded;
      total_ += rounded;
      return start;
    }
  }
  const int32_t capacity = rounded > kPageSize ? rounded : kPageSize;
  Page page{static_cast<uint8_t*>(allocBuffer(static_cast<size_t>(capacity))), rounded, capacity};
  if (!page.data) return nullptr;
  if (!pages_.push_back(page)) {
    freeMemory(page.data);
    return nullptr;
  }
  total_ += rounded;
  return page.data;
}

}  // namespace flinta
