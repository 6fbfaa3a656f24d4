#include "engine/video/pvrtc.h"

#include <algorithm>
#include <vector>

namespace kovo::video {
namespace {

constexpr int32_t kWordHeight = 4;
constexpr int32_t kMinWords = 2;

struct Color {
  int32_t r, g, b, a;  // 5-bit colours, 4-bit alpha
};

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Colour A: bits 0-15 of the colour data (bit 0 is the modulation mode).
Color GetColorA(uint32_t data) {
  if (data & 0x8000) {
    const int32_t b = static_cast<int32_t>((data & 0x1E) | ((data & 0x1E) >> 4));
    return {static_cast<int32_t>((data & 0x7C00) >> 10), static_cast<int32_t>((data & 0x3E0) >> 5), b, 0xF};
  }
  return {static_cast<int32_t>(((data & 0xF00) >> 7) | ((data & 0xF00) >> 11)),
          static_cast<int32_t>(((data & 0xF0) >> 3) | ((data & 0xF0) >> 7)),
          static_cast<int32_t>(((data & 0xE) << 1) | ((data & 0xE) >> 2)),
          static_cast<int32_t>((data & 0x7000) >> 11)};
}

// Colour B: bits 16-31 of the colour data.
Color GetColorB(uint32_t data) {
  if (data & 0x80000000u) {
    return {static_cast<int32_t>((data & 0x7C000000) >> 26), static_cast<int32_t>((data & 0x3E00000) >> 21),
            static_cast<int32_t>((data & 0x1F0000) >> 16), 0xF};
  }
  return {static_cast<int32_t>(((data & 0xF000000) >> 23) | ((data & 0xF000000) >> 27)),
          static_cast<int32_t>(((data & 0xF00000) >> 19) | ((data & 0xF00000) >> 23)),
          static_cast<int32_t>(((data & 0xF0000) >> 15) | ((data & 0xF0000) >> 19)),
          static_cast<int32_t>((data & 0x70000000) >> 27)};
}

uint32_t BitsFor(uint32_t count) {
  uint32_t bits = 0;
  while ((1u << bits) < count) ++bits;
  return bits;
}

// Index of word (x, y) in twiddled order: the coordinate bits interleaved (y in the lower bit of
// each pair) as far as the smaller count needs, then the rest of the larger coordinate.
uint32_t TwiddleIndex(uint32_t x, uint32_t y, uint32_t wordsX, uint32_t wordsY) {
  const uint32_t shared = BitsFor(std::min(wordsX, wordsY));
  uint32_t index = 0;
  for (uint32_t bit = 0; bit < shared; ++bit) {
    index |= ((y >> bit) & 1) << (2 * bit);
    index |= ((x >> bit) & 1) << (2 * bit + 1);
  }
  const uint32_t rest = (wordsX > wordsY ? x : y) >> shared;
  return index | (rest << (2 * shared));
}

struct Decoder {
  bool twoBit;
  int32_t wordWidth;
  int32_t wordsX, wordsY;
  int32_t width, height;  // padded: wordsX * wordWidth by wordsY * 4
  const uint8_t* words;
  std::vector<uint8_t> modes;  // per pixel: 0 stored, 1 four neighbours, 2 left-right, 3 up-down
  std::vector<int8_t> weights;  // per pixel modulation weight 0..8; punch-through is stored as -4

  void ReadWord(int32_t x, int32_t y, uint32_t* modulation, uint32_t* colors) const {
    const uint32_t index = TwiddleIndex(uint32_t(x), uint32_t(y), uint32_t(wordsX), uint32_t(wordsY));
    if (index >= uint32_t(wordsX) * uint32_t(wordsY)) {  // only for sides that are not powers of two
      *modulation = *colors = 0;
      return;
    }
    *modulation = Read32(words + size_t(index) * 8);
    *colors = Read32(words + size_t(index) * 8 + 4);
  }

  void UnpackModulation(int32_t wx, int32_t wy) {
    uint32_t bits, colors;
    ReadWord(wx, wy, &bits, &colors);
    const bool mode = (colors & 1) != 0;
    static constexpr int8_t kValues[4] = {0, 3, 5, 8};
    for (int32_t y = 0; y < kWordHeight; ++y) {
      for (int32_t x = 0; x < wordWidth; ++x) {
        const size_t pixel = size_t(wy * kWordHeight + y) * width + size_t(wx * wordWidth + x);
        modes[pixel] = 0;
        if (!twoBit) {
          const uint32_t value = (bits >> (2 * (y * 4 + x))) & 3;
          static constexpr int8_t kPunchThrough[4] = {0, 4, -4, 8};
          weights[pixel] = mode ? kPunchThrough[value] : kValues[value];
        } else if (!mode) {
          weights[pixel] = ((bits >> (y * 8 + x)) & 1) ? 8 : 0;
        }
      }
    }
    if (!twoBit || !mode) return;

    // Two-bit interpolated mode: 2-bit values for the pixels where x + y is even; bit 0 and bit
    // 20 choose how the others are filled and are replaced by their neighbours' bits.
    uint8_t fill = 1;
    if (bits & 1) {
      fill = (bits & (1u << 20)) ? 3 : 2;
      if (bits & (1u << 21)) bits |= 1u << 20;
      else bits &= ~(1u << 20);
    }
    if (bits & 2) bits |= 1;
    else bits &= ~1u;
    for (int32_t y = 0; y < kWordHeight; ++y) {
      for (int32_t x = 0; x < wordWidth; ++x) {
        const size_t pixel = size_t(wy * kWordHeight + y) * width + size_t(wx * wordWidth + x);
        if (((x ^ y) & 1) == 0) {
          weights[pixel] = kValues[bits & 3];
          bits >>= 2;
        } else {
          modes[pixel] = fill;
        }
      }
    }
  }

  int32_t WeightAt(int32_t x, int32_t y) const {
    x = (x + width) % width;
    y = (y + height) % height;
    return weights[size_t(y) * width + x];
  }

  // Fills the pixels of the two-bit interpolated mode from their stored neighbours.
  void FillInterpolated() {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t pixel = size_t(y) * width + x;
        switch (modes[pixel]) {
          case 1:
            weights[pixel] = static_cast<int8_t>(
                (WeightAt(x, y - 1) + WeightAt(x, y + 1) + WeightAt(x - 1, y) + WeightAt(x + 1, y) + 2) / 4);
            break;
          case 2: weights[pixel] = static_cast<int8_t>((WeightAt(x - 1, y) + WeightAt(x + 1, y) + 1) / 2); break;
          case 3: weights[pixel] = static_cast<int8_t>((WeightAt(x, y - 1) + WeightAt(x, y + 1) + 1) / 2); break;
          default: break;
        }
      }
    }
  }

  // Interpolates the colours of the four words around the pixel, weights summing to
  // wordWidth * 4, and widens the result to 8 bits.
  void InterpolateColors(int32_t x, int32_t y, int32_t a[4], int32_t b[4]) const {
    const int32_t halfX = wordWidth / 2, halfY = kWordHeight / 2;
    const int32_t x0 = (x - halfX + width) / wordWidth - width / wordWidth;  // floor division
    const int32_t y0 = (y - halfY + height) / kWordHeight - height / kWordHeight;
    const int32_t fx = x - (x0 * wordWidth + halfX), fy = y - (y0 * kWordHeight + halfY);
    int32_t sumA[4] = {0, 0, 0, 0}, sumB[4] = {0, 0, 0, 0};
    for (int32_t corner = 0; corner < 4; ++corner) {
      const int32_t dx = corner & 1, dy = corner >> 1;
      const int32_t weight = (dx ? fx : wordWidth - fx) * (dy ? fy : kWordHeight - fy);
      uint32_t modulation, colors;
      ReadWord((x0 + dx + wordsX) % wordsX, (y0 + dy + wordsY) % wordsY, &modulation, &colors);
      const Color ca = GetColorA(colors), cb = GetColorB(colors);
      sumA[0] += weight * ca.r, sumA[1] += weight * ca.g, sumA[2] += weight * ca.b, sumA[3] += weight * ca.a;
      sumB[0] += weight * cb.r, sumB[1] += weight * cb.g, sumB[2] += weight * cb.b, sumB[3] += weight * cb.a;
    }
    // Total weight 32 (2-bit) or 16 (4-bit): 5-bit colours and 4-bit alpha become 8 bits.
    for (int i = 0; i < 4; ++i) {
      if (twoBit) {
        a[i] = i < 3 ? (sumA[i] >> 7) + (sumA[i] >> 2) : (sumA[i] >> 5) + (sumA[i] >> 1);
        b[i] = i < 3 ? (sumB[i] >> 7) + (sumB[i] >> 2) : (sumB[i] >> 5) + (sumB[i] >> 1);
      } else {
        a[i] = i < 3 ? (sumA[i] >> 6) + (sumA[i] >> 1) : (sumA[i] >> 4) + sumA[i];
        b[i] = i < 3 ? (sumB[i] >> 6) + (sumB[i] >> 1) : (sumB[i] >> 4) + sumB[i];
      }
    }
  }

  void Decode(uint8_t* out) {
    modes.assign(size_t(width) * height, 0);
    weights.assign(size_t(width) * height, 0);
    for (int32_t wy = 0; wy < wordsY; ++wy)
      for (int32_t wx = 0; wx < wordsX; ++wx) UnpackModulation(wx, wy);
    if (twoBit) FillInterpolated();
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        int32_t a[4], b[4];
        InterpolateColors(x, y, a, b);
        int32_t weight = weights[size_t(y) * width + x];
        const bool punchThrough = weight < 0;
        if (punchThrough) weight = -weight;
        uint8_t* pixel = out + (size_t(y) * width + x) * 4;
        for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>((a[i] * (8 - weight) + b[i] * weight) / 8);
        if (punchThrough) pixel[3] = 0;
      }
    }
  }
};

}  // namespace

uint64_t GetPVRTCByteSize(bool twoBitMode, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t wordWidth = twoBitMode ? 8 : 4;
  const uint64_t wordsX = std::max<uint64_t>((uint64_t(width) + wordWidth - 1) / wordWidth, kMinWords);
  const uint64_t wordsY = std::max<uint64_t>((uint64_t(height) + kWordHeight - 1) / kWordHeight, kMinWords);
  return wordsX * wordsY * 8;
}

bool DecompressPVRTC(const void* source, size_t sourceSize, bool twoBitMode, int32_t width, int32_t height,
                     uint8_t* destination) {
  if (!source || !destination || width <= 0 || height <= 0) return false;
  if (sourceSize < GetPVRTCByteSize(twoBitMode, width, height)) return false;
  Decoder decoder;
  decoder.twoBit = twoBitMode;
  decoder.wordWidth = twoBitMode ? 8 : 4;
  decoder.wordsX = std::max<int32_t>((width + decoder.wordWidth - 1) / decoder.wordWidth, kMinWords);
  decoder.wordsY = std::max<int32_t>((height + kWordHeight - 1) / kWordHeight, kMinWords);
  decoder.width = decoder.wordsX * decoder.wordWidth;
  decoder.height = decoder.wordsY * kWordHeight;
  decoder.words = static_cast<const uint8_t*>(source);
  if (decoder.width == width && decoder.height == height) {
    decoder.Decode(destination);
    return true;
  }
  // Smaller (or not whole-word) images are decoded at the padded size and their top-left part
  // copied out.
  std::vector<uint8_t> padded(size_t(decoder.width) * decoder.height * 4);
  decoder.Decode(padded.data());
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(padded.data() + size_t(y) * decoder.width * 4, size_t(width) * 4, destination + size_t(y) * width * 4);
  return true;
}

}  // namespace kovo::video
