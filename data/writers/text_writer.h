#pragma once

// Writers of the font and text tags for tests (DefineFont 1 to 3, DefineFontInfo, DefineFontName,
// DefineText 1 and 2, DefineEditText, CSMTextSettings), from the public SWF format, over the SWF bit writer.

#include <string>
#include <vector>

#include "data/writers/swf_writer.h"

namespace flinta::testing {

struct FontTagFields {
  int id = 1;
  bool hasLayout = false;
  bool wideOffsets = true;
  bool wideCodes = true;
  bool italic = false;
  bool bold = false;
  std::string name = "DejaVu Sans";  // written as given, a NUL included
  std::vector<uint16_t> codes = {'A', 'V', 'W'};
  int ascent = 900, descent = 200, leading = 0;
  std::vector<std::pair<uint16_t, uint16_t>> kerning;
};

// A DefineFont2 or DefineFont3 body; each glyph's shape is an empty shape record.
inline Bytes defineFont2Body(const FontTagFields& f) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(f.id));
  w.ub(f.hasLayout, 1).ub(0, 1).ub(0, 1).ub(0, 1).ub(f.wideOffsets, 1).ub(f.wideCodes, 1).ub(f.italic, 1).ub(f.bold, 1);
  w.u8(0);
  w.stringWithLength(f.name);
  const uint32_t count = static_cast<uint32_t>(f.codes.size());
  w.u16(count);
  const uint32_t entry = f.wideOffsets ? 4 : 2;
  const uint32_t shapeBytes = 2;
  for (uint32_t i = 0; i <= count; ++i) {
    const uint32_t offset = entry * (count + 1) + i * shapeBytes;
    f.wideOffsets ? w.u32(offset) : w.u16(offset);
  }
  for (uint32_t i = 0; i < count; ++i) w.u8(0x10).u8(0x00);
  for (uint16_t code : f.codes) f.wideCodes ? w.u16(code) : w.u8(code);
  if (f.hasLayout) {
    w.u16(static_cast<uint32_t>(f.ascent)).u16(static_cast<uint32_t>(f.descent)).u16(static_cast<uint32_t>(f.leading));
    for (uint32_t i = 0; i < count; ++i) w.u16(1024);
    for (uint32_t i = 0; i < count; ++i) w.rect(0, 1024, -900, 200);
    w.u16(static_cast<uint32_t>(f.kerning.size()));
    for (const auto& [a, b] : f.kerning) {
      f.wideCodes ? w.u16(a).u16(b) : w.u8(a).u8(b);
      w.u16(static_cast<uint32_t>(-50) & 0xFFFF);
    }
  }
  return w.bytes();
}

// DefineFont (1): the offset table and empty shapes.
inline Bytes defineFont1Body(int id, int glyphCount) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id));
  for (int i = 0; i < glyphCount; ++i) w.u16(static_cast<uint32_t>(2 * glyphCount + 2 * i));
  for (int i = 0; i < glyphCount; ++i) w.u8(0x10).u8(0x00);
  return w.bytes();
}

// DefineFontInfo (13) or DefineFontInfo2 (62) with codes for glyphs 0, 1, ...
inline Bytes defineFontInfoBody(int id, const std::string& name, uint8_t flags, const std::vector<uint16_t>& codes,
                                bool version2) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).stringWithLength(name).u8(flags);
  if (version2) w.u8(1);
  for (uint16_t code : codes) (flags & 1) ? w.u16(code) : w.u8(code);
  return w.bytes();
}

inline Bytes defineFontNameBody(int id, const std::string& name) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).string(name).string("(c) nobody");
  return w.bytes();
}

// n bits of value; fields wider than 32 bits get zeros in front.
inline void wideBits(SwfBitWriter* w, uint32_t value, int n) {
  if (n > 32) {
    w->ub(0, n - 32);
    n = 32;
  }
  if (n == 32) {
    w->ub(value >> 16, 16).ub(value & 0xFFFF, 16);
  } else {
    w->ub(value, n);
  }
}

struct TextRecordFields {
  int fontId = -1;  // -1: no font in the style part
  bool hasColor = false;
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool hasX = false, hasY = false;
  int x = 0, y = 0;  // twips
  int height = 0;    // twips, written with the font
  std::vector<std::pair<uint32_t, int32_t>> glyphs;  // index, advance in twips
};

// A DefineText (11) or DefineText2 (33) body; the bit counts are given, or 0 for what the values need.
inline Bytes defineTextBody(int id, bool version2, const std::vector<TextRecordFields>& records, int glyphBits = 0,
                            int advanceBits = 0, bool endByte = true) {
  if (glyphBits == 0) glyphBits = 16;
  if (advanceBits == 0) advanceBits = 16;
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).rect(0, 2000, 0, 400).matrix({}).u8(static_cast<uint32_t>(glyphBits)).u8(static_cast<uint32_t>(advanceBits));
  for (const TextRecordFields& r : records) {
    const uint8_t flags = 0x80 | (r.fontId >= 0 ? 0x08 : 0) | (r.hasColor ? 0x04 : 0) | (r.hasY ? 0x02 : 0) | (r.hasX ? 0x01 : 0);
    w.u8(flags);
    if (r.fontId >= 0) w.u16(static_cast<uint32_t>(r.fontId));
    if (r.hasColor) version2 ? w.rgba(r.r, r.g, r.b, r.a) : w.rgb(r.r, r.g, r.b);
    if (r.hasX) w.u16(static_cast<uint32_t>(r.x) & 0xFFFF);
    if (r.hasY) w.u16(static_cast<uint32_t>(r.y) & 0xFFFF);
    if (r.fontId >= 0) w.u16(static_cast<uint32_t>(r.height));
    w.u8(static_cast<uint32_t>(r.glyphs.size()));
    for (const auto& [index, advance] : r.glyphs) {
      wideBits(&w, index, glyphBits);
      wideBits(&w, static_cast<uint32_t>(advance) & (advanceBits >= 32 ? 0xFFFFFFFFu : (1u << advanceBits) - 1), advanceBits);
    }
    w.align();
  }
  if (endByte) w.u8(0);
  return w.bytes();
}

inline Bytes csmTextSettingsBody(int id, int renderer, int gridFit, double thickness, double sharpness) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).ub(static_cast<uint32_t>(renderer), 2).ub(static_cast<uint32_t>(gridFit), 3).ub(0, 3);
  w.fixed(thickness).fixed(sharpness).u8(0);
  return w.bytes();
}

struct EditTextFields {
  int id = 2;
  int xMin = 0, xMax = 4000, yMin = 0, yMax = 800;  // twips
  bool wordWrap = false, multiline = false, password = false, readOnly = true;
  bool autoSize = false, noSelect = false, border = false, html = false, useOutlines = false;
  int fontId = 1;  // -1: no font
  int height = 400;  // twips
  bool hasColor = true;
  uint8_t r = 0, g = 0, b = 0, a = 255;
  int maxLength = -1;  // -1: none written
  bool hasLayout = false;
  int align = 0, leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;  // twips
  std::string variable;
  bool hasText = true;
  std::string text = "WAVE";
};

// A DefineEditText (37) body.
inline Bytes defineEditTextBody(const EditTextFields& f) {
  SwfBitWriter w;
  w.u16(static_cast<uint32_t>(f.id)).rect(f.xMin, f.xMax, f.yMin, f.yMax);
  w.ub(f.hasText, 1).ub(f.wordWrap, 1).ub(f.multiline, 1).ub(f.password, 1).ub(f.readOnly, 1).ub(f.hasColor, 1);
  w.ub(f.maxLength >= 0, 1).ub(f.fontId >= 0, 1).ub(0, 1).ub(f.autoSize, 1).ub(f.hasLayout, 1).ub(f.noSelect, 1);
  w.ub(f.border, 1).ub(0, 1).ub(f.html, 1).ub(f.useOutlines, 1);
  if (f.fontId >= 0) w.u16(static_cast<uint32_t>(f.fontId)).u16(static_cast<uint32_t>(f.height));
  if (f.hasColor) w.rgba(f.r, f.g, f.b, f.a);
  if (f.maxLength >= 0) w.u16(static_cast<uint32_t>(f.maxLength));
  if (f.hasLayout) {
    w.u8(static_cast<uint32_t>(f.align)).u16(static_cast<uint32_t>(f.leftMargin)).u16(static_cast<uint32_t>(f.rightMargin));
    w.u16(static_cast<uint32_t>(f.indent) & 0xFFFF).u16(static_cast<uint32_t>(f.leading) & 0xFFFF);
  }
  w.string(f.variable);
  if (f.hasText) w.string(f.text);
  return w.bytes();
}

}  // namespace flinta::testing
