// Text functions on player strings, the typographic copy and the bounded copies.

#include <cctype>
#include <cstring>

#include "libs/flinta/log.h"
#include "libs/flinta/player_string.h"

namespace flinta {
namespace {

// Decodes, maps and encodes one character at a time; a decoded 0 ends the text, so nothing after
// an embedded NUL is copied.
template <class Map>
String mapCodePoints(const String& text, Map map) {
  String result;
  const char* cursor = text.c_str();
  while (uint32_t c = utf8_decode_next(&cursor)) appendCodePoint(&result, map(c));
  return result;
}

// The start of character number index, or the terminating NUL.
const char* charStart(const char* text, int index) {
  const char* cursor = text;
  for (int i = 0; i < index; ++i) {
    // An index past the end stops at the terminator instead of reading on.
    if (utf8_decode_next(&cursor) == 0) break;
  }
  return cursor;
}

// strchr also finds the terminator of its string, so without the first test a space at the end of
// a text would count as standing before punctuation.
bool isSpacedPunctuation(char c) { return c != '\0' && std::strchr("!$%:;?", c) != nullptr; }

}  // namespace

// std::toupper is defined only for the values of an unsigned char and EOF; larger code points pass
// unchanged. What happens to 128 to 255 depends on the C locale.
String toUpperCopy(const String& text) {
  return mapCodePoints(text, [](uint32_t c) { return c < 256 ? static_cast<uint32_t>(std::toupper(static_cast<int>(c))) : c; });
}

String toLowerCopy(const String& text) {
  return mapCodePoints(text, [](uint32_t c) { return c < 256 ? static_cast<uint32_t>(std::tolower(static_cast<int>(c))) : c; });
}

bool appendCodePoint(String* text, uint32_t codePoint) {
  char bytes[8];
  int count = 0;
  utf8_encode_char(bytes, &count, codePoint);
  return text->append(bytes, count);
}

// A null end counts up to the terminator. A character that begins before end counts whole, even if
// its bytes run past it.
int utf8CharCount(const char* begin, const char* end) {
  int count = 0;
  const char* cursor = begin;
  while ((!end || cursor < end) && utf8_decode_next(&cursor) != 0) ++count;
  return count;
}

// A negative index and one past the last character both give 0.
uint32_t codePointAt(const String& text, int index) {
  if (index < 0) return 0;
  const char* cursor = charStart(text.c_str(), index);
  return utf8_decode_next(&cursor);
}

// Counts characters, not bytes: 1 to 3 of "héllo" is "él", three bytes long. A negative from means
// the start, while a negative to, or one not after from, gives an empty string.
String substringByChars(const String& text, int from, int to) {
  if (from == to) return String();
  const char* start = charStart(text.c_str(), from < 0 ? 0 : from);
  const char* stop = to < 0 ? start : charStart(text.c_str(), to);
  if (stop <= start) return String();
  return String(start, static_cast<int>(stop - start));
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. On
// false the parts added so far remain.
bool split(const String& text, char separator, array<String>* parts) {
  parts->clear();
  const char* start = text.c_str();
  const char* end = start + text.length();
  for (const char* p = start;; ++p) {
    if (p == end || *p == separator) {
      if (!parts->push_back(String(start, static_cast<int>(p - start)))) return false;
      if (p == end) return true;
      start = p + 1;
    }
  }
}

bool decodeUtf16(const String& text, array<uint16_t>* units) {
  units->clear();
  const char* cursor = text.c_str();
  while (uint32_t c = utf8_decode_next(&cursor)) {
    // A 16-bit unit cannot carry more: keeping the low bits would turn U+10041 into "A".
    if (c > 0xFFFF) c = kReplacementChar;
    if (!units->push_back(static_cast<uint16_t>(c))) return false;
  }
  return true;
}

bool typographicCopy(const char* text, char marker, char* out, int outSize) {
  if (!out || outSize <= 0) return false;
  int written = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    char bytes[2] = {*p, 0};
    int count = 1;
    if (*p == ' ' && isSpacedPunctuation(p[1])) {
      // The space becomes the two UTF-8 bytes of the no-break space U+00A0, so a line can't break
      // before the punctuation.
      bytes[0] = static_cast<char>(0xC2);
      bytes[1] = static_cast<char>(0xA0);
      count = 2;
    } else if (*p == marker) {
      bytes[0] = 0x11;
    }
    // One byte stays free for the terminator: with outSize 4 and two bytes written, a pair no
    // longer fits and is left out whole.
    if (written + count >= outSize) {
      out[written] = '\0';
      logError("flinta: typographic copy cut at %d bytes\n", written);
      return false;
    }
    std::memcpy(out + written, bytes, static_cast<size_t>(count));
    written += count;
  }
  out[written] = '\0';
  return true;
}

// Copies everything or nothing: a source that doesn't fit with its terminator leaves an empty
// string.
int boundedCopy(char* destination, size_t size, const char* source) {
  constexpr int kRangeError = 34;
  if (!destination || !source || size == 0) return kRangeError;
  const size_t length = std::strlen(source);
  if (length + 1 > size) {
    destination[0] = '\0';
    return kRangeError;
  }
  std::memcpy(destination, source, length + 1);
  return 0;
}

// Copies up to count characters or to the source's end; a null pointer or a count above size gives
// 1 with nothing written.
int countedCopy(char* destination, size_t size, const char* source, size_t count) {
  if (!destination || !source || size < count) return 1;
  size_t i = 0;
  for (; i < count && source[i] != '\0'; ++i) destination[i] = source[i];
  if (i < size) destination[i] = '\0';
  return 0;
}

}  // namespace flinta
