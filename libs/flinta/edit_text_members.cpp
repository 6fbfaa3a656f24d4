// The scripting side of text fields: the standard members, the six methods of built-in table 8
// and the text formats they read and make.

#include <algorithm>
#include <cmath>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/font.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace {

// Numbers that getStandardMember and setStandardMember below switch on. The ids for text, width
// and height appear in the same switches but are declared elsewhere, so a new entry here must not
// collide with them.
enum TextMember : int {
  kMemberHtmlText = 23,
  kMemberTextWidth = 24,
  kMemberTextHeight = 25,
  kMemberTextColor = 26,
  kMemberBorder = 27,
  kMemberMultiline = 28,
  kMemberWordWrap = 29,
  kMemberLeading = 30,
  kMemberType = 31,
  kMemberBackgroundColor = 32,
  kMemberStyleSheet = 56,
  kMemberMaxChars = 57,
  kMemberDisplayAsPassword = 58,
  kMemberRestrict = 59,
  kMemberNumLines = 60,
};

// The index is the alignment value itself: applyFormat stores the position of the matching name
// and formatObject reads the name back, so "center" is 2 in both directions. Reordering the names
// would change what stored alignments mean.
constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};

// Packs red, green and blue into one number and drops alpha: red 255, green 128, blue 0 gives
// 0xFF8000, which scripts see as 16744448.
double rgbNumber(RGBA c) { return static_cast<double>(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b); }

// The inverse of rgbNumber, always opaque. Going through a 64-bit integer lets a negative number
// wrap instead of being an undefined conversion: -1 becomes 0xFFFFFFFF, which is white. Bits above
// the low 24 are ignored, so the alpha that formatObject puts in the top byte does no harm when a
// script hands that colour back.
RGBA rgbOf(const ASValue& value) {
  const uint32_t n = static_cast<uint32_t>(static_cast<int64_t>(value.toNumber()));
  return RGBA{static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 255};
}

// Indexed by the AutoSize enum, so the order must follow it. Note that "left" is 1 here but 0 in
// kAlignNames; the two indexes cannot be swapped.
constexpr const char* kAutoSizeNames[] = {"none", "left", "right", "center"};

// The format member by its standard member first, else the ordinary member; a null or undefined
// member (an ActionScript 3 format leaves unset members null) counts as absent.
bool formatMember(ASObject* format, const char* name, ASValue* out) {
  // A negative id means the name is no standard member, and then only the ordinary lookup runs. On
  // a false return the output may still hold a null or undefined value, so callers must test the
  // result before reading it.
  const int id = flinta::getStandardMember(String(name));
  const bool found = (id >= 0 && format->getStandardMember(id, out)) || format->getMember(StringI(name), out);
  return found && !out->isUndefined() && !out->isNull();
}

// The class check is what makes the cast valid: a script can call these methods on some other
// object, and then every caller here returns without doing anything.
EditTextCharacter* fieldOf(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  return self && self->is(kClassTextField) ? static_cast<EditTextCharacter*>(self) : nullptr;
}

// ActionScript 3 passes a character range after the format: the first index alone formats one
// character, -1 (or no index) the whole text.
void setTextFormatMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field) return;
  Player* player = field->getPlayer();
  // Outside ActionScript 3 only the format itself is accepted; a call with extra arguments is
  // ignored as a whole rather than cut down to one argument.
  const int most = player && player->isAS3() ? 3 : 1;
  if (call.argCount < 1 || call.argCount > most) return;
  const int begin = call.argCount >= 2 ? call.arg(1).toInt() : -1;
  int end = call.argCount >= 3 ? call.arg(2).toInt() : -1;
  // A negative first index selects the whole text, even if a third argument was given.
  if (begin < 0) {
    field->setTextFormat(call.arg(0).toObject());
    return;
  }
  // With a first index of 2 and no end, the range becomes [2, 3). The largest int cannot be
  // incremented without overflow, so there the end stays equal to the start, an empty range that
  // the field refuses for plain text.
  if (end < 0) end = begin < 0x7FFFFFFF ? begin + 1 : begin;
  field->setTextFormat(call.arg(0).toObject(), begin, end);
}

// The script receives a newly made object each time. Changing its members does nothing to the
// field until the object is passed to setTextFormat.
void getTextFormatMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field) return;
  smart_ptr<ASObject> format(field->getTextFormat());
  call.result->setObject(format.get());
}

void appendTextMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field || call.argCount < 1) return;
  field->appendText(call.arg(0).convertToString());
}

// The rectangle comes from the current layout, so it reflects the latest change of text, format or
// size.
void getCharBoundariesMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field) return;
  smart_ptr<ASObject> rect(createRectangle(field->getPlayer(), field->getCharBoundaries(call.arg(0).toInt())));
  call.result->setObject(rect.get());
}

void getLineTextMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field) return;
  call.result->setString(field->getLineText(call.arg(0).toInt()));
}

// The result is undefined, not null, when no inline object carries the name.
void getImageReferenceMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field) return;
  Character* found = field->getImageReference(call.arg(0).convertToString());
  if (found) {
    call.result->setObject(found);
  } else {
    call.result->setUndefined();
  }
}

// Creation function for the TextField class. The defaults are applied here, before the object
// reaches its class constructor or any script.
ASObject* newTextField(Player* player) {
  EditTextCharacter* field = player->createEditTextInstance();
  field->useScriptDefaults();
  return field;
}

// Nothing is left to construct: newTextField has already set the field up, and constructor
// arguments are ignored.
void textFieldConstructor(const FunctionCall&) {}

// The constructor's parameters in argument order (ActionScript 3 keeps the ActionScript 2 order).
constexpr const char* kFormatParameters[] = {
    "font", "size", "color", "bold", "italic", "underline", "url",
    "target", "align", "leftMargin", "rightMargin", "indent", "leading",
};

ASObject* newTextFormat(Player* player) { return new ASTextFormat(player); }

// Walks the names and the arguments in step. A missing or undefined argument is stored as null,
// which formatMember treats as absent, so a format built with just null and 20 changes only the
// size when applied. Arguments after the thirteenth are ignored, and letterSpacing has to be set
// as a member afterwards.
void textFormatClassConstructor(const FunctionCall& call) {
  ASObject* format = call.thisObject;
  if (!format || !format->is(kClassTextFormat)) return;
  int i = 0;
  for (const char* name : kFormatParameters) {
    ASValue value;
    value.setObject(nullptr);
    if (i < call.argCount && !call.arg(i).isUndefined()) value = call.arg(i);
    format->setMember(StringI(name), value);
    ++i;
  }
}

}  // namespace

// DisplayObject must already be registered, because it becomes the base class; without it nothing
// is added and the result is false.
bool registerTextFieldClass(Player* player) {
  AS3Engine& engine = player->as3Engine();
  ASClass* displayObject = engine.getClass(String("flash.display"), String("DisplayObject"), true);
  if (!displayObject) return false;
  smart_ptr<ASClass> cls(makeNativeClass(player, "TextField", newTextField, textFieldConstructor, displayObject));
  return engine.addClass(String("flash.text"), cls.get());
}

bool registerTextFormatClass(Player* player) {
  AS3Engine& engine = player->as3Engine();
  smart_ptr<ASClass> cls(makeNativeClass(player, "TextFormat", newTextFormat, textFormatClassConstructor));
  bool added = engine.addClass(String("flash.text"), cls.get());
  // The constant classes scripts name the modes by (Haxe reads them at run time).
  struct Constants {
    // The pairs are reached through a bare pointer that carries no length, so each count in the
    // list below must match its array.
    const char* className;
    const char* const (*pairs)[2];
    int count;
  };
  // The values must stay equal to the names the setters compare against: these with
  // kAutoSizeNames, the next list with kAlignNames, and the last with the strings tested for the
  // type member.
  static constexpr const char* kAutoSize[][2] = {{"CENTER", "center"}, {"LEFT", "left"}, {"NONE", "none"}, {"RIGHT", "right"}};
  static constexpr const char* kAlign[][2] = {{"CENTER", "center"}, {"JUSTIFY", "justify"}, {"LEFT", "left"},
                                              {"RIGHT", "right"}};
  static constexpr const char* kType[][2] = {{"DYNAMIC", "dynamic"}, {"INPUT", "input"}};
  const Constants kClasses[] = {{"TextFieldAutoSize", kAutoSize, 4}, {"TextFormatAlign", kAlign, 4}, {"TextFieldType", kType, 2}};
  for (const Constants& c : kClasses) {
    // No creation function and no constructor are given: these classes exist to carry their string
    // constants.
    smart_ptr<ASClass> constants(makeNativeClass(player, c.className, nullptr, nullptr));
    for (int i = 0; i < c.count; ++i) addStringConstant(constants.get(), c.pairs[i][0], c.pairs[i][1]);
    // The class is added before the earlier result is tested, so one failure makes the return
    // value false without keeping the remaining classes from being registered.
    added = engine.addClass(String("flash.text"), constants.get()) && added;
  }
  return added;
}

// Fills the shared table that EditTextCharacter::getMember searches. The functions belong to the
// table, not to a field, which is why each finds its field through the call's this object.
void registerTextFieldMethods() {
  struct Method {
    const char* name;
    NativeCallback callback;
  };
  static constexpr Method kMethods[] = {
      {"setTextFormat", setTextFormatMethod},         {"getTextFormat", getTextFormatMethod},
      {"appendText", appendTextMethod},               {"getCharBoundaries", getCharBoundariesMethod},
      {"getLineText", getLineTextMethod},             {"getImageReference", getImageReferenceMethod},
  };
  for (const Method& method : kMethods) {
    ASValue function;
    function.setCppFunction(method.callback);
    setBuiltinMember(kBuiltinTextField, StringI(method.name), function);
  }
}

bool EditTextCharacter::getMember(const StringI& name, ASValue* out) {
  // The table is filled on the first lookup if nobody has done it yet. It is searched before
  // anything else, so a member of the object with the name of one of these methods is never
  // reached through this function.
  if (builtinTableSize(kBuiltinTextField) == 0) registerTextFieldMethods();
  if (getBuiltinMember(kBuiltinTextField, name, out)) return true;
  if (name == StringI("defaultTextFormat")) {
    smart_ptr<ASObject> format(getDefaultTextFormat());
    out->setObject(format.get());
    return true;
  }
  if (name == StringI("autoSize")) {
    // The mask keeps the index inside the four names.
    out->setString(kAutoSizeNames[autoSize_ & 3]);
    return true;
  }
  return Character::getMember(name, out);
}

bool EditTextCharacter::setMember(const StringI& name, const ASValue& value) {
  if (name == StringI("defaultTextFormat")) {
    // A value that is not a text format changes nothing, yet the assignment still counts as
    // handled and creates no ordinary member.
    setDefaultTextFormat(value.toObject());
    return true;
  }
  if (name == StringI("autoSize")) {
    // A name of TextFieldAutoSize, or a boolean as ActionScript 2 gives it (true is "left").
    int mode = autoSize_;
    // Booleans are tested first because their text form matches none of the four names and would
    // be ignored.
    if (value.isBool()) {
      mode = value.toBool() ? kAutoSizeLeft : kAutoSizeNone;
    } else {
      const StringI text(value.convertToString());
      for (int i = 0; i < 4; ++i) {
        // An unknown name matches nothing, so the mode keeps its old value and no layout follows.
        if (text == StringI(kAutoSizeNames[i])) mode = i;
      }
    }
    if (mode != autoSize_) {
      autoSize_ = mode;
      formatText();
    }
    return true;
  }
  return Character::setMember(name, value);
}

bool EditTextCharacter::getStandardMember(int memberId, ASValue* out) {
  // The width and height given to scripts are those of the laid-out text, not of the field's own
  // box.
  const Rect& text = layout_.textBounds();
  switch (memberId) {
    case kMemberText:
      out->setString(text_);
      return true;
    case kMemberHtmlText:
      out->setString(sourceText_);
      return true;
    case kMemberTextWidth:
      out->setNumber(text.x_max - text.x_min);
      return true;
    case kMemberTextHeight:
      out->setNumber(text.y_max - text.y_min);
      return true;
    case kMemberTextColor:
      out->setNumber(rgbNumber(color_));
      return true;
    case kMemberBorder:
      out->setBool(definition_->border);
      return true;
    case kMemberMultiline:
      out->setBool(multiline_);
      return true;
    case kMemberWordWrap:
      out->setBool(wordWrap_);
      return true;
    case kMemberType:
      out->setString(readOnly_ ? "dynamic" : "input");
      return true;
    case kMemberBackgroundColor:
      out->setNumber(rgbNumber(background_));
      return true;
    case kMemberStyleSheet:
      out->setObject(styleSheet_.get());
      return true;
    case kMemberMaxChars:
      out->setNumber(maxChars_);
      return true;
    case kMemberDisplayAsPassword:
      out->setBool(password_);
      return true;
    case kMemberRestrict:
      *out = restrict_;
      return true;
    case kMemberNumLines:
      out->setNumber(layout_.lines().size());
      return true;
    default:
      return Character::getStandardMember(memberId, out);
  }
}

const StandardAccessor* EditTextCharacter::standardAccessor(int memberId) const {
  if (memberId == kMemberWidth || memberId == kMemberHeight) return nullptr;
  return Character::standardAccessor(memberId);
}

// Cases that break go on to the formatText call at the end, because they may alter the layout;
// cases that return skip it. A new case has to choose deliberately between the two.
bool EditTextCharacter::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberWidth:
      // Only the right edge moves; the left edge stays. With x_min at -2, a width of 100 puts
      // x_max at 98.
      bounds_.x_max = bounds_.x_min + static_cast<float>(value.toNumber());
      break;
    case kMemberHeight:
      bounds_.y_max = bounds_.y_min + static_cast<float>(value.toNumber());
      break;
    case kMemberText:
    case kMemberHtmlText: {
      // The order matters. The default format is restored first so that the layout of the new text
      // uses it, and the comparison is made before the setter overwrites the stored text. If "Hi"
      // is set again after a setTextFormat, the text has not changed and the setter lays nothing
      // out, so the extra formatText is what makes the restored format visible.
      const bool reformatted = resetToDefaultFormat();
      const String text = value.convertToString();
      const bool same = memberId == kMemberText ? text_ == text && !sourceIsHtml_ : sourceText_ == text && sourceIsHtml_;
      setTextAndVariable(text, memberId == kMemberHtmlText);
      // The same text again still drops the formats set since it was set (and only then lays out).
      if (same && reformatted) formatText();
      return true;
    }
    case kMemberTextColor:
      // The default and the ranges must change too: otherwise the next text assignment under
      // Flash's layout would bring the old colour back, and formatted ranges would keep theirs.
      color_ = rgbOf(value);
      // The colour of all the text and of text to come.
      defaultFormat_.color = color_;
      for (FormatRange& range : ranges_) range.format.color = color_;
      break;
    case kMemberBorder:
      definition_->border = value.toBool();
      break;
    case kMemberMultiline:
      multiline_ = value.toBool();
      break;
    case kMemberWordWrap:
      wordWrap_ = value.toBool();
      break;
    case kMemberLeading:
      leading_ = static_cast<float>(value.toNumber());
      break;
    case kMemberType: {
      const StringI type(value.convertToString());
      // Any other string leaves the field as it was. Editability does not affect glyph positions,
      // so no layout is needed.
      if (type == StringI("input")) readOnly_ = false;
      if (type == StringI("dynamic")) readOnly_ = true;
      return true;
    }
    case kMemberBackgroundColor:
      background_ = rgbOf(value);
      break;
    case kMemberStyleSheet: {
      ASObject* sheet = value.toObject();
      // Anything but a style sheet, null included, removes the current one.
      styleSheet_ = sheet && sheet->is(kClassStyleSheet) ? sheet : nullptr;
      break;
    }
    case kMemberMaxChars:
      maxChars_ = value.toInt();
      break;
    case kMemberDisplayAsPassword:
      password_ = value.toBool();
      break;
    case kMemberRestrict:
      restrict_ = value;
      return true;
    // These three are measured from the layout, so the field has nothing to store and leaves the
    // assignment to the base class.
    case kMemberTextWidth:
    case kMemberTextHeight:
    case kMemberNumLines:
    default:
      return Character::setStandardMember(memberId, value);
  }
  formatText();
  return true;
}

// Gathers the field's format members into one value; useFormat is its exact counterpart. A member
// added to FieldFormat must be added to both, and to the comparison in resetToDefaultFormat, or it
// is lost when formats are copied or restored.
EditTextCharacter::FieldFormat EditTextCharacter::currentFormat() const {
  FieldFormat f;
  f.font = font_;
  f.size = textHeight_;
  f.color = color_;
  f.alignment = alignment_;
  f.leftMargin = leftMargin_;
  f.rightMargin = rightMargin_;
  f.indent = indent_;
  f.leading = leading_;
  f.letterSpacing = letterSpacing_;
  return f;
}

// Only stores the members. The caller is responsible for calling formatText afterwards.
void EditTextCharacter::useFormat(const FieldFormat& f) {
  font_ = f.font;
  textHeight_ = f.size;
  color_ = f.color;
  alignment_ = f.alignment;
  leftMargin_ = f.leftMargin;
  rightMargin_ = f.rightMargin;
  indent_ = f.indent;
  leading_ = f.leading;
  letterSpacing_ = f.letterSpacing;
}

// Writes only into the given format and never lays out, so the same code serves the whole text,
// the default and the ranges. Members the format object leaves unset keep the value already there.
void EditTextCharacter::applyFormat(ASObject* format, FieldFormat* to) {
  ASValue v;
  if (formatMember(format, "leftMargin", &v)) to->leftMargin = static_cast<float>(v.toNumber());
  if (formatMember(format, "indent", &v)) to->indent = static_cast<float>(v.toNumber());
  if (formatMember(format, "rightMargin", &v)) to->rightMargin = static_cast<float>(v.toNumber());
  if (formatMember(format, "leading", &v)) to->leading = static_cast<float>(v.toNumber());
  if (formatMember(format, "letterSpacing", &v)) to->letterSpacing = static_cast<float>(v.toNumber());
  if (formatMember(format, "size", &v)) to->size = static_cast<float>(v.toNumber());
  if (formatMember(format, "color", &v)) to->color = rgbOf(v);
  if (formatMember(format, "align", &v)) {
    const StringI align(v.convertToString());
    for (int i = 0; i < 4; ++i) {
      // An unknown name matches no entry and leaves the alignment unchanged.
      if (align == StringI(kAlignNames[i])) to->alignment = i;
    }
  }
  ASValue fontName;
  ASValue bold;
  ASValue italic;
  const bool hasName = formatMember(format, "font", &fontName);
  const bool hasBold = formatMember(format, "bold", &bold);
  const bool hasItalic = formatMember(format, "italic", &italic);
  if (hasName || hasBold || hasItalic) {
    Font* font = to->font.get();
    // Name, bold and italic together identify a font, so whichever the format omits is taken from
    // the present one: a format that sets just bold keeps the name and the slant.
    const String name = hasName ? fontName.convertToString() : (font ? font->getName() : String());
    const bool wantBold = hasBold ? bold.toBool() : font && font->isBold();
    const bool wantItalic = hasItalic ? italic.toBool() : font && font->isItalic();
    // The present font is kept when all three already match. Otherwise a font exported under the
    // name is preferred, and a new one is made only when there is none.
    if (!font || !(font->getName() == name) || font->isBold() != wantBold || font->isItalic() != wantItalic) {
      CharacterDef* exported = findExportedResource(name);
      smart_ptr<Font> next = exported && exported->is(kClassFont) ? static_cast<Font*>(exported) : new Font(getPlayer());
      next->setBold(wantBold);
      next->setItalic(wantItalic);
      next->setName(name);
      to->font = next;
    }
  }
}

// Works on a copy of the current format and then stores it. The default format is left alone, so
// under Flash's layout the next assignment of text discards what was set here.
bool EditTextCharacter::setTextFormat(ASObject* format) {
  if (!format || !format->is(kClassTextFormat)) return false;
  FieldFormat whole = currentFormat();
  applyFormat(format, &whole);
  useFormat(whole);
  // Ranges override the field's format, so they need the change as well. Only the members that are
  // set are written: a red range given a format with size 20 stays red and becomes size 20.
  for (FormatRange& range : ranges_) applyFormat(format, &range.format);
  formatText();
  return true;
}

bool EditTextCharacter::setTextFormat(ASObject* format, int begin, int end) {
  if (!format || !format->is(kClassTextFormat)) return false;
  // Indexes count UTF-16 units while the text is stored as bytes, so the length has to come from
  // the decoded form. A character beyond the basic plane counts as two.
  array<uint16_t> units;
  decodeUtf16(text_, &units);
  const int length = units.size();
  // Clamping lets a range reach past the text: in a text of 5 units, [2, 9) becomes [2, 5). In an
  // empty text a range starting at 0 covers everything and so formats the whole field.
  begin = std::max(begin, 0);
  end = std::min(end, length);
  // A range over the whole text, or over a text laid out from HTML (its runs are rebuilt from
  // the source at every layout), formats all of it.
  if ((begin <= 0 && end >= length) || sourceIsHtml_) return setTextFormat(format);
  // Reached by a reversed range or one that starts at or beyond the end of the text; nothing has
  // been changed at this point.
  if (begin >= end) return false;
  // The range starts from the format of its first character.
  FormatRange range;
  range.begin = begin;
  range.end = end;
  range.format = currentFormat();
  // The loop runs on after a match so that the last one counts, in keeping with later ranges
  // winning. With [0, 4) red and then [2, 6) blue, a new range starting at 3 begins as blue.
  for (const FormatRange& earlier : ranges_) {
    if (earlier.begin <= begin && begin < earlier.end) range.format = earlier.format;
  }
  applyFormat(format, &range.format);
  // If the array cannot grow, the field is left as it was and is not laid out again.
  if (!ranges_.push_back(range)) return false;
  formatText();
  return true;
}

// Does not lay out itself; the true result tells the caller that a layout is due. Fields outside
// Flash's layout have no separate default, so for them it does nothing.
bool EditTextCharacter::resetToDefaultFormat() {
  if (!flashLayout_) return false;
  const FieldFormat& d = defaultFormat_;
  // Any range counts as a difference, even one whose format equals the default. Fonts are compared
  // by identity, so two separate font objects with the same name and style count as different.
  const bool same = ranges_.empty() && font_.get() == d.font.get() && textHeight_ == d.size && color_ == d.color &&
                    alignment_ == d.alignment && leftMargin_ == d.leftMargin && rightMargin_ == d.rightMargin &&
                    indent_ == d.indent && leading_ == d.leading && letterSpacing_ == d.letterSpacing;
  if (same) return false;
  useFormat(defaultFormat_);
  ranges_.clear();
  return true;
}

ASObject* EditTextCharacter::getDefaultTextFormat() {
  return flashLayout_ ? formatObject(defaultFormat_) : getTextFormat();
}

void EditTextCharacter::setDefaultTextFormat(ASObject* format) {
  if (!flashLayout_) {
    // A field of a movie keeps one format: the default is the format of all its text.
    setTextFormat(format);
    return;
  }
  if (!format || !format->is(kClassTextFormat)) return;
  // Members are merged into the existing default, so setting first a size and later a colour
  // leaves both in effect.
  applyFormat(format, &defaultFormat_);
  // Text already in the field keeps its format; an empty field shows the new default at once
  // (its size under autoSize, the format scripts read back).
  if (text_.empty() && sourceText_.empty()) {
    // There is no text for old ranges to apply to, so they are dropped along with the previous
    // format.
    useFormat(defaultFormat_);
    ranges_.clear();
    formatText();
  }
}

// Describes the format of the field as a whole; formats given to character ranges do not show in
// it.
ASObject* EditTextCharacter::getTextFormat() { return formatObject(currentFormat()); }

ASObject* EditTextCharacter::formatObject(const FieldFormat& f) {
  // Under ActionScript 3 an instance of flash.text.TextFormat, so that scripts see its class.
  Player* player = getPlayer();
  // Creating the script class can fail or yield an object of another class, so the result is
  // checked before use.
  ASObject* format = player && player->isAS3() ? player->as3Engine().createObject(String("flash.text"), String("TextFormat"))
                                               : nullptr;
  if (format && !format->is(kClassTextFormat)) {
    // Takes hold of the unsuitable object so that it is released at the end of the block instead
    // of leaking.
    smart_ptr<ASObject> unfit(format);
    format = nullptr;
  }
  // Serves both ActionScript 2 and the case where no usable object came from the class.
  if (!format) format = new ASTextFormat(player);
  format->setMember(StringI("leftMargin"), ASValue(static_cast<double>(f.leftMargin)));
  format->setMember(StringI("indent"), ASValue(static_cast<double>(f.indent)));
  format->setMember(StringI("rightMargin"), ASValue(static_cast<double>(f.rightMargin)));
  format->setMember(StringI("leading"), ASValue(static_cast<double>(f.leading)));
  format->setMember(StringI("letterSpacing"), ASValue(static_cast<double>(f.letterSpacing)));
  format->setMember(StringI("size"), ASValue(static_cast<double>(f.size)));
  // Unlike the textColor member, this number includes alpha in the top byte: opaque red is
  // 0xFFFF0000 here and 0xFF0000 there. A script comparing the two has to mask the top byte first.
  const uint32_t argb = uint32_t{f.color.a} << 24 | uint32_t{f.color.r} << 16 | uint32_t{f.color.g} << 8 | f.color.b;
  format->setMember(StringI("color"), ASValue(static_cast<double>(argb)));
  format->setMember(StringI("align"), ASValue(kAlignNames[f.alignment & 3]));
  format->setMember(StringI("font"), ASValue(f.font ? f.font->getName().c_str() : ""));
  format->setMember(StringI("bold"), ASValue(f.font && f.font->isBold()));
  format->setMember(StringI("italic"), ASValue(f.font && f.font->isItalic()));
  return format;
}

void EditTextCharacter::appendText(const String& text) {
  // A plain text stays plain: appending to it as HTML would leave an editable field empty.
  String joined = sourceIsHtml_ ? sourceText_ : text_;
  joined += text;
  // The kind of source is passed on unchanged, so tags in text appended to an HTML field are read
  // as markup. Unlike the assignment of text, this does not call resetToDefaultFormat first.
  setTextAndVariable(joined, sourceIsHtml_);
}

// Lines count from 0, and an index outside the layout gives an empty string. A line whose first
// character is 6 and whose count is 5 asks for the characters from 6 up to 11.
String EditTextCharacter::getLineText(int line) const {
  const array<TextLineInfo>& lines = layout_.lines();
  if (line < 0 || line >= lines.size()) return String();
  return substringByChars(text_, lines[line].first, lines[line].first + lines[line].count);
}

// The first object with the name wins. The pointer is borrowed: the field's own list keeps the
// object alive, so a caller that stores it needs a reference of its own.
Character* EditTextCharacter::getImageReference(const String& id) const {
  for (const smart_ptr<Character>& object : inlineObjects_) {
    if (object->getName() == id) return object.get();
  }
  return nullptr;
}

}  // namespace flinta
