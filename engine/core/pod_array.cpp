/*
 * Decides when an array leaves its inline storage for a heap block, which it then owns until a
 * larger block replaces it or the array dies.
 */
#include "engine/core/pod_array.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/memory.h"

namespace kovo {

PodArrayBase::~PodArrayBase() {
  if (data_ != inline_) Free(data_);
}

void* PodArrayBase::AppendUninitializedBytes(uint64_t count) {
  const uint64_t needed = static_cast<uint64_t>(length_) + count;
  // 4294967295 / 4 allows 1073741823 items, so the byte size also fits 32 bits.
  if (needed > UINT32_MAX / kItemSize) {
    log::Print("PodArray: %llu more items do not fit (length %u)", static_cast<unsigned long long>(count), length_);
    return nullptr;
  }
  if (needed > capacity_) {
    // From 16 items, adding one gives max(64, 17) = 64; adding 100 gives max(64, 116) = 116.
    const uint64_t grown = std::max<uint64_t>(static_cast<uint64_t>(capacity_) * 4, needed);
    const uint64_t capacity = std::min<uint64_t>(grown, UINT32_MAX / kItemSize);
    uint32_t* block = static_cast<uint32_t*>(AllocUninitialized(static_cast<size_t>(capacity * kItemSize)));
    if (block == nullptr) return nullptr;
    std::memcpy(block, data_, static_cast<size_t>(length_) * kItemSize);
    // The inline storage is never freed.
    if (data_ != inline_) Free(data_);
    // Item pointers taken before this point are now stale.
    data_ = block;
    capacity_ = static_cast<uint32_t>(capacity);
  }
  uint32_t* first = data_ + length_;
  length_ = static_cast<uint32_t>(needed);
  return first;
}

}  // namespace kovo
