#pragma once

// Bitmap fonts from ".fnt" files (integers big-endian): 12 bytes not read, the glyph count n,
// the cell width W and height H, the baseline, the em size, an advance adjustment, the first
// character code, then n + 1 glyph data offsets from the file start (glyph k spans offset k to
// offset k + 1; equal offsets mean no glyph). A glyph's data is a 16-bit left edge, a 16-bit
// advance and W x H RGBA pixels, run-length coded: a control byte c gives (c & 0x7F) + 1 pixels,
// one pixel repeated when bit 7 is set, else that many pixels as they come.
//
// The whole file is checked when it is opened: the count against the file's size, every span
// inside the file and in increasing order, sides of 1 to 1024 pixels.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/glyph_provider.h"

namespace flinta {

class fnt_font_entity : public bitmap_font_entity {
 public:
  static constexpr int kHeaderBytes = 40;
  static constexpr int kMaxSide = 1024;
  // Advances (glyph units) are held within this.
  static constexpr double kMaxAdvance = 1 << 30;

  explicit fnt_font_entity(const String& fileName) : bitmap_font_entity(fileName) {}

  // Reads the file through the player's file object; false (logged) when it cannot be read or
  // is not a valid font.
  bool open();
  // The same over bytes in memory (copied).
  bool openBytes(const uint8_t* bytes, int64_t size);

  bool getGlyph(array<uint32_t>* pixels, int code, float size, BitmapGlyphMetrics* metrics) override;

  int glyphCount() const { return count_; }
  int cellWidth() const { return width_; }
  int cellHeight() const { return height_; }

 private:
  bool parse();
  uint32_t offsetOf(int index) const;

  array<uint8_t> bytes_;
  int count_ = 0;
  int width_ = 0;
  int height_ = 0;
  int baseline_ = 0;
  int adjustment_ = 0;
  uint32_t firstCode_ = 0;
};

}  // namespace flinta
