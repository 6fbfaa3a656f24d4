#pragma once

// A block of cached bytes with its entity tag. Sizes are 64-bit: a file's size is never cut.

#include <cstdint>
#include <string>

namespace socialframework {

struct CacheData {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  std::string etag;
  bool ownsBytes = false;

  CacheData() = default;
  // Around caller memory, not owned: the cache always keeps its own copy.
  CacheData(const void* callerBytes, uint64_t callerSize)
      : bytes(static_cast<uint8_t*>(const_cast<void*>(callerBytes))), size(callerSize) {}
  // A private copy of the other block's bytes.
  CacheData(const CacheData& other);
  // Nothing changes when the bytes are equal (the tag included); otherwise a private copy.
  CacheData& operator=(const CacheData& other);
  ~CacheData() { FreeBytes(); }

  bool HasBytes() const { return bytes != nullptr; }
  bool SameBytes(const CacheData& other) const;
  // Frees owned bytes; the size stays.
  void FreeBytes();
  // Takes a heap block made with std::malloc.
  void Adopt(uint8_t* heapBytes, uint64_t byteCount);
};

}  // namespace socialframework
