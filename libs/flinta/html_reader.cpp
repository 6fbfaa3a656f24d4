/*
 * Turns HTML source into layout records and plain text in one pass. parse splits the source at '<'
 * and '>': an opening tag goes through readTag to applyTag, which changes a copy of the top of
 * stack_ and, for tags that enclose text, pushes it; text goes to bufferText under the attributes
 * on top. buffer_ and recordOf_ run side by side, recordOf_ indexing records_, while runs_ marks
 * stretches of one direction. flushText hands these to the layout and empties them, so it has to
 * run before an image is placed and once at the end.
 */
#include "libs/flinta/html_reader.h"

#include <cstdlib>
#include <cstring>

#include "libs/flinta/character.h"
#include "libs/flinta/font.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/render_handler.h"

namespace flinta {

namespace {

struct Entity {
  const char* text;
  uint32_t codePoint;
};
// Matched with case and with the semicolon. Any other entity, such as "&quot;", stays in the text
// as written.
constexpr Entity kEntities[] = {{"&nbsp;", 0x00A0}, {"&amp;", 0x0026}, {"&gt;", 0x003E}, {"&lt;", 0x003C}};

constexpr uint16_t kFirstRightToLeft = 0x0600;

bool equalsIgnoringCase(const String& a, const char* b) {
  return flinta::equalsIgnoringCase(a.c_str(), a.length(), b, static_cast<int>(std::strlen(b)));
}

using TagAttribute = html_reader::TagAttribute;

// The tag's attribute of a name (ignoring case), the last one given; null when there is none.
const TagAttribute* attribute(const html_reader::TagAttributes& tag, const char* name) {
  const int length = static_cast<int>(std::strlen(name));
  for (int i = tag.size() - 1; i >= 0; --i) {
    if (flinta::equalsIgnoringCase(tag[i].name, tag[i].nameLength, name, length)) return &tag[i];
  }
  return nullptr;
}

// The views are not zero-terminated, so a value is copied into a String before atoi, atof or
// strchr may read it.
String valueOf(const TagAttribute& attribute) { return String(attribute.value, attribute.valueLength); }

// Compares with case. The length test comes first so that memcmp stays inside both texts.
bool valueIs(const TagAttribute& attribute, const char* text) {
  return static_cast<size_t>(attribute.valueLength) == std::strlen(text) &&
         std::memcmp(attribute.value, text, static_cast<size_t>(attribute.valueLength)) == 0;
}

bool valueEqualsIgnoringCase(const TagAttribute& attribute, const char* text) {
  return flinta::equalsIgnoringCase(attribute.value, attribute.valueLength, text, static_cast<int>(std::strlen(text)));
}

// Reads a tag's text (between "<" and ">"): the tag's name under "name", then every
// name="value" (or 'value') pair, each given to add(name, nameLength, value, valueLength) in
// order. False when a value lacks its quotes (the pairs before it were given).
template <class Add>
bool readTag(const char* text, int length, Add add) {
  // Nothing is added for an empty text or a closing tag, so the caller finds no "name" entry, yet
  // the result is true.
  if (length <= 0 || text[0] == '/') return true;
  const char* end = text + length;
  const char* blank = static_cast<const char*>(std::memchr(text, ' ', length));
  const char* slash = static_cast<const char*>(std::memchr(text, '/', length));
  // The blank is preferred to the slash, so "br/" and "br /" both give "br", and a slash inside a
  // later value, as in "img src='a/b'", does not cut the name.
  const char* nameEnd = blank ? blank : slash ? slash : end;
  add("name", 4, text, static_cast<int>(nameEnd - text));
  const char* equals = static_cast<const char*>(std::memchr(text, '=', length));
  while (equals) {
    // The attribute's name is found backwards from its '=' to the blank before it, so no blank may
    // stand between name and '='.
    const char* nameStart = equals;
    while (nameStart > text && nameStart[-1] != ' ') --nameStart;
    const char* quote = equals + 1;
    while (quote < end && *quote != '"' && *quote != '\'') ++quote;
    if (quote >= end) return false;
    // The closing quote must be of the same kind as the opening one, so "it's" can stand inside
    // double quotes.
    const char* close = static_cast<const char*>(std::memchr(quote + 1, *quote, end - quote - 1));
    if (!close) return false;
    add(nameStart, static_cast<int>(equals - nameStart), quote + 1, static_cast<int>(close - quote - 1));
    // The search resumes after the closing quote, so an '=' inside a value, as in href="a?b=c",
    // does not start another attribute.
    equals = static_cast<const char*>(std::memchr(close + 1, '=', end - close - 1));
  }
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // A character that is no hexadecimal digit counts as 0 but keeps its place in the number.
  return 0;
}

// Hexadecimal digits read from the last towards the first, each filling the next 4 bits upwards,
// over a top byte of 0xFF; the low 24 bits are the colour.
RGBA hexColor(const char* digits, int length) {
  uint32_t value = 0xFF000000u;
  int shift = 0;
  // "FF8000" gives 0xFFFF8000, that is red 255, green 128, blue 0; the short "F0" gives blue 240
  // alone. The shift limit stops after eight digits, since shifting a 32-bit value by 32 is
  // undefined. Digits seven and eight only reach the top byte, which the result ignores.
  for (int i = length - 1; i >= 0 && shift < 32; --i, shift += 4) value |= static_cast<uint32_t>(hexDigit(digits[i])) << shift;
  return RGBA{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value), 255};
}

// A text of nothing but blanks gives an empty string: begin reaches end, and the second loop then
// has nothing to take off.
String trimmed(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
  return String(begin, static_cast<int>(end - begin));
}

// Name, bold and italic are set on a new Font because copies of the attributes may share one;
// changing it in place would also restyle the outer levels of the stack and text already buffered.
smart_ptr<Font> fontCopy(const TextAttributes& attributes) {
  smart_ptr<Font> font = new Font(attributes.font ? attributes.font->getPlayer() : nullptr);
  if (attributes.font) font->copyFrom(*attributes.font);
  return font;
}

// Strong characters begin and end the stretches of a right-to-left run that keep their order.
bool isStrong(uint16_t c) { return c < kFirstRightToLeft && isLetterOrNumber(c); }

}  // namespace

// The first entry is the field's default format and stays at the bottom of the stack for the
// reader's lifetime, so stack_.back() can be read at any time. The target is held by plain pointer
// and must outlive the reader.
html_reader::html_reader(HtmlTarget* target, const TextAttributes& first) : target_(target) { stack_.push_back(first); }

String html_reader::replaceEntities(const char* text, int length) {
  String out;
  // Start of the text not yet written to out; plain stretches are copied in one piece when an
  // entity or the end is reached.
  int copied = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] != '&') continue;
    for (const Entity& entity : kEntities) {
      const int size = static_cast<int>(std::strlen(entity.text));
      if (length - i < size || std::memcmp(text + i, entity.text, size) != 0) continue;
      out.append(text + copied, i - copied);
      appendCodePoint(&out, entity.codePoint);
      // Continues behind the entity, so its replacement is not read again: "a&amp;lt;" gives
      // "a&lt;" and not "a<".
      i += size - 1;
      copied = i + 1;
      break;
    }
  }
  out.append(text + copied, length - copied);
  return out;
}

RGBA html_reader::parseColor(const char* value) {
  if (value[0] == '#') return hexColor(value + 1, static_cast<int>(std::strlen(value + 1)));
  // Decimal 16711680 is 0xFF0000 and gives pure red. Text without a leading number reads as 0,
  // which is black; the cast keeps the low 32 bits of larger or negative numbers.
  const uint32_t number = static_cast<uint32_t>(std::strtoll(value, nullptr, 10));
  return RGBA{static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), 255};
}

bool html_reader::parse_tag(Attributes* out, const char* text, int length) {
  out->clear();
  return readTag(text, length, [out](const char* name, int nameLength, const char* value, int valueLength) {
    out->set(StringI(name, nameLength), String(value, valueLength));
  });
}

void html_reader::setAttributesFromStyle(TextAttributes* a, const String& style) {
  const char* p = style.c_str();
  const char* end = p + style.length();
  while (p < end) {
    const char* stop = static_cast<const char*>(std::memchr(p, ';', end - p));
    // The last property needs no ';' behind it. A piece without a colon is passed over, as is a
    // name not known below.
    if (!stop) stop = end;
    const char* colon = static_cast<const char*>(std::memchr(p, ':', stop - p));
    if (colon) {
      String name = trimmed(p, colon);
      const String value = trimmed(colon + 1, stop);
      // A property list may come with its braces.
      if (name.length() && name.c_str()[0] == '{') name = trimmed(name.c_str() + 1, name.c_str() + name.length());
      const char* v = value.c_str();
      if (equalsIgnoringCase(name, "font-family")) {
        a->font = fontCopy(*a);
        a->font->setName(value);
      } else if (equalsIgnoringCase(name, "color")) {
        // The first character is dropped unread, so the value is expected as '#' and hexadecimal
        // digits; the decimal form that parseColor takes does not apply here.
        if (value.length() > 0) a->color = hexColor(v + 1, value.length() - 1);
      } else if (equalsIgnoringCase(name, "font-size")) {
        // atoi stops at the first character that is no digit, so "12px" gives 12; the same holds
        // for the paddings below.
        a->size = static_cast<float>(std::atoi(v));
      } else if (equalsIgnoringCase(name, "font-style")) {
        a->font = fontCopy(*a);
        // Any value but "italic" turns italic off, so "normal" needs no case of its own; weight
        // and decoration work the same way.
        a->font->setItalic(equalsIgnoringCase(value, "italic"));
      } else if (equalsIgnoringCase(name, "font-weight")) {
        a->font = fontCopy(*a);
        a->font->setBold(equalsIgnoringCase(value, "bold"));
      } else if (equalsIgnoringCase(name, "text-decoration")) {
        a->underline = equalsIgnoringCase(value, "underline");
      } else if (equalsIgnoringCase(name, "vertical-align")) {
        // Unlike the switches above, an unknown value here leaves the inherited alignment; float
        // behaves likewise.
        if (equalsIgnoringCase(value, "top")) a->verticalAlignment = TextGlyphRecord::kTop;
        if (equalsIgnoringCase(value, "bottom")) a->verticalAlignment = TextGlyphRecord::kBottom;
        if (equalsIgnoringCase(value, "middle")) a->verticalAlignment = TextGlyphRecord::kMiddle;
      } else if (equalsIgnoringCase(name, "padding-left")) {
        a->paddingLeft = std::atoi(v);
      } else if (equalsIgnoringCase(name, "padding-right")) {
        a->paddingRight = std::atoi(v);
      } else if (equalsIgnoringCase(name, "padding-top")) {
        a->paddingTop = std::atoi(v);
      } else if (equalsIgnoringCase(name, "padding-bottom")) {
        a->paddingBottom = std::atoi(v);
      } else if (equalsIgnoringCase(name, "float")) {
        if (equalsIgnoringCase(value, "left")) a->floatSide = FloatingZone::kLeft;
        if (equalsIgnoringCase(value, "right")) a->floatSide = FloatingZone::kRight;
      } else if (equalsIgnoringCase(name, "direction")) {
        a->leftToRight = !equalsIgnoringCase(value, "rtl");
      }
    }
    p = stop + 1;
  }
}

void html_reader::parse(const char* source) {
  // A null or empty source returns before the plain text is cleared, so the target keeps what it
  // had.
  if (!source || !*source) return;
  target_->plainText() = "";
  // The host's text-format hook sees the field's default format; only the direction it gives is
  // used by the reader.
  if (HostInterface* host = hostInterface()) {
    // A reference into the stack: the direction set below reaches the bottom entry itself, and so
    // each level copied from it.
    TextAttributes& first = stack_[0];
    HostInterface::TextFormatRequest request;
    request.field = target_->layout().settings().field;
    request.fontName = first.font ? first.font->getName() : String("Times New Roman");
    request.bold = first.font && first.font->isBold();
    request.italic = first.font && first.font->isItalic();
    request.size = first.size;
    request.leading = target_->layout().settings().leading;
    request.leftToRight = true;
    request.glyphTextureIndex = first.glyphTextureIndex;
    host->formatText(&request);
    first.leftToRight = request.leftToRight;
  }
  const int length = static_cast<int>(std::strlen(source));
  // Reused by every tag: its attributes view the source.
  TagAttributes tag;
  int p = 0;
  while (p < length) {
    if (source[p] == '<') {
      const char* close = static_cast<const char*>(std::memchr(source + p + 1, '>', length - p - 1));
      // A '<' without '>' ends the reading: the rest of the source is dropped, while text buffered
      // before it still goes out through flushText.
      if (!close) break;
      const int tagEnd = static_cast<int>(close - source);
      if (source[p + 1] == '/') {
        // The bottom entry is never popped, so surplus closing tags do no more than return to the
        // default format.
        if (stack_.size() > 1) stack_.pop_back();
      } else {
        // Only the reading is cut, not the skipping: of a tag of 600 characters the first 511 are
        // read, and p still moves behind its '>', so the remainder does not turn up as text.
        const int tagLength = std::min(tagEnd - p - 1, kMaxTagText);
        tag.clear();
        readTag(source + p + 1, tagLength, [&tag](const char* name, int nameLength, const char* value, int valueLength) {
          tag.push_back(TagAttribute{name, nameLength, value, valueLength});
        });
        applyTag(tag);
      }
      p = tagEnd + 1;
      continue;
    }
    const char* next = static_cast<const char*>(std::memchr(source + p, '<', length - p));
    const int runEnd = next ? static_cast<int>(next - source) : length;
    // Text without entities is taken from the source as it stands.
    if (std::memchr(source + p, '&', runEnd - p)) {
      bufferText(replaceEntities(source + p, runEnd - p), stack_.back());
    } else {
      bufferText(source + p, runEnd - p, stack_.back());
    }
    p = runEnd;
  }
  // Text is otherwise handed over only in front of an image, so without this call whatever follows
  // the last image would not reach the layout.
  flushText();
}

void html_reader::applyTag(const TagAttributes& tag) {
  // Works on a copy: changes last until the matching closing tag when the copy is pushed, and for
  // this tag alone when it is not, as with img and br.
  TextAttributes a = stack_.back();
  const TagAttribute* className = attribute(tag, "class");
  String properties;
  // With a style sheet and a class on the tag, dir is not looked at, even when the sheet has no
  // such class.
  if (className && target_->hasStyleSheet()) {
    if (target_->styleOfClass(valueOf(*className), &properties)) setAttributesFromStyle(&a, properties);
  } else if (const TagAttribute* dir = attribute(tag, "dir")) {
    a.leftToRight = !valueEqualsIgnoringCase(*dir, "rtl");
  }
  const TagAttribute* found = attribute(tag, "name");
  // An empty tag "<>" ends here.
  if (!found) return;
  const TagAttribute& name = *found;
  if (valueIs(name, "p") || valueIs(name, "span")) {
    if (const TagAttribute* align = attribute(tag, "align")) {
      // The index is what is stored as alignment (left 0, right 1, center 2, justify 3), so the
      // order must not change.
      static const char* const kAlignments[] = {"left", "right", "center", "justify"};
      for (int i = 0; i < 4; ++i) {
        if (valueEqualsIgnoringCase(*align, kAlignments[i])) a.alignment = i;
      }
    }
    // The line feed stands between paragraphs, so the first p adds none. The && keeps span from
    // being counted.
    if (valueIs(name, "p") && paragraphs_++ > 0) bufferText("\n", a);
    stack_.push_back(a);
  } else if (valueIs(name, "font")) {
    if (const TagAttribute* face = attribute(tag, "face")) {
      a.font = fontCopy(a);
      a.font->setName(valueOf(*face));
    }
    if (const TagAttribute* color = attribute(tag, "color")) {
      if (color->valueLength > 0) a.color = parseColor(valueOf(*color).c_str());
    }
    if (const TagAttribute* size = attribute(tag, "size")) {
      const String text = valueOf(*size);
      const char* v = text.c_str();
      // Percentages are tested before signs. From an inherited size of 20, "150%" gives 30 and
      // "+50%" gives 10, while "+5" gives 25 and "-5" gives 15. The last character, the '%', is
      // taken off before the number is read.
      if (std::strchr(v, '%')) {
        a.size = a.size * static_cast<float>(std::atof(String(v, text.length() - 1).c_str())) / 100.0f;
      } else if (v[0] == '+' || v[0] == '-') {
        // A plain number below must be above 0; "0" or unreadable text keeps the inherited size.
        a.size += static_cast<float>(std::atof(v));
      } else if (const double number = std::atof(v); number > 0) {
        a.size = static_cast<float>(number);
      }
    }
    stack_.push_back(a);
  } else if (valueIs(name, "b") || valueIs(name, "i")) {
    a.font = fontCopy(a);
    if (valueIs(name, "b")) a.font->setBold(true);
    if (valueIs(name, "i")) a.font->setItalic(true);
    stack_.push_back(a);
  } else if (valueIs(name, "u")) {
    a.underline = true;
    stack_.push_back(a);
  } else if (valueIs(name, "a")) {
    // Without href the level is pushed all the same, so that the closing tag pops this level and
    // not the one around it.
    if (const TagAttribute* href = attribute(tag, "href")) a.link = target_->layout().addHyperlink(valueOf(*href));
    stack_.push_back(a);
  } else if (valueIs(name, "img")) {
    if (const TagAttribute* style = attribute(tag, "style")) setAttributesFromStyle(&a, valueOf(*style));
    // Read after the style, so align wins over a float given there.
    if (const TagAttribute* align = attribute(tag, "align")) {
      if (valueEqualsIgnoringCase(*align, "left")) a.floatSide = FloatingZone::kLeft;
      if (valueEqualsIgnoringCase(*align, "right")) a.floatSide = FloatingZone::kRight;
    }
    // addImage writes to the layout at once, while earlier text may still wait in the buffer;
    // without this flush the image would come before the text that precedes it.
    flushText();
    addImage(tag, a);
  } else if (valueIs(name, "br")) {
    bufferText("\n", a);
  }
}

void html_reader::addImage(const TagAttributes& tag, TextAttributes a) {
  const TagAttribute* sourceFound = attribute(tag, "src");
  const String source = sourceFound ? valueOf(*sourceFound) : String();
  BitmapInfo* bitmap = sourceFound ? target_->findImage(source) : nullptr;
  Character* object = nullptr;
  // An inline object is only made when the source names no bitmap, since making one attaches it to
  // the field.
  if (!bitmap && sourceFound) {
    const TagAttribute* id = attribute(tag, "id");
    object = target_->makeInlineObject(source, id ? valueOf(*id) : String());
  }
  const TagAttribute* widthText = attribute(tag, "width");
  const TagAttribute* heightText = attribute(tag, "height");
  // 0 stands for "not given": a missing, unreadable or negative size is replaced below by the
  // image's own, width and height each for itself.
  int width = widthText ? std::atoi(valueOf(*widthText).c_str()) : 0;
  int height = heightText ? std::atoi(valueOf(*heightText).c_str()) : 0;
  if (bitmap) {
    if (width <= 0) width = bitmap->getWidth();
    if (height <= 0) height = bitmap->getHeight();
    target_->sizeImage(bitmap, width, height);
  } else if (object) {
    if (width <= 0) width = static_cast<int>(object->getWidth());
    if (height <= 0) height = static_cast<int>(object->getHeight());
  }
  // An image that is not found takes no room but its paddings.
  if (!bitmap && !object) width = height = 0;
  Glyph glyph;
  // An image that was not found still becomes a bitmap glyph, with a null bitmap.
  glyph.kind = bitmap || !object ? Glyph::kInlineBitmap : Glyph::kInlineObject;
  glyph.bitmap = bitmap;
  // With paddings left 2, right 3, top 4, bottom 1 and an image of 10 by 20, the advance is 15, x
  // runs from 2 to 12, y from -21 to -1, and yOffset is 25. textHeight stays 20, without paddings;
  // a leading of 2 makes lineHeight 27.
  glyph.advance = static_cast<float>(a.paddingLeft + width + a.paddingRight);
  glyph.bounds[0] = static_cast<float>(a.paddingLeft);
  glyph.bounds[1] = static_cast<float>(a.paddingLeft + width);
  glyph.bounds[2] = static_cast<float>(-a.paddingBottom - height);
  glyph.bounds[3] = static_cast<float>(-a.paddingBottom);
  TextGlyphRecord record;
  record.underline = a.underline;
  record.alignment = a.alignment;
  record.verticalAlignment = a.verticalAlignment;
  record.leftToRight = a.leftToRight;
  record.hyperlink = a.link;
  record.yOffset = static_cast<float>(a.paddingBottom + height + a.paddingTop);
  record.nominalSize = 1024;
  record.textHeight = static_cast<float>(height);
  record.lineHeight = record.yOffset + target_->layout().settings().leading;
  record.glyphs.push_back(glyph);
  if (a.floatSide != 0) {
    target_->layout().addFloatingRecord(record, a.floatSide);
  } else {
    target_->layout().appendRecord(record);
  }
  // One blank stands for the image in the plain text, whether it floats, sits in the line or was
  // not found.
  target_->plainText() += " ";
}

void html_reader::bufferText(const String& text, const TextAttributes& attributes) {
  bufferText(text.c_str(), text.length(), attributes);
}

void html_reader::bufferText(const char* text, int length, const TextAttributes& attributes) {
  // When the attributes cannot be stored the text is dropped whole, from the plain text too;
  // otherwise recordOf_ would point at a record that does not exist.
  if (!records_.push_back(attributes)) return;
  const int record = records_.size() - 1;
  const int before = buffer_.size();
  const char* cursor = text;
  const char* end = cursor + length;
  while (cursor < end && *cursor) {
    uint32_t c = utf8_decode_next(&cursor);
    // The buffer holds 16-bit units, one per character, so a code point such as U+1F600 does not
    // fit and is replaced. The plain text below still receives the original bytes.
    if (c > 0xFFFF) c = kReplacementChar;
    buffer_.push_back(static_cast<uint16_t>(c));
    recordOf_.push_back(record);
  }
  if (runs_.empty()) {
    runs_.push_back({0, 0, attributes.leftToRight});
  } else if (runs_.back().leftToRight != attributes.leftToRight) {
    // Five characters left to right followed by three right to left give the runs 0 to 5 and 5 to
    // 8; text of unchanged direction only moves the end of the last run.
    runs_.push_back({before, before, attributes.leftToRight});
  }
  runs_.back().end = buffer_.size();
  // Appended in source order; the later reordering touches buffer_ and recordOf_ only.
  target_->plainText().append(text, length);
}

// Reverses in place each stretch that begins and ends with a strong character. Blanks and
// punctuation inside the stretch turn with it, those after its last strong character stay: "ab 12,
// " before an Arabic letter becomes "21 ba, ".
void html_reader::reorderRightToLeft(const LeftToRightInfo& run) {
  int i = run.first;
  while (i < run.end) {
    if (!isStrong(buffer_[i])) {
      ++i;
      continue;
    }
    const int start = i;
    int lastStrong = i;
    int j = i + 1;
    // Only a character from 0x0600 upwards or the end of the run closes the stretch, so several
    // words and numbers in a row are turned as one.
    while (j < run.end && buffer_[j] < kFirstRightToLeft) {
      if (isStrong(buffer_[j])) lastStrong = j;
      ++j;
    }
    for (int a = start, b = lastStrong; a < b; ++a, --b) {
      std::swap(buffer_[a], buffer_[b]);
      // Each character takes its record along, so a bold letter stays bold at its new place.
      std::swap(recordOf_[a], recordOf_[b]);
    }
    i = j;
  }
}

void html_reader::flushText() {
  if (!buffer_.empty() && !records_.empty() && !runs_.empty()) {
    for (const LeftToRightInfo& run : runs_) {
      // Has to come before the grouping below, because it moves the entries of recordOf_ that the
      // grouping compares.
      if (!run.leftToRight) reorderRightToLeft(run);
    }
    int first = 0;
    // Runs one step past the last character so that the final group is handed over too; the size
    // test comes first and keeps recordOf_ from being read there. Records 0 0 0 1 1 give appendRun
    // with first 0 and count 3, then first 3 and count 2.
    for (int i = 1; i <= buffer_.size(); ++i) {
      if (i < buffer_.size() && recordOf_[i] == recordOf_[first]) continue;
      target_->layout().appendRun(buffer_.data(), first, i - first, records_[recordOf_[first]]);
      first = i;
    }
  }
  // All four are emptied together, since recordOf_ and runs_ hold indexes into the others. A
  // second flush without new text hands nothing over.
  buffer_.clear();
  records_.clear();
  recordOf_.clear();
  runs_.clear();
}

}  // namespace flinta
