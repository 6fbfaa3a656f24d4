// Fuzz target: any bytes read as a ".fnt" bitmap font, then every glyph it claims decoded at a few
// sizes: no crash, leak, hang or read outside the file.

#include <cstddef>
#include <cstdint>

#include "libs/flinta/fnt_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  flinta::smart_ptr<flinta::fnt_font_entity> font = new flinta::fnt_font_entity("fuzz.fnt");
  if (!font->openBytes(data, static_cast<int64_t>(size))) return 0;
  flinta::array<uint32_t> pixels;
  flinta::BitmapGlyphMetrics metrics;
  // The first code comes from the file: walk the codes of at most 256 glyphs from the first one.
  const int count = font->glyphCount() < 256 ? font->glyphCount() : 256;
  for (int size : {1, 12, 1000}) {
    for (int i = 0; i < count; ++i) {
      const uint32_t first = data[36] << 24 | data[37] << 16 | data[38] << 8 | data[39];
      font->getGlyph(&pixels, static_cast<int>(first + i), static_cast<float>(size), &metrics);
    }
  }
  return 0;
}
