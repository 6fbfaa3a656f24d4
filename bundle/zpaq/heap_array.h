#pragma once

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace kovo::zpaq {

// A zero-filled array on the heap whose allocation failure is a result rather than an abort.
template <typename T>
class HeapArray {
 public:
  HeapArray() = default;
  ~HeapArray() { std::free(data_); }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;
  HeapArray(HeapArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  HeapArray& operator=(HeapArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }

  // Replaces the contents with count zeroed elements; false (and empty) when memory runs out.
  bool Allocate(size_t count) {
    std::free(data_);
    data_ = static_cast<T*>(std::calloc(count != 0 ? count : 1, sizeof(T)));
    size_ = data_ != nullptr ? count : 0;
    return data_ != nullptr;
  }

  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kovo::zpaq
