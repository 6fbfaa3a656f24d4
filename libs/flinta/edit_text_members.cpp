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

// The format member by its standard member first, else the ordinary member.
bool formatMember(ASObject* format, const char* name, ASValue* out) {
  const int id = flinta::getStandardMember(String(name));
  if (id >= 0 && format->getStandardMember(id, out)) return true;
  return format->getMember(StringI(name), out);
}

EditTextCharacter* fieldOf(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  return self && self->is(kClassTextField) ? static_cast<EditTextCharacter*>(self) : nullptr;
}

void setTextFormatMethod(const FunctionCall& call) {
  EditTextCharacter* field = fieldOf(call);
  if (!field || call.argCount != 1) return;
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

ASObject* newTextField(Player* player) { return player->createEditTextInstance(); }

void textFieldConstructor(const FunctionCall&) {}

}  // namespace

bool registerTextFieldClass(Player* player) {
  AS3Engine& engine = player->as3Engine();
  ASClass* displayObject = engine.getClass(String("flash.display"), String("DisplayObject"), true);
  if (!displayObject) return false;
  smart_ptr<ASClass> cls(makeNativeClass(player, "TextField", newTextField, textFieldConstructor, displayObject));
  return engine.addClass(String("flash.text"), cls.get());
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
  return Character::getMember(name, out);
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
  ASObject* format = new ASTextFormat(getPlayer());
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
