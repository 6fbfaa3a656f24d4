/*
 * Reads static text into glyph records that display() later hands to the shared drawing routine. A
 * record's style carries over to the next one, so the reader keeps one running style and copies it
 * into each record before reading its glyphs. Fonts are looked up in the movie during reading to
 * turn glyph indices into character codes. A separate settings tag finds an already registered
 * text by id and fills in its rendering settings.
 */
#include "libs/flinta/static_text.h"

#include <cmath>

#include "libs/flinta/character.h"
#include "libs/flinta/font.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {

namespace {

constexpr uint8_t kHasFont = 0x08;
constexpr uint8_t kHasColor = 0x04;
constexpr uint8_t kHasYOffset = 0x02;
constexpr uint8_t kHasXOffset = 0x01;

}  // namespace

void readCsmTextSettings(Stream* in, CsmTextSettings* out) {
  out->advancedRendering = in->readUInt(2) != 0;
  out->gridFit = static_cast<uint8_t>(in->readUInt(3));
  // The three fields take 2 + 3 + 3 = 8 bits, so the fixed-point values after them start on a byte
  // boundary.
  in->readUInt(3);
  out->thickness = in->readFixed();
  out->sharpness = in->readFixed();
  in->readU8();
}

StaticTextDef::StaticTextDef(Player* player, MovieDefinitionSub* movie) : CharacterDef(player), movie_(movie) {}

bool StaticTextDef::readCsmSettings(Stream* in) {
  readCsmTextSettings(in, &csm);
  return true;
}

void StaticTextDef::read(Stream* in, int tagType) {
  in->readRect(&textBounds);
  in->readMatrix(&textMatrix);
  const int glyphBits = in->readU8();
  const int advanceBits = in->readU8();
  // Returns before any record is read, leaving the bounds and matrix set but no glyphs.
  if (glyphBits > kMaxFieldBits || advanceBits > kMaxFieldBits) return;

  TextGlyphRecord style;
  Font* font = nullptr;
  const int end = in->getTagEndPosition();
  for (;;) {
    if (in->getPosition() >= end) break;
    const uint8_t flags = in->readU8();
    if (flags == 0) break;
    if (flags & kHasFont) {
      style.fontId = in->readU16();
      CharacterDef* found = movie_ ? movie_->getFont(style.fontId) : nullptr;
      // An id that is missing or names something else clears the font, so later glyphs get no
      // codes from the previous one.
      font = found && found->is(kClassFont) ? static_cast<Font*>(found) : nullptr;
    }
    if (flags & kHasColor) {
      if (tagType == kTagDefineText2) {
        in->readRGBA(&style.color);
      } else {
        in->readRGB(&style.color);
        style.color.a = 255;
      }
    }
    // Unlike font, colour and height, offsets do not carry over: without its flag an offset
    // returns to 0.
    style.hasXOffset = (flags & kHasXOffset) != 0;
    style.xOffset = style.hasXOffset ? in->readS16() / 20.0f : 0;
    style.hasYOffset = (flags & kHasYOffset) != 0;
    style.yOffset = style.hasYOffset ? in->readS16() / 20.0f : 0;
    // The height shares the font flag but is stored after the offsets, so it cannot be read
    // together with the font id. A stored 250 gives 12.5 and a nominal size of 13.
    if (flags & kHasFont) {
      style.textHeight = in->readU16() / 20.0f;
      style.nominalSize = static_cast<int32_t>(std::lround(style.textHeight));
    }
    const int glyphCount = in->readU8();
    if (glyphCount == 0) break;
    if (!records.push_back(style)) return;
    // Glyphs are read into the stored copy, so the running style stays free of glyphs.
    TextGlyphRecord& record = records.back();
    record.read(in, glyphCount, glyphBits, advanceBits);
    if (font) {
      for (Glyph& glyph : record.glyphs) glyph.code = static_cast<uint16_t>(font->codeOfGlyph(glyph.index));
    }
  }
}

void StaticTextDef::display(Character* instance) {
  if (!instance || !instance->isVisible()) return;
  displayGlyphRecords(instance, records, movie_, GlyphDrawOptions());
}

void defineTextLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  smart_ptr<StaticTextDef> text = new StaticTextDef(definition->getPlayer(), definition);
  text->read(stream, tagType);
  definition->addCharacter(id, text.get());
}

void csmTextSettingsLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  CharacterDef* found = definition->getCharacterDef(id);
  // An unknown id leaves the settings unread.
  if (found) found->readCsmSettings(stream);
}

}  // namespace flinta
