#pragma once

// What the font fuzz targets share: loading a font of a kind from bytes, with page textures kept in
// memory, then asking it for glyphs, advances and kerning.

#include <cstdint>

#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/tests/text_test_support.h"

namespace kovo::fuzz {

// The frames' character codes of a sprite font: digits, then capital letters.
inline const uint32_t* SpriteCodes(uint32_t* count) {
  static uint32_t codes[36];
  for (uint32_t i = 0; i < 10; ++i) codes[i] = '0' + i;
  for (uint32_t i = 0; i < 26; ++i) codes[10 + i] = 'A' + i;
  *count = 36;
  return codes;
}

inline void LoadAndQueryFont(const text::FontDesc& desc, const uint8_t* data, size_t size) {
  static text::testing::FakeTextureSource* textures = new text::testing::FakeTextureSource();
  textures->requested.clear();
  textures->added.clear();
  auto* stream = new stream::MemoryStream();
  if (size > 0) stream->Write(data, static_cast<uint32_t>(size));
  stream->Seek(0);
  text::Font font(desc);
  if (!font.SetStream(stream) || !font.Load()) return;
  for (const text::Glyph& glyph : font.GetGlyphs()) {
    font.FindGlyph(glyph.code);
    font.IsGlyphReady(font.FindGlyph(glyph.code));
    font.GetAdvance(glyph.code);
  }
  for (const text::KerningPair& pair : font.GetKerningTable()) font.GetKerning(pair.first, pair.second);
  font.GetKerning('A', 'V');
  font.GetMetrics();
}

}  // namespace kovo::fuzz
