#pragma once

// The player's growable arrays: flinta::array, and flinta::stack_array, which keeps its first N
// elements inside the object and moves them to the heap when it outgrows them.
//
// Growth: push_back on a full array reserves size + (size + 1) / 2 + 1 elements; resize beyond the
// capacity reserves n + n / 2. Byte sizes are computed in 64 bits; a negative count or one whose
// block would exceed kMaxBlockBytes is refused, as is a failed allocation: the operation returns
// false and the array is left as it was.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "libs/flinta/log.h"
#include "libs/flinta/memory.h"

namespace flinta {

template <class T>
class array {
 public:
  array() = default;
  array(const array& other) { *this = other; }
  // A heap buffer changes hands; elements in an outside buffer are moved one by one. The source
  // is left empty.
  array(array&& other) noexcept { take(other); }
  ~array() { release_buffer(); }

  array& operator=(array&& other) noexcept {
    if (this == &other) return *this;
    release_buffer();
    take(other);
    return *this;
  }

  array& operator=(const array& other) {
    if (this == &other) return *this;
    clear();
    if (!reserve(other.size_)) return *this;
    for (int i = 0; i < other.size_; ++i) new (data_ + i) T(other.data_[i]);
    size_ = other.size_;
    return *this;
  }

  int size() const { return size_; }
  int capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](int index) { return data_[index]; }
  const T& operator[](int index) const { return data_[index]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  // True while the elements live in the buffer given from outside (a stack_array's own storage).
  bool usesExternalBuffer() const { return external_ != 0; }

  // Sets the capacity to n, keeping the first min(size, n) elements; 0 frees the buffer.
  bool reserve(int n) {
    if (n < 0 || !fitsInBlock(n, sizeof(T))) return refuse(n);
    if (external_) {
      // The outside buffer is never reallocated or freed; outgrowing it moves to the heap.
      if (n <= capacity_) return true;
      return relocate(n);
    }
    if (n == capacity_) return true;
    return relocate(n);
  }

  bool resize(int n) {
    if (n < 0 || !fitsInBlock(n, sizeof(T))) return refuse(n);
    if (n != 0 && n > capacity_) {
      int64_t wanted = int64_t{n} + n / 2;
      if (!fitsInBlock(wanted, sizeof(T)) || wanted > INT32_MAX) wanted = n;
      if (!reserve(static_cast<int>(wanted))) return false;
    }
    for (int i = n; i < size_; ++i) data_[i].~T();
    for (int i = size_; i < n; ++i) new (data_ + i) T();
    size_ = n;
    return true;
  }

  bool push_back(const T& value) {
    if (size_ == capacity_) {
      if (isInside(&value)) {
        // The value lives in the buffer that is about to move.
        T copy(value);
        if (!grow()) return false;
        new (data_ + size_) T(std::move(copy));
        ++size_;
        return true;
      }
      if (!grow()) return false;
    }
    new (data_ + size_) T(value);
    ++size_;
    return true;
  }

  bool push_back(T&& value) {
    if (size_ == capacity_) {
      if (isInside(&value)) {
        T moved(std::move(value));
        if (!grow()) return false;
        new (data_ + size_) T(std::move(moved));
        ++size_;
        return true;
      }
      if (!grow()) return false;
    }
    new (data_ + size_) T(std::move(value));
    ++size_;
    return true;
  }

  // Constructs an element at the end from args (braces: aggregates are built in place); the
  // args must not lie in this array.
  template <class... Args>
  bool emplace_back(Args&&... args) {
    if (size_ == capacity_ && !grow()) return false;
    new (data_ + size_) T{std::forward<Args>(args)...};
    ++size_;
    return true;
  }

  // Appends a copy when there is room without growing; false (nothing done) when full. The
  // inlinable half of push_back, for loops that mostly stay within their capacity.
  bool push_back_in_place(const T& value) {
    if (size_ == capacity_) return false;
    new (data_ + size_) T(value);
    ++size_;
    return true;
  }

  void pop_back() {
    if (size_ == 0) return;
    --size_;
    data_[size_].~T();
  }

  bool append(const T* items, int count) {
    if (count < 0 || !items) return count == 0;
    int64_t total = int64_t{size_} + count;
    if (total > INT32_MAX || !fitsInBlock(total, sizeof(T))) return refuse(total);
    if (total > capacity_) {
      if (isInside(items)) {
        array copy;
        if (!copy.append(items, count)) return false;
        return append(copy.data_, count);
      }
      if (!reserve(static_cast<int>(total))) return false;
    }
    for (int i = 0; i < count; ++i) new (data_ + size_ + i) T(items[i]);
    size_ = static_cast<int>(total);
    return true;
  }

  // Moves the elements of other (another array) to the end of this one, in order; other is left
  // empty and keeps its buffer. False (nothing moved) when the elements do not fit.
  bool append_moved(array& other) {
    if (&other == this || other.size_ == 0) return &other != this;
    const int64_t total = int64_t{size_} + other.size_;
    if (total > INT32_MAX || !fitsInBlock(total, sizeof(T))) return refuse(total);
    if (total > capacity_ && !reserve(static_cast<int>(total))) return false;
    T* to = data_ + size_;
    for (int i = 0; i < other.size_; ++i) {
      new (to + i) T(std::move(other.data_[i]));
      other.data_[i].~T();
    }
    size_ = static_cast<int>(total);
    other.size_ = 0;
    return true;
  }

  // An index outside 0..size does nothing (false).
  bool insert(int index, const T& value) {
    if (index < 0 || index > size_) return false;
    T copy(value);
    if (!resize(size_ + 1)) return false;
    for (int i = size_ - 1; i > index; --i) data_[i] = std::move(data_[i - 1]);
    data_[index] = std::move(copy);
    return true;
  }

  // An index outside 0..size-1 does nothing.
  void remove(int index) {
    if (index < 0 || index >= size_) return;
    if (size_ == 1) {
      resize(0);
      return;
    }
    for (int i = index; i + 1 < size_; ++i) data_[i] = std::move(data_[i + 1]);
    pop_back();
  }

  // Destroys the elements and keeps the buffer.
  void clear() { resize(0); }

  // Exchanges the elements of two arrays. Heap buffers change hands without copying; an array
  // over an outside buffer (a stack_array's own storage) exchanges by copies.
  void swap(array& other) {
    if (this == &other) return;
    if (external_ || other.external_) {
      array held(*this);
      *this = other;
      other = held;
      return;
    }
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Destroys the elements and frees the buffer.
  void release_buffer() {
    clear();
    if (external_) return;
    freeMemory(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

 protected:
  // An array over a buffer of capacity elements that it never frees.
  array(T* externalBuffer, int capacity) : data_(externalBuffer), capacity_(capacity), external_(1) {}

 private:
  // Takes the elements of other, which is left empty; this array holds none and owns no buffer.
  void take(array& other) noexcept {
    if (!other.external_) {
      // An array over an outside buffer leaves it for the heap buffer, as growing does.
      external_ = 0;
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = 0;
      other.capacity_ = 0;
      return;
    }
    if (other.size_ > 0 && reserve(other.size_)) {
      for (int i = 0; i < other.size_; ++i) new (data_ + i) T(std::move(other.data_[i]));
      size_ = other.size_;
    }
    other.clear();
  }

  bool isInside(const void* p) const {
    auto address = reinterpret_cast<uintptr_t>(p);
    return address >= reinterpret_cast<uintptr_t>(data_) && address < reinterpret_cast<uintptr_t>(data_ + capacity_);
  }

  bool grow() {
    int64_t wanted = int64_t{size_} + (size_ + 1) / 2 + 1;
    if (wanted > INT32_MAX || !fitsInBlock(wanted, sizeof(T))) {
      wanted = int64_t{size_} + 1;
      if (!fitsInBlock(wanted, sizeof(T))) return refuse(wanted);
    }
    return reserve(static_cast<int>(wanted));
  }

  bool refuse(int64_t n) {
    logError("flinta::array: refusing %lld elements of %zu bytes\n", static_cast<long long>(n), sizeof(T));
    return false;
  }

  // Moves the elements into a new heap block of n elements (none for 0) and frees the old one.
  bool relocate(int n) {
    T* block = nullptr;
    if (n > 0) {
      block = static_cast<T*>(allocBuffer(static_cast<size_t>(n) * sizeof(T)));
      if (!block) return false;
    }
    int kept = size_ < n ? size_ : n;
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (kept > 0) std::memcpy(static_cast<void*>(block), data_, static_cast<size_t>(kept) * sizeof(T));
    } else {
      for (int i = 0; i < kept; ++i) new (block + i) T(std::move(data_[i]));
      for (int i = 0; i < size_; ++i) data_[i].~T();
    }
    if (!external_) freeMemory(data_);
    external_ = 0;
    data_ = block;
    capacity_ = n;
    size_ = kept;
    return true;
  }

  T* data_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int32_t external_ = 0;
};

// An array whose first N elements live inside the object; past N it moves to a heap buffer that
// it owns from then on.
template <class T, int N>
class stack_array : public array<T> {
 public:
  stack_array() : array<T>(reinterpret_cast<T*>(storage_), N) {}
  stack_array(const stack_array& other) : stack_array() { array<T>::operator=(other); }
  stack_array& operator=(const stack_array& other) {
    array<T>::operator=(other);
    return *this;
  }
  ~stack_array() { array<T>::clear(); }

 private:
  alignas(T) unsigned char storage_[N * sizeof(T)];
};

}  // namespace flinta
