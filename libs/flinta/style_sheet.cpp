/*
 * Turns CSS text, passed in by script or read from a file, into a style sheet's class table, and
 * looks classes up again, as a table or as text. Both script methods end in CSSReader::parse,
 * which empties the table, cuts the text into rules and gives each rule body to parseStyle. The
 * ActionScript 2 constructor and the ActionScript 3 init callback attach the same two methods, so
 * both kinds of sheet fill the same way.
 */
#include "libs/flinta/style_sheet.h"

#include <cstring>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/file.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/player.h"

namespace flinta {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where a property name starts, looking back from its end.
bool endsPropertyName(char c) { return c == '\t' || c == '\n' || c == ' ' || c == ',' || c == ';' || c == '{'; }

const char* find(const char* from, const char* end, char c) {
  return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
}

// Null unless the call's this is a style sheet; the class id check is what makes the static_cast
// valid.
ASStyleSheet* thisSheet(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassStyleSheet) ? static_cast<ASStyleSheet*>(call.thisObject)
                                                                   : nullptr;
}

// Files are read in blocks of this size.
constexpr int kReadBlock = 4096;

// Reads the whole file before parsing, so a file that can't be opened or a failed append gives
// false and keeps the sheet's old styles. True says that the text was parsed, not that it held a
// rule.
void loadMethod(const FunctionCall& call) {
  call.result->setBool(false);
  ASStyleSheet* sheet = thisSheet(call);
  if (!sheet || call.argCount != 1) return;
  File file(call.arg(0).convertToString().c_str(), "rb");
  if (!file.isOpen()) return;
  membuf text;
  uint8_t block[kReadBlock];
  for (int got; (got = file.read(block, kReadBlock)) > 0;) {
    if (!text.append(block, got)) return;
  }
  CSSReader::parse(sheet, reinterpret_cast<const char*>(text.data()), text.size());
  call.result->setBool(true);
}

void parseCSSMethod(const FunctionCall& call) {
  call.result->setBool(false);
  ASStyleSheet* sheet = thisSheet(call);
  if (!sheet || call.argCount != 1) return;
  const String text = call.arg(0).convertToString();
  CSSReader::parse(sheet, text.c_str(), text.length());
  call.result->setBool(true);
}

}  // namespace

ASStyleSheet::ASStyleSheet(Player* player) : ASObject(player) {}

const ASStyleSheet::Style* ASStyleSheet::findStyle(const String& className) const {
  return styles_.find_value(StringI(className));
}

// On false, properties keeps its old text; a class with an empty body gives true and an empty
// string.
bool ASStyleSheet::styleOfClass(const String& className, String* properties) {
  const Style* style = findStyle(className);
  if (!style) return false;
  *properties = String();
  for (auto it = style->begin(); it != style->end(); ++it) {
    *properties += it.key();
    *properties += ':';
    *properties += it.value();
    *properties += ';';
  }
  return true;
}

void CSSReader::parse(ASStyleSheet* sheet, const char* text, int length) {
  ASStyleSheet::Styles& styles = sheet->styles();
  // Cleared before the check, so empty or null text leaves an empty sheet.
  styles.clear();
  if (!text || length <= 0) return;
  const char* end = text + length;
  for (const char* p = text; p < end; ++p) {
    // Only a '.' starts a rule; other text between rules is skipped. In ".head {color:red}" the
    // name is "head", without the blank before the '{'.
    if (*p != '.') continue;
    const char* open = find(p + 1, end, '{');
    const char* close = open ? find(open + 1, end, '}') : nullptr;
    // A rule without its '}' ends the parse; the rules stored before it stay.
    if (!close) return;
    const char* nameEnd = open;
    while (nameEnd > p + 1 && isSpace(nameEnd[-1])) --nameEnd;
    ASStyleSheet::Style style;
    // The body starts at the '{' and stops before the '}', so the brace serves parseStyle as the
    // separator in front of the first name.
    parseStyle(&style, open, static_cast<int>(close - open));
    styles.set(StringI(String(p + 1, static_cast<int>(nameEnd - (p + 1)))), style);
    p = close;
  }
}

void CSSReader::parseStyle(ASStyleSheet::Style* style, const char* body, int length) {
  if (!body || length <= 0) return;
  const char* end = body + length;
  // Each round resumes at the ';' that ended the last value, so a further ':' inside a value
  // belongs to it: "{a:b:c;d:e" gives a = "b:c" and d = "e".
  for (const char* colon = find(body, end, ':'); colon; colon = colon < end ? find(colon, end, ':') : nullptr) {
    // The name ends at the last non-blank before the ':' and starts after the nearest separator;
    // neither search goes before the body.
    const char* nameEnd = colon;
    while (nameEnd > body && isSpace(nameEnd[-1])) --nameEnd;
    const char* nameStart = nameEnd;
    while (nameStart > body && !endsPropertyName(nameStart[-1])) --nameStart;
    const char* value = colon + 1;
    while (value < end && *value == ' ') ++value;
    const char* valueEnd = find(value, end, ';');
    if (!valueEnd) valueEnd = end;
    // A ':' with no name before it stores nothing, but its value is still skipped.
    if (nameEnd > nameStart) {
      style->set(StringI(String(nameStart, static_cast<int>(nameEnd - nameStart))),
                 String(value, static_cast<int>(valueEnd - value)));
    }
    colon = valueEnd;
  }
}

void addStyleSheetMethods(ASObject* sheet) {
  struct Method {
    const char* name;
    NativeCallback callback;
  };
  for (const Method& m : {Method{"load", loadMethod}, Method{"parseCSS", parseCSSMethod}}) {
    ASValue function;
    function.setCppFunction(m.callback);
    sheet->builtinMember(StringI(m.name), function);
  }
}

namespace {

ASObject* newStyleSheet(Player* player) { return new ASStyleSheet(player); }

void initStyleSheet(const FunctionCall& call) {
  if (ASStyleSheet* sheet = thisSheet(call)) addStyleSheetMethods(sheet);
}

}  // namespace

bool registerStyleSheetClass(Player* player) {
  ASValue body;
  body.setObject(new ASCppFunction(nullptr, initStyleSheet));
  smart_ptr<ASClass> cls = new ASClass(player, String("StyleSheet"), newStyleSheet, body, false);
  cls->setNative(true);
  return player->as3Engine().addClass(String("flash.text"), cls.get());
}

void styleSheetConstructor(const FunctionCall& call) {
  smart_ptr<ASStyleSheet> sheet = new ASStyleSheet(callPlayer(call));
  addStyleSheetMethods(sheet.get());
  call.result->setObject(sheet.get());
}

}  // namespace flinta
