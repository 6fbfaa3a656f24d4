#pragma once

// Writes the avatar tests' picture fixtures: PNG and JPEG files of a known pixel pattern, and the
// damaged forms the decoder must refuse.

#include <cstdint>
#include <vector>

namespace socialframework::testing {

// The pattern's byte for channel ch of pixel (x, y).
inline uint8_t PatternByte(int32_t x, int32_t y, int32_t ch) {
  return static_cast<uint8_t>((x * 7 + y * 13 + ch * 29 + 3) & 0xFF);
}

// Rows of w pixels of c bytes, h rows, filled with the pattern.
std::vector<uint8_t> PatternPixels(int32_t w, int32_t h, int32_t c);
std::vector<uint8_t> WritePatternPng(int32_t w, int32_t h, int32_t c);
std::vector<uint8_t> WritePatternJpeg(int32_t w, int32_t h, int32_t c);
// A 1 × 1 PNG whose header then declares w × h pixels.
std::vector<uint8_t> WritePngDeclaring(uint32_t w, uint32_t h);

}  // namespace socialframework::testing
