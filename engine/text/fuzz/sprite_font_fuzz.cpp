// Fuzz target of binary sprite fonts: any bytes load a glyph table or are refused, without
// crashing, leaking or hanging.

#include "engine/text/fuzz/font_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::text::FontDesc desc;
  desc.kind = kovo::text::kFontSprite;
  desc.name = "letters_.bsprite";
  desc.codes = kovo::fuzz::SpriteCodes(&desc.codeCount);
  kovo::fuzz::LoadAndQueryFont(desc, data, size);
  return 0;
}
