#pragma once

// Runs of glyphs in one style, as static text stores them and text layout makes them, and the one
// routine that draws them: one textured quad per visible glyph from the glyph atlases, with
// underlines, right-to-left mirroring, per-character transforms and boxes for glyphs that have no
// device font.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ASObject;
class Character;
class Font;
class MovieDefinitionSub;
class RenderCache;
class Stream;

struct TextGlyphRecord {
  enum VerticalAlign { kBaseline = 0, kTop = 1, kBottom = 2, kMiddle = 3 };

  int32_t fontId = -1;
  smart_ptr<Font> font;
  int32_t glyphTextureIndex = 0;
  RGBA color;
  uint8_t underline = 0;
  uint8_t spareStyle = 0;
  float xOffset = 0;
  float yOffset = 0;
  // The text size in pixels for text runs, 1024 for inline images.
  int32_t nominalSize = 1;
  float textHeight = 1.0f;
  float lineHeight = 1.0f;
  uint8_t hasXOffset = 0;
  uint8_t hasYOffset = 0;
  uint8_t thirdStyle = 1;
  uint8_t leftToRight = 1;
  int32_t alignment = 0;
  int32_t verticalAlignment = kBaseline;
  int32_t hyperlink = -1;
  array<Glyph> glyphs;

  // Appends glyphCount glyphs of static text: an index of glyphBits bits and a signed advance of
  // advanceBits bits each.
  void read(Stream* in, int glyphCount, int glyphBits, int advanceBits);
};

// What a text draw adds to the plain one.
struct GlyphDrawOptions {
  float originX = 0;
  float originY = 0;
  // A colour drawn instead of the records' (filter passes), with the atlas effect it uses.
  const RGBA* colorOverride = nullptr;
  int strength = 0;
  int blurX = 0;
  int blurY = 0;
  RenderCache* cache = nullptr;
  // Per-character transform objects (ActionScript 3 players only), indexed by glyph number.
  ASObject* transforms = nullptr;
  // The width right-to-left records are mirrored in (a field's width less its right margin
  // and 4); 0 mirrors nothing.
  float mirrorWidth = 0;
};

// Draws the records of a character through the render handler (nothing without one).
void displayGlyphRecords(Character* character, const array<TextGlyphRecord>& records, MovieDefinitionSub* movie,
                         const GlyphDrawOptions& options);

// Places the glyphs of codes (glyph indices when codesAreIndices) of a font at a pixel size in the
// atlases ahead of drawing; gives the count of codes.
int placeGlyphs(const uint16_t* codes, int count, bool codesAreIndices, Font* font, int size, int textureIndex,
                uint32_t effect);

}  // namespace flinta
