// Fuzz target of bitmap-font descriptors (XML): any text loads a glyph and kerning table or is
// refused, without crashing, leaking or hanging.

#include "engine/text/fuzz/font_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::text::FontDesc desc;
  desc.kind = kovo::text::kFontBitmap;
  desc.name = "fuzz.fnt";
  kovo::fuzz::LoadAndQueryFont(desc, data, size);
  return 0;
}
