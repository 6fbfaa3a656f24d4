/*
 * Turns a movie's font tags into a name, style flags and character codes, and draws the text with
 * a bitmap font or a device face found by that name and style. The loaders at the end create a
 * font under its id or look one up to amend it, so a font's own tag has to come before the tags
 * that add to it. The drawing and metric methods first call resolveDeviceFont, which keeps its
 * choice until forgetDeviceFont clears it; code that changes the name, bold or italic has to clear
 * it, or the old face stays in use.
 */
#include "libs/flinta/font.h"

#include <cstring>

#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {

namespace {

// Producers count a terminating NUL in the name's length; the name ends at the first NUL, so
// that it equals the same name given by a text format, an HTML face or DefineFontName.
String cutAtNul(const String& text) {
  // The search is bounded by the stored length: a 6-byte "Arial" with its NUL becomes the 5-byte
  // name, and text without a NUL comes back unchanged.
  const char* data = text.c_str();
  const void* nul = std::memchr(data, 0, static_cast<size_t>(text.length()));
  if (!nul) return text;
  return String(data, static_cast<int>(static_cast<const char*>(nul) - data));
}

void readLengthPrefixedName(Stream* in, String* out) {
  String raw;
  in->readStringWithLength(&raw);
  *out = cutAtNul(raw);
}

}  // namespace

Font::Font(Player* player) : CharacterDef(player), name_("Times New Roman"), ansi_(1) {}

bool Font::is(int classId) const { return classId == kClassFont || CharacterDef::is(classId); }

// A font without a player falls back to the context that playerContext gives, which may still be
// null, so the callers test it.
PlayerContext* Font::context() const {
  Player* player = getPlayer();
  return player ? player->getContext() : playerContext();
}

void Font::forgetDeviceFont() {
  face_ = nullptr;
  bitmapFont_ = nullptr;
}

void Font::setName(const String& name) {
  name_ = cutAtNul(name);
  forgetDeviceFont();
}

void Font::setBold(bool bold) {
  // An unchanged style keeps the resolved font and saves another lookup.
  if (bold_ == bold) return;
  bold_ = bold;
  forgetDeviceFont();
}

void Font::setItalic(bool italic) {
  if (italic_ == italic) return;
  italic_ = italic;
  forgetDeviceFont();
}

// Takes the name, flags and metrics but neither the code tables nor the resolved font, so the copy
// looks up its own face on next use.
void Font::copyFrom(const Font& other) {
  name_ = other.name_;
  unicode_ = other.unicode_;
  shiftJis_ = other.shiftJis_;
  ansi_ = other.ansi_;
  italic_ = other.italic_;
  bold_ = other.bold_;
  wideCodes_ = other.wideCodes_;
  ascent_ = other.ascent_;
  descent_ = other.descent_;
  leading_ = other.leading_;
  csmTableHint_ = other.csmTableHint_;
  forgetDeviceFont();
}

// glyphCodes_ is not among the tables emptied here, so codeOfGlyph still answers after read has
// dropped the rest.
void Font::dropLoadedTables() {
  codeTable_.clear();
  advances_.clear();
  kerning_.clear();
  ascent_ = descent_ = leading_ = 0;
}

void Font::read(Stream* in, int tagType, MovieDefinitionSub* movie) {
  movie_ = movie;
  const int end = in->getTagEndPosition();
  if (tagType == kTagDefineFont) {
    // The glyph outlines are never drawn: the offset table is passed over with them.
    dropLoadedTables();
    return;
  }
  const bool hasLayout = in->readBool();
  shiftJis_ = in->readBool();
  unicode_ = in->readBool();
  ansi_ = in->readBool();
  const bool wideOffsets = in->readBool();
  wideCodes_ = in->readBool();
  italic_ = in->readBool();
  bold_ = in->readBool();
  in->readU8();  // language
  readLengthPrefixedName(in, &name_);
  const int glyphCount = in->readU16();
  // Both the jump over the glyph offsets and the code table's offset count from this position.
  // With 10 glyphs and wide offsets, the code table's offset is read at tableStart + 40, with
  // narrow ones at tableStart + 20.
  const int tableStart = in->getPosition();
  // The code table's offset follows the glyph offsets.
  in->setPosition(tableStart + glyphCount * (wideOffsets ? 4 : 2));
  const int64_t codeTableOffset = wideOffsets ? in->readU32() : in->readU16();
  // Without glyphs there is no code table to jump to, and reading goes on right after the offset.
  if (glyphCount > 0) {
    const int64_t codeTable = tableStart + codeTableOffset;
    if (codeTable >= end) return;
    in->setPosition(static_cast<int>(codeTable));
  }
  glyphCodes_.clear();
  // The tag's end bounds the loop as well, so a glyph count larger than the data leaves fewer
  // codes than it claims.
  for (int i = 0; i < glyphCount && in->getPosition() < end; ++i) {
    const uint16_t code = wideCodes_ ? in->readU16() : in->readU8();
    codeTable_.set(code, static_cast<uint16_t>(i));
    glyphCodes_.push_back(code);
  }
  if (hasLayout) {
    ascent_ = in->readS16();
    descent_ = in->readS16();
    leading_ = in->readS16();
    for (int i = 0; i < glyphCount && in->getPosition() < end; ++i) advances_.push_back(in->readS16());
    for (int i = 0; i < glyphCount && in->getPosition() < end; ++i) {
      Rect dropped;
      in->readRect(&dropped);
    }
    const int kerningCount = in->readU16();
    for (int i = 0; i < kerningCount && in->getPosition() < end; ++i) {
      kerning_pair pair;
      pair.first = wideCodes_ ? in->readU16() : in->readU8();
      pair.second = wideCodes_ ? in->readU16() : in->readU8();
      kerning_.set(pair, in->readS16());
    }
  }
  // Only the name and the flags are kept: every glyph is drawn from the device font.
  dropLoadedTables();
  forgetDeviceFont();
}

void Font::readFontInfo(Stream* in, int tagType) {
  readLengthPrefixedName(in, &name_);
  const uint8_t flags = in->readU8();
  // Flags of 0x05, for example, mean italic with 16-bit codes.
  unicode_ = (flags >> 5) & 1;
  shiftJis_ = (flags >> 4) & 1;
  ansi_ = (flags >> 3) & 1;
  italic_ = (flags >> 2) & 1;
  bold_ = (flags >> 1) & 1;
  wideCodes_ = flags & 1;
  if (tagType == kTagDefineFontInfo2) in->readU8();  // language
  const int end = in->getTagEndPosition();
  codeTable_.clear();
  glyphCodes_.clear();
  // The tag gives no count of codes, so they are read while a whole one still fits: 7 bytes left
  // hold 3 wide codes, and the odd byte is ignored.
  for (int glyph = 0; in->getPosition() + (wideCodes_ ? 2 : 1) <= end; ++glyph) {
    const uint16_t code = wideCodes_ ? in->readU16() : in->readU8();
    codeTable_.set(code, static_cast<uint16_t>(glyph));
    if (!glyphCodes_.push_back(code)) break;
  }
  // The name and style were written directly, not through the setters, so the resolved font has to
  // be cleared here.
  forgetDeviceFont();
}

void Font::readAlignZones(Stream* in) {
  csmTableHint_ = static_cast<uint8_t>(in->readUInt(2));
  in->readUInt(6);
  // The zones themselves are not used: what follows is passed over with the tag.
}

bool Font::lookupCode(int code, int* glyphIndex) const {
  uint16_t index = 0;
  // The range test comes before the cast, since 0x10041 cut to 16 bits would be found as 0x41. On
  // failure glyphIndex is left as it was.
  if (code < 0 || code > 0xFFFF || !codeTable_.get(static_cast<uint16_t>(code), &index)) return false;
  *glyphIndex = index;
  return true;
}

int Font::codeOfGlyph(int glyphNumber) const {
  // A number outside the table is returned unchanged, so a font without codes treats glyph numbers
  // as character codes.
  if (glyphNumber < 0 || glyphNumber >= glyphCodes_.size()) return glyphNumber;
  return glyphCodes_[glyphNumber];
}

void Font::resolveDeviceFont() {
  // At most one of the two is set, and a bitmap font wins over a face. When neither is found
  // nothing is remembered, so the next call searches again.
  if (face_ || bitmapFont_) return;
  PlayerContext* ctx = context();
  if (!ctx) return;
  if (ctx->bitmapFonts) {
    if (bitmap_font_entity* font = ctx->bitmapFonts->getBitmapFont(name_, bold_, italic_)) {
      bitmapFont_ = font;
      return;
    }
  }
  if (ctx->deviceGlyphProvider) face_ = ctx->deviceGlyphProvider->getFaceEntity(name_, bold_, italic_);
}

int Font::getGlyphIndex(int code) {
  resolveDeviceFont();
  PlayerContext* ctx = context();
  if (face_ && ctx && ctx->deviceGlyphProvider) return ctx->deviceGlyphProvider->glyphIndexOf(face_.get(), code);
  // Without a face the code itself serves as the index, which is also how getGlyph addresses
  // bitmap fonts.
  return code;
}

bool Font::getGlyph(Glyph* out, int code, bool codeIsIndex, float size, int cacheIndex) {
  resolveDeviceFont();
  PlayerContext* ctx = context();
  // The size is cut to whole pixels: 12.9 draws at 12, and 0.9 becomes 0 and is refused with out
  // untouched.
  const int pixels = static_cast<int>(size);
  if (!ctx || pixels < 1) return false;
  BitmapInfo* bitmap = nullptr;
  if (bitmapFont_ && ctx->bitmapFonts) {
    // Bitmap fonts go by character code alone, so codeIsIndex and cacheIndex have no effect on
    // this path.
    bitmap = ctx->bitmapFonts->getCharImage(bitmapFont_.get(), code, pixels, out->bounds, &out->advance);
    out->index = code;
  } else if (face_ && ctx->deviceGlyphProvider) {
    const int index = codeIsIndex ? code : getGlyphIndex(code);
    bitmap = ctx->deviceGlyphProvider->getCharImage(index, face_.get(), pixels, out->bounds, &out->advance, cacheIndex);
    out->index = index;
  }
  // With no font resolved this stores null, so out does not keep a bitmap from an earlier call.
  out->bitmap = bitmap;
  return bitmap != nullptr;
}

float Font::getFontHeight() {
  resolveDeviceFont();
  if (bitmapFont_) return bitmapFont_->lineHeight();
  PlayerContext* ctx = context();
  if (face_ && ctx && ctx->deviceGlyphProvider) return ctx->deviceGlyphProvider->fontHeight(face_.get());
  return 0;
}

float Font::getUnitsPerEm() {
  resolveDeviceFont();
  // The same 1024 units to the em in which fnt_font_entity scales its advances.
  if (bitmapFont_) return 1024;
  PlayerContext* ctx = context();
  if (face_ && ctx && ctx->deviceGlyphProvider) return ctx->deviceGlyphProvider->unitsPerEm(face_.get());
  // The fallback is 1, not the 0 of the height and ascender, so dividing by it stays defined.
  return 1;
}

float Font::getAscender() {
  resolveDeviceFont();
  // For a bitmap font the ascender equals the font height, which leaves no part of the line for a
  // descender.
  if (bitmapFont_) return bitmapFont_->lineHeight();
  PlayerContext* ctx = context();
  if (face_ && ctx && ctx->deviceGlyphProvider) return ctx->deviceGlyphProvider->ascender(face_.get());
  return 0;
}

void defineFontLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  smart_ptr<Font> font = new Font(definition->getPlayer());
  font->read(stream, tagType, definition);
  // The local reference ends with this function, so the font lives on only if the definition takes
  // its own.
  definition->addFont(id, font.get());
}

void defineFontInfoLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  CharacterDef* found = definition->getFont(id);
  // getFont returns the base type, so the class is checked before the downcast.
  if (!found || !found->is(kClassFont)) {
    logError("define_font_info_loader: can't find font w/ id %d\n", id);
    return;
  }
  static_cast<Font*>(found)->readFontInfo(stream, tagType);
}

void defineFontAlignZonesLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  CharacterDef* found = definition->getFont(id);
  if (!found || !found->is(kClassFont)) {
    logError("define_font_alignzones: can't find font w/ id %d\n", id);
    return;
  }
  static_cast<Font*>(found)->readAlignZones(stream);
}

void defineFontNameLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  String name;
  stream->readString(&name);
  String copyright;
  stream->readString(&copyright);
  CharacterDef* found = definition->getFont(id);
  // An unknown id is passed over without a log line, unlike in the two loaders above. setName also
  // clears the resolved font, so the new name takes effect at the next glyph.
  if (found && found->is(kClassFont)) static_cast<Font*>(found)->setName(name);
}

}  // namespace flinta
