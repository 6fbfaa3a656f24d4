// The scripting side of text fields: the standard members, the six methods of built-in table 8
// and the text formats they read and make.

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

constexpr const char* kAlignNames[] = {"left", "right", "center", "justify"};

double rgbNumber(RGBA c) { return static_cast<double>(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b); }

RGBA rgbOf(const ASValue& value) {
  const uint32_t n = static_cast<uint32_t>(static_cast<int64_t>(value.toNumber()));
  return RGBA{static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 255};
}

constexpr const char* kAutoSizeNames[] = {"none", "left", "right", "center"};

// The format member by its standard member first, else the ordinary member; a null or undefined
// member (an ActionScript 3 format leaves unset members null) counts as absent.
bool formatMember(ASObject* format, const char* name, ASValue* out) {
  const int id = flinta::getStandardMember(String(name));
  const bool found = (id >= 0 && format->getStandardMember(id, out)) || format->getMember(StringI(name), out);
  return found && !out->isUndefined() && !out->isNull();
}

EditTextCharacter* fieldOf(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  return self && self->is(kClassTextField) ? static_cast<EditTextCharacter*>(self) : nullptr;
}

// ActionScript 3 passes a character range after the format; the field keeps one format, which
// the call sets whatever the range.
void setTextFormatMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field) return;
  Player* player = field->getPlayer();
  const int most = player && player->isAS3() ? 3 : 1;
  if (call.argCount < 1 || call.argCount > most) return;
  field->setTextFormat(call.arg(0).toObject());
}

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

ASObject* newTextField(Player* player) {
  EditTextCharacter* field = player->createEditTextInstance();
  field->useScriptDefaults();
  return field;
}

void textFieldConstructor(const FunctionCall&) {}

// The constructor's parameters in argument order (ActionScript 3 keeps the ActionScript 2 order).
constexpr const char* kFormatParameters[] = {
    "font", "size", "color", "bold", "italic", "underline", "url",
    "target", "align", "leftMargin", "rightMargin", "indent", "leading",
};

ASObject* newTextFormat(Player* player) { return new ASTextFormat(player); }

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
    const char* className;
    const char* const (*pairs)[2];
    int count;
  };
  static constexpr const char* kAutoSize[][2] = {{"CENTER", "center"}, {"LEFT", "left"}, {"NONE", "none"}, {"RIGHT", "right"}};
  static constexpr const char* kAlign[][2] = {{"CENTER", "center"}, {"JUSTIFY", "justify"}, {"LEFT", "left"},
                                              {"RIGHT", "right"}};
  static constexpr const char* kType[][2] = {{"DYNAMIC", "dynamic"}, {"INPUT", "input"}};
  const Constants kClasses[] = {{"TextFieldAutoSize", kAutoSize, 4}, {"TextFormatAlign", kAlign, 4}, {"TextFieldType", kType, 2}};
  for (const Constants& c : kClasses) {
    smart_ptr<ASClass> constants(makeNativeClass(player, c.className, nullptr, nullptr));
    for (int i = 0; i < c.count; ++i) addStringConstant(constants.get(), c.pairs[i][0], c.pairs[i][1]);
    added = engine.addClass(String("flash.text"), constants.get()) && added;
  }
  return added;
}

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
  if (builtinTableSize(kBuiltinTextField) == 0) registerTextFieldMethods();
  if (getBuiltinMember(kBuiltinTextField, name, out)) return true;
  if (name == StringI("defaultTextFormat")) {
    smart_ptr<ASObject> format(getTextFormat());
    out->setObject(format.get());
    return true;
  }
  if (name == StringI("autoSize")) {
    out->setString(kAutoSizeNames[autoSize_ & 3]);
    return true;
  }
  return Character::getMember(name, out);
}

bool EditTextCharacter::setMember(const StringI& name, const ASValue& value) {
  if (name == StringI("defaultTextFormat")) {
    // The field keeps one format: the default is the format of all its text.
    setTextFormat(value.toObject());
    return true;
  }
  if (name == StringI("autoSize")) {
    // A name of TextFieldAutoSize, or a boolean as ActionScript 2 gives it (true is "left").
    int mode = autoSize_;
    if (value.isBool()) {
      mode = value.toBool() ? kAutoSizeLeft : kAutoSizeNone;
    } else {
      const StringI text(value.convertToString());
      for (int i = 0; i < 4; ++i) {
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

bool EditTextCharacter::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberWidth:
      bounds_.x_max = bounds_.x_min + static_cast<float>(value.toNumber());
      break;
    case kMemberHeight:
      bounds_.y_max = bounds_.y_min + static_cast<float>(value.toNumber());
      break;
    case kMemberText:
      setTextAndVariable(value.convertToString(), false);
      return true;
    case kMemberHtmlText:
      setTextAndVariable(value.convertToString(), true);
      return true;
    case kMemberTextColor:
      color_ = rgbOf(value);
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
      if (type == StringI("input")) readOnly_ = false;
      if (type == StringI("dynamic")) readOnly_ = true;
      return true;
    }
    case kMemberBackgroundColor:
      background_ = rgbOf(value);
      break;
    case kMemberStyleSheet: {
      ASObject* sheet = value.toObject();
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
    case kMemberTextWidth:
    case kMemberTextHeight:
    case kMemberNumLines:
    default:
      return Character::setStandardMember(memberId, value);
  }
  formatText();
  return true;
}

bool EditTextCharacter::setTextFormat(ASObject* format) {
  if (!format || !format->is(kClassTextFormat)) return false;
  ASValue v;
  if (formatMember(format, "leftMargin", &v)) leftMargin_ = static_cast<float>(v.toNumber());
  if (formatMember(format, "indent", &v)) indent_ = static_cast<float>(v.toNumber());
  if (formatMember(format, "rightMargin", &v)) rightMargin_ = static_cast<float>(v.toNumber());
  if (formatMember(format, "leading", &v)) leading_ = static_cast<float>(v.toNumber());
  if (formatMember(format, "letterSpacing", &v)) letterSpacing_ = static_cast<float>(v.toNumber());
  if (formatMember(format, "size", &v)) textHeight_ = static_cast<float>(v.toNumber());
  if (formatMember(format, "color", &v)) color_ = rgbOf(v);
  if (formatMember(format, "align", &v)) {
    const StringI align(v.convertToString());
    for (int i = 0; i < 4; ++i) {
      if (align == StringI(kAlignNames[i])) alignment_ = i;
    }
  }
  ASValue fontName;
  ASValue bold;
  ASValue italic;
  const bool hasName = formatMember(format, "font", &fontName);
  const bool hasBold = formatMember(format, "bold", &bold);
  const bool hasItalic = formatMember(format, "italic", &italic);
  if (hasName || hasBold || hasItalic) {
    const String name = hasName ? fontName.convertToString() : (font_ ? font_->getName() : String());
    const bool wantBold = hasBold ? bold.toBool() : font_ && font_->isBold();
    const bool wantItalic = hasItalic ? italic.toBool() : font_ && font_->isItalic();
    if (!font_ || !(font_->getName() == name) || font_->isBold() != wantBold || font_->isItalic() != wantItalic) {
      CharacterDef* exported = findExportedResource(name);
      smart_ptr<Font> next = exported && exported->is(kClassFont) ? static_cast<Font*>(exported) : new Font(getPlayer());
      next->setBold(wantBold);
      next->setItalic(wantItalic);
      next->setName(name);
      font_ = next;
    }
  }
  formatText();
  return true;
}

ASObject* EditTextCharacter::getTextFormat() {
  // Under ActionScript 3 an instance of flash.text.TextFormat, so that scripts see its class.
  Player* player = getPlayer();
  ASObject* format = player && player->isAS3() ? player->as3Engine().createObject(String("flash.text"), String("TextFormat"))
                                               : nullptr;
  if (format && !format->is(kClassTextFormat)) {
    smart_ptr<ASObject> unfit(format);
    format = nullptr;
  }
  if (!format) format = new ASTextFormat(player);
  format->setMember(StringI("leftMargin"), ASValue(static_cast<double>(leftMargin_)));
  format->setMember(StringI("indent"), ASValue(static_cast<double>(indent_)));
  format->setMember(StringI("rightMargin"), ASValue(static_cast<double>(rightMargin_)));
  format->setMember(StringI("leading"), ASValue(static_cast<double>(leading_)));
  format->setMember(StringI("letterSpacing"), ASValue(static_cast<double>(letterSpacing_)));
  format->setMember(StringI("size"), ASValue(static_cast<double>(textHeight_)));
  const uint32_t argb = uint32_t{color_.a} << 24 | uint32_t{color_.r} << 16 | uint32_t{color_.g} << 8 | color_.b;
  format->setMember(StringI("color"), ASValue(static_cast<double>(argb)));
  format->setMember(StringI("align"), ASValue(kAlignNames[alignment_ & 3]));
  format->setMember(StringI("font"), ASValue(font_ ? font_->getName().c_str() : ""));
  format->setMember(StringI("bold"), ASValue(font_ && font_->isBold()));
  format->setMember(StringI("italic"), ASValue(font_ && font_->isItalic()));
  return format;
}

void EditTextCharacter::appendText(const String& text) {
  // A plain text stays plain: appending to it as HTML would leave an editable field empty.
  String joined = sourceIsHtml_ ? sourceText_ : text_;
  joined += text;
  setTextAndVariable(joined, sourceIsHtml_);
}

String EditTextCharacter::getLineText(int line) const {
  const array<TextLineInfo>& lines = layout_.lines();
  if (line < 0 || line >= lines.size()) return String();
  return substringByChars(text_, lines[line].first, lines[line].first + lines[line].count);
}

Character* EditTextCharacter::getImageReference(const String& id) const {
  for (const smart_ptr<Character>& object : inlineObjects_) {
    if (object->getName() == id) return object.get();
  }
  return nullptr;
}

}  // namespace flinta
