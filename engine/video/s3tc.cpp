/*
 * Unpacks S3TC compressed images into rows of 8-bit RGBA pixels. DecompressS3tc checks the input
 * size, then decodes each 4 by 4 block into a small tile and copies the part inside the image. For
 * formats other than DXT1 the colour half is decoded first and an alpha decoder then overwrites
 * the tile's alpha.
 */
#include "engine/video/s3tc.h"

#include <algorithm>

namespace kovo::video {
namespace {

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

void Expand565(uint32_t c, int rgb[3]) {
  const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  // Repeating the high bits in the low ones stretches the range fully: 31 gives 248 | 7 = 255, and
  // 0 stays 0.
  rgb[0] = static_cast<int>((r << 3) | (r >> 2));
  rgb[1] = static_cast<int>((g << 2) | (g >> 4));
  rgb[2] = static_cast<int>((b << 3) | (b >> 2));
}

// The colour half of a block: four colours and 2-bit indices. DXT1 uses the three-colour mode
// with transparent black when the first colour is not above the second.
void DecodeColors(const uint8_t* block, bool dxt1, uint8_t tile[64]) {
  const uint32_t c0 = Read16(block), c1 = Read16(block + 2);
  int colors[4][4];
  Expand565(c0, colors[0]);
  Expand565(c1, colors[1]);
  colors[0][3] = colors[1][3] = 255;
  const bool fourColors = !dxt1 || c0 > c1;
  for (int i = 0; i < 3; ++i) {
    if (fourColors) {
      // With end values 255 and 0 the two steps between are 170 and 85.
      colors[2][i] = (2 * colors[0][i] + colors[1][i]) / 3;
      colors[3][i] = (colors[0][i] + 2 * colors[1][i]) / 3;
    } else {
      colors[2][i] = (colors[0][i] + colors[1][i]) / 2;
      colors[3][i] = 0;
    }
  }
  colors[2][3] = 255;
  colors[3][3] = fourColors ? 255 : 0;
  for (int p = 0; p < 16; ++p) {
    // One byte holds a row, leftmost pixel in the low bits: pixel 6 is read from byte 5, shifted
    // by 4.
    const uint32_t index = (block[4 + p / 4] >> ((p % 4) * 2)) & 3;
    for (int i = 0; i < 4; ++i) tile[p * 4 + i] = static_cast<uint8_t>(colors[index][i]);
  }
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t tile[64]) {
  for (int p = 0; p < 16; ++p) {
    const uint32_t a = (block[p / 2] >> ((p % 2) * 4)) & 0xF;
    // Times 17 maps 0 to 15 onto 0 to 255, so 8 gives 136.
    tile[p * 4 + 3] = static_cast<uint8_t>(a * 17);
  }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t tile[64]) {
  const int a0 = block[0], a1 = block[1];
  int alphas[8] = {a0, a1};
  if (a0 > a1) {
    // Six steps lie between the ends: 210 and 0 give 180 for the first one.
    for (int i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  uint64_t bits = 0;
  // Three-bit indices cross byte borders, so all 48 bits are joined before they are split.
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int p = 0; p < 16; ++p) tile[p * 4 + 3] = static_cast<uint8_t>(alphas[(bits >> (3 * p)) & 7]);
}

}  // namespace

uint64_t GetS3tcByteSize(S3tcFormat format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Widening before the addition prevents overflow, and partial blocks count whole: 5 by 5 pixels
  // take 4 blocks, 32 bytes in DXT1.
  const uint64_t blocks = ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4);
  return blocks * (format == S3tcFormat::DXT1 ? 8 : 16);
}

bool DecompressS3tc(S3tcFormat format, const void* source, size_t sourceSize, int32_t width, int32_t height,
                    uint8_t* destination) {
  // The destination must hold width * height * 4 bytes; its size is not passed in. Nothing is
  // written when false is returned.
  if (!source || !destination || width <= 0 || height <= 0) return false;
  if (sourceSize < GetS3tcByteSize(format, width, height)) return false;
  const uint8_t* data = static_cast<const uint8_t*>(source);
  const size_t blockBytes = format == S3tcFormat::DXT1 ? 8 : 16;
  const int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
  uint8_t tile[64];
  for (int32_t by = 0; by < blocksY; ++by) {
    for (int32_t bx = 0; bx < blocksX; ++bx) {
      const uint8_t* block = data + (size_t(by) * blocksX + bx) * blockBytes;
      if (format == S3tcFormat::DXT1) {
        DecodeColors(block, true, tile);
      } else {
        DecodeColors(block + 8, false, tile);
        if (format == S3tcFormat::DXT3) DecodeExplicitAlpha(block, tile);
        else DecodeInterpolatedAlpha(block, tile);
      }
      // Crops edge blocks: at width 5 the second block supplies one column.
      const int32_t columns = std::min(4, width - bx * 4), rows = std::min(4, height - by * 4);
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = destination + ((size_t(by) * 4 + y) * width + size_t(bx) * 4) * 4;
        std::copy_n(tile + y * 16, columns * 4, row);
      }
    }
  }
  return true;
}

}  // namespace kovo::video
