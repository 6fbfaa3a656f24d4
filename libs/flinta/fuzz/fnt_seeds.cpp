// Writes the seed fonts of the ".fnt" fuzz target with the tests' ".fnt" writer.

#include "cmake/fuzz_seeds.h"
#include "libs/flinta/tests/fnt_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace flinta::testing;
  folder.Write("squares.fnt", writeFnt(squareFont(4, 6)));
  FntFont mixed;
  mixed.width = 5;
  mixed.height = 3;
  mixed.adjustment = -1;
  FntGlyph glyph;
  glyph.left = 1;
  glyph.advance = 6;
  for (int i = 0; i < 15; ++i) glyph.pixels.push_back(i < 7 ? fntPixel(255, 0, 0, 255) : fntPixel(uint8_t(i), 2, 3, 4));
  mixed.glyphs.push_back(glyph);
  FntGlyph missing;
  missing.present = false;
  mixed.glyphs.push_back(missing);
  mixed.glyphs.push_back(glyph);
  folder.Write("mixed.fnt", writeFnt(mixed));
}

}  // namespace kovo::fuzz
