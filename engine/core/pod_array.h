#pragma once

// An engine array of 4-byte plain items with room for 16 items inline: it moves to the heap
// when it outgrows them. Belongs to one owner; not copyable.

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kovo {

class PodArrayBase {
 public:
  static constexpr uint32_t kInlineCount = 16;
  static constexpr uint32_t kItemSize = 4;

  PodArrayBase() = default;
  PodArrayBase(const PodArrayBase&) = delete;
  PodArrayBase& operator=(const PodArrayBase&) = delete;
  ~PodArrayBase();

  uint32_t GetLength() const { return length_; }
  uint32_t GetCapacity() const { return capacity_; }
  bool IsInline() const { return data_ == inline_; }

 protected:
  // Grows the length by count items, the capacity to four times the old one or to exactly what is
  // needed when that is larger; the new items are left as they are. Null, with nothing changed,
  // when the new length does not fit the 32-bit counters or the block cannot be had.
  void* AppendUninitializedBytes(uint64_t count);
  void* Data() { return data_; }
  const void* Data() const { return data_; }

 private:
  uint32_t inline_[kInlineCount];
  uint32_t capacity_ = kInlineCount;
  uint32_t* data_ = inline_;
  uint32_t length_ = 0;
};

template <class T>
class PodArray : public PodArrayBase {
  static_assert(sizeof(T) == kItemSize && std::is_trivially_copyable_v<T>, "PodArray holds 4-byte plain items");

 public:
  // The first of count new items, or null (nothing changed) when they cannot be added.
  T* AppendUninitialized(uint64_t count) { return static_cast<T*>(AppendUninitializedBytes(count)); }
  bool Append(const T& item) {
    T* slot = AppendUninitialized(1);
    if (slot == nullptr) return false;
    std::memcpy(slot, &item, sizeof(T));
    return true;
  }
  T* GetData() { return static_cast<T*>(Data()); }
  const T* GetData() const { return static_cast<const T*>(Data()); }
  T& operator[](uint32_t index) { return GetData()[index]; }
  const T& operator[](uint32_t index) const { return GetData()[index]; }
};

}  // namespace kovo
