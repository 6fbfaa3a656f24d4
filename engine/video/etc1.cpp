/*
 * Unpacks ETC1 blocks of 8 bytes into RGBA pixels on the CPU. DecompressETC1 checks its input
 * against GetETC1ByteSize, then walks the blocks row by row and has DecodeBlock fill one 4 x 4
 * tile on the stack, from which it copies the part inside the image. No state outlives a call, so
 * calls with separate destinations may run at the same time.
 */
#include "engine/video/etc1.h"

#include <algorithm>

namespace kovo::video {
namespace {

constexpr int kBlockSide = 4;
constexpr int kBlockBytes = 8;

// Intensity modifiers by table codeword; pixel indices 0..3 pick +a, +b, -a, -b.
constexpr int kModifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

uint8_t Clamp255(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }
int Expand4(uint32_t v) { return static_cast<int>((v << 4) | v); }
// Repeats the top bits below the value so that the full range is reached: 31 gives 248 | 7 = 255,
// and 16 gives 128 | 4 = 132.
int Expand5(uint32_t v) { return static_cast<int>((v << 3) | (v >> 2)); }

// Decodes one block into a 4 x 4 RGBA tile (row after row).
void DecodeBlock(const uint8_t* block, uint8_t tile[kBlockSide * kBlockSide * 4]) {
  const uint32_t high = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) | block[3];
  const uint32_t low = (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) | (uint32_t(block[6]) << 8) | block[7];
  const bool differential = (high & 2) != 0;
  const bool flip = (high & 1) != 0;

  int base[2][3];
  if (differential) {
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = 27 - channel * 8;
      const uint32_t value = (high >> shift) & 0x1F;
      int delta = static_cast<int>((high >> (shift - 3)) & 7);
      // The three bits are a signed number in two's complement, so 4..7 stand for -4..-1: 6
      // becomes -2.
      if (delta >= 4) delta -= 8;
      base[0][channel] = Expand5(value);
      base[1][channel] = Expand5(static_cast<uint32_t>(static_cast<int>(value) + delta) & 0x1F);
    }
  } else {
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = 28 - channel * 8;
      base[0][channel] = Expand4((high >> shift) & 0xF);
      base[1][channel] = Expand4((high >> (shift - 4)) & 0xF);
    }
  }
  const uint32_t tables[2] = {(high >> 5) & 7, (high >> 2) & 7};

  for (int x = 0; x < kBlockSide; ++x) {
    for (int y = 0; y < kBlockSide; ++y) {
      const int bit = x * kBlockSide + y;  // pixels are stored column after column
      // The upper half of the word holds the sign bit and the lower half the size bit: for x = 1,
      // y = 2 these are bits 22 and 6, and if both are set the index is 3, which picks -b.
      const uint32_t index = (((low >> (bit + 16)) & 1) << 1) | ((low >> bit) & 1);
      // With flip set the two halves lie one above the other, otherwise side by side; each has its
      // own base colour and modifier table.
      const int sub = flip ? (y >= 2) : (x >= 2);
      const int modifier = kModifiers[tables[sub]][index];
      uint8_t* pixel = tile + (y * kBlockSide + x) * 4;
      pixel[0] = Clamp255(base[sub][0] + modifier);
      pixel[1] = Clamp255(base[sub][1] + modifier);
      pixel[2] = Clamp255(base[sub][2] + modifier);
      pixel[3] = 255;
    }
  }
}

}  // namespace

uint64_t GetETC1ByteSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // The sum is taken in 64 bits, so that adding 3 to the largest width cannot overflow. A 5 x 4
  // image takes two blocks, 16 bytes.
  const uint64_t blocksX = (uint64_t(width) + 3) / 4;
  const uint64_t blocksY = (uint64_t(height) + 3) / 4;
  return blocksX * blocksY * kBlockBytes;
}

bool DecompressETC1(const void* source, size_t sourceSize, int32_t width, int32_t height, uint8_t* destination) {
  if (!source || !destination || width <= 0 || height <= 0) return false;
  if (sourceSize < GetETC1ByteSize(width, height)) return false;
  const uint8_t* blocks = static_cast<const uint8_t*>(source);
  const int32_t blocksX = (width + 3) / 4;
  const int32_t blocksY = (height + 3) / 4;
  uint8_t tile[kBlockSide * kBlockSide * 4];
  for (int32_t by = 0; by < blocksY; ++by) {
    for (int32_t bx = 0; bx < blocksX; ++bx) {
      DecodeBlock(blocks + (size_t(by) * blocksX + bx) * kBlockBytes, tile);
      // Only the part of the tile inside the image is copied out.
      const int32_t columns = std::min(kBlockSide, width - bx * kBlockSide);
      const int32_t rows = std::min(kBlockSide, height - by * kBlockSide);
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = destination + ((size_t(by) * kBlockSide + y) * width + size_t(bx) * kBlockSide) * 4;
        std::copy_n(tile + y * kBlockSide * 4, columns * 4, row);
      }
    }
  }
  return true;
}

}  // namespace kovo::video
