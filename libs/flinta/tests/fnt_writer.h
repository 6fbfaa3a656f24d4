#pragma once

// Writes ".fnt" bitmap fonts for tests and fuzz seeds: the 40-byte header (integers big-endian;
// bytes 0..11 hold "FLINTAFNT" and zeros), the n + 1 glyph data offsets, then per glyph a 16-bit
// left edge, a 16-bit advance and the run-length coded RGBA pixels. It writes whatever it is
// told, so tests also make cut files and lying counts and offsets with it.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace flinta::testing {

using FntBytes = std::vector<uint8_t>;

// A pixel as the decoder gives it: red in the lowest byte (R, G, B, A in memory).
constexpr uint32_t fntPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

struct FntGlyph {
  bool present = true;
  uint16_t left = 0;
  uint16_t advance = 0;
  // width x height pixels; run-length coded by the writer unless data is given.
  std::vector<uint32_t> pixels;
  // The glyph's coded pixel bytes as they are, when not empty.
  FntBytes data;
};

struct FntFont {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t baseline = 3;
  uint32_t emSize = 16;
  int32_t adjustment = 0;
  uint32_t firstCode = 'A';
  std::vector<FntGlyph> glyphs;
  // Written instead of the real glyph count when not negative.
  int64_t countOverride = -1;
  // Replaces offset k of the table when set (index, value).
  std::vector<std::pair<int, uint32_t>> offsetOverrides;
};

inline void putBig32(FntBytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}
inline void putBig16(FntBytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

// Run-length packets: runs of two or more equal pixels as repeat packets, the rest as literals.
inline FntBytes fntEncodePixels(const std::vector<uint32_t>& pixels) {
  FntBytes out;
  size_t i = 0;
  while (i < pixels.size()) {
    size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      putBig32(&out, pixels[i]);
      i += run;
      continue;
    }
    size_t literal = 1;
    while (i + literal < pixels.size() && literal < 128 &&
           !(i + literal + 1 < pixels.size() && pixels[i + literal] == pixels[i + literal + 1])) {
      ++literal;
    }
    out.push_back(static_cast<uint8_t>(literal - 1));
    for (size_t k = 0; k < literal; ++k) putBig32(&out, pixels[i + k]);
    i += literal;
  }
  return out;
}

inline FntBytes writeFnt(const FntFont& font) {
  FntBytes out = {'F', 'L', 'I', 'N', 'T', 'A', 'F', 'N', 'T', 0, 0, 0};
  const uint32_t count = static_cast<uint32_t>(font.glyphs.size());
  putBig32(&out, font.countOverride >= 0 ? static_cast<uint32_t>(font.countOverride) : count);
  putBig32(&out, font.width);
  putBig32(&out, font.height);
  putBig32(&out, font.baseline);
  putBig32(&out, font.emSize);
  putBig32(&out, static_cast<uint32_t>(font.adjustment));
  putBig32(&out, font.firstCode);
  std::vector<FntBytes> bodies;
  for (const FntGlyph& glyph : font.glyphs) {
    FntBytes body;
    if (glyph.present) {
      putBig16(&body, glyph.left);
      putBig16(&body, glyph.advance);
      const FntBytes coded = glyph.data.empty() ? fntEncodePixels(glyph.pixels) : glyph.data;
      body.insert(body.end(), coded.begin(), coded.end());
    }
    bodies.push_back(body);
  }
  std::vector<uint32_t> offsets;
  uint32_t at = static_cast<uint32_t>(40 + 4 * (count + 1));
  for (const FntBytes& body : bodies) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(body.size());
  }
  offsets.push_back(at);
  for (const auto& [index, value] : font.offsetOverrides) {
    if (index >= 0 && index < static_cast<int>(offsets.size())) offsets[index] = value;
  }
  for (uint32_t offset : offsets) putBig32(&out, offset);
  for (const FntBytes& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A small font of solid squares: glyph k of the codes from firstCode is filled with colour k.
inline FntFont squareFont(int count, uint32_t side) {
  FntFont font;
  font.width = side;
  font.height = side;
  font.baseline = side - 1;
  for (int k = 0; k < count; ++k) {
    FntGlyph glyph;
    glyph.left = 0;
    glyph.advance = static_cast<uint16_t>(side);
    glyph.pixels.assign(size_t{side} * side, fntPixel(static_cast<uint8_t>(10 * (k + 1)), 20, 30, 255));
    font.glyphs.push_back(glyph);
  }
  return font;
}

}  // namespace flinta::testing
