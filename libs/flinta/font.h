#pragma once

// A font definition as the player keeps it: the name and the style flags. The outlines a movie
// embeds are never drawn; every glyph comes from the device font the name resolves to (a ".fnt"
// bitmap font first, then a FreeType face), looked up once and kept through weak references
// until the name or style changes or the providers are cleared.

#include <cstdint>

#include "libs/flinta/character_def.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/hash.h"

namespace flinta {

class MovieDefinitionSub;
class PlayerContext;
class Stream;

class Font : public CharacterDef {
 public:
  struct kerning_pair {
    uint16_t first = 0;
    uint16_t second = 0;
    bool operator==(const kerning_pair& other) const = default;
  };

  // A font made by code: "Times New Roman", ANSI.
  explicit Font(Player* player);

  bool is(int classId) const override;

  // DefineFont, DefineFont2 and DefineFont3 bodies (after the id).
  void read(Stream* in, int tagType, MovieDefinitionSub* movie);
  // DefineFontInfo and DefineFontInfo2 bodies (after the font id).
  void readFontInfo(Stream* in, int tagType);
  // DefineFontAlignZones body (after the font id).
  void readAlignZones(Stream* in);

  const String& getName() const { return name_; }
  void setName(const String& name);
  void copyFrom(const Font& other);
  bool isBold() const { return bold_ != 0; }
  bool isItalic() const { return italic_ != 0; }
  void setBold(bool bold);
  void setItalic(bool italic);
  bool isWideCodes() const { return wideCodes_ != 0; }
  bool isUnicode() const { return unicode_ != 0; }
  bool isAnsi() const { return ansi_ != 0; }
  bool isShiftJis() const { return shiftJis_ != 0; }
  int csmTableHint() const { return csmTableHint_; }

  // Finds the device font once (kept until the name or style changes).
  void resolveDeviceFont();
  face_entity* face() const { return face_.get(); }
  bitmap_font_entity* bitmapFont() const { return bitmapFont_.get(); }
  bool hasDeviceFont() const { return face_ || bitmapFont_; }

  // The face's glyph index of a code, else the code itself.
  int getGlyphIndex(int code);
  // Advance, bounds and texture of a glyph at a pixel size; false when there is none.
  bool getGlyph(Glyph* out, int code, bool codeIsIndex, float size, int cacheIndex);
  // Ascender - descender of the face in its units, the line height of a bitmap font, else 0.
  float getFontHeight();
  // The face's units per em, 1024 for a bitmap font, else 1.
  float getUnitsPerEm();
  // The face's ascender in its units (the line height of a bitmap font), else 0.
  float getAscender();

  // The code table (a DefineFontInfo's codes, code -> glyph index); empty after a font tag.
  int codeTableSize() const { return codeTable_.size(); }
  bool lookupCode(int code, int* glyphIndex) const;
  float ascent() const { return ascent_; }
  // The character code of one of the movie's glyph numbers (static text stores glyph numbers);
  // the number itself when the font tag gave no code for it.
  int codeOfGlyph(int glyphNumber) const;

 private:
  void forgetDeviceFont();
  void dropLoadedTables();
  PlayerContext* context() const;

  MovieDefinitionSub* movie_ = nullptr;
  String name_;
  uint8_t unicode_ = 0;
  uint8_t shiftJis_ = 0;
  uint8_t ansi_ = 0;
  uint8_t italic_ = 0;
  uint8_t bold_ = 0;
  uint8_t wideCodes_ = 0;
  weak_ptr<face_entity> face_;
  weak_ptr<bitmap_font_entity> bitmapFont_;
  hash<uint16_t, uint16_t> codeTable_;
  // Glyph number -> character code, kept after the tables are dropped.
  array<uint16_t> glyphCodes_;
  float ascent_ = 0;
  float descent_ = 0;
  float leading_ = 0;
  array<float> advances_;
  hash<kerning_pair, float> kerning_;
  uint8_t csmTableHint_ = 0;
};

}  // namespace flinta
