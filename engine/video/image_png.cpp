#include "engine/video/image_png.h"

#include <algorithm>
#include <cstring>

namespace kovo::video {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkHeaderSize = 8;  // length and type
constexpr size_t kChunkOverhead = 12;   // length, type and CRC

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

bool PreparePngForLibrary(const uint8_t* bytes, size_t length, std::vector<uint8_t>* withoutEmptyIdat) {
  withoutEmptyIdat->clear();
  if (bytes == nullptr || length < sizeof(kSignature) || std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0) {
    return true;
  }
  size_t at = sizeof(kSignature);
  size_t copiedUpTo = 0;
  while (length - at >= kChunkHeaderSize) {
    const uint32_t chunkLength = BigEndian32(bytes + at);
    const uint8_t* type = bytes + at + 4;
    const bool idat = std::memcmp(type, "IDAT", 4) == 0;
    if (idat && chunkLength > length - (at + kChunkHeaderSize)) return false;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (idat && chunkLength == 0) {
      // The library reads an empty chunk whose CRC the file cuts short as well, so such a last
      // chunk goes with whatever is left of its CRC.
      if (withoutEmptyIdat->empty()) withoutEmptyIdat->reserve(length);
      withoutEmptyIdat->insert(withoutEmptyIdat->end(), bytes + copiedUpTo, bytes + at);
      copiedUpTo = std::min(at + kChunkOverhead, length);
    }
    const uint64_t chunkSize = kChunkOverhead + uint64_t{chunkLength};
    if (chunkSize > length - at) break;
    at += size_t(chunkSize);
  }
  if (copiedUpTo != 0) withoutEmptyIdat->insert(withoutEmptyIdat->end(), bytes + copiedUpTo, bytes + length);
  return true;
}

}  // namespace kovo::video
