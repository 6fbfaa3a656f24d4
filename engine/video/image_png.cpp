#include "engine/video/image_png.h"

#include <cstring>

namespace kovo::video {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkHeaderSize = 8;  // length and type
constexpr size_t kChunkCrcSize = 4;

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace

bool PngChunksFitTheFile(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length < sizeof(kSignature) || std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0) {
    return true;
  }
  uint64_t at = sizeof(kSignature);
  while (at + kChunkHeaderSize <= length) {
    const uint32_t chunkLength = BigEndian32(bytes + at);
    const uint8_t* type = bytes + at + 4;
    const uint64_t left = length - (at + kChunkHeaderSize);
    if (std::memcmp(type, "IDAT", 4) == 0 && chunkLength > left) return false;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += kChunkHeaderSize + uint64_t{chunkLength} + kChunkCrcSize;
  }
  return true;
}

}  // namespace kovo::video
