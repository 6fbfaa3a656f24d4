/*
 * Native callbacks for the methods of string values, plus their registration and the conversion
 * function. Texts are UTF-8, so a character index has to be turned into a byte position by walking
 * from the front; nextChar is the single step on which the counting and positioning helpers rest.
 * Most methods read their text through thisText, clamp their arguments to the character count and
 * cut the answer out with setChars or a similar byte range. The two searches work on bytes and
 * convert the position found back to a character index.
 */
#include "libs/flinta/as2_strings.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/number_text.h"

namespace flinta {
namespace {

// The highest code point Unicode defines.
constexpr uint32_t kLastCodePoint = 0x10FFFF;

// When `this` is missing or not a string, methods work on an empty text. That text is static
// because a reference to it is returned.
const String& thisText(const FunctionCall& call) {
  static const String empty{};
  return call.thisValue && call.thisValue->isString() ? call.thisValue->toString() : empty;
}

// One character forward: ASCII directly, anything else through the decoder. False at the end of
// the text, also when it ends inside a character (the cursor then stays).
bool nextChar(const char** cursor) {
  // A zero byte is left to the decoder rather than taken as ASCII, so the step cannot run past the
  // terminator.
  const unsigned char lead = static_cast<unsigned char>(**cursor);
  if (lead != 0 && lead < 0x80) {
    ++*cursor;
    return true;
  }
  // Decoding moves a copy, and the cursor follows only after success. That is what keeps it in
  // place at a character that is cut short.
  const char* p = *cursor;
  if (utf8_decode_next(&p) == 0) return false;
  *cursor = p;
  return true;
}

// Walks the whole text: "aé" has three bytes and counts as 2.
int charCount(const String& text) {
  int count = 0;
  for (const char* p = text.c_str(); nextChar(&p);) ++count;
  return count;
}

// The start of character `index`; the end of the last whole character when the text is shorter.
const char* charStart(const char* text, int index) {
  // An index of 0 or less gives the start of the text.
  const char* p = text;
  for (int i = 0; i < index && nextChar(&p); ++i) {
  }
  return p;
}

// The character index of a byte position (a character begun before it counts).
int charIndexOf(const char* text, const char* position) {
  int count = 0;
  // In "éa" the "a" begins at byte 2, so position 2 gives 1; position 1, inside the "é", gives 1
  // as well.
  for (const char* p = text; p < position && nextChar(&p);) ++count;
  return count;
}

// The bytes of character `index`; false when the text has no such character.
bool charRange(const String& text, int index, const char** start, const char** end) {
  // Needed because charStart treats a negative index like 0 and would return the first character.
  if (index < 0) return false;
  *start = charStart(text.c_str(), index);
  *end = *start;
  return nextChar(end);
}

// Cuts out characters from..to, without the last. Callers pass from <= to, both within the text.
// The second walk starts at the first one's end, so the front is not walked twice.
void setChars(const FunctionCall& call, const String& text, int from, int to) {
  const char* start = charStart(text.c_str(), from);
  const char* stop = charStart(start, to - from);
  call.result->setString(String(start, static_cast<int>(stop - start)));
}

int clampTo(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

void charCodeAt(const FunctionCall& call) {
  const char* start = nullptr;
  const char* end = nullptr;
  if (!charRange(thisText(call), call.arg(0).toInt(), &start, &end)) {
    // No such character gives NaN, while charAt leaves the result untouched in that case.
    call.result->setNumber(std::nan(""));
    return;
  }
  // Returns the whole code point, so "€" gives 8364.
  call.result->setNumber(utf8_decode_next(&start));
}

void concat(const FunctionCall& call) {
  // A copy, because appending must not change the script's own string.
  String text = thisText(call);
  for (int i = 0; i < call.argCount; ++i) text += call.arg(i).convertToString();
  call.result->setString(text);
}

void fromCharCode(const FunctionCall& call) {
  String text;
  for (int i = 0; i < call.argCount; ++i) {
    const double number = call.arg(i).toNumber();
    // NaN is 0; numbers outside the unsigned range have no character.
    uint32_t code = 0;
    if (number >= 0 && number <= 4294967295.0) {
      // The range test above makes this cast valid; it drops the fraction, so 65.9 gives 65.
      code = static_cast<uint32_t>(number);
    } else if (!std::isnan(number)) {
      // Negative and too large numbers, such as -1 or 5e9, get a code above the last code point,
      // which the next test replaces. Casting them directly would be undefined.
      code = 0xFFFFFFFFu;
    }
    // Only scalar values have a UTF-8 form: anything else becomes the replacement character.
    if (code > kLastCodePoint || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementChar;
    // A C text cannot carry a NUL.
    if (code != 0) appendCodePoint(&text, code);
  }
  call.result->setString(text);
}

void indexOf(const FunctionCall& call) {
  call.result->setNumber(-1);
  if (call.argCount < 1) return;
  const String& text = thisText(call);
  const String search = call.arg(0).convertToString();
  const std::string_view haystack(text.c_str(), static_cast<size_t>(text.length()));
  // Clamping keeps the offset within the text, so a start past the end finds no non-empty search
  // text and the answer stays -1.
  const int start = call.argCount >= 2 ? clampTo(call.arg(1).toInt(), 0, text.length()) : 0;
  const size_t found = haystack.find(std::string_view(search.c_str(), static_cast<size_t>(search.length())),
                                     static_cast<size_t>(start));
  // The match is a byte offset: "a" in "éa" is found at byte 2 and reported as 1.
  if (found != std::string_view::npos) call.result->setNumber(charIndexOf(text.c_str(), text.c_str() + found));
}

void lastIndexOf(const FunctionCall& call) {
  call.result->setNumber(-1);
  if (call.argCount < 1) return;
  const String& text = thisText(call);
  const String search = call.arg(0).convertToString();
  // The limit is the last byte at which a match may begin; by default that is the last byte of the
  // text.
  int limit = text.length() > 0 ? text.length() - 1 : 0;
  if (call.argCount >= 2) {
    const int advance = call.arg(1).toInt();
    // The second argument counts characters here and is turned into bytes. In "éaéa" a limit of 2
    // is byte 3, so the search for "a" finds byte 2 and answers 1.
    limit = static_cast<int>(charStart(text.c_str(), advance < 0 ? 0 : advance) - text.c_str());
  }
  const std::string_view haystack(text.c_str(), static_cast<size_t>(text.length()));
  const size_t found = haystack.rfind(std::string_view(search.c_str(), static_cast<size_t>(search.length())),
                                      static_cast<size_t>(limit));
  if (found != std::string_view::npos) call.result->setNumber(charIndexOf(text.c_str(), text.c_str() + found));
}

void slice(const FunctionCall& call) {
  const String& text = thisText(call);
  const int length = charCount(text);
  int start = call.argCount >= 1 ? call.arg(0).toInt() : 0;
  int end = call.argCount >= 2 ? call.arg(1).toInt() : length;
  // Negative positions count from the end: "hello".slice(-3, -1) becomes 2 and 4 and gives "ll".
  if (start < 0) start += length;
  if (end < 0) end += length;
  start = clampTo(start, 0, length);
  // The end is never below the start, so crossed positions give an empty text; substring exchanges
  // them instead.
  end = clampTo(end, start, length);
  setChars(call, text, start, end);
}

void substr(const FunctionCall& call) {
  if (call.argCount < 1) return;
  const String& text = thisText(call);
  const int length = charCount(text);
  const int start = clampTo(call.arg(0).toInt(), 0, length);
  const int count = call.argCount >= 2 ? clampTo(call.arg(1).toInt(), 0, length) : length;
  // The sum is made in 64 bits, since both parts can be as large as the length. For "hello", start
  // 3 and count 10 become 3 + 5 = 8, cut to 5, which gives "lo".
  const int end = static_cast<int>(std::min<int64_t>(length, int64_t{start} + count));
  // An empty range leaves the result as it came in.
  if (end <= start) return;
  setChars(call, text, start, end);
}

void substring(const FunctionCall& call) {
  const String& text = thisText(call);
  const int length = charCount(text);
  const int start = call.argCount >= 1 ? clampTo(call.arg(0).toInt(), 0, length) : 0;
  const int end = call.argCount >= 2 ? clampTo(call.arg(1).toInt(), 0, length) : length;
  // Positions in the wrong order are exchanged: "hello".substring(4, 1) gives "ell", just like (1,
  // 4).
  setChars(call, text, start < end ? start : end, start < end ? end : start);
}

void toLowerCase(const FunctionCall& call) { call.result->setString(toLowerCopy(thisText(call))); }

void toUpperCase(const FunctionCall& call) { call.result->setString(toUpperCopy(thisText(call))); }

void charAt(const FunctionCall& call) {
  const char* start = nullptr;
  const char* end = nullptr;
  if (charRange(thisText(call), call.arg(0).toInt(), &start, &end)) {
    call.result->setString(String(start, static_cast<int>(end - start)));
  }
}

void toStringMethod(const FunctionCall& call) { call.result->setString(thisText(call)); }

void split(const FunctionCall& call) {
  const String& text = thisText(call);
  smart_ptr<ASArray> pieces = createArray(callPlayer(call));
  if (!pieces) {
    call.result->setObject(nullptr);
    return;
  }
  // The result takes the array before it is filled; the pieces pushed later go into that same
  // array.
  call.result->setObject(pieces.get());
  const String delimiter = call.argCount >= 1 ? call.arg(0).convertToString() : String();
  const int limit = call.argCount >= 2 ? call.arg(1).toInt() : charCount(text);
  const char* p = text.c_str();
  // The end of the last whole character, so bytes of one cut short at the end do not get into any
  // piece.
  const char* end = charStart(p, charCount(text));
  const size_t delimiterLength = static_cast<size_t>(delimiter.length());
  int added = 0;
  auto append = [&](const char* from, const char* to) {
    ASValue piece;
    piece.setString(String(from, static_cast<int>(to - from)));
    pieces->push(piece);
    ++added;
  };
  // Without a delimiter each character is a piece: "abc" gives "a", "b" and "c", or fewer if the
  // limit comes first.
  if (delimiterLength == 0) {
    while (added < limit && p < end) {
      const char* next = charStart(p, 1);
      append(p, next);
      p = next;
    }
    return;
  }
  // Each pass adds one piece. For "a,b" the first finds the comma, adds "a" and steps past it; the
  // second reaches the end, adds "b" and returns. A limit of 0 or less gives an empty array.
  while (added < limit) {
    const char* start = p;
    bool matched = false;
    while (p < end) {
      // The remaining length is tested first so that memcmp does not read past the end of the
      // text.
      if (static_cast<size_t>(end - p) >= delimiterLength && std::memcmp(p, delimiter.c_str(), delimiterLength) == 0) {
        matched = true;
        break;
      }
      // Stepping by whole characters means a delimiter is only tried where a character starts.
      p = charStart(p, 1);
    }
    append(start, p);
    if (matched) {
      p += delimiterLength;
      // A delimiter at the very end leaves one more, empty piece, even past the limit: the
      // default limit (the character count) is reached by "," and "aaa" before their last piece.
      if (p >= end) {
        append(p, p);
        return;
      }
      continue;
    }
    return;
  }
}

struct Method {
  const char* name;
  NativeCallback callback;
};

// fromCharCode is listed with the methods of string values although it does not read the text it
// is called on.
const Method kMethods[] = {
    {"toString", toStringMethod}, {"fromCharCode", fromCharCode}, {"charCodeAt", charCodeAt},
    {"concat", concat},           {"indexOf", indexOf},           {"lastIndexOf", lastIndexOf},
    {"slice", slice},             {"split", split},               {"substring", substring},
    {"substr", substr},           {"toLowerCase", toLowerCase},   {"toUpperCase", toUpperCase},
    {"charAt", charAt},
};

}  // namespace

void fillStringMethodTable() {
  for (const Method& method : kMethods) {
    ASValue function;
    function.setCppFunction(method.callback);
    setBuiltinMember(kBuiltinString, StringI(method.name), function);
  }
}

void stringConstructor(const FunctionCall& call) {
  if (call.argCount != 1) {
    call.result->setString("");
    return;
  }
  call.result->setString(call.arg(0).convertToString());
}

}  // namespace flinta
