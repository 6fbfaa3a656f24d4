#pragma once

// Static text (DefineText, DefineText2): a bounds rectangle, a matrix and runs of glyphs, drawn
// through the shared glyph-record routine with the movie's fonts.

#include "libs/flinta/character_def.h"
#include "libs/flinta/text_glyph_record.h"

namespace flinta {

class MovieDefinitionSub;
class Stream;

// The CSMTextSettings of a text definition.
struct CsmTextSettings {
  uint8_t advancedRendering = 0;
  uint8_t gridFit = 0;
  float thickness = 0;
  float sharpness = 0;
};

void readCsmTextSettings(Stream* in, CsmTextSettings* out);

class StaticTextDef : public CharacterDef {
 public:
  // Glyph-index and advance fields wider than this cannot be read: such a text is empty.
  static constexpr int kMaxFieldBits = 32;

  StaticTextDef(Player* player, MovieDefinitionSub* movie);

  // The body after the character id; tagType 11 reads RGB colours, 33 RGBA.
  void read(Stream* in, int tagType);

  void display(Character* instance) override;
  void getBound(Rect* bound) override { *bound = textBounds; }
  bool readCsmSettings(Stream* in) override;

  MovieDefinitionSub* movie() const { return movie_; }

  Rect textBounds;
  Matrix textMatrix;
  array<TextGlyphRecord> records;
  CsmTextSettings csm;

 private:
  MovieDefinitionSub* movie_;
};

}  // namespace flinta
