/*
 * Turns text into numbers and compares keywords independently of the process locale, which
 * std::from_chars ignores. The signed and real readers go through ScanOne, which returns where the
 * number ended, so ScanFloats can continue from there and ParseDouble can insist on reaching the
 * end of the text. An output is written only once its number has parsed.
 */
#include "engine/video/text_util.h"

#include <charconv>
#include <cstring>

namespace kovo::video {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One number at text (after white space and an optional sign); the end of it, or null.
template <class T>
const char* ScanOne(const char* text, T* value) {
  while (IsSpace(*text)) ++text;
  // std::from_chars takes no leading plus, so the sign is read by hand; a second one is refused
  // because from_chars would accept the minus in "+-5".
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
    if (*text == '+' || *text == '-') return nullptr;
  }
  const char* end = text + std::strlen(text);
  T parsed{};
  const auto result = std::from_chars(text, end, parsed);
  if (result.ec != std::errc() || result.ptr == text) return nullptr;
  *value = negative ? -parsed : parsed;
  return result.ptr;
}

}  // namespace

int ScanFloats(const char* text, float* values, int count) {
  if (text == nullptr) return 0;
  int read = 0;
  while (read < count) {
    float value = 0.0f;
    const char* next = ScanOne(text, &value);
    if (next == nullptr) break;
    values[read++] = value;
    text = next;
  }
  return read;
}

bool ScanInt(const char* text, int32_t* value) {
  if (text == nullptr) return false;
  int64_t wide = 0;
  // Wide parsing lets -2147483648 through: its digits are read as 2147483648 before the sign is
  // applied.
  if (ScanOne(text, &wide) == nullptr || wide < INT32_MIN || wide > INT32_MAX) return false;
  *value = static_cast<int32_t>(wide);
  return true;
}

bool ParseUnsigned(const char* text, uint32_t* value, int base) {
  if (text == nullptr) return false;
  while (IsSpace(*text)) ++text;
  if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  const char* end = text + std::strlen(text);
  while (end > text && IsSpace(end[-1])) --end;
  uint32_t parsed = 0;
  const auto result = std::from_chars(text, end, parsed, base);
  // The unsigned from_chars takes no sign, and stopping before end refuses "12px".
  if (result.ec != std::errc() || result.ptr != end || end == text) return false;
  *value = parsed;
  return true;
}

bool ParseDouble(const char* text, double* value) {
  if (text == nullptr) return false;
  const char* end = text + std::strlen(text);
  while (end > text && IsSpace(end[-1])) --end;
  double parsed = 0.0;
  const char* next = ScanOne(text, &parsed);
  if (next == nullptr || next != end) return false;
  *value = parsed;
  return true;
}

bool EqualsNoCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (Lower(*a) != Lower(*b)) return false;
  }
  // Equal only if both have ended: "ab" against "abc" compares the terminator with 'c'.
  return *a == *b;
}

}  // namespace kovo::video
