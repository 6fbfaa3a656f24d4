#pragma once

// Style sheets of text fields: class names mapped to styles, each style mapping CSS property
// names to their text values (names compared without regard to case). Filled from CSS text or a
// file by a reader that takes class rules only; the HTML reader asks for the style of a class.

#include "libs/flinta/as_object.h"
#include "libs/flinta/hash.h"

namespace flinta {

inline constexpr int kClassStyleSheet = 40;

class ASStyleSheet : public ASObject {
 public:
  // Property name -> value as written (leading blanks dropped, trailing blanks kept).
  using Style = hash<StringI, String, stringi_hash_functor<StringI>>;
  using Styles = hash<StringI, Style, stringi_hash_functor<StringI>>;

  explicit ASStyleSheet(Player* player);
  bool is(int classId) const override { return classId == kClassStyleSheet || ASObject::is(classId); }
  String toString() override { return String("[object StyleSheet]"); }

  // The properties of a class as "name:value;" text; false when the sheet has no such class.
  bool styleOfClass(const String& className, String* properties);
  const Style* findStyle(const String& className) const;
  Styles& styles() { return styles_; }

 private:
  Styles styles_;
};

// The CSS reader of style sheets. Malformed text never fails: what was read stays.
class CSSReader {
 public:
  // Replaces every style of the sheet with the class rules of the text.
  static void parse(ASStyleSheet* sheet, const char* text, int length);
  // Adds the properties of one rule body to a style.
  static void parseStyle(ASStyleSheet::Style* style, const char* body, int length);
};

// The ActionScript 2 "TextField.StyleSheet": an empty sheet with "load" and "parseCSS".
void styleSheetConstructor(const FunctionCall& call);
// Gives a sheet its two methods (not enumerated); the ActionScript 3 class does so on init.
void addStyleSheetMethods(ASObject* sheet);
// Registers the ActionScript 3 class "StyleSheet" of "flash.text" with the player's engine.
bool registerStyleSheetClass(Player* player);

}  // namespace flinta
