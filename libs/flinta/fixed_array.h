#pragma once

// An array whose size is set once: the many per-class and per-method arrays of loaded bytecode.
// The count (a signed 24-bit field) and the ownership flag share one word, so the array costs two
// words. Its buffer comes from a permanent allocator (never freed alone) or from allocBuffer.

#include <cstdint>
#include <new>

#include "libs/flinta/log.h"
#include "libs/flinta/memory.h"
#include "libs/flinta/permanent_allocator.h"

namespace flinta {

template <class T>
class fixed_array {
 public:
  // Counts from 2^23 up do not fit the signed 24-bit field.
  static constexpr int kMaxCount = (1 << 23) - 1;

  fixed_array() = default;
  fixed_array(const fixed_array&) = delete;
  fixed_array& operator=(const fixed_array&) = delete;
  ~fixed_array() { release_buffer(); }

  int size() const { return static_cast<int32_t>(word_ << 8) >> 8; }
  bool ownsBuffer() const { return (word_ & kOwnedBit) != 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](int index) { return data_[index]; }
  const T& operator[](int index) const { return data_[index]; }
  T* begin() { return data_; }
  T* end() { return data_ + size(); }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size(); }

  // Only an empty array takes a positive count; the elements are value-initialised. The buffer
  // comes from the allocator, or from allocBuffer when it is null. False when nothing was done.
  bool resize(int count, PermanentAllocator* allocator) {
    if (data_ || count <= 0) return false;
    if (count > kMaxCount || !fitsInBlock(count, sizeof(T))) {
      logError("flinta::fixed_array: refusing %d elements\n", count);
      return false;
    }
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    void* block = allocator ? allocator->allocate(static_cast<int>(bytes)) : allocBuffer(bytes);
    if (!block) return false;
    data_ = static_cast<T*>(block);
    for (int i = 0; i < count; ++i) new (data_ + i) T();
    word_ = static_cast<uint32_t>(count) | (allocator ? 0u : kOwnedBit);
    return true;
  }

  void release_buffer() {
    const int count = size();
    for (int i = 0; i < count; ++i) data_[i].~T();
    if (ownsBuffer()) freeMemory(data_);
    data_ = nullptr;
    word_ = 0;
  }

 private:
  static constexpr uint32_t kOwnedBit = 1u << 24;

  T* data_ = nullptr;
  uint32_t word_ = 0;
};

}  // namespace flinta
