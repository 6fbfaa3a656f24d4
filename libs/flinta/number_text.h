#pragma once

// Numbers as text for scripts, independent of the process locale: the whole-text readers of the
// conversions and the goto code, the "%.14g" form every number prints as, and the radix form of
// a number's toString.

#include "libs/flinta/player_string.h"

namespace flinta {

// True when the whole, non-empty text is a C floating-point number (leading white space, sign,
// digits, fraction, exponent, hexadecimal form, "inf", "infinity", "nan"); out is then set.
bool parseWholeNumber(const char* text, double* out);
// True when the whole, non-empty text is a base-10 integer (leading white space and a sign
// allowed); out is then set, limited to the signed 32-bit range.
bool parseWholeInt(const char* text, int* out);

// The text of a number as "%.14g" writes it in the C locale; "NaN" for NaN.
String formatNumber(double number);
// The number truncated to an integer (saturating at the 32-bit limits) in the radix, with the
// digits "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZW"; a negative number gets "-" and the digits of its
// magnitude. The empty text for a radix outside 2..36.
String formatNumberInRadix(double number, int radix);

// The saturating conversion of a double to int that the value type uses (NaN is 0).
int saturatingInt(double number);

}  // namespace flinta
