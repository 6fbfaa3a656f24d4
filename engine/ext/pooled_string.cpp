/*
 * Joins a prefix to a pooled string and orders strings ignoring ASCII case. ConcatString assembles
 * its text in a StackBuffer, where Reserve hands out space and calls Grow once capacity runs out.
 * Capacity alone tells whether the storage is a heap block.
 */
#include "engine/ext/pooled_string.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"

namespace kovo {

String ConcatString(const char* prefix, const String& s) {
  const bool hasPrefix = prefix != nullptr && prefix[0] != '\0';
  if (s.IsEmpty()) return hasPrefix ? String(prefix) : String();
  if (!hasPrefix) return s;

  const uint64_t prefixLength = strlen(prefix);
  const uint64_t total = prefixLength + s.Length();
  StackBuffer buffer;
  // Counts the terminator too, so the cast below cannot truncate; a result too long gives an empty
  // string.
  if (total + 1 > UINT32_MAX) return String();
  char* out = buffer.Reserve(static_cast<uint32_t>(total + 1));
  if (out == nullptr) return String();
  memcpy(out, prefix, prefixLength);
  memcpy(out + prefixLength, s.c_str(), s.Length());
  out[total] = '\0';
  String result;
  result = out;
  return result;
}

bool StringLessNoCase(const String& a, const String& b) {
  if (a == b) return false;  // one canonical entry: case variants, or both empty
  const char* left = a.c_str();
  const char* right = b.c_str();
  for (;; ++left, ++right) {
    if (*left == *right) {
      if (*left == '\0') return false;
      continue;
    }
    // The signed cast gives one order whether or not plain char is signed. Folding to lower case
    // puts '_' (95) before 'A' (65, folded to 97).
    int32_t foldedLeft = static_cast<int8_t>(*left);
    int32_t foldedRight = static_cast<int8_t>(*right);
    if (foldedLeft >= 'A' && foldedLeft <= 'Z') foldedLeft += 32;
    if (foldedRight >= 'A' && foldedRight <= 'Z') foldedRight += 32;
    if (foldedLeft != foldedRight) return foldedLeft < foldedRight;
  }
}

StackBuffer::~StackBuffer() {
  if (OnHeap()) Free(m_storage);
}

char* StackBuffer::Reserve(uint32_t n) {
  const uint64_t wanted = static_cast<uint64_t>(m_length) + n;
  if (wanted > UINT32_MAX) return nullptr;
  if (wanted > m_capacity) {
    // With 1000 bytes used, asking for 100 wants 1100 and grows to 4096. Growing may move the
    // storage, so pointers from earlier calls go stale.
    const uint64_t grown = std::min<uint64_t>(std::max<uint64_t>(4ull * m_capacity, wanted), UINT32_MAX);
    if (!Grow(static_cast<uint32_t>(grown))) return nullptr;
  }
  char* at = m_storage + m_length;
  m_length = static_cast<uint32_t>(wanted);
  return at;
}

bool StackBuffer::Grow(uint32_t size) {
  size = std::max(size, m_length);
  char* next = m_inPlace;
  if (size > kInPlaceBytes) {
    next = static_cast<char*>(AllocUninitialized(size));
    if (next == nullptr) return false;
  }
  if (next != m_storage) memmove(next, m_storage, m_length);
  // OnHeap reads the old capacity, so this must precede the update below.
  if (OnHeap() && next != m_storage) Free(m_storage);
  m_capacity = size;
  m_storage = next;
  return true;
}

}  // namespace kovo
