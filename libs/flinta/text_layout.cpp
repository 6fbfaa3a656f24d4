/*
 * Lays out styled runs of text as glyph records, broken into lines and aligned within a field's
 * width. begin resets everything and comes first; appendRun turns each run into glyphs; finish
 * ends the last line and must come before the results are read. Records move from word_ to line_
 * to finished_: a word stays pending until a space or break shows whether it fits, and endLine
 * places the line before the pending word joins the next. wordWidth_, lineHeadWidth_ and
 * lineLastWidth_ are running sums of these lists and must change with them. Emptied glyph buffers
 * circulate through spareGlyphs_.
 */
#include "libs/flinta/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"

namespace flinta {

namespace {

constexpr uint16_t kBackspace = 8;
constexpr uint16_t kLineFeed = 10;
constexpr uint16_t kCarriageReturn = 13;
// The same value typographicCopy writes for its marker (0x11): a place where a line may break,
// drawn as a space without width.
constexpr uint16_t kZeroWidthSpace = 17;
constexpr uint16_t kSpace = 32;
constexpr uint16_t kPasswordChar = '*';
constexpr uint16_t kNoBreakSpace = 160;
// Characters below this are never taken from the shaper.
constexpr uint16_t kFirstShapedCharacter = 1536;
constexpr int kMaxMissingGlyphReports = 10;
// The margin the field keeps free at its right edge.
constexpr float kRightEdge = 4;
// The largest text size laid out, in pixels: far beyond any screen, and small enough that sizes,
// heights and positions stay inside the integers they are kept in.
constexpr float kMaxTextSize = 32767.0f;
// Floating zones farther out than this are not looked at.
constexpr float kZoneLimit = 10000;

// Shared by all layouts and never reset, so the log gets at most ten of these reports in a run of
// the program.
int missingGlyphReports = 0;


}  // namespace

// Judges a single 16-bit unit, so each half of a surrogate pair is looked at alone and counts as a
// letter.
bool isLetterOrNumber(uint16_t c) {
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
    case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:
    case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
    case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
    case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
    case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

namespace {

bool letterNumberOrMark(uint16_t c) {
  if (isLetterOrNumber(c)) return true;
  switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Tells whether a shaped character takes its offsets and advance from the shaper rather than from
// its glyph.
bool takesShaperPlacement(uint16_t c) {
  if (c < kFirstShapedCharacter) return false;
  // Each character's answer, worked out at its first glyph (0 not yet, 1 no, 2 yes): every glyph
  // of a shaped text asks, and its category is the same every time. Any thread may fill it.
  static std::atomic<uint8_t> known[65536 - kFirstShapedCharacter];
  std::atomic<uint8_t>& answer = known[c - kFirstShapedCharacter];
  uint8_t value = answer.load(std::memory_order_relaxed);
  if (value == 0) {
    // Two threads may both find 0 and work out the answer; they store the same value, and no other
    // data depends on it, so relaxed order is enough.
    value = letterNumberOrMark(c) ? 2 : 1;
    answer.store(value, std::memory_order_relaxed);
  }
  return value == 2;
}

namespace {

// Fonts are compared by address, so equal fonts in two objects keep their records apart. Members
// not compared here, such as alignment, stay as the record already on the line has them.
bool mergeable(const TextGlyphRecord& a, const TextGlyphRecord& b) {
  return a.font.get() == b.font.get() && a.color == b.color && a.underline == b.underline &&
         a.textHeight == b.textHeight && a.hyperlink == b.hyperlink;
}

void extend(Rect* bounds, const Rect& more, bool* first) {
  // The first rectangle replaces the bounds instead of being united with them, so their starting
  // value never counts.
  if (*first) {
    *bounds = more;
    *first = false;
    return;
  }
  bounds->x_min = std::min(bounds->x_min, more.x_min);
  bounds->x_max = std::max(bounds->x_max, more.x_max);
  bounds->y_min = std::min(bounds->y_min, more.y_min);
  bounds->y_max = std::max(bounds->y_max, more.y_max);
}

// A font with the requested name and style: the run's own when it matches.
smart_ptr<Font> fontFor(Font* given, const HostInterface::TextFormatRequest& request) {
  // Handing back the same object, not an equal copy, is what lets mergeable join the records of
  // several runs.
  if (given && given->getName() == request.fontName && given->isBold() == request.bold &&
      given->isItalic() == request.italic) {
    return given;
  }
  // The changes go to a copy, because the given font may be in use by other runs and records.
  smart_ptr<Font> font = new Font(given ? given->getPlayer() : nullptr);
  if (given) font->copyFrom(*given);
  font->setName(request.fontName);
  font->setBold(request.bold);
  font->setItalic(request.italic);
  return font;
}

// The font must not be null; one without a player falls back to the shared context.
GlyphProvider* faceProvider(Font* font) {
  Player* player = font->getPlayer();
  PlayerContext* context = player ? player->getContext() : playerContext();
  return context ? context->deviceGlyphProvider : nullptr;
}

}  // namespace

// Takes a spare buffer only when the array has no memory of its own, which saves an allocation for
// each word.
void TextLayout::reuseGlyphBuffer(array<Glyph>* glyphs) {
  glyphs->clear();
  if (glyphs->capacity() == 0 && !spareGlyphs_.empty()) {
    glyphs->swap(spareGlyphs_.back());
    spareGlyphs_.pop_back();
  }
}

// width must be the sum of the record's advances: the wrapping checks read wordWidth_ and never
// add the glyphs up again.
void TextLayout::pushWordRecord(TextGlyphRecord&& record, float width) {
  wordWidth_ += width;
  word_.push_back(std::move(record));
}

void TextLayout::begin(const TextLayoutSettings& settings) {
  settings_ = settings;
  for (array<TextGlyphRecord>* records : {&finished_, &line_, &word_}) {
    for (TextGlyphRecord& record : *records) {
      // The glyph memory of the last layout is collected before the records go; if the list of
      // spares can't grow, the rest is simply freed with them.
      if (record.glyphs.capacity() == 0) continue;
      record.glyphs.clear();
      if (!spareGlyphs_.push_back(std::move(record.glyphs))) break;
    }
    records->clear();
  }
  wordWidth_ = lineHeadWidth_ = lineLastWidth_ = 0;
  zones_.clear();
  lines_.clear();
  links_.clear();
  // A negative indent may pull the first line left, but not beyond the field's edge: margin 10
  // with indent -20 starts at 0.
  xStart_ = std::max(0.0f, settings.leftMargin + settings.indent);
  y_ = 0;
  leftInset_ = rightInset_ = 0;
  currentLineHeight_ = settings.textHeight;
  lastLine_ = false;
  firstBounds_ = true;
  textBounds_ = Rect();
  missingGlyphs_ = false;
}

// The index returned belongs in the link member of the attributes of the runs that follow; endLine
// adds the rectangles under it. begin makes all earlier indices invalid.
int TextLayout::addHyperlink(const String& target) {
  HyperlinkInfo info;
  info.target = target;
  links_.push_back(info);
  return links_.size() - 1;
}

const array<face_entity::ShapedGlyph>* TextLayout::shapeRun(const uint16_t* text, int first, int count, Font* font,
                                                            float size) {
  GlyphProvider* provider = faceProvider(font);
  font->resolveDeviceFont();
  face_entity* face = font->face();
  // Null tells appendRun to leave the run out, since right-to-left text is not laid out unshaped.
  if (!provider || !face || !provider->hbBuffer()) return nullptr;
  // Shaping uses the scaled pixel size, 12 at scale 1.5 being 18, and sees only the run, so the
  // clusters it returns count from first.
  return face->shapeRightToLeft(provider->hbBuffer(), static_cast<int>(std::lround(size * provider->scale())),
                                text + first, count);
}

float TextLayout::lineHeightOf(Font* font, float size) const {
  // Written as a negation so that NaN is caught too.
  if (!(size >= 1.0f)) return 0;
  size = std::min(size, kMaxTextSize);
  const float unitsPerEm = font ? font->getUnitsPerEm() : 0;
  const float fontHeight = font ? font->getFontHeight() : 0;
  // With size 20, a font height of 1200 and 1000 units per em the line is 24 high. appendRun uses
  // the same formula and then adds the leading, so the two must change together.
  return std::max(size, size * fontHeight / (unitsPerEm > 0 ? unitsPerEm : 1));
}

// Lays out count characters of text from first on. The last word stays pending when the run ends,
// so a word whose style changes in the middle still wraps as one.
void TextLayout::appendRun(const uint16_t* text, int first, int count, const TextAttributes& attributes) {
  if (count <= 0) return;
  HostInterface::TextFormatRequest request;
  request.field = settings_.field;
  // The name is only viewed (the font outlives the request): a host that changes it makes its own.
  static constexpr char kDefaultFontName[] = "Times New Roman";
  if (attributes.font) {
    request.fontName.assignView(attributes.font->getName().c_str(), attributes.font->getName().length());
  } else {
    request.fontName.assignView(kDefaultFontName, static_cast<int>(sizeof(kDefaultFontName)) - 1);
  }
  request.bold = attributes.font && attributes.font->isBold();
  request.italic = attributes.font && attributes.font->isItalic();
  request.size = attributes.size;
  request.leading = settings_.leading;
  request.leftToRight = attributes.leftToRight;
  request.glyphTextureIndex = attributes.glyphTextureIndex;
  // The host may change the font, size, leading and direction; from here on the request counts,
  // not the attributes it was filled from.
  if (HostInterface* host = hostInterface()) host->formatText(&request);
  // A size below one pixel has no glyphs (and would divide below); a larger one than any screen
  // (an HTML size of many digits, or infinite) is laid out at the largest size.
  if (!(request.size >= 1.0f)) return;
  const float size = std::min(request.size, kMaxTextSize);
  smart_ptr<Font> font = fontFor(attributes.font.get(), request);
  GlyphProvider* provider = faceProvider(font.get());
  int textureIndex = request.glyphTextureIndex;
  // An index without a cache falls back to the first one.
  if (!provider || textureIndex < 0 || textureIndex >= provider->cacheCount()) textureIndex = 0;
  const float scale = provider ? provider->scale() : 1.0f;
  // A face's glyphs come straight from its provider, as Font::getGlyph and getGlyphIndex give
  // them, without resolving the font again for every character.
  font->resolveDeviceFont();
  // Bitmap fonts have no face to ask, so their glyphs go through the font in the branches where
  // face is null.
  face_entity* face = provider && !font->bitmapFont() ? font->face() : nullptr;
  auto indexOf = [&font, face, provider](int code) {
    return face ? provider->glyphIndexOf(face, code) : font->getGlyphIndex(code);
  };

  // Right-to-left runs are shaped first; left-to-right ones take each character's glyph as the
  // loop below comes to it.
  const bool shaped = !request.leftToRight;
  const array<face_entity::ShapedGlyph>* shapes = shaped ? shapeRun(text, first, count, font.get(), size) : nullptr;
  if (shaped && !shapes) return;

  // Advances are in units of 1024 to the em: at size 16 an advance of 512 is 8 pixels.
  const float em = size / 1024.0f;
  const float unitsPerEm = font->getUnitsPerEm();
  const float lineHeight = std::max(size, size * font->getFontHeight() / (unitsPerEm > 0 ? unitsPerEm : 1));
  TextGlyphRecord base;
  base.font = font;
  base.glyphTextureIndex = textureIndex;
  base.color = attributes.color;
  base.underline = attributes.underline;
  base.alignment = attributes.alignment;
  base.leftToRight = request.leftToRight;
  base.hyperlink = attributes.link;
  base.verticalAlignment = attributes.verticalAlignment;
  base.xOffset = 0;
  // For now this is the baseline's distance from the top of the line; placeLine replaces it with
  // the position in the field.
  base.yOffset = size;
  base.nominalSize = static_cast<int32_t>(size);
  base.textHeight = size;
  base.lineHeight = lineHeight + request.leading;
  base.hasXOffset = base.hasYOffset = 1;
  currentLineHeight_ = base.lineHeight;

  // The insets depend on y_ and the line's height, and the wrapping check in the loop reads them,
  // so they are set before the first glyph.
  floatInsets(base.lineHeight);
  // rightInset_ is not part of this limit, because it may change at every line end; the check
  // below subtracts it freshly.
  const float limit = width() - settings_.rightMargin - kRightEdge;
  TextGlyphRecord record = base;
  reuseGlyphBuffer(&record.glyphs);
  float pending = 0;
  // The width of record's glyphs, summed as they join it.
  float recordAdvance = 0;
  // Hands the gathered glyphs to the pending word and leaves an empty record of the same style;
  // with no glyphs it does nothing, so no empty records arise.
  auto toWord = [this, &record, &base, &recordAdvance]() {
    if (record.glyphs.empty()) return;
    pushWordRecord(std::move(record), recordAdvance);
    recordAdvance = 0;
    // Moving left the record's other members as they were: only its font and glyphs go.
    record.font = base.font;
    reuseGlyphBuffer(&record.glyphs);
  };
  uint16_t previous = 0;
  const int glyphCount = shaped ? shapes->size() : count;
  const face_entity::ShapedGlyph* shapedGlyphs = shaped ? shapes->data() : nullptr;
  const bool password = settings_.password;
  const bool wrap = settings_.wrap;
  const float letterSpacing = settings_.letterSpacing;
  const float unitPixels = em / scale;
  const int pixelSize = static_cast<int>(size);
  // The glyphs of the space and of the password character, asked for at their first use: a run's
  // font answers the same for every one of them.
  int spaceIndex = -1;
  int passwordIndex = -1;
  const TextureCache* atlas = face ? provider->cache(textureIndex) : nullptr;
  for (int n = 0; n < glyphCount; ++n) {
    const face_entity::ShapedGlyph* entry = shaped ? shapedGlyphs + n : nullptr;
    const int32_t cluster = entry ? static_cast<int32_t>(entry->cluster) : n;
    // In a shaped run the cluster leads back to the source character, as glyphs may differ from
    // the text in number and order. The clamp keeps a cluster outside the run from reading beyond
    // it.
    const uint16_t ch = text[first + std::clamp(cluster, 0, count - 1)];
    const uint16_t before = previous;
    previous = ch;
    if (ch == kBackspace) {
      if (!record.glyphs.empty()) {
        // The glyph before a backspace keeps its image but loses its width, so the next one is
        // drawn over it. The sum is then taken anew.
        record.glyphs.back().advance = 0;
        recordAdvance = recordWidth(record);
      }
      continue;
    }
    if (ch == kLineFeed || ch == kCarriageReturn) {
      // A carriage return with a line feed is one break. previous starts at 0, so the pair is
      // recognised only within a run.
      if (ch == kLineFeed && before == kCarriageReturn) continue;
      Glyph feed;
      feed.code = kLineFeed;
      feed.index = indexOf(kLineFeed);
      // The line feed stays in the record as a glyph, so it counts in the line's character count
      // and gives a blank line its height.
      if (record.glyphs.push_back(feed)) recordAdvance += feed.advance;
      // The order matters: the word must reach the line before the line is ended.
      toWord();
      flushWord();
      endLine(true);
      pending = 0;
      continue;
    }
    // All three are drawn as a plain space, but only the first and last end a word further down; a
    // no-break space is measured as part of its word.
    const bool isSpace = ch == kZeroWidthSpace || ch == kNoBreakSpace || ch == kSpace;
    uint16_t shown = ch;
    int glyphIndex = 0;
    if (isSpace) {
      shown = kSpace;
      if (spaceIndex < 0) spaceIndex = indexOf(kSpace);
      glyphIndex = spaceIndex;
    } else if (password) {
      shown = kPasswordChar;
      if (passwordIndex < 0) passwordIndex = indexOf(kPasswordChar);
      glyphIndex = passwordIndex;
    } else {
      glyphIndex = entry ? static_cast<int32_t>(entry->index) : indexOf(ch);
    }
    // The glyph is filled in once it has its place: a line may end before it.
    BitmapInfo* bitmap = nullptr;
    // Owns the bitmap of a font glyph until the record's glyph refers to it; fromFont is gone by
    // then.
    smart_ptr<BitmapInfo> held;
    float bounds[4] = {0, 0, 0, 0};
    float advance = 0;
    if (face) {
      bitmap = provider->getCharImage(glyphIndex, face, pixelSize, bounds, &advance, textureIndex, atlas);
    } else {
      Glyph fromFont;
      if (font->getGlyph(&fromFont, glyphIndex, true, size, textureIndex)) {
        held = std::move(fromFont.bitmap);
        bitmap = held.get();
      }
      std::memcpy(bounds, fromFont.bounds, sizeof(bounds));
      advance = fromFont.advance;
    }
    // Index 0 is a font's missing glyph. It is still placed with its advance, so the text keeps
    // its character positions.
    if (glyphIndex == 0 || bitmap == nullptr) {
      if (missingGlyphReports < kMaxMissingGlyphReports) {
        ++missingGlyphReports;
        logError(
            "EditTextCharacter::display() -- missing glyph for char %d -- make sure character shapes for font %s "
            "are being exported into your SWF file!\n",
            shown, font->getName().c_str());
      }
      // Set even when the log has reached its limit, so the layout's own answer doesn't depend on
      // earlier reports.
      missingGlyphs_ = true;
    }
    float xOffset = 0;
    float yOffset = 0;
    // The shaper's offsets are in 26.6 pixels of the scaled size, its advance in glyph units.
    if (entry && shown == ch && takesShaperPlacement(ch)) {
      // Most glyphs sit where they are: a zero offset is left as it is, without its divisions.
      if (entry->xOffset != 0) xOffset = entry->xOffset / scale / 64.0f;
      if (entry->yOffset != 0) yOffset = entry->yOffset / scale / 64.0f;
      // Divided by em because unitPixels multiplies by it again: an xAdvance of 640 at scale 2
      // ends up as 5 pixels.
      advance = entry->xAdvance / 64.0f / em;
    }
    // The factor also cancels the letter spacing, so the zero-width space takes no room at all.
    const float factor = ch == kZeroWidthSpace ? 0.0f : 1.0f;
    const float pixels = unitPixels * factor * (advance + letterSpacing);
    // Measures the word alone, without the line's earlier words. It catches a word wider than a
    // whole line, which is split before this glyph; one that merely doesn't fit beside the others
    // is left to wordOverflowsLine.
    if (wrap && pixels + wordWidth_ + leftInset_ + xStart_ + pending >= limit - rightInset_) {
      toWord();
      // Ends the line as it stands; the part of the word gathered so far then becomes the start of
      // the next one.
      endLine(true);
      pending = 0;
    }
    if (record.glyphs.emplace_back()) {
      Glyph& glyph = record.glyphs.back();
      // Stored in pixels, so later steps add advances up without any scale.
      glyph.advance = pixels;
      glyph.xOffset = xOffset;
      glyph.yOffset = yOffset;
      glyph.bitmap = bitmap;
      std::memcpy(glyph.bounds, bounds, sizeof(bounds));
      glyph.index = glyphIndex;
      glyph.code = shown;
      glyph.kind = Glyph::kFontGlyph;
      recordAdvance += pixels;
    }
    if (ch == kZeroWidthSpace || ch == kSpace) {
      // The word ends. When it is the only one pending, stays on the line and joins the line's
      // last record, its glyphs go there straight, as toWord and flushWord would put them.
      if (word_.empty() && !record.glyphs.empty() && !line_.empty() && mergeable(line_.back(), record)) {
        // Counted for the overflow check only. If the word doesn't fit, the sum goes back to 0,
        // because toWord adds the same width again.
        wordWidth_ += recordAdvance;
        floatInsets(currentLineHeight_);
        if (!wordOverflowsLine()) {
          mergeIntoLastRecord(&record.glyphs);
          wordWidth_ = 0;
          recordAdvance = 0;
          pending = 0;
          continue;
        }
        wordWidth_ = 0;
      }
      toWord();
      flushWord();
      pending = 0;
    } else {
      pending += pixels;
    }
  }
  // Not flushed: the next run may continue this word, and finish flushes the last one.
  toWord();
  // An unused buffer goes back for the next record.
  if (record.glyphs.capacity() > 0) spareGlyphs_.push_back(std::move(record.glyphs));
}

void TextLayout::floatInsets(float lineHeight) {
  leftInset_ = rightInset_ = 0;
  for (const FloatingZone& zone : zones_) {
    if (zone.x0 > kZoneLimit || zone.x1 < -kZoneLimit) continue;
    // Keeps only zones that meet the line's height, touching edges included: a zone ending at y 20
    // still narrows a line that starts there.
    if (zone.y1 < y_ || zone.y0 > y_ + lineHeight) continue;
    const float zoneWidth = zone.x1 - zone.x0;
    if (zone.side == FloatingZone::kLeft) leftInset_ = std::max(leftInset_, zoneWidth);
    if (zone.side == FloatingZone::kRight) rightInset_ = std::max(rightInset_, zoneWidth);
    return;
  }
}

// Works out the line's height and turns each record's offsets from line-relative into field
// positions. It may run only once for a line, since it reads the yOffset it overwrites.
void TextLayout::placeLine(float* lineHeight) {
  float ascent = 0;
  float descent = 0;
  for (const TextGlyphRecord& r : line_) {
    if (r.verticalAlignment != TextGlyphRecord::kBaseline) continue;
    // Baseline records come first, as the others are fitted around them. A yOffset of 12 with a
    // line height of 15 gives 12 above the baseline and 3 below.
    ascent = std::max(ascent, r.yOffset);
    descent = std::max(descent, r.lineHeight - r.yOffset);
  }
  for (const TextGlyphRecord& r : line_) {
    if (r.verticalAlignment == TextGlyphRecord::kMiddle) {
      // The descent is set before the ascent because both need the old ascent. A record 40 high
      // beside an ascent of 12 gives a descent of 14 and an ascent of 26, together 40.
      descent = std::max(descent, r.lineHeight / 2 - ascent / 2);
      ascent = std::max(ascent, ascent / 2 + r.lineHeight / 2);
    } else if (r.verticalAlignment == TextGlyphRecord::kTop) {
      descent = std::max(descent, r.lineHeight - ascent);
    }
  }
  *lineHeight = ascent + descent;
  float x = leftInset_ + xStart_;
  for (int i = 0; i < line_.size(); ++i) {
    TextGlyphRecord& r = line_[i];
    r.xOffset = x;
    // The last record's width would move x past the line's end, which nothing reads.
    if (i + 1 < line_.size()) x += recordWidth(r);
    switch (r.verticalAlignment) {
      case TextGlyphRecord::kMiddle:
        // Centres the record: one 20 high in a line of 40 has its lower edge at y_ + 30 and its
        // upper one at y_ + 10.
        r.yOffset = y_ + *lineHeight / 2 + r.yOffset / 2;
        break;
      case TextGlyphRecord::kTop:
        r.yOffset = y_ + r.yOffset;
        break;
      default:
        r.yOffset = y_ + ascent;
        break;
    }
    r.hasXOffset = r.hasYOffset = 1;
  }
}

// leftover is the line's free width. Right alignment moves the records by all of it and centring
// by half; left alignment needs no step.
void TextLayout::alignLine(int mode, float leftover) {
  if (line_.empty()) return;
  if (mode == TextAttributes::kRight || mode == TextAttributes::kCenter) {
    const float shift = mode == TextAttributes::kRight ? leftover : leftover / 2;
    for (TextGlyphRecord& r : line_) {
      if (r.hasXOffset) r.xOffset += shift;
    }
    return;
  }
  if (mode != TextAttributes::kJustify) return;
  // Trailing spaces take no width; all but the last (already out of the line's width) give
  // theirs to the spaces between words.
  array<Glyph>& last = line_.back().glyphs;
  int trailing = last.size();
  while (trailing > 0 && last[trailing - 1].code == kSpace) --trailing;
  for (int i = trailing; i < last.size(); ++i) {
    // endLine has already taken the very last space out of the line's width, so adding its advance
    // here would count it twice.
    if (i != last.size() - 1) leftover += last[i].advance;
    last[i].advance = 0;
  }
  int spaces = 0;
  for (int r = 0; r < line_.size(); ++r) {
    const int end = r == line_.size() - 1 ? trailing : line_[r].glyphs.size();
    for (int i = 0; i < end; ++i) spaces += line_[r].glyphs[i].code == kSpace;
  }
  // A line of one word stays at the left, and the division below never meets 0.
  if (spaces == 0) return;
  // With 12 pixels left and 3 spaces each space grows by 4, and what follows the second one moves
  // by 8.
  const float extra = leftover / spaces;
  float moved = 0;
  for (int r = 0; r < line_.size(); ++r) {
    // A record moves by what the spaces before it gained; inside it the wider advances do the
    // same.
    line_[r].xOffset += moved;
    const int end = r == line_.size() - 1 ? trailing : line_[r].glyphs.size();
    for (int i = 0; i < end; ++i) {
      if (line_[r].glyphs[i].code != kSpace) continue;
      line_[r].glyphs[i].advance += extra;
      moved += extra;
    }
  }
}

// Reaching the limit already counts as too wide. At width 200 with a right margin of 10 and no
// floating zone the limit is 186. Without wrapping nothing overflows.
bool TextLayout::wordOverflowsLine() const {
  const float limit = width() - settings_.rightMargin - rightInset_ - kRightEdge;
  return settings_.wrap && lineWidth() + wordWidth_ + xStart_ + leftInset_ >= limit;
}

// Ends the line when forced or when the pending word doesn't fit, and in every case puts the
// pending word on the current line afterwards. The word therefore opens a new line or continues
// the old one.
void TextLayout::endLine(bool forced) {
  floatInsets(currentLineHeight_);
  float lineWidth = this->lineWidth();
  const float limit = width() - settings_.rightMargin - rightInset_ - kRightEdge;
  if (forced || wordOverflowsLine()) {
    // A space at the end hangs over the edge: its width must not push right-aligned or centred
    // text aside.
    if (!line_.empty() && !line_.back().glyphs.empty() && line_.back().glyphs.back().code == kSpace) {
      lineWidth -= line_.back().glyphs.back().advance;
    }
    float lineHeight = 0;
    placeLine(&lineHeight);
    // The line's last record decides the alignment; a line without records takes the field's.
    int mode = line_.empty() ? settings_.alignment : line_.back().alignment;
    const bool rightToLeft = !line_.empty() && !line_.back().leftToRight;
    // Only finish sets lastLine_, so the end of the text isn't stretched to the full width.
    if (lastLine_ && mode == TextAttributes::kJustify) mode = TextAttributes::kLeft;
    alignLine(mode, limit - (lineWidth + leftInset_ + xStart_));

    const float available = width() - settings_.rightMargin - kRightEdge;
    for (const TextGlyphRecord& r : line_) {
      if (r.hyperlink < 0 || r.hyperlink >= links_.size()) continue;
      const float w = recordWidth(r);
      // Right-to-left records are mirrored when drawn, so their link areas are mirrored here: in
      // 186 pixels a record at 10 with width 50 is found at 126.
      const float x = rightToLeft ? available - r.xOffset - w : r.xOffset;
      links_[r.hyperlink].rects.push_back(Rect{x, x + w, r.yOffset - r.textHeight, r.yOffset + r.lineHeight - r.textHeight});
    }
    if (!line_.empty()) {
      TextLineInfo info;
      // Lines follow each other without gaps: the first glyph of a line is the previous line's
      // first plus its count.
      if (!lines_.empty()) info.first = lines_.back().first + lines_.back().count;
      for (const TextGlyphRecord& r : line_) info.count += r.glyphs.size();
      lines_.push_back(info);
    }
    for (TextGlyphRecord& r : line_) finished_.push_back(std::move(r));
    line_.clear();
    lineHeadWidth_ = lineLastWidth_ = 0;

    int boundsMode = mode;
    // Mirroring turns left-aligned right-to-left text into text at the right edge, so the two
    // modes change places for the bounds.
    if (!finished_.empty() && !finished_.back().leftToRight) {
      if (boundsMode == TextAttributes::kLeft) {
        boundsMode = TextAttributes::kRight;
      } else if (boundsMode == TextAttributes::kRight) {
        boundsMode = TextAttributes::kLeft;
      }
    }
    Rect span{xStart_, xStart_ + lineWidth, 0, y_ + lineHeight};
    if (boundsMode == TextAttributes::kRight) {
      span.x_min = settings_.bounds.x_min + width() - lineWidth - settings_.rightMargin;
      span.x_max = span.x_min + lineWidth;
    } else if (boundsMode == TextAttributes::kCenter) {
      span.x_min = settings_.bounds.x_min + (width() - settings_.leftMargin - settings_.rightMargin) / 2 - lineWidth / 2;
      span.x_max = span.x_min + lineWidth;
    } else if (boundsMode == TextAttributes::kJustify) {
      span.x_min = settings_.leftMargin;
      span.x_max = settings_.rightMargin;
    }
    extend(&textBounds_, span, &firstBounds_);
    textBounds_.y_min = std::min(textBounds_.y_min, 0.0f);
    // The next line keeps the indent after a forced end and starts at the plain margin when a word
    // overflowed.
    xStart_ = std::max(0.0f, settings_.leftMargin + (forced ? settings_.indent : 0));
    // Comes after the records and bounds were placed with the old y_. A line without records has
    // height 0 and moves nothing down.
    y_ += lineHeight;
  }
  joinWord();
}

// Needs a line with a last record that mergeable has accepted. The source ends up empty in either
// case, and its buffer can be used again.
void TextLayout::mergeIntoLastRecord(array<Glyph>* from) {
  array<Glyph>& glyphs = line_.back().glyphs;
  glyphs.reserve(std::max(glyphs.capacity(), glyphs.size() + from->size()));
  // Summed in the same order as one glyph at a time, kept in a register meanwhile.
  float width = lineLastWidth_;
  for (const Glyph& glyph : *from) width += glyph.advance;
  lineLastWidth_ = width;
  if (!glyphs.append_moved(*from)) from->clear();
}

void TextLayout::joinWord() {
  for (TextGlyphRecord& r : word_) {
    if (!line_.empty() && mergeable(line_.back(), r)) {
      mergeIntoLastRecord(&r.glyphs);
      if (r.glyphs.capacity() > 0) spareGlyphs_.push_back(std::move(r.glyphs));
    } else {
      // The former last record now belongs to the head: lineHeadWidth_ covers all records but the
      // last, lineLastWidth_ that one, which keeps merging cheap.
      if (!line_.empty()) lineHeadWidth_ += lineLastWidth_;
      // Measured before the move, which empties r.
      lineLastWidth_ = recordWidth(r);
      line_.push_back(std::move(r));
    }
  }
  word_.clear();
  wordWidth_ = 0;
}

void TextLayout::finish() {
  // The pending word may itself cause a line end, and that line isn't the last one; hence the flag
  // is set only afterwards.
  flushWord();
  lastLine_ = true;
  endLine(true);
  lastLine_ = false;
}

// Places a record beside the text at the current height. It goes straight to finished_, so line
// placement never touches it, and the text learns of it through its zone in floatInsets.
void TextLayout::addFloatingRecord(TextGlyphRecord record, int side) {
  const float w = recordWidth(record);
  // Read before y_ is added: until then yOffset is the record's height below the line's top.
  const float height = record.yOffset;
  record.yOffset += y_;
  // At the right, a record 50 wide in a field of 200 with margin 10 spans 136 to 186, the limit
  // the text has too.
  record.xOffset = side == FloatingZone::kLeft ? xStart_ : width() - settings_.rightMargin - kRightEdge - w;
  record.hasXOffset = record.hasYOffset = 1;
  FloatingZone zone;
  zone.side = side;
  zone.x0 = record.xOffset;
  zone.x1 = record.xOffset + w;
  zone.y0 = y_;
  zone.y1 = y_ + height;
  zones_.push_back(zone);
  finished_.push_back(record);
}

// Moves records that are already finished, so it belongs after finish; a line still being gathered
// would stay behind.
void TextLayout::shiftVertically(float dy) {
  for (TextGlyphRecord& record : finished_) {
    if (record.hasYOffset) record.yOffset += dy;
  }
  textBounds_.y_min += dy;
  textBounds_.y_max += dy;
}

// index counts glyphs through all finished records, line feeds included. The rectangle runs from
// the text height above the baseline down to it.
Rect TextLayout::charRect(int index) const {
  int counted = 0;
  for (const TextGlyphRecord& r : finished_) {
    float x = r.xOffset;
    for (const Glyph& glyph : r.glyphs) {
      if (counted++ == index) return Rect{x, x + glyph.advance, r.yOffset - r.textHeight, r.yOffset};
      x += glyph.advance;
    }
  }
  if (finished_.empty()) return Rect{0, 0, -settings_.textHeight, 0};
  const TextGlyphRecord& last = finished_.back();
  // Past the last glyph x_min is where the next character would start; x_max is a plain 0 and no
  // edge.
  return Rect{last.xOffset + recordWidth(last), 0, last.yOffset - settings_.textHeight, last.yOffset};
}

}  // namespace flinta
