/*
 * Copies and releases a byte block whose ownsBytes flag decides whether FreeBytes frees it, so
 * borrowed caller memory is left alone while a copy gets its own heap block.
 */
#include "social_framework/cache_data.h"

#include <cstdlib>
#include <cstring>

namespace socialframework {

CacheData::CacheData(const CacheData& other) : size(other.size), etag(other.etag) {
  if (other.bytes == nullptr || other.size == 0) return;
  bytes = static_cast<uint8_t*>(std::malloc(other.size));
  if (bytes == nullptr) {
    // Zeroing the size keeps a failed copy from claiming bytes it lacks.
    size = 0;
    return;
  }
  std::memcpy(bytes, other.bytes, other.size);
  ownsBytes = true;
}

bool CacheData::SameBytes(const CacheData& other) const {
  return bytes != nullptr && other.bytes != nullptr && size == other.size &&
         std::memcmp(bytes, other.bytes, size) == 0;
}

CacheData& CacheData::operator=(const CacheData& other) {
  if (this == &other || SameBytes(other)) return *this;
  FreeBytes();
  bytes = nullptr;
  ownsBytes = false;
  CacheData copy(other);
  bytes = copy.bytes;
  ownsBytes = copy.ownsBytes;
  size = copy.size;
  etag = other.etag;
  // The block now belongs to this object; the temporary's destructor would otherwise free it on
  // return.
  copy.bytes = nullptr;
  copy.ownsBytes = false;
  return *this;
}

void CacheData::FreeBytes() {
  if (ownsBytes) std::free(bytes);
  bytes = nullptr;
  ownsBytes = false;
}

void CacheData::Adopt(uint8_t* heapBytes, uint64_t byteCount) {
  FreeBytes();
  bytes = heapBytes;
  ownsBytes = heapBytes != nullptr;
  size = byteCount;
}

}  // namespace socialframework
