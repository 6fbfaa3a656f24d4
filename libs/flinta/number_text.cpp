#include "libs/flinta/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace flinta {
namespace {

// The C library's white space in the C locale.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

}  // namespace

bool parseWholeNumber(const char* text, double* out) {
  if (!text) return false;
  const char* p = skipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* end = p + std::strlen(p);
  // from_chars takes a minus sign of its own, which strtod does not allow after the sign.
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (p[hex ? 2 : 0] == '-' || p[hex ? 2 : 0] == '+') return false;
  double value = 0;
  std::from_chars_result read{};
  if (hex) {
    read = std::from_chars(p + 2, end, value, std::chars_format::hex);
  } else {
    read = std::from_chars(p, end, value, std::chars_format::general);
  }
  if (read.ec == std::errc::result_out_of_range) {
    // strtod saturates: too large gives infinity, too small zero. Only a negative exponent, or a
    // long run of zeros after the point, makes a number too small.
    const char* exponent = std::strpbrk(p, hex ? "pP" : "eE");
    const bool tiny = exponent ? exponent[1] == '-' : (p[hex ? 2 : 0] == '0' || p[hex ? 2 : 0] == '.');
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (read.ec != std::errc()) {
    return false;
  }
  if (read.ptr != end || read.ptr == p) return false;
  *out = negative ? -value : value;
  return true;
}

bool parseWholeInt(const char* text, int* out) {
  if (!text) return false;
  const char* p = skipBlanks(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value <= int64_t{INT32_MAX} + 1) value = value * 10 + (*p - '0');
  }
  if (*p != '\0') return false;
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  *out = static_cast<int>(value);
  return true;
}

String formatNumber(double number) {
  if (std::isnan(number)) return String("NaN");
  char buffer[64];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 14);
  if (written.ec != std::errc()) return String("NaN");
  return String(buffer, static_cast<int>(written.ptr - buffer));
}

String formatNumberInRadix(double number, int radix) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZW";
  if (radix < 2 || radix > 36) return String();
  int64_t n = saturatingInt(number);
  const bool negative = n < 0;
  if (negative) n = -n;
  // 31 binary digits and a sign at most.
  char buffer[40];
  char* p = buffer + sizeof buffer;
  do {
    *--p = kDigits[n % radix];
    n /= radix;
  } while (n > 0);
  if (negative) *--p = '-';
  return String(p, static_cast<int>(buffer + sizeof buffer - p));
}

int saturatingInt(double number) {
  if (number != number) return 0;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(number);
}

}  // namespace flinta
