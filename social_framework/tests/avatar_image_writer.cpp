/*
 * Builds the picture fixtures in memory: a pixel pattern is generated, encoded by stb_image_write
 * and collected through a callback into a byte vector. The library is compiled into this source
 * with internal linkage and without its stdio writers, so the callback is the way out for its
 * output.
 */
#include "social_framework/tests/avatar_image_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace socialframework::testing {
namespace {

// The encoder may deliver a file in several pieces, so each call adds to the end; context is the
// vector the caller passed.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> PatternPixels(int32_t w, int32_t h, int32_t c) {
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(c));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t ch = 0; ch < c; ++ch) pixels.push_back(PatternByte(x, y, ch));
  return pixels;
}

std::vector<uint8_t> WritePatternPng(int32_t w, int32_t h, int32_t c) {
  std::vector<uint8_t> file;
  const std::vector<uint8_t> pixels = PatternPixels(w, h, c);
  // The last argument is the row stride in bytes; rows are packed, so 64 RGB pixels give 192.
  stbi_write_png_to_func(&Append, &file, w, h, c, pixels.data(), w * c);
  return file;
}

std::vector<uint8_t> WritePatternJpeg(int32_t w, int32_t h, int32_t c) {
  std::vector<uint8_t> file;
  const std::vector<uint8_t> pixels = PatternPixels(w, h, c);
  stbi_write_jpg_to_func(&Append, &file, w, h, c, pixels.data(), 90);
  return file;
}

std::vector<uint8_t> WritePngDeclaring(uint32_t w, uint32_t h) {
  std::vector<uint8_t> file = WritePatternPng(1, 1, 4);
  // The IHDR chunk's width and height follow the 8-byte signature, the chunk length and its type.
  for (int i = 0; i < 4; ++i) {
    // PNG stores these numbers big-endian: 30000 is 0x7530, written as 00 00 75 30 at bytes 16 to
    // 19 for the width and 20 to 23 for the height.
    file[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    file[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  return file;
}

}  // namespace socialframework::testing
