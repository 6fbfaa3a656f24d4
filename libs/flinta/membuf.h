#pragma once

// Growable byte buffers of movie data (action blocks, loaded file contents), and the shared,
// reference-counted form held through smart_ptr_counted_buffer.

#include <cstdint>

#include "libs/flinta/array.h"

namespace flinta {

class membuf {
 public:
  membuf() = default;
  // A read-only view of size bytes owned elsewhere: never grown, written or freed.
  membuf(const void* data, int size);
  membuf(const membuf&) = delete;
  membuf& operator=(const membuf&) = delete;
  ~membuf();

  int size() const { return size_; }
  int capacity() const { return capacity_; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  bool isReadOnly() const { return readOnly_; }

  // Capacity of at least n bytes (a larger capacity is kept). False for a refused size, a failed
  // allocation or a read-only buffer; the buffer is then unchanged.
  bool reserve(int n);
  // Sets the size, growing the capacity to exactly n when needed.
  bool resize(int n);
  // Grows, when full, to (size + 1) rounded up to a multiple of 256.
  bool append(uint8_t byte);
  bool append(const void* bytes, int count);
  void clear() { size_ = 0; }

 private:
  bool growTo(int64_t needed);

  int32_t size_ = 0;
  int32_t capacity_ = 0;
  uint8_t* data_ = nullptr;
  bool readOnly_ = false;
};

// A byte buffer shared by reference count (starting at 1 for its maker), with a side array
// released with it.
struct counted_buffer {
  static void* operator new(size_t size) { return allocObject(size); }
  static void operator delete(void* block) { freeMemory(block); }

  membuf bytes;
  int32_t refCount = 1;
  array<int32_t> side;
};

// A strong reference on a counted_buffer, with two integers copied along (a value that starts at
// -1, and a second that starts at 0).
class smart_ptr_counted_buffer {
 public:
  smart_ptr_counted_buffer() = default;
  smart_ptr_counted_buffer(const smart_ptr_counted_buffer& other);
  smart_ptr_counted_buffer& operator=(const smart_ptr_counted_buffer& other);
  ~smart_ptr_counted_buffer() { set_ref(nullptr); }

  // A reference on a new empty buffer (whose maker's reference is handed over).
  static smart_ptr_counted_buffer create();

  // Drops the old buffer (freeing it at count 0) and takes a reference on the new one.
  void set_ref(counted_buffer* buffer);
  counted_buffer* get() const { return buffer_; }
  counted_buffer* operator->() const { return buffer_; }
  explicit operator bool() const { return buffer_ != nullptr; }

  int32_t first = -1;
  int32_t second = 0;

 private:
  counted_buffer* buffer_ = nullptr;
};

}  // namespace flinta
