/*
 * Turns a marked-up UTF-8 string into coloured quads. Layout resolves the string into slots, one
 * per code point, lets Wrap write line breaks into them, derives the origin from the alignment
 * flags and calls DrawRun for each effect offset and finally for the text itself. Measuring,
 * wrapping and drawing read the slots through NextToken, so they agree on where markup begins and
 * ends. The slots are members refilled by each layout, so a single renderer can't run two layouts
 * at once.
 */
#include "engine/text/text_renderer.h"

#include <cstring>

#include "engine/text/utf8.h"

namespace kovo::text {

namespace {

constexpr uint32_t kLineBreak = 10;
constexpr uint32_t kTab = 9;
constexpr uint32_t kCarriageReturn = 13;
constexpr uint32_t kHash = '#';
constexpr uint32_t kBar = '|';
constexpr uint32_t kSpace = ' ';
constexpr int32_t kTabSpaces = 4;
constexpr int kColourDigits = 6;
constexpr uint32_t kOpaque = 0xFF000000;

// Characters that never start a line: a space before one of them does not end a word.
bool KeepsSpaceInWord(uint32_t code) { return code < 128 && code != 0 && std::strchr("?!;:%$-+", static_cast<int>(code)); }

// The -1 for anything but a hex digit is what ends a colour code early.
int HexValue(uint32_t code) {
  if (code >= '0' && code <= '9') return static_cast<int>(code - '0');
  if (code >= 'a' && code <= 'f') return static_cast<int>(code - 'a' + 10);
  if (code >= 'A' && code <= 'F') return static_cast<int>(code - 'A' + 10);
  return -1;
}

bool IsControl(uint32_t code) { return code == kLineBreak || code == kTab || code == kCarriageReturn; }

// Keeps the RGB of the first colour and multiplies both alphas: 0x80 with 0x80 gives 128 * 128 /
// 255 = 64, or 0x40.
uint32_t ScaleAlpha(uint32_t colour, uint32_t alphaOf) {
  const uint32_t alpha = ((colour >> 24) * (alphaOf >> 24)) / 255;
  return (colour & 0x00FFFFFF) | (alpha << 24);
}

}  // namespace

TextRenderer::TextRenderer() = default;
TextRenderer::~TextRenderer() = default;

// One step through the slots: what the characters from index up to next stand for.
struct TextRenderer::Token {
  enum Kind { kGlyph, kBreak, kTab, kSkip, kColour } kind = kSkip;
  size_t glyph = 0;  // the slot drawn for kGlyph
  size_t next = 0;
  uint32_t colour = 0;
};

// Needs filled slots and a valid index. The returned next is always beyond index, which is what
// lets the loops over the slots finish. A "#" in the last slot has nothing to introduce and is
// drawn as itself.
TextRenderer::Token TextRenderer::NextToken(size_t index) const {
  Token token;
  token.next = index + 1;
  const uint32_t code = m_slots[index].code;
  if (code == kLineBreak) {
    token.kind = Token::kBreak;
  } else if (code == kTab) {
    token.kind = Token::kTab;
  } else if (code == kBar) {
    // A bar has no width and draws nothing, but Wrap may break the line there.
    token.kind = Token::kSkip;
  } else if (code == kHash && index + 1 < m_slots.size()) {
    if (m_slots[index + 1].code == kHash) {
      token.kind = Token::kGlyph;  // "##" draws one "#"
      token.glyph = index + 1;
      token.next = index + 2;
      return token;
    }
    // For "#FF0000Hi" six digits give 0xFF0000, the colour becomes 0xFFFF0000 and next points at
    // "H". For "#F0 x" the space ends the code after two digits, the colour becomes 0xFF0000F0 and
    // next points at "x".
    uint32_t value = 0;
    int digits = 0;
    size_t at = index + 1;
    while (digits < kColourDigits && at < m_slots.size()) {
      const int digit = HexValue(m_slots[at].code);
      if (digit < 0 || m_slots[at].glyph == nullptr) break;
      value = value * 16 + static_cast<uint32_t>(digit);
      ++digits;
      ++at;
    }
    // A code cut short takes the character that ended it along.
    if (digits < kColourDigits && at < m_slots.size()) ++at;
    token.kind = Token::kColour;
    token.colour = kOpaque | value;
    token.next = at;
  } else {
    token.kind = Token::kGlyph;
    token.glyph = index;
  }
  return token;
}

// Ill-formed text returns false with no slots, so the caller draws none of it, not even the valid
// start.
bool TextRenderer::ResolveGlyphs(const char* text, const std::function<void()>& beforeRebuild) {
  m_codes.clear();
  m_slots.clear();
  if (!DecodeUtf8(text, std::strlen(text), &m_codes)) return false;
  Font& font = *m_font;
  bool rebuilt = false;
  // Runs at most twice: the second pass looks up each glyph again after a rebuild, so no slot
  // keeps a pointer from before it.
  while (true) {
    m_slots.resize(m_codes.size());
    bool missing = false;
    for (size_t i = 0; i < m_codes.size(); ++i) {
      const Glyph* glyph = font.FindGlyph(m_codes[i]);
      const bool ready = font.IsGlyphReady(glyph);
      m_slots[i] = {m_codes[i], ready ? glyph : nullptr};
      // Line breaks, tabs and carriage returns may lack a glyph without causing a rebuild.
      missing = missing || (!ready && !IsControl(m_codes[i]));
    }
    // Characters still missing after one rebuild, or in a font of another kind, keep a null glyph
    // and are passed over without taking any width.
    if (!missing || rebuilt || font.GetKind() != kFontTrueType) break;
    if (beforeRebuild) beforeRebuild();  // queued quads may still use the pages being replaced
    std::vector<uint32_t> wanted;
    wanted.reserve(m_codes.size());
    // Asks for the characters of the whole text, not just the missing ones, because the text needs
    // them all on the pages once those are replaced.
    for (uint32_t code : m_codes) {
      if (!IsControl(code)) wanted.push_back(code);
    }
    font.BuildGlyphs(wanted.data(), static_cast<uint32_t>(wanted.size()));
    rebuilt = true;
  }
  return true;
}

// Adds up advances and kerning from start to the next line break or the end. Call it after Wrap,
// since the breaks written there decide where a line stops.
int32_t TextRenderer::MeasureLine(size_t start) {
  Font& font = *m_font;
  int32_t width = 0;
  uint32_t previous = 0;
  for (size_t i = start; i < m_slots.size();) {
    const Token token = NextToken(i);
    i = token.next;
    if (token.kind == Token::kBreak) break;
    if (token.kind == Token::kTab) {
      // A tab is a fixed four spaces wide, not a jump to a column, and no kerning reaches across
      // it.
      width += kTabSpaces * font.GetAdvance(kSpace);
      previous = 0;
    } else if (token.kind == Token::kGlyph && m_slots[token.glyph].glyph != nullptr) {
      const Slot& slot = m_slots[token.glyph];
      if (previous != 0) width += font.GetKerning(previous, slot.code);
      width += slot.glyph->xadvance;
      previous = slot.code;
    }
  }
  return width;
}

// Breaks lines greedily by editing m_slots in place. After each break it goes back to the start of
// the new line and measures again from zero.
void TextRenderer::Wrap(int32_t maxWidth) {
  Font& font = *m_font;
  const Slot lineBreak{kLineBreak, font.FindGlyph(kLineBreak)};
  constexpr size_t kNoWord = static_cast<size_t>(-1);
  int32_t width = 0;
  size_t lineStart = 0;
  bool lineHasGlyph = false;
  // Slot index of the word being read, or kNoWord between words. Together with completedWord it
  // makes sure that a line is broken only after an earlier word has ended, so a single word that
  // is too long stays whole.
  size_t wordStart = kNoWord;
  bool completedWord = false;
  uint32_t previous = 0;
  auto newLine = [&](size_t start) {
    width = 0;
    lineStart = start;
    lineHasGlyph = false;
    wordStart = kNoWord;
    completedWord = false;
    previous = 0;
  };
  auto endWord = [&]() {
    if (wordStart != kNoWord) completedWord = true;
    wordStart = kNoWord;
  };
  for (size_t i = 0; i < m_slots.size();) {
    const Token token = NextToken(i);
    if (token.kind == Token::kBreak) {
      newLine(token.next);
      i = token.next;
      continue;
    }
    if (token.kind == Token::kTab || token.kind == Token::kSkip) {
      if (token.kind == Token::kTab) width += kTabSpaces * font.GetAdvance(kSpace);
      if (token.kind == Token::kTab || m_slots[i].code == kBar) endWord();
      previous = 0;
      i = token.next;
      continue;
    }
    if (token.kind == Token::kColour || m_slots[token.glyph].glyph == nullptr) {
      i = token.next;
      continue;
    }
    const Slot slot = m_slots[token.glyph];
    const int32_t kerning = previous != 0 ? font.GetKerning(previous, slot.code) : 0;
    // Tests the right edge of the glyph's image rather than its advance, so blank space after the
    // last glyph doesn't force a break.
    const int32_t right = width + kerning + slot.glyph->width + slot.glyph->xoffset;
    if (right >= maxWidth) {
      if (m_breakAnywhere != 0) {
        // Without this check, a glyph wider than maxWidth would get a break in front of it again
        // and again, and the loop would never end.
        if (lineHasGlyph) {
          m_slots.insert(m_slots.begin() + static_cast<ptrdiff_t>(i), lineBreak);
          newLine(i + 1);
          i = i + 1;
          continue;
        }
      } else if (completedWord && wordStart != kNoWord && wordStart > lineStart) {
        // With glyphs 10 wide, no kerning and maxWidth 45, "ab cd" reaches 50 at "d". The word
        // began at slot 3, so the space in slot 2 becomes the line break and reading resumes at
        // "c".
        const uint32_t before = m_slots[wordStart - 1].code;
        size_t resume = wordStart;
        if (before == kSpace || before == kTab || before == kBar) {
          m_slots[wordStart - 1] = lineBreak;
        } else {
          // The word follows markup: a break of its own keeps the markup whole.
          m_slots.insert(m_slots.begin() + static_cast<ptrdiff_t>(wordStart), lineBreak);
          ++resume;
        }
        newLine(resume);
        i = resume;
        continue;
      }
    }
    if (slot.code == kSpace) {
      // In "a !" the space stays part of the word, so the mark can't be moved to a new line alone.
      // At the end of the text the code is 0, which counts as an ordinary word end.
      const uint32_t nextCode = token.next < m_slots.size() ? m_slots[token.next].code : 0;
      if (!KeepsSpaceInWord(nextCode)) {
        endWord();
      } else if (wordStart == kNoWord) {
        wordStart = i;
      }
    } else if (wordStart == kNoWord) {
      wordStart = i;
    }
    width += kerning + slot.glyph->xadvance;
    previous = slot.code;
    lineHasGlyph = true;
    i = token.next;
  }
}

int32_t TextRenderer::LineX(int32_t x, size_t lineStart, uint32_t flags) {
  if ((flags & kAlignRight) != 0) return x - MeasureLine(lineStart);
  if ((flags & kAlignCenterX) != 0) return x - MeasureLine(lineStart) / 2;
  return x;
}

void TextRenderer::AddGlyphQuad(const Glyph& glyph, int32_t penX, int32_t penY, int32_t offsetX, int32_t offsetY,
                                uint32_t colour, bool gradient, std::vector<TextQuad>* quads) {
  const video::TexturePtr& page = m_font->GetPages()[glyph.page];
  // An empty page counts as 1 wide, which avoids dividing by zero.
  const float pageWidth = page->GetWidth() > 0 ? static_cast<float>(page->GetWidth()) : 1.0f;
  const float pageHeight = page->GetHeight() > 0 ? static_cast<float>(page->GetHeight()) : 1.0f;
  const float left = static_cast<float>(penX + glyph.xoffset + offsetX);
  const float top = static_cast<float>(penY + glyph.yoffset + offsetY);
  const float right = left + glyph.width;
  const float bottom = top + (glyph.height == 1 ? 2 : glyph.height);  // a 1-pixel bar would vanish
  const float u0 = glyph.x / pageWidth;
  const float u1 = (glyph.x + glyph.width) / pageWidth;
  const float v0 = glyph.y / pageHeight;
  const float v1 = (glyph.y + glyph.height) / pageHeight;
  // The corners run clockwise from the top left. A gradient recolours the two on one side and
  // leaves blending to the drawing, so it spans each glyph, not the line.
  uint32_t tl = colour, tr = colour, br = colour, bl = colour;
  if (gradient) {
    switch (m_gradient) {
      case kGradientLeftToRight:
        tr = br = m_gradientColour;
        break;
      case kGradientRightToLeft:
        tl = bl = m_gradientColour;
        break;
      case kGradientBottomToTop:
        tl = tr = m_gradientColour;
        break;
      case kGradientTopToBottom:
        bl = br = m_gradientColour;
        break;
      default:
        break;
    }
  }
  TextQuad quad;
  quad.page = glyph.page;
  quad.corners[0] = {left, top, u0, v0, tl};
  quad.corners[1] = {right, top, u1, v0, tr};
  quad.corners[2] = {right, bottom, u1, v1, br};
  quad.corners[3] = {left, bottom, u0, v1, bl};
  quads->push_back(quad);
}

// Expects records in drawing order, two per glyph: the pen before it and after it. Neighbours with
// the same y and colour merge into one bar, which therefore also runs under the gaps between
// words.
void TextRenderer::AddDecorations(const std::vector<PenRecord>& records, std::vector<TextQuad>* quads) {
  const int32_t size = m_font->GetSize();
  auto bar = [&](int32_t x0, int32_t x1, int32_t y0, int32_t thickness, uint32_t colour) {
    TextQuad quad;
    quad.page = -1;
    const float top = static_cast<float>(y0);
    const float bottom = static_cast<float>(y0 + thickness);
    quad.corners[0] = {static_cast<float>(x0), top, 0.0f, 0.0f, colour};
    quad.corners[1] = {static_cast<float>(x1), top, 0.0f, 0.0f, colour};
    quad.corners[2] = {static_cast<float>(x1), bottom, 0.0f, 0.0f, colour};
    quad.corners[3] = {static_cast<float>(x0), bottom, 0.0f, 0.0f, colour};
    quads->push_back(quad);
  };
  for (size_t start = 0; start < records.size();) {
    size_t end = start + 1;
    while (end < records.size() && records[end].y == records[start].y && records[end].colour == records[start].colour) ++end;
    const PenRecord& first = records[start];
    const PenRecord& last = records[end - 1];
    // Runs whose colour is fully zero get no bars.
    if (first.colour != 0) {
      if (m_strikeThrough != 0) {
        // With size 20 and thickness 2 the strike-through starts 1 + 10 = 11 below the pen, and
        // the underline starts 20 below it.
        bar(first.x, last.x, first.y + m_strikeThrough / 2 + size / 2, m_strikeThrough, first.colour);
      }
      if (m_underline != 0) bar(first.x, last.x, first.y + size, m_underline, first.colour);
    }
    start = end;
  }
}

// Walks the slots once. The origin places the first line, while position.x is the anchor from
// which each later line is aligned anew. The offsets move quads and bars but not the pen, so each
// pass of a layout ends at the same point.
TextPoint TextRenderer::DrawRun(TextPoint origin, TextPoint position, uint32_t flags, int32_t offsetX, int32_t offsetY,
                                bool effectPass, std::vector<TextQuad>* quads) {
  Font& font = *m_font;
  const int32_t size = font.GetSize();
  const bool decorate = m_strikeThrough != 0 || m_underline != 0;
  std::vector<PenRecord> records;
  // The effect fades along with the text, since its alpha is scaled by that of the text colour.
  uint32_t colour = effectPass ? ScaleAlpha(m_effectColour, m_colour) : m_colour;
  TextPoint pen = origin;
  uint32_t previous = 0;
  for (size_t i = 0; i < m_slots.size();) {
    const Token token = NextToken(i);
    i = token.next;
    switch (token.kind) {
      case Token::kBreak:
        pen.y += size;
        pen.x = LineX(position.x, token.next, flags);
        previous = 0;
        break;
      case Token::kTab:
        pen.x += kTabSpaces * font.GetAdvance(kSpace);
        previous = 0;
        break;
      case Token::kColour:
        // Colour codes are ignored in an effect pass, which keeps a shadow or outline in one
        // colour.
        if (!effectPass) colour = token.colour;
        break;
      case Token::kSkip:
        break;
      case Token::kGlyph: {
        const Slot& slot = m_slots[token.glyph];
        if (slot.glyph == nullptr) break;
        if (previous != 0) pen.x += font.GetKerning(previous, slot.code);
        if (decorate) records.push_back({pen.x + offsetX, pen.y + offsetY, colour});
        AddGlyphQuad(*slot.glyph, pen.x, pen.y, offsetX, offsetY, colour, !effectPass && m_gradient != kGradientNone, quads);
        pen.x += slot.glyph->xadvance;
        if (decorate) records.push_back({pen.x + offsetX, pen.y + offsetY, colour});
        previous = slot.code;
        break;
      }
    }
  }
  if (decorate) AddDecorations(records, quads);
  return pen;
}

TextPoint TextRenderer::Layout(const char* text, TextPoint position, int32_t maxWidth, uint32_t flags,
                               const std::function<void()>& beforeRebuild, std::vector<TextQuad>* quads) {
  if (text == nullptr || text[0] == '\0' || !m_font) return position;
  if (!ResolveGlyphs(text, beforeRebuild)) return position;
  // Other widths, kNoWrap among them, leave just the breaks the text itself contains.
  if (maxWidth > 0 && maxWidth <= kMaxWrapWidth) Wrap(maxWidth);

  int32_t lineBreaks = 0;
  // Counted after wrapping, so inserted breaks add to the height: size 16 with two breaks gives
  // 48, and bottom alignment at y 100 starts at 52.
  for (const Slot& slot : m_slots) lineBreaks += slot.code == kLineBreak ? 1 : 0;
  const int32_t size = m_font->GetSize();
  const int32_t height = size + size * lineBreaks;
  TextPoint origin = position;
  // A single TrueType line asked to centre vertically is centred on the face's real height, also
  // when bottom alignment is asked for with it.
  if ((flags & kAlignCenterY) != 0 && m_font->GetKind() == kFontTrueType && lineBreaks == 0) {
    origin.y = position.y - m_font->GetMetrics().lineHeight / 2;
  } else if ((flags & kAlignBottom) != 0) {
    origin.y -= height;
  } else if ((flags & kAlignCenterY) != 0) {
    origin.y -= height / 2;
  }
  origin.x = LineX(position.x, 0, flags);

  if (m_effect != kEffectNone) {
    const bool shadow = m_effect == kEffectShadow;
    // A shadow covers offsets from 1 to the size on both axes, an outline from minus the size to
    // plus the size. Size 1 means one shadow pass or eight outline passes, size 2 means four or
    // 24.
    const int32_t from = shadow ? 1 : -m_effectSize;
    for (int32_t i = from; i <= m_effectSize; ++i) {
      for (int32_t j = from; j <= m_effectSize; ++j) {
        if (i == 0 && j == 0) continue;
        DrawRun(origin, position, flags, i, j, true, quads);
      }
    }
  }
  // Comes last because quads are drawn in order, which puts the text on top of its effect.
  return DrawRun(origin, position, flags, 0, 0, false, quads);
}

// Appends to quads without clearing them. With no callback, a glyph rebuild goes ahead
// unannounced, so quads laid out earlier may refer to replaced pages.
TextPoint TextRenderer::LayoutText(const char* text, TextPoint position, int32_t maxWidth, uint32_t flags,
                                   std::vector<TextQuad>* quads) {
  return Layout(text, position, maxWidth, flags, nullptr, quads);
}

}  // namespace kovo::text
