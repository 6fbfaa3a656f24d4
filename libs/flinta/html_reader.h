#pragma once

// The HTML text of text fields: a small tag reader keeping a stack of text attributes. Tags
// (p, span, font, b, i, u, a, img, br) and style-sheet classes change the attributes; the text
// between tags is buffered, right-to-left runs are reordered, and every run of equally formatted
// characters goes to the field's layout. Closing tags pop one level whatever they name.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/text_layout.h"

namespace flinta {

class Character;

class BitmapInfo;
class Player;

// What a parse writes into: the field's layout and plain text, and the field's style sheet.
class HtmlTarget {
 public:
  virtual ~HtmlTarget() = default;
  virtual TextLayout& layout() = 0;
  virtual String& plainText() = 0;
  // The properties of a style-sheet class as "name: value; ..." text; false when the field has no
  // style sheet or the sheet no such class.
  virtual bool styleOfClass(const String& className, String* properties) {
    (void)className;
    (void)properties;
    return false;
  }
  // The bitmap of an inline image's source and its size; null when there is none.
  virtual BitmapInfo* findImage(const String& source) {
    (void)source;
    return nullptr;
  }
  // Gives a bitmap found by findImage the width and height its image takes.
  virtual void sizeImage(BitmapInfo* bitmap, int width, int height) {
    (void)bitmap;
    (void)width;
    (void)height;
  }
  virtual bool hasStyleSheet() const { return false; }
  // The display object an inline image's source names (an ActionScript 3 class), made, attached
  // to the field under the name id and constructed; null when there is none.
  virtual Character* makeInlineObject(const String& source, const String& id) {
    (void)source;
    (void)id;
    return nullptr;
  }
};

class html_reader {
 public:
  // Tag texts longer than this are cut.
  static constexpr int kMaxTagText = 511;
  using Attributes = hash<StringI, String, stringi_hash_functor<StringI>>;
  // An attribute of the tag being applied, both parts viewed in the source; the tag's name comes
  // first, under "name". A later attribute of the same name (ignoring case) wins.
  struct TagAttribute {
    const char* name;
    int32_t nameLength;
    const char* value;
    int32_t valueLength;
  };
  using TagAttributes = array<TagAttribute>;

  html_reader(HtmlTarget* target, const TextAttributes& first);

  // Lays out an HTML source (UTF-8) into the target; the target's plain text is rebuilt.
  void parse(const char* source);
  // Fills the attributes from a tag's text (between "<" and ">"); false when a value lacks its
  // quotes (the attributes before it stay).
  static bool parse_tag(Attributes* out, const char* text, int length);
  // Applies a property list ("name: value; ...") to attributes.
  static void setAttributesFromStyle(TextAttributes* attributes, const String& style);
  // The text with its entities replaced (one pass).
  static String replaceEntities(const char* text, int length);
  // Reads a colour value: "#" and hexadecimal digits, else a decimal number.
  static RGBA parseColor(const char* value);

  void bufferText(const String& text, const TextAttributes& attributes);
  void flushText();

 private:
  struct LeftToRightInfo {
    int32_t first = 0;
    int32_t end = 0;
    bool leftToRight = true;
  };
  void applyTag(const TagAttributes& tag);
  void addImage(const TagAttributes& tag, TextAttributes attributes);
  void reorderRightToLeft(const LeftToRightInfo& run);
  // bufferText of length bytes of UTF-8.
  void bufferText(const char* text, int length, const TextAttributes& attributes);

  HtmlTarget* target_;
  array<TextAttributes> stack_;
  array<uint16_t> buffer_;
  array<TextAttributes> records_;
  array<int32_t> recordOf_;
  array<LeftToRightInfo> runs_;
  int paragraphs_ = 0;
};

}  // namespace flinta
