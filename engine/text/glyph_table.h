#pragma once

// The glyph and kerning tables of a font: entries kept sorted so that lookups are binary searches.

#include <cstdint>
#include <vector>

namespace kovo::text {

// One glyph: where its image lies in its page and how it sits on the line.
struct Glyph {
  uint32_t code = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t xoffset = 0;   // pen position to the image's left edge
  int16_t yoffset = 0;   // line top to the image's top edge
  int16_t xadvance = 0;  // pen advance after the glyph
  uint16_t page = 0;
};

// Pixels added to the pen between two glyphs.
struct KerningPair {
  uint32_t first = 0;
  uint32_t second = 0;
  int16_t amount = 0;
};

// Sorts by code; of entries with the same code only the first in the input is kept.
void SortGlyphs(std::vector<Glyph>* glyphs);
// Sorts by (first, second); of duplicate pairs only the first in the input is kept.
void SortKerning(std::vector<KerningPair>* pairs);
// Binary searches of tables sorted as above; null when absent.
const Glyph* FindGlyph(const std::vector<Glyph>& glyphs, uint32_t code);
const KerningPair* FindKerning(const std::vector<KerningPair>& pairs, uint32_t first, uint32_t second);

}  // namespace kovo::text
