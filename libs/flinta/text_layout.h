#pragma once

// The layout of a text field: runs of equally formatted characters become glyph records, words
// and lines. Right-to-left runs are shaped with HarfBuzz; lines break at spaces and at the glyph
// that would overflow the field, and are aligned, justified and placed below each other, next to
// floating images; hyperlinks collect the rectangles they cover. Glyph advances and record
// offsets are in pixels of the field.

#include <cstdint>
#include <utility>

#include "libs/flinta/array.h"
#include "libs/flinta/font.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/text_glyph_record.h"

namespace flinta {

// The format of one run.
struct TextAttributes {
  enum Alignment { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 };
  smart_ptr<Font> font;
  RGBA color{0, 0, 0, 255};
  float size = 12;
  bool underline = false;
  int32_t alignment = kLeft;
  bool leftToRight = true;
  int32_t link = -1;
  int32_t glyphTextureIndex = 0;
  int32_t verticalAlignment = TextGlyphRecord::kBaseline;
  // Inline images: the room around them, and the side they float on (0 none, 1 left, 2 right).
  int32_t paddingLeft = 0;
  int32_t paddingRight = 0;
  int32_t paddingTop = 0;
  int32_t paddingBottom = 0;
  int32_t floatSide = 0;
};

// A line's characters: the first one and how many (32 bits each, so long texts keep their lines).
struct TextLineInfo {
  int32_t first = 0;
  int32_t count = 0;
};

struct FloatingZone {
  enum Side { kLeft = 1, kRight = 2 };
  int32_t side = kLeft;
  float x0 = 0;
  float x1 = 0;
  float y0 = 0;
  float y1 = 0;
};

struct HyperlinkInfo {
  String target;
  array<Rect> rects;
};

// What the field gives the layout of its settings.
struct TextLayoutSettings {
  Rect bounds;
  float leftMargin = 0;
  float rightMargin = 0;
  float indent = 0;
  float leading = 0;
  float letterSpacing = 0;
  bool password = false;
  int32_t alignment = TextAttributes::kLeft;
  float textHeight = 12;
  // Lines break at the field's width; without it only at line feeds (Flash's wordWrap off).
  bool wrap = true;
  // Handed to the host's text-format hook as the field.
  void* field = nullptr;
};

// A letter or a digit of any script (and code points of no category), by its Unicode category.
bool isLetterOrNumber(uint16_t c);
// Whether a character of a shaped right-to-left run takes the shaper's offsets and advance: the
// letters and numbers from U+0600 on, and the combining marks, whose place over their letter only
// the shaper knows; punctuation, symbols, separators and controls keep their own advance.
bool takesShaperPlacement(uint16_t c);

class TextLayout {
 public:
  // Starts a layout: empties what an earlier one made.
  void begin(const TextLayoutSettings& settings);
  // Lays out count UTF-16 code units of text from first in one format.
  void appendRun(const uint16_t* text, int first, int count, const TextAttributes& attributes);
  void flushWord() { endLine(false); }
  void endLine(bool forced);
  // Ends the layout: the last word and line; the last line of a justified text is left-aligned.
  void finish();
  // An inline image's record placed outside the flow on a side.
  void addFloatingRecord(TextGlyphRecord record, int side);
  // A record that flows like a character (an inline image): it joins the current word.
  void appendRecord(const TextGlyphRecord& record) { pushWordRecord(TextGlyphRecord(record)); }
  // Adds a hyperlink target; its index goes into the attributes' link.
  int addHyperlink(const String& target);

  // The height of one line of a font at a size, without leading (what a line of text takes).
  float lineHeightOf(Font* font, float size) const;
  // Moves every record that has a y offset, and the text bounds, down by dy.
  void shiftVertically(float dy);

  // The box of the character at an index; past the end, the end of the last record.
  Rect charRect(int index) const;

  const array<TextGlyphRecord>& records() const { return finished_; }
  const array<TextLineInfo>& lines() const { return lines_; }
  const array<HyperlinkInfo>& hyperlinks() const { return links_; }
  const array<FloatingZone>& floatingZones() const { return zones_; }
  const Rect& textBounds() const { return textBounds_; }
  bool missingGlyphs() const { return missingGlyphs_; }
  float cursorY() const { return y_; }
  const TextLayoutSettings& settings() const { return settings_; }

 private:
  float width() const { return settings_.bounds.x_max - settings_.bounds.x_min; }
  void floatInsets(float lineHeight);
  void alignLine(int mode, float leftover);
  void placeLine(float* lineHeight);
  void joinWord();
  // Whether the pending word no longer fits after the line (with wrapping on).
  bool wordOverflowsLine() const;
  // Moves a word's glyphs to the end of the line's last record, which takes them.
  void mergeIntoLastRecord(array<Glyph>* from);
  // The glyphs of a run as the face shaped them (held by the face until it shapes again); null
  // when it cannot be shaped.
  const array<face_entity::ShapedGlyph>* shapeRun(const uint16_t* text, int first, int count, Font* font, float size);
  void pushWordRecord(TextGlyphRecord&& record) { pushWordRecord(std::move(record), recordWidth(record)); }
  // width: the record's recordWidth, summed already.
  void pushWordRecord(TextGlyphRecord&& record, float width);
  static float recordWidth(const TextGlyphRecord& record) {
    float width = 0;
    for (const Glyph& glyph : record.glyphs) width += glyph.advance;
    return width;
  }
  // Empties a record's glyphs into a buffer of an earlier layout's when it has none.
  void reuseGlyphBuffer(array<Glyph>* glyphs);
  float lineWidth() const { return line_.empty() ? 0.0f : lineHeadWidth_ + lineLastWidth_; }

  // Glyph buffers of records no longer used, emptied, for the records of the next runs: a field
  // lays out its whole text on every change.
  array<array<Glyph>> spareGlyphs_;
  // The widths of word_ and line_ (all records but the last, and the last) as recordsWidth sums
  // them, kept as records join: the line is measured at every glyph and word.
  float wordWidth_ = 0;
  float lineHeadWidth_ = 0;
  float lineLastWidth_ = 0;

  TextLayoutSettings settings_;
  array<TextGlyphRecord> finished_;
  array<TextGlyphRecord> line_;
  array<TextGlyphRecord> word_;
  array<FloatingZone> zones_;
  array<TextLineInfo> lines_;
  array<HyperlinkInfo> links_;
  float xStart_ = 0;
  float y_ = 0;
  float leftInset_ = 0;
  float rightInset_ = 0;
  float currentLineHeight_ = 0;
  bool lastLine_ = false;
  bool firstBounds_ = true;
  Rect textBounds_;
  bool missingGlyphs_ = false;
};

}  // namespace flinta
