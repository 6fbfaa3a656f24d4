// The native class "QF.Utils"."StringUtils": text tests and replacement, the localised formats of
// the text manager, escaping, date parsing and the two text-drawing helpers.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/ext/text_mgr.h"
#include "game/app/date_time.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "game/ui/native_packages.h"
#include "game/ui/utility_classes.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/character.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/font.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"

namespace {

constexpr const char* kNotReplaced = "NOT REPLACED";
// Compared with its case; other values of the third argument leave the number unshortened.
constexpr const char* kShortenOnThousands = "SHORTEN_ON_THOUSANDS";
constexpr int kPercentageDecimals = 2;

// May be null. The natives below test it and fall back to the unchanged text, an empty string or a
// marked id, depending on what the script can use.
kovo::TextMgr* Texts() { return kovo::TextMgr::GetInstance(); }

// The text to look for comes first and the text to search second. Each argument has its own
// storage because both must stay readable at the same time.
void ContainsStringNative(const flinta::FunctionCall& call) {
  flinta::String needle, haystack;
  call.result->setBool(ContainsString(ArgText(call, 0, &needle), ArgText(call, 1, &haystack)));
}

// Scripts should rely on the sign alone, as strcmp promises no particular size. The order is by
// bytes, so "a" against "B" is positive.
void CompareStringsNative(const flinta::FunctionCall& call) {
  flinta::String a, b;
  call.result->setNumber(static_cast<double>(std::strcmp(ArgText(call, 0, &a), ArgText(call, 1, &b))));
}

// Skips spaces and nothing else: "" and "   " are empty, while a tab or a line break counts as
// text.
void IsEmptyNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  const char* text = ArgText(call, 0, &storage);
  while (*text == ' ') ++text;
  call.result->setBool(*text == '\0');
}

void ReplaceCompoundStringNative(const flinta::FunctionCall& call) {
  // With the wrong number of arguments nothing is replaced: the first one goes back as text, or
  // the fixed marker if there is none.
  if (call.argCount != 3) {
    if (call.argCount == 0) {
      call.result->setString(kNotReplaced);
    } else {
      call.result->setString(call.arg(0).convertToString());
    }
    return;
  }
  flinta::String a, b, c;
  std::string text = ArgText(call, 0, &a);
  const std::string find = ArgText(call, 1, &b);
  const char* replacement = ArgText(call, 2, &c);
  // An empty search text would match at position 0 and put the replacement in front, so it counts
  // as not found. Only the first match is replaced: "%a %a" with "%a" and "x" gives "x %a".
  const size_t at = find.empty() ? std::string::npos : text.find(find);
  if (at != std::string::npos) text.replace(at, find.size(), replacement);
  call.result->setString(text.c_str());
}

void ToUpperNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  const char* text = ArgText(call, 0, &storage);
  // The temporary string lives until the end of this statement, long enough for setString. Keeping
  // its c_str() in a variable for later could leave a dangling pointer.
  call.result->setString(Texts() != nullptr ? Texts()->ToUpper(kovo::String(text)).c_str() : text);
}

void DoNothingNative(const flinta::FunctionCall& call) { (void)call; }

// The number is passed on as text, so its digits do not go through a floating-point value here.
void FormatLocalizedNumberNative(const flinta::FunctionCall& call) {
  flinta::String number, mode;
  const char* text = ArgText(call, 0, &number);
  // Without decimals (or with -1) the fraction goes.
  int decimals = call.argCount > 1 ? call.arg(1).toInt() : -1;
  if (decimals < 0) decimals = 0;
  const bool shorten = std::strcmp(ArgText(call, 2, &mode), kShortenOnThousands) == 0;
  std::string out;
  // The arguments "1234.5", 2 and "SHORTEN_ON_THOUSANDS" arrive as that text, 2 and 1. Without a
  // manager out stays empty and the script reads "".
  if (Texts() != nullptr) Texts()->FormatNumber(out, text, decimals, shorten ? 1 : 0);
  call.result->setString(out.c_str());
}

void FormatLocalizedPercentageNative(const flinta::FunctionCall& call) {
  flinta::String number;
  std::string out;
  if (Texts() != nullptr) Texts()->FormatNumberString(out, ArgText(call, 0, &number), kPercentageDecimals);
  call.result->setString(out.c_str());
}

void FormatLocalizedTimeNative(const flinta::FunctionCall& call) {
  const int seconds = call.argCount > 0 ? call.arg(0).toInt() : 0;
  flinta::String format;
  const char* mode = ArgText(call, 1, &format);
  std::string out;
  // A missing or empty format is passed as a null string, not as an empty one.
  if (Texts() != nullptr) Texts()->FormatDuration(out, seconds, kovo::String(*mode != '\0' ? mode : nullptr));
  call.result->setString(out.c_str());
}

// Draws the render handler's queued batches for each character of the object's display list.
void FlushTextNative(const flinta::FunctionCall& call) {
  // Set first so that the early returns below leave a defined result.
  call.result->setUndefined();
  if (call.argCount != 1 || !call.arg(0).isObject()) return;
  flinta::ASObject* object = call.arg(0).toObject();
  // The kind test has to come before the static_cast on the next line, which checks nothing
  // itself.
  if (object == nullptr || !object->is(flinta::kClassCharacter)) return;
  flinta::CharacterHandle start(static_cast<flinta::Character*>(object));
  flinta::array<flinta::CharacterHandle> pending;
  // A list of characters still to visit takes the place of recursion, so deeply nested clips do
  // not use up the call stack.
  pending.push_back(start);
  while (pending.size() > 0) {
    flinta::CharacterHandle handle = pending[pending.size() - 1];
    pending.resize(pending.size() - 1);
    FlashElementHandle element(handle);
    // An element that is not valid is not drawn, but its children are still looked up below.
    if (element.IsValid()) element.FlushDraws();
    flinta::array<flinta::CharacterHandle> children;
    handle.getChildren(children);
    // Characters are taken from the end of the list, so the last child comes first: a root with
    // children A and B is visited as root, B, B's descendants, A.
    for (int i = 0; i < children.size(); ++i) pending.push_back(children[i]);
  }
}

// The glyphs of a text placed in the glyph cache of the field's player (bold and italic off)
// before it is shown: in the field's font and size, then in each style run's font and size (a
// pair already done is not done again).
void PreloadGlyphsFromStringNative(const flinta::FunctionCall& call) {
  call.result->setUndefined();
  if (call.argCount < 2) return;
  flinta::ASObject* object = call.arg(0).toObject();
  if (object == nullptr || !object->is(flinta::kClassCharacter)) return;
  auto* character = static_cast<flinta::Character*>(object);
  // The object is narrowed in two steps, first to a character and then to an edit text. Both tests
  // must stay ahead of their casts.
  if (character->kind() != flinta::Character::kKindEditText) return;
  auto* field = static_cast<flinta::EditTextCharacter*>(character);
  // The glyph cache is reached from the field's player through its menu to the movie controller.
  // If one of these is missing, nothing is preloaded.
  FlashMenu* menu = FlashMenu::OfPlayer(field->getPlayer());
  flinta::MovieController* controller = menu != nullptr ? menu->GetMovieController() : nullptr;
  if (controller == nullptr) return;
  flinta::String storage;
  const char* text = ArgText(call, 1, &storage);
  // Holds the font name and size pairs already handled. Names are compared, not font pointers, so
  // two font objects with the same name and size count once.
  std::vector<std::pair<std::string, int>> done;
  auto preload = [&](const flinta::Font* font, int size) {
    std::pair<std::string, int> style(font != nullptr ? font->getName().c_str() : "", size);
    if (std::find(done.begin(), done.end(), style) != done.end()) return;
    // Uses the name inside style, so this call has to come before the move on the next line.
    controller->preloadText(text, style.first.c_str(), size, false, false, nullptr, 0);
    done.push_back(std::move(style));
  };
  // The field's own style goes first and may have no font, which is passed as an empty name.
  // Heights are cut to whole numbers, so 14.2 and 14.8 are both size 14 and are done once.
  preload(field->font(), static_cast<int>(field->textHeight()));
  const flinta::array<flinta::TextGlyphRecord>& runs = field->textLayout().records();
  for (int i = 0; i < runs.size(); ++i) {
    // A run without a font holds inline images.
    if (runs[i].font != nullptr) preload(runs[i].font.get(), static_cast<int>(runs[i].textHeight));
  }
}

void GetStringWithLanguageFontTagsNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  const char* text = ArgText(call, 0, &storage);
  call.result->setString(Texts() != nullptr ? Texts()->ApplyFontTags(text).c_str() : text);
}

void GetTranslatedStringNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  const char* id = ArgText(call, 0, &storage);
  if (Texts() == nullptr) {
    // Marks a text that could not be looked up: "STR_OK" comes back as "!STR_OK".
    call.result->setString((std::string("!") + id).c_str());
    return;
  }
  call.result->setString(Texts()->GetText(kovo::String(id), 0).c_str());
}

void GetStringWithHtmlTagsEscapedNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  const char* text = ArgText(call, 0, &storage);
  call.result->setString(Texts() != nullptr ? Texts()->EscapeMarkup(text).c_str() : text);
}

// The whole value: an ActionScript number holds dates beyond 2038 exactly.
void DateStringToTimeStampNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  // A value that is not a string is passed as null rather than converted, so the number 5 is not
  // read as the date text "5".
  const char* text = call.argCount > 0 && call.arg(0).isString() ? ArgText(call, 0, &storage) : nullptr;
  call.result->setNumber(static_cast<double>(DateTime::Parse(text).GetValue()));
}

void ContainsArabicCharactersNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  call.result->setBool(kovo::TextMgr::ContainsArabic(ArgText(call, 0, &storage)));
}

void UnquoteServerStringNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  call.result->setString(UnquoteServerString(ArgText(call, 0, &storage)).c_str());
}

// Returns 0 to 15, or -1 for a character that is not a hex digit. UnquoteServerString uses the -1
// to recognise a '%' that starts no escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Member {
  const char* name;
  flinta::NativeCallback callback;
};
constexpr Member kMembers[] = {
    {"containsString", ContainsStringNative},
    {"compareStrings", CompareStringsNative},
    {"isEmpty", IsEmptyNative},
    {"replaceCompoundString", ReplaceCompoundStringNative},
    {"toUpperUTF8", ToUpperNative},
    {"toLowerUTF8", DoNothingNative},
    {"containsDirtyWord", DoNothingNative},
    {"formatLocalizedNumber", FormatLocalizedNumberNative},
    {"formatLocalizedPercentage", FormatLocalizedPercentageNative},
    {"FormatLocalizedTime", FormatLocalizedTimeNative},
    {"FlushText", FlushTextNative},
    {"PreloadGlyphsFromString", PreloadGlyphsFromStringNative},
    {"GetStringWithLanguageFontTags", GetStringWithLanguageFontTagsNative},
    {"GetTranslatedString", GetTranslatedStringNative},
    {"GetStringWithHTMLTagsEscaped", GetStringWithHtmlTagsEscapedNative},
    {"DateStringToTimeStamp", DateStringToTimeStampNative},
    {"ContainsArabicCharacters", ContainsArabicCharactersNative},
    {"UnquoteServerString", UnquoteServerStringNative},
};

}  // namespace

// Null on either side gives false. An empty needle is found in every text, as strstr defines it.
bool ContainsString(const char* needle, const char* haystack) {
  if (needle == nullptr || haystack == nullptr) return false;
  return std::strstr(haystack, needle) != nullptr;
}

// Turns '+' into a space and '%' with two hex digits into one byte: "a+b%21" gives "a b!", since 2
// * 16 + 1 is 33. Null gives an empty string.
std::string UnquoteServerString(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  const size_t length = std::strlen(text);
  // One pass over the input; decoded characters are not looked at again. "%252B" therefore gives
  // "%2B" and not "+".
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < length && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      // Makes a byte, not a character: "%C3%A9" becomes two bytes that together are one UTF-8
      // letter.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Skips the two digits; the loop's own step moves past the '%'.
      i += 2;
    } else {
      // Also takes a '%' without two hex digits after it. In "50%" the sign is at 2 and the length
      // is 3, so no digits fit and the sign is kept.
      out += c;
    }
  }
  return out;
}

flinta::smart_ptr<flinta::ASClass> CreateStringUtilsClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeDisplayClass(player, "StringUtils");
  for (const Member& member : kMembers) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}
