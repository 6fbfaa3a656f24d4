#pragma once

// Small helpers over the pooled kovo::String: joining a prefix to a string, the case-insensitive
// ordering of every ordered container keyed by String, and a scratch character buffer that keeps
// short texts off the heap.

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo {

// prefix + s, interned. A null or empty prefix gives s itself (no new pool entry); an empty s
// gives the prefix interned.
String ConcatString(const char* prefix, const String& s);

// Case-insensitive for ASCII letters; a proper prefix comes first; bytes 128..255 (negative as
// signed bytes) come before every ASCII character. Strings of one canonical entry are equal.
bool StringLessNoCase(const String& a, const String& b);

// The comparator object for std::map and std::set.
struct StringLessNoCaseFn {
  bool operator()(const String& a, const String& b) const { return StringLessNoCase(a, b); }
};

// A scratch character buffer on the caller's stack: 1 KB in place, a heap block beyond it.
// Never copied; frees its heap block when it goes out of scope.
class StackBuffer {
 public:
  static constexpr uint32_t kInPlaceBytes = 1024;

  StackBuffer() = default;
  ~StackBuffer();
  StackBuffer(const StackBuffer&) = delete;
  StackBuffer& operator=(const StackBuffer&) = delete;

  // n more bytes at the end for the caller to write; null (nothing changed) when the length
  // would pass 4 GB or the allocator fails.
  char* Reserve(uint32_t n);
  // Moves the contents to storage of the given capacity (never below the length); false when
  // the block cannot be had.
  bool Grow(uint32_t size);

  char* Data() { return m_storage; }
  const char* Data() const { return m_storage; }
  uint32_t Length() const { return m_length; }
  uint32_t Capacity() const { return m_capacity; }
  bool OnHeap() const { return m_capacity > kInPlaceBytes; }

 private:
  char m_inPlace[kInPlaceBytes];
  uint32_t m_capacity = kInPlaceBytes;
  char* m_storage = m_inPlace;
  uint32_t m_length = 0;
};

}  // namespace kovo
